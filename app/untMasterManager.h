#pragma once

#include "VqList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

class TVqHTTP;

struct TSTKCODE_STRUC
{
    QString Sjong_code;
    QString Sjong_kname;
};

enum TMasterType
{
    mtStock,
    mtCoin
};

// Code and name of one master line (split at the TAB); each empty when missing.
TSTKCODE_STRUC ParseStockCodeLine(const QString& line);

// One stock name or code found in a text; Start is 0-based.
struct TStockHit
{
    qsizetype Start = 0;
    qsizetype Length = 0;
    QString Code;
};

// Every name and code of the masters in one case-folded trie, built once per
// load, so a text is scanned once instead of against hundreds of patterns.
class TStockMatcher
{
public:
    void Build(const TVqStringList& stockList, const TVqStringList& stockCodeList);
    void Clear();
    bool IsEmpty() const { return FNodes.size() <= 1; }

    // For each position the longest name starting there, else the longest code,
    // letter case ignored; ascending by position. A name stands for its "code",
    // a code (with a "name") for itself as the master spells it.
    QList<TStockHit> FindAll(QStringView text) const;

private:
    struct TNode
    {
        qint32 FirstEdge = 0;
        qint32 EdgeCount = 0;
        qint32 NameCode = -1; // index into FCodes
        qint32 Code = -1;
    };
    struct TEdge
    {
        char16_t Char;
        qint32 Child;
    };

    qint32 Child(qint32 node, char16_t c) const;
    qint32 AddCode(const QString& code);

    std::vector<TNode> FNodes;
    // Every position of a text starts at the root: its children by character, one lookup each.
    std::vector<qint32> FRootChildren;
    std::vector<TEdge> FEdges;
    QStringList FCodes;
};

// The stock and coin code masters below the data root ("mst/stkcode.csv",
// "mst/coincode.csv"), refreshed from the file server. Main thread only.
class TStockMasterManager : public QObject
{
    Q_OBJECT

public:
    // The program's one manager, created on first use with the files on disk.
    static TStockMasterManager& GetInstance();

    explicit TStockMasterManager(QObject* parent = nullptr);
    ~TStockMasterManager() override;

    // The file server's download point ("…/down_proc.jsp"): the main window sets
    // it and then starts the refresh with DownStockMasterFile.
    const QString& DownloadAddress() const { return FDownloadAddress; }
    void SetDownloadAddress(const QString& address);

    void LoadStockMasterFile();
    // Both do nothing without a download address. The stock master comes first,
    // then the coin master; the lists reload when the coins have arrived.
    void DownStockMasterFile();
    void DownCoinMasterFile();
    bool IsDownloading() const { return FDownloading; }

    int Count() const { return FStockList->Count(); }
    // Name -> "code", "market"; looked up case-insensitively, sorted by name descending.
    const TVqStringList& StockList() const { return *FStockList; }
    // Code -> "name", "market"; case-sensitive, in file order.
    const TVqStringList& StockCodeList() const { return *FStockCodeList; }
    const TStockMatcher& Matcher() const { return FMatcher; }

    void RegReset() { FRegIndex = 0; }
    bool RegHasNext() const;
    // The next page: up to FRegPatternLimit names, then the codes at the same
    // positions, each escaped for a regular expression.
    QString RegPatterns();

    static QString StockFilePath();
    static QString CoinFilePath();

private:
    void StartDownload(TMasterType masterType, const QString& targetPath, const QString& serverFile);
    void OnMasterDownloaded(bool success);

    std::unique_ptr<TVqStringList> FStockList;
    std::unique_ptr<TVqStringList> FStockCodeList;
    TStockMatcher FMatcher;
    qint32 FRegIndex = 0;
    qint32 FRegPatternLimit = 250;
    TVqHTTP* FHttp; // child
    TMasterType DownloadMasterType = mtStock;
    bool FDownloading = false;
    QString FDownloadAddress;
};
