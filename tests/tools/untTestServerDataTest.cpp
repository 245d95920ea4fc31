/*
 * Loads seeds into TTestServerData and checks what comes out or how they are refused. The demo
 * seed is read from the source tree, because other tests depend on its accounts and rooms; the
 * other seeds are JSON text written in the tests. LoadText takes the current time as an argument
 * where dates matter, so the expected dates can be constants. The table tests build a new
 * TTestServerData for each case, so no case sees what an earlier one loaded.
 */
#include "untTestServerData.h"
#include "TestImspClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSet>

namespace {

// Other tests sign in with these accounts and use these rooms.
TEST(TestServerData, DemoSeedKeepsTheFactsOtherTestsUse)
{
    TTestServerData data;
    // A seed that fails to load ends the test here, since the lookups below would have nothing to
    // find.
    ASSERT_NO_THROW(data.LoadFile(SourceTreePath(QStringLiteral("data/testserver/demo.json"))));
    for (const char* id : {"demo01", "demo02", "demo03", "demo04", "demo05", "demo06"}) {
        const TTestUser* demo = data.FindUser(QString::fromLatin1(id));
        // ASSERT, not EXPECT: the next lines dereference the pointer, which is null for an unknown
        // id.
        ASSERT_TRUE(demo) << id;
        EXPECT_TRUE(demo->CheckPassword(QStringLiteral("demo1234!"))) << id;
        EXPECT_FALSE(demo->Photo.isEmpty()) << id;
    }
    EXPECT_EQ(data.FindUser(QStringLiteral("demo01"))->UserName, u"김민준");
    EXPECT_EQ(data.FindUser(QStringLiteral("demo01"))->Email, u"demo01@qirra.example");
    EXPECT_EQ(data.FindRoom(QStringLiteral("r-1001"))->Members, QStringList({"demo01", "demo02"}));
    EXPECT_EQ(data.FindRoom(QStringLiteral("r-1002"))->Unread(QStringLiteral("demo01")), 1);
    // demo06 runs a channel, so its withdrawal is refused; demo02's goes through.
    QSet<QString> channelOwners;
    // Rooms are reached through their users, so a room shared by two users turns up twice; the set
    // absorbs the repeats.
    for (const TTestUser* user : data.Users()) {
        for (const TTestRoom* room : data.RoomsOf(user->UserId)) {
            // Types 2 and 3 count as channels here. The owner of any other room does not enter the
            // set, however many rooms they own.
            if (room->Type == u"2" || room->Type == u"3")
                channelOwners.insert(room->OwnerId);
        }
    }
    EXPECT_TRUE(channelOwners.contains(QStringLiteral("demo06")));
    EXPECT_FALSE(channelOwners.contains(QStringLiteral("demo02")));
}

TEST(TestServerData, RelativeDatesCountBackFromNow)
{
    // From this fixed time, "-2d 09:30" goes back two days and replaces the time of day, giving
    // 2025-03-10 09:30:00. "-1d" names no time and so keeps 10:00. A full date passes through
    // unchanged.
    const QDateTime now(QDate(2025, 3, 12), QTime(10, 0));
    const struct
    {
        const char* Written;
        const char* Date;
    } cases[] = {
        {"-2d 09:30", "2025-03-10 09:30:00"}, {"-2d 09:30:15", "2025-03-10 09:30:15"},
        {"-1d", "2025-03-11 10:00:00"},       {"-5h", "2025-03-12 05:00:00"},
        {"-40m", "2025-03-12 09:20:00"},      {"2024-05-01 09:00:00", "2024-05-01 09:00:00"},
    };
    for (const auto& item : cases) {
        TTestServerData data;
        // The seed holds one user and one room with one message, about the least that carries a
        // regDate; arg() puts the written date in place of %1.
        data.LoadText(QStringLiteral(R"({"users": [{"userId": "a", "password": "p"}],
            "rooms": [{"roomId": "r", "members": ["a"], "messages": [{"senderId": "a", "regDate": "%1"}]}]})")
                          .arg(QLatin1String(item.Written))
                          .toUtf8(),
                      now);
        EXPECT_EQ(data.FindRoom(QStringLiteral("r"))->Messages.at(0).RegDate, QLatin1String(item.Date))
            << item.Written;
    }
    TTestServerData data;
    data.LoadText(R"({"users": [{"userId": "a", "password": "p"}], "rooms": [{"roomId": "r", "members": ["a"],
        "messages": [{"senderId": "a", "regDate": "-1h"}, {"senderId": "a", "regDate": "-2h"}]}]})",
                  now);
    // Taken alone, "-2h" would be 08:00. The second message is expected to carry 09:00, the date
    // of the one before it, so a later entry does not get an earlier date.
    EXPECT_EQ(data.FindRoom(QStringLiteral("r"))->Messages.at(1).RegDate, u"2025-03-12 09:00:00")
        << "the order given wins";
}

TEST(TestServerData, BrokenSeedsAreRefusedWithTheirReason)
{
    const struct
    {
        const char* Seed;
        // Just a part of the error text, enough to tell that the seed was refused for the intended
        // fault and not for another one.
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
        {R"({"users": [{"userId": "a", "password": "p", "photo": "../a.png"}]})", "no picture name"},
        {R"({"users": [{"userId": "a", "password": "p", "hidden": ["b"]}]})", "hidden b is no buddy"},
        {R"({"users": [{"userId": "a", "password": "p", "aliases": {"b": "B"}}]})", "alias of b is no buddy"},
        {R"({"users": [{"userId": "a", "password": "p"}],
             "rooms": [{"roomId": "r", "members": ["a"], "notEntered": ["b"]}]})",
         "b is no member"},
        {R"({"users": [{"userId": "a", "password": "p"}],
             "rooms": [{"roomId": "r", "members": ["a"], "messages": [{"senderId": "a", "regDate": "-1d 25:00"}]}]})",
         "-1d 25:00 is no date"},
        {R"({"users": [{"userId": "a", "password": "p"}], "rooms": [{"roomId": "r", "members": ["a"],
             "room_reg_date": "-3w"}]})",
         "-3w is no date"},
        {R"({"users": [{"userId": "a", "password": "p"}], "rooms": [{"roomId": "r", "members": ["a"],
             "notices": [{"chatId": "r-1"}]}]})",
         "r-1 is no message of the room"},
        {R"({"users": [{"userId": "a", "password": "p"}, {"userId": "b", "password": "p"}],
             "rooms": [{"roomId": "r", "members": ["a"], "messages": [{"senderId": "a"}],
             "notices": [{"chatId": "r-1", "ownerId": "b"}]}]})",
         "registered by a member"},
    };
    for (const auto& item : cases) {
        TTestServerData data;
        try {
            data.LoadText(QByteArrayView(item.Seed));
            // Reached when LoadText returns without throwing. Without this line an accepted seed
            // would pass unnoticed.
            ADD_FAILURE() << item.Seed;
        } catch (const ETestSeedError& error) {
            // Another exception type is not caught here, and GoogleTest reports it as a failure of
            // the test.
            EXPECT_THAT(error.what(), testing::HasSubstr(item.Reason));
        }
    }
}

} // namespace
