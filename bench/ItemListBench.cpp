// Item list with variable-height rows at 1k, 10k and 100k rows side by side: painting
// one viewport and scrolling one page must not grow with the row count, nor must
// prepending rows above the view.
#include "BenchMain.h"
#include "untCBListControl.h"
#include "untUiFonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <map>
#include <memory>

namespace {

constexpr int ViewWidth = 400;
constexpr int ViewHeight = 600;
constexpr int PrependCount = 30;

// Heights run from 24 to 120 and depend on the index alone, so each run sees the same list. 37 and
// 97 share no factor, so 97 rows in a row have 97 different heights: 24, 61, 98, 38 and so on.
int RowHeight(int index)
{
    return 24 + (index * 37) % 97;
}

void FillRow(TCBListItem& item, int index)
{
    item.SetCaption(QStringLiteral("%1번 메시지: 오늘 회의는 세 시에 시작합니다").arg(index));
    item.SetSelected(index % 5 == 0);
    item.SetVHeight(RowHeight(index));
}

// A list scrolled to its middle, the owner reading older rows (no bottom anchoring).
class TBenchList
{
public:
    explicit TBenchList(int rows)
        : FTarget(ViewWidth + TCBListControl::ScrollBarWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied)
    {
        FList.setFont(QFont(KoreanFontFamily(), 10));
        FList.resize(ViewWidth + TCBListControl::ScrollBarWidth, ViewHeight);
        FList.SetStopUpdate(true);
        for (int i = 0; i < rows; ++i)
            FillRow(*FList.Items().Add(), i);
        Middle();
        // A first paint here keeps one-time costs, such as loading the font, out of the timed
        // loops.
        Paint();
    }

    TCBListControl& List() { return FList; }

    // Puts the middle row at the top edge of the view: row 500 of 1000. The benchmarks call it
    // first because they share the list and may find it scrolled.
    void Middle() { FList.Items()[FList.Items().Count() / 2]->SetVTop(0); }

    void Paint()
    {
        FTarget.fill(Qt::white);
        FList.render(&FTarget);
        benchmark::DoNotOptimize(FTarget.constBits());
    }

private:
    TCBListControl FList;
    QImage FTarget;
};

// Shared by the benchmarks, so a list of 100000 rows is built once per size.
std::map<int, std::unique_ptr<TBenchList>> Lists;

TBenchList& ListOf(int rows)
{
    std::unique_ptr<TBenchList>& list = Lists[rows];
    if (!list)
        list = std::make_unique<TBenchList>(rows);
    return *list;
}

void BM_PaintViewport(benchmark::State& state)
{
    TBenchList& bench = ListOf(int(state.range(0)));
    bench.Middle();
    for (auto _ : state)
        bench.Paint();
}

void BM_ScrollOnePage(benchmark::State& state)
{
    TBenchList& bench = ListOf(int(state.range(0)));
    bench.Middle();
    TCBListControl& list = bench.List();
    int direction = -1;
    for (auto _ : state) {
        // The first row's top moves with any scrolling, so an unchanged value after ScrollBy means
        // the list stood at its end. The direction then turns and the scroll is repeated, so that
        // each paint follows a real move.
        const int before = list.Items().First()->VTop();
        list.ScrollBy(direction * ViewHeight);
        if (list.Items().First()->VTop() == before) {
            direction = -direction;
            list.ScrollBy(direction * ViewHeight);
        }
        bench.Paint();
    }
}

void BM_PrependAboveView(benchmark::State& state)
{
    TBenchList& bench = ListOf(int(state.range(0)));
    bench.Middle();
    TCBListItems& items = bench.List().Items();
    // Held by pointer, not by index: every insert at 0 shifts the indexes, while this row must
    // stay where it is on screen.
    const TCBListItem* inView = bench.List().ItemAt(QPoint(10, 10));
    const int viewTop = inView->VTop();
    for (auto _ : state) {
        for (int i = 0; i < PrependCount; ++i)
            FillRow(*items.Insert(0), i);
        // The check and the deletions are not timed. Deleting the 30 new rows brings the list back
        // to its size, so iterations do not build on each other.
        state.PauseTiming();
        if (inView->VTop() != viewTop)
            state.SkipWithError("the view moved");
        for (int i = 0; i < PrependCount; ++i)
            items.Delete(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * PrependCount);
}

} // namespace

BENCHMARK(BM_PaintViewport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOnePage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrependAboveView)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Must come before QApplication, whose constructor picks the platform plugin. A value already
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv);
    // The lists are widgets: they go before the application object.
    Lists.clear();
    return result;
}
