/*
 * Checks the rules that the list row types apply to their values. The table tests put each case
 * through setters and compare what the getters report, which may differ from what was set: an
 * alias replaces a name, a registration time fills in for a missing one. The button tests follow a
 * rectangle from the button's "rect" value, or from SetButtonRect, to Hit, which turns a point
 * back into a button name. The last test follows a row's data object from SetItemData to its
 * destruction with the tree.
 */
#include "untTypes.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(ListRowTypes, UserShowsTheAliasBeforeTheNameAndKnowsPlusIds)
{
    struct TCase
    {
        const char* UserID;
        const char* UserName;
        const char* Alias;
        const char* Shown;
        // True only for an ID that starts with two hash signs: "##plus" counts, while "#one" with
        // a single sign and "a##" with the signs at the end do not.
        bool PlusID;
    };
    const TCase cases[] = {
        {"kim", "김철수", "철수형", "철수형", false}, {"kim", "김철수", "", "김철수", false},
        {"##plus", "공지", "", "공지", true},         {"#one", "하나", "", "하나", false},
        {"a##", "에이", "", "에이", false},           {"", "", "", "", false},
    };
    for (const TCase& c : cases) {
        TItemUser user;
        user.SetUserID(QString::fromUtf8(c.UserID));
        user.SetUserName(QString::fromUtf8(c.UserName));
        user.SetAlias(QString::fromUtf8(c.Alias));
        EXPECT_EQ(user.UserName(), QString::fromUtf8(c.Shown)) << c.UserID << " " << c.Alias;
        EXPECT_EQ(user.IsPlusID(), c.PlusID) << c.UserID;
    }
}

TEST(ListRowTypes, RoomWithoutLastMessageTimeReportsItsRegistrationTime)
{
    struct TCase
    {
        const char* RegTime;
        const char* LastTime;
        const char* Reported;
    };
    const TCase cases[] = {
        {"20240101120000", "", "20240101120000"},
        {"20240101120000", "20240301090000", "20240301090000"},
        {"", "", ""},
    };
    for (const TCase& c : cases) {
        TItemChatRoom room;
        room.SetRoomRegTime(QString::fromLatin1(c.RegTime));
        room.SetLastTime(QString::fromLatin1(c.LastTime));
        EXPECT_EQ(room.LastTime(), QString::fromLatin1(c.Reported)) << c.LastTime;
    }
}

TEST(ListRowTypes, NoticeTextIsStoredWithLineFeedCarriageReturnBetweenLines)
{
    // Both "\r\n" and a lone "\n" must come out as "\n\r", while a lone "\r" stays as it is.
    // "a\r\nb\nc\r\n" mixes the two endings and becomes "a\n\rb\n\rc\n\r", so a pair must count as
    // one line break, not two.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("첫 줄\r\n둘째 줄"), QStringLiteral("첫 줄\n\r둘째 줄")},
        {QStringLiteral("a\nb\nc"), QStringLiteral("a\n\rb\n\rc")},
        {QStringLiteral("a\r\nb\nc\r\n"), QStringLiteral("a\n\rb\n\rc\n\r")},
        {QStringLiteral("a\r\n\r\nb"), QStringLiteral("a\n\r\n\rb")},
        {QStringLiteral("a\rb"), QStringLiteral("a\rb")},
        {QStringLiteral("한 줄"), QStringLiteral("한 줄")},
    };
    for (const auto& [given, stored] : cases) {
        TItemNotice notice;
        notice.SetMessageText(given);
        EXPECT_EQ(notice.MessageText(), stored) << given.toStdString();
    }
}

TEST(ListRowTypes, GroupWithoutSortIdSortsAfterNumberedGroups)
{
    std::vector<TItemGroup> groups(4);
    groups[0].SetGid(QStringLiteral("unsorted"));
    // 2147483646 is one below the largest qint32. The group without a sort ID starts in front and
    // the sort is stable, so a tie would leave it there; it ends up last only if its default is
    // 2147483647.
    const qint32 sortIds[] = {2147483646, 0, 7};
    for (int index = 0; index < 3; ++index) {
        groups[index + 1].SetGid(QString::number(sortIds[index]));
        groups[index + 1].SetSortID(sortIds[index]);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const TItemGroup& a, const TItemGroup& b) { return a.SortID() < b.SortID(); });
    EXPECT_EQ(groups.back().Gid(), QStringLiteral("unsorted"));
}

TEST(ListRowTypes, HitFindsTheFirstButtonUnderThePointWithoutRightAndBottomEdges)
{
    TVqListItemEx row;
    // The text holds left, top, right and bottom, not width and height: "100,10,150,30" covers x
    // from 100 to 149 and y from 10 to 29.
    row.AddButton(QStringLiteral("invite"), QStringLiteral("초대하기"))
        .SetValue(QStringLiteral("rect"), QStringLiteral("100,10,150,30"));
    row.AddButton(QStringLiteral("delete"), QStringLiteral("삭제"))
        .SetValue(QStringLiteral("rect"), QStringLiteral("140,10,200,30"));
    row.AddButton(QStringLiteral("modify"), QStringLiteral("수정")); // never painted
    // The point 275,50 lies between the two swapped edges, yet must hit nothing: the edges are not
    // put in order first.
    row.AddButton(QStringLiteral("show"), QStringLiteral("숨김해제"))
        .SetValue(QStringLiteral("rect"), QStringLiteral("300,40,250,60")); // right before left

    struct TCase
    {
        int X;
        int Y;
        const char* Button;
    };
    const TCase cases[] = {
        {100, 10, "invite"},                      // left and top edges belong to the button
        {149, 29, "invite"}, {145, 20, "invite"}, // both overlap here: the first added wins
        {150, 20, "delete"},                      // invite's right edge
        {199, 29, "delete"}, {200, 20, ""},       // delete's right edge
        {120, 30, ""},                            // bottom edge
        {99, 20, ""},        {0, 0, ""},          // the never-painted button reads as an empty rectangle
        {275, 50, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(row.Hit(c.X, c.Y), QString::fromLatin1(c.Button)) << c.X << "," << c.Y;
}

TEST(ListRowTypes, PaintedButtonRectangleHitsExactlyWhereItWasDrawn)
{
    TVqListItemEx row;
    row.AddButton(QStringLiteral("add"), QStringLiteral("친구추가"));
    // QRect takes a width and height, so this covers x 10 to 29 and y 5 to 14. As Hit leaves out
    // the right and bottom edges, the stored rectangle has to end at 30 and 15, one past QRect's
    // right() and bottom().
    const QRect drawn(10, 5, 20, 10);
    row.SetButtonRect(QStringLiteral("add"), drawn);
    row.SetButtonRect(QStringLiteral("absent"), drawn); // creates no button

    EXPECT_EQ(row.ButtonList().Count(), 1);
    // The scan goes one pixel beyond the rectangle on every side, so an edge that is off by one in
    // either direction fails.
    for (int y = drawn.top() - 1; y <= drawn.bottom() + 1; ++y) {
        for (int x = drawn.left() - 1; x <= drawn.right() + 1; ++x) {
            const QString expected = drawn.contains(x, y) ? QStringLiteral("add") : QString();
            EXPECT_EQ(row.Hit(x, y), expected) << x << "," << y;
        }
    }
}

TEST(ListRowTypes, ButtonColourIsWrittenAsDecimalText)
{
    TVqListItemEx row;
    const TVqStringItem& button =
        row.AddButtonColor(QStringLiteral("invite"), QStringLiteral("참여"), 0x3A3AFF);
    // 0x3A3AFF is 58 * 65536 + 58 * 256 + 255 = 3816191, written without a hex prefix.
    EXPECT_EQ(button.GetValues(u"color"), QStringLiteral("3816191"));
    EXPECT_EQ(button.GetValues(u"caption"), QStringLiteral("참여"));
}

// Reports its own destruction through a flag owned by the test, so the flag has to outlive the
// item.
class TWatchedItem : public TItemMore
{
public:
    explicit TWatchedItem(bool& destroyed) : FDestroyed(destroyed) {}
    ~TWatchedItem() override { FDestroyed = true; }

private:
    bool& FDestroyed;
};

TEST(ListRowTypes, RowOwnsItsDataObjectAndHandsBackTheOneItReplaces)
{
    bool firstDestroyed = false;
    bool secondDestroyed = false;
    QTreeWidget tree;
    auto* row = new TVqListItemEx(&tree);
    EXPECT_EQ(row->SetItemData(std::make_unique<TWatchedItem>(firstDestroyed)).get(), nullptr);

    // The first object moves back to the caller alive; it dies only when the returned pointer is
    // reset.
    std::unique_ptr<TBaseItem> previous = row->SetItemData(std::make_unique<TWatchedItem>(secondDestroyed));
    EXPECT_FALSE(firstDestroyed);
    EXPECT_NE(previous.get(), nullptr);
    previous.reset();
    EXPECT_TRUE(firstDestroyed);

    // Clearing the tree deletes the row, and the row takes its data object with it. The row
    // pointer must not be used after this.
    tree.clear();
    EXPECT_TRUE(secondDestroyed);
}

} // namespace
