/*
 * Checks what the user can do with the buddy tree: its menus, clicks, double clicks, header
 * buttons and dragging. The fixture fills a real tree from a fake directory and attaches the menu,
 * the mouse handler and the drag handler through one shared context. Server requests end up as
 * text in Sent, while opened windows and chats go into Opened in the order they happen. The tree
 * has to be built, expanded, shown and painted before a click, because photo and button places are
 * stored during painting. A few tests without the fixture check the menu rules, the drop target
 * and the drag data alone.
 */
#include "ChatViewFakes.h"
#include "FakeBuddyDirectory.h"
#include "ProgramServiceFakes.h"
#include "TestMouse.h"
#include "VqUtils.h"
#include "untBuddyDrag.h"
#include "untBuddyTreeMouse.h"
#include "untBuddyUserMenu.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untListPainting.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untTypes.h"
#include "untVqDialog.h"
#include "untVqJSON.h"
#include "untVqListView.h"
#include "untVqPopupMenuEx.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Writes a request as one line to compare, such as "0x20006 {...}", with the word "unwrapped"
// after the code if Wrapped is false.
QString requestText(const TListRequest& request)
{
    // The body is filled in last, so a percent sign in it cannot be taken for a placeholder.
    return QStringLiteral("0x%1%2 %3")
        .arg(request.Ptc, 0, 16)
        .arg(request.Wrapped ? QString() : QStringLiteral(" unwrapped"))
        .arg(QString::fromUtf8(request.Body));
}

// Gives "key=username" for each user in list order, for example "u1=김민준".
QStringList keysOf(const TVqStringList& users)
{
    QStringList keys;
    for (int index = 0; index < users.Count(); ++index)
        keys.append(users.GetData(index)->Key() + u'=' + users.GetData(index)->GetValues(u"username"));
    return keys;
}

// A painted buddy tree with its menu, clicks and dragging, whose requests,
// opened chats and services are recorded.
// The windows the tree opens, written down beside the chats it opens.
class TTreeWindows : public TFakeWindows
{
public:
    TTreeWindows(QStringList& opened, QWidget& panel) : FOpened(opened), FPanel(panel) {}
    // Writes the user, 1 if the owner is the tree's panel and 0 if not, and the direction:
    // "profile u1 1 2".
    void ShowUserProfile(const QString& userId, QWidget* owner, int direction) override
    {
        FOpened << QStringLiteral("profile %1 %2 %3").arg(userId).arg(owner == &FPanel).arg(direction);
    }
    void ShowUserAdd(const QString& userId, QWidget* placement, int direction, QObject*) override
    {
        FOpened << QStringLiteral("add %1 %2 %3").arg(userId).arg(placement == &FPanel).arg(direction);
    }
    // Takes over the list and frees it on return, so the text must be made here and no pointer
    // into the list kept.
    void OpenNoteWriterForUsers(std::unique_ptr<TVqStringList> users) override
    {
        FOpened << QStringLiteral("note ") + keysOf(*users).join(u',');
    }
    // The plus sign keeps adding recipients apart from opening a writer for a new note.
    void AddNoteRecipients(std::unique_ptr<TVqStringList> users) override
    {
        FOpened << QStringLiteral("note+ ") + keysOf(*users).join(u',');
    }
    void ShowCustomerList() override { FOpened << QStringLiteral("customers"); }

private:
    QStringList& FOpened;
    QWidget& FPanel;
};

// Sets up the whole buddy panel for one test. The chat mode and the dialog presenter are global,
// so the destructor puts them back.
class BuddyInteraction : public testing::Test
{
protected:
    BuddyInteraction()
    {
        Properties().Data.Main.AddressListMode = 0;
        Properties().Data.Main.DefaultChatMode = cmChat;
        Config.SetConfigFile(SettingsFolder.filePath(QStringLiteral("config.ini")));
        auto directory = std::make_unique<TFakeDirectory>();
        // The tree takes ownership of the directory further down; this pointer stays for filling
        // it and is valid as long as the tree keeps it.
        Directory = directory.get();
        // The phone number appears again in the delete request, so the menu test depends on it.
        Directory->Add(QStringLiteral("u1"), QStringLiteral("김민준")).Phone = QStringLiteral("01011112222");
        Directory->Add(QStringLiteral("u2"), QStringLiteral("이서연"));
        Directory->Add(QStringLiteral("u3"), QStringLiteral("박지후")).Favorite = true;
        // Ends up under the Plus ID header and not among the ordinary buddies.
        Directory->Add(QStringLiteral("##news"), QStringLiteral("뉴스봇"));
        Directory->AddGroup(QStringLiteral("g1"), QStringLiteral("동창"), QStringLiteral("0"),
                            {QStringLiteral("u1")});
        Directory->AddGroup(QStringLiteral("g2"), QStringLiteral("투자방"), QStringLiteral("0"),
                            {QStringLiteral("u2")});
        Directory->AddGroup(QStringLiteral("g3"), QStringLiteral("관리고객"), QStringLiteral("1"),
                            {QStringLiteral("u3")});
        Panel.resize(360, 900);
        new QVBoxLayout(&Panel);
        Tree = new TBuddyTree(Panel, std::move(directory));
        Tree->SetUserConfig(&Config);
        Tree->lvAddrList().SetRowPainter(&DrawUserItem);
        // The callbacks look at the fixture when they are called, so a test can switch TileMode
        // after the handlers are made.
        const TListScreenContext context{
            [this](const TListRequest& request) { Sent << requestText(request); },
            [] { return QStringLiteral("me"); },
            [this] { return TileMode; },
            &Panel,
            Windows,
            Windows,
            Windows,
            Windows};
        Menu = new TBuddyUserMenu(*Tree, context);
        // Needs the finished menu, because a right click opens it.
        Mouse = new TBuddyTreeMouse(*Tree, *Menu, context);
        Drag = new TBuddyDrag(*Tree, context);

        Rooms.SetUserID(QStringLiteral("me"));
        // The chat fakes make no windows and write down what would have been opened.
        Views.Factory.MakesViews = false;
        Rooms.BindChatViews(Views.Services());

        Tree->BuildAddrGroups();
        Tree->BuildAddrList(QString());
        // Rows in a closed group have no rectangle to click, so the groups are opened before
        // painting.
        Tree->lvAddrList().expandAll();
        Panel.show();
        // Has to come after building and showing; without it the photos and buttons would have no
        // stored places.
        Paint();
    }
    ~BuddyInteraction() override
    {
        // A test's presenter refers to local variables of that test, so it must not outlast it.
        SetDialogPresenter(nullptr);
        Toast::CloseToast();
        Properties().Data.Main.DefaultChatMode = cmChat;
        // Empties the rooms while the fake views they are bound to still exist.
        Rooms.Clear();
    }

    // Painting stores where photos and in-row buttons lie.
    void Paint() { Tree->lvAddrList().viewport()->grab(); }
    QWidget& Viewport() { return *Tree->lvAddrList().viewport(); }

    // Takes the user first and the group second, the reverse of the tree's own call. The row must
    // exist, since the result is dereferenced unchecked.
    TVqListItemEx& GroupRow(const QString& userId, const QString& groupId)
    {
        return *Tree->FindAddrGroupUser(groupId, userId);
    }
    // For user rows only: the item data is cast to TItemUser without a check. The rectangle is the
    // one stored by the last painting.
    QPoint PhotoOf(const TVqListItemEx& row)
    {
        return static_cast<const TItemUser*>(row.ItemData())->PhotoRect().center();
    }
    // The middle of the whole row, which lies beside the photo and so counts as a click on the row
    // itself.
    QPoint TextOf(TVqListItemEx& row) { return Tree->lvAddrList().RowRect(&row).center(); }

    // Declared before Config so that the folder is still there while the settings object exists.
    QTemporaryDir SettingsFolder;
    TIniConfig Config;
    // Shared by Windows and Views, so notes, profiles and chats stand in one list in their real
    // order. Both keep a reference to it, hence its place before them.
    QStringList Opened;
    // Panel is declared after this member, so just its address is taken here; it is first used
    // when a window is opened.
    TTreeWindows Windows{Opened, Panel};
    QWidget Panel;
    TFakeDirectory* Directory = nullptr;
    TBuddyTree* Tree = nullptr;
    TBuddyUserMenu* Menu = nullptr;
    TBuddyTreeMouse* Mouse = nullptr;
    TBuddyDrag* Drag = nullptr;
    TFakeChatViews Views{Opened};
    TChatRoomHandler Rooms;
    // Refers to the flag in the fake tile, so setting it changes what both the tree's context and
    // the chat rooms see.
    bool& TileMode = Views.Tile.TileMode;
    QStringList Sent;
};

} // namespace

TEST(BuddyUserMenu, ItemsFollowTheRowTheModeAndTheGroup)
{
    struct TCase
    {
        const char* Name;
        // Holds the row's kind, tile mode, whether the user is a favourite, and the type of the
        // group, in that order.
        TUserMenuState State;
        // Empty braces mean that no item is offered, as in groups of type 1 and 2. Tile mode swaps
        // Chat for NewWindow, a favourite swaps FavoriteOn for FavoriteOff, and a Plus ID account
        // keeps Chat alone even in tile mode.
        TUserMenuItems Items;
    };
    // Chat, NewWindow, FavoriteOn, FavoriteOff, Hide, Block, Delete, DeleteEnabled, EditGroups
    const TCase cases[] = {
        {"buddy", {12, false, false, 0}, {true, false, true, false, true, true, true, true, true}},
        {"favourite buddy", {12, false, true, 0}, {true, false, false, true, true, true, true, true, true}},
        {"buddy in tile mode",
         {12, true, false, 0},
         {false, true, true, false, true, true, true, true, true}},
        {"buddy in a kept group", {12, false, false, 1}, {}},
        {"buddy in a type 2 group", {12, true, true, 2}, {}},
        {"buddy in a type 3 group",
         {12, false, false, 3},
         {true, false, true, false, true, true, true, true, true}},
        {"Plus ID account", {13, true, false, 0}, {.Chat = true}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UserMenuItems(c.State), c.Items) << c.Name;
}

// The note and the groups' editing stay out of the user menu while their windows are not built.
TEST_F(BuddyInteraction, ItemsOfWindowsNotBuiltStayOutOfTheUserMenu)
{
    for (const bool built : {false, true}) {
        SCOPED_TRACE(built ? "built" : "not built");
        Windows.Built = built;
        // Prepare works out the visible items anew, so it is called after Built has changed.
        ASSERT_TRUE(Menu->Prepare(GroupRow(QStringLiteral("u1"), QStringLiteral("g1"))));
        QStringList shown;
        for (const QAction* item : Menu->popmUser().actions()) {
            if ((item->text() == u"쪽지쓰기" || item->text() == u"그룹 편집") && item->isVisible())
                shown << item->text();
        }
        EXPECT_EQ(shown, built ? QStringList({QStringLiteral("쪽지쓰기"), QStringLiteral("그룹 편집")})
                               : QStringList());
    }
}

// Without the note writer the group headers offer no group note.
TEST_F(BuddyInteraction, GroupHeadersOfferAGroupNoteOnlyWithTheNoteWriter)
{
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        Tree->SetGroupNotes(offered);
        // The header buttons come from building the rows, so the tree is rebuilt after the switch,
        // and the group is looked up afterwards because its old row may be gone.
        Tree->BuildAddrGroups();
        Tree->BuildAddrList(QString());
        const TVqListItemEx* group = Tree->FindAddrGroup(QStringLiteral("g1"));
        ASSERT_NE(group, nullptr);
        for (const char* button : {"groupchat", "groupchat_add"})
            EXPECT_EQ(group->ButtonList().GetItem(QString::fromLatin1(button)) != nullptr, offered) << button;
    }
}

TEST_F(BuddyInteraction, MenuRequestsGoOutOnlyAfterYes)
{
    // Captured by reference, so changing it later makes the same presenter answer yes.
    int answer = mrNo;
    QStringList questions;
    // Answers in place of the user, so no dialog waits for input, and keeps each question for the
    // check below.
    SetDialogPresenter([&](TfmDialog& dialog) {
        questions << dialog.MessageText();
        return answer;
    });
    // Chooses the user that the following Run calls act on.
    ASSERT_TRUE(Menu->Prepare(GroupRow(QStringLiteral("u1"), QStringLiteral("g1"))));
    for (const auto action : {TBuddyUserMenu::uaHide, TBuddyUserMenu::uaBlock, TBuddyUserMenu::uaDelete})
        Menu->Run(action);
    EXPECT_TRUE(Sent.isEmpty());
    EXPECT_EQ(questions, QStringList({QStringLiteral("김민준님을 숨김 처리하시겠습니까?"),
                                      QStringLiteral("김민준님을 차단하시겠습니까?"),
                                      QStringLiteral("김민준 님을 삭제하시겠습니까?")}));

    answer = mrYes;
    for (const auto action : {TBuddyUserMenu::uaFavoriteOn, TBuddyUserMenu::uaFavoriteOff,
                              TBuddyUserMenu::uaHide, TBuddyUserMenu::uaBlock, TBuddyUserMenu::uaDelete})
        Menu->Run(action);
    // Favourite on and off share one code and differ in mode, "1" and "0"; hide and block have
    // codes of their own. Delete goes out unwrapped, with the buddy in a list and the phone number
    // from the directory.
    EXPECT_EQ(Sent,
              QStringList({
                  R"(0x20006 {"userId":"me","users":"u1","mode":"1"})",
                  R"(0x20006 {"userId":"me","users":"u1","mode":"0"})",
                  R"(0x20005 {"userId":"me","users":"u1","mode":"1"})",
                  R"(0x20004 {"userId":"me","users":"u1","mode":"1"})",
                  R"(0x20003 unwrapped {"userId":"me","params":[{"buddy_id":"u1","tel":"01011112222"}]})",
              }));
}

TEST_F(BuddyInteraction, MenuShowsTheRowsItemsAndOpensForTheSelection)
{
    TVqListItemEx& u1 = GroupRow(QStringLiteral("u1"), QStringLiteral("g1"));
    ClickMouse(Viewport(), TextOf(u1), Qt::RightButton);
    TVqPopupMenuEx& shownMenu = Menu->popmUser().PopupMenuEx();
    ASSERT_NE(shownMenu.PopupForm(), nullptr);
    QStringList shown;
    // Hidden items stay in the list, so they are left out here. The fourth user, who is a
    // favourite, is not involved: u1 is none, so the item for adding a favourite shows.
    for (const TVqPopupMenuItem& item : shownMenu.Items()) {
        if (item.Visible)
            shown << item.Caption;
    }
    EXPECT_EQ(shown, QStringList({"쪽지쓰기", "채팅하기", "즐겨찾기 등록", "숨김", "차단", "친구 삭제",
                                  "그룹 편집"}));
    shownMenu.PopupForm()->close();

    u1.setSelected(true);
    GroupRow(QStringLiteral("u2"), QStringLiteral("g2")).setSelected(true);
    Menu->Run(TBuddyUserMenu::uaWriteNote);
    Menu->Run(TBuddyUserMenu::uaEditGroups);
    // With two rows selected the note goes to both users, while the group editor opens for u1
    // alone.
    EXPECT_EQ(Opened, QStringList({"note u1=김민준,u2=이서연", "add u1 1 2"}));

    Opened.clear();
    TVqListItemEx& own = *TVqListView::Row(Tree->lvAddrList().topLevelItem(0));
    // The first row of the tree is the user's own, which has a separate menu.
    ASSERT_EQ(TBuddyTree::RowTag(own), TBuddyTree::rtOwn);
    ClickMouse(Viewport(), TextOf(own), Qt::RightButton);
    ASSERT_NE(Menu->popmMyProfile().PopupMenuEx().PopupForm(), nullptr);
    Menu->popmMyProfile().PopupMenuEx().PopupForm()->close();
    Menu->popmMyProfile().actions().first()->trigger();
    EXPECT_EQ(Opened, QStringList({"window for me=나"}));
}

TEST_F(BuddyInteraction, DoubleClickOpensByTheDefaultModeButNotOnThePhoto)
{
    TVqListItemEx& u1 = GroupRow(QStringLiteral("u1"), QStringLiteral("g1"));
    TVqListItemEx& plus = *TVqListView::Row(Tree->FindAddrHeader(TBuddyTree::rtPlusId)->child(0));
    ASSERT_EQ(TBuddyTree::RowTag(plus), TBuddyTree::rtPlusIdBuddy);
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, TextOf(u1));
    Properties().Data.Main.DefaultChatMode = cmJJogJi;
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, TextOf(u1));
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, TextOf(plus));
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, PhotoOf(u1));
    // Four double clicks leave three entries. The changed default mode turns u1's chat into a
    // note, the Plus ID row opens a chat in spite of that mode, and the photo opens nothing.
    EXPECT_EQ(Opened, QStringList({"window for u1=김민준", "note+ u1=김민준", "window for ##news=뉴스봇"}));
}

TEST_F(BuddyInteraction, ClicksOpenTheProfileCardAndInTileModeTheChat)
{
    TVqListItemEx& u1 = GroupRow(QStringLiteral("u1"), QStringLiteral("g1"));
    ClickMouse(Viewport(), PhotoOf(u1));
    ClickMouse(Viewport(), TextOf(u1));
    // Two clicks but one entry: the photo opens the profile card, and a click on the rest of the
    // row does nothing outside tile mode.
    EXPECT_EQ(Opened, QStringList({"profile u1 1 2"}));

    Opened.clear();
    TileMode = true;
    ClickMouse(Viewport(), TextOf(u1));
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, TextOf(u1));
    // In tile mode the single click opens the chat, so the double click after it must not add a
    // second entry.
    EXPECT_EQ(Opened, QStringList({"frame for u1=김민준"}));
}

TEST_F(BuddyInteraction, HeaderButtonsWriteToTheGroupAndTheArrowTogglesIt)
{
    TVqListItemEx& group = *Tree->FindAddrGroup(QStringLiteral("g1"));
    // Painting stores a button's place as text under "rect" in the header's button list; this
    // turns it back into a rectangle.
    const auto zoneCentre = [&](const char* zone) {
        return TextToRect(group.ButtonList().GetValues(QString::fromLatin1(zone), u"rect")).center();
    };
    ClickMouse(Viewport(), zoneCentre("groupchat"));
    ClickMouse(Viewport(), zoneCentre("groupchat_add"));
    // A group is addressed by "#" and its name, so the note has one recipient and not a list of
    // members.
    EXPECT_EQ(Opened, QStringList({"note #동창=동창", "note+ #동창=동창"}));

    const QRect rowRect = Tree->lvAddrList().RowRect(&group);
    const bool expanded = group.isExpanded();
    // The arrow sits near the right edge of the header, and the press alone toggles the group,
    // without a release.
    SendMouse(Viewport(), QEvent::MouseButtonPress, QPoint(rowRect.right() - 20, rowRect.center().y()));
    EXPECT_NE(group.isExpanded(), expanded);
    // Toggling also writes the state into the settings, under GROUP.
    EXPECT_FALSE(Config.ReadSectionValues(QStringLiteral("GROUP")).isEmpty());
}

TEST(BuddyDrag, DropsOnAGroupWithoutTheUserOnly)
{
    TVqListView list;
    auto* favourites = new TVqListItemEx(&list, TBuddyTree::rtFavorites);
    auto* group = new TVqListItemEx(&list, TBuddyTree::rtGroup);
    auto* member = new TVqListItemEx(group, TBuddyTree::rtBuddy);
    auto user = std::make_unique<TItemUser>();
    user->SetUserID(QStringLiteral("u1"));
    // Makes u1 a member of the group, which is what the refusals below depend on.
    member->SetItemData(std::move(user));
    auto* loose = new TVqListItemEx(favourites, TBuddyTree::rtBuddy);

    EXPECT_EQ(BuddyDropGroup(group, QStringLiteral("u2")), group);
    // A row inside a group stands for that group, so dropping on a member works like dropping on
    // the header.
    EXPECT_EQ(BuddyDropGroup(member, QStringLiteral("u2")), group);
    // u1 is already in the group, so both the header and the member row refuse it.
    EXPECT_EQ(BuddyDropGroup(group, QStringLiteral("u1")), nullptr);
    EXPECT_EQ(BuddyDropGroup(member, QStringLiteral("u1")), nullptr);
    // The favourites, a buddy below them and empty space belong to no group and give null.
    EXPECT_EQ(BuddyDropGroup(favourites, QStringLiteral("u2")), nullptr);
    EXPECT_EQ(BuddyDropGroup(loose, QStringLiteral("u2")), nullptr);
    EXPECT_EQ(BuddyDropGroup(nullptr, QStringLiteral("u2")), nullptr);
}

TEST(BuddyDrag, MimeDataRoundTripsAndRefusesOthers)
{
    const TBuddyDragData data{QStringLiteral("u1"), QStringLiteral("김민준"), TBuddyTree::rtBuddy,
                              QStringLiteral("k1"), QStringLiteral("b-u1")};
    std::unique_ptr<QMimeData> mime(NewBuddyMimeData(data));
    // Comparing with the plain value also fails if nothing could be read back.
    EXPECT_EQ(BuddyDragDataOf(*mime), data);

    // In turn: empty, no JSON, an array instead of an object, a user with a kind that is not
    // accepted, and a kind without a user.
    const char* refused[] = {"", "not json", "[1]", R"({"userId":"u1","kind":10})", R"({"kind":12})"};
    for (const char* text : refused) {
        QMimeData other;
        other.setData(QString::fromLatin1(BuddyDragMimeType), text);
        EXPECT_FALSE(BuddyDragDataOf(other)) << text;
    }
    // Text dragged from elsewhere lacks the buddy type and is refused, even if it happens to be a
    // user's ID.
    QMimeData plain;
    plain.setText(QStringLiteral("u1"));
    EXPECT_FALSE(BuddyDragDataOf(plain));
}

TEST_F(BuddyInteraction, DroppingABuddyOnAGroupAsksTheServer)
{
    // Sends a move and then the drop at the same point, and returns whether the move was accepted,
    // which tells if the place is a possible target.
    const auto drop = [&](const QString& userId, const QPoint& point) {
        std::unique_ptr<QMimeData> mime(NewBuddyMimeData(
            {userId, QString(), TBuddyTree::rtBuddy, QString(), QStringLiteral("b-") + userId}));
        QDragMoveEvent move(point, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Straight to the handler: Qt delivers drag events only while a platform drag runs.
        Drag->eventFilter(&Viewport(), &move);
        QDropEvent dropped(QPointF(point), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        Drag->eventFilter(&Viewport(), &dropped);
        return move.isAccepted();
    };
    TVqListItemEx& g2 = *Tree->FindAddrGroup(QStringLiteral("g2"));
    EXPECT_FALSE(drop(QStringLiteral("u2"), TextOf(g2))); // already there
    EXPECT_TRUE(Sent.isEmpty());
    // The point lies on u2's row, so the target is that row's group, g2.
    EXPECT_TRUE(drop(QStringLiteral("u1"), TextOf(GroupRow(QStringLiteral("u2"), QStringLiteral("g2")))));
    // The request names the group and carries both IDs from the drag data: the entry's "b-u1" and
    // the user's "u1".
    EXPECT_EQ(Sent, QStringList({R"(0x60007 {"userId":"me","gId":"g2","bId":"b-u1","buddyId":"u1"})"}));
}
