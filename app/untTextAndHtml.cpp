/*
 * Reduces HTML to plain text and does small string work on addresses, file names, keywords and
 * colours. Both HTML conversions share one helper, which lets QTextDocument parse the markup and
 * then collects the text fragments. Keyword search builds one regular expression from the list on
 * each call. Nothing is remembered between calls except a constant compiled expression, so the
 * order of calls does not matter.
 */
#include "untTextAndHtml.h"

#include "untVqJSON.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Stands before every "p" element while the lines are taken; a noncharacter, so
// no real text holds it, and not one of those QTextDocument uses itself.
constexpr QChar ParagraphMark(0xFDEF);

QString documentText(QString html, bool paragraphLines)
{
    // Must precede parsing, which would turn the pair into a space: "a\r\nb" becomes "ab".
    html.remove(QStringLiteral("\r\n"));
    if (paragraphLines) {
        // The lookahead demands the end of the tag name, so "<p>" and "<P class" match but "<pre>"
        // does not.
        static const QRegularExpression paragraph(QStringLiteral("(<p)(?=[\\s>/])"),
                                                  QRegularExpression::CaseInsensitiveOption);
        // Marks already in the input would otherwise be taken for paragraph starts.
        html.remove(ParagraphMark);
        html.replace(paragraph, QString(ParagraphMark) + QStringLiteral("\\1"));
    }
    QTextDocument document;
    document.setHtml(html);
    QString text;
    bool hasText = false;
    // Block borders add nothing themselves; only marks make line breaks. "<p>a</p><p>b</p>" gives
    // "a\r\nb" with marks and "ab" without.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QChar c : it.fragment().text()) {
                // Line breaks and pictures are no text.
                if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter)
                    continue;
                if (c == ParagraphMark) {
                    if (hasText)
                        text += QStringLiteral("\r\n");
                    continue;
                }
                // White space alone does not count as text, so marks before the first visible
                // character add no break.
                hasText = hasText || !c.isSpace();
                text += c;
            }
        }
    }
    return text.trimmed();
}

} // namespace

QString GetUrlQueryValue(const QString& url, const QString& name)
{
    const QUrl link(url);
    // With repeated fields the first one wins, and a "+" stays a plus sign.
    return link.isValid() ? QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded) : QString();
}

QString GetTraceNo(const QString& defaultValue, const QString& jsonText)
{
    const QString traceNo = JsonTextValue(jsonText, "trace_no").trimmed();
    // A value of spaces only is empty after trimming and also yields the default.
    return traceNo.isEmpty() ? defaultValue : traceNo;
}

bool IsLowerAlnum(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'); });
}

int GetMediaFileKind(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last separator belongs to a folder: "a.b/file" has no extension.
    if (dot < 0 || dot < fileName.lastIndexOf(u'/') || dot < fileName.lastIndexOf(u'\\'))
        return 0;
    const QString extension = fileName.mid(dot).toLower();
    if (QStringLiteral("*.jpg;*.gif;*.bmp;*.png").contains(extension))
        return 1;
    if (QStringLiteral("*.mp4;*.m4v;*.avi;*.asf;*.wmv;*.mkv;*.ts;*.mpg;*.mpeg;*.mov;*.flv;*.ogv")
            .contains(extension))
        return 2;
    return 0;
}

// Each keyword is literal: a "(" or "*" in one must not break the others. An
// empty one would match every text, so it is left out.
QString GetKeywordPattern(const QStringList& keywords)
{
    QStringList literals;
    for (const QString& keyword : keywords) {
        const QString bare = QString(keyword).remove(u'"');
        // Escaping comes before joining, so only the joining "|" acts as an operator: "a+b" and
        // "c" give "a\+b|c".
        if (!bare.isEmpty())
            literals.append(QRegularExpression::escape(bare));
    }
    return literals.join(u'|');
}

bool TextHasKeyword(const QString& text, const QStringList& keywords)
{
    const QString pattern = GetKeywordPattern(keywords);
    // An empty expression would match any text, so no usable keywords must mean no hit.
    if (pattern.isEmpty())
        return false;
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    return expression.isValid() && expression.match(text).hasMatch();
}

std::pair<QString, QString> SplitAtCloseParen(const QString& text)
{
    const qsizetype at = text.indexOf(u')');
    if (at < 0)
        return {QString(), text};
    // The parenthesis itself lands in neither part: "a)b)c" gives "a" and "b)c".
    return {text.left(at), text.mid(at + 1)};
}

QString HtmlToPlainText(const QString& html)
{
    return documentText(html, false);
}

QString HtmlToPlainTextLines(const QString& html)
{
    return documentText(html, true);
}

QString LineBreaksToBr(const QString& text)
{
    QString html = text;
    // The pair goes first; replacing single characters first would make two breaks of it.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\r', QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

quint32 HtmlColorToColor(const QString& text)
{
    const QString rgb = text.startsWith(u'#') ? text.mid(1) : text;
    const bool hex = std::all_of(rgb.cbegin(), rgb.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    // Checked before converting, because toUInt would also accept a "0x" prefix; six hex digits
    // always fit.
    if (rgb.size() != 6 || !hex)
        return 0;
    const quint32 value = rgb.toUInt(nullptr, 16);
    // Swaps the outer bytes and keeps the middle one: "#FF8000" gives 0x0080FF.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}
