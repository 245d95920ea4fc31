/*
 * Checks that a memo shows its hint only while it has neither text nor focus. Each case builds a
 * new memo and asks twice: once through IsTextHintShown() and once by counting hint-coloured
 * pixels in the rendered picture.
 */
#include "VqMemo.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

namespace {

// Neutral dark greys inside the frame: only the hint draws those (the text is blue).
int countHintGrey(const QImage& image)
{
    int count = 0;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const QRgb p = image.pixel(x, y);
            // Neutral means the channels differ by at most 2. Blue text blended with white keeps
            // more blue than red, so its soft edges are not counted either.
            const bool neutral = std::abs(qRed(p) - qGreen(p)) <= 2 && std::abs(qGreen(p) - qBlue(p)) <= 2;
            count += neutral && qRed(p) >= 0x40 && qRed(p) <= 0x90;
        }
    }
    return count;
}

} // namespace

TEST(VqMemo, ShowsTheHintOnlyWhileEmptyAndUnfocused)
{
    const struct
    {
        const char* Name;
        QString Hint;
        QString Text;
        bool Focused;
        bool Shown;
    } cases[] = {
        {"empty", QStringLiteral("내용을 입력하세요"), QString(), false, true},
        {"focused", QStringLiteral("내용을 입력하세요"), QString(), true, false},
        {"text", QStringLiteral("내용을 입력하세요"), QStringLiteral("메모"), false, false},
        {"text_focused", QStringLiteral("내용을 입력하세요"), QStringLiteral("메모"), true, false},
        {"no_hint", QString(), QString(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TVqMemo memo;
        memo.resize(200, 60);
        // Blue text can never produce the grey of the hint.
        QPalette palette = memo.palette();
        palette.setColor(QPalette::Text, Qt::blue);
        memo.setPalette(palette);
        memo.SetTextHint(c.Hint);
        QFont hintFont = memo.TextHintFont();
        hintFont.setPointSize(12);
        memo.SetTextHintFont(hintFont);
        memo.setPlainText(c.Text);
        memo.show();
        if (c.Focused) {
            // A widget gets focus only in an active window. The assertion below stops the test if
            // that failed, as the case would then check an unfocused memo.
            QApplication::setActiveWindow(&memo);
            memo.setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(memo.hasFocus());
        }
        EXPECT_EQ(memo.IsTextHintShown(), c.Shown);
        const QImage picture = RenderWidget(memo);
        SaveTestPicture(picture, QStringLiteral("VqMemo_") + c.Name);
        // The margin of 20 pixels lets a few stray greys pass without counting as a hint.
        EXPECT_EQ(countHintGrey(picture) > 20, c.Shown);
    }
}
