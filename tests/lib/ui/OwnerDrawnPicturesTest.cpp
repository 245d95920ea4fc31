/*
 * Puts each control into a known state, turns it into an image with RenderWidget and saves that
 * image before checking it, so a failed check still leaves a picture behind. The checks combine
 * sizes, single pixels at chosen spots and a count of ink pixels inside a rectangle. The counts
 * are lower bounds, which lets glyph shapes differ between fonts while a missing caption still
 * fails. Events are sent straight to the widgets, without a real pointer.
 */
#include "TestMouse.h"
#include "TestPictures.h"
#include "TestWidgets.h"
#include "VqButton.h"
#include "VqPanel.h"
#include "VqTransparentForm.h"
#include "untToast.h"
#include "untVqDialog.h"
#include "untVqPopupMenuEx.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

// Renders every owner-drawn control to <build>/test-pictures, so a person can
// look at them, and checks that text was drawn where it belongs.
namespace {

// The caption's middle band, away from the face's edges.
QRect CaptionBand(QSize face)
{
    // For a 105 x 25 button this is the rectangle at 26,6 with size 52 x 12, rounded down.
    return QRect(face.width() / 4, face.height() / 4, face.width() / 2, face.height() / 2);
}

TEST(OwnerDrawnPictures, ButtonStates)
{
    // Declared before the controls so that it outlives them. A child on the stack must be
    // destroyed first, or the parent would try to delete it.
    QWidget parent;
    const struct
    {
        const char* Name;
        std::function<void(TVqButton&)> Into;
    } states[] = {
        {"up", [](TVqButton&) {}},
        {"over",
         [](TVqButton& button) {
             QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
             QApplication::sendEvent(&button, &enter);
         }},
        {"down", [](TVqButton& button) { SendMouse(button, QEvent::MouseButtonPress); }},
        {"disabled", [](TVqButton& button) { button.setEnabled(false); }},
    };
    for (const auto& state : states) {
        // A fresh button for each state, so hover or press cannot leak into the next picture.
        TVqButton button(&parent);
        button.SetMode(bmColor);
        button.SetCaption(QStringLiteral("확인"));
        button.ButtonOver().SetColors(0xE0906F);
        button.ButtonDown().SetColors(0x9A4F3C);
        button.SetFontUp({button.FontUp().Font, Qt::white});
        button.SetFontOver({button.FontUp().Font, Qt::white});
        button.SetFontDown({button.FontUp().Font, Qt::white});
        // Applied after the common setup and just before rendering, so the picture shows this
        // state.
        state.Into(button);
        const QImage face = RenderWidget(button);
        SaveTestPicture(face, QStringLiteral("vqbutton_") + QLatin1String(state.Name));
        // No size was set, so this also fixes the default size of the button.
        EXPECT_EQ(face.size(), QSize(105, 25));
        EXPECT_GT(CountInkPixels(face, CaptionBand(face.size())), 20) << state.Name;
    }
}

TEST(OwnerDrawnPictures, PanelModes)
{
    QWidget parent;
    parent.resize(300, 100);
    // A strong colour behind the panel, so that a see-through mode looks different from a solid
    // one.
    FillBackground(parent, QColor(0x30, 0x60, 0x90));
    QImage tile(12, 12, QImage::Format_RGB32);
    tile.fill(QColor(0xF4, 0xE0, 0xC0));
    // The dark diagonal makes the repeats visible; a plain tile would look like a solid fill.
    for (int i = 0; i < 12; ++i)
        tile.setPixel(i, i, qRgb(0x80, 0x60, 0x40));

    const struct
    {
        const char* Name;
        std::function<void(TVqPanel&)> Setup;
    } modes[] = {
        {"standard", [](TVqPanel& panel) { panel.SetCaption(QStringLiteral("쪽지함에 쪽지가 없습니다.")); }},
        {"image", [&](TVqPanel& panel) { panel.SetPicture(tile), panel.SetImageKind(imTile); }},
        {"transparent",
         [](TVqPanel& panel) {
             panel.SetMode(pmTransParent);
             panel.SetTransparentAlpha(80);
         }},
        {"flat", [](TVqPanel& panel) { panel.SetMode(pmFlat); }},
        {"round",
         [](TVqPanel& panel) {
             panel.SetMode(pmRound);
             panel.SetRoundShadow(true);
         }},
    };
    for (const auto& mode : modes) {
        TVqPanel panel(&parent);
        panel.move(20, 20);
        panel.SetColor(Qt::white);
        // Runs after the shared position and colour, so a mode can override them.
        mode.Setup(panel);
        const QImage face = RenderWidget(panel);
        SaveTestPicture(face, QStringLiteral("vqpanel_") + QLatin1String(mode.Name));
        EXPECT_EQ(face.size(), QSize(185, 40));
        // The point 92,20 is the middle of the 185 x 40 panel. Even the transparent mode has to
        // paint something there.
        EXPECT_NE(qAlpha(face.pixel(92, 20)), 0) << mode.Name;
    }
    // Only the "standard" mode has a caption, so ink is counted on a panel of its own instead of
    // in the loop.
    TVqPanel captioned(&parent);
    captioned.SetCaption(QStringLiteral("쪽지함에 쪽지가 없습니다."));
    EXPECT_GT(CountInkPixels(RenderWidget(captioned), CaptionBand(captioned.size())), 50);
}

TEST(OwnerDrawnPictures, Toast)
{
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    Toast* toast = Toast::MakeText(QStringLiteral("저장되었습니다."), &owner, 0);
    const QImage picture = RenderWidget(*toast);
    SaveTestPicture(picture, QStringLiteral("toast"));
    Toast::CloseToast();
    // Deferred deletes wait for an event loop and none runs here, so they are delivered by hand
    // while the owner still exists. The checks below use only the picture, not the toast.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picture.size(), QSize(300, 80));
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the margin around the box is clear";
    // qRgb sets full alpha, so this asks for an opaque box as well as for its colour.
    EXPECT_EQ(picture.pixel(150, 5), qRgb(71, 89, 130));
    EXPECT_GT(CountInkPixels(picture, QRect(100, 30, 100, 20)), 50) << "the white text";
}

TEST(OwnerDrawnPictures, Dialog)
{
    // A QPointer because the dialog lives on the heap and may be destroyed by the close at the
    // end.
    QPointer<TfmDialog> dialog = new TfmDialog();
    dialog->SetTitle(QStringLiteral("대화방 나가기"));
    dialog->SetMessageText(QStringLiteral("대화방을 나가면 대화 내용이 모두 삭제됩니다.\n나가시겠습니까?"));
    dialog->SetButtons(DialogButton(mbYes) | DialogButton(mbNo));
    const QImage picture = RenderWidget(*dialog);
    SaveTestPicture(picture, QStringLiteral("vqdialog"));
    EXPECT_EQ(picture.size(), dialog->size());
    EXPECT_EQ(picture.width(), 350) << "the long line widens the window";
    EXPECT_EQ(picture.pixel(0, 50), qRgb(0xC8, 0xC8, 0xC8)) << "the grey frame";
    EXPECT_GT(CountInkPixels(picture, dialog->TitleRect()), 50);
    EXPECT_GT(CountInkPixels(picture, dialog->MessageRect()), 200);
    for (const TVqButton* button : dialog->Buttons()) {
        // The picture covers the whole dialog, so the button's place is mapped to dialog
        // coordinates, and the band, which is relative to the face, is moved by the same offset.
        const QRect face(button->mapTo(dialog.data(), QPoint(0, 0)), button->size());
        EXPECT_GT(CountInkPixels(picture, CaptionBand(face.size()).translated(face.topLeft())), 20)
            << button->objectName().toStdString();
    }
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(OwnerDrawnPictures, PopupMenu)
{
    QWidget form;
    TPopupMenuEx menu(&form);
    menu.addAction(QStringLiteral("대화하기"));
    menu.addAction(QStringLiteral("프로필 보기"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("숨김"))->setEnabled(false);
    menu.addAction(QStringLiteral("차단"));
    menu.Popup(50, 50);
    // Asked for after Popup, since the form belongs to the opened menu.
    TVqPopupMenuFormEx* popup = menu.PopupMenuEx().PopupForm();
    ASSERT_NE(popup, nullptr);
    // The global point is the local one plus the popup position: 30 + 50 = 80 and 44 + 50 = 94.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 44), QPointF(80, 94), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
    const QImage picture = RenderWidget(*popup);
    SaveTestPicture(picture, QStringLiteral("popupmenu"));
    EXPECT_EQ(picture.size(), popup->size());
    // Four items of 26, one separator of 5 and 8 more make 117. Height 44 therefore lies in the
    // second item, however the 8 is split between top and bottom.
    EXPECT_EQ(picture.height(), 4 * 26 + 5 + 8);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0xB5, 0xB5, 0xB5));
    // Taken near the right edge, clear of the caption, so that the background is read and not a
    // letter.
    EXPECT_EQ(picture.pixel(picture.width() - 5, 44), qRgb(0xF5, 0xF5, 0xF5)) << "the tracked item";
    for (const TVqPopupMenuItem& item : menu.PopupMenuEx().Items()) {
        if (!item.IsSeparator()) {
            // The left 10 pixels are left out of the count. The disabled item must show its
            // caption too.
            EXPECT_GT(CountInkPixels(picture, item.ItemRect.adjusted(10, 0, 0, 0)), 20)
                << item.Caption.toStdString();
        }
    }
    popup->close();
}

} // namespace
