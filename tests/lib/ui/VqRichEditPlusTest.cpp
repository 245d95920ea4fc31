/*
 * Checks address detection in plain strings, then the edit control itself: clicks on links, scroll
 * reports and backward search. The click tests turn a character position into a viewport point and
 * send a press there, so they depend on the real text layout. Signals are gathered through lambdas
 * into local lists and counters that the tests compare afterwards.
 */
#include "VqRichEditPlus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

// Averages the caret positions before and after the character, which gives a point inside its
// glyph. The position needs a following caret stop on the same line, or the two left edges do not
// belong together.
QPoint characterCentre(TVqRichEditPlus& edit, int position)
{
    QTextCursor cursor(edit.document());
    cursor.setPosition(position);
    const QRect before = edit.cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = edit.cursorRect(cursor);
    return {(before.left() + after.left()) / 2, before.center().y()};
}

// Mouse events of a scroll area arrive at its viewport, and cursorRect() also speaks viewport
// coordinates, so both the point and the receiver are the viewport's.
void press(TVqRichEditPlus& edit, const QPoint& point, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, point, edit.viewport()->mapToGlobal(point), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &event);
}

} // namespace

TEST(VqRichEditPlus, FindsAddressesUpToTheNextBlank)
{
    using Ranges = QList<TTextRange>;
    const struct
    {
        QString Text;
        Ranges Expected;
    } cases[] = {
        {"no link here", {}},
        {"see http://a.com/x?q=1 now", {{4, 18}}},
        {"end with https://a.com/x.", {{9, 15}}},
        {"(https://a.com)", {{1, 13}}},
        {"WWW.Naver.com 과 mailto:me@a.kr", {{0, 13}, {16, 14}}},
        {"ftp://f.org/a, file:///tmp/b", {{0, 13}, {15, 13}}},
        {"https://a.com/경로 다음", {{0, 16}}},
        {"xwww.a.com and a.www.b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(FindURLRanges(c.Text), c.Expected);
    }
}

TEST(VqRichEditPlus, LeftClickOnALinkSelectsAndReportsIt)
{
    TVqRichEditPlus edit;
    edit.resize(400, 200);
    edit.setHtml(
        QStringLiteral("<p>go www.example.com today</p><p>see <a href=\"http://x.kr\">our <b>page</b></a> "
                       "ok</p>"));
    edit.show();
    QStringList reported;
    QObject::connect(&edit, &TVqRichEditPlus::OnURLClick,
                     [&reported](const QString& url) { reported << url; });

    // The first paragraph has 24 characters plus its separator, so this is 25. Nine further on is
    // the "a" of "page", inside an anchor split in two by the bold format.
    const int secondBlock = edit.document()->findBlockByNumber(1).position();
    const struct
    {
        const char* Name;
        int Position;
        Qt::MouseButton Button;
        QString Reported;
    } cases[] = {
        {"detected address", 8, Qt::LeftButton, "www.example.com"},
        {"anchor over two formats", secondBlock + 9, Qt::LeftButton, "our page"},
        {"plain text", 1, Qt::LeftButton, QString()},
        {"right button", 8, Qt::RightButton, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        reported.clear();
        // Drops the selection left by the previous case, so that the text compared below was
        // selected by this press.
        edit.setTextCursor(QTextCursor(edit.document()));
        press(edit, characterCentre(edit, c.Position), c.Button);
        if (c.Reported.isEmpty()) {
            EXPECT_TRUE(reported.isEmpty());
            continue;
        }
        EXPECT_EQ(reported, QStringList{c.Reported});
        EXPECT_EQ(edit.textCursor().selectedText(), c.Reported);
    }
}

TEST(VqRichEditPlus, ReportsEveryVerticalScroll)
{
    TVqRichEditPlus edit;
    edit.resize(200, 60);
    edit.setPlainText(QString("line\n").repeated(50));
    edit.show();
    QApplication::processEvents();
    int scrolls = 0;
    // Connected after the pending events have run, so scrolling during the first layout is not
    // counted.
    QObject::connect(&edit, &TVqRichEditPlus::OnScroll, [&scrolls] { ++scrolls; });
    ASSERT_GT(edit.verticalScrollBar()->maximum(), 0);
    edit.verticalScrollBar()->setValue(20);
    EXPECT_EQ(scrolls, 1);
}

TEST(VqRichEditPlus, BackFindTextSearchesBackwardsWithoutCase)
{
    TVqRichEditPlus edit;
    edit.setPlainText(QStringLiteral("Hello hello\nworld HELLO"));
    // A negative length reaches back from the position and a positive one forward, but the last
    // match in the range wins either way: (17, -17) and (0, 17) both give 6. A match must fit
    // whole: from 10 back, the "hello" at 6 would end at 11, so 0 is found. Position 100 is cut to
    // the text's end.
    const struct
    {
        QString Text;
        int Position;
        int Length;
        int Found;
    } cases[] = {
        {"hello", 23, -23, 18},   {"hello", 17, -17, 6}, {"hello", 0, 17, 6},
        {"hello", 10, -10, 0},    {"hello", 10, -3, -1}, {"world", 23, -23, 12},
        {"missing", 23, -23, -1}, {"", 23, -23, -1},     {"hello", 100, -100, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text.toStdString() << " " << c.Position << " " << c.Length);
        EXPECT_EQ(edit.BackFindText(c.Text, c.Position, c.Length), c.Found);
    }
}
