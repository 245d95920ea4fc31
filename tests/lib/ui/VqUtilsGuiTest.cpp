/*
 * Checks the GUI helper functions for brightening and blending pictures, finding and closing
 * windows by class and caption, and opening addresses.
 */
#include "VqUtilsGui.h"

#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

TEST(VqUtilsGui, BrightenBitmapShiftsEveryChannelAndClamps)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    // The amount is a percentage: at +50, 100 becomes 150, 200 would be 300 and stops at 255, and
    // 10 becomes 15. At -20, 100 becomes 80 and 200 becomes 160.
    image.setPixel(0, 0, qRgb(100, 200, 0));
    image.setPixel(1, 0, qRgb(255, 10, 1));
    const QImage brighter = BrightenBitmap(image, 50);
    EXPECT_EQ(brighter.pixel(0, 0), qRgb(150, 255, 0));
    EXPECT_EQ(brighter.pixel(1, 0), qRgb(255, 15, 2)); // 1.5 rounds away from zero
    const QImage darker = BrightenBitmap(image, -20);
    EXPECT_EQ(darker.pixel(0, 0), qRgb(80, 160, 0));
    EXPECT_FALSE(darker.hasAlphaChannel());
}

TEST(VqUtilsGui, DrawBitmapAlphaBlendsWithAConstantAlpha)
{
    QImage canvas(1, 1, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QImage white(1, 1, QImage::Format_ARGB32);
    white.fill(Qt::white);
    QPainter painter(&canvas);
    DrawBitmapAlpha(white, painter, 0, 0, 128);
    painter.end();
    // White over black at 128 of 255 gives about 128; one step of rounding either way is accepted.
    EXPECT_NEAR(qRed(canvas.pixel(0, 0)), 128, 1);
}

TEST(VqUtilsGui, WindowsAreFoundByClassAndCaptionStart)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("키라 - 대화"));
    window.show();
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("QWidget"), QStringLiteral("키라")), &window);
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("QDialog"), QStringLiteral("키라")), nullptr);
    EXPECT_FALSE(ActivateWindowByCaption(QString(), QStringLiteral("없는 창")));
    // Closing hides the widget but does not destroy it, as it lives on the stack, so it can still
    // be captured below.
    EXPECT_TRUE(CloseWindowByCaption(QStringLiteral("QWidget"), QStringLiteral("키라 -")));
    EXPECT_FALSE(CaptureWindowDimmed(&window).isNull());
    EXPECT_TRUE(CaptureWindowDimmed(nullptr).isNull());
}

TEST(VqUtilsGui, OpenUrlRefusesSchemesOtherThanWebAndMail)
{
    // Refused addresses alone are tried, so the test starts no browser.
    EXPECT_FALSE(OpenUrlInBrowser(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(OpenUrlInBrowser(QStringLiteral("javascript://alert(1)")));
    EXPECT_FALSE(IsMouseButtonDown(2));
}
