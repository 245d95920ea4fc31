/*
 * Loads the stock and coin masters from disk into a name list and a code list, and finds their
 * entries in text, either through a trie or through pages of regular expression patterns. A
 * refresh runs as a chain on one HTTP object: the stock file is downloaded to a temporary path and
 * replaces the old one, then the coin file does the same, then both are loaded again. Each load
 * rebuilds the two lists and the matcher together and restarts the pattern pages, so all of them
 * describe the same files.
 */
#include "untMasterManager.h"

#include "VqHTTP.h"
#include "VqUtils.h"
#include "untVqLogger.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringTokenizer>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

constexpr int MasterFileType = 17;
constexpr int MasterTimeOutMs = 5000;
const QString StockMarket = QStringLiteral("STOCK");
const QString CoinMarket = QStringLiteral("COIN");
// Value names shared by the loader and TStockMatcher::Build: an entry of the name list carries
// "code", one of the code list carries "name", and both carry "market".
const QString CodeValue = QStringLiteral("code");
const QString NameValue = QStringLiteral("name");
const QString MarketValue = QStringLiteral("market");

// Simple case folding keeps one UTF-16 unit per unit, so positions in the
// folded text are positions in the input.
char16_t FoldCase(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    // Hangul syllables and surrogates have no case: the common path in Korean text.
    if ((c >= 0xAC00 && c <= 0xD7A3) || QChar::isSurrogate(c))
        return c;
    // A folding outside the 16-bit range would need two units and shift every later position, so
    // such a character stays as it is.
    const char32_t folded = QChar::toCaseFolded(char32_t(c));
    return folded <= 0xFFFF ? char16_t(folded) : c;
}

// Lines with both a code and a name; blank and half lines are skipped, since an
// empty name or code would match everywhere.
QList<TSTKCODE_STRUC> ReadMasterFile(const QString& path)
{
    QList<TSTKCODE_STRUC> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left at the front would become part of the first code, because trimming
    // does not remove it.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        // In a file with CR LF line ends the CR stays on the line here; the trim in
        // ParseStockCodeLine takes it off.
        TSTKCODE_STRUC entry = ParseStockCodeLine(line.toString());
        if (!entry.Sjong_code.isEmpty() && !entry.Sjong_kname.isEmpty())
            entries.append(std::move(entry));
    }
    return entries;
}

std::unique_ptr<TVqStringList> NewList(bool caseSensitive)
{
    auto list = std::make_unique<TVqStringList>();
    list->SetCaseSensitive(caseSensitive);
    return list;
}

// Descending, so a longer name comes before its own prefix.
std::unique_ptr<TVqStringList> SortedByNameDescending(const TVqStringList& names)
{
    // Indexes are sorted instead of items, then the entries are copied over in that order. The
    // order matters to RegPatterns: a regular expression takes the first alternative that fits, so
    // "AB" has to stand before "A" to be found in "ABC".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::vector<int> order(names.Count());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int left, int right) {
        return collator.compare(names.GetData(left)->Key(), names.GetData(right)->Key()) > 0;
    });
    auto sorted = NewList(false);
    for (const int index : order) {
        const TVqStringItem& item = *names.GetData(index);
        sorted->Add(item.Key()).Items() = item.Items();
    }
    return sorted;
}

// QSaveFile writes beside the target and swaps it in at commit, so a failed open, a short write or
// a failed commit returns false and leaves the previous master as it was.
bool ReplaceFile(const QString& source, const QString& target)
{
    QFile input(source);
    QSaveFile output(target);
    return input.open(QIODevice::ReadOnly) && output.open(QIODevice::WriteOnly) &&
           output.write(input.readAll()) == input.size() && output.commit();
}

QString MasterFolder()
{
    return GetDataRoot() + QStringLiteral("/mst");
}

// Downloads land here first, so a broken transfer does not touch the master that the next load
// reads.
QString TempPath(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

} // namespace

TSTKCODE_STRUC ParseStockCodeLine(const QString& line)
{
    // "A1\tAlpha\tx" gives code "A1" and name "Alpha"; further columns are ignored.
    const TArrayString parts = SplitByChar(line, u'\t');
    return {ArrayItemOrEmpty(0, parts).trimmed(), ArrayItemOrEmpty(1, parts).trimmed()};
}

void TStockMatcher::Clear()
{
    // Node 0 is the root and exists even without keys, which is why IsEmpty compares with 1. The
    // root table has one slot for each UTF-16 unit, -1 meaning no child.
    FNodes.assign(1, TNode());
    FRootChildren.assign(0x10000, -1);
    FEdges.clear();
    FCodes.clear();
}

void TStockMatcher::Build(const TVqStringList& stockList, const TVqStringList& stockCodeList)
{
    Clear();
    // Edges are collected by (node, character) first and laid out per node once all keys are in.
    QHash<quint64, qint32> edges;
    const auto insert = [this, &edges](QStringView key) {
        qint32 node = 0;
        for (const QChar c : key) {
            // The node sits above the low 16 bits and the folded character in them: node 3 with
            // 'a' (0x61) gives 0x30061.
            const quint64 edgeKey = (quint64(node) << 16) | FoldCase(c.unicode());
            qint32& child = edges[edgeKey];
            // A new hash entry starts at 0, which can stand for "no child yet" because the root is
            // never anyone's child.
            if (child == 0) {
                child = static_cast<qint32>(FNodes.size());
                FNodes.emplace_back();
            }
            node = child;
        }
        return node;
    };
    for (int i = 0; i < stockList.Count(); ++i) {
        const TVqStringItem& item = *stockList.GetData(i);
        const QString code = item.GetValues(CodeValue);
        const qint32 node = item.Key().isEmpty() || code.isEmpty() ? 0 : insert(item.Key());
        // The first entry to reach a node keeps it, so of two names that differ just in letter
        // case the earlier in the list supplies the code. Node 0 marks an entry that was skipped.
        if (node > 0 && FNodes[node].NameCode < 0)
            FNodes[node].NameCode = AddCode(code);
    }
    for (int i = 0; i < stockCodeList.Count(); ++i) {
        const TVqStringItem& item = *stockCodeList.GetData(i);
        const qint32 node =
            item.Key().isEmpty() || item.GetValues(NameValue).isEmpty() ? 0 : insert(item.Key());
        if (node > 0 && FNodes[node].Code < 0)
            FNodes[node].Code = AddCode(item.Key());
    }
    std::vector<std::tuple<qint32, char16_t, qint32>> sorted;
    sorted.reserve(edges.size());
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        sorted.emplace_back(qint32(it.key() >> 16), char16_t(it.key() & 0xFFFF), it.value());
    // Sorting by node, then character, puts the edges of a node side by side in ascending order,
    // as the binary search in Child requires. For the names "ab" and "ac", the root table leads
    // 'a' to node 1, and node 1 gets FirstEdge 0 and EdgeCount 2 for 'b' and 'c'.
    std::sort(sorted.begin(), sorted.end());
    FEdges.reserve(sorted.size());
    for (const auto& [node, c, child] : sorted) {
        if (node == 0) {
            FRootChildren[c] = child;
            continue;
        }
        if (FNodes[node].EdgeCount == 0)
            FNodes[node].FirstEdge = static_cast<qint32>(FEdges.size());
        ++FNodes[node].EdgeCount;
        FEdges.push_back({c, child});
    }
}

// Nodes hold the returned index, not the text. The matcher keeps its own copy of the code and so
// does not depend on the lists after Build.
qint32 TStockMatcher::AddCode(const QString& code)
{
    FCodes.append(code);
    return static_cast<qint32>(FCodes.size() - 1);
}

qint32 TStockMatcher::Child(qint32 node, char16_t c) const
{
    if (node == 0)
        return FRootChildren[c];
    const TNode& parent = FNodes[node];
    const auto first = FEdges.begin() + parent.FirstEdge;
    const auto last = first + parent.EdgeCount;
    // A node without edges gives an empty range, so the search ends at last and the answer is -1.
    // The character must already be folded, as the stored ones are.
    const auto found =
        std::lower_bound(first, last, c, [](const TEdge& edge, char16_t value) { return edge.Char < value; });
    return found != last && found->Char == c ? found->Child : -1;
}

QList<TStockHit> TStockMatcher::FindAll(QStringView text) const
{
    QList<TStockHit> hits;
    if (IsEmpty())
        return hits;
    // Folded once up front and unit for unit, so Start and Length of a hit apply to the original
    // text.
    QVarLengthArray<char16_t, 512> folded(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = FoldCase(text[i].unicode());
    // The scan moves on by one position even after a hit, so hits can overlap: with the names "AB"
    // and "BC", "abc" gives hits at 0 and 1.
    for (qsizetype start = 0; start < folded.size(); ++start) {
        qint32 nameCode = -1;
        qint32 code = -1;
        qsizetype nameLength = 0;
        qsizetype codeLength = 0;
        qint32 node = 0;
        for (qsizetype end = start; end < folded.size(); ++end) {
            node = Child(node, folded[end]);
            if (node < 0)
                break;
            // Later matches overwrite shorter ones as end grows, which leaves the longest. Name
            // and code are tracked apart because a name wins even over a longer code: with name
            // "AB" and code "ABC", "abc" gives a hit of length 2 at 0.
            if (FNodes[node].NameCode >= 0) {
                nameCode = FNodes[node].NameCode;
                nameLength = end - start + 1;
            }
            if (FNodes[node].Code >= 0) {
                code = FNodes[node].Code;
                codeLength = end - start + 1;
            }
        }
        if (nameCode >= 0)
            hits.append({start, nameLength, FCodes[nameCode]});
        else if (code >= 0)
            hits.append({start, codeLength, FCodes[code]});
    }
    return hits;
}

TStockMasterManager& TStockMasterManager::GetInstance()
{
    // The application object owns the manager and deletes it; the QPointer then turns null instead
    // of dangling.
    static QPointer<TStockMasterManager> instance;
    if (!instance)
        instance = new TStockMasterManager(QCoreApplication::instance());
    return *instance;
}

TStockMasterManager::TStockMasterManager(QObject* parent)
    : QObject(parent), FStockList(NewList(false)), FStockCodeList(NewList(true)), FHttp(new TVqHTTP(this))
{
    connect(FHttp, &TVqHTTP::OnEnd, this, &TStockMasterManager::OnMasterDownloaded);
    // The files on disk are loaded first, so the lists and the matcher can answer before any
    // refresh has finished.
    LoadStockMasterFile();
    DownStockMasterFile();
}

TStockMasterManager::~TStockMasterManager()
{
    // As a child object FHttp is deleted by the QObject base, after this class's own members are
    // gone, so the request is stopped while they still exist.
    FHttp->Stop();
}

QString TStockMasterManager::StockFilePath()
{
    return MasterFolder() + QStringLiteral("/stkcode.csv");
}

QString TStockMasterManager::CoinFilePath()
{
    return MasterFolder() + QStringLiteral("/coincode.csv");
}

void TStockMasterManager::SetDownloadAddress(const QString& address)
{
    // Stores the address and starts nothing; the caller has to start the refresh.
    FDownloadAddress = address;
}

void TStockMasterManager::LoadStockMasterFile()
{
    // Both lists are built aside and put in place at the end. Without a stock file the coin file
    // is not read either and both lists end up empty; without a coin file the stocks stand alone.
    auto names = NewList(false);
    auto codes = NewList(true);
    if (QFile::exists(StockFilePath())) {
        for (const TSTKCODE_STRUC& entry : ReadMasterFile(StockFilePath())) {
            names->Add(entry.Sjong_kname)
                .SetValue(CodeValue, entry.Sjong_code)
                .SetValue(MarketValue, StockMarket);
            codes->Add(entry.Sjong_code)
                .SetValue(NameValue, entry.Sjong_kname)
                .SetValue(MarketValue, StockMarket);
        }
        // A stock keeps a name that a coin shares; the coin's code still counts.
        for (const TSTKCODE_STRUC& entry : ReadMasterFile(CoinFilePath())) {
            // The lookup ignores letter case, so a coin "abc" also gives way to a stock "ABC".
            if (!names->GetItem(entry.Sjong_kname))
                names->Add(entry.Sjong_kname)
                    .SetValue(CodeValue, entry.Sjong_code)
                    .SetValue(MarketValue, CoinMarket);
            codes->Add(entry.Sjong_code)
                .SetValue(NameValue, entry.Sjong_kname)
                .SetValue(MarketValue, CoinMarket);
        }
    }
    // The old list objects are destroyed here, so references taken earlier from StockList or
    // StockCodeList must not be used after a load.
    FStockList = SortedByNameDescending(*names);
    FStockCodeList = std::move(codes);
    FMatcher.Build(*FStockList, *FStockCodeList);
    // An old page position means nothing in the new lists, so a paging pass under way starts over.
    FRegIndex = 0;
}

void TStockMasterManager::DownStockMasterFile()
{
    StartDownload(mtStock, StockFilePath(), QStringLiteral("stkcode.csv"));
}

void TStockMasterManager::DownCoinMasterFile()
{
    StartDownload(mtCoin, CoinFilePath(), QStringLiteral("coincode.csv"));
}

void TStockMasterManager::StartDownload(TMasterType masterType, const QString& targetPath,
                                        const QString& serverFile)
{
    if (FDownloadAddress.isEmpty())
        return;
    // OnEnd reports just success or failure, so this field tells OnMasterDownloaded which master
    // has ended. One HTTP object serves both, hence the Stop before it is set up again.
    DownloadMasterType = masterType;
    FHttp->Stop();
    QDir().mkpath(MasterFolder());
    FHttp->SetBlockMode(false);
    FHttp->SetMethod(QStringLiteral("GET"));
    FHttp->SetDownFileName(TempPath(targetPath));
    FHttp->SetTimeOut(MasterTimeOutMs);
    FHttp->SetURL(FDownloadAddress +
                  QStringLiteral("?type=%1&d=mst&serverfile=%2").arg(MasterFileType).arg(serverFile));
    // Set before the request goes out, so that an end reported during the call would not be
    // overwritten.
    FDownloading = true;
    FHttp->RequestHTTPData();
}

void TStockMasterManager::OnMasterDownloaded(bool success)
{
    FDownloading = false;
    const bool stock = DownloadMasterType == mtStock;
    if (!success) {
        Logger().e(QStringLiteral("master download failed: %1").arg(FHttp->URL()));
        // A failed stock download ends the chain and keeps the lists as they are. A failed coin
        // download still reloads, because the stock file may just have been replaced.
        if (!stock)
            LoadStockMasterFile();
        return;
    }
    const QString target = stock ? StockFilePath() : CoinFilePath();
    // A failed replacement is logged and the chain goes on; the load then reads the file that was
    // there before.
    if (!ReplaceFile(TempPath(target), target))
        Logger().e(QStringLiteral("master file not replaced: %1").arg(target));
    if (stock)
        DownCoinMasterFile();
    else
        LoadStockMasterFile();
}

bool TStockMasterManager::RegHasNext() const
{
    // Codes can outnumber names (a coin sharing a stock's name), so the pages run until both are used.
    return FRegIndex < std::max(FStockList->Count(), FStockCodeList->Count());
}

QString TStockMasterManager::RegPatterns()
{
    const auto page = [this](const TVqStringList& list) {
        QStringList keys;
        for (int i = FRegIndex; i < FRegIndex + FRegPatternLimit && i < list.Count(); ++i)
            keys.append(QRegularExpression::escape(list.GetData(i)->Key()));
        // An empty list part gives no group at all, since "()" would match at every position.
        return keys.isEmpty() ? QString() : u'(' + keys.join(u'|') + u')';
    };
    // Names form the first group while any are left; on a page with codes alone, the codes are
    // group 1.
    QStringList groups{page(*FStockList), page(*FStockCodeList)};
    groups.removeAll(QString());
    // Each call moves on one page, so a new pass needs RegReset first. Past the end the result is
    // an empty pattern, so RegHasNext has to be asked before each call.
    FRegIndex += FRegPatternLimit;
    return groups.join(u'|');
}
