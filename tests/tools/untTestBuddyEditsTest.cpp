/*
 * Checks against a running test server how a signed-in user edits a buddy list: marking buddies,
 * deleting them, moving them in and out of groups, and gaining one through an HTTPS route. The
 * fixture loads the seed and signs u1 in; a request then goes out, the answer with the same code
 * is taken, and a freshly read address list shows what the server really stored. Small helpers
 * build the request bodies and pick values out of the lists, so expectations are plain strings.
 * Rows of a table run against one server and keep its state, so their order is part of the check.
 */
#include "TestServerFixture.h"
#include "ZOLPacketCodes.h"

#include <gtest/gtest.h>

namespace {

// u1 starts with three buddies; u2 is already a favourite and the only member of g1, while g2
// names no members and starts empty. The counts and member lists expected below follow from these
// values. u3 has no buddies, which the test of the add route needs.
const char* const BuddyEditsSeed = R"({"users": [
  {"userId": "u1", "password": "pw1", "userName": "김하나",
   "buddies": ["u2", "u3", "u4"], "favorites": ["u2"], "aliases": {"u2": "둘"},
   "groups": [{"gId": "g1", "grpNm": "스터디", "members": ["u2"]}, {"gId": "g2", "grpNm": "회사"}]},
  {"userId": "u2", "password": "pw2", "userName": "이둘", "tel": "010-2222-3333", "buddies": ["u1"]},
  {"userId": "u3", "password": "pw3", "userName": "박셋"},
  {"userId": "u4", "password": "pw4", "userName": "최넷"}
]})";

// The values go out untouched, so a refusal case can send an empty user list or a mode of "2".
// Several users are joined by commas in one string, as in "u2,u4".
TVqJson markRequest(const QString& userId, const QString& users, const QString& mode)
{
    TVqJson params;
    params.Put("userId", userId).Put("users", users).Put("mode", mode);
    return params;
}

// The bid comes last here although the body has it before the buddy's id. Swapping the two
// arguments compiles without a word, as both are strings.
TVqJson memberRequest(const QString& userId, const QString& groupId, const QString& buddyId,
                      const QString& bid)
{
    TVqJson params;
    params.Put("userId", userId).Put("gId", groupId).Put("bId", bid).Put("buddyId", buddyId);
    return params;
}

// Builds the bid for u1's list whatever user the request names, so a request sent in the name of
// u2 still carries a bid of u1.
QString bidOf(const QString& buddyId)
{
    return BuddyBid(QStringLiteral("u1"), buddyId);
}

// The buddy's entry in an address list; null when it is not listed.
const TJsonValue* entryOf(const TZOLPacket& list, const QString& userId)
{
    // The list must have its array, so callers first check that the answer came. The returned
    // pointer leads into the packet's JSON and is good only as long as the packet lives.
    for (const TJsonValue& entry : list.JsonParamArray()->GetArray()) {
        if (JsonObjectValue(&entry, "userId") == userId)
            return &entry;
    }
    return nullptr;
}

// Memberships arrive as flat rows in "grpUsrs", one for a group and a buddy, apart from the buddy
// entries. The rows of one group are collected in the order sent, so a joined result also checks
// that order.
QStringList membersOf(const TZOLPacket& list, const QString& groupId)
{
    QStringList members;
    for (const TJsonValue& member : (*list.Json().JSON())["grpUsrs"].GetArray()) {
        if (JsonObjectValue(&member, "gId") == groupId)
            members.append(JsonObjectValue(&member, "buddyId"));
    }
    return members;
}

class BuddyEdits : public TestServerFixture
{
protected:
    void SetUp() override
    {
        StartServer(BuddyEditsSeed);
        FClient = SignedIn(QStringLiteral("u1"), QStringLiteral("pw1"));
        // A fatal failure in SetUp keeps the test body from running, which matters because the
        // helpers use FClient without a check.
        ASSERT_TRUE(FClient);
    }

    // Works for requests whose answer carries the same code. The result is null when no answer
    // comes, so a caller asserts it before reading.
    std::unique_ptr<TZOLPacket> Ask(qint32 ptc, const TVqJson& params)
    {
        FClient->SendParams(ptc, params);
        return FClient->Take(ptc);
    }

    // Takes the session as a parameter because a user's list is asked for in that user's own
    // session; the overload without parameters reads u1's.
    std::unique_ptr<TZOLPacket> AddressList(TTestImspClient& client, const QString& userId)
    {
        client.SendParams(PTC_IMS_ADDRESS_LIST, TVqJson().Put("userId", userId));
        return client.Take(PTC_IMS_ADDRESS_LIST);
    }

    std::unique_ptr<TZOLPacket> AddressList() { return AddressList(*FClient, QStringLiteral("u1")); }

    std::unique_ptr<TTestImspClient> FClient;
};

// The fourth row sets u4 as a favourite again right after the third did, and must succeed like a
// first time. Clearing u2 in the second row works on a mark that came from the seed, not from a
// request.
TEST_F(BuddyEdits, MarksAreAnsweredForTheClientAndShownInTheNextList)
{
    const struct
    {
        qint32 Ptc;
        const char* Users;
        const char* Mode;
        const char* DstUserIds; // as the settings window sends it; answered as "users" when absent
        const char* Mark;
    } cases[] = {
        {PTC_IMS_ADDRESS_FAVORITE, "u3", "1", nullptr, "buddy_favorite"},
        {PTC_IMS_ADDRESS_FAVORITE, "u2", "0", nullptr, "buddy_favorite"},
        {PTC_IMS_ADDRESS_FAVORITE, "u2,u4", "1", nullptr, "buddy_favorite"},
        {PTC_IMS_ADDRESS_FAVORITE, "u4", "1", nullptr, "buddy_favorite"},
        {PTC_IMS_ADDRESS_HIDDEN, "u3", "1", nullptr, "buddy_hidden"},
        {PTC_IMS_ADDRESS_HIDDEN, "u3", "0", "u3", "buddy_hidden"},
        {PTC_IMS_ADDRESS_BLOCK, "u4", "1", nullptr, "buddy_blocked"},
        {PTC_IMS_ADDRESS_BLOCK, "u4", "0", "u4", "buddy_blocked"},
    };
    for (const auto& item : cases) {
        const QString users = QString::fromLatin1(item.Users);
        TVqJson request = markRequest(QStringLiteral("u1"), users, QString::fromLatin1(item.Mode));
        if (item.DstUserIds)
            request.Put("dstUserIds", QString::fromLatin1(item.DstUserIds));
        const auto answer = Ask(item.Ptc, request);
        ASSERT_TRUE(answer) << item.Users;
        EXPECT_EQ(ResultOf(*answer), u"success") << item.Users;
        EXPECT_EQ(answer->GetJsonParamValues("users"), users);
        EXPECT_EQ(answer->GetJsonParamValues("mode"), QString::fromLatin1(item.Mode));
        // Holds whether or not the request had "dstUserIds": where it was left out, "u2,u4" in
        // "users" comes back here as well, and where it was sent it equals "users".
        EXPECT_EQ(answer->GetJsonParamValues("dstUserIds"), users);

        const auto list = AddressList();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->Json().GetInt("count", -1), 3) << "a marked buddy stays listed";
        // One request may mark several buddies, so "u2,u4" is split and both entries are looked
        // up. The list shows a mark as "1" or "0", which is why the mode itself serves as the
        // expected text.
        for (const QString& userId : users.split(u',')) {
            const TJsonValue* entry = entryOf(*list, userId);
            ASSERT_TRUE(entry) << item.Users;
            EXPECT_EQ(JsonObjectValue(entry, item.Mark), QString::fromLatin1(item.Mode))
                << item.Mark << ' ' << item.Users;
        }
    }
    // Each mark is kept apart: hiding and unhiding u3 left its favourite alone.
    EXPECT_EQ(JsonObjectValue(entryOf(*AddressList(), QStringLiteral("u3")), "buddy_favorite"), u"1");
}

// Compares the whole address list before and after as text, so a refused request that still
// changed a mark, a membership or the order would be noticed.
TEST_F(BuddyEdits, RefusalsChangeNothing)
{
    const auto before = AddressList();
    ASSERT_TRUE(before);
    // "u3,u9" mixes a buddy with a stranger and is refused as a whole, so u3 must stay unmarked.
    // The session belongs to u1, hence a request naming u2 gets "not_allowed" even where its buddy
    // would fail too. A bid of u4 sent with the id u3 counts as "not_buddy": the two must belong
    // together.
    const struct
    {
        qint32 Ptc;
        TVqJson Params;
        const char* Reason;
    } cases[] = {
        {PTC_IMS_ADDRESS_FAVORITE, markRequest("u1", "u9", "1"), "not_buddy"},
        {PTC_IMS_ADDRESS_FAVORITE, markRequest("u1", "u3,u9", "1"), "not_buddy"},
        {PTC_IMS_ADDRESS_HIDDEN, markRequest("u1", "u3", "2"), "invalid"},
        {PTC_IMS_ADDRESS_HIDDEN, markRequest("u1", "", "1"), "invalid"},
        {PTC_IMS_ADDRESS_BLOCK, markRequest("u2", "u3", "1"), "not_allowed"},
        {PTC_IMS_GROUP_USER_ADD, memberRequest("u1", "g9", "u3", bidOf("u3")), "no_group"},
        {PTC_IMS_GROUP_USER_ADD, memberRequest("u1", "g1", "u2", bidOf("u2")), "already_exist"},
        {PTC_IMS_GROUP_USER_ADD, memberRequest("u1", "g2", "u3", bidOf("u4")), "not_buddy"},
        {PTC_IMS_GROUP_USER_ADD, memberRequest("u1", "g2", "u9", bidOf("u9")), "not_buddy"},
        {PTC_IMS_GROUP_USER_ADD, memberRequest("u2", "g2", "u3", bidOf("u3")), "not_allowed"},
        {PTC_IMS_GROUP_USER_DELETE, memberRequest("u1", "g2", "u3", bidOf("u3")), "not_member"},
        {PTC_IMS_GROUP_USER_DELETE, memberRequest("u2", "g1", "u2", bidOf("u2")), "not_allowed"},
    };
    for (const auto& item : cases) {
        // The rows have no names, so the request's own text tells in a failure message which one
        // went wrong.
        const QString request = QString::fromUtf8(item.Params.ToUtf8());
        const auto answer = Ask(item.Ptc, item.Params);
        ASSERT_TRUE(answer) << request.toStdString();
        EXPECT_EQ(ResultOf(*answer), u"error") << request.toStdString();
        EXPECT_EQ(answer->Json().GetString("reason"), QString::fromLatin1(item.Reason))
            << request.toStdString();
    }
    const auto after = AddressList();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Body(), before->Body());
}

// u2 is a buddy, a favourite and a group member at once, so a single request has to clear several
// places. The refusals further down build on it: by then u2 is no longer a buddy and a second
// delete must fail.
TEST_F(BuddyEdits, DeleteTakesTheBuddyOutOfEveryListAndGroup)
{
    // The client sends this one unwrapped: its body is the frame's body as it stands.
    FClient->Send(PTC_IMS_ADDRESS_DELETE,
                  R"({"userId": "u1", "params": [{"buddy_id": "u2", "tel": "010-2222-3333"}]})");
    const auto answer = FClient->Take(PTC_IMS_ADDRESS_DELETE);
    ASSERT_TRUE(answer);
    EXPECT_EQ(ResultOf(*answer), u"success");
    const TJsonValue* deleted = answer->JsonParamArray();
    // Guards the index below, and the order inside the condition keeps Size from being called
    // through a null pointer.
    ASSERT_TRUE(deleted && deleted->Size() == 1);
    EXPECT_EQ(JsonObjectValue(&(*deleted)[0], "buddy_id"), u"u2");
    EXPECT_EQ(JsonObjectValue(&(*deleted)[0], "tel"), u"010-2222-3333");

    const auto list = AddressList();
    ASSERT_TRUE(list);
    // Three buddies in the seed less u2 leave 2.
    EXPECT_EQ(list->Json().GetInt("count", -1), 2);
    EXPECT_FALSE(entryOf(*list, QStringLiteral("u2")));
    EXPECT_TRUE(membersOf(*list, QStringLiteral("g1")).isEmpty());
    // u2 was the only group member in the seed, so no row is left. The default of -1 makes a
    // missing count fail instead of passing for 0.
    EXPECT_EQ(list->Json().GetInt("grpUsrsCnt", -1), 0);

    // The client drops what the answer's array names whatever the result, so a
    // refusal names nothing.
    const struct
    {
        const char* Body;
        const char* Reason;
    } refusals[] = {
        {R"({"userId": "u1", "params": [{"buddy_id": "u2"}]})", "not_buddy"},
        {R"({"userId": "u1", "params": [{"buddy_id": "u3"}, {"buddy_id": "u9"}]})", "not_buddy"},
        {R"({"userId": "u2", "params": [{"buddy_id": "u3"}]})", "not_allowed"},
        {R"({"userId": "u1", "params": []})", "invalid"},
    };
    for (const auto& item : refusals) {
        FClient->Send(PTC_IMS_ADDRESS_DELETE, item.Body);
        const auto refused = FClient->Take(PTC_IMS_ADDRESS_DELETE);
        ASSERT_TRUE(refused) << item.Body;
        EXPECT_EQ(ResultOf(*refused), u"error") << item.Body;
        EXPECT_EQ(refused->Json().GetString("reason"), QString::fromLatin1(item.Reason)) << item.Body;
        // A refusal has to carry the array and have it empty; a missing one is a failure of its
        // own, so the two are checked apart.
        ASSERT_TRUE(refused->JsonParamArray()) << item.Body;
        EXPECT_EQ(refused->JsonParamArray()->Size(), 0) << item.Body;
    }
    // One refused request named u3, a real buddy, beside the unknown u9. The unchanged body shows
    // that a mixed request is not carried out in part.
    const auto after = AddressList();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Body(), list->Body());
}

// The bids are read once at the start and stay usable while memberships change. A buddy may be in
// two groups: after the second row u2 is in both g1 and g2, the third takes it out of g1 alone,
// and so the last row still finds u2 in g2.
TEST_F(BuddyEdits, GroupMembersComeAndGoByTheBidOfTheList)
{
    const auto list = AddressList();
    ASSERT_TRUE(list);
    const struct
    {
        qint32 Ptc;
        const char* GroupId;
        const char* BuddyId;
        const char* Members; // of the group in the next list
    } cases[] = {
        {PTC_IMS_GROUP_USER_ADD, "g2", "u3", "u3"},
        {PTC_IMS_GROUP_USER_ADD, "g2", "u2", "u3 u2"},
        {PTC_IMS_GROUP_USER_DELETE, "g1", "u2", ""},
        {PTC_IMS_GROUP_USER_DELETE, "g2", "u3", "u2"},
    };
    for (const auto& item : cases) {
        const QString groupId = QString::fromLatin1(item.GroupId);
        const QString buddyId = QString::fromLatin1(item.BuddyId);
        const QString bid = JsonObjectValue(entryOf(*list, buddyId), "bid");
        const auto answer = Ask(item.Ptc, memberRequest(QStringLiteral("u1"), groupId, buddyId, bid));
        ASSERT_TRUE(answer) << item.GroupId << ' ' << item.BuddyId;
        EXPECT_EQ(ResultOf(*answer), u"success") << item.GroupId << ' ' << item.BuddyId;
        EXPECT_EQ(answer->GetJsonParamValues("gId"), groupId);
        EXPECT_EQ(answer->GetJsonParamValues("bId"), bid);
        EXPECT_EQ(answer->GetJsonParamValues("buddyId"), buddyId);

        const auto next = AddressList();
        ASSERT_TRUE(next);
        // The joined text fixes the order of joining too: u3 came first, so "u3 u2" is expected,
        // and an emptied group gives an empty string.
        EXPECT_EQ(membersOf(*next, groupId).join(u' '), QString::fromLatin1(item.Members))
            << item.GroupId << ' ' << item.BuddyId;
    }
}

// The receiver signs in before the route is called, since the push needs a session to go to. u3
// starts without buddies, so the list afterwards has exactly one entry, and that entry is the new
// one.
TEST_F(BuddyEdits, AddBuddyRoutePushesTheNewEntryToTheUsersSession)
{
    const auto receiver = SignedIn(QStringLiteral("u3"), QStringLiteral("pw3"));
    ASSERT_TRUE(receiver);
    const TTestHttpsAnswer added =
        HttpsPost(FCa, FServer->HttpPort(), "/test/addbuddy", "userid=u3&buddyid=u1");
    EXPECT_EQ(added.Status, 200);
    EXPECT_EQ(added.Body, R"({"result":"success"})");

    const auto push = receiver->Take(PTC_IMS_ADDRESS_RECV_ADDBUDDY);
    ASSERT_TRUE(push);
    EXPECT_EQ(push->PTG(), PTG_IMS_ADDRESS);
    const auto list = AddressList(*receiver, QStringLiteral("u3"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Json().GetInt("count", -1), 1);
    // The push carries the entry the next address list shows.
    const TJsonValue& entry = (*list->JsonParamArray())[0];
    EXPECT_EQ(JsonToText(*push->JsonParam()), JsonToText(entry));
    EXPECT_EQ(push->GetJsonParamValues("userId"), u"u1");
    EXPECT_EQ(push->GetJsonParamValues("userName"), u"김하나");
    EXPECT_FALSE(push->GetJsonParamValues("bid").isEmpty());
    // Only the user who gained the buddy hears of it.
    ASSERT_TRUE(AddressList());
    // Holds looks at what has arrived already. The list answer taken just before makes the check
    // meaningful, because a push sent earlier on that connection would have come in ahead of it.
    EXPECT_FALSE(FClient->Holds(PTC_IMS_ADDRESS_RECV_ADDBUDDY));

    // In turn: already a buddy, the user itself, an unknown buddy, an unknown user, and no buddy
    // given. The check after the loop makes sure that none of them pushed an entry to u3.
    for (const char* form : {"userid=u3&buddyid=u1", "userid=u3&buddyid=u3", "userid=u3&buddyid=nobody",
                             "userid=nobody&buddyid=u1", "userid=u3"}) {
        const TTestHttpsAnswer refused = HttpsPost(FCa, FServer->HttpPort(), "/test/addbuddy", form);
        EXPECT_EQ(refused.Body, R"({"result":"fail"})") << form;
    }
    ASSERT_TRUE(AddressList(*receiver, QStringLiteral("u3")));
    EXPECT_FALSE(receiver->Holds(PTC_IMS_ADDRESS_RECV_ADDBUDDY));
}

} // namespace
