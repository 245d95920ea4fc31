// The buddy tree with 5,000 buddies in 50 groups: a full build (target under
// 50 ms), a search keystroke (rebuild with a filter, target under 5 ms), and one
// painted viewport at 1k and 10k rows (within 1.3x of each other). The full build
// runs over a plain directory and over one read like the core's (values found
// by name in each user's name=value lines), which shows what reading costs.
#include "BenchApp.h"
#include "VqUtils.h"
#include "untBuddyTree.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqListView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <map>
#include <memory>

namespace {

constexpr int Buddies = 5000;
constexpr int Groups = 50;
constexpr int ViewWidth = 350;
constexpr int ViewHeight = 550;

QString userIdOf(int index)
{
    return QStringLiteral("user%1").arg(index, 5, 10, QLatin1Char('0'));
}

// Korean names that collate in many different places.
QString nameOf(int index)
{
    static const QString family = QStringLiteral("김이박최정강조윤장임");
    static const QString given = QStringLiteral("민서준지하도현우예수영연");
    return QString(family.at(index % family.size())) + given.at(index / 10 % given.size()) +
           given.at(index / 7 % given.size()) + QString::number(index % 97);
}

// The values a directory user has, as the server sends them.
TStringListEx valuesOf(int index)
{
    TStringListEx values;
    const QString id = userIdOf(index);
    values.SetValues(QStringLiteral("userid"), id);
    values.SetValues(QStringLiteral("bid"), QStringLiteral("b") + id);
    values.SetValues(QStringLiteral("username"), nameOf(index));
    values.SetValues(QStringLiteral("phone"),
                     QStringLiteral("010-0000-%1").arg(index, 4, 10, QLatin1Char('0')));
    values.SetValues(QStringLiteral("branchName"), QStringLiteral("본점"));
    values.SetValues(QStringLiteral("email_crtfc"), QStringLiteral("1"));
    values.SetValues(QStringLiteral("profile_subject"), QStringLiteral("오늘도 좋은 하루"));
    values.SetValues(QStringLiteral("profile_image"), QStringLiteral("p") + id + QStringLiteral(".jpg"));
    values.SetValues(QStringLiteral("regDate"), QStringLiteral("2024-01-01 09:00:00"));
    values.SetValues(QStringLiteral("buddy_favorite"),
                     index % 10 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    values.SetValues(QStringLiteral("buddy_hidden"), QStringLiteral("0"));
    values.SetValues(QStringLiteral("buddy_blocked"), QStringLiteral("0"));
    values.SetValues(QStringLiteral("iscustomer"), QStringLiteral("0"));
    return values;
}

std::vector<TBuddyGroup> benchGroups()
{
    std::vector<TBuddyGroup> groups;
    for (int group = 0; group < Groups; ++group) {
        const QString type = group == 0  ? QStringLiteral("3")
                             : group < 5 ? QStringLiteral("1")
                                         : QStringLiteral("0");
        groups.push_back({QStringLiteral("g%1").arg(group), QStringLiteral("그룹 %1").arg(group), type, {}});
    }
    for (int index = 0; index < Buddies; ++index)
        groups[std::size_t(index % Groups)].Members.append(QStringLiteral("b") + userIdOf(index));
    return groups;
}

// A directory that reads like the core: every value looked up by name, as UTF-8
// text, on every read.
class TCoreLikeDirectory : public IBuddyDirectory
{
public:
    explicit TCoreLikeDirectory(int buddies) : FGroups(benchGroups())
    {
        for (int index = 0; index < buddies; ++index)
            FUsers.push_back(valuesOf(index));
    }

    TBuddyOwner Owner() const override { return {QStringLiteral("me"), QStringLiteral("나"), true}; }
    std::vector<TBuddyUser> Users() const override
    {
        std::vector<TBuddyUser> users;
        users.reserve(FUsers.size());
        for (const TStringListEx& values : FUsers)
            users.push_back(userOf(values));
        return users;
    }
    std::optional<TBuddyUser> User(const QString& userId) const override
    {
        for (const TStringListEx& values : FUsers) {
            if (values.Values(u"userid") == userId)
                return userOf(values);
        }
        return std::nullopt;
    }
    QString UserIdOfBid(const QString& bid) const override { return bid.mid(1); }
    std::vector<TBuddyGroup> Groups() const override { return FGroups; }
    std::optional<TBuddyGroup> Group(const QString&) const override { return std::nullopt; }
    QString GroupUserBuddyId(const QString&) const override { return {}; }
    void SetUserAlias(const QString&, const QString&) override {}

private:
    static TBuddyUser userOf(const TStringListEx& values)
    {
        const auto value = [&values](const char* name) {
            const std::string text = values.Values(QString::fromLatin1(name)).toStdString();
            return QString::fromStdString(text);
        };
        return BuddyUserFromValues(value);
    }

    std::vector<TStringListEx> FUsers;
    std::vector<TBuddyGroup> FGroups;
};

// The same users held ready as records: what the tree itself costs.
class TPlainDirectory : public TCoreLikeDirectory
{
public:
    explicit TPlainDirectory(int buddies) : TCoreLikeDirectory(buddies), FRecords(TCoreLikeDirectory::Users())
    {
    }
    std::vector<TBuddyUser> Users() const override { return FRecords; }

private:
    std::vector<TBuddyUser> FRecords;
};

void paintRow(QPainter& painter, TVqListItemEx& row, const TRowPaintState& state)
{
    painter.fillRect(state.Rect, state.Selected ? QColor(0xF5, 0xF5, 0xF5) : QColor(Qt::white));
    painter.drawText(state.Rect.adjusted(12, 0, 0, 0), Qt::AlignVCenter, row.text(0));
}

// A panel with a tree that has had its first build.
struct TBenchTree
{
    explicit TBenchTree(std::unique_ptr<IBuddyDirectory> directory)
    {
        Panel.resize(ViewWidth, ViewHeight);
        Tree = new TBuddyTree(Panel, std::move(directory));
        Tree->SetUserConfig(&Config);
        Tree->lvAddrList().resize(ViewWidth, ViewHeight);
        Build(QString());
    }

    void Build(const QString& filter)
    {
        Tree->BuildAddrGroups();
        Tree->BuildAddrList(filter);
    }

    int Rows() const
    {
        const TVqListView& list = Tree->lvAddrList();
        int rows = list.topLevelItemCount();
        for (int index = 0; index < list.topLevelItemCount(); ++index)
            rows += list.topLevelItem(index)->childCount();
        return rows;
    }

    TIniConfig Config; // no file: the expanded state stays in the tree
    QWidget Panel;
    TBuddyTree* Tree = nullptr;
};

void BM_BuildTree(benchmark::State& state)
{
    const bool coreLike = state.range(0) == 1;
    TBenchTree bench(coreLike
                         ? std::unique_ptr<IBuddyDirectory>(std::make_unique<TCoreLikeDirectory>(Buddies))
                         : std::make_unique<TPlainDirectory>(Buddies));
    for (auto _ : state)
        bench.Build(QString());
    state.counters["rows"] = bench.Rows();
}

// What the user waits for: the build, then the view's layout of every row and its first paint.
void BM_BuildAndPaint(benchmark::State& state)
{
    TBenchTree bench(std::make_unique<TPlainDirectory>(Buddies));
    TVqListView& list = bench.Tree->lvAddrList();
    list.SetRowPainter(paintRow);
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        bench.Build(QString());
        list.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// A new tree's first build also makes every collation key.
void BM_FirstBuild(benchmark::State& state)
{
    const TIniConfig config;
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = std::make_unique<QWidget>();
        auto* tree = new TBuddyTree(*panel, std::make_unique<TPlainDirectory>(Buddies));
        tree->SetUserConfig(&config);
        state.ResumeTiming();
        tree->BuildAddrGroups();
        tree->BuildAddrList(QString());
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
}

// Typing in the search box: each key rebuilds the headers and the rows that match.
void BM_FilterKeystroke(benchmark::State& state)
{
    TBenchTree bench(std::make_unique<TPlainDirectory>(Buddies));
    const QStringList filters = {QStringLiteral("김"),      QStringLiteral("김민"),
                                 QStringLiteral("user012"), QStringLiteral("user0123"),
                                 QStringLiteral("이서"),    QStringLiteral("42user")};
    bench.Build(filters.front());
    qsizetype next = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        bench.Build(filters.at(next++ % filters.size()));
        rows += bench.Rows();
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

// A header toggled by the user: the expanded state goes to the settings file.
void BM_SaveGroupState(benchmark::State& state)
{
    TBenchTree bench(std::make_unique<TPlainDirectory>(Buddies));
    QTemporaryDir folder;
    bench.Config.SetConfigFile(folder.filePath(QStringLiteral("config.ini")));
    QTreeWidgetItem* header = bench.Tree->FindAddrGroup(QStringLiteral("g7"));
    for (auto _ : state) {
        header->setExpanded(!header->isExpanded());
        bench.Tree->SaveAddrGroupState();
    }
}

std::map<int, std::unique_ptr<TBenchTree>> PaintTrees;

// Rows under my friends only.
TBenchTree& paintTreeOf(int rows)
{
    std::unique_ptr<TBenchTree>& bench = PaintTrees[rows];
    if (!bench) {
        bench = std::make_unique<TBenchTree>(std::make_unique<TPlainDirectory>(rows));
        bench->Tree->lvAddrList().SetRowPainter(paintRow);
        bench->Tree->DeleteAddrRow(bench->Tree->FindAddrHeader(TBuddyTree::rtFavorites));
        for (int group = 0; group < Groups; ++group)
            bench->Tree->DeleteAddrRow(bench->Tree->FindAddrGroup(QStringLiteral("g%1").arg(group)));
    }
    return *bench;
}

void BM_PaintViewport(benchmark::State& state)
{
    TBenchTree& bench = paintTreeOf(int(state.range(0)));
    TVqListView& list = bench.Tree->lvAddrList();
    QImage target(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    list.viewport()->render(&target);
    // In the middle, the view first walks the heights of the rows above it.
    if (state.range(1) == 1)
        list.scrollToItem(bench.Tree->FindAddrFriend(userIdOf(int(state.range(0)) / 2)));
    else
        list.scrollToTop();
    for (auto _ : state) {
        list.viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = bench.Rows();
}

} // namespace

BENCHMARK(BM_BuildTree)->Arg(0)->Arg(1)->ArgName("coreLike")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildAndPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstBuild)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGroupState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewport)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"rows", "middle"})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The trees are widgets: they go before the application object.
    return RunAppBenchmarks(argc, argv, {}, [] { PaintTrees.clear(); });
}
