/*
 * Works out which links, link tags, mentions, keywords and stock names cover each UTF-16 position
 * of a message. TChatTextMarks::Of runs the searches in a fixed order, links first and stocks
 * last, because later passes check the bits already set and leave claimed characters alone. Names
 * become escaped pieces joined into one pattern, which is compiled through a shared cache. Stock
 * texts found by a fresh search are joined into a string that a later call can take in place of
 * searching again.
 */
#include "untChatTextMarks.h"

#include "VqList.h"
#include "untMasterManager.h"
#include "untVqJSON.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr auto Options =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Double quotes never count (the link list writes them around keys), and an
// over-long piece is left out rather than cut into another word.
QStringList literalPieces(const QStringList& texts)
{
    QStringList pieces;
    for (const QString& text : texts) {
        const QString bare = QString(text).remove(u'"');
        // An empty piece in the joined pattern would match with zero length at every position,
        // before the pieces behind it got their turn.
        if (!bare.isEmpty() && bare.size() <= MaxMarkPieceLength)
            pieces.append(QRegularExpression::escape(bare));
    }
    return pieces;
}

// A half-open range of UTF-16 positions: End is one past the last character.
struct TSpan
{
    qsizetype Start;
    qsizetype End;
};

// The keyword and link-tag patterns are the same for every row, and mention
// patterns repeat: each is compiled once. Layouts run on the main thread only.
const QRegularExpression& compiled(const QString& pattern)
{
    constexpr qsizetype MaxPatterns = 64;
    static QHash<QString, QRegularExpression> patterns;
    const auto found = patterns.constFind(pattern);
    if (found != patterns.constEnd())
        return *found;
    // Emptying the whole table bounds its memory. A reference returned earlier dies with it, so
    // callers must be done with theirs before the next call.
    if (patterns.size() >= MaxPatterns)
        patterns.clear();
    return *patterns.insert(pattern, QRegularExpression(pattern, Options));
}

std::vector<TSpan> spansOf(const QString& pattern, const QString& text)
{
    std::vector<TSpan> spans;
    if (pattern.isEmpty())
        return spans;
    const QRegularExpression& expression = compiled(pattern);
    if (!expression.isValid())
        return spans;
    for (QRegularExpressionMatchIterator it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Dropping empty matches guarantees that Start lies inside the text, which the callers
        // rely on when they read text[span.Start].
        if (match.capturedLength() > 0)
            spans.push_back({match.capturedStart(), match.capturedEnd()});
    }
    return spans;
}

// A match starting with a blank marks nothing: the mark sits on words.
void markSpans(TChatTextMarks& marks, const QString& text, const std::vector<TSpan>& spans, quint8 mark)
{
    for (const TSpan& span : spans) {
        if (text[span.Start] == u' ')
            continue;
        for (qsizetype i = span.Start; i < span.End; ++i) {
            // Tested per character: a match that runs into a link keeps its mark on the part
            // outside the link.
            if (!(marks.Flags[size_t(i)] & ChatMarkURL))
                marks.Flags[size_t(i)] |= mark;
        }
    }
}

std::vector<TSpan> stockSpans(TChatTextMarks& marks, const QString& text, const TChatMarkSources& sources)
{
    const QString stored = sources.StockInfo.trimmed();
    // An earlier search found nothing, so the master is not searched again; StockInfo keeps the
    // value that Of copied.
    if (stored == u"NULL")
        return {};
    if (!stored.isEmpty()) {
        // Only the texts are stored, not their places, so they are located again in this text.
        std::vector<TSpan> spans = spansOf(ChatStockInfoPattern(stored), text);
        marks.StockFound = !spans.empty();
        return spans;
    }
    std::vector<TSpan> spans;
    QStringList found;
    if (sources.Stocks) {
        qsizetype keptEnd = 0;
        for (const TStockHit& hit : sources.Stocks->FindAll(text)) {
            // The kept hit wins over later ones starting before its end: after a hit at 3 of
            // length 4, keptEnd is 7, so a hit at 5 is dropped and one at 7 is kept.
            if (hit.Start < keptEnd)
                continue;
            spans.push_back({hit.Start, hit.Start + hit.Length});
            found.append(text.mid(hit.Start, hit.Length));
            keptEnd = hit.Start + hit.Length;
        }
    }
    marks.StockFound = !spans.empty();
    marks.StockInfo = found.isEmpty() ? QStringLiteral("NULL") : JoinDelimited(found);
    return spans;
}

} // namespace

const QRegularExpression& ChatLinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(http://|https://|ftp://|ftps://|www.)\\S*"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

TChatTextMarks TChatTextMarks::Of(const QString& text, const TChatMarkSources& sources)
{
    TChatTextMarks marks;
    // Both arrays need one entry per UTF-16 unit before the passes start, since match positions
    // index them directly.
    marks.Flags.assign(size_t(text.size()), 0);
    marks.StockTags.assign(size_t(text.size()), -1);
    marks.StockInfo = sources.StockInfo;
    if (sources.Links) {
        for (QRegularExpressionMatchIterator it = ChatLinkPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (marks.FirstLink.isEmpty())
                marks.FirstLink = match.captured();
            for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i)
                marks.Flags[size_t(i)] |= ChatMarkURL;
        }
    }
    if (sources.LinkTags) {
        QStringList keys;
        for (int i = 0; i < sources.LinkTags->Count(); ++i)
            keys.append(sources.LinkTags->GetData(i)->Key());
        // Without usable keys the joined pattern is empty, and spansOf answers that with no spans.
        const std::vector<TSpan> spans = spansOf(literalPieces(keys).join(u'|'), text);
        // Taken from the matches, not from the marks set, so it is true even when a link covers
        // every one of them.
        marks.HasLinkTags = !spans.empty();
        markSpans(marks, text, spans, ChatMarkLink);
    }
    markSpans(marks, text, spansOf(ChatUserTagPattern(sources.UserTags), text), ChatMarkUserTag);
    markSpans(marks, text, spansOf(literalPieces(sources.Keywords).join(u'|'), text), ChatMarkKeyword);

    qint32 ordinal = -1;
    for (const TSpan& span : stockSpans(marks, text, sources)) {
        // Counted before the blank test, so a skipped match uses up its number: if the first of
        // two starts with a blank, the second still gets tag 1.
        ++ordinal;
        if (text[span.Start] == u' ')
            continue;
        for (qsizetype i = span.Start; i < span.End; ++i) {
            quint8& flags = marks.Flags[size_t(i)];
            // Link-tag and keyword bits do not block a stock mark; they stay beside it.
            if (flags & (ChatMarkURL | ChatMarkStock | ChatMarkUserTag))
                continue;
            flags |= ChatMarkStock;
            marks.StockTags[size_t(i)] = ordinal;
        }
    }
    return marks;
}

QString ChatUserTagPattern(const QStringList& names)
{
    // The end test goes on each piece, not on the whole pattern, so a name that fails it gives way
    // to the next. With "@Kim" before "@Kimberly", the text "@Kimberly" fails the first and
    // matches the second, and no sorting by length is needed.
    QStringList pieces = literalPieces(names);
    // A name ends where no letter, digit or "_" follows it.
    for (QString& piece : pieces)
        piece += QStringLiteral("(?![\\p{L}\\p{N}_])");
    return pieces.join(u'|');
}

QStringList ChatUserTagNames(const QString& attachment)
{
    QStringList names;
    // A cheap text test that spares the parse for attachments without mentions; the type checks
    // below handle the key turning up elsewhere.
    if (!attachment.contains(u"\"userTag\""))
        return names;
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(attachment.toUtf8());
    const TJsonValue* root = reader ? reader->JSON() : nullptr;
    const TJsonValue* tags = root && root->IsObject() ? JsonFindMember(*root, "userTag") : nullptr;
    if (!tags || !tags->IsArray())
        return names;
    for (const TJsonValue& tag : tags->GetArray()) {
        const QString name = JsonObjectValue(&tag, "tagNm");
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString ChatStockInfoPattern(const QString& stockInfo)
{
    const QString stored = stockInfo.trimmed();
    if (stored.isEmpty() || stored == u"NULL")
        return QString();
    // The pieces are already escaped when sorted, so their sizes include backslashes. The order
    // still holds, because a name that begins a longer one also has the shorter escaped form.
    QStringList pieces = literalPieces(SplitDelimited(stored));
    // The longest first, so a longer name is not found as its shorter start.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return pieces.join(u'|');
}

QString JoinDelimited(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts) {
        // Quoting keeps a separator inside a text from splitting it, and inner quotes are doubled:
        // A|B becomes "A|B", and A"B becomes "A""B". Control characters count as blanks.
        const bool quote = std::any_of(text.begin(), text.end(),
                                       [](QChar c) { return c.unicode() <= u' ' || c == u'"' || c == u'|'; });
        quoted.append(quote ? u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"' : text);
    }
    return quoted.join(u'|');
}

QStringList SplitDelimited(const QString& text)
{
    QStringList items;
    QString item;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one literal quote, and both characters are
            // consumed; a single one closes the quoted part.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                item += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                item += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'|') {
            items.append(std::exchange(item, QString()));
        } else {
            item += c;
        }
    }
    // The last item has no separator behind it. Empty text therefore gives one empty item, which
    // literalPieces later drops.
    items.append(item);
    return items;
}
