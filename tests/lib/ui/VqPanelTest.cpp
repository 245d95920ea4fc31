/*
 * Checks where a panel places its picture and tiles, and what it paints in its see-through, flat,
 * round and image modes. Placement is tested through the position helpers, painting by rendering
 * the panel alone and reading pixels. The see-through tests share a scene with a white panel on a
 * coloured parent, so a pixel tells how much of each went in.
 */
#include "VqPanel.h"
#include "TestPictures.h"
#include "TestWidgets.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(VqPanel, PicturePositionFollowsTheAlignment)
{
    // The odd sizes leave halves to drop: (101 - 20) / 2 = 40.5 gives 40 and (51 - 10) / 2 = 20.5
    // gives 20. Right and bottom are 101 - 20 = 81 and 51 - 10 = 41.
    const QSize panel(101, 51);
    const QSize picture(20, 10);
    const struct
    {
        TImageAlign Align;
        QPoint Expected;
    } cases[] = {
        {iaTopLeft, {0, 0}},     {iaTopCenter, {40, 0}},     {iaTopRight, {81, 0}},
        {iaCenterLeft, {0, 20}}, {iaCenterCenter, {40, 20}}, {iaCenterRight, {81, 20}},
        {iaBottomLeft, {0, 41}}, {iaBottomCenter, {40, 41}}, {iaBottomRight, {81, 41}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelImagePosition(c.Align, panel, picture), c.Expected) << int(c.Align);
    // A picture larger than the panel: the halves round towards zero.
    EXPECT_EQ(PanelImagePosition(iaCenterCenter, QSize(10, 10), QSize(15, 15)), QPoint(-2, -2));
}

TEST(VqPanel, TilingStopsWhenThePanelIsCovered)
{
    const QList<QPoint> exact = PanelTilePositions(QSize(100, 50), QSize(25, 25));
    EXPECT_EQ(exact.size(), 8);
    EXPECT_EQ(exact.last(), QPoint(75, 25));
    // Columns start at 0, 30, 60 and 90, rows at 0, 20 and 40. The last of each reach past the
    // panel, as a part tile is still needed to cover it.
    const QList<QPoint> partial = PanelTilePositions(QSize(100, 50), QSize(30, 20));
    EXPECT_EQ(partial.size(), 4 * 3);
    EXPECT_EQ(partial.last(), QPoint(90, 40));
    // A default QSize is invalid and cannot advance across the panel, so the list must come back
    // empty.
    EXPECT_TRUE(PanelTilePositions(QSize(100, 50), QSize()).isEmpty());
}

// A parent with a plain background of the colour, and a see-through panel on it.
struct TSeeThrough
{
    explicit TSeeThrough(const QColor& background) : Panel(new TVqPanel(&Parent))
    {
        Parent.resize(300, 100);
        FillBackground(Parent, background);
        Panel->move(50, 20);
        Panel->SetColor(Qt::white);
        Panel->SetMode(pmTransParent);
    }
    // Declared before Panel because the panel is created with its address; as the parent it also
    // deletes the panel.
    QWidget Parent;
    TVqPanel* Panel;
};

TEST(VqPanel, SeeThroughAlphaZeroShowsTheOwnerAndFullAlphaPaintsNothing)
{
    TSeeThrough scene(QColor(100, 50, 0));
    scene.Panel->SetTransparentAlpha(0);
    EXPECT_EQ(RenderWidgetAlone(*scene.Panel).pixel(10, 10), qRgb(100, 50, 0));
    // Brightness works as a percentage of the owner's colour: +20 turns 100 into 120 and 50 into
    // 60, while -50 halves both.
    scene.Panel->SetTransparentBrightness(20);
    EXPECT_EQ(RenderWidgetAlone(*scene.Panel).pixel(10, 10), qRgb(120, 60, 0));
    scene.Panel->SetTransparentBrightness(-50);
    EXPECT_EQ(RenderWidgetAlone(*scene.Panel).pixel(10, 10), qRgb(50, 25, 0));

    scene.Panel->SetTransparentBrightness(0);
    scene.Panel->SetTransparentAlpha(128);
    const QRgb mixed = RenderWidgetAlone(*scene.Panel).pixel(10, 10);
    // White counts 128 parts of 255 and the background the other 127, giving about 177 for red.
    // The tolerance of 2 allows for rounding.
    EXPECT_NEAR(qRed(mixed), (255 * 128 + 100 * 127) / 255, 2);
    EXPECT_NEAR(qBlue(mixed), (255 * 128) / 255, 2);

    scene.Panel->SetTransparentAlpha(255);
    EXPECT_EQ(qAlpha(RenderWidgetAlone(*scene.Panel).pixel(10, 10)), 0);
}

TEST(VqPanel, TheBackgroundOwnerCanBeAnotherWidget)
{
    // The parent is black, so the colour found below can only come from the other owner.
    TSeeThrough scene(Qt::black);
    QWidget owner;
    owner.resize(300, 100);
    FillBackground(owner, QColor(0, 90, 200));
    scene.Panel->SetBGOwner(&owner);
    EXPECT_EQ(RenderWidgetAlone(*scene.Panel).pixel(10, 10), qRgb(0, 90, 200));
}

TEST(VqPanel, FlatAndRoundModes)
{
    TVqPanel panel;
    panel.SetColor(Qt::white);
    panel.SetBorderColor(Qt::blue);
    panel.SetMode(pmFlat);
    QImage face = RenderWidgetAlone(panel);
    // The panel was never resized, so this is its default size, and (184, 39) is its last pixel.
    EXPECT_EQ(face.size(), QSize(185, 40));
    EXPECT_EQ(face.pixel(0, 20), qRgb(0, 0, 255));
    EXPECT_EQ(face.pixel(184, 39), qRgb(0, 0, 255));
    EXPECT_EQ(face.pixel(5, 20), qRgb(255, 255, 255));

    panel.SetMode(pmRound);
    face = RenderWidgetAlone(panel);
    EXPECT_EQ(face.pixel(0, 0), qRgb(255, 255, 255)) << "the panel colour outside the rounded corner";
    EXPECT_EQ(face.pixel(92, 20), qRgb(255, 255, 0)) << "RoundColor, yellow by default";
    EXPECT_EQ(face.pixel(92, 0), qRgb(255, 255, 0));

    panel.SetRoundShadow(true);
    face = RenderWidgetAlone(panel);
    // With the shadow on, the shape moves in by one pixel: row 0 is slightly darker than white and
    // yellow starts at row 1.
    const QRgb shadow = face.pixel(92, 0);
    EXPECT_LT(qRed(shadow), 255) << "the outer pixel is the faint shadow";
    EXPECT_GT(qRed(shadow), 240);
    EXPECT_EQ(face.pixel(92, 1), qRgb(255, 255, 0));
}

TEST(VqPanel, SettingAPictureSwitchesToTheImageMode)
{
    TVqPanel panel;
    panel.SetColor(Qt::white);
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    panel.SetPicture(picture);
    // No SetMode call was made; setting the picture changed the mode.
    EXPECT_EQ(panel.Mode(), pmImage);
    panel.SetImageAlign(iaBottomRight);
    QImage face = RenderWidgetAlone(panel);
    // The picture covers x 165 to 184 and y 30 to 39, so the opposite corner keeps the panel
    // colour.
    EXPECT_EQ(face.pixel(184, 39), qRgb(255, 0, 0));
    EXPECT_EQ(face.pixel(0, 0), qRgb(255, 255, 255));

    // Tiles start at the top left and the last column, at x = 180, is cut off, so both corners are
    // now red.
    panel.SetImageKind(imTile);
    face = RenderWidgetAlone(panel);
    EXPECT_EQ(face.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(face.pixel(184, 39), qRgb(255, 0, 0));
}

} // namespace
