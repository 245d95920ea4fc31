/*
 * Feeds server packets into the chat stores of two rooms and checks what is stored, what the
 * room's view is told and which notices go out. Most tests share a fixture whose views, notice
 * windows and sound hook only record their calls. A push goes through the room registry and is
 * shown and notified only after its turn of the event loop has ended and its commit is done, so
 * the helpers wait for both before a test looks. Other packets are handed straight to the room's
 * store. One parameterised test dispatches through the main handler to compare the store's binding
 * with the broadcasts, and the last test sends a real message between two messengers.
 */
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TwoMessengers.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untToast.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Both ids are written out again in the fixture's room list and in many packet bodies, so a change
// here has to be made there too.
const QString RoomA = QStringLiteral("r-a");
const QString RoomB = QStringLiteral("r-b");

// The defaults describe a plain text message from another user, the kind that notifies. A test
// names just the fields it is about, and designated initialisers have to follow the order of
// declaration here.
struct TMessage
{
    // The chat id is made from it as "c-" and the number, so sending the same CId twice repeats
    // both ids of a message.
    qint64 CId = 1;
    QString Sender = QStringLiteral("u1");
    int ChatType = 0;
    int MessageType = 0;
    QString Text = QStringLiteral("안녕하세요");
    QString StaffMsg = QStringLiteral("0");
    QString GrpMsg = QStringLiteral("0");
    QString TxtType = QStringLiteral("0");
};

// A new-message push as the server sends it: the message at the top level and again as "params".
QString messageJson(const QString& roomId, const TMessage& m)
{
    // The single arg calls fill %1 to %5 in turn; the last one fills %6 to %9 in one pass, so a
    // "%7" inside the text would not be taken for a marker. Nothing is escaped for JSON, so texts
    // must not hold quotes or backslashes.
    const QString fields =
        QStringLiteral(R"("roomId":"%1","cId":"%2","chatId":"c-%2","senderId":"%3","senderName":"name %3",)"
                       R"("chatType":"%4","messageType":"%5","message":"%6","title":"%6","staffMsg":"%7",)"
                       R"("grpMsg":"%8","txtType":"%9","regDate":"2025-03-04 10:00:00")")
            .arg(roomId)
            .arg(m.CId)
            .arg(m.Sender)
            .arg(m.ChatType)
            .arg(m.MessageType)
            .arg(m.Text, m.StaffMsg, m.GrpMsg, m.TxtType);
    // One arg call fills both %1 markers, so the two copies of the message cannot differ.
    return QStringLiteral("{%1,\"params\":{%1}}").arg(fields);
}

// The store side of a room's packets, with the registry the stores live in and
// every notice hook noted.
class ChatPacket : public testing::Test
{
protected:
    // Puts the shared settings into a known state, makes both rooms known to the registry and
    // binds the recording views. Tests then switch on only what they need.
    ChatPacket()
    {
        // The settings outlive the fixture, so they are copied whole here and put back in the
        // destructor, whatever a test changed.
        TPropertyMain& settings = Properties().Data.Main;
        Saved = settings;
        settings.ScreenMode = 0;
        settings.UseAlarm = true;
        settings.UseAction = false;
        // With mode 3 a message raises both a popup and a sound. The burst test sets 1 and gets
        // the sound without a popup.
        settings.AlarmPopupMode = 3;
        settings.AlarmPopupMsg = 3;
        settings.GrpMsgUseYn = false;
        DispatchData().KeywordList.clear();
        Rooms.SetUserID(MyUserId);
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                                QStringLiteral(R"({"count":2,"params":[{"roomId":"r-a","room_type":"1"},)"
                                               R"({"roomId":"r-b","room_type":"1"}]})")));
        // Sounds are noted by kind instead of played, so a test can compare the whole list, such
        // as {0} after one message.
        Handler.MainWindowHooks().PlayNotifySound = [this](int kind) { Sounds.push_back(kind); };
        // From here on the popups, notes and blinks that messages cause land in Views, where the
        // references declared below read them.
        Rooms.BindChatViews(Views.Services());
    }
    ~ChatPacket() override
    {
        // The locals of the test body are already destroyed when this runs, and a test may have
        // registered one of them as chat frame or main window. Both registrations are therefore
        // dropped before the rest of the teardown.
        SetChatFrame(nullptr);
        SetMainForm(nullptr);
        Toast::CloseToast();
        ZOLFormList().CloseAllForm();
        Properties().Data.Main = Saved;
        DispatchData().KeywordList.clear();
        // The rooms are emptied while Views and the data root still exist, because members are
        // destroyed only after this body.
        Rooms.Clear();
    }

    // Asks the registry on each call and dereferences the answer unchecked, so the id has to be
    // one the registry gives a store for.
    TChatHandler& Store(const QString& roomId = RoomA) { return *Rooms.GetChatHandler(roomId); }
    // Goes past the registry, so its unread count and the broadcasts take no part. It doesn't run
    // the event loop either: what a test sees afterwards was done inside OnPacket.
    void Receive(const QString& roomId, qint32 ptc, const QString& body)
    {
        Store(roomId).OnPacket(PacketOf(ptc, body));
    }
    // A push comes through the room registry, which decodes it once for the count and the store;
    // it is shown and notified once its turn of the event loop has ended.
    void ReceiveMessage(const TMessage& message, const QString& roomId = RoomA)
    {
        Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_RECV_MSG, messageJson(roomId, message)));
        EndTurn(roomId);
    }
    // The turn's end commits its pushes on the writer thread; shown once that has ended.
    void EndTurn(const QString& roomId = RoomA)
    {
        // The loop runs first so that the queued end of the turn can start the commit.
        // FinishCommit then completes it here, so the caller can check the view and the notices on
        // the next line.
        QCoreApplication::processEvents();
        Store(roomId).FinishCommit();
    }
    // Any notice at all reached a hook.
    bool Notified() const
    {
        // A new kind of notice has to be added to this condition, or the test that expects no
        // notice would not see it.
        return !Popups.empty() || !GroupPopups.empty() || !Notes.empty() || !Blinks.isEmpty() ||
               !Sounds.empty();
    }
    // Returns the member ids in the order of the store's list; tests compare whole lists, so order
    // counts as well as content.
    QStringList Members(const QString& roomId = RoomA)
    {
        QStringList ids;
        const TVqStringList& users = Store(roomId).UserList();
        for (int i = 0; i < users.Count(); ++i)
            ids << users.GetData(i)->Key();
        return ids;
    }
    // The same for the read marks, which the store keeps apart from its members: the two lists can
    // name different users.
    QStringList Readers(const QString& roomId = RoomA)
    {
        QStringList ids;
        const TVqStringList& readers = Store(roomId).ReadList();
        for (int i = 0; i < readers.Count(); ++i)
            ids << readers.GetData(i)->Key();
        return ids;
    }

    TPropertyMain Saved;
    // Declared before the handler and the rooms, so it is built first and destroyed last, and the
    // data folder is there for as long as they are.
    DataRootGuard Root;
    TMainHandler Handler{std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY))};
    // Has to stay above Rooms, which is bound to its services and is therefore destroyed first.
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    // These are references into the fakes' own records, so clearing one in a test clears what the
    // fake has noted.
    std::vector<TChatPopup>& Popups = Views.Windows.Popups;
    std::vector<TGroupChatPopup>& GroupPopups = Views.Windows.GroupPopups;
    std::vector<TChatData>& Notes = Views.Windows.Notes;
    QStringList& Blinks = Views.Notices.Blinks;
    std::vector<int> Sounds;
};

} // namespace

// Both pushes carry cId 7 and chat id c-7. The second is dropped at the store, so neither the view
// nor the notices hear of it.
TEST_F(ChatPacket, ARepeatedMessageIsStoredShownAndNotifiedOnce)
{
    TFakeChatFrame view(RoomA);
    Store().SetChatWindow(&view);

    ReceiveMessage(TMessage{.CId = 7});
    ReceiveMessage(TMessage{.CId = 7});

    EXPECT_EQ(Store().MessageCount(), 1);
    EXPECT_EQ(Store().LastCID(), 7);
    // The fake notes the method, the chat id and the text as one string, so a single entry means
    // the message was shown once.
    EXPECT_EQ(view.Calls, QStringList{"OnChatMessage c-7 안녕하세요"});
    ASSERT_EQ(Popups.size(), 1u);
    EXPECT_EQ(Popups[0].Title, QStringLiteral("name u1"));
    EXPECT_EQ(Popups[0].Text, QStringLiteral("안녕하세요"));
    EXPECT_EQ(Popups[0].ProfileID, QStringLiteral("u1"));
    EXPECT_EQ(Popups[0].Key, RoomA);
    EXPECT_EQ(Sounds, std::vector<int>{0});

    // The user's own message is stored and shown but never notifies.
    ReceiveMessage(TMessage{.CId = 8, .Sender = MyUserId});
    EXPECT_EQ(Store().MessageCount(), 2);
    EXPECT_EQ(view.Calls.size(), 2);
    EXPECT_EQ(Popups.size(), 1u);
}

// The pushes of one turn are written in one transaction: another connection
// sees none of them and the view none until the turn ends and the writer
// thread has committed them, then both at once; another packet of the room
// first has them committed and shown, in order.
TEST_F(ChatPacket, PushesOfOneTurnAreCommittedTogetherBeforeTheyAreShown)
{
    TFakeChatFrame view(RoomA);
    Store().SetChatWindow(&view);
    // A second store on the same user and room opens the same file over its own connection, and so
    // sees only what has been committed.
    TChatStore other;
    other.SetUserID(Store().UserID());
    other.SetRoomID(RoomA);
    other.OpenDB();
    // Leaves out EndTurn, unlike ReceiveMessage, so that several pushes stay in one turn.
    const auto push = [this](qint64 cid) {
        Rooms.OnPacket(PacketOf(PTC_IMS_CHAT_RECV_MSG, messageJson(RoomA, TMessage{.CId = cid})));
    };

    push(1);
    push(2);
    EXPECT_EQ(other.MessageCount(), 0);
    EXPECT_TRUE(view.Calls.isEmpty());
    // Waiting on the view alone is enough, since rows are shown only after their commit: with the
    // first call noted, both must be in the file.
    ASSERT_TRUE(WaitUntil([&] { return !view.Calls.isEmpty(); }));
    EXPECT_EQ(other.MessageCount(), 2);
    EXPECT_EQ(view.Calls, (QStringList{"OnChatMessage c-1 안녕하세요", "OnChatMessage c-2 안녕하세요"}));

    view.Calls.clear();
    push(3);
    // No event has run since push(3), so the packet itself must bring the commit forward.
    // Otherwise the blind would reach the store and the view before its message c-3.
    Receive(RoomA, PTC_IMS_CHAT_RECV_BLINDMSG, R"({"roomId":"r-a","params":{"chatId":"c-3"}})");
    EXPECT_EQ(other.MessageCount(), 3);
    EXPECT_EQ(view.Calls,
              (QStringList{"OnChatMessage c-3 안녕하세요",
                           QStringLiteral("OnChatPacket 0x%1").arg(PTC_IMS_CHAT_RECV_BLINDMSG, 0, 16)}));
}

// Until the popup and note windows are built their notices are left out; the
// room still blinks and the sound still plays.
TEST_F(ChatPacket, WithoutTheNoticeWindowsOnlyTheMainWindowNotices)
{
    Views.Windows.Built = false;
    // Actions are off in the fixture, and without this the second message would not blink the
    // room.
    Properties().Data.Main.UseAction = true;
    ReceiveMessage(TMessage{.CId = 1});
    Rooms.SetRoomValue(RoomA, QStringLiteral("useNoti"), QStringLiteral("0"));
    // Chat type 4 with message type 55 is an action. It blinks the room even though the room's
    // useNoti has just been set to 0.
    ReceiveMessage(TMessage{.CId = 2, .ChatType = 4, .MessageType = 55});
    EXPECT_TRUE(Popups.empty());
    EXPECT_EQ(Blinks, QStringList{RoomA});
    EXPECT_EQ(Sounds, std::vector<int>{0});
}

TEST_F(ChatPacket, AMessageOfTheActiveRoomWindowDoesNotNotify)
{
    auto* window = new TFakeChatWindow(RoomA);
    Store().SetChatWindow(window);
    window->show();
    QApplication::setActiveWindow(window);
    // Activation arrives as an event after the request. A message sent before it would find no
    // active window and would notify.
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }));

    ReceiveMessage(TMessage{.CId = 1});
    EXPECT_EQ(window->Calls, QStringList{"OnChatMessage c-1 안녕하세요"});
    EXPECT_FALSE(Notified());

    // Another room's message still notifies.
    ReceiveMessage(TMessage{.CId = 1}, RoomB);
    // cId 1 was already used in room A, but each room has its own store, so this is no repeat.
    EXPECT_EQ(Popups.size(), 1u);
}

TEST_F(ChatPacket, EveryKeywordCountsEvenBesideOneThatIsNoValidPattern)
{
    DispatchData().KeywordList = {QStringLiteral("("), QStringLiteral("삼성"), QStringLiteral("a|b")};
    // With the room's notices off, a plain message raises no popup, so each popup below must come
    // from a keyword.
    Rooms.SetRoomValue(RoomA, QStringLiteral("useNoti"), QStringLiteral("0"));
    // The keywords are matched as plain text. Read as a pattern, "a|b" would also hit "a 또는 b",
    // which is expected to miss, and "(" would not compile, yet it has to find its bracket.
    const std::vector<std::pair<QString, bool>> cases{{QStringLiteral("삼성전자 실적"), true},
                                                      {QStringLiteral("괄호 ( 열림"), true},
                                                      {QStringLiteral("a 또는 b"), false},
                                                      {QStringLiteral("a|b 그대로"), true},
                                                      {QStringLiteral("다른 얘기"), false}};
    qint64 cid = 0;
    for (const auto& [text, hit] : cases) {
        Popups.clear();
        // A new cId each time, since a repeated one would be dropped before the keywords are
        // looked at.
        ReceiveMessage(TMessage{.CId = ++cid, .Text = text});
        ASSERT_EQ(Popups.size(), hit ? 1u : 0u) << text.toStdString();
        // The test on hit comes first so that Popups[0] is not read when the list is empty.
        EXPECT_TRUE(!hit || Popups[0].IsKeyword);
    }
}

TEST_F(ChatPacket, TheSoundPlaysOncePerBurst)
{
    Properties().Data.Main.AlarmPopupMode = 1;
    // The timer runs for as long as a burst lasts; while it is active, further messages add no
    // sound.
    QTimer& timer = Views.Notices.SoundTimer;

    ReceiveMessage(TMessage{.CId = 1});
    ReceiveMessage(TMessage{.CId = 2});
    EXPECT_EQ(Sounds, std::vector<int>{0});
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(Popups.empty());

    // The timer ran out: the burst is over.
    timer.stop();
    ReceiveMessage(TMessage{.CId = 3});
    EXPECT_EQ(Sounds, (std::vector<int>{0, 0}));
}

TEST_F(ChatPacket, GroupMessagesNotesAndActionsGoToTheirOwnNotices)
{
    Properties().Data.Main.GrpMsgUseYn = true;
    Properties().Data.Main.UseAction = true;
    // Never shown by the test, so being visible further down is the work of the notice.
    QWidget mainWindow;
    SetMainForm(&mainWindow);

    ReceiveMessage(TMessage{.CId = 1,
                            .Text = QStringLiteral("<p>하나</p><p>둘</p>"),
                            .GrpMsg = QStringLiteral("1"),
                            .TxtType = QStringLiteral("1")});
    ASSERT_EQ(GroupPopups.size(), 1u);
    EXPECT_EQ(GroupPopups[0].SenderID, QStringLiteral("u1"));
    EXPECT_EQ(GroupPopups[0].SenderName, QStringLiteral("name u1"));
    // The popup gets plain text: the tags are dropped and the break between the two paragraphs
    // becomes a CRLF.
    EXPECT_EQ(GroupPopups[0].Msg, QStringLiteral("하나\r\n둘"));
    EXPECT_EQ(GroupPopups[0].RoomID, RoomA);
    EXPECT_TRUE(Popups.empty());
    // The hidden main window came up minimised to flash its taskbar button.
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_TRUE(mainWindow.windowState() & Qt::WindowMinimized);

    // Message type 24 is a note. It goes to the note window in place of the popup, not in addition
    // to it.
    ReceiveMessage(TMessage{.CId = 2, .MessageType = 24, .Text = QStringLiteral("쪽지")});
    ASSERT_EQ(Notes.size(), 1u);
    EXPECT_EQ(Notes[0].RoomId, RoomA);
    EXPECT_EQ(Notes[0].cId, 2);
    EXPECT_EQ(Notes[0].MessageText, QStringLiteral("쪽지"));
    EXPECT_TRUE(Popups.empty());

    Rooms.SetRoomValue(RoomA, QStringLiteral("useNoti"), QStringLiteral("0"));
    ReceiveMessage(TMessage{.CId = 3, .ChatType = 4, .MessageType = 55});
    EXPECT_EQ(Blinks, QStringList{RoomA});
    // The list was empty until now, so this one popup belongs to the action, which is announced
    // although the room's notices are off.
    EXPECT_EQ(Popups.size(), 1u);
}

TEST_F(ChatPacket, RoomInfoReplacesMembersOnlyWithACountButReadersAlways)
{
    TFakeChatFrame view(RoomA);
    Store().SetChatWindow(&view);
    // The users and readers are passed as ready JSON objects, joined by commas where there are
    // several.
    const auto roomInfo = [](int count, const QString& users, const QString& readers) {
        return QStringLiteral(R"({"roomId":"r-a","usercount":%1,"users":[%2],"readdata":[%3],"params":{}})")
            .arg(count)
            .arg(users, readers);
    };
    const QString u1 = QStringLiteral(R"({"userId":"u1","userName":"하나"})");
    const QString u2 = QStringLiteral(R"({"userId":"u2","userName":"둘"})");
    const QString u3 = QStringLiteral(R"({"userId":"u3","userName":"셋"})");
    const QString r1 = QStringLiteral(R"({"userId":"u1","start_cid":"1","last_read_cid":"5"})");
    const QString r2 = QStringLiteral(R"({"userId":"u2","start_cid":"1","last_read_cid":"9"})");

    Receive(RoomA, PTC_IMS_CHATROOM_INFO, roomInfo(2, u1 + u',' + u2, r1));
    EXPECT_EQ(Members(), (QStringList{"u1", "u2"}));
    EXPECT_EQ(Readers(), QStringList{"u1"});
    EXPECT_EQ(view.Calls, (QStringList{"OnChatPacket 0x40009", "StartChatRoom"}));

    // A count of 0 leaves the members alone; the readers are replaced all the same.
    Receive(RoomA, PTC_IMS_CHATROOM_INFO, roomInfo(0, u3, r2));
    // The packet did list u3, and it is still not taken in.
    EXPECT_EQ(Members(), (QStringList{"u1", "u2"}));
    EXPECT_EQ(Readers(), QStringList{"u2"});

    // The full list drops members it no longer names.
    Receive(RoomA, PTC_IMS_CHATROOM_INFO, roomInfo(1, u1, r2));
    EXPECT_EQ(Members(), QStringList{"u1"});

    // A change only adds and updates; the member who went out is dropped; nothing is forwarded.
    view.Calls.clear();
    Receive(
        RoomA, PTC_IMS_CHATROOM_RECV_UPDATEINFO,
        QStringLiteral(R"({"roomId":"r-a","usercount":1,"users":[%1],"readdata":[%2,%3],"userOutId":"u1"})")
            .arg(u3, r1, r2));
    // Before the packet the list held u1. The change adds u3, and userOutId then removes u1,
    // leaving u3 alone.
    EXPECT_EQ(Members(), QStringList{"u3"});
    // The packet carries a read mark for u1 as well, so the leaving user has to be dropped after
    // the marks are merged; the other way round u1 would be back in the list.
    EXPECT_EQ(Readers(), QStringList{"u2"});
    EXPECT_EQ(view.Calls, QStringList{"StartChatRoom"});
    EXPECT_EQ(Store().GetUserName(QStringLiteral("u3")), QStringLiteral("셋"));
}

TEST_F(ChatPacket, ARecallKeepsAPlaceholderOnlyWhenTheServerSaysSo)
{
    // Only "1" keeps a placeholder; "0" and an empty setting both delete the message.
    for (const char* keep : {"1", "0", ""}) {
        Handler.Messenger().SetServerConfig(QStringLiteral("colct_noti"), QString::fromLatin1(keep));
        // Takes the cid after the highest one stored. The rounds use 1, 2 and 2 again, because the
        // second recall deletes its row.
        const qint64 cid = Store().GetDBLastCID() + 1;
        ReceiveMessage(TMessage{.CId = cid});
        const QString chatId = QStringLiteral("c-%1").arg(cid);
        Receive(RoomA, PTC_IMS_CHAT_RECV_RECALLMSG,
                QStringLiteral(R"({"roomId":"r-a","params":{"chatId":"%1"}})").arg(chatId));
        const bool kept = qstrcmp(keep, "1") == 0;
        EXPECT_EQ(Store().ExistChat(chatId), kept) << keep;
        if (kept) {
            Store().SelectMessage(QString::number(cid));
            EXPECT_EQ(Store().Value(u"MESSAGE"), QStringLiteral("삭제된 메시지입니다."));
            EXPECT_EQ(Store().ValueAsInt(u"RECALL_YN"), 1);
        }
    }
}

TEST_F(ChatPacket, BindingTheEmbeddedViewTakesItFromTheOtherRoom)
{
    TFakeChatFrame frame;
    // Registered as the one embedded view, which can show a single room. That is why binding it to
    // room B below takes it away from room A.
    SetChatFrame(&frame);
    Store(RoomA).SetChatWindow(&frame);
    Store(RoomB).SetChatWindow(&frame);
    EXPECT_EQ(Store(RoomA).ChatWindow(), nullptr);
    EXPECT_EQ(Store(RoomB).ChatWindow(), &frame);

    // Room A's messages now only notify.
    ReceiveMessage(TMessage{.CId = 1}, RoomA);
    EXPECT_TRUE(frame.Calls.isEmpty());
    EXPECT_EQ(Popups.size(), 1u);
    ReceiveMessage(TMessage{.CId = 1}, RoomB);
    EXPECT_EQ(frame.Calls, QStringList{"OnChatMessage c-1 안녕하세요"});

    // A chat window binds without touching other stores; a freed view is never called.
    QPointer<TFakeChatWindow> window = new TFakeChatWindow;
    Store(RoomA).SetChatWindow(window);
    Store(RoomB).SetChatWindow(window);
    // Room A keeps the window although room B was bound to it afterwards, unlike with the embedded
    // view.
    EXPECT_EQ(Store(RoomA).ChatWindow(), window.data());
    delete window;
    EXPECT_EQ(Store(RoomA).ChatWindow(), nullptr);
    // Nothing is expected of the view here; the test passes if the message is handled without
    // touching the deleted window.
    ReceiveMessage(TMessage{.CId = 2}, RoomA);
}

TEST_F(ChatPacket, RolesChangeOnlyWithABoundViewWhichHearsOfThem)
{
    const auto staff = [this](const char* userId, const char* value) {
        Receive(RoomA, PTC_IMS_CHATROOM_RECV_STAFF_CONFIG,
                QStringLiteral(R"({"roomId":"r-a","params":{"staffUserId":"%1","staff":"%2"}})")
                    .arg(QString::fromLatin1(userId), QString::fromLatin1(value)));
    };
    const auto leader = [this](const char* next, const char* old) {
        Receive(RoomA, PTC_IMS_CHATROOM_RECV_CHANGE_LEADER,
                QStringLiteral(R"({"roomId":"r-a","params":{"nextLeaderId":"%1","userId":"%2"}})")
                    .arg(QString::fromLatin1(next), QString::fromLatin1(old)));
    };
    // Puts the user into the member list as no staff, so the list and the role flags can be told
    // apart below.
    Receive(RoomA, PTC_IMS_CHATROOM_INFO,
            QStringLiteral(R"({"roomId":"r-a","usercount":1,"users":[{"userId":"me","staff":"0"}]})"));
    staff("me", "1");
    leader("me", "u2");
    // With no view bound the packets change the member list but not the user's own role flags:
    // STAFF already reads "1" while both flags stay false.
    EXPECT_FALSE(Store().IsRoomStaff());
    EXPECT_FALSE(Store().IsRoomOwner());
    EXPECT_EQ(Store().UserList().GetValues(MyUserId, u"STAFF"), QStringLiteral("1"));
    EXPECT_EQ(Toast::Current(), nullptr);

    TFakeChatFrame view(RoomA);
    Store().SetChatWindow(&view);
    // Concerns another user, so it leaves no entry in the view's calls.
    staff("u2", "1");
    staff("me", "1");
    EXPECT_TRUE(Store().IsRoomStaff());
    leader("me", "u2");
    EXPECT_TRUE(Store().IsRoomOwner());
    ASSERT_NE(Toast::Current(), nullptr);
    leader("u3", "u4");
    leader("u2", "me");
    EXPECT_FALSE(Store().IsRoomOwner());
    EXPECT_FALSE(Store().IsRoomStaff());
    // The first entry comes from staff("me"). Becoming leader gives the next two, owner and staff,
    // and handing the lead to u2 takes both away. The changes between other users add nothing.
    EXPECT_EQ(view.Calls, (QStringList{"SetIsRoomStaff 1", "SetIsRoomOwner 1", "SetIsRoomStaff 1",
                                       "SetIsRoomOwner 0", "SetIsRoomStaff 0"}));
}

TEST_F(ChatPacket, ListsReadersNoticesAndClearsFollowTheServer)
{
    TFakeChatFrame view(RoomA);
    Store().SetChatWindow(&view);
    const QString list =
        QStringLiteral(R"({"roomId":"r-a","count":2,"params":[{"cId":"11","chatId":"c-11","message":"a"},)"
                       R"({"cId":"12","chatId":"c-12","message":"b"}]})");
    Receive(RoomA, PTC_IMS_CHAT_LIST, list);
    // An empty list changes no row but is still passed on, hence two calls with 0x50001 at the
    // end.
    Receive(RoomA, PTC_IMS_CHAT_LIST, QStringLiteral(R"({"roomId":"r-a","count":0})"));
    EXPECT_EQ(Store().MessageCount(), 2);
    EXPECT_EQ(Store().GetInfo(QStringLiteral("LAST_CID")), QStringLiteral("12"));

    Receive(RoomA, PTC_IMS_CHAT_GET_MSG,
            QStringLiteral(
                R"({"result":"success","params":{"chatId":"c-11","messageType":"0","message":"long"}})"));
    EXPECT_EQ(Store().MessageLongText(QStringLiteral("c-11")), QStringLiteral("long"));

    Receive(RoomA, PTC_IMS_CHAT_READ_DATA,
            QStringLiteral(R"({"count":2,"params":[{"userId":"u1","start_cid":"1","last_read_cid":"11"},)"
                           R"({"userId":"me","start_cid":"1","last_read_cid":"12"}]})"));
    // u1 has read up to 11 and so counts as unread for message 12. The next packet moves that mark
    // to 12 and the count drops to 0.
    EXPECT_EQ(Store().UnreadCount(12, MyUserId), 1);
    Receive(RoomA, PTC_IMS_CHAT_RECV_READ,
            QStringLiteral(R"({"params":{"userId":"u1","start_cid":"1","last_read_cid":"12"}})"));
    EXPECT_EQ(Store().UnreadCount(12, MyUserId), 0);
    EXPECT_EQ(Store().ReadList().GetValues(QStringLiteral("u1"), u"LAST_READ_CID"), QStringLiteral("12"));

    Receive(RoomA, PTC_IMS_CHAT_RECV_BLINDMSG, QStringLiteral(R"({"params":{"chatId":"c-12"}})"));
    Store().SelectMessage(QStringLiteral("12"));
    EXPECT_EQ(Store().Value(u"MESSAGE"), QStringLiteral("이 메시지는 블라인드 처리되었습니다."));

    Receive(RoomA, PTC_IMS_CHAT_NOTICE_ADD_RECV,
            QStringLiteral(R"({"cId":"3","chatId":"n-3","message":"공지"})"));
    Receive(RoomA, PTC_IMS_CHAT_ROOM_NOTICE_LIST,
            QStringLiteral(R"({"count":1,"params":[{"cId":"4","chatId":"n-4"}]})"));
    Receive(RoomA, PTC_IMS_CHAT_NOTICE_DELETE_RECV, QStringLiteral(R"({"chatId":"n-3"})"));
    // A null id selects all notices. n-3 has been deleted, so n-4 is the only row and the next
    // step reaches the end.
    Store().SelectChatNotice(QString());
    EXPECT_EQ(Store().Value(u"CHAT_ID"), QStringLiteral("n-4"));
    Store().Next();
    EXPECT_TRUE(Store().Eof());

    Receive(RoomA, PTC_IMS_CHATROOM_RECV_ROOMCLEAR, QStringLiteral(R"({"params":{"cId":"11"}})"));
    // Clearing goes up to and including cId 11, so message 12 stays. The packet without a cId then
    // empties the room.
    EXPECT_EQ(Store().MessageCount(), 1);
    Receive(RoomA, PTC_IMS_CHATROOM_RECV_ROOMCLEAR, QStringLiteral(R"({"params":{}})"));
    EXPECT_EQ(Store().MessageCount(), 0);
    Receive(RoomA, PTC_IMS_CHAT_RECALLMSG, QStringLiteral(R"({"params":{}})"));

    EXPECT_EQ(view.Calls, (QStringList{"OnChatPacket 0x50001", "OnChatPacket 0x50001", "UpdateReadCount",
                                       "OnChatPacket 0x50018", "OnChatPacket 0x50025", "OnChatPacket 0x50028",
                                       "OnChatPacket 0x50027", "OnChatPacket 0x40029", "OnChatPacket 0x40029",
                                       "OnChatPacket 0x50012"}));
}

namespace {

// Chooses how the view under test is opened, and with it the broadcast that can reach it besides
// the store's binding.
enum class TViewKind
{
    // A chat window: the window broadcast reaches it.
    Window,
    // The embedded view: the dispatcher's chat view broadcast reaches it.
    EmbeddedView
};

class ChatViewDelivery : public ChatPacket, public testing::WithParamInterface<TViewKind>
{
};

} // namespace

// The open view of a room is bound to the room's store and hears the broadcasts
// too: each packet reaches it once, the codes the store follows through the
// binding and every other code through the broadcast.
TEST_P(ChatViewDelivery, EachPacketOfTheRoomReachesItsOpenViewOnce)
{
    // Connects the rooms to the handler's dispatch. Without it a dispatched packet would not reach
    // the store, and the paths through the binding would stay empty.
    RegisterRoomCases(Handler, Rooms);
    // Built in both variants but registered as the embedded view only in the one without a window,
    // so the broadcast has just one view to reach.
    TFakeChatFrame frame(RoomA);
    TFakeChatWindow* window = GetParam() == TViewKind::Window ? new TFakeChatWindow(RoomA) : nullptr;
    if (!window)
        SetChatFrame(&frame);
    // The cast gives both arms of the conditional the common interface type; the two fakes are
    // different classes.
    IChatView& view = window ? static_cast<IChatView&>(*window) : frame;
    QStringList& calls = window ? window->Calls : frame.Calls;
    Store().SetChatWindow(&view);
    const QString push = messageJson(RoomA, TMessage{.CId = 5});
    // Path is the view method expected for the packet. OnChatMessage and OnChatPacket come through
    // the store's binding, OnBroadcastPacket through the broadcast.
    const struct
    {
        qint32 Ptc;
        QString Body;
        const char* Path;
    } packets[] = {
        {PTC_IMS_CHAT_RECV_MSG, push, "OnChatMessage"},
        {PTC_IMS_CHATROOM_INFO, R"({"roomId":"r-a","usercount":0,"params":{"roomId":"r-a"}})",
         "OnChatPacket"},
        {PTC_IMS_CHATROOM_RECV_ROOMCLEAR, R"({"roomId":"r-a","params":{"cId":"1"}})", "OnChatPacket"},
        {PTC_IMS_CHAT_LIST, R"({"roomId":"r-a","count":0})", "OnChatPacket"},
        {PTC_IMS_CHAT_RECALLMSG, R"({"roomId":"r-a","params":{}})", "OnChatPacket"},
        {PTC_IMS_CHAT_RECV_RECALLMSG, R"({"roomId":"r-a","params":{"chatId":"c-0"}})", "OnChatPacket"},
        {PTC_IMS_CHAT_RECV_BLINDMSG, R"({"roomId":"r-a","params":{"chatId":"c-0"}})", "OnChatPacket"},
        {PTC_IMS_CHAT_NOTICE_ADD_RECV, R"({"roomId":"r-a","cId":"9","chatId":"n-9"})", "OnChatPacket"},
        {PTC_IMS_CHAT_NOTICE_DELETE_RECV, R"({"roomId":"r-a","chatId":"n-9"})", "OnChatPacket"},
        {PTC_IMS_CHAT_ROOM_NOTICE_LIST, R"({"roomId":"r-a","count":0})", "OnChatPacket"},
        {PTC_IMS_CHATROOM_RECV_UPDATEINFO, R"({"roomId":"r-a","usercount":0})", "OnBroadcastPacket"},
        {PTC_IMS_CHATROOM_RECV_CHANGE_LEADER, R"({"roomId":"r-a","params":{"nextLeaderId":"u3"}})",
         "OnBroadcastPacket"},
        {PTC_IMS_CHAT_READ, R"({"roomId":"r-a","params":{"unread_count":"0","cid":"5"}})",
         "OnBroadcastPacket"},
        {PTC_IMS_CHAT_SEND_MSG, R"({"result":"success","roomId":"r-a"})", "OnBroadcastPacket"},
        {PTC_IMS_CHATROOM_CHANGE_LEADER, R"({"result":"success","roomId":"r-a"})", "OnBroadcastPacket"},
        {PTC_IMS_CHAT_RECALLMSG_LIST, R"({"result":"success","roomId":"r-a"})", "OnBroadcastPacket"},
    };
    // What the view was handed of the code, by which road; the push comes decoded.
    const auto deliveries = [&calls](qint32 ptc) {
        const QString code = ptc == PTC_IMS_CHAT_RECV_MSG ? QStringLiteral(" c-5 안녕하세요")
                                                          : QStringLiteral(" 0x%1").arg(ptc, 0, 16);
        QStringList seen;
        for (const QString& call : calls) {
            // Keeps the calls that end with the packet's code and cuts it off, leaving the method
            // name. Calls without a code, such as StartChatRoom, are not counted.
            if (call.endsWith(code))
                seen << call.chopped(code.size());
        }
        // Two deliveries would read "OnChatPacket, OnBroadcastPacket" and so differ from the
        // single expected name; no delivery gives an empty text.
        return seen.join(u", ").toStdString();
    };
    for (const auto& packet : packets) {
        calls.clear();
        Handler.Dispatch(PacketOf(packet.Ptc, packet.Body));
        EndTurn();
        EXPECT_EQ(deliveries(packet.Ptc), packet.Path) << std::hex << packet.Ptc;
    }

    // A repeated push is not shown again by either road.
    calls.clear();
    // The room clear in the table goes only up to cId 1, so c-5 is still stored and this push is a
    // repeat.
    Handler.Dispatch(PacketOf(PTC_IMS_CHAT_RECV_MSG, push));
    EndTurn();
    EXPECT_EQ(deliveries(PTC_IMS_CHAT_RECV_MSG), "");
}

INSTANTIATE_TEST_SUITE_P(Views, ChatViewDelivery, testing::Values(TViewKind::Window, TViewKind::EmbeddedView),
                         [](const testing::TestParamInfo<TViewKind>& info) {
                             // The names become part of the test names, where GoogleTest allows
                             // only letters, digits and underscores.
                             return info.param == TViewKind::Window ? "Window" : "EmbeddedView";
                         });

// The whole road: demo01 sends through the server, demo02's registry hands the
// push to the room's store, which keeps it and tells the user.
TEST(ChatPacketServer, APushedMessageIsStoredCountedAndNotified)
{
    DataRootGuard root;
    TwoMessengers messengers;
    TFakeChatViews views;
    TChatRoomHandler rooms;
    // This test has no fixture, so it keeps the settings itself and puts them back at its end.
    const TPropertyMain saved = Properties().Data.Main;
    Properties().Data.Main.AlarmPopupMode = 2;
    Properties().Data.Main.AlarmPopupMsg = 3;
    rooms.BindChatViews(views.Services());
    const std::vector<TChatPopup>& popups = views.Windows.Popups;
    // The receiver is started before the sender, so it is there to get the push when the message
    // goes out.
    ASSERT_TRUE(messengers.StartReceiver(rooms));
    const QString roomId = QStringLiteral("r-1001");
    // Taken as a base because the room may already have unread messages; the check below is for
    // one more.
    const qint32 unread = rooms.RoomUnreadCount(roomId);

    ASSERT_TRUE(messengers.StartSender());
    messengers.Send(R"({"userId":"demo01","roomId":"r-1001","chatType":"0","messageType":"0",)"
                    R"("message":"내일 9시에 봬요","title":"내일 9시에 봬요"})");

    // The popup comes after the commit, so once it is there the store can be read without a
    // further wait.
    ASSERT_TRUE(WaitUntil([&] { return !popups.empty(); }));
    // Looks the store up without asking for a new one, so a null here means the push made none.
    TChatHandler* store = rooms.FindChatHandler(roomId);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->MessageCount(), 1);
    EXPECT_GT(store->LastCID(), 0);
    store->SelectMessage(QString::number(store->LastCID()));
    EXPECT_EQ(store->Value(u"MESSAGE"), QStringLiteral("내일 9시에 봬요"));
    EXPECT_EQ(store->Value(u"OWNER_ID"), QStringLiteral("demo01"));
    EXPECT_EQ(rooms.RoomUnreadCount(roomId), unread + 1);
    EXPECT_EQ(popups[0].Title, QStringLiteral("김민준"));
    EXPECT_EQ(popups[0].Text, QStringLiteral("내일 9시에 봬요"));
    EXPECT_EQ(popups[0].Key, roomId);

    Properties().Data.Main = saved;
    // The messengers are closed before the rooms are emptied, so no push can arrive for a room
    // being torn down.
    messengers.Close();
    rooms.Clear();
}
