#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

class TStockMatcher;
class TVqStringList;

// "\b(http://|https://|ftp://|ftps://|www.)\S*", letter case ignored.
const QRegularExpression& ChatLinkPattern();

// Where the marks of one message text come from.
struct TChatMarkSources
{
    // Links are marked; a member's links in a channel room are not.
    bool Links = true;
    // The server's link tags (the keys of the link list); null without them.
    const TVqStringList* LinkTags = nullptr;
    // The names the message mentions, "@" and the member's name as the composer wrote them.
    QStringList UserTags;
    // The user's alarm keywords.
    QStringList Keywords;
    // The message's stored stock texts: empty before the first search, "NULL" when it has none.
    QString StockInfo;
    // The stock master's names and codes; null without a master.
    const TStockMatcher* Stocks = nullptr;
};

enum TChatMark : quint8
{
    ChatMarkURL = 1,
    ChatMarkLink = 2,
    ChatMarkUserTag = 4,
    ChatMarkKeyword = 8,
    ChatMarkStock = 16,
};

// The marks of each UTF-16 position of a text. A link excludes every other
// mark, a mention excludes a stock mark; link-tag, mention and keyword marks
// may share a character. Every pattern is made of escaped, length-capped
// pieces, so a name or keyword never acts as a regular expression.
struct TChatTextMarks
{
    // ChatMark bits per position.
    std::vector<quint8> Flags;
    // Per position: the ordinal of the stock match it belongs to, -1 elsewhere.
    std::vector<qint32> StockTags;
    // The text of the first link, for the row's preview.
    QString FirstLink;
    // Link-tag matches exist.
    bool HasLinkTags = false;
    // The stock texts matched, joined for the store ("NULL" when there are none).
    QString StockInfo;
    bool StockFound = false;

    static TChatTextMarks Of(const QString& text, const TChatMarkSources& sources);
};

// Pieces longer than this are left out of the patterns.
constexpr qsizetype MaxMarkPieceLength = 100;

// The mention names as one pattern: each literal and ending where the name
// ends ("@Kim" is not found in "@Kimberly"); empty without names.
QString ChatUserTagPattern(const QStringList& names);
// The "tagNm" of each element of an attachment's "userTag" array.
QStringList ChatUserTagNames(const QString& attachment);
// The stored stock texts as one pattern of literals; empty for "NULL" or nothing.
QString ChatStockInfoPattern(const QString& stockInfo);
// Texts joined by "|", each holding a blank, a double quote or "|" in double quotes.
QString JoinDelimited(const QStringList& texts);
QStringList SplitDelimited(const QString& text);
