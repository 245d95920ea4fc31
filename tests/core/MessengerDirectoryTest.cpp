/*
 * Feeds address book and group packets to the user list and the group list and checks what their
 * lookups give afterwards. Each test starts from the same loaded address list, sends further
 * packets through both handlers, users first, and reads the result by index, user id, bid or group
 * id. The user list is built on the group list, so removing a user also takes the user's bid out
 * of the groups. Items are shared pointers that stay readable after the lists have dropped them.
 */
#include "untMessengerGroup.h"
#include "untMessengerUserList.h"
#include "untZOLPacket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Three buddies (the second without a user id), two groups, and member rows
// with a duplicate and one of an unknown group.
const char* const AddressList = R"({"result":"success","count":3,"params":[
    {"userId":"kim","bid":"b1","username":"Kim","extra":{"x":1},"tags":[1]},
    {"userId":"","bid":"b2","username":"Lee"},
    {"userId":"park","bid":"b3","username":"Park"}],
  "grpLstCnt":"2","grpLst":[{"gId":"g1","grpNm":"Friends","grpTy":"1"},{"gId":"g2","grpNm":"Work"}],
  "grpUsrsCnt":5,"grpUsrs":[{"gId":"g1","bId":"b3"},{"gId":"g1","bId":"b1"},{"gId":"g1","bId":"b3"},
    {"gId":"g2","bId":"b1"},{"gId":"gX","bId":"b2"}]})";

class MessengerDirectory : public testing::Test
{
protected:
    void SetUp() override { Reload(); }
    // An address list replaces what was there before, so tests that damage the data in a loop call
    // this to start afresh.
    void Reload() { Send(PTC_IMS_ADDRESS_LIST, AddressList); }

    // Both handlers see every packet, as the messenger hands them over.
    void Send(qint32 ptc, const char* body)
    {
        TZOLPacket packet;
        // The group code is the packet code with its low 16 bits cleared: 0x40008 would give
        // 0x40000.
        packet.SetPTG(ptc & ~0xFFFF);
        packet.SetPTC(ptc);
        packet.SetBody(QByteArray(body));
        // The users come first, so a body that makes them throw does not reach the groups at all.
        users->ProcessPacket(packet);
        groups->ProcessPacket(packet);
    }

    // Ids come in listing order. A user listed without an id shows up as an empty string and still
    // takes a place.
    std::vector<std::string> UserIds()
    {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < users->Count(); ++i)
            ids.push_back(users->UserItem(i)->Values("userid"));
        return ids;
    }

    std::vector<std::string> Members(const char* groupID)
    {
        std::vector<std::string> bids;
        // The group is used without a null check, so the id must name an existing group.
        const ZOLPtr<IMessengerGroupItem> group = groups->Group(groupID);
        for (int32_t i = 0; i < group->UserCount(); ++i)
            bids.push_back(group->UserItem(i));
        return bids;
    }

    // Must stay above users, whose initializer uses *groups; members are built in the order they
    // are declared.
    ZOLPtr<TMessengerGroup> groups = MakeZOL<TMessengerGroup>();
    ZOLPtr<TMessengerUserList> users = MakeZOL<TMessengerUserList>(*groups);
};

using Ids = std::vector<std::string>;

} // namespace

TEST_F(MessengerDirectory, AddressListBuildsUsersAndGroups)
{
    // Lee is listed under the bid; the copied empty "userId" clears "userid".
    EXPECT_EQ(UserIds(), (Ids{"kim", "", "park"}));
    // Without a user id the bid serves as the key, so User and UserBid lead to the same object.
    const ZOLPtr<IMessengerUserItem> lee = users->User("b2");
    ASSERT_TRUE(lee);
    EXPECT_EQ(lee.get(), users->UserBid("b2").get());
    EXPECT_EQ(lee->Values("username"), "Lee");
    const ZOLPtr<IMessengerUserItem> kim = users->UserBid("b1");
    ASSERT_TRUE(kim);
    // Value names ignore case. Nested objects and arrays are not kept as text: "extra" and "tags"
    // read as empty, just like a missing value.
    EXPECT_EQ(kim->Values("USERNAME"), "Kim");
    EXPECT_EQ(kim->Values("extra"), "");
    EXPECT_EQ(kim->Values("tags"), "");
    EXPECT_FALSE(users->User("nobody"));
    // An index equal to the count or below zero gives a null pointer instead of throwing.
    EXPECT_FALSE(users->UserItem(users->Count()));
    EXPECT_FALSE(users->UserItem(-1));

    ASSERT_EQ(groups->GroupCount(), 2);
    EXPECT_EQ(groups->GroupItem(1)->Values("grpNm"), "Work");
    EXPECT_FALSE(groups->GroupItem(2));
    // A member row that names an unknown group does not create that group.
    EXPECT_FALSE(groups->Group("gX"));
    // The rows b3, b1, b3 become b1, b3: the duplicate is dropped and the bids come out sorted.
    EXPECT_EQ(Members("g1"), (Ids{"b1", "b3"}));
    EXPECT_EQ(groups->Group("g1")->UserItem(2), "");
    EXPECT_EQ(Members("g2"), (Ids{"b1"}));
}

TEST_F(MessengerDirectory, AddressListWithZeroCountClearsEverything)
{
    const ZOLPtr<IMessengerUserItem> kept = users->User("kim");
    // The count decides and not the array: with 0 the new user "b9" and the group "g9" are passed
    // over, and the old entries still go.
    Send(PTC_IMS_ADDRESS_LIST, R"({"count":0,"params":[{"userId":"new","bid":"b9"}],
        "grpLstCnt":0,"grpLst":[{"gId":"g9"}]})");
    EXPECT_EQ(users->Count(), 0);
    EXPECT_FALSE(users->UserBid("b1"));
    EXPECT_EQ(groups->GroupCount(), 0);
    // A host may still hold an item the list dropped.
    EXPECT_EQ(kept->Values("username"), "Kim");
}

TEST_F(MessengerDirectory, BlockWithModeOneRemovesUserBidAndMemberships)
{
    // Mode "1" removes the user where other modes set a flag. The unknown "ghost" in the same list
    // is skipped.
    Send(PTC_IMS_ADDRESS_BLOCK, R"({"result":"success","params":{"users":"kim,ghost","mode":"1"}})");
    EXPECT_EQ(UserIds(), (Ids{"", "park"}));
    EXPECT_FALSE(users->UserBid("b1"));
    EXPECT_EQ(Members("g1"), (Ids{"b3"}));
    // The group itself stays, though its one member is gone.
    EXPECT_EQ(Members("g2"), Ids{});
}

TEST_F(MessengerDirectory, DeleteRemovesListedBuddies)
{
    // "buddy_id" carries a user id here and not a bid. The packet has no "result" and is applied
    // all the same.
    Send(PTC_IMS_ADDRESS_DELETE, R"({"params":[{"buddy_id":"park"},{"buddy_id":"ghost"}]})");
    EXPECT_EQ(UserIds(), (Ids{"kim", ""}));
    EXPECT_EQ(Members("g1"), (Ids{"b1"}));
}

TEST_F(MessengerDirectory, FlagPacketsSetTheFlagOfListedUsersOnSuccess)
{
    struct Case
    {
        qint32 PTC;
        const char* Name;
    };
    for (const Case& c :
         {Case{PTC_IMS_ADDRESS_BLOCK, "buddy_blocked"}, Case{PTC_IMS_ADDRESS_HIDDEN, "buddy_hidden"},
          Case{PTC_IMS_ADDRESS_FAVORITE, "buddy_favorite"}}) {
        SCOPED_TRACE(c.Name);
        Send(c.PTC, R"({"result":"error","params":{"users":"kim","mode":"2"}})");
        EXPECT_EQ(users->User("kim")->Values(c.Name), "");
        // The mode is stored as text under the flag's name. For a block, "2" keeps the user
        // listed, unlike "1".
        Send(c.PTC, R"({"result":"success","params":{"users":"kim,ghost,park","mode":"2"}})");
        EXPECT_EQ(users->User("kim")->Values(c.Name), "2");
        EXPECT_EQ(users->User("park")->Values(c.Name), "2");
        EXPECT_EQ(users->Count(), 3);
        // An empty mode takes the flag away again.
        Send(c.PTC, R"({"result":"success","params":{"users":"kim","mode":""}})");
        EXPECT_EQ(users->User("kim")->Values(c.Name), "");
    }
}

TEST_F(MessengerDirectory, ReceivedAddBuddyUpdatesListedUserInPlace)
{
    const ZOLPtr<IMessengerUserItem> kim = users->User("kim");
    Send(PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":{"userId":"kim","bid":"b1","username":"Kimmy"}})");
    EXPECT_EQ(UserIds(), (Ids{"kim", "", "park"}));
    // The same object is updated, so a pointer taken earlier sees the new name. An unknown user is
    // added at the end instead.
    EXPECT_EQ(users->User("kim").get(), kim.get());
    EXPECT_EQ(kim->Values("username"), "Kimmy");

    Send(PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":{"userId":"choi","bid":"b4","username":"Choi"}})");
    EXPECT_EQ(UserIds(), (Ids{"kim", "", "park", "choi"}));
    EXPECT_EQ(users->UserBid("b4")->Values("username"), "Choi");
}

TEST_F(MessengerDirectory, AddAndUpdateAnswersUseTheTopLevelUserId)
{
    // The top-level "userId" is the key under which the user is listed; the one inside "params" is
    // not used for that.
    Send(PTC_IMS_ADDRESS_ADD,
         R"({"result":"success","userId":"han","params":{"userId":"other","username":"Han"}})");
    ASSERT_TRUE(users->User("han"));
    EXPECT_EQ(users->User("han")->Values("username"), "Han");
    EXPECT_FALSE(users->User("other"));

    // An empty value in an update clears the old one, so the name "Kim" is gone afterwards.
    Send(PTC_IMS_ADDRESS_UPDATE, R"({"userId":"kim","params":{"username":"","alias":"K"}})");
    EXPECT_EQ(users->User("kim")->Values("username"), "");
    EXPECT_EQ(users->User("kim")->Values("alias"), "K");
    EXPECT_EQ(users->Count(), 4);
}

TEST_F(MessengerDirectory, RemovingAUserDropsOnlyItsOwnBidEntries)
{
    // "twin" shares kim's bid, so UserBid keeps naming kim.
    Send(PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":{"userId":"twin","bid":"b1"}})");
    // Both users have the bid "b1", so removing "twin" must leave the entry that leads to "kim".
    Send(PTC_IMS_ADDRESS_DELETE, R"({"params":[{"buddy_id":"twin"}]})");
    ASSERT_TRUE(users->UserBid("b1"));
    EXPECT_EQ(users->UserBid("b1")->Values("userid"), "kim");

    // A bid changed after listing must not leave the old entry behind.
    Send(PTC_IMS_ADDRESS_UPDATE, R"({"userId":"park","params":{"bid":"b7"}})");
    // "park" was listed under "b3" and now carries "b7". Removing entries by the current bid alone
    // would leave "b3" behind.
    Send(PTC_IMS_ADDRESS_DELETE, R"({"params":[{"buddy_id":"park"}]})");
    EXPECT_FALSE(users->UserBid("b3"));
}

TEST_F(MessengerDirectory, MalformedPacketsThrowAndKeepWhatWasApplied)
{
    struct Case
    {
        qint32 PTC;
        const char* Body;
        Ids Left;
    };
    // Entries are applied one by one until the bad one throws. With "kim" followed by a bare
    // string, "kim" is already gone. A list clears the old users first, so "a" alone remains
    // before the 7. In the last case the users are done, and the groups throw over the absent
    // "grpLst".
    const Case cases[] = {
        {PTC_IMS_ADDRESS_DELETE, R"({"params":{"buddy_id":"kim"}})", {"kim", "", "park"}},
        {PTC_IMS_ADDRESS_DELETE, R"({"params":[{"buddy_id":"kim"},"park"]})", {"", "park"}},
        {PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":[{"userId":"new"}]})", {"kim", "", "park"}},
        {PTC_IMS_ADDRESS_ADD, R"({"userId":"new"})", {"kim", "", "park"}},
        {PTC_IMS_ADDRESS_LIST, R"({"count":2,"params":[{"userId":"a"},7]})", {"a"}},
        {PTC_IMS_ADDRESS_LIST, R"({"count":1,"params":[{"userId":"a"}],"grpLstCnt":1})", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Body);
        Reload();
        EXPECT_THROW(Send(c.PTC, c.Body), std::runtime_error);
        EXPECT_EQ(UserIds(), c.Left);
    }
}

TEST_F(MessengerDirectory, OddBodiesNeverThrowWhereNothingIsRequired)
{
    // A count that cannot be read acts as zero, so the list packet clears the users instead of
    // throwing. The block and delete packets lack a "success" result and change nothing.
    for (const char* body : {"", "not json", "[1,2]", R"({"count":"x","params":5})"}) {
        SCOPED_TRACE(body);
        Reload();
        EXPECT_NO_THROW(Send(PTC_IMS_ADDRESS_LIST, body));
        EXPECT_EQ(users->Count(), 0);
        EXPECT_NO_THROW(Send(PTC_IMS_ADDRESS_BLOCK, body));
        EXPECT_NO_THROW(Send(PTC_IMS_GROUP_DELETE, body));
    }
}

TEST_F(MessengerDirectory, GroupPacketsApplyOnlyOnSuccess)
{
    Send(PTC_IMS_GROUP_ADD, R"({"result":"error","params":{"gId":"g3","grpNm":"Nope"}})");
    EXPECT_FALSE(groups->Group("g3"));
    Send(PTC_IMS_GROUP_ADD, R"({"result":"success","params":{"gId":"g3","grpNm":"Family","grpTy":"3"}})");
    ASSERT_TRUE(groups->Group("g3"));
    // A new group goes to the end, so after "g1" and "g2" it has index 2.
    EXPECT_EQ(groups->GroupItem(2)->Values("grpTy"), "3");

    Send(PTC_IMS_GROUP_UPDATE, R"({"result":"success","params":{"gId":"g3","grpNm":"Kin"}})");
    Send(PTC_IMS_GROUP_UPDATE, R"({"result":"success","params":{"gId":"g8","grpNm":"Ghost"}})");
    EXPECT_EQ(groups->Group("g3")->Values("grpNm"), "Kin");
    EXPECT_FALSE(groups->Group("g8"));

    // "b9" is sent twice and "b5" is deleted below, which leaves b2, b9 in sorted order.
    for (const char* bid : {"b9", "b2", "b9", "b5"}) {
        const std::string body =
            std::string(R"({"result":"success","params":{"gId":"g3","bId":")") + bid + "\"}}";
        Send(PTC_IMS_GROUP_USER_ADD, body.c_str());
    }
    Send(PTC_IMS_GROUP_USER_DELETE, R"({"result":"success","params":{"gId":"g3","bId":"b5"}})");
    EXPECT_EQ(Members("g3"), (Ids{"b2", "b9"}));

    const ZOLPtr<IMessengerGroupItem> kept = groups->Group("g1");
    Send(PTC_IMS_GROUP_DELETE, R"({"result":"success","params":{"gId":"g1"}})");
    EXPECT_FALSE(groups->Group("g1"));
    // Three groups less "g1" leave two.
    EXPECT_EQ(groups->GroupCount(), 2);
    EXPECT_EQ(kept->Values("grpNm"), "Friends");
}

TEST_F(MessengerDirectory, ItemValuesWriteRemovesOnEmptyAndRejectsEqualsInNames)
{
    const ZOLPtr<IMessengerUserItem> kim = users->User("kim");
    EXPECT_EQ(kim->SetValues("Memo", "hi"), ZOL_S_OK);
    EXPECT_EQ(kim->Values("memo"), "hi");
    // Writing an empty value removes the entry, and the name is matched without regard to case, so
    // "MEMO" removes "Memo".
    EXPECT_EQ(kim->SetValues("MEMO", ""), ZOL_S_OK);
    EXPECT_EQ(kim->Values("memo"), "");
    // A name with "=" is refused as a whole, and nothing is stored under the part before the sign.
    EXPECT_EQ(kim->SetValues("a=b", "c"), ZOL_E_INVALIDARG);
    EXPECT_EQ(kim->Values("a"), "");
}
