// Marking 10k messages of 200 characters against masters of 4,000 stock and coin
// names (many sharing prefixes, as listed names do). The matcher is built once per
// master load; the baseline runs the same masters as 250-name regular-expression
// pages, compiled once, over every message.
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

constexpr int StockCount = 3000;
constexpr int CoinCount = 1000;
constexpr int MessageCount = 10000;
constexpr int MessageLength = 200;

const QStringList Prefixes{"삼성",   "현대",   "엘지",   "에스케이", "한화",   "롯데",   "두산",   "신한",
                           "카카오", "네이버", "대한",   "한국",     "동양",   "코리아", "미래",   "대우",
                           "포스코", "셀트",   "케이비", "하나",     "우리",   "농심",   "오리온", "코웨이",
                           "한미",   "유한",   "녹십자", "대웅",     "종근당", "동아",   "에이치", "씨제이",
                           "지에스", "효성",   "금호",   "태영",     "이마트", "신세계", "KODEX",  "TIGER"};
const QStringList Suffixes{
    "전자",     "화학",       "중공업",     "건설",     "증권",       "생명",   "화재",     "바이오",
    "제약",     "에너지",     "홀딩스",     "물산",     "전기",       "반도체", "통신",     "우",
    "솔루션",   "머티리얼즈", "엔지니어링", "해운",     "항공",       "철강",   "식품",     "제과",
    "유통",     "리츠",       "스팩1호",    "스팩2호",  "인베스트",   "캐피탈", "카드",     "손해보험",
    "기술투자", "디스플레이", "이노텍",     "정밀",     "에스디아이", "케미칼", "200",      "레버리지",
    "인버스",   "2차전지",    "헬스케어",   "게임즈",   "뱅크",       "페이",   "모빌리티", "로보틱스",
    "글로벌",   "테크",       "시스템",     "네트웍스", "미디어",     "엔터",   "파마",     "메디칼",
    "소재",     "부품",       "산업",       "개발",     "상사",       "자동차", "타이어",   "오토",
    "에어로",   "조선",       "해양",       "오션",     "푸드",       "라이프", "리테일",   "케어",
    "랩스",     "에너빌리티", "신소재"};
const QStringList Words{"오늘", "시장", "분위기", "매수",   "매도",   "좋네요", "급등",   "하락", "내일",
                        "전망", "보고", "있어요", "정말",   "대박",   "손절",   "익절",   "차트", "거래량",
                        "뉴스", "공시", "ㅋㅋ",   "!",      "?",      "외국인", "기관",   "수급", "목표가",
                        "실적", "발표", "기대",   "삼성은", "현대가", "한국",   "미래에", "배당", "호재",
                        "악재", "상승", "반등",   "30%",    "2024년", "..."};

QString Hangul(std::mt19937& random, int syllables)
{
    QString text;
    for (int i = 0; i < syllables; ++i)
        text += QChar(char16_t(0xAC00 + random() % 11172));
    return text;
}

// Listed-style stock names from prefix and suffix, coins of random syllables.
QStringList MasterNames(std::mt19937& random)
{
    QStringList names;
    for (int i = 0; i < StockCount; ++i)
        names.append(Prefixes[i % Prefixes.size()] + Suffixes[(i / Prefixes.size()) % Suffixes.size()]);
    while (names.size() < StockCount + CoinCount)
        names.append(Hangul(random, 2 + random() % 3));
    return names;
}

QString Code(int index)
{
    return index < StockCount ? QStringLiteral("%1").arg(100000 + index * 7, 6, 10, QLatin1Char('0'))
                              : QStringLiteral("KRW-C%1").arg(index);
}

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

void WriteLines(const QString& path, const QStringList& names, int from, int to)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = from; i < to; ++i)
        file.write((Code(i) + u'\t' + names[i] + u'\n').toUtf8());
}

struct TBenchData
{
    TBenchData()
    {
        qputenv("QIRRA_HOME", Root.path().toUtf8());
        QDir().mkpath(Root.path() + QStringLiteral("/mst"));
        std::mt19937 random(20240101);
        const QStringList names = MasterNames(random);
        WriteLines(TStockMasterManager::StockFilePath(), names, 0, StockCount);
        WriteLines(TStockMasterManager::CoinFilePath(), names, StockCount, names.size());
        Master = std::make_unique<TStockMasterManager>();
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
