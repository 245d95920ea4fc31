// Marking 10k messages of 200 characters against masters of 4,000 stock and coin
// names (many sharing prefixes, as listed names do). The matcher is built once per
// master load; the baseline runs the same masters as 250-name regular-expression
// pages, compiled once, over every message.
#include "StockMasterFixture.h"
#include "untJJogJIClass.h"
#include "untMasterManager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <random>

namespace {

using namespace stock_master_fixture;

constexpr int MessageCount = 10000;
constexpr int MessageLength = 200;

const QStringList Words{"오늘", "시장", "분위기", "매수",   "매도",   "좋네요", "급등",   "하락", "내일",
                        "전망", "보고", "있어요", "정말",   "대박",   "손절",   "익절",   "차트", "거래량",
                        "뉴스", "공시", "ㅋㅋ",   "!",      "?",      "외국인", "기관",   "수급", "목표가",
                        "실적", "발표", "기대",   "삼성은", "현대가", "한국",   "미래에", "배당", "호재",
                        "악재", "상승", "반등",   "30%",    "2024년", "..."};

QString Message(std::mt19937& random, const QStringList& names, int index)
{
    QString text;
    while (text.size() < MessageLength) {
        const unsigned pick = random() % 20;
        if (pick < 2)
            text += names[int(random() % names.size())];
        else if (pick == 2)
            text += Code(int(random() % names.size()));
        else
            text += Words[int(random() % Words.size())];
        text += u' ';
        if (index % 10 == 0 && text.size() > 100 && !text.contains(u"https"))
            text += QStringLiteral("https://news.qirra.example/a/%1?q=삼성전자 ").arg(index);
    }
    return text.left(MessageLength);
}

struct TBenchData
{
    TBenchData()
    {
        qputenv("QIRRA_HOME", Root.path().toUtf8());
        std::mt19937 random(20240101);
        QStringList names;
        Master = WriteStockMaster(Root.path(), random, &names);
        for (int i = 0; i < MessageCount; ++i)
            Messages.append(Message(random, names, i));
    }

    QTemporaryDir Root;
    std::unique_ptr<TStockMasterManager> Master;
    QStringList Messages;
};

TBenchData& Data()
{
    static TBenchData data;
    return data;
}

// Seconds per message, shown next to the time of the whole batch.
void CountMessages(benchmark::State& state, qint64 hits, int messages = MessageCount)
{
    state.counters["per_message"] = benchmark::Counter(
        messages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["hits"] = static_cast<double>(hits);
}

void BM_Replace(benchmark::State& state)
{
    TMatchList marker(*Data().Master);
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& message : Data().Messages) {
            benchmark::DoNotOptimize(marker.Replace(message));
            hits += static_cast<qint64>(marker.List().size());
        }
    }
    CountMessages(state, hits);
}

void BM_MarkPlainText(benchmark::State& state)
{
    TMatchList marker(*Data().Master);
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& message : Data().Messages) {
            benchmark::DoNotOptimize(marker.MarkPlainText(message));
            hits += static_cast<qint64>(marker.List().size());
        }
    }
    CountMessages(state, hits);
}

// The candidates alone, before judging and linking.
void BM_FindAll(benchmark::State& state)
{
    const TStockMatcher& matcher = Data().Master->Matcher();
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& message : Data().Messages)
            hits += matcher.FindAll(message).size();
    }
    CountMessages(state, hits);
}

// Only finds the page matches, before any judging or splicing.
void BM_PageRegexBaseline(benchmark::State& state)
{
    TStockMasterManager& master = *Data().Master;
    QList<QRegularExpression> pages;
    master.RegReset();
    while (master.RegHasNext())
        pages.append(QRegularExpression(master.RegPatterns(), QRegularExpression::CaseInsensitiveOption));
    for (QRegularExpression& page : pages)
        page.optimize();
    // A tenth of the messages: the pages take about a millisecond per message.
    const QStringList messages = Data().Messages.mid(0, MessageCount / 10);
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString& message : messages) {
            for (const QRegularExpression& page : pages) {
                QRegularExpressionMatchIterator matches = page.globalMatch(message);
                while (matches.hasNext()) {
                    matches.next();
                    ++hits;
                }
            }
        }
    }
    CountMessages(state, hits, messages.size());
}

// Reading both files, sorting the names and building the matcher.
void BM_LoadMaster(benchmark::State& state)
{
    for (auto _ : state)
        Data().Master->LoadStockMasterFile();
    state.counters["names"] = Data().Master->Count();
}

} // namespace

BENCHMARK(BM_Replace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRegexBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMaster)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
