/*
 * Turns stock names and web addresses in message text into HTML links, and copies a chat item into
 * a message record. Replace takes text that is already HTML and links only stocks; MarkPlainText
 * takes plain text, escapes it and links addresses as well. Both clear FList, let KeepHits fill it
 * in ascending order, build the result in one pass and leave the list reversed, last match first.
 * Each call therefore discards the matches of the one before.
 */
#include "untJJogJIClass.h"

#include "VqUtils.h"
#include "untMasterManager.h"
#include "untTypes.h"

#include <QRegularExpression>
#include <QStringBuilder>
#include <QUrl>

#include <algorithm>

namespace {

// An address ends before a blank or a tag; in plain text the text's end ends it too.
const QRegularExpression& AddressPattern(bool plainText)
{
    // The match is lazy because "<" is itself a non-blank character: a greedy one would run on to
    // the last tag it could reach. The expressions are static, so they are built once.
    static const QRegularExpression html(
        QStringLiteral(R"(\b(http://|https://|ftp://|ftps://|www.)\S*?(?=\s|<))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(
        QStringLiteral(R"(\b(http://|https://|ftp://|ftps://|www.)\S*?(?=\s|<|$))"),
        QRegularExpression::CaseInsensitiveOption);
    return plainText ? plain : html;
}

// Only web addresses become links, so no other scheme reaches a view.
QString AddressLink(const QString& address)
{
    QString href;
    if (address.startsWith(u"http://", Qt::CaseInsensitive) ||
        address.startsWith(u"https://", Qt::CaseInsensitive))
        href = address;
    else if (address.startsWith(u"www.", Qt::CaseInsensitive))
        href = QStringLiteral("http://") + address;
    else
        return address.toHtmlEscaped();
    // Both values go in through a single arg call; chained calls would take a "%2" inside an
    // address for a placeholder.
    return QStringLiteral("<a href=\"%1\" target=\"_blank\">%2</a>")
        .arg(href.toHtmlEscaped(), address.toHtmlEscaped());
}

// Codes are letters, digits and "-" as a rule: those pass without a copy.
QString UrlEncoded(const QString& text)
{
    // isDigit and isLetter also accept characters beyond ASCII, hence the bound of 0x80 on both.
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.isDigit() ? c.unicode() < 0x80 : (c.unicode() < 0x80 && c.isLetter()) || c == u'-';
    });
    return plain ? text : QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString StockLinkAddress()
{
    return QStringLiteral("http://stock.qirra.example?");
}

QString StockLink(const QString& matchText, const QString& stockCode)
{
    // The code is percent-encoded because it becomes part of a URL, while the matched text is
    // escaped as visible HTML.
    return u"<a class=\"stock \"href=\"" % StockLinkAddress() % UrlEncoded(stockCode) %
           u"\" target=\"_blank\">" % matchText.toHtmlEscaped() % u"</a>";
}

TMatchList::TMatchList() : TMatchList(TStockMasterManager::GetInstance()) {}

TMatchList::TMatchList(const TStockMasterManager& master) : FMaster(master) {}

QList<TMatchList::TSpan> TMatchList::FindAddresses(const QString& text, bool plainText)
{
    QList<TSpan> spans;
    QRegularExpressionMatchIterator matches = AddressPattern(plainText).globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        spans.append({match.capturedStart(), match.capturedLength()});
    }
    return spans;
}

// Candidates come one per position in ascending order. A hit that starts inside
// an address or right after it (or reaches into one) is dropped; so is a hit
// that starts inside a kept one or right after its end.
void TMatchList::KeepHits(const QString& text, const QList<TStockHit>& candidates,
                          const QList<TSpan>& addresses)
{
    // Starts at -1 so that a hit at position 0 can be kept.
    qsizetype keptEnd = -1;
    for (const TStockHit& hit : candidates) {
        const bool inAddress =
            std::any_of(addresses.cbegin(), addresses.cend(), [&hit](const TSpan& address) {
                // For an address at 10 of length 5, a hit at 15 is dropped and one at 16 passes; a
                // hit at 8 of length 2 ends just before it and passes.
                return hit.Start <= address.End() && hit.Start + hit.Length > address.Start;
            });
        if (inAddress || hit.Start <= keptEnd)
            continue;
        const QString matchText = text.mid(hit.Start, hit.Length);
        // FMatchIndex counts from 1, so its readers subtract 1 to get a string position.
        FList.push_back({static_cast<qint32>(hit.Start + 1), static_cast<qint32>(hit.Length),
                         StockLink(matchText, hit.Code), matchText, hit.Code});
        // The first position after the hit. A hit at 0 of length 4 sets 4, so the next one can
        // start at 5 at the earliest.
        keptEnd = hit.Start + hit.Length;
    }
}

QString TMatchList::Replace(const QString& Input)
{
    Clear();
    const QList<TStockHit> candidates = FMaster.Matcher().FindAll(Input);
    // Without candidates the address search is spared, and the list stays empty.
    if (candidates.isEmpty())
        return Input;
    KeepHits(Input, candidates, FindAddresses(Input, false));
    QString result;
    // An estimate for the added link markup; a longer result still grows as needed.
    result.reserve(Input.size() + static_cast<qsizetype>(FList.size()) * 96);
    qsizetype position = 0;
    for (const TMatchData& match : FList) {
        const qsizetype start = match.FMatchIndex - 1;
        // Copied unescaped, since the input is HTML already.
        result += QStringView(Input).mid(position, start - position);
        result += match.FMatchValue;
        position = start + match.FMatchLength;
    }
    result += QStringView(Input).mid(position);
    std::reverse(FList.begin(), FList.end());
    return result;
}

QString TMatchList::MarkPlainText(const QString& text)
{
    Clear();
    const QList<TSpan> addresses = FindAddresses(text, true);
    // Matched on the raw text, because escaping first would shift the positions. There is no early
    // return here: text without any stock still needs escaping and address links.
    KeepHits(text, FMaster.Matcher().FindAll(text), addresses);
    QString html;
    qsizetype position = 0;
    // Escapes the gap before a link but leaves position alone; the caller moves it past the link.
    const auto copyUpTo = [&](qsizetype start) {
        html += text.mid(position, start - position).toHtmlEscaped();
    };
    auto match = FList.cbegin();
    auto address = addresses.cbegin();
    while (match != FList.cend() || address != addresses.cend()) {
        if (address == addresses.cend() ||
            (match != FList.cend() && match->FMatchIndex - 1 < address->Start)) {
            copyUpTo(match->FMatchIndex - 1);
            html += match->FMatchValue;
            position = match->FMatchIndex - 1 + match->FMatchLength;
            ++match;
        } else {
            copyUpTo(address->Start);
            html += AddressLink(text.mid(address->Start, address->Length));
            position = address->End();
            ++address;
        }
    }
    copyUpTo(text.size());
    // Done after the merge, which needs ascending order.
    std::reverse(FList.begin(), FList.end());
    return html;
}

void TMsgRecord::Assign(const TItemJJogJi& item)
{
    cID = item.cId();
    Chat_ID = item.ChatID();
    Owner_ID = item.SenderId();
    // The item holds its types as text; text that is not a number becomes 0.
    Chat_Type = StrToIntDef(item.ChatType(), 0);
    Message_Type = StrToIntDef(item.MessageType(), 0);
    Message_Text = item.MessageText();
    // StaffMsg and Txt_Type are not taken from the item; they are reset so that a reused record
    // keeps no earlier values.
    StaffMsg = 0;
    SenderName = item.SenderName();
    Title = item.Title();
    Attachment = item.Attachment();
    Reg_Date = item.RegDate();
    Message_More = item.MessageMore();
    Txt_Type = 0;
}
