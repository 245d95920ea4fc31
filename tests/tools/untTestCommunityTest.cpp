/*
 * Checks the generator that fills a test server's data with a community around the user bench. The
 * generating tests each build their own TTestServerData, run GenerateCommunity on it with a size
 * and the fixed time Now, then look at users and rooms through the data's own lookups. To compare
 * two runs as a whole, the data is flattened to text lines first. The parser of the size text is
 * tested apart from the generator.
 */
#include "untTestCommunity.h"
#include "TestImspClient.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Fixed, so that runs on different days generate from the same input.
const QDateTime Now(QDate(2025, 3, 12), QTime(10, 0));

// Everything a client could see of the generated community, as text.
QStringList contents(TTestServerData& data)
{
    // Lines follow the order in which the data hands out users and rooms, so a changed order makes
    // two communities differ just as a changed value does.
    QStringList lines;
    for (const TTestUser* user : data.Users()) {
        lines.append(QStringList{user->UserId, user->UserName, user->ProfileSubject, user->Photo,
                                 user->Buddies.join(u','), user->Favorites.join(u','),
                                 user->HiddenBuddies.join(u','), user->BlockedBuddies.join(u',')}
                         .join(u'|'));
        for (const TTestGroup& group : user->Groups)
            lines.append(group.GroupId + u'|' + group.Name + u'|' + group.Members.join(u','));
    }
    for (const TTestRoom* room : data.RoomsOf(QStringLiteral("bench"))) {
        lines.append(QStringList{room->RoomId, room->Type, room->Name, room->ChnlType, room->OwnerId,
                                 room->Members.join(u','),
                                 QString::number(room->Unread(QStringLiteral("bench")))}
                         .join(u'|'));
        for (const TTestMessage& message : room->Messages)
            lines.append(message.SenderId + u'|' + message.Message + u'|' + message.RegDate);
    }
    return lines;
}

TEST(TestCommunity, SizeIsTwoCountsUpToAHundredThousand)
{
    // Both counts may run from 0 to 100000 inclusive, and blanks around a number are accepted: " 7
    // , 3 " passes while "5,100001" fails by one.
    const struct
    {
        const char* Text;
        bool Taken;
    } cases[] = {
        {"5000,2000", true}, {"0,0", true},   {" 7 , 3 ", true},   {"100000,100000", true}, {"5000", false},
        {"1,2,3", false},    {"-1,5", false}, {"5,100001", false}, {"a,b", false},          {"", false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ParseCommunitySize(QLatin1String(item.Text)).has_value(), item.Taken) << item.Text;
}

TEST(TestCommunity, GivesTheRequestedCounts)
{
    TTestServerData data;
    GenerateCommunity(data, {5000, 2000}, Now);

    const TTestUser* bench = data.FindUser(QStringLiteral("bench"));
    ASSERT_TRUE(bench);
    EXPECT_TRUE(bench->CheckPassword(QStringLiteral("bench1234!")));
    EXPECT_EQ(bench->Buddies.size(), 5000);
    EXPECT_EQ(bench->Groups.size(), 50);
    QSet<QString> placed;
    for (const TTestGroup& group : bench->Groups)
        placed.unite(QSet<QString>(group.Members.cbegin(), group.Members.cend()));
    // The two conditions must differ: a buddy is either in some group or has an id starting with
    // "##", never both and never neither.
    for (const QString& buddy : bench->Buddies)
        EXPECT_NE(placed.contains(buddy), buddy.startsWith(u"##")) << buddy.toStdString();
    EXPECT_FALSE(bench->Favorites.isEmpty());
    EXPECT_FALSE(bench->HiddenBuddies.isEmpty());
    EXPECT_FALSE(bench->BlockedBuddies.isEmpty());

    const QList<TTestRoom*> rooms = data.RoomsOf(QStringLiteral("bench"));
    EXPECT_EQ(rooms.size(), 2000);
    QSet<QString> kinds;
    int unread = 0;
    int notEntered = 0;
    for (const TTestRoom* room : rooms) {
        kinds.insert(room->Type);
        EXPECT_TRUE(room->LastMessage()) << room->RoomId.toStdString();
        // The comparison adds 1 per room with unread messages, so this counts rooms and not
        // messages.
        unread += room->Unread(QStringLiteral("bench")) > 0;
        notEntered += room->NotEntered.contains(QStringLiteral("bench"));
    }
    // The sets must match exactly: a missing kind fails, and so does an extra one such as "7".
    EXPECT_EQ(kinds, QSet<QString>({"0", "1", "2", "3", "4", "5", "6", "8"}));
    EXPECT_GT(unread, 0);
    EXPECT_GT(notEntered, 0);
}

TEST(TestCommunity, IsTheSameForTheSameSizeAndTime)
{
    TTestServerData first;
    TTestServerData second;
    GenerateCommunity(first, {300, 200}, Now);
    GenerateCommunity(second, {300, 200}, Now);
    EXPECT_EQ(contents(first), contents(second));
}

TEST(TestCommunity, GoesBesideTheDemoSeedWithoutTakingItsIds)
{
    TTestServerData data;
    data.LoadFile(SourceTreePath(QStringLiteral("data/testserver/demo.json")), Now);
    // Taken before generating, so that the last check shows the demo user gained and lost no
    // rooms.
    const qsizetype demoRooms = data.RoomsOf(QStringLiteral("demo01")).size();
    GenerateCommunity(data, {200, 300}, Now);
    EXPECT_EQ(data.RoomsOf(QStringLiteral("bench")).size(), 300);
    EXPECT_EQ(data.RoomsOf(QStringLiteral("demo01")).size(), demoRooms);
}

} // namespace
