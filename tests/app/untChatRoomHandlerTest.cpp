/*
 * Feeds packets to a TChatRoomHandler and checks that each change reaches the places that hold it:
 * the room's entry, its row in the fake list, its message store and the open chat views. The
 * fixture wires the handler to fakes, collects outgoing commands in Sent and hands packets in
 * through Receive. Most tests load a room list first, because later packets act on rooms already
 * known. The ordering index is also tested by itself, and the last two tests go through the
 * dispatcher and through a server with two messengers.
 */
#include "untChatRoomHandler.h"
#include "ChatRoomFakes.h"
#include "ChatViewFakes.h"
#include "DataRootGuard.h"
#include "EventWait.h"
#include "TestFiles.h"
#include "TwoMessengers.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatView.h"
#include "untMainHandler.h"
#include "untMasterManager.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqJSON.h"
#include "untWindowOpeners.h"
#include "untZOLPacket.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A room object of the room list; "extra" members are added as given (raw JSON).
QString roomJson(const QString& roomId, const QString& roomType, const QString& lastDate, int unread,
                 const QString& extra = QString())
{
    // The first arg() fills %1 to %3 in one pass, the next ones take the lowest marker left. The
    // comma belongs to the extra members, so that without them the object ends right after
    // "entered" and stays valid JSON. The room name is derived from the id: "r-1" is called "name
    // r-1".
    return QStringLiteral(R"({"roomId":"%1","room_type":"%2","room_name":"name %1","last_msg_date":"%3",)"
                          R"("unread":"%4","entered":"1"%5})")
        .arg(roomId, roomType, lastDate)
        .arg(unread)
        .arg(extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
}

// A new-message push as the server sends it: the message at the top level and again as "params".
QString messageJson(const QString& roomId, qint64 cId, const QString& senderId, int chatType = 0,
                    int messageType = 0, const QString& regDate = QStringLiteral("2025-03-04 10:00:00"))
{
    // The cId shows up in three values, so that tests can tell messages apart: cId 7 gives chatId
    // "c-7" and title "hello 7". Each arg() call replaces the lowest marker left, so the calls
    // must keep the order of the markers.
    const QString fields = QStringLiteral(R"("roomId":"%1","cId":"%2","chatId":"c-%2","senderId":"%3",)"
                                          R"("chatType":"%4","messageType":"%5","title":"hello %2",)"
                                          R"("message":"hello","regDate":"%6")")
                               .arg(roomId)
                               .arg(cId)
                               .arg(senderId)
                               .arg(chatType)
                               .arg(messageType)
                               .arg(regDate);
    // arg() replaces both occurrences of %1, so the two copies are identical.
    return QStringLiteral("{%1,\"params\":{%1}}").arg(fields);
}

struct TSent
{
    qint32 Ptg;
    qint32 Ptc;
    // Kept as text, which makes the order of the members and the spacing of the JSON part of what
    // the tests compare.
    QString Params;
};

class ChatRoomRegistry : public testing::Test
{
protected:
    ChatRoomRegistry()
    {
        // InUnreadFirstOrder switches this setting to tclmNew, so the fixture puts it back to time
        // order for each test.
        Properties().Data.Main.ChatListMode = tclmTime;
        // Own messages, exits, staff changes and leader changes are told apart from those of
        // others by this id, so it has to be set before the first packet.
        Rooms.SetUserID(MyUserId);
        Rooms.Hooks().SendCommand = [this](qint32 ptg, qint32 ptc, const QByteArray& params) {
            Sent.push_back({ptg, ptc, QString::fromUtf8(params)});
        };
        // Together with the fake view services below, this lets an entered room open a fake
        // window, which then shows up in Views.Factory.Made.
        ConnectOpeners(Rooms);
        Rooms.BindChatViews(Views.Services());
    }
    ~ChatRoomRegistry() override
    {
        // The chat frame, the form list and the toast are not members of the fixture and would
        // outlive it. RoomExit reads Toast::Current() and ChatFrame() as results, so one left over
        // from an earlier test would spoil it.
        FreeChatFrame();
        ZOLFormList().CloseAllForm();
        Toast::CloseToast();
        // Runs in the destructor's body, while List, Sent and Views still exist; the members are
        // destroyed only afterwards.
        Rooms.Clear();
    }

    void Receive(qint32 ptc, const QString& body) { Rooms.OnPacket(PacketOf(ptc, body)); }
    void LoadRooms(const QStringList& rooms)
    {
        // The rooms go in last, so percent signs inside their JSON are not taken for markers.
        Receive(PTC_IMS_CHATROOM_ROOM_LIST, QStringLiteral(R"({"result":"success","count":%1,"params":[%2]})")
                                                .arg(rooms.size())
                                                .arg(rooms.join(u',')));
    }
    // Three rooms, newest first: r-1, r-2, r-3 (two unread).
    void LoadThreeRooms()
    {
        // The only unread messages are the two of r-3, so the total starts at 2, and r-3 is also
        // the oldest. Tests use this to see it climb from the last place to the first.
        LoadRooms({roomJson(QStringLiteral("r-1"), QStringLiteral("0"), QStringLiteral("2025-03-03"), 0),
                   roomJson(QStringLiteral("r-2"), QStringLiteral("1"), QStringLiteral("2025-03-02"), 0),
                   roomJson(QStringLiteral("r-3"), QStringLiteral("1"), QStringLiteral("2025-03-01"), 2)});
    }
    QString Entry(const QString& roomId, const char* name) const
    {
        // A member the entry does not hold reads as an empty string, which compares equal to
        // QString().
        return Rooms.List().GetValues(roomId, QString::fromLatin1(name));
    }
    bool WasSent(qint32 ptc, const QString& params) const
    {
        // Looks for the command anywhere in Sent and ignores its Ptg, so it proves neither the
        // order nor the number of commands. Tests that need those look at Sent themselves.
        return std::any_of(Sent.begin(), Sent.end(),
                           [&](const TSent& sent) { return sent.Ptc == ptc && sent.Params == params; });
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse: Root is there before the handler and outlasts it, Views outlives the handler bound
    // to its services, and List comes after the Rooms it is built from.
    DataRootGuard Root;
    TFakeChatViews Views;
    TChatRoomHandler Rooms;
    TFakeRoomList List{Rooms};
    std::vector<TSent> Sent;
};

} // namespace

TEST_F(ChatRoomRegistry, RoomListKeepsEveryMemberAndLeavesTalkRoomsOut)
{
    LoadRooms({roomJson(QStringLiteral("r-1"), QStringLiteral("1"), QStringLiteral("2025-03-01"), 1,
                        QStringLiteral(R"("roomMember":[{"userid":"u1"}],"meta":{"a":1},"usercount":3)")),
               roomJson(QStringLiteral("##talk-1"), QStringLiteral("1"), QStringLiteral("2025-03-02"), 4)});

    // The "##" room arrives with 4 unread. A badge of 1 further down, not 5, shows that it is
    // missing from the sum as well as from the list.
    EXPECT_EQ(Rooms.List().Count(), 1);
    // An array is kept as its JSON text and a number becomes text, while a nested object such as
    // "meta" reads back empty.
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "roomMember"), QStringLiteral(R"([{"userid":"u1"}])"));
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "meta"), QString());
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "usercount"), QStringLiteral("3"));
    EXPECT_TRUE(Rooms.IsInit());
    EXPECT_EQ(List.Builds, 1);
    EXPECT_EQ(List.Badge, 1);

    // The talk room's messages still count as notifications.
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("##talk-1"), 5, QStringLiteral("u1")));
    // The push raises the alarm count only: it creates no entry, and the unread total stays at the
    // 1 of r-1.
    EXPECT_EQ(Rooms.AlarmCount(), 1);
    EXPECT_FALSE(Rooms.CheckChatRoom(QStringLiteral("##talk-1")));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 1);

    Rooms.Clear();
    EXPECT_FALSE(Rooms.IsInit());
    EXPECT_EQ(Rooms.TotalUnreadCount(), 0);
}

struct TMessageCase
{
    const char* Name;
    QString Sender;
    int ChatType;
    int MessageType;
    // The state after the message, not the increase: r-3 starts with 2 unread, so 3 means counted
    // and 2 means not counted.
    int EntryUnread;
    int RowUnread;
    bool RowTakesMessage;
    // Separate from RowTakesMessage because of the shake action, which changes the row's text and
    // moves it up but leaves its last chat id alone.
    bool RowTakesChatId;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one ChatRoomRegistry already derives from.
class NewMessage : public ChatRoomRegistry, public testing::WithParamInterface<TMessageCase>
{
};

TEST_P(NewMessage, CountsUnreadAndMovesTheRoomUp)
{
    const TMessageCase& c = GetParam();
    LoadThreeRooms();
    ASSERT_EQ(List.Order(), (QStringList{"r-1", "r-2", "r-3"}));
    // Loading the list may move rows too, so only the difference is judged below.
    const int movesBefore = List.Moves;

    // The push is dated 2025-03-04, a day after the newest room r-1, so a row that takes the
    // message must go from the last place to the first.
    Receive(PTC_IMS_CHAT_RECV_MSG,
            messageJson(QStringLiteral("r-3"), 7, c.Sender, c.ChatType, c.MessageType));

    // The entry takes title, id and date in all the cases, even when the row ignores the message.
    EXPECT_EQ(Entry(QStringLiteral("r-3"), "title"), QStringLiteral("hello 7"));
    EXPECT_EQ(Entry(QStringLiteral("r-3"), "last_msg_id"), QStringLiteral("c-7"));
    EXPECT_EQ(Entry(QStringLiteral("r-3"), "last_msg_date"), QStringLiteral("2025-03-04 10:00:00"));
    EXPECT_EQ(Rooms.RoomUnreadCount(QStringLiteral("r-3")), c.EntryUnread);
    EXPECT_EQ(Rooms.TotalUnreadCount(), c.EntryUnread);
    EXPECT_EQ(List.Badge, c.EntryUnread);
    const TItemChatRoom& row = List.RoomOf(QStringLiteral("r-3"));
    EXPECT_EQ(row.UnreadCount(), c.RowUnread);
    EXPECT_EQ(row.LastMessage() == u"hello 7", c.RowTakesMessage);
    EXPECT_EQ(row.LastChatID() == u"c-7", c.RowTakesChatId);
    EXPECT_EQ(List.Order().first() == u"r-3", c.RowTakesMessage);
    EXPECT_EQ(List.Moves - movesBefore, c.RowTakesMessage ? 1 : 0);
    // The message is stored in each case, whether or not it was counted or shown in the row.
    EXPECT_TRUE(Rooms.FindChatHandler(QStringLiteral("r-3"))->ExistChat(QStringLiteral("c-7")));
    // The room is known, so nothing has to be asked of the server.
    EXPECT_TRUE(Sent.empty());
}

// Only a chat from someone else raises the count from 2 to 3. My own chat and the shake still move
// the room up; another action or a system row leaves the row as it was.
INSTANTIATE_TEST_SUITE_P(
    Registry, NewMessage,
    testing::Values(TMessageCase{"ChatFromOther", QStringLiteral("u1"), 0, 0, 3, 3, true, true},
                    TMessageCase{"ChatFromMe", MyUserId, 0, 0, 2, 2, true, true},
                    TMessageCase{"ShakeAction", QStringLiteral("u1"), 4, 55, 2, 2, true, false},
                    TMessageCase{"OtherAction", QStringLiteral("u1"), 4, 1, 2, 2, false, false},
                    TMessageCase{"SystemRow", QStringLiteral("u1"), 1, 0, 2, 2, false, false}),
    [](const testing::TestParamInfo<TMessageCase>& info) { return std::string(info.param.Name); });

TEST_F(ChatRoomRegistry, AMessageNoNewerThanTheStoredOnesCountsNothingButReachesTheStore)
{
    LoadThreeRooms();
    TChatData stored;
    // Gives the store a last cId of 10, against which the next two pushes are measured.
    stored.cId = 10;
    stored.ChatID = QStringLiteral("c-10");
    ASSERT_TRUE(Rooms.GetChatHandler(QStringLiteral("r-3"))->InsertMessage(stored));

    // cId 10 equals the stored maximum and so is not newer: the count stays at 2, the entry gets
    // no last message id and r-3 stays last.
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-3"), 10, QStringLiteral("u1")));
    EXPECT_EQ(Rooms.RoomUnreadCount(QStringLiteral("r-3")), 2);
    EXPECT_TRUE(Entry(QStringLiteral("r-3"), "last_msg_id").isEmpty());
    EXPECT_EQ(List.Order().last(), QStringLiteral("r-3"));
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-3"))->LastCID(), 10);

    // 11 is the first cId above the stored 10, so this one counts and 2 becomes 3.
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-3"), 11, QStringLiteral("u1")));
    EXPECT_EQ(Rooms.RoomUnreadCount(QStringLiteral("r-3")), 3);
}

TEST_F(ChatRoomRegistry, AMessageOfAnUnknownRoomAsksForTheRoomAndAPushWithoutParamsIsIgnored)
{
    LoadThreeRooms();
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-9"), 1, QStringLiteral("u1")));
    // The handler asks the server about a room it does not know. The store is made at once and
    // does not wait for the answer, but with no entry there is nothing to count in, so the total
    // stays at 2.
    EXPECT_TRUE(WasSent(PTC_IMS_CHATROOM_INFO, QStringLiteral(R"({"userId":"me","roomId":"r-9"})")));
    EXPECT_NE(Rooms.FindChatHandler(QStringLiteral("r-9")), nullptr);
    EXPECT_EQ(Rooms.TotalUnreadCount(), 2);

    // The ids at the top level are complete, yet without "params" not even a store is made.
    Receive(PTC_IMS_CHAT_RECV_MSG, QStringLiteral(R"({"roomId":"r-8","cId":"1","senderId":"u1"})"));
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-8")), nullptr);
}

TEST(ChatRoomOrder, OrdersPinsThenUnreadThenTimeInEveryMode)
{
    struct TRoom
    {
        const char* Id;
        const char* Pin;
        int Unread;
        const char* Last;
    };
    // Pins are ordered by their pin id, newest first, and not by their last message: new-pin leads
    // with 20250301 although its last message is a year older than that of old-pin.
    const std::vector<TRoom> rooms{{"old-pin", "20250101000000000", 0, "2025-01-01"},
                                   {"new-pin", "20250301000000000", 0, "2024-01-01"},
                                   {"unread", "", 1, "2025-02-01"},
                                   {"newest", "", 0, "2025-03-01"},
                                   {"oldest", "", 0, "2024-12-01"}};
    // Unread only matters in tclmNew. In the other two modes "newest" from March stays ahead of
    // "unread" from February.
    const std::vector<std::pair<TChatListMode, QStringList>> expected{
        {tclmTime, {"new-pin", "old-pin", "newest", "unread", "oldest"}},
        {tclmType, {"new-pin", "old-pin", "newest", "unread", "oldest"}},
        {tclmNew, {"new-pin", "old-pin", "unread", "newest", "oldest"}}};
    for (const auto& [mode, order] : expected) {
        TChatRoomOrder index;
        index.Clear(mode);
        // Sized once and never grown, so the references that at() returns further down stay valid.
        std::vector<TItemChatRoom> items(rooms.size());
        for (size_t i = 0; i < rooms.size(); ++i) {
            items[i].SetRoomID(QString::fromLatin1(rooms[i].Id));
            // An empty pin string means not pinned: the test looks at its first character, which
            // is then the terminating zero.
            items[i].SetAnchor(*rooms[i].Pin != 0);
            items[i].SetAnchorID(QString::fromLatin1(rooms[i].Pin));
            items[i].SetUnreadCount(rooms[i].Unread);
            items[i].SetLastTime(QString::fromLatin1(rooms[i].Last));
            index.Place(items[i], 0);
        }
        // The walk starts at the room expected to be first. If the index had another room ahead of
        // it, the walk would never meet that room and the comparison below would fail.
        QStringList walk{order.first()};
        while (!index.Next(walk.last()).isEmpty())
            walk << index.Next(walk.last());
        EXPECT_EQ(walk, order) << mode;
        for (qsizetype i = 1; i < order.size(); ++i) {
            const auto at = [&](const QString& id) -> const TItemChatRoom& {
                return *std::find_if(items.begin(), items.end(),
                                     [&](const auto& item) { return item.RoomID() == id; });
            };
            // The index and the row comparison are two ways to the same order, so each pair of
            // neighbours is checked with RowLess as well.
            EXPECT_TRUE(TChatRoomOrder::RowLess(mode, at(order[i - 1]), at(order[i]))) << mode << i;
        }
        // A room placed again moves; the next room under another header is not its neighbour.
        items[4].SetLastTime(QStringLiteral("2026-01-01"));
        // Place returns the room that follows. Dated 2026, "oldest" overtakes "newest" in all the
        // modes; in tclmNew it still stands behind "unread", but "newest" comes next there too.
        EXPECT_EQ(index.Place(items[4], 0), QStringLiteral("newest"));
        // Header 9 holds no other room, so there is no next one to name.
        EXPECT_EQ(index.Place(items[3], 9), QString());
        // Placing a room again replaces its old position: after two more calls there are still
        // five.
        EXPECT_EQ(index.Count(), 5);
    }
}

TEST_F(ChatRoomRegistry, InUnreadFirstOrderAReadRoomFallsBehindTheUnreadOnes)
{
    // Has to be set before the rooms are loaded, so that the list is built in this order.
    Properties().Data.Main.ChatListMode = tclmNew;
    LoadThreeRooms();
    // r-3 leads through its two unread messages, although its date is the oldest of the three.
    EXPECT_EQ(List.Order(), (QStringList{"r-3", "r-1", "r-2"}));
    // With unread_count 0 r-3 loses its lead and only the dates decide, which puts it last. The
    // cid 42 ends up in the room's store as the last one read.
    Receive(PTC_IMS_CHAT_READ, QStringLiteral(R"({"result":"success","roomId":"r-3",)"
                                              R"("params":{"roomId":"r-3","cid":"42","unread_count":"0"}})"));
    EXPECT_EQ(List.Order(), (QStringList{"r-1", "r-2", "r-3"}));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 0);
    EXPECT_EQ(List.Badge, 0);
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-3"))->GetInfo(QStringLiteral("DB_LAST_READ_CID")),
              QStringLiteral("42"));
}

TEST_F(ChatRoomRegistry, TotalUnreadLeavesChannelsAndPlusRoomsOutAndFollowsEveryChange)
{
    LoadRooms({roomJson(QStringLiteral("r-0"), QStringLiteral("0"), QString(), 3),
               roomJson(QStringLiteral("r-1"), QStringLiteral("1"), QString(), 2),
               roomJson(QStringLiteral("r-2"), QStringLiteral("2"), QString(), 5),
               roomJson(QStringLiteral("r-3"), QStringLiteral("3"), QString(), 7),
               roomJson(QStringLiteral("r-5"), QStringLiteral("5"), QString(), 11),
               roomJson(QStringLiteral("r-8"), QStringLiteral("8"), QString(), 13)});
    // Room types 0, 1 and 8 count, which makes 18. The 5, 7 and 11 unread of types 2, 3 and 5 are
    // left out.
    EXPECT_EQ(Rooms.TotalUnreadCount(), 3 + 2 + 13);
    // A change of type moves a room out of the sum or into it: r-0 takes its 3 away, leaving 15,
    // and r-5 then brings in its 11, making 26.
    Rooms.SetRoomValue(QStringLiteral("r-0"), QStringLiteral("room_type"), QStringLiteral("3"));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 2 + 13);
    Rooms.SetRoomValue(QStringLiteral("r-5"), QStringLiteral("room_type"), QStringLiteral("1"));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 2 + 13 + 11);
    // An unread value that is not a number counts as 0, so the 13 of r-8 drop out and 13 remain.
    Rooms.SetRoomValue(QStringLiteral("r-8"), QStringLiteral("unread"), QStringLiteral("x"));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 2 + 11);
    // My own exit removes the room together with its count of 2.
    Receive(PTC_IMS_CHATROOM_EXIT,
            QStringLiteral(R"({"result":"success","params":{"roomId":"r-1","exitUserId":"me"}})"));
    EXPECT_EQ(Rooms.TotalUnreadCount(), 11);
    EXPECT_EQ(List.Badge, 11);
}

TEST_F(ChatRoomRegistry, LookupsTakeTheFirstRoomInListOrder)
{
    LoadRooms(
        {roomJson(QStringLiteral("r-a"), QStringLiteral("1"), QString(), 0,
                  QStringLiteral(R"("dest_userid":"u1")")),
         roomJson(QStringLiteral("r-b"), QStringLiteral("0"), QString(), 0,
                  QStringLiteral(R"("dest_userid":"u1")")),
         roomJson(QStringLiteral("r-c"), QStringLiteral("0"), QString(), 0,
                  QStringLiteral(R"("dest_userid":"u1")")),
         roomJson(QStringLiteral("r-d"), QStringLiteral("5"), QString(), 0,
                  QStringLiteral(R"("dest_userid":"plus")")),
         roomJson(QStringLiteral("r-e"), QStringLiteral("4"), QString(), 0,
                  QStringLiteral(R"("ownerId":"me")")),
         roomJson(QStringLiteral("r-f"), QStringLiteral("6"), QString(), 0, QStringLiteral(R"("gId":"g1")")),
         roomJson(QStringLiteral("r-g"), QStringLiteral("6"), QString(), 0,
                  QStringLiteral(R"("dest_userid":"g2")")),
         roomJson(QStringLiteral("r-h"), QStringLiteral("x"), QString(), 4)});
    // r-a comes first for u1 but has type 1, so the answer is r-b, the first room of type 0. "me"
    // is found through ownerId in the room of type 4. An empty user id finds nothing, although
    // several rooms have no dest_userid.
    const std::vector<std::pair<QString, QString>> byUser{
        {"u1", "r-b"}, {"plus", "r-d"}, {"me", "r-e"}, {"", ""}, {"nobody", ""}};
    for (const auto& [userId, roomId] : byUser)
        EXPECT_EQ(Rooms.FindChatRoomIDFromUserID(userId), roomId) << userId.toStdString();
    // A group is found by gId or, as with g2, by dest_userid.
    EXPECT_EQ(Rooms.FindChatRoomIDFromGroupID(QStringLiteral("g1")), QStringLiteral("r-f"));
    EXPECT_EQ(Rooms.FindChatRoomIDFromGroupID(QStringLiteral("g2")), QStringLiteral("r-g"));
    EXPECT_EQ(Rooms.FindChatRoomIDFromGroupID(QString()), QString());
    EXPECT_EQ(Rooms.GetRoomType(QStringLiteral("r-e")), 4);
    // A room type that is not a number gives -1, the same as an unknown room. The unread count of
    // such a room can still be read.
    EXPECT_EQ(Rooms.GetRoomType(QStringLiteral("r-h")), -1);
    EXPECT_EQ(Rooms.GetRoomType(QStringLiteral("r-z")), -1);
    EXPECT_EQ(Rooms.RoomUnreadCount(QStringLiteral("r-h")), 4);
    EXPECT_EQ(Rooms.RoomUnreadCount(QStringLiteral("r-z")), 0);
}

TEST_F(ChatRoomRegistry, RoomInfoAddsANewRoomWithRowAndStoreButAPlusRoomWithoutEither)
{
    LoadThreeRooms();
    // A room of type 5 gets an entry and nothing else, so code that finds the entry must not count
    // on a row or a store being there.
    Receive(
        PTC_IMS_CHATROOM_INFO,
        QStringLiteral(R"({"result":"success","roomId":"p-1","params":{"roomId":"p-1","room_type":"5"}})"));
    EXPECT_TRUE(Rooms.CheckChatRoom(QStringLiteral("p-1")));
    EXPECT_EQ(List.FindChatRoomItem(QStringLiteral("p-1")), nullptr);
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("p-1")), nullptr);

    // The names in "users" go into the room's store, while the values in "params" go into its
    // entry. The date 2025-03-09 is newer than that of r-1, so the new room starts at the top.
    Receive(PTC_IMS_CHATROOM_INFO,
            QStringLiteral(R"({"result":"success","roomId":"r-4","usercount":1,"users":[{"userId":"u1",)"
                           R"("userName":"유저"}],"params":{"roomId":"r-4","room_type":"1",)"
                           R"("last_msg_date":"2025-03-09","roomMember":[1,2]}})"));
    EXPECT_EQ(Entry(QStringLiteral("r-4"), "roomMember"), QStringLiteral("[1,2]"));
    EXPECT_EQ(List.Order().first(), QStringLiteral("r-4"));
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-4"))->GetUserName(QStringLiteral("u1")),
              QStringLiteral("유저"));

    // A known room takes the values, its member list too: the group header draws it.
    auto* window = new TFakeChatWindow(QStringLiteral("r-4"));
    Rooms.RegisterChatWindow(QStringLiteral("r-4"), *window);
    // This packet has no "result" member and is still applied. The new member list replaces the
    // old one and is not merged with it.
    Receive(
        PTC_IMS_CHATROOM_INFO,
        QStringLiteral(R"({"roomId":"r-4","params":{"roomMember":[{"userid":"u3"}],"roomComment":"hi"}})"));
    EXPECT_EQ(Entry(QStringLiteral("r-4"), "roomMember"), QStringLiteral(R"([{"userid":"u3"}])"));
    EXPECT_EQ(GetRoomMemberIds(Entry(QStringLiteral("r-4"), "roomMember"), QStringLiteral("me")),
              QStringLiteral("u3"));
    EXPECT_EQ(Entry(QStringLiteral("r-4"), "roomComment"), QStringLiteral("hi"));
    // One call only: the window hears of the change once, however many values the packet carries.
    EXPECT_EQ(window->Calls, QStringList{"UpdateRoomInfo"});
}

TEST_F(ChatRoomRegistry, RoomChangesReachTheEntryTheRowAndTheViews)
{
    LoadRooms({roomJson(QStringLiteral("s-1"), QStringLiteral("8"), QString(), 0),
               roomJson(QStringLiteral("r-1"), QStringLiteral("1"), QString(), 0)});
    // Window and frame both show r-1, so the update of s-1 must not appear in their call lists.
    auto* window = new TFakeChatWindow(QStringLiteral("r-1"));
    Rooms.RegisterChatWindow(QStringLiteral("r-1"), *window);
    TFakeChatFrame* frame = new TFakeChatFrame(QStringLiteral("r-1"));
    SetChatFrame(frame);

    // A stock room keeps the name of its stock; a member who left is dropped.
    Receive(PTC_IMS_CHATROOM_RECV_UPDATEINFO,
            QStringLiteral(R"({"roomId":"s-1","usercount":1,"users":[{"userId":"u3","userName":"A"}],)"
                           R"("params":{"room_name":"other","roomComment":"c","exitUserId":"u2"}})"));
    // s-1 has type 8 and so refuses the new name, but the comment from the same packet is taken.
    EXPECT_EQ(Entry(QStringLiteral("s-1"), "room_name"), QStringLiteral("name s-1"));
    EXPECT_EQ(Entry(QStringLiteral("s-1"), "roomComment"), QStringLiteral("c"));
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("s-1"))->GetUserName(QStringLiteral("u3")),
              QStringLiteral("A"));

    Receive(PTC_IMS_CHATROOM_RECV_UPDATE_ROOM,
            QStringLiteral(R"({"roomId":"r-1","params":{"roomName":"new","enableWriteMsg":"0"}})"));
    // The packet says "roomName" while the list says "room_name". Both members of the entry must
    // follow, and the row's title with them.
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "room_name"), QStringLiteral("new"));
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "roomName"), QStringLiteral("new"));
    EXPECT_EQ(List.RoomOf(QStringLiteral("r-1")).RoomTitle(), QStringLiteral("new"));

    Receive(PTC_IMS_CHATROOM_RECV_WRITE_CONFIG,
            QStringLiteral(R"({"roomId":"r-1","params":{"enableWriteMsg":"1"}})"));
    // Action 0 does nothing. Only action 1 shakes, so a single Shake is expected for the two
    // packets.
    Receive(PTC_IMS_CHAT_RECV_ACTION, QStringLiteral(R"({"roomId":"r-1","params":{"action":"0"}})"));
    Receive(PTC_IMS_CHAT_RECV_ACTION, QStringLiteral(R"({"roomId":"r-1","params":{"action":"1"}})"));
    Receive(PTC_IMS_CHATROOM_RECV_EXIT, QStringLiteral(R"({"roomId":"r-1","params":{"exitUserId":"u2"}})"));
    // The lists are compared whole and in order. The frame gets the same calls as the window
    // except for Shake.
    const QStringList seen{"UpdateRoomInfo", "SetIsEnableWriteMsg 1", "Shake", "UpdateReadCount"};
    EXPECT_EQ(window->Calls, seen);
    EXPECT_EQ(frame->Calls, (QStringList{"UpdateRoomInfo", "SetIsEnableWriteMsg 1", "UpdateReadCount"}));
}

TEST_F(ChatRoomRegistry, RoomFlagsFollowTheirPackets)
{
    LoadRooms({roomJson(QStringLiteral("r-1"), QStringLiteral("1"), QString(), 0)});
    // Fetched first, so that the room has a store when the settings arrive; the packet must update
    // entry, row and store alike.
    TChatHandler* store = Rooms.GetChatHandler(QStringLiteral("r-1"));

    Receive(PTC_IMS_CHATROOM_NOTI_CONFIG,
            QStringLiteral(R"({"roomId":"r-1","params":{"useNoti":"2","useAction":"0"}})"));
    EXPECT_EQ(Entry(QStringLiteral("r-1"), "useNoti"), QStringLiteral("2"));
    EXPECT_EQ(List.RoomOf(QStringLiteral("r-1")).UseNoti(), 2);
    EXPECT_EQ(List.RoomOf(QStringLiteral("r-1")).UseAction(), 0);
    EXPECT_EQ(store->UseNoti(), 2);
    EXPECT_EQ(store->UseAction(), 0);

    // The flag in the entry is about me: a change for u2 leaves it empty, a change for my own id
    // sets it.
    const std::vector<std::pair<QString, QString>> staffChanges{
        {R"({"roomId":"r-1","params":{"staffUserId":"u2","staff":"1"}})", ""},
        {R"({"roomId":"r-1","params":{"staffUserId":"me","staff":"1"}})", "1"}};
    for (const auto& [body, staff] : staffChanges) {
        Receive(PTC_IMS_CHATROOM_RECV_STAFF_CONFIG, body);
        EXPECT_EQ(Entry(QStringLiteral("r-1"), "staff"), staff) << body.toStdString();
    }

    struct TLeaderCase
    {
        QString Next;
        QString Old;
        QString Staff;
    };
    // The cases build on each other, starting with the staff flag left at 1 by the loop above. A
    // change between two others keeps it, losing the lead myself sets it to 0, and becoming leader
    // sets it to 1.
    for (const TLeaderCase& c :
         {TLeaderCase{"u2", "u3", "1"}, TLeaderCase{"u2", "me", "0"}, TLeaderCase{"me", "u2", "1"}}) {
        Receive(PTC_IMS_CHATROOM_RECV_CHANGE_LEADER,
                QStringLiteral(R"({"roomId":"r-1","params":{"nextLeaderId":"%1","userId":"%2"}})")
                    .arg(c.Next, c.Old));
        EXPECT_EQ(Entry(QStringLiteral("r-1"), "ownerId"), c.Next);
        EXPECT_EQ(Entry(QStringLiteral("r-1"), "staff"), c.Staff)
            << c.Next.toStdString() << c.Old.toStdString();
    }
    // The row follows too: the last case made me the leader.
    EXPECT_EQ(List.RoomOf(QStringLiteral("r-1")).OwnerUserID(), MyUserId);

    Receive(PTC_IMS_CHATROOM_ALARM_COUNT, QStringLiteral(R"({"result":"success","params":{"unread":"9"}})"));
    EXPECT_EQ(Rooms.AlarmCount(), 9);
    // The server's number replaces the count, but a negative one is held at 0.
    Receive(PTC_IMS_CHATROOM_ALARM_COUNT, QStringLiteral(R"({"result":"success","params":{"unread":"-3"}})"));
    EXPECT_EQ(Rooms.AlarmCount(), 0);
}

TEST_F(ChatRoomRegistry, EnteringARoomMarksItEnteredAndOpensIt)
{
    // A channel not entered yet, shown with its "참여" button.
    LoadRooms({QStringLiteral(R"({"roomId":"c-1","room_type":"3","entered":"0"})")});
    // Entering must remove this button, so it is added by hand first; otherwise the check for an
    // empty button list would pass without proving anything.
    List.UpdateChatRoomItem(QStringLiteral("c-1"))
        ->AddButton(QStringLiteral("invite"), QStringLiteral("참여"));

    Receive(
        PTC_IMS_CHATROOM_ENTER,
        QStringLiteral(R"({"result":"success","roomId":"c-1","params":{"roomId":"c-1","inviteUser":"me"}})"));
    // A successful entry does four things: it marks entry and row as entered, takes the button
    // away, asks for the room list again and opens the chat window.
    EXPECT_EQ(Entry(QStringLiteral("c-1"), "entered"), QStringLiteral("1"));
    EXPECT_TRUE(List.RoomOf(QStringLiteral("c-1")).Entered());
    EXPECT_EQ(List.FindChatRoomItem(QStringLiteral("c-1"))->ButtonList().Count(), 0);
    EXPECT_TRUE(WasSent(PTC_IMS_CHATROOM_ROOM_LIST, QStringLiteral(R"({"userId":"me"})")));
    EXPECT_EQ(Views.Factory.Made, QStringList{"window c-1"});

    // A refusal names no room at all; the user only gets a toast.
    Receive(PTC_IMS_CHATROOM_ENTER, QStringLiteral(R"({"result":"user_full"})"));
    EXPECT_NE(Toast::Current(), nullptr);
    const std::vector<std::pair<QString, QString>> refusals{
        {"user_full", "대화방에 사용자가 최대여서 입장할 수 없습니다."},
        {"block_user", "해당 대화방에서 퇴장되어 입장할 수 없습니다."},
        {"room_not_exist", "존재하지 않는 대화방입니다."},
        {"match_pass_error", "비밀번호가 일치하지 않습니다."},
        {"error", "대화방에 입장할 수 없습니다."}};
    for (const auto& [result, text] : refusals)
        EXPECT_EQ(EnterRefusalText(result), text);
}

struct TExitCase
{
    const char* Name;
    qint32 Ptc;
    const char* Body;
    // True when the room must vanish. The test then expects the views, the store's file, the entry
    // and the row all to be gone, and otherwise all of them to be still there.
    bool Leaves;
};

class RoomExit : public ChatRoomRegistry, public testing::WithParamInterface<TExitCase>
{
};

TEST_P(RoomExit, FreesTheViewsAndDropsStoreEntryAndRow)
{
    const TExitCase& c = GetParam();
    LoadThreeRooms();
    // Asking for the store creates its file. The check that follows makes sure it exists, as its
    // absence afterwards would otherwise mean nothing.
    const QString file = Rooms.GetChatHandler(QStringLiteral("r-2"))->DBFile();
    ASSERT_TRUE(QFile::exists(file));
    // QPointer turns null when the window is deleted, so the test can ask about it afterwards
    // without touching freed memory.
    QPointer<TFakeChatWindow> window = new TFakeChatWindow(QStringLiteral("r-2"));
    Rooms.RegisterChatWindow(QStringLiteral("r-2"), *window);
    SetChatFrame(new TFakeChatFrame(QStringLiteral("r-2")));

    Receive(c.Ptc, QString::fromUtf8(c.Body));

    EXPECT_EQ(window.isNull(), c.Leaves);
    EXPECT_EQ(ChatFrame() == nullptr, c.Leaves);
    EXPECT_EQ(Views.Tile.Calls.count(QStringLiteral("reset tile")), c.Leaves ? 1 : 0);
    EXPECT_EQ(QFile::exists(file), !c.Leaves);
    EXPECT_EQ(Rooms.CheckChatRoom(QStringLiteral("r-2")), !c.Leaves);
    EXPECT_EQ(List.FindChatRoomItem(QStringLiteral("r-2")) == nullptr, c.Leaves);
    EXPECT_EQ(Rooms.FindChatWindow(QStringLiteral("r-2")) == nullptr, c.Leaves);
    // Only being put out by someone else is announced with a toast; leaving by oneself or a closed
    // room is silent.
    EXPECT_EQ(Toast::Current() != nullptr, c.Ptc == PTC_IMS_CHATROOM_RECV_USEROUT);
}

// An exit counts only with the result "success" and my own id in exitUserId. The pushed packets
// carry no result and apply as they are, and for a closed room the id may stand at the top level
// or only in "params".
INSTANTIATE_TEST_SUITE_P(
    Registry, RoomExit,
    testing::Values(TExitCase{"OwnExit", PTC_IMS_CHATROOM_EXIT,
                              R"({"result":"success","params":{"roomId":"r-2","exitUserId":"me"}})", true},
                    TExitCase{"OtherMembersExit", PTC_IMS_CHATROOM_EXIT,
                              R"({"result":"success","params":{"roomId":"r-2","exitUserId":"u2"}})", false},
                    TExitCase{"RefusedExit", PTC_IMS_CHATROOM_EXIT,
                              R"({"result":"error","params":{"roomId":"r-2","exitUserId":"me"}})", false},
                    TExitCase{"ChannelClosedByItsOwner", PTC_IMS_CHATROOM_CLOSE,
                              R"({"result":"success","params":{"roomId":"r-2"}})", true},
                    TExitCase{"KumoRoomClosed", PTC_IMS_CHATROOM_RECV_CLOSE, R"({"roomId":"r-2"})", true},
                    TExitCase{"KumoRoomClosedNamedInParams", PTC_IMS_CHATROOM_RECV_CLOSE,
                              R"({"params":{"roomId":"r-2"}})", true},
                    TExitCase{"ForcedOut", PTC_IMS_CHATROOM_RECV_USEROUT,
                              R"({"roomId":"r-2","params":{"roomId":"r-2"}})", true}),
    [](const testing::TestParamInfo<TExitCase>& info) { return std::string(info.param.Name); });

TEST_F(ChatRoomRegistry, ALeftChannelKeepsItsRowToBeEnteredAgain)
{
    LoadRooms({roomJson(QStringLiteral("c-1"), QStringLiteral("3"), QString(), 0)});
    // The same packet that removes r-2 completely in RoomExit. Here the room has type 3, so only
    // the entry goes.
    Receive(PTC_IMS_CHATROOM_EXIT,
            QStringLiteral(R"({"result":"success","params":{"roomId":"c-1","exitUserId":"me"}})"));
    EXPECT_FALSE(Rooms.CheckChatRoom(QStringLiteral("c-1")));
    const TVqListItemEx* row = List.FindChatRoomItem(QStringLiteral("c-1"));
    ASSERT_NE(row, nullptr);
    // The row is back in the state that EnteringARoom starts from: not entered, with the button to
    // join.
    EXPECT_FALSE(TFakeRoomList::Room(*row).Entered());
    EXPECT_EQ(row->ButtonList().GetValues(QStringLiteral("invite"), u"caption"), QStringLiteral("참여"));
    EXPECT_EQ(List.DroppedHeaders, 0);
}

TEST_F(ChatRoomRegistry, ACreatedRoomGoesToTheChatThatWaitedForIt)
{
    // Neither the window nor the frame has a room id yet; both wait under the temporary id
    // "tmp-1". The third view already has a room and must not be touched.
    auto* window = new TFakeChatWindow(QString(), QStringLiteral("tmp-1"));
    auto* other = new TFakeChatWindow(QStringLiteral("r-0"));
    auto* frame = new TFakeChatFrame(QString(), QStringLiteral("tmp-1"));
    // Messages waiting in the frame, while the window has none. This difference decides who asks
    // for the room list below.
    frame->Buffered = 2;
    SetChatFrame(frame);

    // Without sendRoomId no waiting chat can be matched. The exact call lists below also show that
    // this first packet reached neither of the two.
    Receive(PTC_IMS_CHATROOM_CREATE, QStringLiteral(R"({"result":"success","params":{"roomId":"r-7"}})"));
    EXPECT_TRUE(other->Calls.isEmpty());

    Receive(PTC_IMS_CHATROOM_CREATE,
            QStringLiteral(R"({"result":"success","params":{"roomId":"r-7","sendRoomId":"tmp-1"}})"));
    // The room id has to be set before the buffered messages are sent, since they need a room to
    // go to; the controls are enabled after that.
    EXPECT_EQ(window->Calls,
              (QStringList{"SetRoomID r-7", "SendChatBufferData", "EnableChatControl", "FocusChatText"}));
    EXPECT_EQ(frame->Calls, (QStringList{"SetRoomID r-7", "SendChatBufferData", "EnableChatControl"}));
    // Only the window had nothing buffered: one room list request.
    EXPECT_EQ(std::count_if(Sent.begin(), Sent.end(),
                            [](const TSent& s) { return s.Ptc == PTC_IMS_CHATROOM_ROOM_LIST; }),
              1);
}

TEST_F(ChatRoomRegistry, ARecallShowsTheMessageBeforeAndIsAcknowledged)
{
    LoadThreeRooms();
    // Makes c-5 the last message of r-2 and brings the room to the top, so that the recalls have
    // something to take back.
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-2"), 5, QStringLiteral("u1")));
    struct TRecallCase
    {
        QString Params;
        QString Title;
        QString LastId;
        QString LastDate;
    };
    // The cases run one after another on the same room, each from the state the one before it
    // left. In the last one lstChatId is there but empty: the title is taken over, while id and
    // date are cleared although the packet gives the date "d0".
    const std::vector<TRecallCase> cases{
        // Not the last message: nothing changes.
        {R"("chatId":"c-4","lstChatId":"c-3","lstTitle":"t3","lstRegDate":"d3")", "hello 5", "c-5",
         "2025-03-04 10:00:00"},
        // Without lstChatId the server says nothing about the last message.
        {R"("chatId":"c-5")", "hello 5", "c-5", "2025-03-04 10:00:00"},
        {R"("chatId":"c-5","lstChatId":"c-3","lstTitle":"t3","lstRegDate":"d3")", "t3", "c-3", "d3"},
        {R"("chatId":"c-3","lstChatId":"","lstTitle":"none","lstRegDate":"d0")", "none", "", ""}};
    for (const TRecallCase& c : cases) {
        Receive(PTC_IMS_CHAT_RECV_RECALLMSG,
                QStringLiteral(R"({"roomId":"r-2","params":{%1}})").arg(c.Params));
        EXPECT_EQ(Entry(QStringLiteral("r-2"), "title"), c.Title) << c.Params.toStdString();
        EXPECT_EQ(Entry(QStringLiteral("r-2"), "last_msg_id"), c.LastId);
        EXPECT_EQ(Entry(QStringLiteral("r-2"), "last_msg_date"), c.LastDate);
        // The row must follow the entry, or it would go on naming a recalled message.
        EXPECT_EQ(List.RoomOf(QStringLiteral("r-2")).LastChatID(), c.LastId);
    }
    // The recall of c-4 is acknowledged too, although it changed nothing in the entry.
    EXPECT_TRUE(WasSent(PTC_IMS_CHAT_CHECK_RECALLMSG,
                        QStringLiteral(R"({"userId":"me","roomId":"r-2","chatId":"c-4"})")));
    // With its date cleared r-2 sorts behind r-3 from 2025-03-01, so it sinks from the first place
    // to the last.
    EXPECT_EQ(List.Order().last(), QStringLiteral("r-2"));

    // Puts a message into the store, so that the count of 0 after the clearing really shows
    // something was removed.
    Receive(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-2"), 6, QStringLiteral("u1")));
    ASSERT_GT(Rooms.FindChatHandler(QStringLiteral("r-2"))->MessageCount(), 0);
    Receive(PTC_IMS_CHATROOM_RECV_ROOMCLEAR, QStringLiteral(R"({"roomId":"r-2","params":{"cId":"77"}})"));
    // The acknowledgement returns the cId of the request.
    EXPECT_TRUE(WasSent(PTC_IMS_CHATROOM_CHECK_ROOMCLEAR,
                        QStringLiteral(R"({"userId":"me","roomId":"r-2","cId":"77"})")));
    EXPECT_EQ(Rooms.FindChatHandler(QStringLiteral("r-2"))->MessageCount(), 0);
}

TEST_F(ChatRoomRegistry, TheDispatcherHandsRoomPacketsOverAndOpensAPendingStockRoom)
{
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    RegisterRoomCases(handler, Rooms);
    // One line with code, tab and name: 005930 can be looked up and 000000 cannot.
    WriteTestFile(TStockMasterManager::StockFilePath(), "005930\t삼성전자\n");
    TStockMasterManager& master = TStockMasterManager::GetInstance();
    master.LoadStockMasterFile();
    // The master is a singleton and keeps its table after the test. Removing the file and loading
    // again empties it for the tests that follow.
    const auto forgetMaster = qScopeGuard([&master] {
        QFile::remove(TStockMasterManager::StockFilePath());
        master.LoadStockMasterFile();
    });
    // The main window's way: each arrival of the list takes the pending code.
    QStringList pending{QStringLiteral("000000"), QStringLiteral("005930")};
    QObject::connect(&Rooms, &TChatRoomHandler::RoomListArrived, [&pending] {
        OpenPendingStockRoom(pending.isEmpty() ? QString() : pending.takeFirst());
    });
    Rooms.Hooks().MyUserName = [] { return QStringLiteral("나"); };
    const auto enterRequests = [this] {
        return std::count_if(Sent.begin(), Sent.end(),
                             [](const TSent& s) { return s.Ptc == PTC_IMS_CHATROOM_ENTER; });
    };

    // An unknown code is dropped all the same.
    handler.Dispatch(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST,
                              QStringLiteral(R"({"count":1,"params":[%1]})")
                                  .arg(roomJson(QStringLiteral("r-1"), QStringLiteral("0"), QString(), 0))));
    // This list has no "result" member and still counts as arrived. The signal took 000000 off the
    // pending codes, but no room was opened for it.
    EXPECT_TRUE(Rooms.IsInit());
    EXPECT_EQ(pending.size(), 1);
    EXPECT_EQ(enterRequests(), 0);

    // A list without any rooms is an arrival as well and takes the second code, which is known and
    // so leads to one request to enter.
    handler.Dispatch(PacketOf(PTC_IMS_CHATROOM_ROOM_LIST, QStringLiteral(R"({"count":0})")));
    EXPECT_TRUE(pending.isEmpty());
    ASSERT_EQ(enterRequests(), 1);
    EXPECT_EQ(Sent.back().Ptg, PTG_IMS_CHATROOM);
    EXPECT_EQ(Sent.back().Params,
              QStringLiteral(R"({"userId":"me","roomId":"005930","inviteUser":"me",)"
                             R"("roomUserName":"나","roomName":"삼성전자","roomType":8})"));

    // The channel timeline hears of every new message once its store has it.
    QStringList arrived;
    QObject::connect(&Rooms, &TChatRoomHandler::MessageArrived,
                     [&arrived](const TZOLPacket& packet) { arrived << packet.RoomID(); });
    handler.Dispatch(
        PacketOf(PTC_IMS_CHAT_RECV_MSG, messageJson(QStringLiteral("r-9"), 3, QStringLiteral("u1"))));
    // r-9 was never in a list, so the store and the signal work for rooms without an entry too.
    EXPECT_TRUE(Rooms.FindChatHandler(QStringLiteral("r-9"))->ExistChat(QStringLiteral("c-3")));
    EXPECT_EQ(arrived, QStringList{"r-9"});
}

// The whole road: the server pushes a message demo01 sends, the core raises it,
// the dispatcher hands it to the registry of demo02, which counts it.
TEST_F(ChatRoomRegistry, AMessageSentThroughTheServerIsCountedInTheRegistry)
{
    TwoMessengers messengers;
    ASSERT_TRUE(messengers.StartReceiver(Rooms));
    // Without this room in the loaded list the count could never rise, and the wait below would
    // only run into its time limit.
    ASSERT_TRUE(Rooms.CheckChatRoom(QStringLiteral("r-1001")));
    // The starting counts come from the server's room list and not from this test, so only the
    // increase is checked. They are read before the sender starts.
    const qint32 unread = Rooms.RoomUnreadCount(QStringLiteral("r-1001"));
    const qint64 total = Rooms.TotalUnreadCount();

    ASSERT_TRUE(messengers.StartSender());
    messengers.Send(R"({"userId":"demo01","roomId":"r-1001","chatType":"0","messageType":"0",)"
                    R"("message":"오늘 장 어땠어요?","title":"오늘 장 어땠어요?"})");

    // The message comes back through the server at a time of its own, so the test has to wait for
    // the count before it looks at the rest.
    ASSERT_TRUE(WaitUntil([&] { return Rooms.RoomUnreadCount(QStringLiteral("r-1001")) == unread + 1; }));
    EXPECT_EQ(Rooms.TotalUnreadCount(), total + 1);
    EXPECT_EQ(Entry(QStringLiteral("r-1001"), "title"), QStringLiteral("오늘 장 어땠어요?"));
    // The chat id is given out by the server, so it is read from the entry and then looked up in
    // the store.
    EXPECT_TRUE(Rooms.FindChatHandler(QStringLiteral("r-1001"))
                    ->ExistChat(Entry(QStringLiteral("r-1001"), "last_msg_id")));
    // Ends the connections while the fixture's Rooms, which the receiver delivers to, is still
    // alive.
    messengers.Close();
}
