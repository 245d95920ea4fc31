/*
 * Checks how a chat window lays itself out, keeps its settings per room, and handles typing,
 * pasting, drops, sending and mentions. The first two tests call plain reading functions; the
 * others run in the ChatWindowRun fixture, where a window's widgets are reached through Body() and
 * sent Qt events directly. Results are read from signals, from hooks in Rooms and Program, or from
 * the room's Store. Work done on a timer or in a later event loop turn needs WaitUntil or
 * RunEventsFor first. The Store outlives a window, so saved values go in before a window opens.
 */
#include "ChatRoomFakes.h"
#include "ChatWindowRun.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqImageAnimator.h"
#include "VqRichEditPlus.h"
#include "ZOLPacketCodes.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatHandler.h"
#include "untChatInputMenu.h"
#include "untChatLayout.h"
#include "untChatMentions.h"
#include "untChatRoomHandler.h"
#include "untChatViewCore.h"
#include "untChatViewFactory.h"
#include "untChatWindowSettings.h"
#include "untMessageDialogs.h"
#include "untTagUserList.h"
#include "untVqDialog.h"
#include "untVqJSON.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

// ---- saved values ----

TEST(ChatWindowSettings, UnreadableValuesFallBackToTheDefaults)
{
    // One stored text goes through three readers because each has its own fallback: alpha 255, the
    // standard colour, and a wanted notice. A number out of range for one may be fine for another:
    // "999" is cut to 255 as alpha but taken as a colour.
    struct TCase
    {
        QString Text;
        int Alpha;
        QColor Color;
        bool Notice;
    };
    // As a stored number this colour is 204 + 206 * 256 + 214 * 65536 = 14077644, so red is the
    // lowest byte and blue the highest.
    const QColor standard(204, 206, 214);
    // "999" is 0x3E7, which gives red 0xE7, green 3 and blue 0. Blanks around a number are
    // ignored. Of the numbers here only 1 keeps the notice wanted, while a text that is no number
    // also counts as wanted.
    const std::vector<TCase> cases{
        {QString(), 255, standard, true},
        {QStringLiteral("abc"), 255, standard, true},
        {QStringLiteral("128"), 128, QColor(128, 0, 0), false},
        {QStringLiteral(" 200 "), 200, QColor(200, 0, 0), false},
        // An almost invisible window is kept at the slider's least value.
        {QStringLiteral("0"), 50, QColor(0, 0, 0), false},
        {QStringLiteral("999"), 255, QColor(0xE7, 3, 0), false},
        {QStringLiteral("1"), 50, QColor(1, 0, 0), true},
        {QStringLiteral("14077644"), 255, standard, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text.toStdString());
        EXPECT_EQ(ReadAlphaBlend(test.Text), test.Alpha);
        EXPECT_EQ(ReadBgColor(test.Text), test.Color);
        EXPECT_EQ(ReadEmptyNoticeWanted(test.Text), test.Notice);
    }
    // The colour is written as plain decimal, the same text that the last case above reads back as
    // the standard colour.
    EXPECT_EQ(BgColorText(standard), QStringLiteral("14077644"));
    // The server's "max_msg_size": no number, or none above 0, is no usable limit.
    for (const auto& [text, size] : {std::pair{"", 30000},
                                     {"abc", 30000},
                                     {"10", 10},
                                     {" 500 ", 500},
                                     {"0", 30000},
                                     {"-3", 30000},
                                     {"99999999999", 30000}})
        EXPECT_EQ(ReadMaxMsgSize(QString::fromLatin1(text)), size) << text;
    // Three different channels are used so that red and blue swapped in just one of the two
    // functions would show.
    EXPECT_EQ(ReadBgColor(BgColorText(QColor(1, 2, 3))), QColor(1, 2, 3));
}

TEST(ChatWindowSettings, PositionOnAMonitorIsTakenElseTheWindowOpensCentred)
{
    // The second monitor stands to the right of the main one and covers x from 1920 to 3199, so a
    // window saved at x = 2000 is still on a monitor.
    const QRect main(0, 0, 1920, 1080);
    const QList<QRect> screens{main, QRect(1920, 0, 1280, 1024)};
    // The default size of 400 by 650 in the middle of the main monitor: (1920 - 400) / 2 = 760 and
    // (1080 - 650) / 2 = 215.
    const QRect centred(760, 215, 400, 650);
    struct TCase
    {
        QString Position;
        QRect Expected;
    };
    // The text is "left,top,width,height". A place on no monitor is given up: at left -900 and 400
    // wide, the window would end at -501. A missing field or one that is no number drops the whole
    // text, so a readable left and top are not kept either. A size that is merely too small is
    // raised to 350 and keeps its place.
    const std::vector<TCase> cases{
        {QStringLiteral("10,20,420,600"), QRect(10, 20, 420, 600)},
        {QStringLiteral("2000,100,400,650"), QRect(2000, 100, 400, 650)},
        // Too small a saved size opens at the least size.
        {QStringLiteral("10,20,0,0"), QRect(10, 20, 350, 350)},
        {QStringLiteral("5000,5000,400,650"), centred},
        {QStringLiteral("-900,10,400,650"), centred},
        {QStringLiteral("10,20,x,600"), centred},
        {QStringLiteral("10,20,420"), centred},
        {QStringLiteral("garbage"), centred},
        {QString(), centred},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Position.toStdString());
        EXPECT_EQ(ChatWindowPlacement(test.Position, main, screens), test.Expected);
    }
    // The minus sign has to survive the writing, since a window may start left of the main
    // monitor's edge.
    EXPECT_EQ(PositionText(QRect(-5, 7, 400, 650)), QStringLiteral("-5,7,400,650"));
    // Halves are cut toward zero on a monitor smaller than the window.
    EXPECT_EQ(DefaultChatPlacement(QRect(0, 0, 800, 600)), QRect(200, -25, 400, 650));
}

// ---- the window ----

TEST_F(ChatWindowRun, StackAndSizesFollowTheRoomType)
{
    // Only what differs by room and is fixed per row stands in the table. The bottom bar, its
    // heights and the room buttons are compared with State().Controls(), so the rules for them are
    // not repeated here.
    struct TCase
    {
        QString RoomID;
        QString Caption;
        bool PointBar;
        bool MemoBar;
        bool ChatMain;
    };
    // The point bar belongs to c-1 alone and the memo bar to bot-1 alone, which in turn has no
    // chat input area. The empty ID stands for a window without a room, which still needs a
    // caption.
    const std::vector<TCase> cases{
        {QStringLiteral("r-1"), QStringLiteral("Minjun"), false, false, true},
        {QStringLiteral("g-1"), QStringLiteral("스터디"), false, false, true},
        {QStringLiteral("c-1"), QStringLiteral("가치투자"), true, false, true},
        {QStringLiteral("gn-1"), QStringLiteral("그룹쪽지"), false, false, true},
        {QStringLiteral("bot-1"), QStringLiteral("상담봇"), false, true, false},
        {QString(), QStringLiteral("채팅"), false, false, true},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.RoomID.toStdString());
        const std::unique_ptr<TfmChat> window = Open(test.RoomID);
        const TChatViewBody& body = window->Body();
        const TChatRoomControls controls = window->State().Controls();
        EXPECT_EQ(window->windowTitle(), test.Caption);
        EXPECT_EQ(window->minimumSize(), QSize(350, 350));
        EXPECT_EQ(body.pnlTopMain->height(), 65);
        EXPECT_FALSE(body.pnlTopMain->isHidden());
        // isHidden() asks for the widget's own state. isVisible() would also depend on its parents
        // being shown.
        EXPECT_EQ(body.pnlPointMain->isHidden(), !test.PointBar);
        EXPECT_EQ(body.pnlMemoMain->isHidden(), !test.MemoBar);
        for (const QWidget* bar : {body.pnlSearchMain, body.pnlVoiceMain, body.pnlLeaderMsgViewMain,
                                   body.pnlFriendAddMain, body.pnlReplyMsgMain})
            EXPECT_TRUE(bar->isHidden()) << bar->objectName().toStdString();
        EXPECT_EQ(body.pnlBottomMain->isHidden(), !controls.BottomMain);
        EXPECT_EQ(body.pnlChatMain->isHidden(), !test.ChatMain);
        EXPECT_EQ(body.pnlChatBtnMain->isHidden(), !test.ChatMain);
        // The sizes say something only where the bottom bar is in use, and Controls() decides that
        // by room.
        if (controls.BottomMain) {
            EXPECT_EQ(body.pnlBottomMain->height(), controls.BottomHeight);
            // QRect::bottom() is top + height - 1, so a bar that touches the body's lower edge
            // ends at height - 1.
            EXPECT_EQ(body.pnlBottomMain->geometry().bottom(), body.height() - 1);
            EXPECT_EQ(body.pnlChatBtnMain->width(), 73);
            EXPECT_EQ(body.btnSend->size(), QSize(50, 30));
            EXPECT_EQ(body.btnSend->Caption(), QStringLiteral("전송"));
            EXPECT_EQ(body.pnlAttachMain->height(), controls.AttachHeight);
            EXPECT_EQ(body.pnlButtonMain->height(), 41);
            EXPECT_EQ(body.sliderAlphaBT->minimum(), 50);
            EXPECT_EQ(body.sliderAlphaBT->maximum(), 255);
        }
        EXPECT_EQ(body.btnRoomAction->isHidden(), !controls.RoomAction);
        EXPECT_EQ(body.btnRoomClear->isHidden(), !controls.RoomClear);
        EXPECT_EQ(body.edtChatText->isEnabled(), controls.InputEnabled);
        ExpectListFills(*window);
    }
}

TEST_F(ChatWindowRun, ListFillsWhatTheBarsLeaveOnceAfterABurstOfChanges)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TChatViewBody& body = window->Body();
    const int top = body.ChatListControl->y();
    EXPECT_EQ(top, 65);
    // The search bar is 35 high and the point bar 40. The point bar therefore lands at 65 + 35 =
    // 100, and the list later at 65 + 75 = 140. Both are shown before any event runs, which makes
    // them one burst.
    body.pnlSearchMain->show();
    body.pnlPointMain->show();
    // The bars take their places at once, the list follows 10 ms later.
    EXPECT_EQ(body.pnlPointMain->y(), 65 + 35);
    EXPECT_EQ(body.ChatListControl->y(), top);
    EXPECT_TRUE(body.TimerListControl.isActive());
    // The timer stops by itself after it has fired, so waiting for it to become inactive means the
    // list has been moved, with no fixed delay in the test.
    ASSERT_TRUE(WaitUntil([&body] { return !body.TimerListControl.isActive(); }));
    EXPECT_EQ(body.ChatListControl->y(), top + 75);
    ExpectListFills(*window);

    // The second burst mixes changes above and below the list. Its top must return to 65 although
    // the reply bar is now shown, so that bar may not take room above it; the rest of the change
    // has to come out of the list's height.
    body.pnlSearchMain->hide();
    body.pnlPointMain->hide();
    body.pnlReplyMsgMain->show();
    body.pnlBottomMain->setFixedHeight(body.pnlBottomMain->height() + 56);
    ASSERT_TRUE(WaitUntil([&body] { return !body.TimerListControl.isActive(); }));
    EXPECT_EQ(body.ChatListControl->y(), top);
    ExpectListFills(*window);

    // The check follows the resize directly, with no wait on TimerListControl as after the bar
    // changes.
    window->resize(500, 800);
    ExpectListFills(*window);
}

TEST_F(ChatWindowRun, SettingsComeBackWithTheRoomsWindow)
{
    // The screen's size depends on the platform the test runs on, so the expected place is worked
    // out from it and not written as numbers.
    const QRect centred = DefaultChatPlacement(QGuiApplication::primaryScreen()->geometry());
    {
        // The window lives in an inner scope because the Store is read after its end: position,
        // alpha and message must be there once the window has been destroyed.
        const std::unique_ptr<TfmChat> window = Open(QStringLiteral("r-1"));
        EXPECT_EQ(window->geometry(), centred);
        EXPECT_EQ(window->Body().sliderAlphaBT->value(), 255);
        EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
        EXPECT_EQ(window->Body().BackgroundColor(), QColor(204, 206, 214));
        EXPECT_TRUE(window->Body().edtChatText->toPlainText().isEmpty());
        window->setGeometry(30, 40, 420, 600);
        window->Body().sliderAlphaBT->setValue(180);
        window->Body().edtChatText->setPlainText(QStringLiteral("  보낼 말  "));
        window->SetBGColor(QColor(10, 20, 30), false);
    }
    EXPECT_EQ(Store(QStringLiteral("r-1")).GetInfo(QStringLiteral("position")),
              QStringLiteral("30,40,420,600"));
    EXPECT_EQ(Store(QStringLiteral("r-1")).GetInfo(QStringLiteral("alphablend")), QStringLiteral("180"));
    EXPECT_EQ(Store(QStringLiteral("r-1")).GetInfo(QStringLiteral("message")), QStringLiteral("  보낼 말  "));

    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("r-1"));
    EXPECT_EQ(window->geometry(), QRect(30, 40, 420, 600));
    EXPECT_EQ(window->Body().sliderAlphaBT->value(), 180);
    // The slider counts to 255 and the opacity to 1.0, so 180 becomes 180 / 255, about 0.706. The
    // tolerance covers rounding on the way.
    EXPECT_NEAR(window->windowOpacity(), 180.0 / 255, 0.01);
    EXPECT_EQ(window->Body().BackgroundColor(), QColor(10, 20, 30));
    // The blanks around the text are saved as typed but cut when it is loaded: "  보낼 말  " comes
    // back as "보낼 말". It is also selected, so the next key typed replaces the old draft.
    EXPECT_EQ(window->Body().edtChatText->toPlainText(), QStringLiteral("보낼 말"));
    EXPECT_EQ(window->Body().edtChatText->textCursor().selectedText(), QStringLiteral("보낼 말"));
}

TEST_F(ChatWindowRun, BrokenSavedSettingsOpenWithDefaults)
{
    // The four values are saved before Open() because the window picks them up as it opens. Each
    // is bad in its own way: a place off the screen, a word for a number, an unreadable colour and
    // a message of blanks, which is empty once trimmed.
    TChatHandler& store = Store(QStringLiteral("g-1"));
    store.SaveInfo(QStringLiteral("position"), QStringLiteral("9000,9000,400,650"));
    store.SaveInfo(QStringLiteral("alphablend"), QStringLiteral("opaque"));
    store.SaveInfo(QStringLiteral("bgcolor"), QStringLiteral("#zz"));
    store.SaveInfo(QStringLiteral("message"), QStringLiteral("   "));
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    EXPECT_EQ(window->geometry(), DefaultChatPlacement(QGuiApplication::primaryScreen()->geometry()));
    EXPECT_EQ(window->Body().sliderAlphaBT->value(), 255);
    EXPECT_EQ(window->Body().BackgroundColor(), QColor(204, 206, 214));
    EXPECT_TRUE(window->Body().edtChatText->toPlainText().isEmpty());
}

TEST_F(ChatWindowRun, ClosingFreesTheWindowAndKeepsTheUnsentText)
{
    // This window is not held in a unique_ptr, since close() has to free it and a second delete
    // would be an error. QPointer turns null when its object is destroyed, so it can be polled
    // without touching freed memory.
    QPointer<TfmChat> window = TfmChat::Create(Rooms, Program, QStringLiteral("g-1"), nullptr);
    window->show();
    window->Body().edtChatText->setPlainText(QStringLiteral("아직 안 보냄"));
    window->close();
    EXPECT_TRUE(WaitUntil([&window] { return window.isNull(); }));
    EXPECT_EQ(Store(QStringLiteral("g-1")).GetInfo(QStringLiteral("message")),
              QStringLiteral("아직 안 보냄"));
    // The registry has to forget the window as well, or a later lookup for the room would return a
    // dangling pointer.
    EXPECT_EQ(Rooms.FindChatWindow(QStringLiteral("g-1")), nullptr);
}

TEST_F(ChatWindowRun, EmptyRoomNoticeStaysAwayOnceClosed)
{
    {
        const std::unique_ptr<TfmChat> window = Open(QStringLiteral("r-1"));
        QWidget* notice = window->Body().pnlChatEmpty;
        window->ShowEmptyNotice();
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->geometry().topLeft(), QPoint(10, 70));
        auto* close = notice->findChild<QLabel*>(QStringLiteral("lbl_emptymsg_hide"));
        ASSERT_NE(close, nullptr);
        // A QLabel has no clicked signal, so the button release is sent by hand. The release alone
        // closes the notice; no press comes before it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(close, &release);
        EXPECT_TRUE(notice->isHidden());
    }
    // "0" is a text that ReadEmptyNoticeWanted takes as not wanted. That is why ShowEmptyNotice()
    // on the next window of this room leaves the notice hidden.
    EXPECT_EQ(Store(QStringLiteral("r-1")).GetInfo(QStringLiteral("info_chat_empty")), QStringLiteral("0"));
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("r-1"));
    window->ShowEmptyNotice();
    EXPECT_TRUE(window->Body().pnlChatEmpty->isHidden());
}

TEST_F(ChatWindowRun, LoadingIndicatorOnlyAfterASecond)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TChatViewBody& body = window->Body();
    // Opening the window has already started the delay. Stopping it before it runs out must cancel
    // it for good, and 1100 ms outlast the second after which the panel would have shown.
    EXPECT_TRUE(body.TimerLoading.isActive());
    body.StopLoading();
    RunEventsFor(1100ms);
    EXPECT_TRUE(body.pnlLoading->isHidden());
    body.StartLoading();
    EXPECT_TRUE(WaitUntil([&body] { return !body.pnlLoading->isHidden(); }));
    EXPECT_EQ(body.pnlLoading->geometry().center().y(), body.height() / 2 - 35 - 1);
    // Not an empty box: a picture that turns.
    const QImage first = body.imgLoading->Picture();
    EXPECT_GT(CountInkPixels(first), 50);
    // The earlier frame is kept as an image of its own to compare with. With a still picture the
    // wait would run out and fail.
    EXPECT_TRUE(WaitUntil([&body, &first] { return body.imgLoading->Picture() != first; }));
    SaveTestPicture(*body.pnlLoading, QStringLiteral("chat_window_loading"));
    // Stopping after the panel has appeared has to do two things: hide it and halt the animation,
    // which would otherwise keep running behind a hidden panel.
    body.StopLoading();
    EXPECT_TRUE(body.pnlLoading->isHidden());
    EXPECT_FALSE(body.ImageAniamator->Active());
}

TEST_F(ChatWindowRun, StaysOnTopWhenTheUserAskedForIt)
{
    // The setting is shared beyond a single window, so the guard switches it off again however the
    // test ends, and later tests start without it.
    const auto restore = qScopeGuard([] { SetStayOnTop(false); });
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop);
        SetStayOnTop(onTop);
        const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
        const auto flagged = [&window] { return bool(window->windowFlags() & Qt::WindowStaysOnTopHint); };
        // The flag may arrive only after Open() has returned, so it is waited for when it should
        // be there. When it should be absent it is checked at once.
        if (onTop)
            EXPECT_TRUE(WaitUntil(flagged));
        else
            EXPECT_FALSE(flagged());
    }
}

// The server's "max_msg_size" bounds the input box, however the text comes in.
TEST_F(ChatWindowRun, TheInputBoxHoldsNoMoreThanTheServersMessageSize)
{
    // The hook holds a reference to this variable, so the test can change the server's answer
    // between two windows. Left empty, it stands for a server without a limit, and 30000 applies.
    QString maxMsgSize;
    Program.ServerConfig = [&maxMsgSize](const QString& name) {
        return name == u"max_msg_size" ? maxMsgSize : QString();
    };
    // The clipboard takes ownership of the QMimeData, so each paste needs a new one from the heap
    // and nothing here deletes it. The Ctrl+V key then takes the same way through the input box as
    // a user's.
    const auto paste = [](TVqRichEditPlus* input, const QString& text) {
        auto* data = new QMimeData;
        data->setText(text);
        QApplication::clipboard()->setMimeData(data);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(input, &press);
    };
    {
        // Nine megabytes pasted: the box keeps the first 30000 characters and sends them.
        const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
        QStringList sent;
        QObject::connect(&window->Body(), &TChatViewBody::ChatTextSubmitted,
                         [&sent](const QString& text) { sent << text; });
        TVqRichEditPlus* input = window->Body().edtChatText;
        EXPECT_EQ(window->Body().MaxMsgSize(), 30000);
        const QString huge(9 * 1024 * 1024, u'가');
        paste(input, huge);
        const QString kept = input->toPlainText();
        EXPECT_EQ(kept.size(), 30000);
        EXPECT_TRUE(huge.startsWith(kept));
        window->Body().btnSend->Click();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].size(), 30000);
    }
    // The first window is gone by now; the limit of 10 is meant for the one opened next.
    maxMsgSize = QStringLiteral("10");
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    EXPECT_EQ(window->Body().MaxMsgSize(), 10);
    input->setPlainText(QStringLiteral("12345678"));
    input->moveCursor(QTextCursor::Start);
    // Eight characters leave room for two, so of "abcd" only "ab" goes in at the start, which
    // makes "ab12345678" with exactly ten.
    paste(input, QStringLiteral("abcd"));
    // What did not fit of the paste is left out; the text after the caret stays.
    EXPECT_EQ(input->toPlainText(), QStringLiteral("ab12345678"));
    // The box is full now, and a typed character has to be refused just as a pasted one is.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(input, &typed);
    EXPECT_EQ(input->toPlainText(), QStringLiteral("ab12345678"));
    // A character outside the basic plane is not cut in half.
    input->setPlainText(QStringLiteral("123456789"));
    // The emoji takes two UTF-16 units. Nine characters leave room for one, so 9 + 2 is over the
    // limit and neither unit goes in; a single one would be half a surrogate pair.
    input->moveCursor(QTextCursor::End);
    paste(input, QStringLiteral("😀"));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("123456789"));
}

TEST_F(ChatWindowRun, CtrlVPastesTextElseHandsOnAPicture)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    int pictures = 0;
    QObject::connect(window.get(), &TfmChat::PasteImage, [&pictures] { ++pictures; });
    const auto pasteWith = [input](QMimeData* data) {
        QApplication::clipboard()->setMimeData(data);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QApplication::sendEvent(input, &press);
    };
    auto* text = new QMimeData;
    text->setText(QStringLiteral(" 붙여 넣기 "));
    // Text with something besides blanks goes in whole, its leading and trailing blanks included,
    // and no picture is reported.
    pasteWith(text);
    EXPECT_EQ(input->toPlainText(), QStringLiteral(" 붙여 넣기 "));
    EXPECT_EQ(pictures, 0);

    // Text of nothing but blanks counts as no text. The picture beside it is then handed on
    // through PasteImage, and the box stays as it was.
    auto* blanksAndPicture = new QMimeData;
    blanksAndPicture->setText(QStringLiteral("   "));
    blanksAndPicture->setImageData(QImage(4, 4, QImage::Format_RGB32));
    pasteWith(blanksAndPicture);
    EXPECT_EQ(input->toPlainText(), QStringLiteral(" 붙여 넣기 "));
    EXPECT_EQ(pictures, 1);
}

// Dropped files reach the view's upload wherever they land, the input box
// included: regular local files only, in their order, and none while the view
// refuses them. A room that takes pictures only refuses the PDF among them.
TEST_F(ChatWindowRun, DroppedFilesAreTakenOnlyAsRegularLocalFiles)
{
    QStringList dialogs;
    // A modal dialog would wait for a user, so the presenter notes its text and answers mrOk at
    // once.
    SetDialogPresenter([&dialogs](TfmDialog& dialog) {
        dialogs << dialog.MessageText();
        return static_cast<int>(mrOk);
    });
    // The presenter refers to the local list of texts. The guard is declared after that list, so
    // it removes the presenter while the list still exists.
    const auto noPresenter = qScopeGuard([] { SetDialogPresenter({}); });
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TChatViewBody& body = window->Body();
    QList<QStringList> drops;
    QObject::connect(&body, &TChatViewBody::FilesDropped,
                     [&drops](const QStringList& paths) { drops << paths; });
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("사진.png"));
    const QString second = folder.filePath(QStringLiteral("report.pdf"));
    for (const QString& path : {first, second}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Two of the six URLs are regular local files. The folder, the missing file, the web address
    // and the device are left out without disturbing the order, so report.pdf stays ahead of
    // 사진.png.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(second), QUrl::fromLocalFile(folder.path()),
                  QUrl::fromLocalFile(folder.filePath(QStringLiteral("gone.txt"))),
                  QUrl(QStringLiteral("https://example.com/a.png")),
                  QUrl::fromLocalFile(QStringLiteral("/dev/null")), QUrl::fromLocalFile(first)});
    // Enter and drop are both sent by hand, so the drop arrives even if the enter was refused; the
    // return value tells which it was. The events do not own the mime data, which lets one object
    // on the stack serve them all.
    const auto drop = [&data](QWidget* target) {
        const QPointF at = QRectF(target->rect()).center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return enter.isAccepted();
    };
    EXPECT_TRUE(drop(&body));
    // A text edit receives its drops on the viewport, so that is the target here. The box would by
    // itself insert the dropped URLs as text, hence the check that it stays empty.
    EXPECT_TRUE(drop(body.edtChatText->viewport()));
    EXPECT_EQ(body.edtChatText->toPlainText(), QString());
    EXPECT_EQ(drops, (QList<QStringList>{{second, first}, {second, first}}));
    // The PDF is in both drops, so each brings one refusal. No upload is running afterwards, not
    // even for the picture that came with it.
    EXPECT_EQ(dialogs, (QStringList(2, QStringLiteral("이미지 파일만 전송가능합니다."))));
    EXPECT_FALSE(window->Core().Upload().IsFileUploading());

    drops.clear();
    // The drop is still sent after the refused enter, and even then FilesDropped must not fire.
    body.setAcceptDrops(false);
    EXPECT_FALSE(drop(&body));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(ChatWindowRun, SendButtonHandsTheTextOn)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    QStringList sent;
    QObject::connect(&window->Body(), &TChatViewBody::ChatTextSubmitted,
                     [&sent](const QString& text) { sent << text; });
    window->Body().edtChatText->setPlainText(QStringLiteral("안녕"));
    window->Body().btnSend->Click();
    EXPECT_EQ(sent, QStringList{QStringLiteral("안녕")});
}

TEST_F(ChatWindowRun, PicturesOfAnEmptyOneToOneRoomAndAGroupRoom)
{
    // The three windows stay open together until the end of the test, one for each room, and share
    // one registry.
    const std::unique_ptr<TfmChat> single = Open(QStringLiteral("r-1"));
    single->ShowEmptyNotice();
    EXPECT_FALSE(SaveTestPicture(*single, QStringLiteral("chat_window_empty_1to1")).isEmpty());
    const std::unique_ptr<TfmChat> group = Open(QStringLiteral("c-1"));
    EXPECT_FALSE(SaveTestPicture(*group, QStringLiteral("chat_window_channel")).isEmpty());
    const std::unique_ptr<TfmChat> study = Open(QStringLiteral("g-1"));
    EXPECT_FALSE(SaveTestPicture(*study, QStringLiteral("chat_window_group")).isEmpty());
}

TEST_F(ChatWindowRun, TheFactoryMakesChatWindowsBoundToTheRegistry)
{
    TChatViewFactory factory(Rooms, Program);
    // The factory returns a plain pointer to the view, so the test has to release the window
    // itself with FreeChatWindow. The registry must return that same view for the room.
    IChatView* view = factory.CreateChatWindow(QStringLiteral("g-1"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->RoomID(), QStringLiteral("g-1"));
    EXPECT_EQ(Rooms.FindChatWindow(QStringLiteral("g-1")), view);
    FreeChatWindow(*view);

    // A window made from users has no room ID yet. It keeps the users as people to invite, here
    // "u7".
    IChatView* chat =
        factory.CreateChatWindowFromUsers(UsersOf({{QStringLiteral("u7"), QStringLiteral("지민")}}));
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->RoomID().isEmpty());
    EXPECT_EQ(chat->GetInviteUserIDs(), QStringLiteral("u7"));
    FreeChatWindow(*chat);
}

TEST_F(ChatWindowRun, TheSyllableStillBeingComposedGoesWithTheMessage)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    QStringList sent;
    QObject::connect(&window->Body(), &TChatViewBody::ChatTextSubmitted,
                     [&sent](const QString& text) { sent << text; });
    TVqRichEditPlus* input = window->Body().edtChatText;
    input->setPlainText(QStringLiteral("안녕하세"));
    input->moveCursor(QTextCursor::End);
    // Text under composition belongs to the input method and is not yet part of toPlainText(), so
    // reading the box alone would send "안녕하세". Sending has to take in the open syllable first,
    // giving "안녕하세요", and leave no composition behind.
    QInputMethodEvent composing(QStringLiteral("요"), {});
    QApplication::sendEvent(input, &composing);
    ASSERT_EQ(input->Composition(), QStringLiteral("요"));
    window->Body().btnSend->Click();
    EXPECT_EQ(sent, QStringList{QStringLiteral("안녕하세요")});
    EXPECT_TRUE(input->Composition().isEmpty());
}

TEST_F(ChatWindowRun, EnterSendsAndShiftEnterBreaksTheLine)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    QStringList sent;
    QObject::connect(&window->Body(), &TChatViewBody::ChatTextSubmitted,
                     [&sent](const QString& text) { sent << text; });
    TVqRichEditPlus* input = window->Body().edtChatText;
    const auto press = [input](Qt::KeyboardModifiers modifiers, int key = Qt::Key_Return) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(input, &event);
    };
    press(Qt::NoModifier);
    EXPECT_TRUE(sent.isEmpty()) << "an empty box sends nothing";
    input->setPlainText(QStringLiteral("첫 줄"));
    input->moveCursor(QTextCursor::End);
    press(Qt::ShiftModifier);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(input->toPlainText(), QStringLiteral("첫 줄\n"));
    // The line break goes out as CR LF.
    input->insertPlainText(QStringLiteral("둘째 줄"));
    press(Qt::NoModifier);
    EXPECT_EQ(sent, QStringList{QStringLiteral("첫 줄\r\n둘째 줄")});
    sent.clear();
    // Key_Enter is the keypad's key, while press() sends Key_Return by default; both must send.
    // Ctrl and Alt do not hold the message back, as only Shift asks for a line break. The text is
    // set anew in each round because an empty box sends nothing.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier)}) {
        input->setPlainText(QStringLiteral("보낼 말"));
        press(modifiers, Qt::Key_Enter);
    }
    EXPECT_EQ(sent.size(), 3);
}

namespace {

// Types the text into the widget key by key, as a keyboard would.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // A Korean syllable has no Qt key code, so the key is 0 and the event's text carries the
        // character. Only "@" gets its code.
        QKeyEvent press(QEvent::KeyPress, c == u'@' ? Qt::Key_At : 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

TEST_F(ChatWindowRun, AChosenMemberReplacesWhatWasTypedAndGoesWithTheMessage)
{
    QStringList sent;
    Rooms.Hooks().SendCommand = [&sent](qint32, qint32 ptc, const QByteArray& params) {
        if (ptc == PTC_IMS_CHAT_SEND_MSG)
            sent << QString::fromUtf8(params);
    };
    // Program gets the same function, so a message is recorded whichever of the two sends it.
    Program.SendCommand = Rooms.Hooks().SendCommand;
    for (const QString& roomId : {QStringLiteral("r-1"), QStringLiteral("g-1")}) {
        SCOPED_TRACE(roomId.toStdString());
        const std::unique_ptr<TfmChat> window = Open(roomId);
        TVqRichEditPlus* input = window->Body().edtChatText;
        input->setFocus();
        input->setPlainText(QStringLiteral("안녕 "));
        input->moveCursor(QTextCursor::End);
        // "안녕 " is three characters long, so the "@" stands at index 3, and SelStart() reports
        // that place. In the 1:1 room it stays at -1, which means no mention has been started.
        typeText(input, QStringLiteral("@민"));
        // A 1:1 room mentions nobody.
        EXPECT_EQ(window->Core().Mentions().SelStart(), roomId == u"g-1" ? 3 : -1);
    }
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    TChatMentions& mentions = window->Core().Mentions();
    input->setPlainText(QStringLiteral("안녕 "));
    input->moveCursor(QTextCursor::End);
    typeText(input, QStringLiteral("@민"));
    // This call takes the place of a choice in the picker. It replaces the typed "@민" with the
    // full name and puts a blank after it.
    mentions.AddUserTag(*input, QStringLiteral("u1"), QStringLiteral("민준"));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("안녕 @민준 "));
    // charFormat() describes the character before the cursor. Position 5 looks at 민 inside "@민준",
    // position 7 at the blank behind the name. That blank must not be bold, or the text typed
    // after it would be bold too.
    QTextCursor name(input->document());
    name.setPosition(5);
    EXPECT_EQ(name.charFormat().fontWeight(), QFont::Bold);
    name.setPosition(7);
    EXPECT_NE(name.charFormat().fontWeight(), QFont::Bold);

    // 민 is mentioned and deleted again: "@민" then stands only inside "@민준".
    typeText(input, QStringLiteral("@"));
    mentions.AddUserTag(*input, QStringLiteral("u2"), QStringLiteral("민"));
    // The three characters are "@민" and its blank. Only the text is removed here, so sending has
    // to notice that u2 is no longer mentioned; a plain search for "@민" would still find it within
    // "@민준".
    QTextCursor tail = input->textCursor();
    tail.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
    tail.removeSelectedText();
    typeText(input, QStringLiteral("그리고 @"));
    mentions.AddUserTag(*input, QStringLiteral("u3"), QStringLiteral("서연"));
    window->Body().btnSend->Click();
    ASSERT_EQ(sent.size(), 1);
    // The message is JSON held in a string of the outer JSON, so its quotes arrive with
    // backslashes. The raw string literal matches them as they stand.
    EXPECT_TRUE(sent[0].contains(QStringLiteral(R"(\"tagNm\":\"@민준\",\"userId\":\"u1\")")))
        << sent[0].toStdString();
    EXPECT_TRUE(sent[0].contains(QStringLiteral(R"(\"tagNm\":\"@서연\",\"userId\":\"u3\")")));
    EXPECT_FALSE(sent[0].contains(QStringLiteral("u2")));
}

TEST_F(ChatWindowRun, TheInputMenuEditsTheSelectionAndPastesTextOnly)
{
    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    TChatInputMenu& menu = *window->Body().InputMenu;
    // The states come in the order Cut, Copy, Paste, Delete, Select all, which is how the expected
    // lists below are to be read.
    const auto enabled = [&menu] {
        return QList<bool>{menu.N_popmEdtMenu_Cut->isEnabled(), menu.N_popmEdtMenu_Copy->isEnabled(),
                           menu.N_popmEdtMenu_Paste->isEnabled(), menu.N_popmEdtMenu_Delete->isEnabled(),
                           menu.N_popmEdtMenu_SelAll->isEnabled()};
    };
    input->setPlainText(QStringLiteral("삼성전자 매수"));
    // The popup is run again whenever the selection has changed and before the states are read.
    // Without a selection only Paste and Select all are on; the test has put nothing on the
    // clipboard at this point.
    menu.popmEdtMenuPopup();
    EXPECT_EQ(enabled(), (QList<bool>{false, false, true, false, true}));

    menu.N_popmEdtMenu_SelAll->trigger();
    menu.popmEdtMenuPopup();
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true, true, true}));
    menu.N_popmEdtMenu_Copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("삼성전자 매수"));
    menu.N_popmEdtMenu_Delete->trigger();
    EXPECT_TRUE(input->toPlainText().isEmpty());

    // The clipboard offers the same words as HTML and as plain text, and the menu must take the
    // plain form. Bold that slipped through would show up in toHtml() as font-weight:700.
    auto* rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b>굵은</b> 글"));
    rich->setText(QStringLiteral("굵은 글"));
    QApplication::clipboard()->setMimeData(rich);
    menu.N_popmEdtMenu_Paste->trigger();
    EXPECT_EQ(input->toPlainText(), QStringLiteral("굵은 글"));
    EXPECT_FALSE(input->toHtml().contains(QStringLiteral("font-weight:700")));

    menu.N_popmEdtMenu_SelAll->trigger();
    menu.N_popmEdtMenu_Cut->trigger();
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("굵은 글"));
}

namespace {

// Press and release are both sent, so that a handler on either one sees the complete keystroke.
void pressKey(QWidget* widget, int key, const QString& text = QString(),
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Qt's letter keys follow the alphabet from Key_A, so 's' gives Key_A + 18, which is Key_S. This
// holds for "@" and the letters a to z only; the event's text keeps the letter as written.
void typeLetters(QWidget* widget, const QString& letters)
{
    for (const QChar c : letters)
        pressKey(widget, c == u'@' ? Qt::Key_At : Qt::Key_A + (c.toUpper().unicode() - u'A'), QString(c));
}

// Returns the names in list order, and an empty list while no picker is open, so a test can poll
// it as the picker comes and goes. The cast relies on the list holding TTagUserItem objects only.
QStringList pickerNames()
{
    QStringList names;
    if (TfmTagUserList* picker = TagUserList())
        for (int index = 0; index < picker->List().Items().Count(); ++index)
            names << static_cast<TTagUserItem*>(picker->List().Items()[index])->User().UserName();
    return names;
}

} // namespace

// "@" opens the picker in a group room only; typing narrows it, the arrows
// move its highlight, Enter takes the highlighted member; Left, a deleted "@"
// and Esc close it without a mention.
TEST_F(ChatWindowRun, TheMentionPickerFollowsTheKeysOfTheInputBox)
{
    // The members are saved and loaded before the window opens, so that the picker has names to
    // offer.
    TChatHandler& store = Store(QStringLiteral("g-1"));
    for (const auto& [id, name] : {std::pair{"u1", "minjun"}, {"u2", "minseo"}, {"u3", "seoyeon"}})
        store.SaveMember(TVqJson()
                             .Put("userId", QString::fromLatin1(id))
                             .Put("userName", QString::fromLatin1(name))
                             .JSON());
    store.LoadUserData();
    const std::unique_ptr<TfmChat> single = Open(QStringLiteral("r-1"));
    typeLetters(single->Body().edtChatText, QStringLiteral("@"));
    EXPECT_EQ(TagUserList(), nullptr);

    const std::unique_ptr<TfmChat> window = Open(QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    input->setPlainText(QStringLiteral("hi "));
    input->moveCursor(QTextCursor::End);
    typeLetters(input, QStringLiteral("@mi"));
    ASSERT_NE(TagUserList(), nullptr);
    // The cast to the interface type matters when the pointers are compared, as a base class can
    // sit at another address than the whole object.
    EXPECT_EQ(TagUserList()->ChatForm(), static_cast<ITagUserChatForm*>(window.get()));
    ASSERT_TRUE(WaitUntil([] {
        return pickerNames() == QStringList{"minjun", "minseo"};
    })) << pickerNames().join(u',').toStdString();
    // The highlight starts on minjun, and Down moves it to minseo. Enter then turns "hi @mi" into
    // "hi @minseo " instead of sending the message.
    pressKey(input, Qt::Key_Down);
    pressKey(input, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(input->toPlainText(), QStringLiteral("hi @minseo "));
    EXPECT_TRUE(WaitUntil([] { return TagUserList() == nullptr; }));

    // The offscreen platform activates the picker when it shows; the user's
    // window is the active one again before they type on.
    const auto backToTheWindow = [&window] {
        window->activateWindow();
        ASSERT_TRUE(WaitUntil([&window] { return window->isActiveWindow(); }));
        RunEventsFor(std::chrono::milliseconds(20));
    };
    backToTheWindow();
    // A match may lie anywhere in the name: "s" finds minseo as well as seoyeon and leaves out
    // minjun.
    typeLetters(input, QStringLiteral("@s"));
    ASSERT_TRUE(WaitUntil([] { return pickerNames() == QStringList{"minseo", "seoyeon"}; }));
    pressKey(input, Qt::Key_Backspace);
    EXPECT_NE(TagUserList(), nullptr) << "the \"@\" still stands";
    // This second Backspace removes the "@" itself; the first took only the "s".
    pressKey(input, Qt::Key_Backspace);
    EXPECT_TRUE(WaitUntil([] { return TagUserList() == nullptr; }));

    backToTheWindow();
    typeLetters(input, QStringLiteral("@"));
    const int caret = input->textCursor().position();
    pressKey(input, Qt::Key_Left);
    EXPECT_TRUE(WaitUntil([] { return TagUserList() == nullptr; }));
    EXPECT_EQ(input->textCursor().position(), caret) << "the key closing the picker does not move the caret";

    backToTheWindow();
    typeLetters(input, QStringLiteral("@"));
    // OnEscape() clears canClose when the key was used up on closing the picker. It is set to true
    // again before the second call, which finds no picker and leaves it alone, so the window may
    // close. The wait in between makes sure the picker has gone by then.
    bool canClose = true;
    window->OnEscape(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_TRUE(WaitUntil([] { return TagUserList() == nullptr; }));
    canClose = true;
    window->OnEscape(canClose);
    EXPECT_TRUE(canClose);
}
