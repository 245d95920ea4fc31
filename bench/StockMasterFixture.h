/*
 * Builds one list of names, stocks first and coins after, and writes it as two files of
 * tab-separated code and name lines before constructing the manager. A name's position in that
 * list also determines its code, so the order ties generation and writing together. The caller's
 * generator supplies the coin names, so the same generator state gives the same data.
 */
#pragma once

// A stock and coin master as the program loads it: 3,000 listed-style stock
// names (many sharing prefixes, as listed names do) and 1,000 coins, written
// into the data root's master files.
#include "untMasterManager.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <random>

namespace stock_master_fixture {

inline constexpr int StockCount = 3000;
inline constexpr int CoinCount = 1000;

inline const QStringList Prefixes{
    "삼성",   "현대",   "엘지",   "에스케이", "한화", "롯데", "두산",   "신한",   "카카오", "네이버",
    "대한",   "한국",   "동양",   "코리아",   "미래", "대우", "포스코", "셀트",   "케이비", "하나",
    "우리",   "농심",   "오리온", "코웨이",   "한미", "유한", "녹십자", "대웅",   "종근당", "동아",
    "에이치", "씨제이", "지에스", "효성",     "금호", "태영", "이마트", "신세계", "KODEX",  "TIGER"};
// 40 prefixes times these 75 suffixes give exactly StockCount pairs; removing an entry from either
// list makes stock names repeat.
inline const QStringList Suffixes{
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
inline QString Hangul(std::mt19937& random, int syllables)
{
    QString text;
    for (int i = 0; i < syllables; ++i)
        text += QChar(char16_t(0xAC00 + random() % 11172));
    // The 11172 precomposed syllables run from U+AC00 to U+D7A3, so the remainder cannot leave
    // that block.
    return text;
}

// Listed-style stock names from prefix and suffix, coins of random syllables.
inline QStringList MasterNames(std::mt19937& random)
{
    QStringList names;
    // The prefix changes at each step and the suffix every 40: i = 41 gives prefix 1 and suffix 1,
    // "현대화학".
    for (int i = 0; i < StockCount; ++i)
        names.append(Prefixes[i % Prefixes.size()] + Suffixes[(i / Prefixes.size()) % Suffixes.size()]);
    // Two to four syllables; a coin name may repeat, but its code does not.
    while (names.size() < StockCount + CoinCount)
        names.append(Hangul(random, 2 + random() % 3));
    return names;
}

inline QString Code(int index)
{
    // Stocks run from 100000 to 120993, always six digits; the first coin is KRW-C3000.
    return index < StockCount ? QStringLiteral("%1").arg(100000 + index * 7, 6, 10, QLatin1Char('0'))
                              : QStringLiteral("KRW-C%1").arg(index);
}

inline void WriteLines(const QString& path, const QStringList& names, int from, int to)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The end is exclusive, and i indexes the whole list, not the file's lines.
    for (int i = from; i < to; ++i)
        file.write((Code(i) + u'\t' + names[i] + u'\n').toUtf8());
}

// The master files below the data root ($QIRRA_HOME) and the manager that loaded them.
inline std::unique_ptr<TStockMasterManager> WriteStockMaster(const QString& root, std::mt19937& random,
                                                             QStringList* namesOut = nullptr)
{
    // Opening a file for writing does not create its folder. The paths below don't use root, so it
    // must match the manager's data root.
    QDir().mkpath(root + QStringLiteral("/mst"));
    const QStringList names = MasterNames(random);
    WriteLines(TStockMasterManager::StockFilePath(), names, 0, StockCount);
    WriteLines(TStockMasterManager::CoinFilePath(), names, StockCount, names.size());
    if (namesOut)
        *namesOut = names;
    return std::make_unique<TStockMasterManager>();
}

} // namespace stock_master_fixture
