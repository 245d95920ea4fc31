/*
 * Checks how a picture becomes a window region and how TVqTransparentForm applies it to a form.
 * The first tests call RegionFromMask directly on small hand-made masks. The others attach a
 * shaper to a widget, set mode and mask, switch it active and read the result back from the
 * widget's mask, flags, attributes, size and rendered pixels. Switching it inactive again must
 * bring the form back.
 */
#include "VqTransparentForm.h"
#include "TestMouse.h"
#include "TestPictures.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A 6 by 3 mask: red key colour around a few blue (opaque) and clear pixels.
QImage SampleMask()
{
    // Row 0 reads red, blue, blue, red, blue, red; row 1 is red but for x 3, row 2 red but for the
    // clear x 5. The top-left pixel has to stay red, because the colour mode takes its key from
    // there.
    QImage mask(6, 3, QImage::Format_ARGB32);
    mask.fill(qRgba(255, 0, 0, 255));
    for (int x : {1, 2, 4})
        mask.setPixel(x, 0, qRgba(0, 0, 255, 255));
    mask.setPixel(3, 1, qRgba(0, 0, 255, 255));
    mask.setPixel(5, 2, qRgba(0, 0, 0, 0));
    return mask;
}

// QRect's right() and bottom() are the last pixels inside, so both loops run up to and including
// them: QRect(2, 2, 5, 5) fills 2 to 6.
QImage OpaqueBox(QSize size, QRect box)
{
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            mask.setPixel(x, y, qRgba(10, 20, 30, 255));
    }
    return mask;
}

struct TRegionCase
{
    TEzTransparentFormMode Mode;
    QList<QRect> Runs;
};

class RegionFromMaskTest : public testing::TestWithParam<TRegionCase>
{
};

TEST_P(RegionFromMaskTest, EveryRowRunOfKeptPixelsIsOneRectangle)
{
    const TRegionCase& expected = GetParam();
    const QRegion region = RegionFromMask(SampleMask(), expected.Mode);
    // QRegion joins neighbouring rows with equal runs. Under the alpha modes rows 0 and 1 are both
    // kept whole and so come back as one 6 by 2 rectangle, while row 2 loses x 5 and stays apart.
    QList<QRect> runs(region.begin(), region.end());
    EXPECT_EQ(runs, expected.Runs);
}

INSTANTIATE_TEST_SUITE_P(
    VqTransparentForm, RegionFromMaskTest,
    testing::Values(
        // The colour mode drops the top-left pixel's colour; the clear pixel has another colour.
        TRegionCase{tfmWindowRegion,
                    {QRect(1, 0, 2, 1), QRect(4, 0, 1, 1), QRect(3, 1, 1, 1), QRect(5, 2, 1, 1)}},
        // The alpha modes keep everything but the clear pixel.
        TRegionCase{tfmWindowRegionAlphaChannel, {QRect(0, 0, 6, 2), QRect(0, 2, 5, 1)}},
        TRegionCase{tfmLayeredWindow, {QRect(0, 0, 6, 2), QRect(0, 2, 5, 1)}}));

TEST(VqTransparentForm, AMaskWithoutKeptPixelsGivesNoRegion)
{
    QImage mask(4, 4, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    EXPECT_TRUE(RegionFromMask(mask, tfmWindowRegionAlphaChannel).isEmpty());
    // The top-left pixel is clear here, so clear is the key colour and the whole mask matches it.
    // The null image below has no pixel to take a key from and must give an empty region too.
    EXPECT_TRUE(RegionFromMask(mask, tfmWindowRegion).isEmpty());
    EXPECT_TRUE(RegionFromMask(QImage(), tfmWindowRegion).isEmpty());
}

TEST(VqTransparentForm, LayeredAlphaValueIsClampedToAByte)
{
    QWidget form;
    TVqTransparentForm shaper(&form);
    const std::pair<int, int> cases[] = {{300, 255}, {-5, 0}, {128, 128}, {255, 255}};
    for (const auto& [given, stored] : cases) {
        shaper.SetLayeredAlphaValue(given);
        EXPECT_EQ(shaper.LayeredAlphaValue(), stored) << given;
    }
}

TEST(VqTransparentForm, AnEmptyMaskRemovesTheRegionButLeavesALayeredWindowAlone)
{
    QWidget form;
    // A region set beforehand makes the two outcomes differ visibly: the default mode clears it on
    // activation, the layered mode must not touch it.
    form.setMask(QRegion(0, 0, 5, 5));
    TVqTransparentForm shaper(&form);
    shaper.SetActive(true);
    EXPECT_TRUE(form.mask().isEmpty());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));

    QWidget layeredForm;
    layeredForm.setMask(QRegion(0, 0, 5, 5));
    TVqTransparentForm layered(&layeredForm);
    layered.SetMode(tfmLayeredWindow);
    layered.SetActive(true);
    EXPECT_EQ(layeredForm.mask(), QRegion(0, 0, 5, 5));
    EXPECT_FALSE(layeredForm.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(VqTransparentForm, TheRegionModeCutsTheWindowToTheMask)
{
    QWidget form;
    TVqTransparentForm shaper(&form);
    shaper.SetMode(tfmWindowRegionAlphaChannel);
    // The mask is set before activation on purpose: it is stored but not applied until
    // SetActive(true), and deactivating takes the region away again.
    shaper.SetMask(OpaqueBox(QSize(20, 10), QRect(2, 2, 5, 5)));
    EXPECT_TRUE(form.mask().isEmpty()) << "inactive: nothing applied";
    shaper.SetActive(true);
    EXPECT_EQ(form.mask(), QRegion(2, 2, 5, 5));
    shaper.SetActive(false);
    EXPECT_TRUE(form.mask().isEmpty());
}

TEST(VqTransparentForm, TheLayeredModePaintsTheMaskUnderTheControlsAndUndoRestoresTheForm)
{
    QWidget form(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    // Kept for the comparison after SetActive(false), which must restore the flags exactly and not
    // merely drop the frameless one.
    const Qt::WindowFlags original = form.windowFlags();
    auto* control = new QLabel(QStringLiteral("x"), &form);
    TVqTransparentForm shaper(&form);
    shaper.SetMode(tfmLayeredWindow);
    shaper.SetAutoSize(true);
    // The picture is 40 by 30 but opaque in rows 0 to 19 alone. With auto size the form takes the
    // full 40 by 30, while its region stops at row 20.
    shaper.SetMask(OpaqueBox(QSize(40, 30), QRect(0, 0, 40, 20)));
    shaper.SetActive(true);

    EXPECT_EQ(form.size(), QSize(40, 30));
    EXPECT_TRUE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowTitleHint));
    // Clicks on the clear rows fall through to what lies below.
    EXPECT_EQ(form.mask(), QRegion(0, 0, 40, 20));
    EXPECT_EQ(control->parentWidget(), &form);
    const QImage picture = RenderWidget(form);
    // Sampled at x 30, away from the letter the label draws at its left: row 10 shows the mask's
    // colour through the label, row 25 lies in the clear part.
    EXPECT_EQ(picture.pixel(30, 10), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(picture.pixel(30, 25)), 0);

    shaper.SetActive(false);
    EXPECT_EQ(form.windowFlags(), original);
    EXPECT_FALSE(form.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(form.mask().isEmpty());
    EXPECT_EQ(control->parentWidget(), &form);
}

TEST(VqTransparentForm, AMovableFormDragsFromItsEmptyPartsOnly)
{
    QWidget form;
    form.setGeometry(100, 100, 80, 60);
    auto* control = new QPushButton(&form);
    control->setGeometry(50, 30, 20, 20);
    TVqTransparentForm shaper(&form);
    shaper.SetMode(tfmLayeredWindow);
    shaper.SetMask(OpaqueBox(QSize(80, 60), QRect(0, 0, 80, 60)));
    shaper.SetActive(true);
    shaper.SetMovableForm(true);
    form.show();
    const QPoint start = form.pos();

    // A press on the child button belongs to that button, so a drag of (20, 10) begun there must
    // leave the form in place.
    SendMouse(*control, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(*control, QEvent::MouseMove, QPoint(25, 15));
    SendMouse(*control, QEvent::MouseButtonRelease, QPoint(25, 15));
    EXPECT_EQ(form.pos(), start);

    // From (10, 10) to (40, 30) the pointer travels (30, 20), and the form must move by just that
    // much.
    SendMouse(form, QEvent::MouseButtonPress, QPoint(10, 10));
    SendMouse(form, QEvent::MouseMove, QPoint(40, 30));
    SendMouse(form, QEvent::MouseButtonRelease, QPoint(40, 30));
    EXPECT_EQ(form.pos(), start + QPoint(30, 20));

    // The same gesture with dragging switched off: the form stays where the previous drag left it.
    shaper.SetMovableForm(false);
    SendMouse(form, QEvent::MouseButtonPress, QPoint(10, 10));
    SendMouse(form, QEvent::MouseMove, QPoint(40, 30));
    EXPECT_EQ(form.pos(), start + QPoint(30, 20));
}

TEST(VqTransparentForm, MaskFromImageIsCopiedAtOnceAndAppliedByUpdate)
{
    QWidget form;
    form.resize(10, 10);
    TVqTransparentForm shaper(&form);
    shaper.SetMode(tfmLayeredWindow);
    shaper.SetAutoSize(true);
    // Active with an empty mask: a layered form is left alone in that state, so it is still 10 by
    // 10 despite auto size.
    shaper.SetActive(true);
    auto image = std::make_unique<QLabel>();
    image->setPixmap(QPixmap::fromImage(OpaqueBox(QSize(30, 20), QRect(0, 0, 30, 20))));

    // Two steps: the picture is taken over at once, as Mask() shows, but the form keeps its size
    // until Update() applies it.
    shaper.SetMaskFromImage(image.get());
    EXPECT_EQ(shaper.Mask().size(), QSize(30, 20));
    EXPECT_EQ(form.size(), QSize(10, 10));
    shaper.Update();
    EXPECT_EQ(form.size(), QSize(30, 20));

    // The shaper does not own the source label and must notice its destruction, or MaskFromImage()
    // would hand out a dangling pointer.
    image.reset();
    EXPECT_EQ(shaper.MaskFromImage(), nullptr);
}

} // namespace
