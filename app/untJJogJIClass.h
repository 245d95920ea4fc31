#pragma once

#include <QList>
#include <QString>

#include <vector>

class TItemJJogJi;
class TStockMasterManager;
struct TStockHit;

// Stock links begin with this address (it ends in "?", the code follows); the
// views recognise a link by it and open the stock panel instead of a browser.
QString StockLinkAddress();

// The anchor a stock hit becomes; text and code are escaped.
QString StockLink(const QString& matchText, const QString& stockCode);

// One stock name or code found in a text.
struct TMatchData
{
    qint32 FMatchIndex = 0; // 1-based position in the input
    qint32 FMatchLength = 0;
    QString FMatchValue; // the stock link
    QString FMatchText;  // as written in the input
    QString FStockCode;
};

// The text marker: finds the stock names and codes of the masters that lie
// outside web addresses, keeps the first of overlapping or touching hits and
// links each kept one.
class TMatchList
{
public:
    // With the program's masters.
    TMatchList();
    explicit TMatchList(const TStockMasterManager& master);

    void Clear() { FList.clear(); }

    // Input is HTML or text the caller treats as HTML: each kept hit is wrapped
    // in a stock link, everything else stays as it was.
    QString Replace(const QString& Input);
    // Message text as HTML: the text escaped, kept hits as stock links and
    // http, https and "www." addresses as links; other schemes stay text.
    QString MarkPlainText(const QString& text);

    // The kept hits of the last call, by descending position.
    const std::vector<TMatchData>& List() const { return FList; }

private:
    struct TSpan
    {
        qsizetype Start = 0;
        qsizetype Length = 0;
        qsizetype End() const { return Start + Length; }
    };

    void KeepHits(const QString& text, const QList<TStockHit>& candidates, const QList<TSpan>& addresses);
    static QList<TSpan> FindAddresses(const QString& text, bool plainText);

    const TStockMasterManager& FMaster;
    std::vector<TMatchData> FList;
};

// One note as the notes store, the note rows and the note windows pass it on.
struct TMsgRecord
{
    QString Room_ID;
    qint64 cID = 0;
    QString Chat_ID;
    QString Owner_ID; // the sender
    qint32 Chat_Type = 0;
    qint32 Message_Type = 0;
    QString Message_Text;
    QString Message_Long;
    qint32 StaffMsg = 0;
    QString SenderName;
    QString Title;
    QString Attachment;
    QString Reg_Date;
    qint32 Message_More = 0;
    qint32 Txt_Type = 0;
    bool IsReaded = false;
    QString RecvUserIds;
    QString RecvUserNms;

    // Room_ID, Message_Long, IsReaded and the recipients keep their values.
    void Assign(const TItemJJogJi& item);
};
