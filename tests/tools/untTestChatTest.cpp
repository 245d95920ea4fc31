/*
 * Tests the server's chat traffic through real client sessions: history, read marks, sending,
 * creating rooms, notices and long texts. The seeded room r1 holds messages numbered 1 to 5, so
 * expected numbers can be written out, and the next message sent there is 6. A test sends a
 * request, takes the answer of the same code and then looks at what was pushed to the members. To
 * show that no push came, it first asks for the room list, whose answer arrives behind earlier
 * pushes. HTTPS routes under "/test" act for a user or switch the server's behaviour from outside
 * a session.
 */
#include "TestServerFixture.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"

#include <gtest/gtest.h>

namespace {

// r1: five messages over three days; u2 has read two of them, u4 none, u1 all.
const char* const ChatSeed = R"({
  "users": [
    {"userId": "u1", "password": "pw1", "userName": "김하나", "buddies": ["u2", "u4"],
     "blockedBuddies": ["u2"]},
    {"userId": "u2", "password": "pw2", "userName": "이둘"},
    {"userId": "u3", "password": "pw3", "userName": "박셋"},
    {"userId": "u4", "password": "pw4", "userName": "최넷"}
  ],
  "rooms": [
    {"roomId": "r1", "room_type": "1", "room_name": "모임", "members": ["u1", "u2", "u4"],
     "messages": [
       {"senderId": "u1", "message": "하나", "regDate": "2024-05-01 09:00:00"},
       {"senderId": "u2", "message": "둘", "regDate": "2024-05-01 10:00:00"},
       {"senderId": "u4", "message": "셋", "regDate": "2024-05-02 09:00:00"},
       {"senderId": "u2", "message": "넷", "regDate": "2024-05-03 09:00:00", "title": "넷째"},
       {"senderId": "u1", "message": "다섯", "regDate": "2024-05-03 10:00:00"}],
     "readUpTo": {"u2": "2", "u4": "0"},
     "notices": [{"chatId": "r1-2"}, {"chatId": "r1-4", "ownerId": "u2"}]},
    {"roomId": "p1", "room_type": "0", "members": ["u1", "u2"]}
  ]
})";

// Each byte becomes one character, so this is for ASCII text such as ids and numbers; Korean text
// has to go through QStringLiteral or fromUtf8.
QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

// A null pointer or a value that is no array gives an empty list, the same as an empty array. A
// test that has to tell them apart must check the array itself.
QStringList memberTexts(const TJsonValue* array, std::string_view name)
{
    QStringList list;
    if (array && array->IsArray()) {
        for (const TJsonValue& item : array->GetArray())
            list.append(JsonObjectValue(&item, name));
    }
    return list;
}

class TestChatServing : public TestServerFixture
{
protected:
    void SetUp() override { StartServer(ChatSeed); }

    // Hides the fixture's own version and works the password out from the id: "u2" gives "pw" and
    // "2". Users added to the seed must follow that pattern.
    std::unique_ptr<TTestImspClient> SignedIn(const char* userId)
    {
        const QString id = text(userId);
        return TestServerFixture::SignedIn(id, QStringLiteral("pw") + id.mid(1));
    }

    // The room ids of the user's room list. The answer also shows that every
    // push sent to the client before it has arrived.
    static QStringList RoomIds(TTestImspClient& client)
    {
        client.SendParams(PTC_IMS_CHATROOM_ROOM_LIST, TVqJson());
        const auto list = client.Take(PTC_IMS_CHATROOM_ROOM_LIST);
        // A missing answer becomes one odd entry, so it cannot be mistaken for a user without
        // rooms.
        return list ? memberTexts(list->JsonParamArray(), "roomId")
                    : QStringList{QStringLiteral("no answer")};
    }

    // Asks for the messages after lastCid, with "0" for a first load. The mode and covl go out
    // together or not at all, so a covl given without a mode has no effect.
    static std::unique_ptr<TZOLPacket> History(TTestImspClient& client, const QString& roomId,
                                               const QString& lastCid, const QString& mode = QString(),
                                               int covl = 0)
    {
        TVqJson params;
        params.Put("roomId", roomId).Put("lastcid", lastCid).Put("room_type", text("1"));
        if (!mode.isEmpty())
            params.Put("mode", mode).Put("covl", covl);
        client.SendParams(PTC_IMS_CHAT_LIST, params);
        return client.Take(PTC_IMS_CHAT_LIST);
    }

    // The room name is sent for room type 8 alone, and passing one with another type does nothing.
    // The invited users are joined by commas, with an empty string for nobody.
    static std::unique_ptr<TZOLPacket> Create(TTestImspClient& client, const char* userId, const char* tempId,
                                              qint32 roomType, const char* invite, const char* roomName = "")
    {
        TVqJson params;
        params.Put("userId", text(userId)).Put("roomId", text(tempId)).Put("roomType", roomType);
        if (roomType == 8)
            params.Put("roomName", QString::fromUtf8(roomName));
        params.Put("inviteUser", text(invite));
        client.SendParams(PTC_IMS_CHATROOM_CREATE, params);
        return client.Take(PTC_IMS_CHATROOM_CREATE);
    }

    // Gives the body and drops the HTTP status, because these routes tell success or failure in
    // their JSON.
    QByteArray Post(const char* target, const char* form)
    {
        return HttpsPost(FCa, FServer->HttpPort(), target, form).Body;
    }
};

// On a first load with mode "2", covl says how many of the newest messages come: 3 gives 3, 4 and
// 5, 100 gives all five, and 0 still gives one. Once lastcid is above 0, covl no longer limits:
// after "3" with covl 1 both 4 and 5 come. A lastcid at or past the end is a success with nothing
// in it, not an error.
TEST_F(TestChatServing, HistoryGivesTheNewestOnFirstLoadAndThenWhatFollowsTheStoredCid)
{
    const auto member = SignedIn("u2");
    ASSERT_TRUE(member);
    const struct
    {
        const char* LastCid;
        const char* Mode;
        int Covl;
        QStringList CIds;
    } cases[] = {
        {"0", "", 0, {"1", "2", "3", "4", "5"}},
        {"0", "2", 1, {"5"}},
        {"0", "2", 3, {"3", "4", "5"}},
        {"0", "2", 100, {"1", "2", "3", "4", "5"}},
        {"0", "2", 0, {"5"}},
        {"3", "2", 1, {"4", "5"}},
        {"4", "", 0, {"5"}},
        {"5", "", 0, {}},
        {"9", "", 0, {}},
    };
    for (const auto& item : cases) {
        const auto answer = History(*member, text("r1"), text(item.LastCid), text(item.Mode), item.Covl);
        ASSERT_TRUE(answer) << item.LastCid << item.Mode << item.Covl;
        EXPECT_EQ(ResultOf(*answer), u"success");
        EXPECT_EQ(answer->Json().GetString("roomId"), u"r1");
        // The count has to agree with the length of the array; the default of -1 keeps a missing
        // count from passing as 0 in the empty rows.
        EXPECT_EQ(answer->Json().GetInt("count", -1), item.CIds.size());
        EXPECT_EQ(memberTexts(answer->JsonParamArray(), "cId"), item.CIds)
            << item.LastCid << " " << item.Mode << " " << item.Covl;
    }

    // The names of the client's store; the owner's messages are staff messages.
    const auto page = History(*member, text("r1"), text("3"));
    // After number 3 two messages are left, the fourth by u2 and the fifth by u1. The size is
    // checked here because both are then read by index.
    ASSERT_TRUE(page && page->JsonParamArray() && page->JsonParamArray()->Size() == 2);
    const TJsonValue& fourth = (*page->JsonParamArray())[0];
    // Numbers and flags are compared as text too. The title comes from the seed and is not the
    // message text, a seeded message gets its chatId from room and number, as in "r1-4", and
    // fields the seed leaves out, such as "chatType", come as "0".
    const struct
    {
        const char* Name;
        const char* Value;
    } fields[] = {
        {"cId", "4"},           {"chatId", "r1-4"},    {"ownerId", "u2"},
        {"senderName", "이둘"}, {"chatType", "0"},     {"messageType", "0"},
        {"message", "넷"},      {"title", "넷째"},     {"reg_date", "2024-05-03 09:00:00"},
        {"staffMsg", "0"},      {"message_more", "0"}, {"txtType", "0"},
    };
    for (const auto& field : fields)
        EXPECT_EQ(JsonObjectValue(&fourth, field.Name), QString::fromUtf8(field.Value)) << field.Name;
    EXPECT_EQ(JsonObjectValue(&(*page->JsonParamArray())[1], "staffMsg"), u"1");
}

// One body carries fields for several codes, so the same request can be sent under each of them.
// r1 exists but u3 is not in it, and "nope" does not exist; both give the same reason, so the
// answer does not tell a stranger which rooms there are.
TEST_F(TestChatServing, RoomsTheUserIsNotInAreRefused)
{
    const auto stranger = SignedIn("u3");
    const auto member = SignedIn("u1");
    ASSERT_TRUE(stranger && member);
    const qint32 codes[] = {PTC_IMS_CHAT_LIST, PTC_IMS_CHAT_SEND_MSG, PTC_IMS_CHAT_READ,
                            PTC_IMS_CHAT_ROOM_NOTICE_LIST, PTC_IMS_CHATROOM_INFO};
    for (const char* roomId : {"r1", "nope"}) {
        for (const qint32 ptc : codes) {
            stranger->SendParams(ptc, TVqJson()
                                          .Put("userId", text("u3"))
                                          .Put("roomId", text(roomId))
                                          .Put("chatId", text("c-1"))
                                          .Put("message", text("hello"))
                                          .Put("cid", text("5")));
            const auto answer = stranger->Take(ptc);
            ASSERT_TRUE(answer) << roomId << " " << ptc;
            EXPECT_EQ(ResultOf(*answer), u"error") << roomId << " " << ptc;
            EXPECT_EQ(answer->Json().GetString("reason"), u"room_not_exist") << roomId << " " << ptc;
        }
    }
    // A refused first message names its room, so the waiting view can close.
    stranger->SendParams(PTC_IMS_CHAT_SEND_MSG,
                         TVqJson().Put("roomId", text("temp-9")).Put("message", text("x")));
    const auto send = stranger->Take(PTC_IMS_CHAT_SEND_MSG);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->GetJsonParamValues("roomId"), u"temp-9");
    // Sorted because the order of the rooms is not what is checked here.
    QStringList rooms = RoomIds(*member);
    rooms.sort();
    EXPECT_EQ(rooms, QStringList({"p1", "r1"}));
    // u1 is a member of r1, where the stranger tried to write and to set a read mark. Neither
    // attempt may reach the people in the room.
    EXPECT_FALSE(member->Holds(PTC_IMS_CHAT_RECV_MSG));
    EXPECT_FALSE(member->Holds(PTC_IMS_CHAT_RECV_READ));
}

// u2 starts at mark 2. Reading 3 leaves one unread and not two, because of the later messages the
// fourth is u2's own. Reading 1 afterwards is a success but the mark stays, so the answer still
// says 3. Without a cid the mark goes to the newest message, 5. Just the first and fourth rows
// move the mark, so those two alone push.
TEST_F(TestChatServing, ReadMarksMoveOnlyForwardAndEveryMoveReachesTheRoom)
{
    const auto writer = SignedIn("u1");
    const auto other = SignedIn("u4");
    const auto reader = SignedIn("u2");
    ASSERT_TRUE(writer && other && reader);
    const struct
    {
        const char* Cid; // empty: the read mark without a message
        const char* Mark;
        const char* Unread;
        bool Pushed;
    } cases[] = {
        {"3", "3", "1", true}, {"1", "3", "1", false}, {"3", "3", "1", false},
        {"", "5", "0", true},  {"", "5", "0", false},
    };
    for (const auto& item : cases) {
        TVqJson params;
        params.Put("userId", text("u2")).Put("roomId", text("r1"));
        // The number and the chat id describe the same message, so they are sent together or both
        // left out.
        if (*item.Cid)
            params.Put("cid", text(item.Cid)).Put("chatId", QStringLiteral("r1-") + text(item.Cid));
        reader->SendParams(PTC_IMS_CHAT_READ, params);
        const auto answer = reader->Take(PTC_IMS_CHAT_READ);
        ASSERT_TRUE(answer) << item.Cid;
        EXPECT_EQ(ResultOf(*answer), u"success");
        EXPECT_EQ(answer->Json().GetString("roomId"), u"r1");
        EXPECT_EQ(answer->GetJsonParamValues("cid"), text(item.Mark)) << item.Cid;
        EXPECT_EQ(answer->GetJsonParamValues("chatId"), QStringLiteral("r1-") + text(item.Mark));
        EXPECT_EQ(answer->GetJsonParamValues("unread_count"), text(item.Unread)) << item.Cid;
        for (TTestImspClient* member : {writer.get(), other.get()}) {
            RoomIds(*member);
            // Take is used only where a push is due; elsewhere Holds has to show that there is
            // none. After a Take, the same Holds shows that the push did not come twice.
            const auto push = item.Pushed ? member->Take(PTC_IMS_CHAT_RECV_READ) : nullptr;
            EXPECT_EQ(bool(push), item.Pushed) << item.Cid;
            EXPECT_FALSE(member->Holds(PTC_IMS_CHAT_RECV_READ)) << item.Cid;
            if (push) {
                EXPECT_EQ(push->Json().GetString("roomId"), u"r1");
                EXPECT_EQ(push->GetJsonParamValues("userId"), u"u2");
                // The start stays "0" for both moves, from 2 to 3 and from 3 to 5, so it is not
                // the mark the reader had before.
                EXPECT_EQ(push->GetJsonParamValues("start_cid"), u"0");
                EXPECT_EQ(push->GetJsonParamValues("last_read_cid"), text(item.Mark));
                EXPECT_EQ(push->GetJsonParamValues("last_read_chat_id"),
                          QStringLiteral("r1-") + text(item.Mark));
            }
        }
    }
    // A room opened later counts with the same marks.
    writer->SendParams(PTC_IMS_CHATROOM_INFO, TVqJson().Put("userId", text("u1")).Put("roomId", text("r1")));
    const auto info = writer->Take(PTC_IMS_CHATROOM_INFO);
    ASSERT_TRUE(info);
    const TJsonValue* readers = JsonFindMember(*info->Json().JSON(), "readdata");
    EXPECT_EQ(memberTexts(readers, "userId"), QStringList({"u1", "u2", "u4"}));
    // u1 had read everything in the seed, u2 was moved to 5 by the rows above, and u4 has not read
    // anything yet.
    EXPECT_EQ(memberTexts(readers, "last_read_cid"), QStringList({"5", "5", "0"}));
}

// u4 has mark 0 and writes message 6, which by itself moves that mark to 6. Both clients therefore
// get two pushes, the message and the read mark, and the sender is served like the others.
TEST_F(TestChatServing, ReplyIsKeptAndPushedWithItsQuoteAndTheSendersMark)
{
    const auto owner = SignedIn("u1");
    const auto sender = SignedIn("u4");
    ASSERT_TRUE(owner && sender);
    // JSON kept as text inside a JSON string. It must come back character for character in the
    // push and in the history, so the server may not parse it and write it anew in another form.
    const QString attachment = QStringLiteral(
        R"({"fw_content":{"cId":4,"chatId":"r1-4","messageType":"0","ownerId":"u2","ownerNm":"이둘",)"
        R"("message":"넷"},"cuser_type":"","crisk_type":""})");
    sender->SendParams(PTC_IMS_CHAT_SEND_MSG, TVqJson()
                                                  .Put("userId", text("u4"))
                                                  .Put("roomCreate", text("0"))
                                                  .Put("roomId", text("r1"))
                                                  .Put("chatId", text("c-reply"))
                                                  .Put("userName", QStringLiteral("넷째 회원"))
                                                  .Put("title", QStringLiteral("맞아요"))
                                                  .Put("chatType", text("0"))
                                                  .Put("messageType", text("22"))
                                                  .Put("message", QStringLiteral("맞아요"))
                                                  .Put("attachment", attachment));
    for (TTestImspClient* member : {owner.get(), sender.get()}) {
        const auto push = member->Take(PTC_IMS_CHAT_RECV_MSG);
        ASSERT_TRUE(push);
        const TVqJSONParser& body = push->Json();
        EXPECT_EQ(body.GetString("cId"), u"6");
        EXPECT_EQ(body.GetString("messageType"), u"22");
        // The name shown is the one sent with the message, not the one the seed gives u4.
        EXPECT_EQ(body.GetString("senderName"), u"넷째 회원");
        EXPECT_EQ(body.GetString("title"), u"맞아요");
        EXPECT_EQ(body.GetString("attachment"), attachment);
        EXPECT_EQ(body.GetString("staffMsg"), u"0");
        // Writing reads what came before: the others' counts drop for the sender.
        const auto mark = member->Take(PTC_IMS_CHAT_RECV_READ);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->GetJsonParamValues("userId"), u"u4");
        EXPECT_EQ(mark->GetJsonParamValues("last_read_cid"), u"6");
    }
    const auto stored = History(*owner, text("r1"), text("5"));
    ASSERT_TRUE(stored && stored->JsonParamArray() && stored->JsonParamArray()->Size() == 1);
    const TJsonValue& reply = (*stored->JsonParamArray())[0];
    // The message keeps the chat id its sender chose; it is not replaced by one built from room
    // and number like those of seeded messages.
    EXPECT_EQ(JsonObjectValue(&reply, "chatId"), u"c-reply");
    EXPECT_EQ(JsonObjectValue(&reply, "messageType"), u"22");
    EXPECT_EQ(JsonObjectValue(&reply, "attachment"), attachment);
}

// The rows build on each other: u4 is moved to 3, so 2 is a success that nobody hears of, and
// leaving the cid out moves on to the newest, 5. The failures are a user outside the room, an
// unknown room, a cid that is no number, and p1, which has no messages.
TEST_F(TestChatServing, ReadRouteMovesAMembersMarkForTheOthers)
{
    const auto writer = SignedIn("u1");
    ASSERT_TRUE(writer);
    const struct
    {
        const char* Form;
        const char* Result;
        const char* Mark; // empty: nobody hears of it
    } cases[] = {
        {"roomid=r1&userid=u4&cid=3", "success", "3"}, {"roomid=r1&userid=u4&cid=2", "success", ""},
        {"roomid=r1&userid=u4", "success", "5"},       {"roomid=r1&userid=u3", "fail", ""},
        {"roomid=nope&userid=u4", "fail", ""},         {"roomid=r1&userid=u2&cid=x", "fail", ""},
        {"roomid=p1&userid=u2", "fail", ""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(Post("/test/read", item.Form), QByteArrayLiteral(R"({"result":")") + item.Result + "\"}")
            << item.Form;
        RoomIds(*writer);
        // An empty Mark means that no push is expected, so Take is skipped and Holds below looks
        // for a stray one.
        const auto push = *item.Mark ? writer->Take(PTC_IMS_CHAT_RECV_READ) : nullptr;
        EXPECT_EQ(bool(push), *item.Mark != 0) << item.Form;
        EXPECT_FALSE(writer->Holds(PTC_IMS_CHAT_RECV_READ)) << item.Form;
        if (push) {
            EXPECT_EQ(push->GetJsonParamValues("userId"), u"u4");
            EXPECT_EQ(push->GetJsonParamValues("last_read_cid"), text(item.Mark));
        }
    }
}

// A setting lasts until a valid one replaces it. "bogus" is answered with fail and changes
// nothing, so the third row still gets the "no_user" refusal set by the second. The silent mode
// gives neither an answer nor a room.
TEST_F(TestChatServing, RoomCreateSwitchRefusesOrDropsUntilSetBack)
{
    const auto creator = SignedIn("u1");
    ASSERT_TRUE(creator);
    const struct
    {
        const char* Form;
        const char* Route;
        const char* Result; // null: no answer
        const char* Reason;
    } cases[] = {
        {"mode=refuse", "success", "error", "not_allowed"},
        {"mode=refuse&reason=no_user", "success", "error", "no_user"},
        {"mode=bogus", "fail", "error", "no_user"},
        {"mode=silent", "success", nullptr, ""},
        {"mode=answer", "success", "success", ""},
    };
    for (const auto& item : cases) {
        const QByteArray route = QByteArrayLiteral(R"({"result":")") + item.Route + "\"}";
        ASSERT_EQ(Post("/test/roomcreate", item.Form), route) << item.Form;
        TVqJson params;
        params.Put("userId", text("u1"))
            .Put("roomId", text("temp-1"))
            .Put("roomType", 1)
            .Put("inviteUser", text("u2,u4"));
        creator->SendParams(PTC_IMS_CHATROOM_CREATE, params);
        // Asked before the creation's answer is taken. Its arrival shows that the server is done
        // with the request before it, so a missing answer in silent mode is really missing and not
        // just late.
        const QStringList rooms = RoomIds(*creator);
        const auto answer = item.Result ? creator->Take(PTC_IMS_CHATROOM_CREATE) : nullptr;
        EXPECT_EQ(bool(answer), item.Result != nullptr) << item.Form;
        EXPECT_FALSE(creator->Holds(PTC_IMS_CHATROOM_CREATE)) << item.Form;
        if (!answer) {
            // u1 begins in r1 and p1, so two rooms mean that none was made.
            EXPECT_EQ(rooms.size(), 2) << item.Form;
            continue;
        }
        EXPECT_EQ(ResultOf(*answer), text(item.Result)) << item.Form;
        EXPECT_EQ(answer->Json().GetString("reason"), text(item.Reason)) << item.Form;
        // The temporary id comes back under different names: as "roomId" in a refusal, where no
        // room exists, and as "sendRoomId" in a success, where "roomId" is the new room's own.
        if (ResultOf(*answer) == u"error") {
            EXPECT_EQ(answer->GetJsonParamValues("roomId"), u"temp-1");
            EXPECT_EQ(rooms.size(), 2) << item.Form;
        } else {
            EXPECT_EQ(answer->GetJsonParamValues("sendRoomId"), u"temp-1");
            EXPECT_TRUE(RoomIds(*creator).contains(answer->GetJsonParamValues("roomId")));
        }
    }
}

// For this id "roomId" and "sendRoomId" are the same, so the room is found again by the id the
// client asked with. A second creation with it is a join: it succeeds and the user count is 2.
TEST_F(TestChatServing, StockRoomKeepsTheStockIdAndTheNextAskerJoinsIt)
{
    const auto first = SignedIn("u1");
    const auto second = SignedIn("u2");
    ASSERT_TRUE(first && second);
    const auto created = Create(*first, "u1", "STC_005930", 8, "", "삼성전자");
    ASSERT_TRUE(created);
    EXPECT_EQ(ResultOf(*created), u"success");
    EXPECT_EQ(created->GetJsonParamValues("roomId"), u"STC_005930");
    EXPECT_EQ(created->GetJsonParamValues("sendRoomId"), u"STC_005930");
    EXPECT_EQ(created->GetJsonParamValues("roomType"), u"8");
    EXPECT_EQ(created->GetJsonParamValues("room_name"), u"삼성전자");
    // Puts a message into the room before u2 comes in. In an empty room the unread count checked
    // below would be 0 in any case.
    EXPECT_EQ(Post("/test/message", "roomid=STC_005930&userid=u1&message=hi"), R"({"result":"success"})");

    const auto joined = Create(*second, "u2", "STC_005930", 8, "", "삼성전자");
    ASSERT_TRUE(joined);
    EXPECT_EQ(ResultOf(*joined), u"success");
    EXPECT_EQ(joined->GetJsonParamValues("roomId"), u"STC_005930");
    EXPECT_EQ(joined->GetJsonParamValues("usercount"), u"2");
    // What was written before joining is not unread.
    EXPECT_EQ(joined->GetJsonParamValues("unread"), u"0");
    EXPECT_TRUE(RoomIds(*second).contains(QStringLiteral("STC_005930")));

    // Another temporary id makes a room of its own.
    const auto other = Create(*second, "u2", "temp-7", 8, "", "삼성전자");
    ASSERT_TRUE(other);
    EXPECT_EQ(ResultOf(*other), u"success");
    // Name and type equal those of the stock room, so the id alone decides whether a room is
    // shared.
    EXPECT_NE(other->GetJsonParamValues("roomId"), u"STC_005930");
}

// The owner of a notice is not the writer of its message: u2 wrote both messages, yet "r1-2" shows
// u1, because its notice in the seed names no owner. The seed lists "r1-2" first, so the answer
// has to turn the order round.
TEST_F(TestChatServing, NoticeListIsNewestFirstWithWhoRegisteredIt)
{
    const auto member = SignedIn("u1");
    ASSERT_TRUE(member);
    const auto ask = [&member](const char* roomId) {
        member->SendParams(
            PTC_IMS_CHAT_ROOM_NOTICE_LIST,
            TVqJson().Put("userId", text("u1")).Put("roomId", text(roomId)).Put("mode", text("1")));
        return member->Take(PTC_IMS_CHAT_ROOM_NOTICE_LIST);
    };
    const auto notices = ask("r1");
    ASSERT_TRUE(notices);
    EXPECT_EQ(ResultOf(*notices), u"success");
    EXPECT_EQ(notices->Json().GetString("roomId"), u"r1");
    EXPECT_EQ(notices->Json().GetInt("count", -1), 2);
    const TJsonValue* list = notices->JsonParamArray();
    EXPECT_EQ(memberTexts(list, "chatId"), QStringList({"r1-4", "r1-2"}));
    EXPECT_EQ(memberTexts(list, "cId"), QStringList({"4", "2"}));
    EXPECT_EQ(memberTexts(list, "ownerId"), QStringList({"u2", "u1"}));
    EXPECT_EQ(memberTexts(list, "ownerName"), QStringList({"이둘", "김하나"}));
    EXPECT_EQ(memberTexts(list, "message"), QStringList({"넷", "둘"}));
    EXPECT_EQ(memberTexts(list, "reg_date"), QStringList({"2024-05-03 09:00:00", "2024-05-01 10:00:00"}));

    const auto none = ask("p1");
    ASSERT_TRUE(none);
    EXPECT_EQ(ResultOf(*none), u"success");
    EXPECT_EQ(none->Json().GetInt("count", -1), 0);
    // Checked on its own, since memberTexts would give an empty list for a missing array as well.
    // A room without notices answers with an array that is empty.
    ASSERT_TRUE(none->JsonParamArray());
    EXPECT_EQ(none->JsonParamArray()->Size(), 0u);
}

// u1 has blocked u2, and they share both rooms. In p1, which has just the two of them, u1 sees "1"
// while u2 sees "0", because the block is not u2's. In r1, a room of another type with three
// members, u1 sees "0" although u2 is there too.
TEST_F(TestChatServing, RoomInformationTellsWhetherTheViewerBlockedThePartner)
{
    const struct
    {
        const char* UserId;
        const char* RoomId;
        const char* Blocked;
    } cases[] = {{"u1", "p1", "1"}, {"u2", "p1", "0"}, {"u1", "r1", "0"}};
    for (const auto& item : cases) {
        const auto client = SignedIn(item.UserId);
        ASSERT_TRUE(client) << item.UserId;
        client->SendParams(PTC_IMS_CHATROOM_INFO,
                           TVqJson().Put("userId", text(item.UserId)).Put("roomId", text(item.RoomId)));
        const auto info = client->Take(PTC_IMS_CHATROOM_INFO);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->GetJsonParamValues("buddy_blocked"), text(item.Blocked))
            << item.UserId << item.RoomId;
    }
}

} // namespace

// Pushes carry the text twice: a text of megabytes would make a frame no client
// takes. Lists and pushes carry at most "max_msg_size" characters and mark a cut
// text; the whole of it comes on request.
TEST_F(TestChatServing, LongTextGoesOutCutAndWholeOnRequest)
{
    const auto writer = SignedIn("u1");
    const auto reader = SignedIn("u2");
    ASSERT_TRUE(writer && reader);
    const struct
    {
        const char* Name;
        QString Text;
        // Counted in UTF-16 units, as QString does, against a limit of 30000. The emoji takes two
        // units, so the fourth text has 30001; a cut at 30000 would leave half of the pair, and so
        // it falls at 29999. The last text has 3000000 characters of three UTF-8 bytes each.
        qsizetype Shown;
    } cases[] = {
        {"short", QStringLiteral("짧은 글"), 4},
        {"at the limit", QString(30000, u'a'), 30000},
        {"one over", QString(30001, u'a'), 30000},
        {"a pair split at the limit", QString(29999, u'a') + QString::fromUtf8("😀"), 29999},
        {"about 9 MB", QString(3000000, u'가'), 30000},
    };
    int number = 0;
    for (const auto& item : cases) {
        const QString chatId = QStringLiteral("c-long-%1").arg(++number);
        writer->SendParams(PTC_IMS_CHAT_SEND_MSG, TVqJson()
                                                      .Put("userId", text("u1"))
                                                      .Put("roomId", text("r1"))
                                                      .Put("chatId", chatId)
                                                      .Put("message", item.Text));
        for (TTestImspClient* member : {writer.get(), reader.get()}) {
            const auto push = member->Take(PTC_IMS_CHAT_RECV_MSG);
            ASSERT_TRUE(push) << item.Name;
            // Measured in bytes, not characters: 30000 Korean characters take 90000 bytes in
            // UTF-8, and a push has them twice.
            EXPECT_LE(push->BodyUtf8().size(), imsp::MaxBodySize) << item.Name;
            EXPECT_EQ(push->Json().GetString("message"), item.Text.left(item.Shown)) << item.Name;
            // The flag is "1" just when something was left out, so a text of exactly 30000 still
            // gives "0".
            EXPECT_EQ(push->Json().GetString("message_more"), BoolTo01(item.Shown < item.Text.size()))
                << item.Name;
            EXPECT_EQ(push->GetJsonParamValues("message"), item.Text.left(item.Shown)) << item.Name;
        }
        // The counter starts at 1 and r1 already has five messages, so the first row asks for what
        // follows 4 + 1 = 5 and gets message 6 alone. Each later row moves on by one, which keeps
        // the earlier long texts out of the page.
        const auto history = History(*reader, text("r1"), QString::number(4 + number));
        ASSERT_TRUE(history && history->JsonParamArray() && history->JsonParamArray()->Size() == 1)
            << item.Name;
        const TJsonValue& listed = (*history->JsonParamArray())[0];
        EXPECT_EQ(JsonObjectValue(&listed, "message"), item.Text.left(item.Shown)) << item.Name;
        EXPECT_EQ(JsonObjectValue(&listed, "message_more"), BoolTo01(item.Shown < item.Text.size()))
            << item.Name;

        reader->SendParams(PTC_IMS_CHAT_GET_MSG, TVqJson()
                                                     .Put("userId", text("u2"))
                                                     .Put("roomId", text("r1"))
                                                     .Put("chatId", chatId)
                                                     .Put("callback", text("77")));
        const auto whole = reader->Take(PTC_IMS_CHAT_GET_MSG);
        ASSERT_TRUE(whole) << item.Name;
        EXPECT_EQ(ResultOf(*whole), u"success") << item.Name;
        EXPECT_EQ(whole->RoomID(), u"r1") << item.Name;
        EXPECT_EQ(whole->GetJsonParamValues("chatId"), chatId) << item.Name;
        // The value comes back as it was sent, so a client can tell which of its requests the
        // answer belongs to.
        EXPECT_EQ(whole->GetJsonParamValues("callback"), u"77") << item.Name;
        // The limit for lists and pushes does not apply here: in the last row 3000000 characters
        // must come back uncut in one answer.
        EXPECT_EQ(whole->GetJsonParamValues("message"), item.Text) << item.Name;
    }
}

TEST_F(TestChatServing, TextLimitIsTheServerSetting)
{
    // SetUp has already started a server with the plain seed, so the setting takes effect only
    // through the second StartServer with the changed copy. Clients must sign in after that.
    QByteArray seed = ChatSeed;
    // Goes in right behind the first brace and brings its own comma, so the members that follow
    // remain valid JSON.
    seed.insert(seed.indexOf('{') + 1, R"("config": [{"cname": "max_msg_size", "cvalue": "4"}],)");
    StartServer(seed);
    const auto writer = SignedIn("u1");
    ASSERT_TRUE(writer);
    writer->SendParams(PTC_IMS_CHAT_SEND_MSG, TVqJson()
                                                  .Put("userId", text("u1"))
                                                  .Put("roomId", text("r1"))
                                                  .Put("message", QStringLiteral("다섯 글자")));
    const auto push = writer->Take(PTC_IMS_CHAT_RECV_MSG);
    ASSERT_TRUE(push);
    // The text has five characters with the space, and the limit of 4 drops the last one.
    // Characters are counted and not bytes, since each Korean one takes three bytes in UTF-8.
    EXPECT_EQ(push->Json().GetString("message"), QStringLiteral("다섯 글"));
    EXPECT_EQ(push->Json().GetString("message_more"), u"1");
}

// The first row names a message that does exist, but under an unknown room, and the room is what
// the reason speaks of. In the second row u2 is a member of r1 and just the message is missing.
TEST_F(TestChatServing, WholeTextOfAnUnknownMessageOrRoomIsRefused)
{
    const auto member = SignedIn("u2");
    ASSERT_TRUE(member);
    const struct
    {
        const char* RoomId;
        const char* ChatId;
        const char* Reason;
    } cases[] = {
        {"r9", "r1-1", "room_not_exist"},
        {"r1", "c-none", "message_not_exist"},
    };
    for (const auto& item : cases) {
        member->SendParams(PTC_IMS_CHAT_GET_MSG, TVqJson()
                                                     .Put("roomId", text(item.RoomId))
                                                     .Put("chatId", text(item.ChatId))
                                                     .Put("callback", text("5")));
        const auto answer = member->Take(PTC_IMS_CHAT_GET_MSG);
        ASSERT_TRUE(answer) << item.Reason;
        EXPECT_EQ(ResultOf(*answer), u"error") << item.Reason;
        EXPECT_EQ(answer->Json().GetString("reason"), text(item.Reason));
        // A refusal returns the value as well, so a client waiting for the text can be told that
        // it will not come.
        EXPECT_EQ(answer->GetJsonParamValues("callback"), u"5") << item.Reason;
    }
}
