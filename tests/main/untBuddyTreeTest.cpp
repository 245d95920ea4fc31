/*
 * Checks the buddy tree against a fake directory that the tests fill by hand. Most tests fill the
 * directory, call Build and compare Shape, which puts the top-level rows and their children's ids
 * into one line of text. The packet tests start from one fixed tree, change the directory the way
 * the core would have done by then, apply the packet and compare the shape again. The list mode
 * lives in the process-wide Properties, so the fixture resets it around each test. The last tests
 * cover chained dispatch cases, a directory without a core object and the order of destruction.
 */
#include "untBuddyTree.h"
#include "DataRootGuard.h"
#include "FakeBuddyDirectory.h"
#include "ZOLPacketCodes.h"
#include "untBuddyTreeCases.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untZOLPacket.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The row must carry a TItemUser, as buddy rows and the own row do; a group header carries a
// TItemGroup and must not be passed here.
TItemUser& userOf(QTreeWidgetItem* row)
{
    return *dynamic_cast<TItemUser*>(TVqListView::Row(row)->ItemData());
}

class BuddyTree : public testing::Test
{
protected:
    BuddyTree()
    {
        // Process-wide state: reset here and in the destructor, or a mode set by a row height test
        // would leak into whichever test runs next.
        Properties().Data.Main.AddressListMode = 0;
        Config.SetConfigFile(SettingsFolder.filePath(QStringLiteral("config.ini")));
        // The raw pointer is taken before the move. The tree owns the directory from then on,
        // while the tests keep changing its contents through Directory.
        auto directory = std::make_unique<TFakeDirectory>();
        Directory = directory.get();
        Tree = new TBuddyTree(Panel, std::move(directory));
        Tree->SetUserConfig(&Config);
        Tree->Hooks().UpdateIntroFriendPanel = [this] { ++IntroUpdates; };
    }
    ~BuddyTree() override { Properties().Data.Main.AddressListMode = 0; }

    // Runs both build steps in the same order for every test. An empty filter builds the whole
    // tree; any other text also drops the own row and the favourites.
    void Build(const QString& filter = QString())
    {
        Tree->BuildAddrGroups();
        Tree->BuildAddrList(filter);
    }

    // Top-level captions, each with its children's user ids: "내 친구[u1,u2]".
    QString Shape() const
    {
        QStringList rows;
        const TVqListView& list = Tree->lvAddrList();
        for (int index = 0; index < list.topLevelItemCount(); ++index) {
            QTreeWidgetItem* row = list.topLevelItem(index);
            QStringList children;
            for (int child = 0; child < row->childCount(); ++child)
                children.append(userOf(row->child(child)).UserID());
            // A tag below rtOwn marks a header, which keeps its brackets even when empty. That is
            // why an empty header reads "플러스ID[]" while the own row reads plain "나".
            rows.append(row->childCount() || TBuddyTree::RowTag(*row) < TBuddyTree::rtOwn
                            ? row->text(0) + u'[' + children.join(u',') + u']'
                            : row->text(0));
        }
        return rows.join(QStringLiteral(" | "));
    }
    QStringList ExpandedHeaders() const
    {
        QStringList expanded;
        const TVqListView& list = Tree->lvAddrList();
        for (int index = 0; index < list.topLevelItemCount(); ++index) {
            const QTreeWidgetItem* row = list.topLevelItem(index);
            // The tag check leaves out the own row, which is no header although it has a saved
            // state too.
            if (TBuddyTree::RowTag(*row) < TBuddyTree::rtOwn && row->isExpanded())
                expanded.append(row->text(0));
        }
        return expanded;
    }

    DataRootGuard Root;
    QTemporaryDir SettingsFolder;
    // Declared before Panel and therefore destroyed after it, so the configuration outlives the
    // panel and whatever the panel deletes with it.
    TIniConfig Config;
    QWidget Panel;
    // Borrowed from the tree; it dangles once the tree is deleted.
    TFakeDirectory* Directory = nullptr;
    TBuddyTree* Tree = nullptr;
    int IntroUpdates = 0;
};

} // namespace

// The expected order is type 3, the own row, type 2, type 1, favourites, plus ids, the remaining
// groups and last the friends. Groups of one type go by caption, with Korean ahead of Latin
// letters.
TEST_F(BuddyTree, TopLevelRowsGoByGroupTypeThenCaption)
{
    Directory->AddGroup(QStringLiteral("g0b"), QStringLiteral("하늘"), QStringLiteral("0"));
    Directory->AddGroup(QStringLiteral("g2"), QStringLiteral("증권"), QStringLiteral("2"));
    Directory->AddGroup(QStringLiteral("g3"), QStringLiteral("고객"), QStringLiteral("3"));
    // The types "x" and "-1" are no known ones and are sorted in with "0", giving 가족, 하늘, apple by
    // caption alone.
    Directory->AddGroup(QStringLiteral("g0a"), QStringLiteral("가족"), QStringLiteral("x"));
    Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("Branch"), QStringLiteral("1"));
    Directory->AddGroup(QStringLiteral("g0c"), QStringLiteral("apple"), QStringLiteral("-1"));
    Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;

    Build();

    EXPECT_EQ(Shape(),
              QStringLiteral("고객[] | 나 | 증권[] | Branch[] | 즐겨찾기[u1] | 플러스ID[] | 가족[] | "
                             "하늘[] | apple[] | 내 친구[u1]"));
    // A build of groups and list together asks for the intro panel once, not once per step.
    EXPECT_EQ(IntroUpdates, 1);
}

// ALICE and alice tie when case is ignored, so the ids decide and U0 comes before u2. Ids
// beginning with ## leave the friends and go under the plus id header, sorted by name there as
// well.
TEST_F(BuddyTree, BuddiesGoByKoreanNameThenIdIgnoringCase)
{
    const std::pair<const char*, const char*> buddies[] = {
        {"u1", "이민호"}, {"u2", "alice"},  {"##help", "도움말"}, {"u3", "김철수"},
        {"U0", "ALICE"},  {"u4", "박영희"}, {"##bank", "은행"}};
    for (const auto& [id, name] : buddies)
        Directory->Add(QString::fromUtf8(id), QString::fromUtf8(name));

    Build();

    EXPECT_EQ(Shape(), QStringLiteral("나 | 플러스ID[##help,##bank] | 내 친구[u3,u4,u1,U0,u2]"));
}

// The text searched is "Kimlee01", with nothing between name and id. So "mle" matches across the
// seam, "MLE" and "kim" fail on case, and "Kim " fails because its trailing space is kept.
TEST_F(BuddyTree, TheFilterSearchesTheNameFollowedByTheIdAsWritten)
{
    Directory->Add(QStringLiteral("lee01"), QStringLiteral("Kim"));
    const struct
    {
        const char* Filter;
        bool Kept;
    } cases[] = {{"mle", true},  {"MLE", false}, {"Kimlee01", true},
                 {"kim", false}, {"e0", true},   {"Kim ", false}};
    for (const auto& c : cases) {
        Build(QString::fromUtf8(c.Filter));
        EXPECT_EQ(Tree->FindAddrFriend(QStringLiteral("lee01")) != nullptr, c.Kept) << c.Filter;
        EXPECT_EQ(Tree->FindAddrItemByKey(QStringLiteral("me")), nullptr) << "no own row while searching";
    }
}

// The filter 가 matches u1 by name, yet the favourites header and the own row go away, so a match
// is listed once among the friends. The headers that remain are expanded.
TEST_F(BuddyTree, AFavouriteShowsTwiceOnlyWithoutAFilter)
{
    Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;

    Build();
    EXPECT_EQ(Shape(), QStringLiteral("나 | 즐겨찾기[u1] | 플러스ID[] | 내 친구[u1]"));

    Build(QStringLiteral("가"));
    EXPECT_EQ(Shape(), QStringLiteral("플러스ID[] | 내 친구[u1]"));
    EXPECT_EQ(ExpandedHeaders(), QStringList({QStringLiteral("플러스ID"), QStringLiteral("내 친구")}));
}

TEST_F(BuddyTree, HiddenAndBlockedBuddiesShowNowhereCustomersOnlyInGroups)
{
    // Each row gives one flag and whether u1 may then be found among the friends and in the group.
    // The customer row is the one where the two answers differ.
    const struct
    {
        const char* Flag;
        bool InFriends;
        bool InGroup;
    } cases[] = {
        {"", true, true}, {"hidden", false, false}, {"blocked", false, false}, {"customer", false, true}};
    for (const auto& c : cases) {
        // The rounds share one fixture, so the directory is emptied or u1 would pile up from round
        // to round.
        Directory->UserList.clear();
        Directory->GroupList.clear();
        TBuddyUser& user = Directory->Add(QStringLiteral("u1"), QStringLiteral("가영"));
        const QString flag = QString::fromUtf8(c.Flag);
        // The flags are set before the next Add, so it does not matter whether a growing list
        // moves its elements and leaves the reference stale.
        user.Hidden = flag == u"hidden";
        user.Blocked = flag == u"blocked";
        user.Customer = flag == u"customer";
        // The signed-in user is put in both as a buddy and as a group member, to show that the
        // tree drops that entry in either place.
        Directory->Add(QStringLiteral("me"), QStringLiteral("나 자신"));
        Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("모임"), QStringLiteral("0"),
                            {QStringLiteral("u1"), QStringLiteral("me")});

        Build();

        EXPECT_EQ(Tree->FindAddrFriend(QStringLiteral("u1")) != nullptr, c.InFriends) << c.Flag;
        EXPECT_EQ(Tree->FindAddrGroupUser(QStringLiteral("g1"), QStringLiteral("u1")) != nullptr, c.InGroup)
            << c.Flag;
        EXPECT_EQ(Tree->FindAddrFriend(QStringLiteral("me")), nullptr) << "the signed-in user is no buddy";
        EXPECT_EQ(Tree->FindAddrGroupUser(QStringLiteral("g1"), QStringLiteral("me")), nullptr);
    }
}

TEST_F(BuddyTree, GroupHeadersByType)
{
    // The real name differs from the shown one, so the Subject checks below can tell which of the
    // two a row took.
    TBuddyUser& renamed = Directory->Add(QStringLiteral("u1"), QStringLiteral("가영"));
    renamed.RealUserName = QStringLiteral("김가영");
    // The group will hold this bid instead of a user id, so u1 can reach g1 only by way of this
    // lookup.
    Directory->BuddyIdsByBid.insert(QStringLiteral("b-x"), QStringLiteral("u1")); // a bid of another account
    Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("지점"), QStringLiteral("1"))
        .Members.append(QStringLiteral("b-x"));
    Directory->AddGroup(QStringLiteral("g2"), QStringLiteral("증권"), QStringLiteral("2"),
                        {QStringLiteral("u1")});
    // The same member twice: the caption must still count one, "고객A (1)". Type 3 headers show that
    // number in place of child rows.
    Directory->AddGroup(QStringLiteral("g3a"), QStringLiteral("고객A"), QStringLiteral("3"),
                        {QStringLiteral("u1"), QStringLiteral("u1")});
    Directory->AddGroup(QStringLiteral("g3b"), QStringLiteral("고객B"), QStringLiteral("3"),
                        {QStringLiteral("u1")});

    Build();

    EXPECT_EQ(
        Shape(),
        QStringLiteral("고객A (1)[] | 고객B (1)[] | 나 | 증권[u1] | 지점[u1] | 플러스ID[] | 내 친구[u1]"));
    // Writes each button as key=caption with the icon index directly behind, so a button without
    // an icon ends at its caption.
    const auto buttons = [this](const char* groupId) {
        const TVqStringList& list = Tree->FindAddrGroup(QString::fromUtf8(groupId))->ButtonList();
        QStringList names;
        for (int index = 0; index < list.Count(); ++index)
            names.append(list.GetData(index)->Key() + u'=' + list.GetData(index)->GetValues(u"caption") +
                         list.GetData(index)->GetValues(u"icon_index"));
        return names.join(u',');
    };
    EXPECT_EQ(buttons("g1"), QStringLiteral("groupchat=그룹쪽지,groupchat_add=+15"));
    EXPECT_EQ(buttons("g2"), QString());
    EXPECT_EQ(buttons("g3a"), QString());
    // Under a type 1 group the row's subject is the real name; the same buddy under type 2 has
    // none.
    EXPECT_EQ(userOf(Tree->FindAddrGroupUser(QStringLiteral("g1"), QStringLiteral("u1"))).Subject(),
              QStringLiteral("김가영"));
    EXPECT_EQ(userOf(Tree->FindAddrGroupUser(QStringLiteral("g2"), QStringLiteral("u1"))).Subject(),
              QString());
    EXPECT_EQ(static_cast<TItemGroup*>(Tree->FindAddrGroup(QStringLiteral("g3a"))->ItemData())->GroupType(),
              3);
}

// Saving writes one key per top-level row and the next build reads them back. The steps below
// change the stored section by hand between builds to show how bad, unknown and absent keys are
// taken.
TEST_F(BuddyTree, ExpandedStateSurvivesARebuild)
{
    Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;
    Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("모임"), QStringLiteral("0"),
                        {QStringLiteral("u1")});
    Directory->AddGroup(QStringLiteral("g2"), QStringLiteral("회사"), QStringLiteral("0"),
                        {QStringLiteral("u1")});
    Build();
    Tree->FindAddrHeader(TBuddyTree::rtMyFriends)->setExpanded(false);
    Tree->FindAddrGroup(QStringLiteral("g1"))->setExpanded(false);

    Tree->SaveAddrGroupState();

    // The keys come in row order: the own row, favourites, plus ids, the two groups and the
    // friends. The value is 1 for expanded and 0 for the two rows collapsed above.
    EXPECT_EQ(Config.ReadSectionValues(QStringLiteral("GROUP")),
              QStringList({QStringLiteral("10:me=1"), QStringLiteral("1:=1"), QStringLiteral("3:=1"),
                           QStringLiteral("2:g1=0"), QStringLiteral("2:g2=1"), QStringLiteral("4:=0")}));
    // A value that is neither 0 nor 1 and a deleted key both lead to an expanded row, and the
    // unknown key "x:" changes nothing. Of the stored states just g1 and the friends stay
    // collapsed.
    Config.SetValue(QStringLiteral("GROUP"), QStringLiteral("1:"), QStringLiteral("maybe"));
    Config.SetValue(QStringLiteral("GROUP"), QStringLiteral("x:"), QStringLiteral("0"));
    Config.DeleteKey(QStringLiteral("GROUP"), QStringLiteral("2:g2"));
    Build();
    EXPECT_EQ(ExpandedHeaders(),
              QStringList({QStringLiteral("즐겨찾기"), QStringLiteral("플러스ID"), QStringLiteral("회사")}));

    // Neither this key nor the earlier "x:" belongs to a row, and g2 loses its row in the next
    // step. Saving must drop all three, or the section would grow with every group that ever
    // existed.
    Config.SetValue(QStringLiteral("GROUP"), QStringLiteral("2:gone"), QStringLiteral("1"));
    Tree->DeleteAddrRow(Tree->FindAddrGroup(QStringLiteral("g2")));
    Tree->SaveAddrGroupState();
    const QStringList saved = {QStringLiteral("10:me=1"), QStringLiteral("1:=1"), QStringLiteral("3:=1"),
                               QStringLiteral("2:g1=0"), QStringLiteral("4:=0")};
    EXPECT_EQ(Config.ReadSectionValues(QStringLiteral("GROUP")), saved) << "one key per header, no other";
    // Changing one header must alter its own value and leave the other keys and their order as
    // they were.
    Tree->FindAddrGroup(QStringLiteral("g1"))->setExpanded(true);
    Tree->SaveAddrGroupState();
    EXPECT_EQ(Config.ReadSectionValues(QStringLiteral("GROUP")),
              QStringList(saved).replaceInStrings(QStringLiteral("2:g1=0"), QStringLiteral("2:g1=1")));
}

// Mode 7 is no known mode and falls back to the height of mode 0, 55.
TEST_F(BuddyTree, RowHeightsFollowTheListMode)
{
    const struct
    {
        qint32 Mode;
        int Height;
    } cases[] = {{0, 55}, {1, 35}, {2, 23}, {7, 55}};
    for (const auto& c : cases) {
        Properties().Data.Main.AddressListMode = c.Mode;
        EXPECT_EQ(Tree->GetAddrItemHeight(), c.Height) << c.Mode;
    }
}

// Refreshing the heights changes existing rows in place, which is cheaper to check here than a
// build because expansion and selection must survive it.
TEST_F(BuddyTree, ANewRowHeightSkipsPlusIdRowsUntilTheNextBuild)
{
    Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;
    Directory->Add(QStringLiteral("##help"), QStringLiteral("도움말"));
    Build();
    Tree->FindAddrHeader(TBuddyTree::rtPlusId)->setExpanded(false);
    Tree->FindAddrFriend(QStringLiteral("u1"))->setSelected(true);
    // The order is own row, friend, favourite, plus id child, plus id header; the expected vectors
    // below rely on it.
    const auto heights = [this] {
        const auto height = [](const QTreeWidgetItem* row) { return row->sizeHint(0).height(); };
        const TVqListItemEx* plusId = Tree->FindAddrHeader(TBuddyTree::rtPlusId);
        return std::vector<int>{height(Tree->FindAddrItemByKey(QStringLiteral("me"))),
                                height(Tree->FindAddrFriend(QStringLiteral("u1"))),
                                height(Tree->FindAddrFavorite(QStringLiteral("u1"))),
                                height(plusId->child(0)), height(plusId)};
    };

    Properties().Data.Main.AddressListMode = 2;
    Tree->RefreshAddrItemHeights();
    // The rows went from 55 to 23 for mode 2, while the plus id child keeps the 55 of the build
    // before. The header's 38 does not depend on the mode.
    EXPECT_EQ(heights(), std::vector<int>({23, 23, 23, 55, 38}));
    EXPECT_EQ(ExpandedHeaders(), QStringList({QStringLiteral("즐겨찾기"), QStringLiteral("내 친구")}));
    EXPECT_TRUE(Tree->FindAddrFriend(QStringLiteral("u1"))->isSelected());

    Build();
    EXPECT_EQ(heights(), std::vector<int>({23, 23, 23, 23, 38}));
}

// The call removes u1 from the group and the friends but not from the favourites. The BuddyDeleted
// packet case below expects the favourites row to go as well.
TEST_F(BuddyTree, DeletingABuddyLeavesItsFavouritesRow)
{
    Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;
    Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("모임"), QStringLiteral("0"),
                        {QStringLiteral("u1")});
    Build();

    Tree->DeleteAddrUser(QStringLiteral("u1"));

    EXPECT_EQ(Shape(), QStringLiteral("나 | 즐겨찾기[u1] | 플러스ID[] | 모임[] | 내 친구[]"));
}

// No buddy is added here, so these values come from the directory's owner and not from an entry in
// its user list.
TEST_F(BuddyTree, TheOwnRowCarriesTheSignedInUser)
{
    Build();

    const TItemUser& own = userOf(Tree->FindAddrItemByKey(QStringLiteral("me")));
    EXPECT_EQ(TBuddyTree::RowTag(*Tree->FindAddrItemByKey(QStringLiteral("me"))), TBuddyTree::rtOwn);
    EXPECT_EQ(own.UserID(), QStringLiteral("me"));
    EXPECT_EQ(own.UserName(), QStringLiteral("나"));
    EXPECT_TRUE(own.IsCrtfc());
}

// ---- packets ----

namespace {

// One packet and the tree expected after it. Name becomes part of the test's name.
struct TPacketCase
{
    const char* Name;
    qint32 Ptc;
    const char* Body;
    // Run before the packet is applied; null where the packet's own fields are enough to change
    // the tree.
    std::function<void(TFakeDirectory&)> CoreChange;
    const char* Shape;
};

// Before each packet: u1 a favourite in group g1, u2 a plain buddy.
const char* const StartShape = "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2]";

// The lambda keeps the pointer, not a copy of the text, so the id has to outlive the table; string
// literals do.
std::function<void(TFakeDirectory&)> removeUser(const char* userId)
{
    return [userId](TFakeDirectory& directory) {
        std::erase_if(directory.UserList,
                      [userId](const TBuddyUser& user) { return user.UserID == QString::fromUtf8(userId); });
    };
}

// Copies both pointers into the lambda under the same condition as removeUser.
std::function<void(TFakeDirectory&)> addUser(const char* userId, const char* name)
{
    return
        [=](TFakeDirectory& directory) { directory.Add(QString::fromUtf8(userId), QString::fromUtf8(name)); };
}

// The cases cover a lone id and a comma list in "users", a refused result that must change
// nothing, and members named by user id or by bid. In MemberRemovedByBid the id "zz" fits nobody,
// so u1 is found through "b-u1". BuddyAdded uses the name 가람, which sorts before 가영, to show that
// a new row goes to its sorted place and not to the end.
const TPacketCase PacketCases[] = {
    {"AddressList", PTC_IMS_ADDRESS_LIST, "{}", addUser("u3", "다해"),
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2,u3]"},
    {"BuddyDeleted", PTC_IMS_ADDRESS_DELETE, R"({"params":[{"buddy_id":"u1"}]})", removeUser("u1"),
     "나 | 플러스ID[] | 모임[] | 내 친구[u2]"},
    {"Blocked", PTC_IMS_ADDRESS_BLOCK, R"({"result":"success","params":{"users":"u1,u2","mode":"1"}})",
     nullptr, "나 | 플러스ID[] | 모임[] | 내 친구[]"},
    {"UnhiddenComesBack", PTC_IMS_ADDRESS_HIDDEN,
     R"({"result":"success","params":{"users":"k3","dstUserIds":"u3","mode":"0"}})", addUser("u3", "다해"),
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2,u3]"},
    {"RefusedHide", PTC_IMS_ADDRESS_HIDDEN, R"({"result":"fail","params":{"users":"u1","mode":"1"}})",
     nullptr, StartShape},
    {"FavouriteOn", PTC_IMS_ADDRESS_FAVORITE, R"({"result":"success","params":{"users":"u2","mode":"1"}})",
     [](TFakeDirectory& directory) { directory.UserList[1].Favorite = true; },
     "나 | 즐겨찾기[u1,u2] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2]"},
    {"FavouriteOff", PTC_IMS_ADDRESS_FAVORITE, R"({"result":"success","params":{"users":"u1","mode":"0"}})",
     nullptr, "나 | 플러스ID[] | 모임[u1] | 내 친구[u1,u2]"},
    {"BuddyAdded", PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":{"userId":"u3"}})", addUser("u3", "가람"),
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u3,u1,u2]"},
    {"OwnName", PTC_IMS_USER_CHANGE_NAME, R"({"result":"success","params":{"userName":"새이름"}})",
     [](TFakeDirectory& directory) { directory.Me.UserName = QStringLiteral("새이름"); },
     "새이름 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2]"},
    {"GroupAdded", PTC_IMS_GROUP_ADD, R"({"result":"success","params":{"gId":"g2"}})",
     [](TFakeDirectory& directory) {
         // Although u2 is a member, the expected row is "가게[]": this packet brings the header
         // alone. It is also placed by caption among the plain groups, whereas a full build puts
         // type 1 ahead of the favourites.
         directory.AddGroup(QStringLiteral("g2"), QStringLiteral("가게"), QStringLiteral("1"),
                            {QStringLiteral("u2")});
     },
     "나 | 즐겨찾기[u1] | 플러스ID[] | 가게[] | 모임[u1] | 내 친구[u1,u2]"},
    {"GroupRenamed", PTC_IMS_GROUP_UPDATE, R"({"result":"success","params":{"gId":"g1"}})",
     [](TFakeDirectory& directory) { directory.GroupList[0].Name = QStringLiteral("회사"); },
     "나 | 즐겨찾기[u1] | 플러스ID[] | 회사[u1] | 내 친구[u1,u2]"},
    {"GroupDeleted", PTC_IMS_GROUP_DELETE, R"({"result":"success","params":{"gId":"g1"}})", nullptr,
     "나 | 즐겨찾기[u1] | 플러스ID[] | 내 친구[u1,u2]"},
    {"MemberAdded", PTC_IMS_GROUP_USER_ADD,
     R"({"result":"success","params":{"gId":"g1","bId":"b-u2","buddyId":"u2"}})", nullptr,
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1,u2] | 내 친구[u1,u2]"},
    {"MemberAddedByBid", PTC_IMS_GROUP_USER_ADD, R"({"result":"success","params":{"gId":"g1","bId":"b-u2"}})",
     nullptr, "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1,u2] | 내 친구[u1,u2]"},
    {"MemberRemoved", PTC_IMS_GROUP_USER_DELETE,
     R"({"result":"success","params":{"gId":"g1","buddyId":"u1"}})", nullptr,
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[] | 내 친구[u1,u2]"},
    {"MemberRemovedByBid", PTC_IMS_GROUP_USER_DELETE,
     R"({"result":"success","params":{"gId":"g1","buddyId":"zz","bId":"b-u1"}})", nullptr,
     "나 | 즐겨찾기[u1] | 플러스ID[] | 모임[] | 내 친구[u1,u2]"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const TPacketCase& packetCase, std::ostream* out)
{
    *out << packetCase.Name;
}

class BuddyTreePackets : public BuddyTree, public testing::WithParamInterface<TPacketCase>
{
protected:
    // The base constructor has already made the tree and the directory, so the common starting
    // state can be built right here.
    BuddyTreePackets()
    {
        Directory->Add(QStringLiteral("u1"), QStringLiteral("가영")).Favorite = true;
        Directory->Add(QStringLiteral("u2"), QStringLiteral("나리"));
        Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("모임"), QStringLiteral("0"),
                            {QStringLiteral("u1")});
        Build();
    }

    static TZOLPacket Packet(qint32 ptc, const char* body)
    {
        TZOLPacket packet;
        // The mask clears the low 16 bits and the sign bit, leaving the group code.
        packet.SetPTG(ptc & 0x7FFF0000);
        packet.SetPTC(ptc);
        packet.SetBody(QByteArray(body));
        return packet;
    }
};

} // namespace

TEST_P(BuddyTreePackets, ChangeTheTreeAsTheCoreChangedItsDirectory)
{
    // Guards the premise: with a different starting tree the result after the packet would prove
    // nothing.
    ASSERT_EQ(Shape(), QString::fromUtf8(StartShape));
    const TPacketCase& c = GetParam();
    // Calling an empty std::function throws, and several cases have none.
    if (c.CoreChange)
        c.CoreChange(*Directory);

    ApplyBuddyTreePacket(*Tree, Packet(c.Ptc, c.Body));

    EXPECT_EQ(Shape(), QString::fromUtf8(c.Shape));
}

// The case name replaces the running number in the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Each, BuddyTreePackets, testing::ValuesIn(PacketCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A plain TEST_F on the parameterised fixture works as long as it does not call GetParam, which
// has no value here.
TEST_F(BuddyTreePackets, AnAliasReachesTheDirectoryAndTheBuddysRows)
{
    ApplyBuddyTreePacket(*Tree, Packet(PTC_IMS_ADDRESS_CHANGE_NAME,
                                       R"({"result":"success","params":{"bid":"b-u1","alias":"별명"}})"));

    EXPECT_EQ(Directory->UserList[0].Alias, QStringLiteral("별명"));
    EXPECT_EQ(userOf(Tree->FindAddrFriend(QStringLiteral("u1"))).UserName(), QStringLiteral("별명"));
    EXPECT_EQ(userOf(Tree->FindAddrGroupUser(QStringLiteral("g1"), QStringLiteral("u1"))).UserName(),
              QStringLiteral("별명"));
    // By name 별명 sorts after 나리, so sorting the friends again would have given u2,u1.
    EXPECT_EQ(Shape(), QString::fromUtf8(StartShape)) << "an alias moves no row";
}

// Neither 가영 nor 나리 contains 다, so the first build finds nobody. A second build working from data
// remembered before the packet would miss u3.
TEST_F(BuddyTreePackets, FilteredBuildsSeeWhatAPacketChanged)
{
    Build(QStringLiteral("다"));
    EXPECT_EQ(Shape(), QStringLiteral("플러스ID[] | 모임[] | 내 친구[]"));
    Directory->Add(QStringLiteral("u3"), QStringLiteral("다해"));

    ApplyBuddyTreePacket(*Tree, Packet(PTC_IMS_ADDRESS_RECV_ADDBUDDY, R"({"params":{"userId":"u3"}})"));
    Build(QStringLiteral("다"));

    EXPECT_EQ(Shape(), QStringLiteral("플러스ID[] | 모임[] | 내 친구[u3]"));
}

// u3 is in the directory before the dispatch. The replaced case still sees the old shape and the
// tree has u3 afterwards, which proves the order: the previous case first, then the build.
TEST_F(BuddyTreePackets, TheAddressListBuildsAfterTheCaseItReplaces)
{
    TMainHandler handler(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    Directory->Add(QStringLiteral("u3"), QStringLiteral("다해"));
    int previousRuns = 0;
    QString seenByPrevious;
    RegisterBuddyTreeCases(handler, *Tree, [&](const TZOLPacket&) {
        // Shape is read on the first run alone, because by the second one the tree is gone.
        if (++previousRuns == 1)
            seenByPrevious = Shape();
        return TDispatchFlow::Broadcast;
    });

    handler.Dispatch(Packet(PTC_IMS_ADDRESS_LIST, "{}"));

    EXPECT_EQ(seenByPrevious, QString::fromUtf8(StartShape));
    EXPECT_EQ(Shape(), QStringLiteral("나 | 즐겨찾기[u1] | 플러스ID[] | 모임[u1] | 내 친구[u1,u2,u3]"));
    // The registered case outlives the tree here, so the second dispatch must pass over the tree
    // and still run the previous case.
    delete Tree;
    Tree = nullptr;
    handler.Dispatch(Packet(PTC_IMS_ADDRESS_LIST, "{}"));
    EXPECT_EQ(previousRuns, 2) << "a tree that is gone leaves the case it replaced";
}

// Broadcast results from both cases keep the dispatch going, and one End from either side is
// enough to stop it. A null first case counts as absent, so the second one decides.
TEST(BuddyTreeCases, AChainEndsTheDispatchWhenEitherCaseEndsIt)
{
    const auto flow = [](TDispatchFlow value) { return [value](const TZOLPacket&) { return value; }; };
    const TZOLPacket packet;
    using F = TDispatchFlow;
    EXPECT_EQ(ChainDispatchCases(flow(F::Broadcast), flow(F::Broadcast))(packet), F::Broadcast);
    EXPECT_EQ(ChainDispatchCases(flow(F::End), flow(F::Broadcast))(packet), F::End);
    EXPECT_EQ(ChainDispatchCases(flow(F::Broadcast), flow(F::End))(packet), F::End);
    EXPECT_EQ(ChainDispatchCases(nullptr, flow(F::Broadcast))(packet), F::Broadcast);
}

// A client on which no core object was made must yield empty lists, an owner with an empty id and
// no user, instead of failing.
TEST(CoreBuddyDirectory, KnowsNobodyWithoutACoreObject)
{
    TMessengerClient client(QStringLiteral(ZOLCORE_LIBRARY));
    const TCoreBuddyDirectory directory(client);
    EXPECT_TRUE(directory.Users().empty());
    EXPECT_TRUE(directory.Groups().empty());
    EXPECT_EQ(directory.Owner().UserID, QString());
    EXPECT_FALSE(directory.User(QStringLiteral("u1")).has_value());
}

TEST(BuddyTreeLifetime, TheListAndTheTreeMayGoInEitherOrder)
{
    for (const bool listFirst : {true, false}) {
        auto parent = std::make_unique<QWidget>();
        std::unique_ptr<TBuddyTree> tree(new TBuddyTree(*parent, std::make_unique<TFakeDirectory>()));
        // Takes the tree off its parent, leaving the unique_ptr as its sole owner; otherwise
        // resetting the parent would delete the tree and the pointer would delete it again.
        tree->setParent(nullptr);
        if (listFirst)
            parent.reset();
        tree.reset();
        // With the list gone first, the tree's destructor must not touch it. With the tree first,
        // it must take its list along and leave none on the parent.
        EXPECT_TRUE(!parent || parent->findChildren<TVqListView*>().isEmpty()) << listFirst;
    }
}
