/*
 * Drives the chat room state through a real room handler and fake views, and checks the room it
 * binds, the requests it sends and what its host is told to show. The fixture loads a fixed room
 * list and builds hosts whose hooks write into two logs, one for requests and one for view events.
 * A test creates or binds a room, feeds server packets to the handler, and compares the state and
 * the logs exactly. The logs are shared by all the hosts of a test, so they are cleared before the
 * step under test. Button layout and input area are checked apart from this, by calling
 * ChatRoomControls on hand-made input without a handler.
 */
#include "untChatRoomState.h"
#include "ChatRoomFakes.h"
#include "ChatStateHost.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untZOLForm.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A chat window is a registered program window, as the registry looks for it there.
using TStateWindowHost = TStateHost<TZOLForm>;
using TStateFrameHost = TStateHost<QWidget>;

// The body goes in last, so percent signs inside it are not taken for placeholders. A code of
// 0x50012 with body {} gives "0x50012 {}".
QString request(qint32 ptc, const QString& body)
{
    return QStringLiteral("0x%1 %2").arg(ptc, 0, 16).arg(body);
}

// Each test gets its own handler, logs and directory, so rooms bound in one test are not bound in
// the next. Hosts made by MakeHost keep pointers into the fixture and must be destroyed before it;
// the tests hold them as locals for that reason.
class ChatRoomStateRun : public testing::Test
{
protected:
    ChatRoomStateRun()
    {
        Rooms.SetUserID(QStringLiteral("me"));
        Rooms.BindChatViews(Views.Services());
        Rooms.Hooks().MyUserName = [] { return QStringLiteral("김민준"); };
        // Stands in for the connection and logs the request instead of sending it. It also checks
        // that the group is the code with its low 16 bits cleared, as 0x50000 is for 0x50012.
        Rooms.Hooks().SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            EXPECT_EQ(ptg, ptc & ~0xFFFF);
            Sent << request(ptc, QString::fromUtf8(params));
        };
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, RoomList));
        // Drops whatever loading the list may have sent, so that a test's log starts with its own
        // requests.
        Sent.clear();
    }
    // Runs while all the members still exist, so clearing the rooms can still reach the views and
    // logs the hooks refer to. The chat frame is set through a free function and lives outside the
    // fixture, so it would carry over into the next test if it were not reset.
    ~ChatRoomStateRun() override
    {
        SetChatFrame(nullptr);
        Rooms.Clear();
    }

    // Builds a host of the wanted widget type around a state that works on Rooms, and replaces its
    // hooks with recorders. Requests of the state and of the handler end in the same Sent list, in
    // the order they were made; view calls go to Events. The order between the two lists is not
    // recorded.
    template <typename THost> std::unique_ptr<THost> MakeHost(TChatHost host)
    {
        auto view = std::make_unique<THost>(host, Rooms);
        TChatRoomStateHooks& hooks = view->State.Hooks();
        hooks.SendCommand = Rooms.Hooks().SendCommand;
        hooks.ServerConfig = [this](const QString& name) { return Config.value(name); };
        // Tells an unknown user from a known user without the field: u9 gives nullopt, while the
        // alias of u2 gives an empty string. The name is a string view without a guaranteed
        // terminator, so its size is passed along.
        hooks.Directory = [this](const QString& userId, std::string_view name) -> std::optional<QString> {
            if (!Buddies.contains(userId))
                return std::nullopt;
            return Buddies[userId].value(QString::fromUtf8(name.data(), qsizetype(name.size())));
        };
        // Knows grp2 alone; grp1 is named by its room in the list instead.
        hooks.GroupName = [](const QString& groupId) {
            return groupId == u"grp2" ? QStringLiteral("동창") : QString();
        };
        hooks.StartLoading = [this] { Events << QStringLiteral("loading"); };
        hooks.StopLoading = [this] { Events << QStringLiteral("stop loading"); };
        // Reads the fixture's flag at call time, so a test can change the answer after the host is
        // built.
        hooks.HasRows = [this] { return HasRows; };
        hooks.ShowRoomPicture = [this](const QString& userId) {
            Events << QStringLiteral("picture ") + userId;
        };
        hooks.ShowAlarmState = [this](const QString& useNoti) {
            Events << QStringLiteral("alarm ") + useNoti;
        };
        hooks.ShowRoomStatus = [this](const QString& status) {
            Events << QStringLiteral("status ") + status;
        };
        // The unique_ptr is handed to the caller, but the host stays at the same address. The hook
        // is kept inside that host, so the plain pointer does not outlive it.
        THost* raw = view.get();
        hooks.RequestRoomPoint = [this, raw] { Events << QStringLiteral("points ") + raw->State.RoomID(); };
        hooks.LoadMemoCount = [this] { Events << QStringLiteral("memo"); };
        hooks.ResetFormControl = [this] { Events << QStringLiteral("reset"); };
        return view;
    }

    // The room's information as the server answers it, with its members.
    void RoomInfo(const QString& roomId, const QStringList& members,
                  const QString& params = QStringLiteral("{}"))
    {
        QStringList users;
        // The user's name is set to the same text as the id, so a member needs no more than one
        // string.
        for (const QString& member : members)
            users << QStringLiteral(R"({"userId":"%1","userName":"%1"})").arg(member);
        // The member count is taken from the list, so it cannot disagree with the users sent. This
        // packet also makes the store start its view, so a chat list request can follow it.
        Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_INFO,
                                QStringLiteral(R"({"result":"success","roomId":"%1","usercount":%2,)"
                                               R"("users":[%3],"readdata":[],"params":%4})")
                                    .arg(roomId)
                                    .arg(members.size())
                                    .arg(users.join(u','), params)));
    }

    // Has at least one room of each type from 0 to 9, with odd values on purpose. Channel c-1 has
    // no enableWriteMsg, hides its user count and has blanks around its roomSubject; STC_005930
    // has an empty owner name and the count "many"; gone is not listed at all. Changing an entry
    // alters the expectations of several tests.
    static inline const QString RoomList = QStringLiteral(
        R"({"count":11,"params":[)"
        R"({"roomId":"r-1","room_type":"0","dest_userid":"u1","room_name":"Minjun","ownerId":"u1",)"
        R"("enableWriteMsg":"1","showEnterYn":"1","useNoti":"0"},)"
        R"({"roomId":"g-1","room_type":"1","room_name":"스터디","ownerId":"me","enableWriteMsg":"1",)"
        R"("talkOwnerYn":"1","showEnterYn":"0"},)"
        R"({"roomId":"c-1","room_type":"2","room_name":"가치투자","ownerId":"boss","ownerNm":"대표","staff":"1",)"
        R"("usercount":"120","crtfc_at":"1","userCountOpenType":"0","roomSubject":" 개미 ",)"
        R"("room_profile_image":"c1.png","roomStatus":"live","useNoti":"1"},)"
        R"({"roomId":"STOCK_1","room_type":"3","room_name":"종목방","ownerId":"boss","enableWriteMsg":"1"},)"
        R"({"roomId":"STC_005930","room_type":"8","room_name":"삼성전자","ownerId":"admin","ownerNm":"",)"
        R"("usercount":"many","enableWriteMsg":"1"},)"
        R"({"roomId":"sys##1","room_type":"1","room_name":"알림","enableWriteMsg":"1"},)"
        R"({"roomId":"t-7","room_type":"7","room_name":"seven","ownerId":"u7","enableWriteMsg":"1"},)"
        R"({"roomId":"gn-1","room_type":"6","room_name":"가족","gId":"grp1","enableWriteMsg":"1"},)"
        R"({"roomId":"bot-1","room_type":"9","room_name":"상담봇","chtt_cnslt_mode":"1","enableWriteMsg":"1",)"
        R"("cb_svc_id":"svc9"},)"
        R"({"roomId":"plus-1","room_type":"5","room_name":"플러스","dest_userid":"u5","enableWriteMsg":"1"},)"
        R"({"roomId":"self","room_type":"4","room_name":"나","ownerId":"me","enableWriteMsg":"1"}]})");

    // Declared before Views and Rooms, so it is set up before them and torn down after them. Views
    // in turn outlives Rooms, which is bound to its services.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    // Switches points and voice on for all hosts, which is why binding a channel asks for points.
    QHash<QString, QString> Config{{QStringLiteral("use_point_yn"), QStringLiteral("1")},
                                   {QStringLiteral("use_voice_mode"), QStringLiteral("1")}};
    // The alias of u1 differs from the username, which shows which of the two a title takes. The
    // missing alias of u2 makes the title fall back to the username.
    QHash<QString, QHash<QString, QString>> Buddies{
        {QStringLiteral("u1"),
         {{QStringLiteral("username"), QStringLiteral("민준")},
          {QStringLiteral("alias"), QStringLiteral("준이")}}},
        {QStringLiteral("u2"), {{QStringLiteral("username"), QStringLiteral("서연")}}}};
    // While false, the view counts as empty and StartChatRoom asks for messages.
    bool HasRows = false;
    QStringList Sent;
    QStringList Events;
};

// The text is compared as a whole, so the order of the JSON keys matters as well as their values.
QString infoRequest(const QString& roomId)
{
    return request(PTC_IMS_CHATROOM_INFO, QStringLiteral(R"({"userId":"me","roomId":"%1"})").arg(roomId));
}

} // namespace

// Runs the different ways to open a chat against the same expectations. A way that finds a room
// binds it, asks for its information and starts the loading display; a way that finds none sends
// nothing and leaves the room id empty.
TEST_F(ChatRoomStateRun, EachCreationVariantBindsARoomOrStartsAConversation)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TChatRoomState&)> Create;
        // Empty while the conversation has no room on the server; the checks after creation branch
        // on this.
        QString RoomID;
        QString TempRoomID;
        // Stays -1 when no room and no kind of room is known. Group and stock conversations have
        // their type, 6 and 8, before a room exists.
        qint32 RoomType;
        QString Title;
        QString Invitees;
        // True for the bound rooms here, even if the entry is missing or has no showEnterYn, and
        // false for a new window whose conversation is still pending.
        bool ShowEnterMsg;
        QStringList Sent;
        QStringList Events;
    };
    // The returned function runs later, in the loop, so it holds its own copy of the list.
    const auto users = [](std::vector<std::pair<QString, QString>> list) {
        return [list](TChatRoomState& state) { state.CreateFromUserList(UsersOf(list)); };
    };
    // Titles come from the directory before anything passed in: u1 is shown by alias although the
    // list gives the username. A stranger is shown by id and gets no picture. In a title of
    // several users a name with a space is quoted, so "Lee Ha" keeps its quotes. An entry without
    // useNoti still reports an alarm state, an empty one, while an unknown room reports none.
    const std::vector<TCase> cases{
        {"room id",
         [](TChatRoomState& s) { s.Create(QStringLiteral("r-1")); },
         "r-1",
         "",
         0,
         "준이",
         "",
         true,
         {infoRequest("r-1")},
         {"alarm 0", "loading"}},
        // A room the registry does not know is still asked for.
        {"unknown room",
         [](TChatRoomState& s) { s.Create(QStringLiteral("gone")); },
         "gone",
         "",
         -1,
         "",
         "",
         true,
         {infoRequest("gone")},
         {"loading"}},
        {"user with a 1:1 room",
         [](TChatRoomState& s) { s.CreateFromUser(QStringLiteral("u1")); },
         "r-1",
         "",
         0,
         "준이",
         "",
         true,
         {infoRequest("r-1")},
         {"alarm 0", "loading"}},
        {"buddy without a room",
         [](TChatRoomState& s) { s.CreateFromUser(QStringLiteral("u2")); },
         "",
         "",
         -1,
         "서연",
         "u2",
         false,
         {},
         {"picture u2"}},
        {"stranger without a room",
         [](TChatRoomState& s) { s.CreateFromUser(QStringLiteral("u9")); },
         "",
         "",
         -1,
         "u9",
         "u9",
         false,
         {},
         {}},
        {"one user with a 1:1 room",
         users({{"u1", "민준"}}),
         "r-1",
         "",
         0,
         "준이",
         "",
         true,
         {infoRequest("r-1")},
         {"alarm 0", "loading"}},
        {"one user without a room",
         users({{"u2", "서연"}}),
         "",
         "",
         -1,
         "서연",
         "u2",
         false,
         {},
         {"picture u2"}},
        {"several users",
         users({{"u2", "서연"}, {"u3", "Lee Ha"}}),
         "",
         "",
         -1,
         "서연,\"Lee Ha\"",
         "u2,u3",
         false,
         {},
         {}},
        {"group with a room",
         [](TChatRoomState& s) { s.CreateFromGroupID(QStringLiteral("grp1")); },
         "gn-1",
         "",
         6,
         "가족",
         "",
         true,
         {infoRequest("gn-1")},
         {"alarm ", "loading"}},
        {"group without a room",
         [](TChatRoomState& s) { s.CreateFromGroupID(QStringLiteral("grp2")); },
         "",
         "",
         6,
         "동창",
         "",
         false,
         {},
         {}},
        // The stock room is created by its first message, even when the registry knows it.
        {"stock room",
         [](TChatRoomState& s) {
             // The stock code gets the prefix STC_ and becomes the temporary id, while the room id
             // stays empty.
             s.CreateFromStockChat(QStringLiteral("005930"), QStringLiteral("삼성전자"));
         },
         "",
         "STC_005930",
         8,
         "삼성전자",
         "",
         false,
         {},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The logs belong to the fixture and still hold what the previous case wrote.
        Sent.clear();
        Events.clear();
        // A new window for each case, since a state that was bound before would carry values over.
        auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
        c.Create(window->State);
        const TChatRoomState& state = window->State;
        EXPECT_EQ(state.RoomID(), c.RoomID);
        EXPECT_EQ(state.TempRoomID(), c.TempRoomID);
        EXPECT_EQ(state.RoomType(), c.RoomType);
        EXPECT_EQ(state.RoomTitle(), c.Title);
        EXPECT_EQ(state.GetInviteUserIDs(), c.Invitees);
        EXPECT_TRUE(state.IsEnableWriteMsg());
        EXPECT_EQ(state.IsShowEnterMsg(), c.ShowEnterMsg);
        EXPECT_EQ(Sent, c.Sent);
        EXPECT_EQ(Events, c.Events);
        if (c.RoomID.isEmpty()) {
            EXPECT_EQ(state.ChatHandler(), nullptr);
        } else {
            EXPECT_EQ(Rooms.FindChatWindow(c.RoomID), window.get());
            // Must stop here on null, because the next line uses the pointer. A failure ends the
            // whole test, not just this case.
            ASSERT_NE(state.ChatHandler(), nullptr);
            EXPECT_EQ(state.ChatHandler()->ChatWindow(), window.get());
        }
        // Destroying the host has to take it out of the window registry and detach it from the
        // store. The store itself stays with the handler, which the lookup below relies on.
        window.reset();
        if (!c.RoomID.isEmpty()) {
            EXPECT_EQ(Rooms.FindChatWindow(c.RoomID), nullptr);
            EXPECT_EQ(Rooms.FindChatHandler(c.RoomID)->ChatWindow(), nullptr);
        }
    }
}

// Binding compares the new id with the current one and returns early when they match. The log
// therefore holds a single information request after two calls, and the flags read from the entry
// of g-1 stay as they were.
TEST_F(ChatRoomStateRun, BindingTheSameRoomAgainChangesNothing)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    window->State.Create(QStringLiteral("g-1"));
    window->State.SetRoomID(QStringLiteral("g-1"));
    EXPECT_EQ(Sent, QStringList{infoRequest("g-1")});
    EXPECT_TRUE(window->State.IsRoomOwner());
    EXPECT_FALSE(window->State.IsShowEnterMsg());
    EXPECT_TRUE(window->State.IsTalkOwnerMsg());
}

TEST_F(ChatRoomStateRun, TheEmbeddedViewMovesBetweenRoomsAndConversations)
{
    auto frame = MakeHost<TStateFrameHost>(TChatHost::Frame);
    // Registers the host as the embedded view; the fixture's destructor takes it back.
    SetChatFrame(frame.get());
    TChatRoomState& state = frame->State;
    // An empty id binds nothing and leaves no trace in either log, so the events checked below
    // start with the first real room.
    state.Create(QString());
    EXPECT_TRUE(Sent.isEmpty());

    state.SetRoomID(QStringLiteral("r-1"));
    // Set on the first room so that the check after the move can show that blocking does not
    // follow the view into the next one.
    state.SetBlockedState(true);
    EXPECT_TRUE(state.Controls().BlockedMsg);
    state.SetRoomID(QStringLiteral("c-1"));
    EXPECT_EQ(Sent, (QStringList{infoRequest("r-1"), infoRequest("c-1")}));
    // The embedded view is not listed among the room windows, and it leaves the room it showed.
    EXPECT_EQ(Rooms.FindChatWindow(QStringLiteral("c-1")), nullptr);
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-1"))->ChatWindow(), nullptr);
    EXPECT_EQ(state.ChatHandler()->ChatWindow(), frame.get());
    EXPECT_FALSE(state.Controls().BlockedMsg);
    EXPECT_TRUE(state.IsRoomStaff());
    EXPECT_FALSE(state.IsRoomOwner());
    EXPECT_FALSE(state.IsTalkOwnerMsg());
    // The first three events belong to r-1, the other five to c-1. The embedded view resets its
    // form before it shows a room, which a separate window does not do. Room status is shown for
    // the channel, whose entry has one, and points are asked for once its id is already set.
    EXPECT_EQ(Events, (QStringList{"reset", "alarm 0", "loading", "reset", "alarm 1", "status live",
                                   "loading", "points c-1"}));

    // A new conversation with a user takes the place of the channel.
    Sent.clear();
    Events.clear();
    // Finds no 1:1 room with u2, so the view lets go of c-1 and holds a pending conversation.
    // Type, title and staff flag must not be left over from the channel.
    state.CreateFromUserList(UsersOf({{"u2", "서연"}}));
    EXPECT_EQ(state.RoomID(), "");
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("c-1"))->ChatWindow(), nullptr);
    EXPECT_EQ(state.RoomType(), -1);
    EXPECT_EQ(state.RoomTitle(), "서연");
    EXPECT_EQ(state.GetInviteUserIDs(), "u2");
    EXPECT_FALSE(state.IsRoomStaff());
    // The flag keeps the value it had in the channel. A new window that starts this same
    // conversation has false here, so leaving a room does not put it back.
    EXPECT_TRUE(state.IsShowEnterMsg());
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(Events, (QStringList{"reset", "picture u2"}));

    // A user list with the 1:1 room of the room it shows leaves it alone.
    state.SetRoomID(QStringLiteral("r-1"));
    Sent.clear();
    Events.clear();
    // The user u1 leads to r-1, which is already shown. No reset and no new request may follow, or
    // the view would lose its rows.
    state.CreateFromUserList(UsersOf({{"u1", "민준"}}));
    EXPECT_EQ(state.RoomID(), "r-1");
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_TRUE(Events.isEmpty());
}

// Follows a conversation from pending to real. The state hands out a temporary id, the server's
// answer repeats it next to the real id, and that is how the waiting window is found and bound.
TEST_F(ChatRoomStateRun, APendingConversationTakesTheRoomCreatedUnderItsTemporaryId)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    TChatRoomState& state = window->State;
    state.CreateFromUserList(UsersOf({{"u2", "서연"}}));
    // One invitee other than the user makes a 1:1 room, type 0.
    EXPECT_EQ(state.NewRoomType(), 0);
    const QString tempRoomId = state.SetTempRoomID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Za-z]{1,22}$")).match(tempRoomId).hasMatch());
    // A second call must return the same id. With a new one, the answer to a request already sent
    // would no longer match the window.
    EXPECT_EQ(state.SetTempRoomID(), tempRoomId);

    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_CREATE,
                 QStringLiteral(R"({"result":"success","params":{"roomId":"new-1","sendRoomId":"%1"}})")
                     .arg(tempRoomId)));
    EXPECT_EQ(state.RoomID(), "new-1");
    // Emptied once the room is bound, so a later answer cannot be taken for this window's.
    EXPECT_EQ(state.TempRoomID(), "");
    EXPECT_EQ(Rooms.FindChatWindow(QStringLiteral("new-1")), window.get());
    EXPECT_EQ(state.ChatHandler()->ChatWindow(), window.get());
    // Binding asks for the new room's information, and the room list is then requested anew
    // because the list loaded earlier has no entry for new-1.
    EXPECT_EQ(Sent, (QStringList{infoRequest("new-1"),
                                 request(PTC_IMS_CHATROOM_ROOM_LIST, QStringLiteral(R"({"userId":"me"})"))}));
    // The openers still find the window by its partner.
    EXPECT_EQ(state.GetInviteUserIDs(), "u2");
}

// Covers the list of pending invitees: how it becomes a title and a comma text of ids, how it
// grows without duplicates, and which type of room it would create.
TEST_F(ChatRoomStateRun, InviteesNameTheConversationAndGoOutAsCommaText)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    TChatRoomState& state = window->State;
    state.CreateFromUserList(UsersOf({{"u2", "서연"}, {"u3", "Lee, \"Ha\""}}));
    // Names are joined like CSV fields. A name with a comma or quotes is put in quotes and its own
    // quotes are doubled, so Lee, "Ha" becomes "Lee, ""Ha""".
    EXPECT_EQ(state.RoomTitle(), R"(서연,"Lee, ""Ha""")");
    EXPECT_EQ(state.NewRoomType(), 1);

    // An invitee already pending stays one.
    state.InviteNoCreate(UsersOf({{"u2", "서연"}, {"u4", "도윤"}}));
    // Two were pending and two are added, but u2 is there already, so the count is 3 and the order
    // of first arrival is kept.
    EXPECT_EQ(state.InviteUserList().Count(), 3);
    EXPECT_EQ(state.GetInviteUserIDs(), "u2,u3,u4");
    EXPECT_EQ(state.RoomTitle(), R"(서연,"Lee, ""Ha""",도윤)");

    std::vector<std::pair<QString, QString>> many;
    for (int index = 0; index < 30; ++index)
        many.emplace_back(QStringLiteral("m%1").arg(index), QStringLiteral("회원%1").arg(index));
    // The full title would have 159 characters: 20 for the first three names with their commas,
    // then 110 for the thirty new names and 29 commas between them. It is cut to 128 including the
    // three dots, so 125 characters of names remain.
    state.InviteNoCreate(UsersOf(many));
    EXPECT_EQ(state.RoomTitle().size(), 128);
    EXPECT_TRUE(state.RoomTitle().startsWith(R"(서연,"Lee, ""Ha""",도윤,회원0,회원1,)"));
    EXPECT_TRUE(state.RoomTitle().endsWith(u"..."));

    // With oneself as the one invitee the room is a chat with oneself.
    auto self = MakeHost<TStateWindowHost>(TChatHost::Window);
    // The entry with an empty id is dropped, which leaves the user as the one invitee and gives
    // type 4. If it counted, this would be a conversation of two.
    self->State.CreateFromUserList(UsersOf({{"me", "김민준"}, {"", "nobody"}}));
    EXPECT_EQ(self->State.GetInviteUserIDs(), "me");
    EXPECT_EQ(self->State.NewRoomType(), 4);
}

// Invite works on an existing room. Without one it sends nothing; with one it sends all ids in a
// single request and does not add them to the pending invitees.
TEST_F(ChatRoomStateRun, InviteAsksTheServerToAddTheUsersToTheRoom)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    window->State.Invite(UsersOf({{"u2", ""}}));
    EXPECT_TRUE(Sent.isEmpty());
    window->State.Create(QStringLiteral("g-1"));
    Sent.clear();
    window->State.Invite(UsersOf({{"u2", ""}, {"u3", ""}}));
    EXPECT_EQ(Sent,
              QStringList{request(PTC_IMS_CHATROOM_INVITE,
                                  QStringLiteral(R"({"userId":"me","roomId":"g-1","inviteUser":"u2,u3"})"))});
    // The invited users must stay out of the pending list, which describes conversations that have
    // no room yet.
    EXPECT_EQ(window->State.GetInviteUserIDs(), "");
}

namespace {

// The tool buttons shown, as short names.
QStringList toolsOf(const TChatRoomControls& controls)
{
    QStringList tools;
    // The order here is the order of names in the result, and the expected lists have to follow
    // it. The alarm entry is inverted: the plain button shows when the toggle does not.
    const std::vector<std::pair<bool, const char*>> flags{
        {controls.RoomAction, "action"},       {controls.RoomWriteBlock, "writeblock"},
        {controls.RoomClear, "clear"},         {controls.RoomOnlyStaffMsg, "onlystaff"},
        {controls.VoiceBroad, "voice"},        {controls.RoundRight, "roundright"},
        {controls.JJogJiMsg, "jjogji"},        {controls.PointBar, "pointbar"},
        {controls.PointGift, "gift"},          {controls.MemoBar, "memo"},
        {!controls.AlarmToggle, "alarmbutton"}};
    for (const auto& [shown, name] : flags) {
        if (shown)
            tools << QString::fromLatin1(name);
    }
    // The width is part of the text, so a label shown with the wrong width fails too. It comes
    // last whatever else is shown.
    if (controls.RoundLeft)
        tools << QStringLiteral("roundleft %1").arg(controls.RoundLeftWidth);
    return tools;
}

// The roles exclude each other in these tests: inputOf turns one of them into the owner and staff
// flags, and a member has both flags off.
enum TRole
{
    Member,
    Staff,
    Owner
};

// Builds the common input with points on and writing allowed. Voice, consultation and blocking
// keep their defaults, and a case that needs them changes the returned copy.
TChatControlInput inputOf(TChatHost host, qint32 roomType, TRole role, bool writable = true)
{
    TChatControlInput input;
    input.Host = host;
    input.RoomType = roomType;
    input.IsRoomOwner = role == Owner;
    input.IsRoomStaff = role == Staff;
    input.IsEnableWriteMsg = writable;
    input.UsePoint = true;
    // An ordinary id. The prefix of a stock channel's id changes the tools, so that case sets its
    // own.
    input.RoomID = QStringLiteral("room");
    return input;
}

} // namespace

TEST(ChatRoomControls, ToolButtonsFollowTheRoomTypeAndTheRole)
{
    using Place = TRoomActionPlace;
    const TChatHost window = TChatHost::Window;
    struct TCase
    {
        TChatControlInput Input;
        QStringList Tools;
        Place ActionPlace;
    };
    // Also expected for a type 1 room with its owner, so owning such a room adds no button.
    const QStringList oneToOne{"action", "clear", "roundright", "jjogji", "roundleft 0"};
    // The base for channel managers. The left label's width is not in it, because that depends on
    // the host's other buttons and is added by each case.
    const QStringList manager{"action", "writeblock", "clear",      "roundright",
                              "jjogji", "pointbar",   "alarmbutton"};
    // The voice button appears and the left label widens from 120 to 160.
    auto voice = inputOf(window, 2, Owner);
    voice.UseVoice = true;
    // Differs from the other staff case of type 3 in its room id, and loses the point bar by that
    // alone. The gift button stays.
    auto stockChannel = inputOf(window, 3, Staff);
    stockChannel.RoomID = QStringLiteral("STOCK_1");
    // Without points the bar goes but the member keeps the gift button, so the two are decided
    // separately.
    auto noPoints = inputOf(window, 2, Member);
    noPoints.UsePoint = false;
    // An empty list also says that the alarm toggle is on, since the plain alarm button would be
    // listed otherwise. The chatbot room, type 9, shows the memo bar even to its owner and none of
    // the manager's buttons.
    const std::vector<TCase> cases{
        {inputOf(window, 0, Member), oneToOne, Place::WriteBlockPlace},
        {inputOf(window, 1, Owner), oneToOne, Place::WriteBlockPlace},
        // The owner gets no gift button; the point label then stands at the bar's edge.
        {inputOf(window, 2, Owner), manager + QStringList{"roundleft 120"}, Place::AsDesigned},
        {voice,
         {"action", "writeblock", "clear", "voice", "roundright", "jjogji", "pointbar", "alarmbutton",
          "roundleft 160"},
         Place::AsDesigned},
        {inputOf(window, 3, Staff),
         {"action", "writeblock", "clear", "roundright", "jjogji", "pointbar", "gift", "alarmbutton",
          "roundleft 120"},
         Place::AsDesigned},
        {inputOf(TChatHost::Frame, 3, Owner), manager + QStringList{"roundleft 120"},
         Place::FrameChannelPlace},
        {inputOf(window, 2, Member), {"onlystaff", "pointbar", "gift", "alarmbutton"}, Place::AsDesigned},
        {noPoints, {"onlystaff", "gift", "alarmbutton"}, Place::AsDesigned},
        {stockChannel,
         {"action", "writeblock", "clear", "roundright", "jjogji", "gift", "alarmbutton", "roundleft 120"},
         Place::AsDesigned},
        {inputOf(window, 9, Owner), {"memo"}, Place::AsDesigned},
        {inputOf(window, 4, Owner), {}, Place::AsDesigned},
        {inputOf(window, 5, Member), {}, Place::AsDesigned},
        {inputOf(window, 6, Member), {}, Place::AsDesigned},
        {inputOf(window, 8, Owner), {}, Place::AsDesigned},
        {inputOf(window, -1, Member), {}, Place::AsDesigned},
    };
    // The cases have no names, so the index in the message is what leads back to the table row.
    for (size_t i = 0; i < cases.size(); ++i) {
        const TChatRoomControls controls = ChatRoomControls(cases[i].Input);
        EXPECT_EQ(toolsOf(controls), cases[i].Tools) << "case " << i;
        EXPECT_EQ(controls.RoomActionPlace, cases[i].ActionPlace) << "case " << i;
    }
}

// Checks which parts of the input area remain for each mix of host, room type, role and
// permission. Write permission and the right to type are separate: managers of a channel can type
// while writing is blocked.
TEST(ChatRoomControls, WritePermissionShapesTheInputArea)
{
    const TChatHost window = TChatHost::Window;
    const TChatHost frame = TChatHost::Frame;
    struct TCase
    {
        TChatControlInput Input;
        bool InputEnabled;
        bool WriteBlockLabel;
        bool ChatMain;
        bool ButtonMain;
        // Usually 140, but 175 for a conversation in the embedded view, 77 when a channel member
        // may not write, and 0 during a consultation.
        int BottomHeight;
        // In the normal rows this is 28 in a window and 38 in the embedded view. It is 36 where
        // the chat input is gone.
        int AttachHeight;
    };
    // Writing is off here too, yet no write-block label is expected: the consultation hides the
    // whole input area instead of explaining a ban.
    auto consultation = inputOf(window, 9, Member, false);
    consultation.Consultation = true;
    // Writing is allowed in this case, so the disabled input comes from the blocking alone and the
    // area keeps its full height.
    auto blocked = inputOf(window, 0, Member);
    blocked.Blocked = true;
    const std::vector<TCase> cases{
        {inputOf(window, 0, Member), true, false, true, true, 140, 28},
        {inputOf(frame, 1, Member), true, false, true, true, 175, 38},
        {inputOf(window, 1, Member, false), false, true, true, true, 140, 28},
        {inputOf(window, 2, Member), true, false, true, true, 140, 28},
        {inputOf(frame, 2, Member), true, false, true, true, 140, 38},
        // Members of a channel that blocks writing keep only the button and attach rows.
        {inputOf(window, 3, Member, false), false, true, false, true, 77, 36},
        // Owner and staff write on, and see that the room is blocked.
        {inputOf(window, 2, Owner, false), true, true, true, true, 140, 28},
        {inputOf(frame, 3, Staff, false), true, true, true, true, 140, 38},
        {inputOf(window, 9, Member), true, false, true, false, 140, 28},
        {consultation, false, false, false, false, 0, 36},
        {blocked, false, false, true, true, 140, 28},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TChatRoomControls controls = ChatRoomControls(cases[i].Input);
        EXPECT_EQ(controls.InputEnabled, cases[i].InputEnabled) << "case " << i;
        EXPECT_EQ(controls.WriteBlockLabel, cases[i].WriteBlockLabel) << "case " << i;
        EXPECT_EQ(controls.ChatMain, cases[i].ChatMain) << "case " << i;
        EXPECT_EQ(controls.ButtonMain, cases[i].ButtonMain) << "case " << i;
        EXPECT_EQ(controls.BottomHeight, cases[i].BottomHeight) << "case " << i;
        EXPECT_EQ(controls.AttachHeight, cases[i].AttachHeight) << "case " << i;
        // The button's position follows the permission alone, whatever the role, host or type. The
        // hint names the change a click would bring, so it speaks of lifting the ban while writing
        // is off.
        EXPECT_EQ(controls.WriteBlockDown, !cases[i].Input.IsEnableWriteMsg) << "case " << i;
        EXPECT_EQ(controls.WriteBlockHint, cases[i].Input.IsEnableWriteMsg ? "잡담금지" : "잡담금지 해제")
            << "case " << i;
    }

    const TChatRoomControls blockedControls = ChatRoomControls(blocked);
    EXPECT_TRUE(blockedControls.BlockedMsg);
    EXPECT_FALSE(blockedControls.RoomActionEnabled);
    EXPECT_FALSE(blockedControls.RoomClearEnabled);
    const TChatRoomControls consulting = ChatRoomControls(consultation);
    EXPECT_FALSE(consulting.Emoticon || consulting.Attach || consulting.Capture);
    // A chatbot outside a consultation has no emoticon button, and the capture button moves into
    // the gap.
    const TChatRoomControls chatbot = ChatRoomControls(inputOf(window, 9, Member));
    EXPECT_FALSE(chatbot.Emoticon);
    EXPECT_TRUE(chatbot.CaptureInEmoticonPlace);
    EXPECT_FALSE(ChatRoomControls(inputOf(window, 5, Member)).BottomMain);
}

// Walks one channel through a series of server packets and checks that state, header and controls
// follow without a new binding. The steps build on each other, as each packet changes the entry
// the earlier ones left.
TEST_F(ChatRoomStateRun, UpdateRoomInfoRereadsTheEntryAndAllowsWritingOnlyWithOne)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    TChatRoomState& state = window->State;
    state.Create(QStringLiteral("c-1"));
    // Binding blocks writing only for an explicit "0"; the channel's entry has no value.
    EXPECT_TRUE(state.IsEnableWriteMsg());
    EXPECT_TRUE(state.IsRoomStaff());
    // What the host shows each time it is told of a change.
    QStringList shown;
    // Set after the binding, so what binding reports is not logged. The bool prints as 1 or 0,
    // which makes an entry such as "방장·새대표 1". Header and controls are read inside the callback,
    // so they must be up to date when it runs.
    state.Hooks().Changed = [&shown, &state] {
        shown << QStringLiteral("%1 %2").arg(state.Header().Leader).arg(state.Controls().InputEnabled);
    };

    Rooms.OnPacket(
        PacketOf(PTC_IMS_CHATROOM_RECV_UPDATEINFO,
                 QStringLiteral(R"({"roomId":"c-1","params":{"ownerNm":"새대표","usercount":"121"}})")));
    // The packet has no enableWriteMsg and neither has the entry. Binding took that as allowed,
    // but an update needs a value that allows writing, so the flag turns off. The user can still
    // type as staff.
    EXPECT_FALSE(state.IsEnableWriteMsg());
    EXPECT_TRUE(state.Controls().InputEnabled);
    EXPECT_TRUE(state.Controls().WriteBlockLabel);
    const TChatRoomHeader header = state.Header();
    EXPECT_EQ(header.Leader, "방장·새대표");
    EXPECT_EQ(header.UserCount, "121");
    // The count is updated to 121 although the window does not show it, because the entry's
    // userCountOpenType is "0".
    EXPECT_FALSE(header.UserCountVisible);
    // The last entry is compared instead of the whole list, so the number of notifications per
    // packet is left open.
    EXPECT_EQ(shown.last(), "방장·새대표 1");

    // The store tells the view that the user is no longer staff.
    Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_RECV_STAFF_CONFIG,
                            QStringLiteral(R"({"roomId":"c-1","params":{"staffUserId":"me","staff":"0"}})")));
    EXPECT_FALSE(state.IsRoomStaff());
    // Writing was already blocked; losing the staff role is what takes the input away and leaves
    // the member's view of a blocked channel.
    EXPECT_FALSE(state.Controls().InputEnabled);
    EXPECT_FALSE(state.Controls().ChatMain);
    EXPECT_EQ(shown.last(), "방장·새대표 0");
    EXPECT_EQ(toolsOf(state.Controls()), (QStringList{"onlystaff", "pointbar", "gift", "alarmbutton"}));

    Rooms.OnPacket(PacketOf(
        PTC_IMS_CHATROOM_RECV_UPDATE_ROOM,
        QStringLiteral(
            R"({"roomId":"c-1","params":{"roomName":"가치투자2","enableWriteMsg":"1","showEnterYn":"0","talkOwnerYn":"1"}})")));
    EXPECT_TRUE(state.IsEnableWriteMsg());
    EXPECT_TRUE(state.Controls().InputEnabled);
    EXPECT_EQ(state.RoomTitle(), "가치투자2");
    EXPECT_FALSE(state.IsShowEnterMsg());
    EXPECT_TRUE(state.IsTalkOwnerMsg());

    // The owner's switch reaches the members at once.
    Rooms.OnPacket(PacketOf(PTC_IMS_CHATROOM_RECV_WRITE_CONFIG,
                            QStringLiteral(R"({"roomId":"c-1","params":{"enableWriteMsg":"0"}})")));
    EXPECT_FALSE(state.IsEnableWriteMsg());
    EXPECT_EQ(shown.last(), "방장·새대표 0");

    // The owner's rights handed to the user.
    Rooms.SetRoomValue(QStringLiteral("c-1"), QStringLiteral("ownerId"), QStringLiteral("me"));
    // Rereads the entry changed above, after which ownerId equals the user's id and the gift
    // button disappears.
    state.UpdateRoomInfo();
    EXPECT_TRUE(state.IsRoomOwner());
    EXPECT_EQ(state.OwnerID(), "me");
    EXPECT_FALSE(state.Controls().PointGift);
}

// The entry of bot-1 allows writing and has consultation mode on. The mode wins: after an update
// the state reports no permission and the bottom area has no height.
TEST_F(ChatRoomStateRun, AChatbotInConsultationHasNoInputAndWritesNothing)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    TChatRoomState& state = window->State;
    state.Create(QStringLiteral("bot-1"));
    EXPECT_EQ(state.CbSvcId(), "svc9");
    // Drops the events of the binding, so the single memo event below belongs to the update.
    Events.clear();
    state.UpdateRoomInfo();
    EXPECT_FALSE(state.IsEnableWriteMsg());
    EXPECT_EQ(state.Controls().BottomHeight, 0);
    EXPECT_EQ(Events, QStringList{"memo"});
}

// With no entry to read, an update must leave the current values alone instead of clearing them.
// The title set by hand stays, and the others keep their starting values, among them "0" as the
// service id.
TEST_F(ChatRoomStateRun, ARoomWithoutEntryKeepsWhatTheViewHas)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    TChatRoomState& state = window->State;
    state.Create(QStringLiteral("gone"));
    state.SetRoomTitle(QStringLiteral("이전 제목"));
    state.UpdateRoomInfo();
    EXPECT_EQ(state.RoomTitle(), "이전 제목");
    EXPECT_EQ(state.RoomType(), -1);
    EXPECT_EQ(state.OwnerID(), "");
    EXPECT_EQ(state.CbSvcId(), "0");
    EXPECT_EQ(state.GetFirstUser(), "");
}

// Compares the same room in a window and in the embedded view, since the host decides which of the
// header's texts are visible. Leader and count are filled in even where they are hidden, so both
// text and visibility are checked.
TEST_F(ChatRoomStateRun, TheHeaderShowsTheRoomAsEachHostDoes)
{
    struct TCase
    {
        TChatHost Host;
        QString RoomID;
        QString Caption;
        bool RoomNameVisible;
        bool ChannelName;
        QString Leader;
        bool LeaderVisible;
        QString UserCount;
        bool UserCountVisible;
        bool Certified;
    };
    const TChatHost window = TChatHost::Window;
    const TChatHost frame = TChatHost::Frame;
    // The hidden count of c-1 is shown in the embedded view all the same. STC_005930 has no owner
    // name, so its owner id is used, and its count "many" becomes "0". The group room has a fixed
    // caption, while its room name stays the title.
    const std::vector<TCase> cases{
        {window, "c-1", "가치투자", false, true, "방장·대표", true, "120", false, true},
        {frame, "c-1", "가치투자", false, true, "방장·대표", true, "120", true, true},
        {window, "STC_005930", "삼성전자", false, true, "방장·admin", true, "0", true, false},
        {frame, "STC_005930", "삼성전자", true, true, "방장·admin", true, "0", true, false},
        {window, "gn-1", "그룹쪽지", true, false, "리더 ", false, "", false, false},
        {window, "r-1", "준이", false, false, "리더 u1", false, "", false, false},
        {frame, "r-1", "준이", true, false, "리더 u1", false, "", false, false},
        {window, "bot-1", "상담봇", false, true, "리더 ", false, "", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RoomID.toStdString() + (c.Host == frame ? " frame" : " window"));
        // A plain widget serves both kinds, because the header depends on the host value passed in
        // and not on the type of the widget.
        auto view = MakeHost<TStateFrameHost>(c.Host);
        view->State.Create(c.RoomID);
        const TChatRoomHeader header = view->State.Header();
        EXPECT_EQ(header.Caption, c.Caption);
        EXPECT_EQ(header.RoomName, view->State.RoomTitle());
        EXPECT_EQ(header.RoomNameVisible, c.RoomNameVisible);
        EXPECT_EQ(header.ChannelName, c.ChannelName);
        EXPECT_EQ(header.Leader, c.Leader);
        EXPECT_EQ(header.LeaderVisible, c.LeaderVisible);
        EXPECT_EQ(header.UserCount, c.UserCount);
        EXPECT_EQ(header.UserCountVisible, c.UserCountVisible);
        EXPECT_EQ(header.Certified, c.Certified);
    }

    auto chatbot = MakeHost<TStateWindowHost>(TChatHost::Window);
    chatbot->State.Create(QStringLiteral("bot-1"));
    EXPECT_TRUE(chatbot->State.Header().ChannelNameRaised);
    EXPECT_FALSE(chatbot->State.Header().PictureLink);
    auto plus = MakeHost<TStateWindowHost>(TChatHost::Window);
    plus->State.Create(QStringLiteral("plus-1"));
    EXPECT_FALSE(plus->State.Header().PictureEnabled);
    EXPECT_FALSE(plus->State.Controls().BottomMain);
}

// Checks the request for messages against what the store already holds. The last known message id
// goes into the request, while the last read id becomes the starting point of LastPointCid and is
// not sent.
TEST_F(ChatRoomStateRun, StartChatRoomAsksForTheMessagesAfterTheStoresLast)
{
    struct TCase
    {
        QString RoomID;
        QString LastCid;
        QString LastReadCid;
        QString Body;
        // Text that is no number gives 0, as "abc" does, and so does an empty value.
        qint64 LastPointCid;
    };
    // The extra mode and covl keys are sent when the store has no last id: t-7 has them with an
    // empty id but not with "9". The system room has type 1 like any other group chat, so its id
    // is what sets it apart.
    const std::vector<TCase> cases{
        {"r-1", "", "", R"({"userId":"me","roomId":"r-1","lastcid":"0","room_type":"0"})", 0},
        {"r-1", "345", "340", R"({"userId":"me","roomId":"r-1","lastcid":"345","room_type":"0"})", 340},
        {"r-1", "345", "abc", R"({"userId":"me","roomId":"r-1","lastcid":"345","room_type":"0"})", 0},
        // System rooms start with their newest message, stock and type 7 rooms with the newest hundred.
        {"sys##1", "", "",
         R"({"userId":"me","roomId":"sys##1","lastcid":"0","room_type":"1","mode":"2","covl":1})", 0},
        {"STC_005930", "", "",
         R"({"userId":"me","roomId":"STC_005930","lastcid":"0","room_type":"8","mode":"2","covl":100})", 0},
        {"t-7", "", "",
         R"({"userId":"me","roomId":"t-7","lastcid":"0","room_type":"7","mode":"2","covl":100})", 0},
        {"t-7", "9", "", R"({"userId":"me","roomId":"t-7","lastcid":"9","room_type":"7"})", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RoomID.toStdString() + " " + c.LastCid.toStdString());
        auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
        window->State.Create(c.RoomID);
        TChatHandler* store = window->State.ChatHandler();
        ASSERT_NE(store, nullptr);
        // Stores outlive their windows and several cases use the same room, so both values are
        // written each time, even when empty. Otherwise the third case would inherit from the
        // second.
        store->SaveInfo(QStringLiteral("LAST_CID"), c.LastCid);
        store->SaveInfo(QStringLiteral("DB_LAST_READ_CID"), c.LastReadCid);
        // Removes the information request of the binding, leaving the chat list request as the one
        // expected entry.
        Sent.clear();
        window->State.StartChatRoom();
        EXPECT_EQ(Sent, QStringList{request(PTC_IMS_CHAT_LIST, c.Body)});
        EXPECT_EQ(window->State.LastPointCid(), c.LastPointCid);
    }
}

// Covers three situations: no room yet, a room whose information has just arrived, and a view that
// already has rows.
TEST_F(ChatRoomStateRun, StartChatRoomWaitsForTheRoomAndStopsOnceRowsAreThere)
{
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    window->State.CreateFromUserList(UsersOf({{"u2", "서연"}}));
    window->State.StartChatRoom();
    EXPECT_TRUE(Sent.isEmpty());

    // The room's information reaches the store, which starts the view.
    window->State.Create(QStringLiteral("r-1"));
    Sent.clear();
    // StartChatRoom is not called here. The packet alone has to bring about the request for
    // messages, by way of the store.
    RoomInfo(QStringLiteral("r-1"), {"me", "u1"}, QStringLiteral(R"({"room_name":"Minjun"})"));
    EXPECT_EQ(Sent, QStringList{request(
                        PTC_IMS_CHAT_LIST,
                        QStringLiteral(R"({"userId":"me","roomId":"r-1","lastcid":"0","room_type":"0"})"))});

    Sent.clear();
    Events.clear();
    // With rows present there is nothing to ask for, so the call just ends the loading display.
    HasRows = true;
    window->State.StartChatRoom();
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(Events, QStringList{"stop loading"});
}

// Both values settle when the room's information arrives. Until then the photo's user is empty,
// and the name is whatever was set.
TEST_F(ChatRoomStateRun, TheRoomsPhotoAndTheUsersNameFollowTheRoomType)
{
    struct TCase
    {
        QString RoomID;
        QStringList Members;
        QString FirstUser;
        QString UserName;
    };
    // A leading @ marks a room image instead of a user: c-1 gives its file name, and STOCK_1 has
    // no image, so the mark stands alone. The name in c-1 is the roomSubject without its blanks,
    // type 7 keeps the name set before, and the others take the user's own name.
    const std::vector<TCase> cases{
        {"r-1", {"me", "u1"}, "u1", "김민준"},
        {"self", {"me"}, "me", "김민준"},
        {"c-1", {"me", "boss"}, "@c1.png", "개미"},
        {"STOCK_1", {"me", "boss"}, "@", "김민준"},
        {"t-7", {"me", "u7"}, "u7", "칠"},
        // Rooms of more than three show a picture of their own.
        {"g-1", {"me", "u1", "u2", "u3"}, "", "김민준"},
        {"g-1", {"me", "u1", "u2"}, "u1", "김민준"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.RoomID.toStdString());
        auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
        window->State.Create(c.RoomID);
        window->State.SetUserName(QStringLiteral("칠"));
        // Must be empty for a new window, even for the second g-1 case, whose store already
        // received members in the case before.
        EXPECT_EQ(window->State.GetFirstUser(), "");
        RoomInfo(c.RoomID, c.Members);
        EXPECT_EQ(window->State.GetFirstUser(), c.FirstUser);
        EXPECT_EQ(window->State.UserName(), c.UserName);
    }
}

TEST_F(ChatRoomStateRun, RowsShowUnreadCountsOnlyInConversationRooms)
{
    // Includes -1, so a conversation whose room does not exist yet already counts as one that
    // shows unread counts.
    const std::vector<std::pair<qint32, bool>> cases{{-1, true}, {0, true},  {1, true},  {2, false},
                                                     {3, false}, {4, false}, {5, false}, {6, true},
                                                     {7, false}, {8, false}, {9, false}};
    auto window = MakeHost<TStateWindowHost>(TChatHost::Window);
    for (const auto& [roomType, shows] : cases) {
        // Sets the type directly without binding a room, so one window can go through all the
        // values.
        window->State.SetRoomType(roomType);
        EXPECT_EQ(window->State.ShowsUnreadCount(), shows) << roomType;
    }
}
