// Laying out chat message rows with the program's font metrics, over 10,000
// mixed rows (Korean and ASCII, long and short, own and others', text and
// system lines): the time of one row's layout, its median and 99th percentile,
// and a whole pass for comparison. Every iteration lays a row out from scratch
// (ForceInvalidate), which is what a width change or a new font costs.
// The same rows with their marks (links, link tags, mentions, alarm keywords
// and stock names searched in a master of 4,000 names, as on a message's
// first layout). Painting the list's viewport at its bottom with 10,000 rows
// loaded beside the same with 100: the paint must not grow with the rows the
// list holds.
#include "BenchApp.h"
#include "StockMasterFixture.h"
#include "VqList.h"
#include "untCBListControl.h"
#include "untChatData.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatTextMeasure.h"
#include "untUiFonts.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int Rows = 10000;
constexpr int ListWidth = 420;

const QStringList Korean = {
    QStringLiteral("오늘 반도체 쪽이 많이 올랐네요."),
    QStringLiteral("삼성전자 실적 발표 보셨어요? 생각보다 영업이익이 좋아서 내일 시초가가 궁금합니다."),
    QStringLiteral("네"),
    QStringLiteral("비트코인 다시 1억 넘었네요 ㅎㅎ 이번엔 좀 버틸까요"),
    QStringLiteral(
        "배당주 위주로 포트폴리오를 바꾸려고 하는데, 리츠랑 고배당 ETF 비중을 어느 정도로 가져가는 게 좋을지 "
        "의견 부탁드립니다. 지금은 현금 비중이 30% 정도라서 조금씩 나눠서 들어가려고 합니다."),
};
const QStringList Ascii = {
    QStringLiteral("ok"),
    QStringLiteral("NVDA earnings call tonight, anyone listening?"),
    QStringLiteral("https://www.example.com/markets/kospi?tab=chart"),
    QStringLiteral(
        "Long position closed at 71,200. Waiting for the next entry below 69,000 with a tight stop."),
};

TChatData messageOf(int index)
{
    TChatData data;
    data.RoomId = QStringLiteral("r-bench");
    data.cId = index + 1;
    data.ChatID = QStringLiteral("c%1").arg(index);
    const bool own = index % 3 == 0;
    data.SenderId = own ? QStringLiteral("me") : QStringLiteral("other%1").arg(index % 7);
    data.SenderName = own ? QStringLiteral("김민준") : QStringLiteral("투자자%1").arg(index % 7);
    data.ChatDate = QStringLiteral("2026-12-17 %1:%2:05")
                        .arg(9 + index % 8, 2, 10, QLatin1Char('0'))
                        .arg(index % 60, 2, 10, QLatin1Char('0'));
    if (index % 25 == 24) {
        data.MessageType = TMessageType(53);
        data.MessageText = QStringLiteral("%1님이 들어왔습니다.").arg(data.SenderName);
        return data;
    }
    data.MessageType = TMessageType::Text;
    const QStringList& texts = index % 2 == 0 ? Korean : Ascii;
    data.MessageText = texts[index % texts.size()];
    if (index % 11 == 0)
        data.MessageText += QLatin1Char('\n') + Korean[(index / 11) % Korean.size()];
    return data;
}

struct TBenchRows
{
    explicit TBenchRows(int rows) : Measure(KoreanFont(13)), Context(Measure)
    {
        Context.MyUserID = QStringLiteral("me");
        List.SetItemClass(TCBChatItem::ItemClass(Context));
        List.SetStopUpdate(true);
        List.resize(ListWidth + TCBListControl::ScrollBarWidth, 600);
        Painter.BindList(List);
        for (int index = 0; index < rows; ++index) {
            auto* row = static_cast<TCBChatItem*>(List.Items().Add());
            row->SetChatData(std::make_shared<const TChatData>(messageOf(index)));
            // As the chat view lays out the rows it adds.
            row->CalcRect();
        }
    }
    TCBChatItem& Row(int index) { return *static_cast<TCBChatItem*>(List.Items().Items(index)); }

    TChatTextMeasure Measure;
    TChatRowContext Context;
    TCBListControl List;
    TChatItemPainter Painter;
};

// Every third row mentions someone, every fourth names a stock, every fifth
// holds an alarm keyword and every tenth a link tag.
TChatData markedMessageOf(int index, const QStringList& stockNames)
{
    TChatData data = messageOf(index);
    if (data.MessageType != TMessageType::Text)
        return data;
    if (index % 3 == 0) {
        data.MessageText.prepend(QStringLiteral("@투자자%1 ").arg(index % 7));
        data.SetAttachment(
            QStringLiteral(R"({"userTag":[{"userId":"other%1","tagNm":"@투자자%1"}]})").arg(index % 7));
    }
    if (index % 4 == 0)
        data.MessageText += u' ' + stockNames[index % stockNames.size()] + QStringLiteral(" 어때요?");
    if (index % 5 == 0)
        data.MessageText += QStringLiteral(" 급등 소식");
    if (index % 10 == 0)
        data.MessageText += QStringLiteral(" #이벤트");
    return data;
}

struct TMarkedRows : TBenchRows
{
    TMarkedRows() : TBenchRows(0)
    {
        std::mt19937 random(20240101);
        QStringList names;
        Master = stock_master_fixture::WriteStockMaster(qEnvironmentVariable("QIRRA_HOME"), random, &names);
        LinkTags.Add(QStringLiteral("#이벤트"))
            .SetValue(QStringLiteral("url"), QStringLiteral("https://e.example"));
        Context.LinkTags = [this] { return &LinkTags; };
        Context.Keywords = [] {
            return QStringList{QStringLiteral("급등"), QStringLiteral("상한가"), QStringLiteral("공시")};
        };
        Context.StockMatcher = [this] { return &Master->Matcher(); };
        for (int index = 0; index < Rows; ++index) {
            auto* row = static_cast<TCBChatItem*>(List.Items().Add());
            row->SetChatData(std::make_shared<const TChatData>(markedMessageOf(index, names)));
            row->CalcRect();
        }
    }
    std::unique_ptr<TStockMasterManager> Master;
    TVqStringList LinkTags;
};

TBenchRows* Bench = nullptr;
TMarkedRows* Marked = nullptr;
TBenchRows* FewRows = nullptr;

// One row at a time, in list order, laid out from scratch; the counters give
// the spread per row. forget drops what the row keeps besides its layout.
template <typename TForget> void layoutRowByRow(benchmark::State& state, TBenchRows& rows, TForget forget)
{
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    int index = 0;
    for (auto _ : state) {
        TCBChatItem& row = rows.Row(index);
        index = (index + 1) % Rows;
        const auto start = std::chrono::steady_clock::now();
        forget(row);
        row.ForceInvalidate();
        row.CalcRect();
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

void BM_LayoutOneRow(benchmark::State& state)
{
    layoutRowByRow(state, *Bench, [](TCBChatItem&) {});
}

// A message's first layout: its stock names are searched in the master, not taken from the store.
void BM_LayoutOneMarkedRow(benchmark::State& state)
{
    layoutRowByRow(state, *Marked, [](TCBChatItem& row) { row.State().StockInfo.clear(); });
}

// Every row once: what a width change of a loaded room would cost if all rows were laid out.
void BM_LayoutAllRows(benchmark::State& state)
{
    for (auto _ : state) {
        for (int index = 0; index < Rows; ++index) {
            TCBChatItem& row = Bench->Row(index);
            row.ForceInvalidate();
            row.CalcRect();
        }
    }
    state.counters["rows"] = Rows;
}

// One viewport at the list's bottom.
void BM_PaintViewport(benchmark::State& state)
{
    TCBListControl& list = (state.range(0) == Rows ? Bench : FewRows)->List;
    list.SetStopUpdate(false);
    list.ScrollBottom();
    QImage canvas(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    list.viewport()->render(&canvas);
    for (auto _ : state) {
        list.viewport()->render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    list.SetStopUpdate(true);
}

} // namespace

BENCHMARK(BM_LayoutOneRow)->Iterations(Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutOneMarkedRow)->Iterations(Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewport)->ArgName("rows")->Arg(100)->Arg(Rows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    std::unique_ptr<TBenchRows> rows;
    std::unique_ptr<TBenchRows> fewRows;
    std::unique_ptr<TMarkedRows> marked;
    return RunAppBenchmarks(
        argc, argv,
        [&] {
            rows = std::make_unique<TBenchRows>(Rows);
            Bench = rows.get();
            fewRows = std::make_unique<TBenchRows>(100);
            FewRows = fewRows.get();
            marked = std::make_unique<TMarkedRows>();
            Marked = marked.get();
        },
        [&] {
            marked.reset();
            fewRows.reset();
            rows.reset();
        });
}
