/*
 * Builds rich text through a QTextCursor and compares the HTML lines that TJvRichEditToHtml makes
 * of it. The table test goes through bodyLines, which empties header and footer so that only the
 * body is compared; the next test keeps both and also writes to a file. The last test covers
 * TFontInfo, which turns point sizes into pixel heights. The expected spans assume an edit font of
 * Base at 9 points.
 */
#include "untRichEditToHtml.h"
#include "VqRichEditPlus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>

#include <functional>
#include <memory>

namespace {

const QString DefaultSpan =
    QStringLiteral(R"(<SPAN style="color: #000000; font-size: 9pt; font-family: Base;">)");
const QString LeftP = QStringLiteral(R"(<P STYLE="text-align: left;">)");
const QString LeftLi = QStringLiteral(R"(<LI STYLE="text-align: left;">)");

QString span(const QString& colour, int size, const QString& family)
{
    return QStringLiteral(R"(<SPAN style="color: #%1; font-size: %2pt; font-family: %3;">)")
        .arg(colour)
        .arg(size)
        .arg(family);
}

// The family is passed on as given. One case uses this to feed in quotes, angle brackets and
// semicolons, and the converter keeps just the letters of that name in the style.
QTextCharFormat format(const QString& family, qreal points, const QColor& colour = Qt::black)
{
    QTextCharFormat f;
    f.setFontFamilies({family});
    f.setFontPointSize(points);
    f.setForeground(colour);
    return f;
}

QStringList bodyLines(QTextEdit& edit, const QString& forcedFont = QString())
{
    TJvRichEditToHtml converter;
    converter.SetHeader({});
    converter.SetFooter({});
    converter.SetForceFontName(forcedFont);
    // An old entry that must be gone afterwards: the converter replaces the list's content instead
    // of adding to it.
    QStringList lines{"left over"};
    converter.ConvertToHtmlStrings(edit, lines);
    return lines;
}

using Builder = std::function<void(QTextCursor&)>;

struct ConversionCase
{
    const char* Name;
    Builder Build;
    QStringList Expected;
    bool RichEditPlus = false;
    QString ForcedFont = {};
};

} // namespace

TEST(RichEditToHtml, ConvertsParagraphsAndRuns)
{
    QTextCharFormat boldRed = format("Arial", 10, Qt::red);
    boldRed.setFontWeight(QFont::Bold);
    QTextCharFormat allStyles = format("Base", 9);
    allStyles.setFontWeight(QFont::Bold);
    allStyles.setFontItalic(true);
    allStyles.setFontStrikeOut(true);
    allStyles.setFontUnderline(true);
    QTextCharFormat anchor;
    anchor.setAnchor(true);
    anchor.setAnchorHref("javascript:alert(1)");
    const QString boldRedSpan = span("FF0000", 10, "Arial") + "<B>";

    // Each result opens with a left paragraph and a span for the edit's own font, even for an
    // empty document. A run that differs closes the open span and starts its own, so a document
    // beginning with bold red text has an empty span in front. Of several blanks in a row the
    // first stays a blank and the others become nbsp entities: three give one blank and two
    // entities.
    const ConversionCase cases[] = {
        {"plain",
         [](QTextCursor& c) { c.insertText("abc"); },
         {LeftP, DefaultSpan, "abc", "</SPAN>", "</P>"}},
        {"empty", [](QTextCursor&) {}, {LeftP, DefaultSpan, "</SPAN>", "</P>"}},
        {"bold red Arial",
         [&](QTextCursor& c) { c.insertText("ab", boldRed); },
         {LeftP, DefaultSpan, "</SPAN>" + boldRedSpan + "ab", "</B></SPAN>", "</P>"}},
        {"single bold character keeps its format",
         [&](QTextCursor& c) { c.insertText("x", boldRed); },
         {LeftP, DefaultSpan, "</SPAN>" + boldRedSpan + "x", "</B></SPAN>", "</P>"}},
        {"styles open in order and close in reverse",
         [&](QTextCursor& c) {
             c.insertText("a");
             c.insertText("b", allStyles);
             // The format is given anew because insertText without one goes on with that of the
             // character before the cursor, here all four styles.
             c.insertText("c", format("Base", 9));
         },
         {LeftP, DefaultSpan,
          "a</SPAN>" + span("000000", 9, "Base") + "<B><I><STRIKE><U>b</U></STRIKE></I></B></SPAN>" +
              DefaultSpan + "c",
          "</SPAN>", "</P>"}},
        {"sizes and colours",
         [](QTextCursor& c) {
             c.insertText("s", format("Base", 7.5, QColor(0x12, 0x34, 0x56)));
             c.insertText("L", format("Base", 20, QColor(0xAB, 0xCD, 0xEF)));
         },
         {LeftP, DefaultSpan,
          "</SPAN>" + span("123456", 8, "Base") + "s</SPAN>" + span("ABCDEF", 20, "Base") + "L", "</SPAN>",
          "</P>"}},
        {"blanks after blanks",
         [](QTextCursor& c) { c.insertText("a  b   c "); },
         {LeftP, DefaultSpan, "a &nbsp;b &nbsp;&nbsp;c ", "</SPAN>", "</P>"}},
        {"korean",
         [](QTextCursor& c) { c.insertText("안녕 하세요_1"); },
         {LeftP, DefaultSpan, "안녕 하세요_1", "</SPAN>", "</P>"}},
        {"special characters are escaped",
         [](QTextCursor& c) { c.insertText(R"(<script>alert("x")</script> & © 'q')"); },
         {LeftP, DefaultSpan, "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &copy; 'q'", "</SPAN>",
          "</P>"}},
        {"paragraphs and line separators",
         [](QTextCursor& c) {
             c.insertText("a");
             c.insertBlock();
             // Blocks of equal alignment share one paragraph, and a line separator counts like a
             // block end: each later line starts with a BR, and the empty last block leaves a bare
             // BR.
             c.insertText(QString("b") + QChar::LineSeparator + "c");
             c.insertBlock();
         },
         {LeftP, DefaultSpan, "a", "<BR>b", "<BR>c", "<BR>", "</SPAN>", "</P>"}},
        {"alignment opens a new paragraph",
         [](QTextCursor& c) {
             c.insertText("l");
             QTextBlockFormat centre;
             centre.setAlignment(Qt::AlignHCenter);
             // The changed alignment closes span and paragraph after a BR and opens both again,
             // which is why the default span is repeated in the expected line.
             c.insertBlock(centre);
             c.insertText("c");
             QTextBlockFormat right;
             right.setAlignment(Qt::AlignRight);
             c.insertBlock(right);
             c.insertText("r");
         },
         {LeftP, DefaultSpan, "l", "<BR></SPAN></P><P STYLE=\"text-align: center;\">" + DefaultSpan + "c",
          "<BR></SPAN></P><P STYLE=\"text-align: right;\">" + DefaultSpan + "r", "</SPAN>", "</P>"}},
        {"each bullet is its own item",
         [](QTextCursor& c) {
             // This makes the block at the cursor the first item. The output has already opened a
             // paragraph by then, so that one is closed empty before the first LI.
             c.createList(QTextListFormat::ListDisc);
             c.insertText("a");
             // Keeps the block format and with it the list, so b becomes a second item.
             c.insertBlock();
             c.insertText("b");
             // A fresh block format is outside the list, so p closes the last LI and opens a
             // paragraph.
             c.insertBlock(QTextBlockFormat());
             c.insertText("p");
         },
         {LeftP, DefaultSpan, "</SPAN></P>" + LeftLi + DefaultSpan + "a",
          "<BR></SPAN></LI>" + LeftLi + DefaultSpan + "b", "<BR></SPAN></LI>" + LeftP + DefaultSpan + "p",
          "</SPAN>", "</P>"}},
        {"numbered items are paragraphs",
         [](QTextCursor& c) {
             c.createList(QTextListFormat::ListDecimal);
             c.insertText("1");
         },
         {LeftP, DefaultSpan, "1", "</SPAN>", "</P>"}},
        {"an anchor is a run of its own and its address is not written",
         [&](QTextCursor& c) {
             c.insertText("see ");
             c.insertText("go", anchor);
             // The empty format ends the anchor; without it this text would join the link's run.
             c.insertText(" end", QTextCharFormat());
         },
         {LeftP, DefaultSpan, "see </SPAN>" + DefaultSpan + "go</SPAN>" + DefaultSpan + " end", "</SPAN>",
          "</P>"}},
        {"shown addresses are links in the program's rich edit",
         [](QTextCursor& c) { c.insertText("at www.a.kr now"); },
         {LeftP, DefaultSpan, "at </SPAN>" + DefaultSpan + "www.a.kr</SPAN>" + DefaultSpan + " now",
          "</SPAN>", "</P>"},
         true},
        {"addresses are plain text in other edits",
         [](QTextCursor& c) { c.insertText("at www.a.kr now"); },
         {LeftP, DefaultSpan, "at www.a.kr now", "</SPAN>", "</P>"}},
        {"font families cannot break out of the style",
         [](QTextCursor& c) { c.insertText("x", format(R"(Evil"><script>a;b:url(c)</script>)", 9)); },
         {LeftP, DefaultSpan, "</SPAN>" + span("000000", 9, "Evilscriptaburlcscript") + "x", "</SPAN>",
          "</P>"}},
        {"forced font name",
         [&](QTextCursor& c) {
             // The forced name replaces the family in both spans, the edit's own included, while
             // size and colour stay those of each run.
             c.insertText("a");
             c.insertText("b", boldRed);
         },
         {LeftP, span("000000", 9, "맑은 고딕"), "a</SPAN>" + span("FF0000", 10, "맑은 고딕") + "<B>b",
          "</B></SPAN>", "</P>"},
         false,
         QStringLiteral("맑은 고딕")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QTextEdit> edit =
            c.RichEditPlus ? std::make_unique<TVqRichEditPlus>() : std::make_unique<QTextEdit>();
        // Must match the default span, as text inserted without a format takes its font from the
        // edit.
        edit->setFont(QFont("Base", 9));
        QTextCursor cursor(edit->document());
        c.Build(cursor);
        EXPECT_EQ(bodyLines(*edit, c.ForcedFont).join('\n').toStdString(),
                  c.Expected.join('\n').toStdString());
    }
}

TEST(RichEditToHtml, WrapsTheBodyInHeaderAndFooter)
{
    QTextEdit edit;
    edit.setFont(QFont("Base", 9));
    TJvRichEditToHtml converter;
    converter.SetTitle(QStringLiteral("A & <B>"));
    QStringList lines;
    converter.ConvertToHtmlStrings(edit, lines);
    const QStringList expected{"<HTML>",    "  <HEAD>", "    <TITLE>A &amp; &lt;B&gt;</TITLE>",
                               "  </HEAD>", "  <BODY>", LeftP,
                               DefaultSpan, "</SPAN>",  "</P>",
                               "  </BODY>", "</HTML>"};
    EXPECT_EQ(lines, expected);

    QTemporaryDir dir;
    const QString path = dir.filePath("note.html");
    ASSERT_TRUE(converter.ConvertToHtml(edit, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the same lines as the list, each ended by a line feed, the last one too.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), expected.join('\n') + '\n');
    // The missing folder is not created; the failure comes back as false.
    EXPECT_FALSE(converter.ConvertToHtml(edit, dir.filePath("missing/note.html")));
}

TEST(RichEditToHtml, FontSizesRoundTripThroughHeights)
{
    // Height is size * pixels per inch / 72, rounded and negated: 10 * 96 / 72 = 13.33 gives -13,
    // and 11 gives 14.67 and so -15. On the way back 13 * 72 / 96 = 9.75 has to round to 10, since
    // cutting it off would lose a point.
    const struct
    {
        int PixelsPerInch;
        int Size;
        int Height;
    } cases[] = {{96, 9, -12}, {96, 10, -13}, {96, 11, -15}, {120, 9, -15}, {96, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.PixelsPerInch << " " << c.Size);
        TFontInfo info(c.PixelsPerInch);
        info.SetSize(c.Size);
        EXPECT_EQ(info.Height, c.Height);
        EXPECT_EQ(info.Size(), c.Size);
    }
}
