/*
 * Checks how a button reacts to presses, groups, hover, disabling and modal results, how it
 * paints, and how the picture helpers slice, place and key out images. Events are sent straight to
 * the widget, and the outcome is read from Down(), DrawType(), a click counter or the pixels of a
 * rendered face. The picture helpers are called directly, without a button.
 */
#include "VqButton.h"
#include "TestMouse.h"
#include "TestPictures.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

void Press(TVqButton& button)
{
    SendMouse(button, QEvent::MouseButtonPress, QPoint(5, 5));
}

// A point off the button, such as (500, 5), plays a release after the mouse was dragged away.
void Release(TVqButton& button, QPoint at = QPoint(5, 5))
{
    SendMouse(button, QEvent::MouseButtonRelease, at);
}

void Enter(TVqButton& button)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(button.mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(&button, &event);
}

void Leave(TVqButton& button)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&button, &event);
}

// A colour button counts as having art in every state.
struct TCountedButton
{
    explicit TCountedButton(QWidget* parent, int groupIndex = 0) : Button(new TVqButton(parent))
    {
        Button->SetMode(bmColor);
        Button->SetGroupIndex(groupIndex);
        // The lambda keeps this pointer, so the struct must stay where it was built and not be
        // copied or moved.
        QObject::connect(Button, &TVqButton::OnClick, [this] { ++Clicks; });
    }
    // Owned by the parent widget. The tests declare the parent first, so it outlives this struct
    // and then deletes the button.
    TVqButton* Button;
    int Clicks = 0;
};

TEST(VqButton, AGroupButtonGoesDownAndClicksAtThePressAndStaysDownWithoutAllowAllUp)
{
    QWidget parent;
    TCountedButton first(&parent, 1);
    TCountedButton second(&parent, 1);
    QWidget otherParent;
    TCountedButton elsewhere(&otherParent, 1);
    // Same group index under another parent, put down first so that the presses below would raise
    // it if groups reached across parents.
    Press(*elsewhere.Button);
    Release(*elsewhere.Button);

    Press(*first.Button);
    EXPECT_TRUE(first.Button->Down());
    EXPECT_EQ(first.Button->DrawType(), dtDown);
    EXPECT_EQ(first.Clicks, 1);
    Release(*first.Button);
    EXPECT_EQ(first.Clicks, 1) << "a grouped button does not click again at the release";

    // Pressing a button that is already down changes nothing here: it stays down and the count
    // stays at 1.
    Press(*first.Button);
    Release(*first.Button);
    EXPECT_TRUE(first.Button->Down());
    EXPECT_EQ(first.Clicks, 1);

    // Only one button of the group is down at a time, so this press also raises the first one.
    Press(*second.Button);
    EXPECT_TRUE(second.Button->Down());
    EXPECT_FALSE(first.Button->Down());
    EXPECT_EQ(first.Button->DrawType(), dtUp);
    EXPECT_TRUE(elsewhere.Button->Down()) << "another parent's group is not touched";
}

TEST(VqButton, WithAllowAllUpASecondPressRaisesTheButtonWithoutAClick)
{
    QWidget parent;
    TCountedButton first(&parent, 1);
    TCountedButton second(&parent, 1);
    // Set on one button and read from the other, which shows that the value spreads through the
    // group.
    first.Button->SetAllowAllUp(true);
    EXPECT_TRUE(second.Button->AllowAllUp()) << "the group shares AllowAllUp";

    // No release is needed between the two, since a group button acts at the press: the first
    // lowers it and clicks, the second raises it silently, leaving one click.
    Press(*first.Button);
    Press(*first.Button);
    EXPECT_FALSE(first.Button->Down());
    EXPECT_EQ(first.Button->DrawType(), dtUp);
    EXPECT_EQ(first.Clicks, 1);
}

TEST(VqButton, APushButtonClicksAtAReleaseOverItself)
{
    QWidget parent;
    TCountedButton push(&parent);
    Press(*push.Button);
    EXPECT_EQ(push.Button->DrawType(), dtDown);
    Release(*push.Button, QPoint(500, 5));
    EXPECT_EQ(push.Clicks, 0);
    EXPECT_EQ(push.Button->DrawType(), dtUp);
    EXPECT_FALSE(push.Button->Down());

    Press(*push.Button);
    Release(*push.Button);
    EXPECT_EQ(push.Clicks, 1);
    // The group index is 0 here, so the request to stay down is ignored.
    push.Button->SetDown(true);
    EXPECT_FALSE(push.Button->Down()) << "only a group button can be down";
}

TEST(VqButton, HoverNeedsArtAndDisablingDrawsTheDisabledState)
{
    QWidget parent;
    // Neither colour mode nor a picture is set, so there is nothing to show for the hover state
    // yet.
    TVqButton pictureless(&parent);
    Enter(pictureless);
    EXPECT_EQ(pictureless.DrawType(), dtUp);
    QImage over(10, 10, QImage::Format_RGB32);
    over.fill(Qt::green);
    pictureless.SetPictureOver(over);
    Enter(pictureless);
    EXPECT_EQ(pictureless.DrawType(), dtOver);
    Leave(pictureless);
    EXPECT_EQ(pictureless.DrawType(), dtUp);

    TCountedButton colour(&parent);
    colour.Button->setEnabled(false);
    EXPECT_EQ(colour.Button->DrawType(), dtDisable);
    // Entering while disabled must not show hover, nor be remembered: enabling the button
    // afterwards gives dtUp, not dtOver.
    Enter(*colour.Button);
    EXPECT_EQ(colour.Button->DrawType(), dtDisable);
    colour.Button->setEnabled(true);
    EXPECT_EQ(colour.Button->DrawType(), dtUp);
}

TEST(VqButton, AClickEndsAModalDialogWithTheModalResultAndOnlyStoresItOtherwise)
{
    for (const bool modal : {true, false}) {
        QDialog dialog;
        dialog.setModal(modal);
        // The value -1 differs from the modal result 6, so it proves that finished was not emitted
        // in the non-modal pass.
        int finished = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int result) { finished = result; });
        TVqButton button(&dialog);
        button.SetModalResult(6);
        dialog.show();
        button.Click();
        EXPECT_EQ(dialog.result(), 6);
        EXPECT_EQ(finished, modal ? 6 : -1);
        EXPECT_EQ(dialog.isVisible(), !modal);
    }
}

// Counts paint events and passes them on, so the button still draws as usual.
class TPaintCountingButton : public TVqButton
{
public:
    using TVqButton::TVqButton;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++Paints;
        TVqButton::paintEvent(event);
    }
};

TEST(VqButton, SettingTheSameCaptionDoesNotRepaint)
{
    QWidget window;
    auto* button = new TPaintCountingButton(&window);
    button->SetCaption(QStringLiteral("확인"));
    window.show();
    // Repaints are queued as events. Running them here puts the first paint into the baseline
    // count.
    QApplication::processEvents();
    const int paints = button->Paints;
    button->SetCaption(QStringLiteral("확인"));
    QApplication::processEvents();
    EXPECT_EQ(button->Paints, paints);
    button->SetCaption(QStringLiteral("취소"));
    QApplication::processEvents();
    // Only an increase is required, as the number of paint events for one change is not fixed.
    EXPECT_GT(button->Paints, paints);
}

TEST(VqButton, EqualColoursFillWithoutOutline)
{
    TVqButton button;
    button.SetMode(bmColor);
    // Without rounding the left edge is straight, so the pixel at (0, 12) belongs to the face.
    button.SetRoundRadius(0);
    // Red sits in the low byte of this value, hence qRgb(255, 0, 0) below. Fill and border get the
    // same colour, so no outline shows.
    button.ButtonUp().SetColors(0x0000FF);
    QImage face = RenderWidgetAlone(button);
    EXPECT_EQ(face.pixel(0, 12), qRgb(255, 0, 0));

    button.ButtonUp().SetBorderColor(Qt::blue);
    face = RenderWidgetAlone(button);
    EXPECT_EQ(face.pixel(0, 12), qRgb(0, 0, 255));
    EXPECT_EQ(face.pixel(2, 12), qRgb(255, 0, 0));
}

TEST(VqButton, WithoutATopLeftCornerTheFillIsRoundedButTheOutlineIsARectangle)
{
    TVqButton button;
    button.SetMode(bmColor);
    button.ButtonUp().SetBorderColor(Qt::blue);
    button.ButtonUp().SetBgColor(Qt::red);
    button.SetRoundCorners(rcTopRight | rcBottomLeft | rcBottomRight);
    const QImage face = RenderWidgetAlone(button);
    const int right = face.width() - 1;
    EXPECT_EQ(face.pixel(right, 0), qRgb(0, 0, 255)) << "the outline has a square corner";
    // This pixel lies between the square outline and the rounded fill, and nothing paints it.
    EXPECT_EQ(qAlpha(face.pixel(right - 1, 1)), 0) << "the fill is rounded inside it";
    EXPECT_EQ(face.pixel(1, 1), qRgb(255, 0, 0)) << "the corner without radius is filled";
}

TEST(VqButton, NineSliceKeepsTheCornersAndStretchesEdgesAndCentre)
{
    // The corners are 20 by 5 pixels, which leaves a middle column 10 wide and a middle row 10
    // high.
    QImage source(50, 20, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::gray);
    const auto paint = [&](QRect area, QRgb color) {
        // QRect's bottom() and right() are the last row and column inside it, so the loops include
        // them.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                source.setPixel(x, y, color);
    };
    paint(QRect(0, 0, 20, 5), qRgb(255, 0, 0));
    paint(QRect(30, 0, 20, 5), qRgb(0, 255, 0));
    paint(QRect(0, 15, 20, 5), qRgb(0, 0, 255));
    paint(QRect(30, 15, 20, 5), qRgb(255, 255, 0));
    paint(QRect(20, 0, 10, 5), qRgb(0, 255, 255));

    // The corners keep their size, so at 200 by 60 the right ones start at x = 180 and the bottom
    // ones at y = 55. The points (19, 4) and (180, 4) are the innermost pixels of the top corners
    // and would change colour if those were scaled.
    const QImage frame = ComposeNineSlice(source, QSize(200, 60));
    EXPECT_EQ(frame.size(), QSize(200, 60));
    const struct
    {
        QPoint At;
        QRgb Color;
    } cells[] = {{{0, 0}, qRgb(255, 0, 0)},     {{19, 4}, qRgb(255, 0, 0)},
                 {{199, 0}, qRgb(0, 255, 0)},   {{180, 4}, qRgb(0, 255, 0)},
                 {{0, 59}, qRgb(0, 0, 255)},    {{199, 59}, qRgb(255, 255, 0)},
                 {{100, 0}, qRgb(0, 255, 255)}, {{100, 30}, QColor(Qt::gray).rgb()}};
    for (const auto& cell : cells)
        EXPECT_EQ(frame.pixel(cell.At), cell.Color) << cell.At.x() << ',' << cell.At.y();
}

TEST(VqButton, ImageRectangleFollowsStretchProportionalAndCenter)
{
    // The client is 100 by 100. Centring 40 by 20 gives (100 - 40) / 2 = 30 and (100 - 20) / 2 =
    // 40. Keeping proportions, 200 by 100 shrinks to 100 by 50 at y = 25, and 100 by 300 to 33 by
    // 100 at x = 33. For 300 by 299 the height of 99.67 is expected as 100.
    const struct
    {
        QSize Picture;
        bool Stretch;
        bool Proportional;
        bool Center;
        QRect Expected;
    } cases[] = {
        {{40, 20}, false, false, false, {0, 0, 40, 20}},
        {{40, 20}, false, false, true, {30, 40, 40, 20}},
        {{40, 20}, true, false, false, {0, 0, 100, 100}},
        {{40, 20}, false, true, false, {0, 0, 40, 20}}, // smaller than the client: unscaled
        {{200, 100}, false, true, true, {0, 25, 100, 50}},
        {{100, 300}, false, true, true, {33, 0, 33, 100}},
        {{300, 299}, true, true, false, {0, 0, 100, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageDestRect(c.Picture, QSize(100, 100), c.Stretch, c.Proportional, c.Center), c.Expected)
            << c.Picture.width() << 'x' << c.Picture.height();
}

TEST(VqButton, ATransparentPictureWithoutAlphaLosesItsBottomLeftColour)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    // The bottom-left pixel is white, which makes white the colour to remove; the black pixel set
    // next must survive.
    picture.fill(Qt::white);
    picture.setPixel(1, 1, qRgb(0, 0, 0));
    const QImage clear = TransparentPicture(picture, true);
    EXPECT_EQ(qAlpha(clear.pixel(0, 0)), 0);
    EXPECT_EQ(clear.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(TransparentPicture(picture, false), picture);
}

} // namespace
