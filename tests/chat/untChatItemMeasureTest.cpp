/*
 * Checks two ways of measuring chat text: one with a fixed advance per character, which makes
 * layout numbers predictable, and one with a real font, which has to agree with what is painted.
 * Both must wrap within a given width and offer a scale key that changes with the scale and
 * returns with it.
 */
#include "untChatTextMeasure.h"

#include "untChatItemPainter.h"
#include "untUiFonts.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

TEST(FixedChatTextMeasure, EveryCharacterHasTheSameAdvance)
{
    TFixedChatTextMeasure measure(10, 16);
    EXPECT_EQ(measure.CharWidth(U'a'), 10);
    EXPECT_EQ(measure.CharWidth(U'가'), 10);
    // Seven characters, the blank included, at 10 pixels each.
    EXPECT_EQ(measure.TextWidth(u"오후 3:05"), 70);
    EXPECT_EQ(measure.LineHeight(), 16);
    // The point size leaves the fixed advance alone, so three letters still take 30.
    measure.SetPointSize(8);
    EXPECT_EQ(measure.TextWidth(u"abc"), 30);
}

TEST(FixedChatTextMeasure, ScaleKeyFollowsTheAdvance)
{
    TFixedChatTextMeasure measure(10, 16);
    const quint64 key = measure.ScaleKey();
    EXPECT_NE(key, 0u);
    measure.SetAdvance(11);
    EXPECT_NE(measure.ScaleKey(), key);
    measure.SetAdvance(10);
    // The key depends on the scale and not on how often it was changed; otherwise returning to an
    // old scale would look like a new one.
    EXPECT_EQ(measure.ScaleKey(), key);
}

TEST(FixedChatTextMeasure, WrapsAtBlanksAndBreaksLongWords)
{
    TFixedChatTextMeasure measure(10, 16);
    // At 100 pixels ten characters fit. "abcde fghij" needs 110, so it breaks at the blank, which
    // then takes no width: 50 by two lines. Twenty-five letters split into 10, 10 and 5. "\r\n" is
    // one break, a break at the end opens an empty line, and two blanks in a row count as one.
    const std::tuple<const char*, int, QSize> cases[] = {
        {"", 100, QSize(0, 16)},
        {"abc", 100, QSize(30, 16)},
        {"abc def", 100, QSize(70, 16)},
        {"abcde fghij", 100, QSize(50, 32)},
        {"abcdefghijklmnopqrstuvwxy", 100, QSize(100, 48)},
        {"ab\r\ncd\nef", 100, QSize(20, 48)},
        {"|\r\n", 100, QSize(10, 32)},
        {"a  b", 100, QSize(30, 16)},
    };
    for (const auto& [text, width, size] : cases)
        EXPECT_EQ(measure.WrappedSize(QString::fromUtf8(text), width), size) << text;
}

class ChatTextMeasure : public testing::Test
{
protected:
    // Declared before Measure, which is built from it.
    QFont Font{KoreanFontFamily(), 10};
    TChatTextMeasure Measure{Font};
};

// What is measured is what the painters draw: the point size in whole pixels at 96 per inch.
TEST_F(ChatTextMeasure, MeasuresInTheFontThePaintersDrawWith)
{
    for (const int size : {8, 10, 11, 12}) {
        SCOPED_TRACE(size);
        Measure.SetPointSize(size);
        const QFontMetrics metrics(ChatCanvasFont(size));
        for (char32_t c : {U'a', U'W', U'가', U'힣', U' ', U'.'})
            EXPECT_EQ(Measure.CharWidth(c), metrics.horizontalAdvance(QChar(char16_t(c))));
        EXPECT_EQ(Measure.LineHeight(), metrics.height());
        EXPECT_EQ(Measure.TextWidth(u"오후 3:05"), metrics.horizontalAdvance(QStringLiteral("오후 3:05")));
    }
    // Points become pixels by 96 / 72 and are rounded: 8 gives 10.67 and so 11, 10 gives 13.33 and
    // so 13, 12 gives exactly 16.
    EXPECT_EQ(ChatCanvasPixelSize(8), 11);
    EXPECT_EQ(ChatCanvasPixelSize(10), 13);
    EXPECT_EQ(ChatCanvasPixelSize(12), 16);
}

TEST_F(ChatTextMeasure, PointSizeChangesWidthsAndTheScaleKeyAndComesBack)
{
    const int wide = Measure.CharWidth(U'가');
    const quint64 key = Measure.ScaleKey();
    Measure.SetPointSize(8);
    EXPECT_EQ(Measure.PointSize(), 8);
    EXPECT_LT(Measure.CharWidth(U'가'), wide);
    EXPECT_NE(Measure.ScaleKey(), key);
    Measure.SetPointSize(10);
    EXPECT_EQ(Measure.CharWidth(U'가'), wide);
    EXPECT_EQ(Measure.ScaleKey(), key);
    // The device pixel ratio is part of the key even though the point size is unchanged.
    Measure.SetDevicePixelRatio(2.0);
    EXPECT_NE(Measure.ScaleKey(), key);
}

TEST(ChatTextMeasurePixels, FontSetInPixelsComesBackAfterAPointSize)
{
    TChatTextMeasure measure(KoreanFont(13));
    // The font was given in pixels, so the reported point size must be one that leads back to the
    // same widths and key.
    const int size = measure.PointSize();
    const int wide = measure.CharWidth(U'가');
    const quint64 key = measure.ScaleKey();
    measure.SetPointSize(8);
    EXPECT_EQ(measure.PointSize(), 8);
    measure.SetPointSize(size);
    EXPECT_EQ(measure.CharWidth(U'가'), wide);
    EXPECT_EQ(measure.ScaleKey(), key);
}

TEST_F(ChatTextMeasure, CharacterOutsideTheBasicPlaneIsMeasuredWhole)
{
    // The character takes two UTF-16 units. Its width depends on the installed fonts, so the check
    // is just that it is not negative.
    EXPECT_GE(Measure.CharWidth(U'😀'), 0);
}

TEST_F(ChatTextMeasure, WrappedTextStaysWithinTheWidth)
{
    const QString text =
        QStringLiteral("채널 운영진이 전송한 url이 아닐 경우, 바로가기를 지원하지 않습니다.");
    const QSize one = Measure.WrappedSize(text, 10000);
    EXPECT_EQ(one.height(), Measure.WrappedSize(u"가", 10000).height());
    const QSize wrapped = Measure.WrappedSize(text, 120);
    EXPECT_LE(wrapped.width(), 120);
    EXPECT_GT(wrapped.height(), one.height());
    // A word of 80 letters has no blank to break at and must be split inside.
    const QSize word = Measure.WrappedSize(QString(80, u'x'), 100);
    EXPECT_LE(word.width(), 100);
    EXPECT_GT(word.height(), one.height());
    EXPECT_GT(Measure.WrappedSize(u"a\r\nb", 1000).height(), one.height());
}

} // namespace
