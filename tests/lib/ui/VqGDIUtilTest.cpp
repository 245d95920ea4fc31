/*
 * Checks drawing helpers by their pixels: rounded fills and outlines, premultiplied bitmaps and
 * their conversion to straight alpha, colour byte order, and pictures scaled or cropped into a
 * shape. Most tests draw on an opaque white canvas, where an untouched pixel is easy to tell. The
 * banded picture shows cropping, because its outer fifths are the first to go. The TImageItem
 * tests follow an entry that replaces its picture with the first rounded result and keeps that
 * until a new picture is set.
 */
#include "VqGDIUtil.h"

#include "TestPictures.h"
#include "untVqImageList.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QImage Canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Red top (or left) fifth, blue bottom (or right) fifth, green between.
QImage Banded(Qt::Orientation bands)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    if (bands == Qt::Horizontal) {
        painter.fillRect(0, 0, 100, 20, Qt::red);
        painter.fillRect(0, 80, 100, 20, Qt::blue);
    } else {
        painter.fillRect(0, 0, 20, 100, Qt::red);
        painter.fillRect(80, 0, 20, 100, Qt::blue);
    }
    return image;
}

bool IsPure(QRgb pixel, Qt::GlobalColor color)
{
    // The alpha byte is masked off, so only red, green and blue are compared.
    return (pixel & 0xFFFFFF) == (QColor(color).rgb() & 0xFFFFFF);
}

} // namespace

TEST(VqGDIUtil, RoundedPathsKeepTheRectangleWhateverTheRadius)
{
    const struct
    {
        int Radius;
        // Radius 0 and the negative one keep a square corner. Radius 1 still covers more than half
        // of the corner pixel, while 10 leaves it uncovered.
        bool CornerCovered;
    } cases[] = {{0, true}, {-3, true}, {1, true}, {10, false}};
    for (const auto& c : cases) {
        const QRect rect(2, 3, 40, 30);
        const QPainterPath path = RoundRectPathUniform(rect, c.Radius);
        EXPECT_EQ(path.boundingRect(), QRectF(rect)) << c.Radius;

        QImage mask;
        // The mask is larger than the rectangle, which spans x 2 to 41 and y 3 to 32, so painting
        // outside it can be seen at (1, 2).
        NewPremultipliedBitmap(mask, 44, 36);
        QPainter painter(&mask);
        FillRoundRect(painter, rect, TCornerRadii::Uniform(c.Radius), 0xFFFFFFFF);
        painter.end();
        EXPECT_EQ(qAlpha(mask.pixel(rect.center())), 255);
        EXPECT_EQ(qAlpha(mask.pixel(rect.left(), rect.center().y())), 255);
        // An antialiased corner is partly covered, so half coverage decides instead of an exact
        // alpha.
        EXPECT_EQ(qAlpha(mask.pixel(rect.topLeft())) > 128, c.CornerCovered) << c.Radius;
        EXPECT_EQ(qAlpha(mask.pixel(rect.bottomRight())) > 128, c.CornerCovered) << c.Radius;
        EXPECT_EQ(qAlpha(mask.pixel(1, 2)), 0);
    }
}

TEST(VqGDIUtil, DrawRoundRectOutlinesOnWholePixelsOnlyWhenColoursDiffer)
{
    const QRect rect(0, 0, 20, 20);
    QImage outlined = Canvas(22, 22);
    QPainter painter(&outlined);
    // The fill colour comes first, then the outline: yellow inside, red on the border.
    DrawRoundRect(painter, rect, TCornerRadii::Uniform(0), 0xFFFFFF00, 0xFFFF0000);
    painter.end();
    EXPECT_EQ(outlined.pixel(10, 0), 0xFFFF0000u) << "a crisp line on the top row";
    EXPECT_EQ(outlined.pixel(10, 10), 0xFFFFFF00u);

    QImage plain = Canvas(22, 22);
    painter.begin(&plain);
    DrawRoundRect(painter, rect, TCornerRadii::Uniform(0), 0xFF0000FF, 0xFF0000FF);
    painter.end();
    EXPECT_EQ(plain.pixel(10, 0), 0xFF0000FFu);
    // The rectangle covers columns 0 to 19, so column 20 is the first outside and must stay white.
    EXPECT_EQ(plain.pixel(20, 10), 0xFFFFFFFFu);
}

TEST(VqGDIUtil, PremultipliedBitmapStartsTransparentBlack)
{
    // Starts with another size and format, to show that the helper replaces the image rather than
    // reusing it.
    QImage bitmap(3, 3, QImage::Format_RGB32);
    NewPremultipliedBitmap(bitmap, 7, 5);
    EXPECT_EQ(bitmap.size(), QSize(7, 5));
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(CountInkPixels(bitmap), 0);
    EXPECT_EQ(bitmap.pixel(0, 0), 0u);
}

TEST(VqGDIUtil, AlphaPngDividesPremultipliedColoursRoundingHalfToEven)
{
    // The straight value is colour * 255 / alpha: 10 * 255 / 30 = 85, and 200 * 255 / 100 = 510,
    // which is held at 255. With alpha 0 there is nothing to divide by: colour 0 stays 0 and any
    // other ends at 255.
    const struct
    {
        int Color;
        int Alpha;
        int Straight;
    } cases[] = {
        {1, 2, 128},     // 127.5 goes up to the even 128
        {1, 6, 42},      // 42.5 goes down to the even 42
        {77, 255, 77},   //
        {100, 200, 128}, // 127.5
        {10, 30, 85},    //
        {0, 0, 0},       //
        {5, 0, 255},     // out of range for a premultiplied pixel: held at 255
        {200, 100, 255}, //
    };
    QImage bitmap(int(std::size(cases)), 1, QImage::Format_ARGB32_Premultiplied);
    auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(0));
    // The words are stored as they are, including pairs no valid premultiplied pixel has, such as
    // colour 5 with alpha 0. Red and blue carry the same value so that both channels are checked.
    for (int i = 0; i < int(std::size(cases)); ++i)
        line[i] = qRgba(cases[i].Color, 0, cases[i].Color, cases[i].Alpha);

    const QImage png = BitmapToAlphaPng(bitmap);
    EXPECT_EQ(png.format(), QImage::Format_ARGB32);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QRgb pixel = reinterpret_cast<const QRgb*>(png.constScanLine(0))[i];
        EXPECT_EQ(qRed(pixel), cases[i].Straight) << cases[i].Color << "/" << cases[i].Alpha;
        EXPECT_EQ(qBlue(pixel), cases[i].Straight);
        EXPECT_EQ(qAlpha(pixel), cases[i].Alpha);
    }
}

TEST(VqGDIUtil, AlphaPngKeepsStraightAndOpaqueBitmaps)
{
    QImage straight(1, 1, QImage::Format_ARGB32);
    // Red is greater than alpha, so dividing these already straight values would push 200 up to
    // 255.
    straight.setPixel(0, 0, qRgba(200, 100, 50, 60));
    EXPECT_EQ(BitmapToAlphaPng(straight).pixel(0, 0), qRgba(200, 100, 50, 60));
    QImage opaque(1, 1, QImage::Format_RGB32);
    opaque.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(BitmapToAlphaPng(opaque).pixel(0, 0), qRgba(1, 2, 3, 255));
}

TEST(VqGDIUtil, ColorValuesHaveRedInTheLowByte)
{
    EXPECT_EQ(ColorToARGB(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(ColorToARGB(0xFF0000), 0xFF0000FFu);
    // The low byte 0x56 becomes red and the high byte 0x12 becomes blue.
    EXPECT_EQ(ColorToARGB(0x123456), 0xFF563412u);
}

TEST(VqGDIUtil, FillFormCropsEvenlyAndPlainFormScalesWholePicture)
{
    // Filling 100 by 40 from the 100 by 100 picture needs no scaling and cuts 30 rows at the top
    // and 30 at the bottom. Rows 30 to 69 remain, all green, since the bands end at 20 and start
    // again at 80. The plain form squeezes all 100 rows into 40, so red and blue stay visible.
    const struct
    {
        Qt::Orientation Bands;
        QSize Size;
        bool Fill;
        Qt::GlobalColor Start;
        Qt::GlobalColor End;
    } cases[] = {
        {Qt::Horizontal, QSize(100, 40), true, Qt::green, Qt::green}, // wide: top and bottom cut alike
        {Qt::Vertical, QSize(40, 100), true, Qt::green, Qt::green},   // tall: left and right cut alike
        {Qt::Horizontal, QSize(100, 40), false, Qt::red, Qt::blue},
    };
    for (const auto& c : cases) {
        const QRect rect(QPoint(5, 5), c.Size);
        QImage canvas = Canvas(110, 110);
        QPainter painter(&canvas);
        if (c.Fill)
            DrawGraphicRoundFill(Banded(c.Bands), painter, rect, TCornerRadii::Uniform(0));
        else
            DrawGraphicRound(Banded(c.Bands), painter, rect, 0);
        painter.end();
        const QPoint centre = rect.center();
        // The samples lie one pixel inside the edges, across the direction of the bands.
        const QPoint start = c.Bands == Qt::Horizontal ? QPoint(centre.x(), rect.top() + 1)
                                                       : QPoint(rect.left() + 1, centre.y());
        const QPoint end = c.Bands == Qt::Horizontal ? QPoint(centre.x(), rect.bottom() - 1)
                                                     : QPoint(rect.right() - 1, centre.y());
        EXPECT_TRUE(IsPure(canvas.pixel(start), c.Start)) << c.Fill << " " << c.Bands;
        EXPECT_TRUE(IsPure(canvas.pixel(end), c.End)) << c.Fill << " " << c.Bands;
        EXPECT_TRUE(IsPure(canvas.pixel(centre), Qt::green));
    }
}

TEST(VqGDIUtil, EntryKeepsItsFirstRoundingAndDrawsItUnscaled)
{
    TImageItem item;
    item.SetPicture(Banded(Qt::Horizontal));
    QImage canvas = Canvas(200, 200);
    QPainter painter(&canvas);
    // The first draw stores the rounded 40 by 40 result in the item in place of its 100 by 100
    // picture.
    DrawImageItemRound(item, painter, QRect(0, 0, 40, 40), 20);
    EXPECT_TRUE(item.IsCacheImage());
    EXPECT_EQ(item.Picture().size(), QSize(40, 40));
    EXPECT_EQ(canvas.pixel(0, 0), 0xFFFFFFFFu) << "the corner stays transparent";
    EXPECT_TRUE(IsPure(canvas.pixel(20, 20), Qt::green));

    // Both calls ask for 80 by 80 but get the stored 40 by 40 picture. Here it covers 100 to 139
    // in each direction, so (120, 120) is green and (160, 160) stays white.
    DrawImageItemRound(item, painter, QRect(100, 100, 80, 80), 40);
    DrawImageItemRoundFill(item, painter, QRect(100, 0, 80, 80), TCornerRadii::Uniform(4));
    painter.end();
    SaveTestPicture(canvas, QStringLiteral("VqGDIUtil_CachedEntry"));
    EXPECT_TRUE(IsPure(canvas.pixel(120, 120), Qt::green));
    EXPECT_EQ(canvas.pixel(160, 160), 0xFFFFFFFFu) << "drawn at its first size";
    EXPECT_EQ(canvas.pixel(160, 60), 0xFFFFFFFFu);
    EXPECT_EQ(item.Picture().size(), QSize(40, 40));
}

TEST(VqGDIUtil, NewPictureOfAnEntryIsRoundedAgain)
{
    TImageItem item;
    item.SetPicture(Banded(Qt::Horizontal));
    QImage canvas = Canvas(100, 100);
    QPainter painter(&canvas);
    DrawImageItemRound(item, painter, QRect(0, 0, 20, 20), 10);
    // A new picture drops the cached state, so the next draw rounds again at its own size.
    item.SetPicture(Banded(Qt::Vertical));
    EXPECT_FALSE(item.IsCacheImage());
    DrawImageItemRoundFill(item, painter, QRect(0, 0, 60, 60), TCornerRadii::Uniform(30));
    painter.end();
    EXPECT_EQ(item.Picture().size(), QSize(60, 60));
    // The red band is a fifth of 60, or 12 pixels wide. The sample is taken at half height, clear
    // of the rounded corners.
    EXPECT_TRUE(IsPure(canvas.pixel(5, 30), Qt::red));
}

TEST(VqGDIUtil, NothingToRoundDrawsNothing)
{
    TImageItem empty;
    QImage canvas = Canvas(20, 20);
    QPainter painter(&canvas);
    // Three ways to have nothing to draw: an item without a picture, a null image, and a rectangle
    // of zero width.
    DrawImageItemRound(empty, painter, QRect(0, 0, 10, 10), 5);
    DrawGraphicRoundFill(QImage(), painter, QRect(0, 0, 10, 10), TCornerRadii::Uniform(5));
    DrawGraphicRound(Banded(Qt::Vertical), painter, QRect(0, 0, 0, 10), 5);
    painter.end();
    // A draw without a picture must not mark the item as cached.
    EXPECT_FALSE(empty.IsCacheImage());
    EXPECT_EQ(CountInkPixels(canvas), 0);
}
