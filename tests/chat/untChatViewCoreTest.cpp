/*
 * Drives real chat windows over the history kit's room store and checks what they show, send and
 * paint. A test usually stores messages first, makes a window, opens the room, then feeds server
 * packets, key presses or clicks and compares the outcome. Rows are compared through a short text
 * form of the list, requests through what the kit recorded in Sent, and painting through pixels
 * grabbed from the list. A second fixture adds cached photos in flat colours, so that a single
 * pixel tells whose photo was drawn. Tests that go through several cases in one room close the
 * window and wipe the room's history between turns.
 */
#include "EventWait.h"
#include "PhotoCacheFill.h"
#include "TestPictures.h"
#include "VqButton.h"
#include "VqRichEditPlus.h"
#include "untCBListControl.h"
#include "untChat.h"
#include "untChatHistoryTestKit.h"
#include "untChatItem.h"
#include "untChatItemPainter.h"
#include "untChatLayout.h"
#include "untChatRoomPicture.h"
#include "untChatView.h"
#include "untListPictures.h"
#include "untPhotoControl.h"
#include "untProperties.h"
#include "untToast.h"
#include "untVqJSON.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>

#include <chrono>
#include <memory>
#include <vector>

using namespace chat_history_test;
using namespace std::chrono_literals;

namespace {

// A chat window over the registry and room store of the history kit; the
// program's requests land in Sent.
class ChatViewCoreRun : public ChatHistoryRun
{
protected:
    ChatViewCoreRun()
    {
        // The window gets the same send hook as the room store, so requests from either side end
        // up in one list and can be counted together.
        Program.SendCommand = Rooms.Hooks().SendCommand;
        // Config is looked up at each call, not copied here, so a test can change a setting after
        // the fixture is built and the next lookup sees it.
        Program.ServerConfig = [this](const QString& name) { return Config.value(name); };
    }

    // Tests can read row positions and grab pixels as soon as this returns, because it waits for
    // activation and for the list's timer to stop. A timeout is recorded as a failure, but the
    // window is still returned and the test goes on.
    std::unique_ptr<TfmChat> Window(const QString& roomId)
    {
        std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, roomId, nullptr));
        // The unique_ptr owns the window. If closing also deleted it, the pointer would free it a
        // second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        // Shown and active, with the list laid out where the bars leave it.
        EXPECT_TRUE(WaitUntil(
            [&window] { return window->isActiveWindow() && !window->Body().TimerListControl.isActive(); }));
        return window;
    }

    // The list's rows as the kit describes the model's.
    static QStringList ListRows(TfmChat& window)
    {
        // Gives one entry per row, top to bottom: "D " and the day key for a date line, "R" for an
        // action line, "#" and the cId for other messages. A row without data becomes "?", so it
        // shows up in a failed comparison instead of crashing.
        QStringList rows;
        const TCBListItems& items = window.Body().ChatListControl->Items();
        for (int index = 0; index < items.Count(); ++index) {
            // The cast is unchecked: it relies on the list holding nothing but TCBChatItem rows.
            const TChatData* data = static_cast<TCBChatItem*>(items[index])->ChatData();
            if (!data)
                rows << QStringLiteral("?");
            else if (data->MessageType == TMessageType::DateLine)
                rows << QStringLiteral("D ") + data->DateKey();
            else if (data->MessageType == TMessageType::ActionLine)
                rows << QStringLiteral("R");
            else
                rows << QStringLiteral("#%1").arg(data->cId);
        }
        return rows;
    }

    // Returns the recorded requests that begin with the prefix, in the order they were sent.
    // Callers end the prefix with a space so that one command code does not match a longer code
    // starting with the same digits.
    QStringList SentWith(const QString& prefix) const
    {
        QStringList requests;
        for (const QString& request : Sent) {
            if (request.startsWith(prefix))
                requests << request;
        }
        return requests;
    }

    // Handed to each window when it is made. Tests may replace single hooks, such as Directory,
    // before they make the window.
    TChatRoomStateHooks Program;
};

} // namespace

TEST_F(ChatViewCoreRun, StoredMessagesShowAsRowsInOrderUnderTheirDays)
{
    // Messages 1 and 2 get an explicit earlier day, while 3 and 4 keep the kit's default day,
    // 2024-05-02. The history therefore crosses one day boundary.
    std::vector<TMsg> messages = Messages(1, 2, QStringLiteral("2024-05-01"));
    for (const TMsg& message : Messages(3, 4))
        messages.push_back(message);
    Store(QStringLiteral("g-1"), messages);
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    // Four messages over two days make six rows, since each day puts one divider above its first
    // message.
    EXPECT_EQ(ListRows(*window),
              (QStringList{QStringLiteral("D 2024-05-01"), QStringLiteral("#1"), QStringLiteral("#2"),
                           QStringLiteral("D 2024-05-02"), QStringLiteral("#3"), QStringLiteral("#4")}));
    const TCBListItems& items = window->Body().ChatListControl->Items();
    // Rows that were never measured would still pass the comparison of texts above, so the
    // calculated state is checked for the dividers as well as the messages.
    for (int index = 0; index < items.Count(); ++index)
        EXPECT_TRUE(static_cast<TCBChatItem*>(items[index])->IsInitCalc()) << index;
    EXPECT_TRUE(window->Body().ChatListControl->isLastVisible());
    SaveTestPicture(*window, QStringLiteral("chat-window-stored-messages"));
}

TEST_F(ChatViewCoreRun, StoredMessagesShowBeforeTheServerAnswersAndTheRequestStillGoesOut)
{
    Store(QStringLiteral("g-1"), Messages(1, 3));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    const QStringList stored{QStringLiteral("D 2024-05-02"), QStringLiteral("#1"), QStringLiteral("#2"),
                             QStringLiteral("#3")};
    // Compared before Open is called, so these rows come from the local store and not from an
    // answer to the history request.
    EXPECT_EQ(ListRows(*window), stored);
    Open(*window, QStringLiteral("g-1"));
    // The prefix is the command code in hexadecimal with a space after it. A count of exactly one
    // catches both a request skipped because stored messages were there and a request sent twice.
    EXPECT_EQ(SentWith(QStringLiteral("0x%1 ").arg(PTC_IMS_CHAT_LIST, 0, 16)).size(), 1);
    // The same list again after opening: the stored rows are neither doubled nor dropped.
    EXPECT_EQ(ListRows(*window), stored);
}

TEST_F(ChatViewCoreRun, PushedMessageAddsARowAtTheBottom)
{
    Store(QStringLiteral("g-1"), Messages(1, 20));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    // Apart from the Cid the message keeps its defaults, so it falls on the same day as the stored
    // ones and brings no divider of its own.
    TMsg pushed;
    pushed.Cid = 21;
    Push(QStringLiteral("g-1"), pushed);
    const QStringList rows = ListRows(*window);
    // One divider, 20 stored messages and the pushed one make 22. The assertion also guards the
    // indexing from the end further down.
    ASSERT_EQ(rows.size(), 22);
    EXPECT_EQ(rows.first(), QStringLiteral("D 2024-05-02"));
    EXPECT_EQ(rows.last(), QStringLiteral("#21"));
    EXPECT_EQ(rows[rows.size() - 2], QStringLiteral("#20"));
    EXPECT_TRUE(window->Body().ChatListControl->isLastVisible());
}

// Ctrl+C on the list copies the text selected in the selected row; without a
// selection the clipboard keeps what it held.
TEST_F(ChatViewCoreRun, CtrlCCopiesTheSelectedTextOfARow)
{
    Store(QStringLiteral("g-1"), Messages(1, 3));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TCBListControl& list = *window->Body().ChatListControl;
    // The last row is message 3. The reference stays usable as long as the list keeps this item,
    // and nothing below adds or removes messages.
    auto& row = static_cast<TCBChatItem&>(*list.Items()[list.Items().Count() - 1]);
    // The key press goes straight to the list, so the result does not depend on which widget has
    // the focus.
    const auto copy = [&list] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
        QApplication::sendEvent(&list, &press);
    };
    // The clipboard is shared by the whole application, so a known text is put there first.
    // Finding it unchanged afterwards shows that copying without a selection wrote nothing.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy();
    EXPECT_EQ(QApplication::clipboard()->text(), u"before");

    list.SetSelectItem(&row);
    // Dragging from the top left corner to 10 pixels below the row's bottom edge takes in all of
    // its lines.
    row.SelText(QPoint(0, 0), QPoint(row.VWidth(), row.VHeight() + 10));
    // Stops here if nothing got selected, so that a failed selection is not mistaken for a failed
    // copy.
    ASSERT_FALSE(row.SelectedText().isEmpty());
    copy();
    EXPECT_EQ(QApplication::clipboard()->text(), row.SelectedText());
    EXPECT_TRUE(row.SelectedText().contains(QStringLiteral("message 3")));
}

TEST_F(ChatViewCoreRun, SendButtonPutsTheMessageOutAndEmptiesTheInput)
{
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TVqRichEditPlus* input = window->Body().edtChatText;
    ASSERT_TRUE(input->isEnabled());

    // The empty case comes first, while no message has been sent. The exact count of one further
    // down then covers both clicks.
    input->clear();
    window->Body().btnSend->Click();
    EXPECT_TRUE(SentWith(QStringLiteral("0x50002 ")).isEmpty());

    input->setPlainText(QStringLiteral("안녕하세요"));
    window->Body().btnSend->Click();
    // The prefix "0x50002 " is 8 characters long, so mid(8) below leaves just the JSON body of the
    // request.
    const QStringList sent = SentWith(QStringLiteral("0x50002 "));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(JsonTextValue(sent.first().mid(8), "roomId"), QStringLiteral("g-1"));
    EXPECT_TRUE(sent.first().contains(QStringLiteral("안녕하세요")));
    EXPECT_TRUE(input->toPlainText().isEmpty());
}

TEST_F(ChatViewCoreRun, ActivatingTheWindowMarksTheLastMessageRead)
{
    Store(QStringLiteral("g-1"), Messages(1, 3));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Made directly and not through Window(), which waits until the window is active. This test
    // needs it to stay inactive at first.
    const std::unique_ptr<TfmChat> window(TfmChat::Create(Rooms, Program, QStringLiteral("g-1"), nullptr));
    // Without this attribute show() could activate the window, and the message would be marked
    // read before the first check.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    Open(*window, QStringLiteral("g-1"));
    // Behind another window nothing is marked.
    EXPECT_TRUE(ReadMarks().isEmpty());

    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(WaitUntil([&window] { return window->isActiveWindow(); }));
    // Three messages are stored but one mark is expected, carrying the last Cid, 3. Marking each
    // message by itself would fail here.
    EXPECT_EQ(ReadMarks(), QStringList{Mark(QStringLiteral("g-1"), 3)});
    // The room's row in the room list stops blinking.
    EXPECT_EQ(Views.Tile.Calls, QStringList{QStringLiteral("stop g-1")});
}

TEST_F(ChatViewCoreRun, AGroupMessageKeepsItsHintLineWhenItsUnreadCountChanges)
{
    TMsg group;
    group.Cid = 1;
    group.MessageType = QStringLiteral("20");
    Store(QStringLiteral("g-1"), {group});
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    // These entries set the unread count: "me" and u1 have read up to message 1 while u2 stands at
    // 0, so one reader is missing and the row must show 1.
    Open(*window, QStringLiteral("g-1"),
         QStringLiteral(R"({"userId":"me","start_cid":"1","last_read_cid":"1"},)"
                        R"({"userId":"u1","start_cid":"1","last_read_cid":"1"},)"
                        R"({"userId":"u2","start_cid":"1","last_read_cid":"0"})"));
    const TCBListItems& items = window->Body().ChatListControl->Items();
    const auto* row = static_cast<TCBChatItem*>(items.Last());
    const QString hint = QStringLiteral("\r\n[모바일에서 확인하세요.]");
    ASSERT_EQ(row->State().MessageText, group.Text() + hint);
    ASSERT_EQ(row->State().UnreadCount, 1);
    // Kept to compare after the update. A row measured again without the hint's extra line would
    // come out with another height.
    const int height = row->VHeight();

    // u2 reads it: the row takes its new count.
    Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_RECV_READ,
                            QStringLiteral(R"({"roomId":"g-1","params":{"roomId":"g-1","userId":"u2",)"
                                           R"("start_cid":"1","last_read_cid":"1"}})")));
    // The row is fetched from the list again, so the checks hold whether the update changed the
    // item in place or put a new one there.
    row = static_cast<TCBChatItem*>(items.Last());
    EXPECT_EQ(row->State().UnreadCount, 0);
    EXPECT_EQ(row->State().MessageText, group.Text() + hint);
    EXPECT_EQ(row->VHeight(), height);
}

namespace {

// Rows of the room "g-1" with a photo cache below the data root: the members
// u1 to u3 have photos of one colour each, u4 has none.
class ChatViewPhotosRun : public ChatViewCoreRun
{
protected:
    // The colour expected behind the rows when no room colour has been chosen. It is used both for
    // the masked photo corners and as the ground under the expected default picture.
    static constexpr QRgb ViewBackground = qRgb(204, 206, 214);

    ChatViewPhotosRun()
    {
        // The cache is opened before the loop puts photos into it. Colors and Photos are both
        // constructed by the time this body runs.
        Photos.OpenCacheDB(true);
        for (const auto& [userId, color] : Colors)
            PutPhoto(userId, color);
    }

    void PutPhoto(const QString& userId, QRgb color) { PutCachedPhoto(Photos, userId, color); }

    // Stored messages with these texts from these senders, then the room opens with
    // its four members.
    std::unique_ptr<TfmChat> OpenRoom(const std::vector<std::pair<QString, QString>>& messages)
    {
        TChatHandler& store = Store(QStringLiteral("g-1"));
        // Ids count up from 1 in the order given, so the rows appear in the order of the caller's
        // list.
        qint64 cid = 0;
        for (const auto& [sender, text] : messages) {
            TMsg message;
            message.Cid = ++cid;
            message.Sender = sender;
            TChatData record = message.Record(QStringLiteral("g-1"));
            // The record is built with the kit's defaults and then gets the caller's text, which
            // RowOf later uses to find the row.
            record.MessageText = text;
            EXPECT_TRUE(store.InsertMessage(record));
        }
        std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
        // The member list holds me, u1, u2 and u3. A sender such as u4 can have messages here
        // without being a member. The packet is delivered after the window is made, so the open
        // window has to take up the change.
        Rooms.OnPacket(PacketOf(
            PTC_IMS_CHATROOM_INFO,
            QStringLiteral(R"({"result":"success","roomId":"g-1","usercount":4,"users":[)"
                           R"({"userId":"me","userName":"나"},{"userId":"u1","userName":"민준"},)"
                           R"({"userId":"u2","userName":"서연"},{"userId":"u3","userName":"지우"}],)"
                           R"("readdata":[],"params":{"roomMember":[{"userid":"me"},{"userid":"u1"},)"
                           R"({"userid":"u2"},{"userid":"u3"}]}})")));
        History(QStringLiteral("g-1"), 0);
        return window;
    }

    // The row of the message with this text.
    static const TCBChatItem& RowOf(TfmChat& window, const QString& text)
    {
        const TCBListItems& items = window.Body().ChatListControl->Items();
        for (int index = 0; index < items.Count(); ++index) {
            const auto* row = static_cast<const TCBChatItem*>(items[index]);
            // Rows without data are skipped before their state is compared. If two messages share
            // a text the upper one is returned, so tests give each message its own text.
            if (row->ChatData() && row->State().MessageText == text)
                return *row;
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, and a reference
        // has to be returned. The last row stands in, so later checks may fail as well; this
        // message names the cause.
        ADD_FAILURE() << "no row " << text.toStdString();
        return *static_cast<const TCBChatItem*>(items.Last());
    }

    // The order matters: tests take Colors[0] for u1, Colors[1] for u2 and Colors[2] for u3.
    const std::vector<std::pair<QString, QRgb>> Colors{{QStringLiteral("u1"), qRgb(240, 120, 60)},
                                                       {QStringLiteral("u2"), qRgb(60, 170, 90)},
                                                       {QStringLiteral("u3"), qRgb(80, 110, 220)}};
    TPhotoControl Photos;
};

} // namespace

// The room information keeps the member list, so the header draws the members' photos.
TEST_F(ChatViewPhotosRun, AGroupRoomsHeaderShowsItsMembers)
{
    // No messages are needed, because the header depends on the room information packet alone.
    const std::unique_ptr<TfmChat> window = OpenRoom({});
    const QImage header = window->Body().imgMoreMyProfile->Picture();
    EXPECT_NE(header, GetProfileImage(2));
    // The expected member list is separated by tabs and leaves out "me": the header shows the
    // other three members.
    TRoomPictureRequest members{1, QStringLiteral("g-1"), QString(), true, QStringLiteral("u1\tu2\tu3")};
    // The expected picture comes from the drawing function itself, so equality shows that the
    // header asked for the right members. The pixels below check separately that each photo lands
    // in its place.
    EXPECT_EQ(header, ChatRoomPicture(members, CachedPhoto));
    // Three members: the first at the top left, the second beside it, the third below.
    EXPECT_EQ(header.pixel(10, 10), Colors[0].second);
    EXPECT_EQ(header.pixel(36, 10), Colors[1].second);
    EXPECT_EQ(header.pixel(22, 34), Colors[2].second);
}

TEST_F(ChatViewPhotosRun, OthersRowsShowTheirRoundPhotoOrTheDefaultPicture)
{
    const std::unique_ptr<TfmChat> window =
        OpenRoom({{QStringLiteral("u1"), QStringLiteral("오늘 회의는 세 시에 시작합니다.")},
                  {QStringLiteral("u2"), QStringLiteral("자료는 공유 폴더에 올려 두었어요.")},
                  {QStringLiteral("me"), QStringLiteral("네, 확인했습니다. 감사합니다!")},
                  {QStringLiteral("u3"), QStringLiteral("가나다라마바사아자차카타파하")},
                  {QStringLiteral("u4"), QStringLiteral("사진이 없는 사람의 말")}});
    TCBListControl& list = *window->Body().ChatListControl;
    const QImage shown = list.viewport()->grab().toImage();
    // A row's rectangles are relative to the row. Adding the row's left and top turns them into
    // positions in the grabbed viewport.
    const auto photoBox = [](const TCBChatItem& row) {
        return row.Rects(ChatRegion::Photo).translated(row.VLeft(), row.VTop());
    };
    const QRect photo = photoBox(RowOf(*window, QStringLiteral("오늘 회의는 세 시에 시작합니다.")));
    EXPECT_EQ(shown.pixel(photo.center()), Colors[0].second);
    // The mask leaves the corners to the room's colour.
    EXPECT_EQ(shown.pixel(photo.topLeft()), ViewBackground);

    // Builds what the photo box should look like without a photo: the default picture scaled to 20
    // by 20 over the room's colour. QImage equality also compares size and format, hence the same
    // RGB32 format on both sides.
    QImage expected(20, 20, QImage::Format_RGB32);
    expected.fill(ViewBackground);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is compared.
    QPainter(&expected).drawImage(expected.rect(), GetProfileImage(0));
    const QRect without = photoBox(RowOf(*window, QStringLiteral("사진이 없는 사람의 말")));
    EXPECT_EQ(shown.copy(without).convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_FALSE(SaveTestPicture(*window, QStringLiteral("chat-window-group-photos")).isEmpty());
}

// The rows are measured in the font they are painted in, at the size of the user's font level.
TEST_F(ChatViewCoreRun, RowsAreMeasuredAndPaintedInTheFontOfTheFontLevel)
{
    // The level is a program-wide setting. The guard copies the old value now and puts it back on
    // leaving the test, also when the ASSERT in the loop returns early.
    const auto restoreLevel = qScopeGuard(
        [oldLevel = Properties().Data.Main.FontLevel] { Properties().Data.Main.FontLevel = oldLevel; });
    const QString text = QStringLiteral("가나다라마바사아자차카타파하");
    for (const auto& [level, size] : {std::pair{0, 10}, {1, 11}, {2, 12}}) {
        SCOPED_TRACE(level);
        // Set before the window is made, so its rows are measured at this level from the start.
        Properties().Data.Main.FontLevel = level;
        TMsg message;
        message.Cid = 1;
        TChatData record = message.Record(QStringLiteral("g-1"));
        record.MessageText = text;
        EXPECT_TRUE(Store(QStringLiteral("g-1")).InsertMessage(record));
        std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
        Open(*window, QStringLiteral("g-1"));
        EXPECT_EQ(window->Body().RowContext().ChatFontSize(), size);
        const QFontMetrics painted(ChatCanvasFont(size));
        const auto* row = static_cast<TCBChatItem*>(window->Body().ChatListControl->Items().Last());
        const TChatList& cells = row->TextList();
        // Each character has its own cell. A different count would make the comparison by index
        // below meaningless, so the test stops here.
        ASSERT_EQ(cells.Count(), text.size());
        // Ends one cell early because each step needs a right-hand neighbour: 14 characters give
        // 13 distances.
        for (int i = 0; i + 1 < cells.Count(); ++i) {
            // The distance between the left edges of two neighbouring cells must equal the painted
            // width of the first character. Measuring in another font would make them drift apart.
            EXPECT_EQ(cells[i + 1].Rect().x() - cells[i].Rect().x(), painted.horizontalAdvance(text[i])) << i;
            EXPECT_EQ(cells[i].Rect().height(), painted.height()) << i;
        }
        SaveTestPicture(*window, QStringLiteral("chat-window-font-level-%1").arg(level));
        // The window goes before the history is wiped, so no open window is left showing the wiped
        // messages. The wipe lets the next turn store message 1 again with a clean room.
        window.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
    }
}

TEST_F(ChatViewCoreRun, RecalledMessagesChangeOrLeaveTheirRows)
{
    // One recall: the server setting, the message recalled, the rows left afterwards and whether
    // the last of them is flagged as recalled.
    struct TCase
    {
        const char* Name;
        QString ColctNoti;
        QString ChatID;
        QStringList Rows;
        bool LastRecalled;
    };
    const QString dayA = QStringLiteral("2024-05-01");
    const QString dayB = QStringLiteral("2024-05-02");
    // With "colct_noti" at "1" the recalled message 3 keeps its row and is flagged; at "0" its row
    // goes. Recalling message 1 at "0" empties 2024-05-01, so that day's divider goes too and the
    // list starts with the next day.
    const std::vector<TCase> cases{
        {"shown recalled", QStringLiteral("1"), QStringLiteral("chat3"),
         QStringList{"D " + dayA, "#1", "D " + dayB, "#2", "#3"}, true},
        {"removed", QStringLiteral("0"), QStringLiteral("chat3"),
         QStringList{"D " + dayA, "#1", "D " + dayB, "#2"}, false},
        {"a day's only message removed with its divider", QStringLiteral("0"), QStringLiteral("chat1"),
         QStringList{"D " + dayB, "#2", "#3"}, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Config[QStringLiteral("colct_noti")] = test.ColctNoti;
        std::vector<TMsg> stored = Messages(1, 1, dayA);
        for (const TMsg& message : Messages(2, 3, dayB))
            stored.push_back(message);
        Store(QStringLiteral("g-1"), stored);
        std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
        Open(*window, QStringLiteral("g-1"));
        Rooms.OnPacket(PacketOf(
            PTC_IMS_CHAT_RECV_RECALLMSG,
            QStringLiteral(R"({"roomId":"g-1","params":{"roomId":"g-1","chatId":"%1"}})").arg(test.ChatID)));
        EXPECT_EQ(ListRows(*window), test.Rows);
        const TCBListItems& items = window->Body().ChatListControl->Items();
        // When the recalled row was removed, the last row is a different message, which must not
        // have picked up the flag.
        EXPECT_EQ(static_cast<TCBChatItem*>(items.Last())->ChatData()->IsRecall, test.LastRecalled);
        window.reset();
        Rooms.GetChatHandler(QStringLiteral("g-1"))->RoomClearWipe();
    }
}

TEST_F(ChatViewCoreRun, BubblesAreOutlinedAgainstTheRoomsChosenColour)
{
    Store(QStringLiteral("g-1"), Messages(1, 1));
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    TCBListControl& list = *window->Body().ChatListControl;
    const auto* row = static_cast<TCBChatItem*>(list.Items().Last());
    ASSERT_NE(row, nullptr);
    // The middle of the top edge of the others' bubble shape.
    const QRect bubble = row->Rects(ChatRegion::Bubble);
    // Three pixels below the top of the bubble's rectangle, halfway across, offset by the row's
    // place in the list.
    const QPoint edge(row->VLeft() + bubble.center().x(), row->VTop() + bubble.y() + 3);
    // Grabs the list anew at each call, since the background changes between the two checks.
    const auto edgeColour = [&list, edge] { return list.viewport()->grab().toImage().pixelColor(edge); };
    // White is the hard case: the bubble is white as well, so a pixel of another colour at its
    // edge can only be the outline.
    window->SetBGColor(QColor(Qt::white), false);
    EXPECT_NE(edgeColour(), QColor(Qt::white)) << "a white bubble on white has its outline";
    window->SetBGColor(QColor(20, 40, 60), false);
    // On a dark ground the same pixel is plain bubble white, so the outline is not drawn where the
    // bubble already stands out.
    EXPECT_EQ(edgeColour(), QColor(Qt::white));
}

TEST_F(ChatViewCoreRun, RoomInformationShowsTheChannelOwnerAndTheBarForStrangers)
{
    const std::unique_ptr<TfmChat> channel = Window(QStringLiteral("c-1"));
    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_INFO,
                 QStringLiteral(R"({"result":"success","roomId":"c-1","params":{"ownerNm":"김대표"}})")));
    // The label joins a fixed title and the "ownerNm" value from the packet.
    EXPECT_EQ(channel->Body().lblLeader->text(), QStringLiteral("방장·김대표"));
    EXPECT_FALSE(channel->Body().lblLeader->isHidden());

    for (const bool buddy : {false, true}) {
        SCOPED_TRACE(buddy ? "a buddy" : "a stranger");
        // The lookup is replaced before the window is made. No name means a stranger, any name a
        // buddy. The flag is captured by value because Program outlives this turn of the loop.
        Program.Directory = [buddy](const QString&, std::string_view) -> std::optional<QString> {
            return buddy ? std::optional<QString>(QStringLiteral("민준")) : std::nullopt;
        };
        const std::unique_ptr<TfmChat> single = Window(QStringLiteral("r-1"));
        Open(*single, QStringLiteral("r-1"));
        // The bar's hidden state must equal the flag: shown for a stranger, hidden for a buddy.
        EXPECT_EQ(single->Body().pnlFriendAddMain->isHidden(), buddy);
    }
}

// The room's bars that the notice windows build hear of the broadcasts for the
// view's room, named by it.
TEST_F(ChatViewCoreRun, RoomBarsReachTheNoticeWindowsNamedByTheViewsRoom)
{
    // Params is a fragment beginning with a comma, because it is inserted right after the roomId
    // in the packet's "params" object. An empty one leaves the roomId alone.
    struct TCase
    {
        const char* Name;
        qint32 Ptc;
        QString Params;
        QStringList Calls;
    };
    // Each packet leads to one call that starts with the room's id. The last case carries no
    // number, so the expected call asks for the memo count instead of reporting it.
    const std::vector<TCase> cases{
        {"alarm", PTC_IMS_CHATROOM_NOTI_CONFIG, R"(,"useNoti":"0")", {"g-1 alarm 0"}},
        {"listeners",
         PTC_IMS_CHATROOM_RECV_VOICE_LISTENER,
         R"(,"userCount":"150","maxUser":"300")",
         {"g-1 listeners 150/300"}},
        {"voice cast",
         PTC_IMS_CHAT_ACTION,
         R"(,"action":"voice","value":"1","userId":"u9","device":"PC")",
         {"g-1 voice cast 1 u9 PC"}},
        {"memo count", PTC_IMS_CHANNEL_MEMO_COUNT, R"(,"count":"7")", {"g-1 memos 7"}},
        {"memo changed", PTC_IMS_CHANNEL_MEMO_UPDATE, QString(), {"g-1 memo count?"}},
    };
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // One window serves all cases, so calls left from opening it or from the case before are
        // dropped first.
        Views.Windows.Calls.clear();
        BroadcastToChatView(
            *window,
            PacketOf(test.Ptc,
                     QStringLiteral(R"({"result":"success","params":{"roomId":"g-1"%1}})").arg(test.Params)));
        EXPECT_EQ(Views.Windows.Calls, test.Calls);
    }
}

TEST_F(ChatViewCoreRun, AShakeShakesTheWindowBackToItsPlaceAndToastsTheCounter)
{
    const std::unique_ptr<TfmChat> window = Window(QStringLiteral("g-1"));
    Open(*window, QStringLiteral("g-1"));
    // Taken before the broadcast, as the shake moves the window away from this point.
    const QPoint origin = window->pos();
    BroadcastToChatView(
        *window, PacketOf(PTC_IMS_CHAT_ACTION,
                          QStringLiteral(R"({"result":"success","params":{"roomId":"g-1","action":"0",)"
                                         R"("actionCount":"3","maxActionCount":"10"}})")));
    // The toast is reached through a static pointer, so it is checked for null before its owner
    // and delay are read.
    ASSERT_NE(Toast::Current(), nullptr);
    EXPECT_EQ(Toast::Current()->ToastOwner(), window.get());
    EXPECT_EQ(Toast::Current()->CloseWaitDelay(), TChatHistoryReceiver::ToastMs);
    // The window must first be seen away from its origin. Without this wait the next one could
    // succeed at once, before the shake had even begun.
    EXPECT_TRUE(WaitUntil([&window, origin] { return window->pos() != origin; }));
    // Only the last step stands where the window started.
    EXPECT_TRUE(WaitUntil([&window, origin] { return window->pos() == origin; }));
}
