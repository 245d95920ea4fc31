/*
 * Checks the message dialog from its button row to its size and position. A button set becomes a
 * row of TVqButtons, and a click, Esc or the close button ends the dialog with a modal result that
 * the finished signal reports. Size and position come from free functions, tested with fixed
 * numbers, and the size again on real dialogs. The dialogs free themselves on close, so
 * TDialogScene closes what is left and delivers the deferred deletes.
 */
#include "untVqDialog.h"
#include "VqButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// DialogButton turns one member into a set, and sets are joined with |. The order of joining
// leaves no trace in the value.
constexpr TMsgDlgButtons YesNo = DialogButton(mbYes) | DialogButton(mbNo);
constexpr TMsgDlgButtons OkCancel = DialogButton(mbOK) | DialogButton(mbCancel);

// Keeps the order of the list, so a comparison also checks the order of the row.
QStringList Names(const QList<TVqButton*>& buttons)
{
    QStringList names;
    for (const TVqButton* button : buttons)
        names.append(button->objectName());
    return names;
}

// The dialog frees itself on close; the pointer tells whether it is gone.
struct TDialogScene
{
    TDialogScene() : Dialog(new TfmDialog()) {}
    ~TDialogScene()
    {
        // The pointer is null when the test has already had the dialog freed, and then there is
        // nothing to close.
        if (Dialog)
            Dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPointer<TfmDialog> Dialog;
};

TEST(VqDialog, ButtonWidthsShareTheRowAndTheLastTakesTheRemainder)
{
    const struct
    {
        int RowWidth;
        int Count;
        QList<int> Expected;
    } cases[] = {
        {298, 1, {298}}, {298, 2, {149, 149}}, {298, 3, {99, 99, 100}}, {10, 4, {2, 2, 2, 4}}, {298, 0, {}},
    };
    // Whole division gives the common width and the last button gets the rest: 298 / 3 is 99, so
    // 99 + 99 + 100; 10 / 4 is 2, so the last is 10 - 3 * 2 = 4. No buttons give an empty list.
    for (const auto& c : cases)
        EXPECT_EQ(DialogButtonWidths(c.RowWidth, c.Count), c.Expected) << c.Count;
}

TEST(VqDialog, EveryStandardButtonHasItsNameCaptionAndModalResult)
{
    // Abort and Cancel share a caption but not a result, 3 against 2, so callers must go by the
    // result. Help has the result 0, and an ampersand remains part of the caption text.
    const struct
    {
        TMsgDlgBtn Member;
        const char* Name;
        QString Caption;
        int ModalResult;
    } table[] = {
        {mbYes, "Yes", QStringLiteral("예"), 6},
        {mbNo, "No", QStringLiteral("아니오"), 7},
        {mbOK, "OK", QStringLiteral("확인"), 1},
        {mbCancel, "Cancel", QStringLiteral("취소"), 2},
        {mbAbort, "Abort", QStringLiteral("취소"), 3},
        {mbRetry, "Retry", QStringLiteral("재시도"), 4},
        {mbIgnore, "Ignore", QStringLiteral("무시"), 5},
        {mbAll, "All", QStringLiteral("모두"), 12},
        {mbNoToAll, "NoToAll", QStringLiteral("N&o to All"), 13},
        {mbYesToAll, "YesToAll", QStringLiteral("Yes to &All"), 14},
        {mbHelp, "Help", QStringLiteral("도움말"), 0},
        {mbClose, "Close", QStringLiteral("닫기"), 8},
    };
    for (const auto& row : table) {
        TDialogScene scene;
        scene.Dialog->SetButtons(DialogButton(row.Member));
        ASSERT_EQ(scene.Dialog->Buttons().size(), 1);
        const TVqButton& button = *scene.Dialog->Buttons().first();
        EXPECT_EQ(button.objectName(), QLatin1String(row.Name));
        EXPECT_EQ(button.Caption(), row.Caption);
        EXPECT_EQ(button.ModalResult(), row.ModalResult);
        // The row is the 300 pixel window less one pixel at each side.
        EXPECT_EQ(button.width(), 298) << "one button fills the row";
        EXPECT_EQ(button.Mode(), bmColor);
        EXPECT_EQ(button.RoundRadius(), 0);
        // These three are grey with grey text; Close and Ignore keep the blue style of the others.
        const bool cancelStyle = row.Member == mbNo || row.Member == mbCancel || row.Member == mbAbort;
        EXPECT_EQ(button.ButtonUp().BgColor(),
                  cancelStyle ? QColor(0xDD, 0xDD, 0xDD) : QColor(0x46, 0x58, 0x82))
            << row.Name;
        EXPECT_EQ(button.FontUp().Color, cancelStyle ? QColor(0xA9, 0xA9, 0xA9) : QColor(Qt::white));
        EXPECT_TRUE(button.FontUp().Font.bold());
        EXPECT_EQ(button.FontUp().Font.pixelSize(), 13);
    }
}

TEST(VqDialog, TheRowRunsFromTheHighestMemberToTheLowest)
{
    TDialogScene scene;
    // Cancel is joined last yet comes first in the row, so the member's value decides its place.
    scene.Dialog->SetButtons(YesNo | DialogButton(mbCancel));
    EXPECT_EQ(Names(scene.Dialog->Buttons()),
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Yes")}));
    QList<int> lefts;
    QList<int> widths;
    for (const TVqButton* button : scene.Dialog->Buttons()) {
        lefts.append(button->x());
        widths.append(button->width());
    }
    // Each left edge is the sum of the widths before it: 0, 99, 99 + 99 = 198. The last button
    // ends at 298.
    EXPECT_EQ(lefts, (QList<int>{0, 99, 198}));
    EXPECT_EQ(widths, (QList<int>{99, 99, 100}));
    // Buttons are placed relative to their row, so the position is mapped to the dialog: one pixel
    // from the left, and 39 pixels of button above one pixel at the bottom.
    EXPECT_EQ(scene.Dialog->Buttons().first()->mapTo(scene.Dialog.data(), QPoint(0, 0)),
              QPoint(1, scene.Dialog->height() - 1 - 39));
}

TEST(VqDialog, CustomNamesGoLeftToRightAndMissingOnesLeaveNoCaption)
{
    TDialogScene scene;
    // Names are given out by place in the row, not by member. With two names for three buttons,
    // the third has an empty caption instead of its standard one.
    scene.Dialog->SetCustomButtonNames({QStringLiteral("나가기"), QStringLiteral("머물기")});
    scene.Dialog->SetButtons(YesNo | DialogButton(mbOK));
    QStringList captions;
    for (const TVqButton* button : scene.Dialog->Buttons())
        captions.append(button->Caption());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("나가기"), QStringLiteral("머물기"), QString()}));
}

TEST(VqDialog, AnEmptySetMakesNoButtons)
{
    TDialogScene scene;
    scene.Dialog->SetButtons(0);
    EXPECT_TRUE(scene.Dialog->Buttons().isEmpty());
}

TEST(VqDialog, AModalButtonEndsTheDialogWithItsResult)
{
    TDialogScene scene;
    // No button in these tests gives -1, so it would show that finished was never emitted.
    int result = -1;
    QObject::connect(scene.Dialog, &QDialog::finished, [&](int code) { result = code; });
    scene.Dialog->SetButtons(YesNo);
    // open() returns at once, where exec() would block the test before it could click.
    scene.Dialog->open();
    // Yes is the lowest member of the set, so it stands last in the row.
    scene.Dialog->Buttons().last()->Click();
    EXPECT_EQ(result, mrYes);
}

TEST(VqDialog, EscAndTheCloseButtonCancelWhateverButtonsAreShown)
{
    // None of these sets holds a Cancel button, and Help alone has no modal result, yet both ways
    // out must report mrCancel.
    for (const TMsgDlgButtons buttons : {DialogButton(mbOK), YesNo, DialogButton(mbHelp)}) {
        for (const bool viaEsc : {true, false}) {
            TDialogScene scene;
            int result = -1;
            QObject::connect(scene.Dialog, &QDialog::finished, [&](int code) { result = code; });
            scene.Dialog->SetButtons(buttons);
            scene.Dialog->open();
            if (viaEsc) {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(scene.Dialog, &esc);
            } else {
                scene.Dialog->findChild<TVqButton*>(QStringLiteral("btnClose"))->Click();
            }
            EXPECT_EQ(result, mrCancel) << buttons << viaEsc;
        }
    }
}

TEST(VqDialog, WithoutWaitingEveryButtonClosesAndFreesTheWindow)
{
    TDialogScene scene;
    // Shown with show() and never waited for: a click has to close the window by itself, after
    // which the deferred delete clears the scene's pointer.
    scene.Dialog->SetNoModalButtons(OkCancel);
    scene.Dialog->show();
    scene.Dialog->Buttons().first()->Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scene.Dialog.isNull());
}

TEST(VqDialog, MessageSizing)
{
    const auto sizing = [](bool titleVisible, QSize label, int textWidth, int measured) {
        // The measured height is a fixed number whatever size is asked for, so the results do not
        // depend on installed fonts.
        TDialogMessageSizing input;
        input.Window = QSize(300, 150);
        input.TitleVisible = titleVisible;
        input.TitleHeight = 30;
        input.MessageLabel = label;
        input.TextWidth = textWidth;
        input.LineHeight = 18;
        input.MeasureHeight = [measured](QSize) { return measured; };
        return DialogSizeForMessage(input);
    };
    // base = window height + title margins (3 + 3) + message margins (5 + 10)
    //        - the hidden title's height - label height + 10
    EXPECT_EQ(sizing(true, QSize(258, 40), 50, 18), QSize(300, 141 + 36)) << "at least two lines";
    // With the title hidden, 150 + 6 + 15 - 30 - 76 + 10 = 75. Three lines, 54, lie between the
    // limits and are added unchanged.
    EXPECT_EQ(sizing(false, QSize(258, 76), 50, 54), QSize(300, 75 + 54));
    EXPECT_EQ(sizing(false, QSize(258, 76), 50, 30 * 18), QSize(300, 75 + 20 * 18)) << "at most twenty lines";
    // The label leaves 300 - 258 = 42 pixels of the window for other things, so a text of 280
    // needs 280 + 42 = 322. A text of 900 would need 942 and stops at 350.
    EXPECT_EQ(sizing(false, QSize(258, 76), 280, 18), QSize(322, 75 + 36))
        << "a wider line widens the window";
    EXPECT_EQ(sizing(false, QSize(258, 76), 900, 18), QSize(350, 75 + 36)) << "up to 350 pixels";
}

TEST(VqDialog, TheWindowFitsTheMessage)
{
    TDialogScene shortMessage;
    shortMessage.Dialog->SetTitle(QString());
    shortMessage.Dialog->SetMessageText(QStringLiteral("확인"));
    EXPECT_EQ(shortMessage.Dialog->width(), 300);
    EXPECT_FALSE(shortMessage.Dialog->TitleVisible());

    TDialogScene titled;
    titled.Dialog->SetTitle(QStringLiteral("알림"));
    titled.Dialog->SetMessageText(QStringLiteral("확인"));
    EXPECT_TRUE(titled.Dialog->TitleVisible());
    // The margin of 30 is the height of a one-line title. The difference must be greater, since a
    // visible title brings its own margins too.
    EXPECT_GT(titled.Dialog->height(), shortMessage.Dialog->height() + 30)
        << "the title line and its margins";

    TDialogScene wide;
    // 120 wide characters without a blank need far more than 350 pixels, so the width reaches its
    // limit and the text has to wrap.
    wide.Dialog->SetMessageText(QString(120, u'가'));
    EXPECT_EQ(wide.Dialog->width(), 350);

    TDialogScene thirty;
    TDialogScene forty;
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("줄 %1").arg(i));
    // 30 and 40 lines are both above the limit of twenty, so the extra ten must not change the
    // height.
    thirty.Dialog->SetMessageText(lines.mid(0, 30).join(u'\n'));
    forty.Dialog->SetMessageText(lines.join(u'\n'));
    EXPECT_EQ(thirty.Dialog->height(), forty.Dialog->height()) << "both cut to twenty lines";
    EXPECT_GT(thirty.Dialog->height(), wide.Dialog->height());
}

TEST(VqDialog, ALongTitleWrapsIntoMoreLines)
{
    TDialogScene shortTitle;
    shortTitle.Dialog->SetTitle(QStringLiteral("알림"));
    TDialogScene longTitle;
    // Twelve words with blanks between them are too long for one line. The title rectangle then
    // grows beyond the 30 pixels of a single line.
    longTitle.Dialog->SetTitle(QStringLiteral("가나다라 ").repeated(12));
    EXPECT_EQ(shortTitle.Dialog->TitleRect().height(), 30);
    EXPECT_GT(longTitle.Dialog->TitleRect().height(), 30);
}

TEST(VqDialog, DialogPositionCentresOnTheOwnerOrTheScreen)
{
    // 100 + (500 - 300) / 2 = 200 and 100 + (400 - 150) / 2 = 225. Without an owner the screen
    // takes its place: (1920 - 300) / 2 = 810 and (1080 - 150) / 2 = 465.
    EXPECT_EQ(DialogPosition(QSize(300, 150), QRect(100, 100, 500, 400), QRect(0, 0, 1920, 1080)),
              QPoint(200, 225));
    EXPECT_EQ(DialogPosition(QSize(300, 150), std::nullopt, QRect(0, 0, 1920, 1080)), QPoint(810, 465));
}

} // namespace
