#include "untTestServerData.h"
#include "TestImspClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(TestServerData, DemoSeedHoldsASmallCommunity)
{
    TTestServerData data;
    ASSERT_NO_THROW(data.LoadFile(SourceTreePath(QStringLiteral("data/testserver/demo.json"))));
    const TTestUser* demo = data.FindUser(QStringLiteral("demo01"));
    ASSERT_TRUE(demo);
    EXPECT_TRUE(demo->CheckPassword(QStringLiteral("demo1234!")));
    EXPECT_FALSE(demo->CheckPassword(QStringLiteral("demo1234")));
    EXPECT_EQ(demo->Groups.size(), 2);
    const QList<TTestRoom*> rooms = data.RoomsOf(QStringLiteral("demo01"));
    QSet<QString> types;
    for (const TTestRoom* room : rooms) {
        types.insert(room->Type);
        EXPECT_FALSE(room->Messages.isEmpty()) << room->RoomId.toStdString();
    }
    EXPECT_EQ(types, (QSet<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(data.FindRoom(QStringLiteral("r-1002"))->Unread(QStringLiteral("demo01")), 1);
}

TEST(TestServerData, BrokenSeedsAreRefusedWithTheirReason)
{
    const struct
    {
        const char* Seed;
        const char* Reason;
    } cases[] = {
        {"[1]", "no JSON object"},
        {R"({"users": []})", "no users"},
        {R"({"users": [{"userId": "a"}]})", "\"password\" is missing"},
        {R"({"users": [{"userId": "a", "password": "p"}, {"userId": "a", "password": "q"}]})",
         "listed twice"},
        {R"({"users": [{"userId": "a", "password": "p", "buddies": ["b"]}]})", "buddy b"},
        {R"({"users": [{"userId": "a", "password": "p"}], "rooms": [{"roomId": "r", "members": ["a", "x"]}]})",
         "member x"},
        {R"({"users": [{"userId": "a", "password": "p"}],
             "rooms": [{"roomId": "r", "members": ["a"], "messages": [{"senderId": "z"}]}]})",
         "sender z"},
        {R"({"users": [{"userId": "a", "password": "p"}], "rooms": [{"roomId": "r", "members": "a"}]})",
         "not an array"},
        {R"({"users": [{"userId": "a", "password": "p"}], "links": [{"link_type": "0"}]})",
         "links: \"link_tag\" is missing"},
        {R"({"users": [{"userId": "a", "password": "p"}], "plugins": [{"p_name": "x"}]})",
         "plugins: \"pid\" is missing"},
        {R"({"users": [{"userId": "a", "password": "p"}], "advertisements": {}})", "not an array"},
        {R"({"users": [{"userId": "a", "password": "p", "keywords": "k"}]})", "not an array"},
    };
    for (const auto& item : cases) {
        TTestServerData data;
        try {
            data.LoadText(QByteArrayView(item.Seed));
            ADD_FAILURE() << item.Seed;
        } catch (const ETestSeedError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(item.Reason));
        }
    }
}

} // namespace
