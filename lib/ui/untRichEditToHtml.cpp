/*
 * Writes a rich edit's document as HTML lines. ConvertToHtmlStrings opens a default paragraph and
 * span after the header, convertBlock walks each block character by character, and the tags still
 * open are closed before the footer. openSpan and openParagraph return opening tags and store the
 * matching closing tags in FEndSection and FEndPara, so the old closing tags must be written
 * before either is called again. This state lives in the object, so a converter can run only one
 * conversion at a time.
 */
#include "untRichEditToHtml.h"

#include "VqRichEditPlus.h"

#include <QHash>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// a * b / c rounded half away from zero, as the font heights are converted.
int mulDiv(int a, int b, int c)
{
    // The product is taken as a double, so it cannot overflow int; c must not be zero.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

const char* namedEntity(char16_t c)
{
    static const QHash<char16_t, const char*> entities = {
        {u'"', "quot"},     {u'&', "amp"},      {u'<', "lt"},       {u'>', "gt"},       {0xA0, "nbsp"},
        {0xA1, "iexcl"},    {0xA2, "cent"},     {0xA3, "pound"},    {0xA4, "curren"},   {0xA5, "yen"},
        {0xA6, "brvbar"},   {0xA7, "sect"},     {0xA8, "uml"},      {0xA9, "copy"},     {0xAB, "laquo"},
        {0xAC, "not"},      {0xAD, "shy"},      {0xAE, "reg"},      {0xAF, "macr"},     {0xB0, "deg"},
        {0xB1, "plusmn"},   {0xB4, "acute"},    {0xB6, "para"},     {0xB7, "middot"},   {0xB8, "cedil"},
        {0xBB, "raquo"},    {0xBF, "iquest"},   {0xD7, "times"},    {0xF7, "divide"},   {0x2013, "ndash"},
        {0x2014, "mdash"},  {0x2018, "lsquo"},  {0x2019, "rsquo"},  {0x201A, "sbquo"},  {0x201C, "ldquo"},
        {0x201D, "rdquo"},  {0x201E, "bdquo"},  {0x2020, "dagger"}, {0x2021, "Dagger"}, {0x2022, "bull"},
        {0x2026, "hellip"}, {0x2030, "permil"}, {0x2039, "lsaquo"}, {0x203A, "rsaquo"}, {0x20AC, "euro"},
        {0x2122, "trade"},
    };
    return entities.value(c, nullptr);
}

// A character without a named entity is kept as it is, which also leaves the two halves of a
// surrogate pair intact.
QString charToHtml(QChar c)
{
    if (c.isLetterOrNumber() || c == u'_')
        return c;
    const char* entity = namedEntity(c.unicode());
    return entity ? u'&' + QLatin1String(entity) + u';' : QString(c);
}

// A family is written unquoted into a style attribute: anything but a name goes.
QString safeFamily(const QString& family)
{
    // "Arial; color: red" comes out as "Arial color red", so the value cannot end its style rule
    // or the attribute.
    QString safe;
    for (const QChar c : family) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_')
            safe += c;
    }
    return safe.trimmed();
}

bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

struct TStyledChar
{
    QChar Char;
    TFontInfo Font;
};

// The block's characters with their formatting, ended by its paragraph mark.
QList<TStyledChar> styledChars(const QTextBlock& block, bool detectedLinks)
{
    const QFont defaultFont = block.document()->defaultFont();
    const QList<TTextRange> urls = detectedLinks ? FindURLRanges(block.text()) : QList<TTextRange>();
    // The ranges were found in the block's text, so offsets count from the start of the block,
    // while a fragment's position counts from the start of the document.
    const auto inURL = [&urls](int offset) {
        return std::any_of(urls.cbegin(), urls.cend(),
                           [offset](const TTextRange& r) { return r.Contains(offset); });
    };
    QList<TStyledChar> chars;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString text = fragment.text();
        for (int i = 0; i < text.size(); ++i) {
            const int offset = fragment.position() - block.position() + i;
            TStyledChar styled{text.at(i), TFontInfo()};
            styled.Font.Assign(format, defaultFont, format.isAnchor() || inURL(offset));
            chars.append(styled);
        }
    }
    // The mark gives an empty block one entry and stops convertBlock's inner loop, which has no
    // other bound.
    TStyledChar mark{QChar::ParagraphSeparator, TFontInfo()};
    mark.Font.Assign(block.charFormat(), defaultFont, false);
    chars.append(mark);
    return chars;
}

} // namespace

int TFontInfo::Size() const
{
    // A height of -13 at 96 pixels per inch gives -9.75, rounded to -10 and returned as 10 points.
    return -mulDiv(Height, 72, FPixelsPerInch);
}

void TFontInfo::SetSize(int value)
{
    Height = -mulDiv(value, FPixelsPerInch, 72);
}

void TFontInfo::Assign(const QTextCharFormat& format, const QFont& defaultFont, bool link)
{
    const QFont font = format.font().resolve(defaultFont);
    Name = font.family();
    // A font set in pixels reports a point size of -1 and supplies its pixel size instead. 10
    // points at 96 pixels per inch are 13.33 pixels, stored as -13.
    if (font.pointSizeF() > 0)
        Height = -static_cast<int>(std::lround(font.pointSizeF() * FPixelsPerInch / 72));
    else
        Height = -font.pixelSize();
    Style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
            (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    const QBrush foreground = format.foreground();
    FColor = foreground.style() == Qt::NoBrush ? QColor(Qt::black) : foreground.color();
    // The flag writes no markup, but it takes part in the comparison, so a link gets a SPAN of its
    // own.
    FLink = link;
}

TJvRichEditToHtml::TJvRichEditToHtml(QObject* parent)
    : QObject(parent), FHeader{QStringLiteral("<HTML>"), QStringLiteral("  <HEAD>"),
                               QStringLiteral("    <TITLE><#TITLE></TITLE>"), QStringLiteral("  </HEAD>"),
                               QStringLiteral("  <BODY>")},
      FFooter{QStringLiteral("  </BODY>"), QStringLiteral("</HTML>")}
{
}

void TJvRichEditToHtml::ConvertToHtmlStrings(const QTextEdit& richEdit, QStringList& lines)
{
    const QTextDocument& document = *richEdit.document();
    const bool detectedLinks = qobject_cast<const TVqRichEditPlus*>(&richEdit) != nullptr;
    lines.clear();
    for (const QString& line : FHeader)
        lines.append(QString(line).replace(QStringLiteral("<#TITLE>"), FTitle.toHtmlEscaped()));

    // Drops what an earlier conversion left behind. The first paragraph is opened left-aligned and
    // without a bullet, so a first block of that style continues in it instead of opening another.
    FParagraph = {};
    lines.append(openParagraph(FParagraph));
    TFontInfo defaults;
    defaults.Assign(QTextCharFormat(), document.defaultFont(), false);
    lines.append(openSpan(defaults));
    FFirstLine = true;
    if (!document.isEmpty()) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            convertBlock(block, detectedLinks, lines);
    }
    lines.append(FEndSection);
    lines.append(FEndPara);
    lines.append(FFooter);
}

bool TJvRichEditToHtml::ConvertToHtml(const QTextEdit& richEdit, const QString& fileName)
{
    QStringList lines;
    ConvertToHtmlStrings(richEdit, lines);
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was. A write error makes commit return false, which is why the result of write is not
    // checked here.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    return file.commit();
}

// Consecutive plain paragraphs of equal alignment share one P element and are parted by a BR. A
// change of style opens a new element, and a bulleted line opens its own LI even when the style
// stays the same.
void TJvRichEditToHtml::convertBlock(const QTextBlock& block, bool detectedLinks, QStringList& lines)
{
    TParagraphStyle style;
    const Qt::Alignment alignment = block.blockFormat().alignment();
    if (alignment & Qt::AlignRight)
        style.Alignment = Qt::AlignRight;
    else if (alignment & Qt::AlignHCenter)
        style.Alignment = Qt::AlignHCenter;
    const QTextList* list = block.textList();
    const QTextListFormat::Style listStyle =
        list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    // Numbered list styles are not among these, so their items come out as plain paragraphs.
    style.Bullet = listStyle == QTextListFormat::ListDisc || listStyle == QTextListFormat::ListCircle ||
                   listStyle == QTextListFormat::ListSquare;

    const QList<TStyledChar> chars = styledChars(block, detectedLinks);
    // A line separator inside the block ends a paragraph of its own, as the paragraph mark does.
    for (qsizetype i = 0; i < chars.size(); ++i) {
        QString line = FFirstLine ? QString() : QStringLiteral("<BR>");
        FFirstLine = false;
        // Closing tags first: opening replaces them.
        if (style != FParagraph || style.Bullet) {
            line += FEndSection + FEndPara;
            line += openParagraph(style);
            line += openSpan(chars.at(i).Font);
        }
        FParagraph = style;
        bool previousBlank = false;
        // Stops on the break character, which the outer loop then steps over.
        for (; !isParagraphBreak(chars.at(i).Char); ++i) {
            const TStyledChar& styled = chars.at(i);
            // Right after a new paragraph FCurrent already equals this font, so no second span is
            // opened.
            if (styled.Font != FCurrent) {
                line += FEndSection;
                line += openSpan(styled.Font);
            }
            const bool blank = styled.Char == u' ';
            // Browsers fold runs of blanks, so from the second blank on a non-breaking one is
            // written: three blanks give one plain and two nbsp entities.
            line += blank && previousBlank ? QStringLiteral("&nbsp;") : charToHtml(styled.Char);
            previousBlank = blank;
        }
        lines.append(line);
    }
}

QString TJvRichEditToHtml::openSpan(const TFontInfo& fontInfo)
{
    FCurrent = fontInfo;
    FEndSection = QStringLiteral("</SPAN>");
    const int size = std::abs(fontInfo.Size());
    // The forced name changes only the family written; runs that differ in family alone still get
    // separate spans.
    const QString family = safeFamily(FForceFontName.isEmpty() ? fontInfo.Name : FForceFontName);
    // A size that rounds to 0 points is written as 8, since zero would make the text invisible.
    QString span = QStringLiteral("<SPAN style=\"color: #%1; font-size: %2pt; font-family: %3;\">")
                       .arg(fontInfo.FColor.name(QColor::HexRgb).mid(1).toUpper())
                       .arg(size == 0 ? 8 : size)
                       .arg(family);
    static const struct
    {
        TFontStyle Style;
        const char* Open;
        const char* Close;
    } tags[] = {
        {fsBold, "<B>", "</B>"},
        {fsItalic, "<I>", "</I>"},
        {fsStrikeOut, "<STRIKE>", "</STRIKE>"},
        {fsUnderline, "<U>", "</U>"},
    };
    for (const auto& tag : tags) {
        if (fontInfo.Style & tag.Style) {
            span += QLatin1String(tag.Open);
            // Prepending mirrors the opening order: bold underlined text opens SPAN, B, U and
            // closes U, B, SPAN.
            FEndSection.prepend(QLatin1String(tag.Close));
        }
    }
    return span;
}

QString TJvRichEditToHtml::openParagraph(const TParagraphStyle& style)
{
    const QString alignment = style.Alignment == Qt::AlignRight     ? QStringLiteral("right")
                              : style.Alignment == Qt::AlignHCenter ? QStringLiteral("center")
                                                                    : QStringLiteral("left");
    const QString attribute = QStringLiteral("STYLE=\"text-align: %1;\"").arg(alignment);
    // Kept until the paragraph ends, at the next change of style, the next bulleted line or the
    // end of the conversion.
    FEndPara = style.Bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
    return (style.Bullet ? QStringLiteral("<LI ") : QStringLiteral("<P ")) + attribute + u'>';
}
