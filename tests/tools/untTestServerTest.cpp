/*
 * Starts a test server from a JSON seed and talks to it as clients do, over its address port, its
 * messaging port and its HTTPS port. A typical test signs in one or more clients, sends a packet
 * from one, takes the answer by its packet code and then looks at what the others were pushed.
 * FServer and FCa come from the fixture and belong to the server started last. To show that
 * something was not sent, tests first take the answer to a later request and then ask Holds, since
 * a packet sent earlier would have arrived by then.
 */
#include "EventWait.h"
#include "TestServerFixture.h"
#include "ZOLPacketCodes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSslCipher>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The tests count on these facts: u1 and u2 share room r1, u3 stands outside it, and r1 holds one
// message by u1 that u2 has not read. The last three accounts exist to be refused at login.
// Changing a list or a count here changes expected numbers further down.
const char* const ServerSeed = R"({
  "config": [{"cname": "version_pc", "cvalue": "151"}, {"cname": "show_ADS", "cvalue": "0"}],
  "links": [{"link_type": "0", "link_tag": "home", "link_action": "https://qirra.example/"},
            {"link_type": "1", "link_tag": "more", "link_action": "more"}],
  "plugins": [{"pid": "memo", "p_name": "메모", "p_type": "URL", "p_extra_data": {"class_name": "Memo"}}],
  "advertisements": [{"advrts_code": "ad1", "image_url": "https://qirra.example/ad1.png", "expsr_set": "1"}],
  "users": [
    {"userId": "u1", "password": "pw1", "userName": "김하나", "email": "u1@qirra.example",
     "buddies": ["u2", "u3"], "favorites": ["u2"],
     "groups": [{"gId": "g1", "grpNm": "스터디", "members": ["u2", "u3"]}],
     "keywords": ["삼성전자", "반도체 장비", "say \"hi\""]},
    {"userId": "u2", "password": "pw2", "userName": "이둘", "buddies": ["u1"]},
    {"userId": "u3", "password": "pw3", "userName": "박셋"},
    {"userId": "blocked", "password": "pw", "blocked": "1"},
    {"userId": "unauthorized", "password": "pw", "unauthorized": "1"},
    {"userId": "newbie", "password": "pw", "agree": "0"}
  ],
  "rooms": [{"roomId": "r1", "room_type": "1", "room_name": "모임", "members": ["u1", "u2"],
             "messages": [{"senderId": "u1", "message": "첫 메시지"}], "readUpTo": {"u2": "0"}}]
})";

// Turns a JSON array into a string list, so that a test can compare the whole array in one
// expectation.
QStringList texts(const TJsonValue& array)
{
    QStringList list;
    for (const auto& item : array.GetArray())
        list.append(JsonValueText(item));
    return list;
}

// The room's entry in the client's room list, kept with the list it came in; null when not listed.
std::shared_ptr<const TJsonValue> roomOf(TTestImspClient& client, const char* roomId)
{
    // The list is requested anew on each call, so the entry shows the room as it stands now. The
    // request also adds to the connection's log.
    client.SendParams(PTC_IMS_CHATROOM_ROOM_LIST, TVqJson());
    std::shared_ptr<const TZOLPacket> list = client.Take(PTC_IMS_CHATROOM_ROOM_LIST);
    const TJsonValue* rooms = list ? list->JsonParamArray() : nullptr;
    // No answer and an answer without a params array both end here, so the caller gets the same
    // null as for a room that is not listed.
    if (!rooms)
        return nullptr;
    for (const TJsonValue& room : rooms->GetArray()) {
        // The returned pointer aims at the entry but shares ownership of the packet. A plain
        // pointer would dangle as soon as the packet was released at the end of this function.
        if (JsonObjectValue(&room, "roomId") == QLatin1String(roomId))
            return std::shared_ptr<const TJsonValue>(list, &room);
    }
    return nullptr;
}

class TestServer : public TestServerFixture
{
protected:
    // GoogleTest builds a new fixture for each test, so messages sent, rooms left and users added
    // in one test are gone in the next.
    void SetUp() override { StartServer(ServerSeed); }
};

TEST_F(TestServer, HandOverLeadsToALoginAnswerWithTheClientsFields)
{
    // Signing in takes two connections: the address service names a host and port, and the login
    // then goes to the messaging server found there.
    TTestImspClient addressClient(FCa);
    ASSERT_TRUE(addressClient.Connect(FServer->AddressPort()));
    // The server speaks first. This packet is taken before the client has sent anything, and its
    // "server" value tells which of the two services answered.
    const auto hello = addressClient.Take(PTC_IMS_SYSTEM_INFO);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->PTG(), PTG_IMS_SYSTEM);
    EXPECT_EQ(hello->GetJsonParamValues("server"), u"VqS");
    addressClient.SendParams(PTC_VQS_USER_ADDRESS, TVqJson().Put("device", QStringLiteral("pc")));
    const auto handOver = addressClient.Take(PTC_VQS_USER_ADDRESS);
    ASSERT_TRUE(handOver);
    EXPECT_EQ(handOver->PTG(), PTG_VqS_USER);
    EXPECT_EQ(ResultOf(*handOver), u"success");
    EXPECT_EQ(handOver->GetJsonParamValues("address"), u"127.0.0.1");
    EXPECT_EQ(handOver->GetJsonParamValues("useSSL"), u"true");

    TTestImspClient client(FCa);
    // The port arrives as text. toUShort gives 0 for anything that is not a port number, and
    // connecting to that would fail the test here.
    ASSERT_TRUE(client.Connect(handOver->GetJsonParamValues("port").toUShort()));
    const auto imsHello = client.Take(PTC_IMS_SYSTEM_INFO);
    ASSERT_TRUE(imsHello);
    EXPECT_EQ(imsHello->GetJsonParamValues("server"), u"IMS");
    client.SendParams(PTC_IMS_LOGIN_LOGIN, LoginParams(QStringLiteral("u1"), QStringLiteral("pw1")));
    const auto login = client.Take(PTC_IMS_LOGIN_LOGIN);
    ASSERT_TRUE(login);
    EXPECT_EQ(ResultOf(*login), u"success");
    EXPECT_EQ(login->GetJsonParamValues("userId"), u"u1");
    EXPECT_EQ(login->GetJsonParamValues("userName"), u"김하나");
    EXPECT_EQ(login->GetJsonParamValues("email_crtfc"), u"1");
    // The values cannot be known beforehand, so the test checks their length and, below, that atk
    // and rtk are not the same one.
    for (const char* token : {"sessionData", "userIdKey", "atk", "rtk"})
        EXPECT_EQ(login->GetJsonParamValues(token).size(), 64) << token;
    EXPECT_NE(login->GetJsonParamValues("atk"), login->GetJsonParamValues("rtk"));
    // Looks in the "config" array for the entry whose cname is version_pc and reads its cvalue,
    // which is 151 in the seed.
    EXPECT_EQ(login->Json().GetArrayString("config", "cname", u"version_pc", "cvalue"), u"151");
}

TEST_F(TestServer, LoginRefusalsFollowTheAccount)
{
    // The two "blocked" rows fix the order of the checks: with a wrong password the answer is
    // "wrong password", and the block shows up just when the password is right.
    const struct
    {
        const char* UserId;
        const char* Password;
        const char* Result;
    } cases[] = {
        {"ghost", "pw", "user not found"},           {"u1", "pw2", "wrong password"},
        {"blocked", "wrong", "wrong password"},      {"blocked", "pw", "blocked user"},
        {"unauthorized", "pw", "unauthorized user"}, {"newbie", "pw", "no_agree"},
    };
    // One connection serves all the cases, which also shows that a refused login leaves it open
    // for another try.
    const auto client = Connected(FServer->ImspPort());
    ASSERT_TRUE(client);
    for (const auto& item : cases) {
        client->SendParams(PTC_IMS_LOGIN_LOGIN,
                           LoginParams(QString::fromUtf8(item.UserId), QString::fromUtf8(item.Password)));
        const auto answer = client->Take(PTC_IMS_LOGIN_LOGIN);
        ASSERT_TRUE(answer) << item.UserId;
        EXPECT_EQ(ResultOf(*answer), QString::fromUtf8(item.Result)) << item.UserId;
        EXPECT_TRUE(answer->GetJsonParamValues("atk").isEmpty());
    }
    EXPECT_TRUE(client->IsConnected());
    // The consent given with the login lets the account in.
    client->SendParams(
        PTC_IMS_LOGIN_LOGIN,
        LoginParams(QStringLiteral("newbie"), QStringLiteral("pw")).Put("agree", QStringLiteral("1")));
    // The same account with the same password got "no_agree" in the table above, so the added
    // "agree" is what makes the difference.
    const auto agreed = client->Take(PTC_IMS_LOGIN_LOGIN);
    ASSERT_TRUE(agreed);
    EXPECT_EQ(ResultOf(*agreed), u"success");
}

TEST_F(TestServer, SentMessageIsPushedToEveryConnectedMemberOnly)
{
    // u1 and u2 are members of r1 and u3 is not. All three must be signed in before the message is
    // sent, or there would be no connection to push it to.
    const auto sender = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    const auto member = SignedIn(QStringLiteral("u2"), QStringLiteral("pw2"));
    const auto stranger = SignedIn(QStringLiteral("u3"), QStringLiteral("pw3"));
    ASSERT_TRUE(sender && member && stranger);
    // The client chooses the chatId itself. The server is expected to hand it on unchanged and to
    // add its own number, the cId.
    sender->SendParams(PTC_IMS_CHAT_SEND_MSG, TVqJson()
                                                  .Put("userId", QStringLiteral("u1"))
                                                  .Put("roomCreate", QStringLiteral("0"))
                                                  .Put("roomId", QStringLiteral("r1"))
                                                  .Put("chatId", QStringLiteral("c-42"))
                                                  .Put("userName", QStringLiteral("김하나"))
                                                  .Put("title", QStringLiteral("안녕"))
                                                  .Put("chatType", QStringLiteral("0"))
                                                  .Put("messageType", QStringLiteral("0"))
                                                  .Put("message", QStringLiteral("안녕하세요"))
                                                  .Put("attachment", QStringLiteral("{}")));
    // The sender is pushed its own message as well, with the same content as the other member.
    for (TTestImspClient* client : {member.get(), sender.get()}) {
        const auto push = client->Take(PTC_IMS_CHAT_RECV_MSG);
        ASSERT_TRUE(push);
        EXPECT_EQ(push->PTG(), PTG_IMS_CHAT);
        const TVqJSONParser& body = push->Json();
        EXPECT_EQ(body.GetString("roomId"), u"r1");
        // The seed's message has number 1 in this room, so the next one gets 2.
        EXPECT_EQ(body.GetString("cId"), u"2");
        EXPECT_EQ(body.GetString("chatId"), u"c-42");
        EXPECT_EQ(body.GetString("senderId"), u"u1");
        EXPECT_EQ(body.GetString("senderName"), u"김하나");
        EXPECT_EQ(body.GetString("message"), u"안녕하세요");
        EXPECT_EQ(body.GetString("attachment"), u"{}");
        // A date in the form "2025-03-10 09:30:00" is 19 characters long; the value itself depends
        // on the clock.
        EXPECT_EQ(body.GetString("regDate").size(), 19);
        // chatId is expected in two places, at the top of the body and among the params.
        EXPECT_EQ(push->GetJsonParamValues("chatId"), u"c-42");
    }
    // Had the stranger been pushed the message, it would stand before this answer.
    stranger->SendParams(PTC_IMS_CHATROOM_ROOM_LIST, TVqJson());
    ASSERT_TRUE(stranger->Take(PTC_IMS_CHATROOM_ROOM_LIST));
    EXPECT_FALSE(stranger->Holds(PTC_IMS_CHAT_RECV_MSG));

    // "lastcid" is the last number the client already has. With messages 1 and 2 in the room,
    // asking from 1 brings back just number 2.
    member->SendParams(PTC_IMS_CHAT_LIST,
                       TVqJson().Put("roomId", QStringLiteral("r1")).Put("lastcid", QStringLiteral("1")));
    const auto history = member->Take(PTC_IMS_CHAT_LIST);
    ASSERT_TRUE(history);
    // The default of -1 keeps a missing count apart from a count of 0.
    EXPECT_EQ(history->Json().GetInt("count", -1), 1);
    const TJsonValue* messages = history->JsonParamArray();
    ASSERT_TRUE(messages && messages->Size() == 1);
    EXPECT_EQ(JsonObjectValue(&(*messages)[0], "chatId"), u"c-42");
    // The history calls the writer "ownerId", while the push above calls the same user "senderId".
    EXPECT_EQ(JsonObjectValue(&(*messages)[0], "ownerId"), u"u1");
}

TEST_F(TestServer, ReadMarkIsAnsweredAndPushedToTheRoom)
{
    const auto writer = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    const auto reader = SignedIn(QStringLiteral("u2"), QStringLiteral("pw2"));
    ASSERT_TRUE(writer && reader);
    // The seed puts u2's read mark at 0 and the room's one message has number 1, which leaves one
    // unread.
    EXPECT_EQ(JsonObjectValue(roomOf(*reader, "r1").get(), "unread"), u"1");

    // Takes the user id as an argument so that the reader's connection can also claim to be
    // somebody else. No cId is sent.
    const auto read = [&reader](const char* userId) {
        reader->SendParams(
            PTC_IMS_CHAT_READ,
            TVqJson().Put("userId", QString::fromLatin1(userId)).Put("roomId", QStringLiteral("r1")));
        return reader->Take(PTC_IMS_CHAT_READ);
    };
    // The connection is signed in as u2 but names u1. It is refused, and the list below must still
    // show one unread message.
    const auto refused = read("u1");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Json().GetString("reason"), u"not_allowed");
    EXPECT_EQ(JsonObjectValue(roomOf(*reader, "r1").get(), "unread"), u"1");

    // The room menu's form: no cId marks everything read.
    const auto answer = read("u2");
    ASSERT_TRUE(answer);
    EXPECT_EQ(ResultOf(*answer), u"success");
    EXPECT_EQ(answer->Json().GetString("roomId"), u"r1");
    EXPECT_EQ(answer->GetJsonParamValues("unread_count"), u"0");
    // The answer names the message the mark moved to: number 1, the newest in the room.
    EXPECT_EQ(answer->GetJsonParamValues("cid"), u"1");
    // The other member learns of it through a packet code of its own, not through the code of the
    // answer.
    const auto push = writer->Take(PTC_IMS_CHAT_RECV_READ);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->Json().GetString("roomId"), u"r1");
    EXPECT_EQ(push->GetJsonParamValues("userId"), u"u2");
    EXPECT_EQ(push->GetJsonParamValues("last_read_cid"), u"1");
    EXPECT_EQ(JsonObjectValue(roomOf(*reader, "r1").get(), "unread"), u"0");
}

TEST_F(TestServer, MessageRouteWritesForAMemberAndPushesItToTheRoom)
{
    // Nobody signs in as u1 in this test: the route writes in that user's name without a messaging
    // connection.
    const auto reader = SignedIn(QStringLiteral("u2"), QStringLiteral("pw2"));
    ASSERT_TRUE(reader);
    // The message is percent-encoded UTF-8, three bytes for each of the two Korean syllables that
    // the push must show decoded.
    const TTestHttpsAnswer sent = HttpsPost(FCa, FServer->HttpPort(), "/test/message",
                                            "roomid=r1&userid=u1&message=%EC%95%88%EB%85%95");
    EXPECT_EQ(sent.Body, R"({"result":"success"})");
    const auto push = reader->Take(PTC_IMS_CHAT_RECV_MSG);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->GetJsonParamValues("message"), u"안녕");
    EXPECT_EQ(push->GetJsonParamValues("senderId"), u"u1");
    // The seed's unread message and the one just posted make 2.
    EXPECT_EQ(JsonObjectValue(roomOf(*reader, "r1").get(), "unread"), u"2");

    // Only members write, and only something.
    for (const char* form : {"roomid=r1&userid=u3&message=x", "roomid=nope&userid=u1&message=x",
                             "roomid=r1&userid=u1&message=", "roomid=r1&message=x"}) {
        // In turn the forms name a user outside the room, an unknown room, an empty message and no
        // user at all. All four get the same answer, which gives no reason.
        EXPECT_EQ(HttpsPost(FCa, FServer->HttpPort(), "/test/message", form).Body, R"({"result":"fail"})")
            << form;
    }
}

TEST_F(TestServer, NotificationSettingIsTheMembersOwnAndShownInTheRoomList)
{
    const auto member = SignedIn(QStringLiteral("u2"), QStringLiteral("pw2"));
    const auto other = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    ASSERT_TRUE(member && other);
    // The rows run in order against one server, so each starts from what the last accepted row
    // left. Row one sets 0, row two repeats it and is still accepted, the three refusals leave it
    // at 0, and the last row sets 1.
    const struct
    {
        const char* UserId;
        const char* RoomId;
        const char* UseNoti;
        const char* Reason; // null: accepted
        const char* Listed; // the room list's "useNoti" afterwards
    } cases[] = {
        {"u2", "r1", "0", nullptr, "0"},       {"u2", "r1", "0", nullptr, "0"},
        {"u1", "r1", "1", "not_allowed", "0"}, {"u2", "r9", "1", "room_not_exist", "0"},
        {"u2", "r1", "", "invalid", "0"},      {"u2", "r1", "1", nullptr, "1"},
    };
    for (const auto& item : cases) {
        const QString useNoti = QString::fromLatin1(item.UseNoti);
        member->SendParams(PTC_IMS_CHATROOM_NOTI_CONFIG, TVqJson()
                                                             .Put("userId", QString::fromLatin1(item.UserId))
                                                             .Put("roomId", QString::fromLatin1(item.RoomId))
                                                             .Put("useNoti", useNoti)
                                                             .Put("deviceType", QStringLiteral("PC")));
        const auto answer = member->Take(PTC_IMS_CHATROOM_NOTI_CONFIG);
        ASSERT_TRUE(answer) << item.UserId << item.RoomId << item.UseNoti;
        // A null reason marks an accepted row, so this choice must come before Reason is turned
        // into a string.
        if (item.Reason) {
            EXPECT_EQ(answer->Json().GetString("reason"), QString::fromLatin1(item.Reason));
            // The client applies this answer whatever its result: a refusal names no room.
            EXPECT_TRUE(answer->Json().GetString("roomId").isEmpty());
            EXPECT_TRUE(answer->GetJsonParamValues("roomId").isEmpty());
        } else {
            EXPECT_EQ(ResultOf(*answer), u"success");
            EXPECT_EQ(answer->GetJsonParamValues("roomId"), u"r1");
            EXPECT_EQ(answer->GetJsonParamValues("useNoti"), useNoti);
            EXPECT_EQ(answer->GetJsonParamValues("useAction"), u"1");
        }
        // The list is fetched after refusals too, since a request could be refused in its answer
        // and still have changed the setting.
        EXPECT_EQ(JsonObjectValue(roomOf(*member, "r1").get(), "useNoti"), QString::fromLatin1(item.Listed))
            << item.UserId << item.RoomId << item.UseNoti;
        // u1 is in the same room and changes nothing, so its entry must stay at 1 even while u2's
        // is 0.
        EXPECT_EQ(JsonObjectValue(roomOf(*other, "r1").get(), "useNoti"), u"1");
    }
}

TEST_F(TestServer, ExitLeavesTheRoomAndTellsTheMembersWhoStay)
{
    const auto owner = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    const auto stayer = SignedIn(QStringLiteral("u2"), QStringLiteral("pw2"));
    ASSERT_TRUE(owner && stayer);
    // userId is who the request claims to come from and exitUserId is who shall leave. Both are
    // free here although the connection belongs to u1.
    const auto exit = [&owner](const char* userId, const char* roomId, const char* exitUserId) {
        owner->SendParams(PTC_IMS_CHATROOM_EXIT, TVqJson()
                                                     .Put("userId", QString::fromLatin1(userId))
                                                     .Put("roomId", QString::fromLatin1(roomId))
                                                     .Put("exitUserId", QString::fromLatin1(exitUserId)));
        return owner->Take(PTC_IMS_CHATROOM_EXIT);
    };
    // The first row has u1 put u2 out of the room, the second has u1's connection pose as u2, and
    // the third names a room that does not exist.
    const struct
    {
        const char* UserId;
        const char* RoomId;
        const char* ExitUserId;
        const char* Reason;
    } refusals[] = {
        {"u1", "r1", "u2", "not_allowed"},
        {"u2", "r1", "u2", "not_allowed"},
        {"u1", "r9", "u1", "room_not_exist"},
    };
    for (const auto& item : refusals) {
        const auto refused = exit(item.UserId, item.RoomId, item.ExitUserId);
        ASSERT_TRUE(refused) << item.UserId << item.RoomId << item.ExitUserId;
        EXPECT_EQ(ResultOf(*refused), u"error");
        EXPECT_EQ(refused->Json().GetString("reason"), QString::fromLatin1(item.Reason));
    }
    // After the refusals u1 must still be in the room, or the accepted exit below would prove
    // nothing.
    ASSERT_TRUE(roomOf(*owner, "r1"));

    const auto answer = exit("u1", "r1", "u1");
    ASSERT_TRUE(answer);
    EXPECT_EQ(ResultOf(*answer), u"success");
    EXPECT_EQ(answer->GetJsonParamValues("roomId"), u"r1");
    EXPECT_EQ(answer->GetJsonParamValues("exitUserId"), u"u1");
    // The member who stays gets a separate packet code, carrying the same room and user as the
    // answer to the one who left.
    const auto left = stayer->Take(PTC_IMS_CHATROOM_RECV_EXIT);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->PTG(), PTG_IMS_CHATROOM);
    EXPECT_EQ(left->GetJsonParamValues("roomId"), u"r1");
    EXPECT_EQ(left->GetJsonParamValues("exitUserId"), u"u1");

    // This call also waits for an answer sent after the exit, so an exit notice to the owner would
    // have arrived before Holds looks for it on the next line.
    EXPECT_FALSE(roomOf(*owner, "r1"));
    EXPECT_FALSE(owner->Holds(PTC_IMS_CHATROOM_RECV_EXIT));
    // The owner's leaving hands the room to the member who stays.
    const auto room = roomOf(*stayer, "r1");
    ASSERT_TRUE(room);
    // Two members less the one who left.
    EXPECT_EQ(JsonObjectValue(room.get(), "usercount"), u"1");
    EXPECT_EQ(JsonObjectValue(room.get(), "ownerId"), u"u2");
    EXPECT_EQ(JsonObjectValue(room.get(), "staff"), u"1");
}

TEST_F(TestServer, RoomCreateAnswersTheCreatorAndPushesTheRoomToMembers)
{
    const auto creator = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    const auto invitee = SignedIn(QStringLiteral("u3"), QStringLiteral("pw3"));
    ASSERT_TRUE(creator && invitee);
    // tempId is a provisional room id made up by the client. The server makes the real one and
    // returns both, the provisional one as "sendRoomId", so the client can match the answer to its
    // request.
    const auto create = [&creator](const QString& tempId, const QString& invite) {
        TVqJson params;
        params.Put("userId", QStringLiteral("u1"))
            .Put("roomId", tempId)
            .Put("roomType", 0)
            .Put("inviteUser", invite);
        creator->SendParams(PTC_IMS_CHATROOM_CREATE, params);
        return creator->Take(PTC_IMS_CHATROOM_CREATE);
    };
    const auto answer = create(QStringLiteral("temp-1"), QStringLiteral("u3"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(ResultOf(*answer), u"success");
    EXPECT_EQ(answer->GetJsonParamValues("sendRoomId"), u"temp-1");
    const QString roomId = answer->GetJsonParamValues("roomId");
    EXPECT_FALSE(roomId.isEmpty());
    EXPECT_EQ(answer->Json().GetString("roomId"), roomId);
    // "dest_userid" is the other person as seen by the receiver: u3 in the creator's answer, u1 in
    // the packet pushed to the invitee below.
    EXPECT_EQ(answer->GetJsonParamValues("dest_userid"), u"u3");

    const auto pushed = invitee->Take(PTC_IMS_CHATROOM_INFO);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->Json().GetString("roomId"), roomId);
    EXPECT_EQ(pushed->GetJsonParamValues("roomId"), roomId);
    EXPECT_EQ(pushed->GetJsonParamValues("room_type"), u"0");
    EXPECT_EQ(pushed->GetJsonParamValues("dest_userid"), u"u1");
    // The creator counts as a member next to the one invited user.
    EXPECT_EQ(pushed->Json().GetInt("usercount", 0), 2);

    // A second request for the same two people leads back to the room they already have, even
    // though the provisional id is new.
    const auto again = create(QStringLiteral("temp-2"), QStringLiteral("u3"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetJsonParamValues("roomId"), roomId);
    // A refusal has no real room to name, so "roomId" carries the provisional id back instead.
    const auto refused = create(QStringLiteral("temp-3"), QStringLiteral("nobody"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(ResultOf(*refused), u"error");
    EXPECT_EQ(refused->Json().GetString("reason"), u"no_user");
    EXPECT_EQ(refused->GetJsonParamValues("roomId"), u"temp-3");
}

TEST_F(TestServer, AddressListCarriesBuddiesGroupsAndMembers)
{
    const auto client = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    ASSERT_TRUE(client);
    client->SendParams(PTC_IMS_ADDRESS_LIST, TVqJson().Put("userId", QStringLiteral("u1")));
    const auto list = client->Take(PTC_IMS_ADDRESS_LIST);
    ASSERT_TRUE(list);
    const TVqJSONParser& body = list->Json();
    // From the seed: u1 has two buddies and one group, and that group holds both of them, which
    // gives two member entries.
    EXPECT_EQ(body.GetInt("count", -1), 2);
    EXPECT_EQ(body.GetInt("grpLstCnt", -1), 1);
    EXPECT_EQ(body.GetInt("grpUsrsCnt", -1), 2);
    const TJsonValue& firstBuddy = (*list->JsonParamArray())[0];
    EXPECT_EQ(JsonObjectValue(&firstBuddy, "userId"), u"u2");
    // Set because the seed lists u2 under u1's "favorites".
    EXPECT_EQ(JsonObjectValue(&firstBuddy, "buddy_favorite"), u"1");
    const TJsonValue& member = (*body.JSON())["grpUsrs"][0];
    EXPECT_EQ(JsonObjectValue(&member, "gId"), u"g1");
    // A group member points to its buddy entry by this id, so the two values must match. The key
    // is spelled "bId" in the one list and "bid" in the other.
    EXPECT_EQ(JsonObjectValue(&member, "bId"), JsonObjectValue(&firstBuddy, "bid"));
    EXPECT_EQ(JsonObjectValue(&member, "buddyId"), u"u2");
}

TEST_F(TestServer, AfterSignInRequestsAreAnsweredAndLoggedPerConnection)
{
    // This connection is opened first and does not sign in, so that the log read below has an
    // entry 1 without a user.
    const auto signedOut = Connected(FServer->ImspPort());
    ASSERT_TRUE(signedOut);
    signedOut->Send(PTC_IMS_ADDRESS_LIST, QByteArrayLiteral("{}"));
    ASSERT_TRUE(signedOut->Take(PTC_IMS_ADDRESS_LIST));
    const auto client = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    ASSERT_TRUE(client);
    // The main window's order; the room list follows the address list's answer.
    const struct
    {
        qint32 Ptc;
        const char* Params;
    } requests[] = {
        {PTC_IMS_ADDRESS_LIST, R"({"userId": "u1"})"},        {PTC_IMS_ADVERTISE_LIST, "{}"},
        {PTC_IMS_SYSTEM_NORECV_DATA, R"({"userId": "u1"})"},  {PTC_IMS_LINK_LIST, R"({"userId": "u1"})"},
        {PTC_IMS_SERVICE_PLUGIN_LIST, R"({"mode": "main"})"}, {PTC_IMS_USER_KEYWORD_LIST, "{}"},
    };
    // All six requests go out before any answer is taken, so the answers must be found by packet
    // code and not by turn.
    for (const auto& request : requests)
        client->Send(request.Ptc, QByteArray(R"({"params": )") + request.Params + '}');
    ASSERT_TRUE(client->Take(PTC_IMS_ADDRESS_LIST));
    client->Send(PTC_IMS_CHATROOM_ROOM_LIST, QByteArrayLiteral(R"({"params": {"userId": "u1"}})"));

    const auto ads = client->Take(PTC_IMS_ADVERTISE_LIST);
    ASSERT_TRUE(ads);
    EXPECT_EQ(ResultOf(*ads), u"success");
    ASSERT_EQ(ads->Json().GetInt("count", -1), 1);
    EXPECT_EQ(JsonObjectValue(&(*ads->JsonParamArray())[0], "image_url"), u"https://qirra.example/ad1.png");
    const auto links = client->Take(PTC_IMS_LINK_LIST);
    ASSERT_TRUE(links);
    ASSERT_EQ(links->Json().GetInt("count", -1), 2);
    EXPECT_EQ(JsonObjectValue(&(*links->JsonParamArray())[1], "link_tag"), u"more");
    EXPECT_EQ(JsonObjectValue(&(*links->JsonParamArray())[1], "link_type"), u"1");
    const auto plugins = client->Take(PTC_IMS_SERVICE_PLUGIN_LIST);
    ASSERT_TRUE(plugins);
    EXPECT_EQ(plugins->Json().GetString("mode"), u"main");
    ASSERT_EQ(plugins->Json().GetInt("count", -1), 1);
    const TJsonValue& plugin = (*plugins->JsonParamArray())[0];
    EXPECT_EQ(JsonObjectValue(&plugin, "pid"), u"memo");
    // The extra data must arrive as a nested JSON object, as the seed has it, and not as a string
    // holding JSON.
    EXPECT_EQ(JsonObjectValue(&plugin["p_extra_data"], "class_name"), u"Memo");
    const auto keywords = client->Take(PTC_IMS_USER_KEYWORD_LIST);
    ASSERT_TRUE(keywords);
    EXPECT_EQ(ResultOf(*keywords), u"success");
    // Keywords are joined with tabs. One with a space or a quote in it is put in quotes and its
    // own quotes are doubled, so say "hi" becomes "say ""hi""".
    EXPECT_EQ(keywords->GetJsonParamValues("keywords"), u"삼성전자\t\"반도체 장비\"\t\"say \"\"hi\"\"\"");
    ASSERT_TRUE(client->Take(PTC_IMS_CHATROOM_ROOM_LIST));
    // Answers come in request order: a reply to 0x7 would be here by now.
    EXPECT_FALSE(client->Holds(PTC_IMS_SYSTEM_NORECV_DATA));

    const TTestHttpsAnswer log = HttpsGet(FCa, FServer->HttpPort(), "/test/requests");
    ASSERT_EQ(log.Status, 200);
    EXPECT_TRUE(log.ContentType.startsWith("application/json"));
    const auto reader = ParseJsonText(log.Body);
    const TJsonValue* connections = reader->JSON();
    // Two messaging connections were opened, hence two entries. The HTTPS request that fetches the
    // log adds none.
    ASSERT_TRUE(connections && connections->IsArray() && connections->Size() == 2) << log.Body.toStdString();
    const TJsonValue& first = (*connections)[0];
    EXPECT_EQ(JsonObjectValue(&first, "connection"), u"1");
    EXPECT_EQ(JsonObjectValue(&first, "userId"), u"");
    EXPECT_EQ(texts(first["ptcs"]), QStringList{QStringLiteral("0x20001")});
    const TJsonValue& second = (*connections)[1];
    EXPECT_EQ(JsonObjectValue(&second, "connection"), u"2");
    EXPECT_EQ(JsonObjectValue(&second, "userId"), u"u1");
    // The login comes first, then the six requests in the order sent, then the room list. 0x7 is
    // logged although it gets no answer.
    EXPECT_EQ(texts(second["ptcs"]).join(u' '),
              u"0x10001 0x20001 0x130001 0x7 0x100001 0x110002 0x30028 0x40044");

    // A seed without lists and a user without keywords: every list is answered, empty.
    StartServer(R"({"users": [{"userId": "u", "password": "p"}]})");
    const auto bare = SignedIn(QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(bare);
    for (const qint32 ptc : {PTC_IMS_ADVERTISE_LIST, PTC_IMS_LINK_LIST, PTC_IMS_SERVICE_PLUGIN_LIST}) {
        bare->Send(ptc, QByteArrayLiteral(R"({"params": {}})"));
        const auto answer = bare->Take(ptc);
        ASSERT_TRUE(answer) << ptc;
        EXPECT_EQ(ResultOf(*answer), u"success");
        EXPECT_EQ(answer->Json().GetInt("count", -1), 0);
        // An empty list must still be an array. A missing one would give null here and be
        // dereferenced on the next line.
        ASSERT_TRUE(answer->JsonParamArray());
        EXPECT_EQ(answer->JsonParamArray()->Size(), 0);
    }
    bare->Send(PTC_IMS_USER_KEYWORD_LIST, QByteArrayLiteral(R"({"params": {}})"));
    const auto noKeywords = bare->Take(PTC_IMS_USER_KEYWORD_LIST);
    ASSERT_TRUE(noKeywords);
    EXPECT_EQ(ResultOf(*noKeywords), u"success");
    EXPECT_EQ(noKeywords->GetJsonParamValues("keywords"), u"");
}

TEST_F(TestServer, StaticFolderServesOnlyFilesInsideIt)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QDir dir(top.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("www/sub")));
    // Reports failure for a short write as well as for a file that cannot be opened. The file is
    // closed when it goes out of scope, before the server reads it.
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(QStringLiteral("www/index.html"), "<p>안녕</p>"));
    ASSERT_TRUE(write(QStringLiteral("www/sub/style.css"), "p{}"));
    ASSERT_TRUE(write(QStringLiteral("secret.txt"), "secret"));
    // This link sits inside the served folder but leads out of it and must not be followed. The
    // next one leads to a file inside the folder and must work, so the target decides, not the
    // presence of a link.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("secret.txt")), dir.filePath(QStringLiteral("www/out.txt"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("www/index.html")),
                            dir.filePath(QStringLiteral("www/sub/in.html"))));
    FServer->ServeStaticFiles(dir.filePath(QStringLiteral("www")));
    // The 404 rows cover a missing file, a folder, paths that climb out with plain or
    // percent-encoded dots, an absolute path with encoded slashes, and the outward link. The
    // /test/requests row shows that the server's own route still answers while a folder is served;
    // its log is empty as no messaging client has connected.
    const struct
    {
        const char* Target;
        int Status;
        const char* ContentType;
        const char* Body;
    } cases[] = {
        {"/index.html", 200, "text/html; charset=utf-8", "<p>안녕</p>"},
        {"/sub/style.css", 200, "text/css; charset=utf-8", "p{}"},
        {"/sub/in.html", 200, "text/html; charset=utf-8", "<p>안녕</p>"},
        {"/test/requests", 200, "application/json; charset=utf-8", "[]"},
        {"/missing.html", 404, nullptr, nullptr},
        {"/sub", 404, nullptr, nullptr},
        {"/../secret.txt", 404, nullptr, nullptr},
        {"/sub/%2e%2e/%2E%2E/secret.txt", 404, nullptr, nullptr},
        {"/%2Fetc%2Fhostname", 404, nullptr, nullptr},
        {"/out.txt", 404, nullptr, nullptr},
    };
    for (const auto& item : cases) {
        const TTestHttpsAnswer answer = HttpsGet(FCa, FServer->HttpPort(), item.Target);
        EXPECT_EQ(answer.Status, item.Status) << item.Target;
        // The other rows hold null for type and body, so there is nothing to compare.
        if (item.Status == 200) {
            EXPECT_EQ(answer.ContentType, item.ContentType) << item.Target;
            EXPECT_EQ(answer.Body, item.Body) << item.Target;
        }
    }
}

TEST_F(TestServer, SecondSignInKicksOffTheOlderConnection)
{
    // Both clients use the same account, and the order matters: the one signed in first is the one
    // expected to go.
    const auto older = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    const auto newer = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
    ASSERT_TRUE(older && newer);
    const auto kickOff = older->Take(PTC_IMS_LOGIN_LOGOUT);
    ASSERT_TRUE(kickOff);
    EXPECT_EQ(kickOff->PTG(), PTG_IMS_LOGIN);
    // The older client gets the logout packet first and is then cut off, so it can be told the
    // reason before the connection ends.
    EXPECT_TRUE(older->WaitForDisconnect());
    // Shows that the newer session still works and was not ended along with the older one.
    newer->SendParams(PTC_IMS_CHATROOM_ROOM_LIST, TVqJson());
    const auto rooms = newer->Take(PTC_IMS_CHATROOM_ROOM_LIST);
    ASSERT_TRUE(rooms);
    EXPECT_EQ(ResultOf(*rooms), u"success");
}

TEST_F(TestServer, SignedOutRequestsAreRefusedAndBrokenFramesEndOnlyTheirConnection)
{
    const auto client = Connected(FServer->ImspPort());
    ASSERT_TRUE(client);
    client->Send(0x7FFF01, QByteArrayLiteral("{}")); // unknown: ignored
    client->SendParams(PTC_IMS_CHATROOM_ROOM_LIST, TVqJson());
    const auto refused = client->Take(PTC_IMS_CHATROOM_ROOM_LIST);
    ASSERT_TRUE(refused);
    // The unknown packet before this got no answer and did not close the connection, since this
    // request is still answered on it.
    EXPECT_EQ(ResultOf(*refused), u"error");
    EXPECT_EQ(refused->Json().GetString("reason"), u"not_logged_in");

    // Bodies nested a million levels deep must not exhaust the server's stack.
    constexpr int Deep = 1000000;
    // The first frame is raw text. The others are wrapped by MakePacket so that the fault lies in
    // the body: an array where an object is needed, then nested arrays, then nested objects. In
    // the last, Deep - 1 repeats and the one innermost brace open 1,000,000 objects, matched by as
    // many closing braces, so depth is its one oddity.
    const QByteArray brokenFrames[] = {
        QByteArrayLiteral("XXXX0000000000000000000000000000"),
        TZOLProtocol::MakePacket(PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN, QByteArrayView("[1,2]")),
        TZOLProtocol::MakePacket(
            PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN,
            QByteArrayView(QByteArray("[").repeated(Deep) + QByteArray("]").repeated(Deep))),
        TZOLProtocol::MakePacket(
            PTG_IMS_LOGIN, PTC_IMS_LOGIN_LOGIN,
            QByteArrayView(QByteArray(R"({"a":)").repeated(Deep - 1) + '{' + QByteArray("}").repeated(Deep))),
    };
    // A broken frame costs its sender the connection, so each one needs a new client.
    for (const QByteArray& frame : brokenFrames) {
        const auto victim = Connected(FServer->ImspPort());
        ASSERT_TRUE(victim);
        victim->SendRaw(frame);
        EXPECT_TRUE(victim->WaitForDisconnect());
    }
    // This client was connected before the broken frames arrived and must outlive them. The
    // sign-in below shows that the server also still takes new connections.
    EXPECT_TRUE(client->IsConnected());
    EXPECT_TRUE(SignedIn(QStringLiteral("u1"), QStringLiteral("pw1")));
}

TEST_F(TestServer, SignUpCreatesTheUserOnce)
{
    const auto client = Connected(FServer->ImspPort());
    ASSERT_TRUE(client);
    TVqJson signUp;
    signUp.Put("userId", QStringLiteral("fresh"))
        .Put("userName", QStringLiteral("새내기"))
        .Put("profile_subject", QString())
        .Put("password", QStringLiteral("secret1"))
        .Put("tel", QString())
        .Put("email", QString())
        .Put("agreement", QStringLiteral("1"));
    // The same params are sent under two packet codes. The first creates the user and the second
    // must find the id taken, so both work on one set of users.
    client->SendParams(PTC_IMS_USER_NAVO_REGISTER, signUp);
    const auto created = client->Take(PTC_IMS_USER_NAVO_REGISTER);
    ASSERT_TRUE(created);
    EXPECT_EQ(ResultOf(*created), u"success");
    EXPECT_EQ(created->GetJsonParamValues("userId"), u"fresh");
    EXPECT_EQ(created->GetJsonParamValues("password"), u"secret1");
    client->SendParams(PTC_IMS_USER_REGISTER, signUp);
    const auto again = client->Take(PTC_IMS_USER_REGISTER);
    ASSERT_TRUE(again);
    EXPECT_EQ(ResultOf(*again), u"error");
    EXPECT_EQ(again->Json().GetString("reason"), u"userid exist");
    // Signs in on a new connection, which proves that the account was stored with its password and
    // not just echoed in the answer.
    EXPECT_TRUE(SignedIn(QStringLiteral("fresh"), QStringLiteral("secret1")));
}

TEST_F(TestServer, AddressServiceRefusesAsTheSeedSays)
{
    for (const QString& answer : {QStringLiteral("noserver"), QStringLiteral("overlimit")}) {
        // The seed itself tells the address service how to refuse, so each answer needs a server
        // started anew.
        StartServer(QStringLiteral(R"({"addressService": "%1", "users": [{"userId": "u", "password": "p"}]})")
                        .arg(answer)
                        .toUtf8());
        const auto client = Connected(FServer->AddressPort());
        ASSERT_TRUE(client);
        client->SendParams(PTC_VQS_USER_ADDRESS, TVqJson().Put("device", QStringLiteral("pc")));
        const auto handOver = client->Take(PTC_VQS_USER_ADDRESS);
        ASSERT_TRUE(handOver);
        EXPECT_EQ(ResultOf(*handOver), answer);
        // A refusal must not name a host, or a client could go on and connect to it.
        EXPECT_TRUE(handOver->GetJsonParamValues("address").isEmpty());
    }
}

TEST_F(TestServer, RestartOnTheSamePortsKeepsTheCa)
{
    // Ports and certificate are copied first because StartServer replaces the server and may set
    // FCa again.
    const quint16 addressPort = FServer->AddressPort();
    const quint16 imspPort = FServer->ImspPort();
    const QSslCertificate firstCa = FCa;
    StartServer(ServerSeed, addressPort, imspPort);
    EXPECT_EQ(FCa, firstCa);
    EXPECT_EQ(FServer->AddressPort(), addressPort);
    EXPECT_EQ(FServer->ImspPort(), imspPort);
    // Connects with the certificate from before the restart, as a client would that was set up
    // once and kept running.
    TTestImspClient client(firstCa);
    EXPECT_TRUE(client.Connect(imspPort));
}

TEST_F(TestServer, OffersForwardSecretAeadSuitesOnly)
{
    // All four suites use ECDHE and so give forward secrecy. The last two are CBC suites with a
    // separate MAC, not AEAD, and that is why they must be refused.
    const struct
    {
        const char* Cipher;
        bool Accepted;
    } cases[] = {
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"ECDHE-ECDSA-AES128-SHA256", false},
        {"ECDHE-ECDSA-AES256-SHA", false},
    };
    for (const auto& item : cases) {
        const QSslCipher cipher(QString::fromLatin1(item.Cipher));
        // If the local TLS library did not know the suite, the connection would fail on the
        // client's side and say nothing about the server.
        ASSERT_FALSE(cipher.isNull()) << item.Cipher;
        TTestImspClient client(FCa);
        // Held at TLS 1.2 because TLS 1.3 has its own suites, which could be agreed on whatever is
        // listed here. Both settings must be made before Connect starts the handshake.
        client.Tls().setProtocol(QSsl::TlsV1_2);
        client.Tls().setCiphers({cipher});
        EXPECT_EQ(client.Connect(FServer->ImspPort()), item.Accepted) << item.Cipher;
    }
}

// Connections that never start their handshake hold no one else up, on the
// messaging port as on the HTTPS port. Their deadline lies beyond every wait
// here, so a client queued behind them would fail.
TEST_F(TestServer, SilentConnectionsHoldUpNoHandshake)
{
    FServer->SetHandshakeTimeout(std::chrono::minutes(10));
    // A QTcpSocket can be neither copied nor moved, so the growing vector holds pointers.
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (const quint16 port : {FServer->ImspPort(), FServer->HttpPort()}) {
        for (int i = 0; i < 40; ++i) {
            // These are plain TCP sockets that send nothing, so the server waits for a TLS
            // greeting on all 80 of them, 40 on each port.
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        }
    }
    // Waits until all of them are connected, or the clients below might get in ahead of them and
    // prove nothing.
    ASSERT_TRUE(WaitUntil([&silent] {
        return std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    }));
    EXPECT_TRUE(Connected(FServer->ImspPort()));
    // A 404 will do: it takes a finished handshake and an answered request to get one.
    EXPECT_EQ(HttpsGet(FCa, FServer->HttpPort(), "/nothing").Status, 404);
    // The silent sockets must still be open. Had the server dropped them, the clients above might
    // have got through for that reason alone.
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](const auto& socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

TEST_F(TestServer, SilentConnectionIsDroppedAtItsHandshakeDeadline)
{
    // Set before the socket connects, so that the short deadline applies to it.
    FServer->SetHandshakeTimeout(std::chrono::milliseconds(200));
    QTcpSocket silent;
    silent.connectToHost(QStringLiteral("127.0.0.1"), FServer->ImspPort());
    // connectToHost leaves the unconnected state at once, so finding the socket in it again means
    // that its connection has ended.
    EXPECT_TRUE(WaitUntil([&silent] { return silent.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
