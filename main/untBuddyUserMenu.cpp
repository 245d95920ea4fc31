/*
 * Offers and runs the actions on a user row of the buddy tree. Popup has Prepare store the row's
 * user and set the items' visibility from a function that depends only on the state passed in,
 * then opens one of two menus. A chosen item comes back to Run, where the requests, group editing
 * and the chat with oneself use the stored user, while notes and other chats use the rows selected
 * in the tree. Until a user has been stored, Run does nothing.
 */
#include "untBuddyUserMenu.h"

#include "untBuddyTree.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untListRequests.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untVqPopupMenuEx.h"
#include "untWindowOpeners.h"

#include <QMenu>

namespace {

// Gives 0 for a row without a header, under a header that is not a group, or under one whose data
// is not a group's. As 0 is neither 1 nor 2, such rows keep their full menu.
int headerGroupType(const TVqListItemEx& row)
{
    const auto* header = dynamic_cast<const TVqListItemEx*>(row.parent());
    if (!header || TBuddyTree::RowTag(*header) != TBuddyTree::rtGroup)
        return 0;
    const auto* group = dynamic_cast<const TItemGroup*>(header->ItemData());
    return group ? group->GroupType() : 0;
}

} // namespace

TUserMenuItems UserMenuItems(const TUserMenuState& state)
{
    // Filled by position, so the order of the fields in TUserMenuItems matters. The first two
    // values are opposites: true and false outside tile mode, false and true in it.
    TUserMenuItems items{!state.TileMode, state.TileMode, true, true, true, true, true, false, true};
    // Starts over instead of adjusting the values above, so Chat is offered to these accounts in
    // tile mode too.
    if (state.RowTag == TBuddyTree::rtPlusIdBuddy)
        items = TUserMenuItems{.Chat = true};
    if (state.RowTag == TBuddyTree::rtBuddy) {
        items.DeleteEnabled = true;
        // Exactly one of the two favourite items is on: a buddy already in the favourites is
        // offered the removal, another one the adding.
        items.FavoriteOn = !state.InFavorites;
        items.FavoriteOff = state.InFavorites;
        // Groups of types 1 and 2 are kept by the service: only a note can be written to their members.
        if (state.HeaderGroupType == 1 || state.HeaderGroupType == 2)
            items = {};
    }
    return items;
}

TBuddyUserMenu::TBuddyUserMenu(TBuddyTree& tree, TListScreenContext context)
    : QObject(&tree), FTree(tree), FContext(std::move(context)),
      FUserMenu(new TPopupMenuEx(FContext.MainWindow)), FMyProfileMenu(new TPopupMenuEx(FContext.MainWindow))
{
    FUserMenu->setObjectName(QStringLiteral("popmUser"));
    FMyProfileMenu->setObjectName(QStringLiteral("popmMyProfile"));
    AddItem(*FUserMenu, QStringLiteral("쪽지쓰기"), uaWriteNote);
    AddItem(*FUserMenu, QStringLiteral("채팅하기"), uaChat);
    AddItem(*FUserMenu, QStringLiteral("새창(독립창)으로 열기"), uaNewWindow);
    AddItem(*FUserMenu, QStringLiteral("즐겨찾기 등록"), uaFavoriteOn);
    AddItem(*FUserMenu, QStringLiteral("즐겨찾기 해제"), uaFavoriteOff);
    AddItem(*FUserMenu, QStringLiteral("숨김"), uaHide);
    AddItem(*FUserMenu, QStringLiteral("차단"), uaBlock);
    AddItem(*FUserMenu, QStringLiteral("친구 삭제"), uaDelete);
    AddItem(*FUserMenu, QStringLiteral("그룹 편집"), uaEditGroups);
    AddItem(*FMyProfileMenu, QStringLiteral("나와의 채팅"), uaChatWithMe);
}

// The action is stored as the item's data, by which Item finds it again. With this object as the
// connection's context, a triggered item no longer calls Run once the object is gone.
QAction* TBuddyUserMenu::AddItem(QMenu& menu, const QString& caption, TAction action)
{
    QAction* item = menu.addAction(caption);
    item->setData(int(action));
    connect(item, &QAction::triggered, this, [this, action] { Run(action); });
    return item;
}

// Searches the user menu only, so uaChatWithMe, which sits in the other menu, gives null. Prepare
// uses the results untested, so each action it names must have been added to the user menu in the
// constructor.
QAction* TBuddyUserMenu::Item(TAction action) const
{
    for (QAction* item : FUserMenu->actions()) {
        if (item->data().toInt() == action)
            return item;
    }
    return nullptr;
}

// On false nothing has been changed, neither the stored user nor the items.
bool TBuddyUserMenu::Prepare(const TVqListItemEx& row)
{
    const int tag = TBuddyTree::RowTag(row);
    const auto* user = dynamic_cast<const TItemUser*>(row.ItemData());
    if (!user || (tag != TBuddyTree::rtOwn && tag != TBuddyTree::rtBuddy && tag != TBuddyTree::rtPlusIdBuddy))
        return false;
    // The values are kept instead of the row, because a packet can delete the row while the menu
    // is open.
    FUserID = user->UserID();
    FUserName = user->UserName();
    FTel = user->Tel();
    // The favourites are searched by user id, so a buddy's row under another header also offers
    // the removal when the user has a favourites row.
    const TUserMenuItems items =
        UserMenuItems({tag, FContext.IsTileMode && FContext.IsTileMode(),
                       FTree.FindAddrFavorite(FUserID) != nullptr, headerGroupType(row)});
    Item(uaChat)->setVisible(items.Chat);
    Item(uaNewWindow)->setVisible(items.NewWindow);
    Item(uaFavoriteOn)->setVisible(items.FavoriteOn);
    Item(uaFavoriteOff)->setVisible(items.FavoriteOff);
    Item(uaHide)->setVisible(items.Hide);
    Item(uaBlock)->setVisible(items.Block);
    Item(uaDelete)->setVisible(items.Delete);
    Item(uaDelete)->setEnabled(items.DeleteEnabled);
    // Two conditions meet here: the row has to allow group editing, and the window that does it
    // has to be built.
    Item(uaEditGroups)->setVisible(items.EditGroups && FContext.People.IsBuilt(TPeopleWindow::UserAdd));
    Item(uaWriteNote)->setVisible(FContext.Notes.IsBuilt());
    return true;
}

void TBuddyUserMenu::Popup(const TVqListItemEx& row, const QPoint& globalPos)
{
    if (!Prepare(row))
        return;
    // The own row needs Prepare as well, although its menu has a fixed item, because the chat with
    // oneself uses the stored id and name.
    TPopupMenuEx& menu = TBuddyTree::RowTag(row) == TBuddyTree::rtOwn ? *FMyProfileMenu : *FUserMenu;
    menu.Popup(globalPos);
}

void TBuddyUserMenu::Run(TAction action)
{
    if (FUserID.isEmpty())
        return;
    switch (action) {
    case uaWriteNote:
        // Only buddy rows count, so a selection of just the own row or Plus ID accounts gives an
        // empty list and no note is opened.
        if (std::unique_ptr<TVqStringList> users = FTree.SelectedUsers({TBuddyTree::rtBuddy});
            users->Count() > 0)
            FContext.Notes.OpenNoteWriterForUsers(std::move(users));
        break;
    case uaChat:
        if (std::unique_ptr<TVqStringList> users =
                FTree.SelectedUsers({TBuddyTree::rtOwn, TBuddyTree::rtBuddy, TBuddyTree::rtPlusIdBuddy});
            users->Count() > 0)
            OpenChatWithUsers(std::move(users));
        break;
    case uaNewWindow: {
        std::unique_ptr<TVqStringList> users =
            FTree.SelectedUsers({TBuddyTree::rtOwn, TBuddyTree::rtBuddy, TBuddyTree::rtPlusIdBuddy});
        if (users->Count() == 0)
            break;
        // The embedded view gives up the same chat, so it is not open twice.
        const IChatView* frame = ChatFrame();
        // With "kim" alone selected and the embedded view inviting "kim", that view is freed
        // first. With two users selected the count test fails and it stays. The count is tested
        // before entry 0 is read.
        if (users->Count() == 1 && frame && frame->GetInviteUserIDs() == users->GetData(0)->Key()) {
            FreeChatFrame();
            // The handler may be absent; then there is no tile to reset and the new window still
            // opens.
            if (TChatRoomHandler* rooms = ChatRoomHandler())
                rooms->ChatViews().Tile.ResetTileClient();
        }
        // The list is handed over last, since the comparison above still reads it.
        OpenChatWindowWithUsers(std::move(users));
        break;
    }
    case uaFavoriteOn:
    case uaFavoriteOff:
        // The comparison supplies the on or off flag, so both items share one call. The tree is
        // not touched here; its rows change when the favourite packet is applied.
        FContext.Send(FavoriteRequest(MyUserId(), FUserID, action == uaFavoriteOn));
        break;
    case uaHide:
        if (Confirmed(QStringLiteral("%1님을 숨김 처리하시겠습니까?").arg(FUserName)))
            FContext.Send(HideBuddyRequest(MyUserId(), FUserID));
        break;
    case uaBlock:
        if (Confirmed(QStringLiteral("%1님을 차단하시겠습니까?").arg(FUserName)))
            FContext.Send(BlockBuddyRequest(MyUserId(), FUserID));
        break;
    case uaDelete:
        // Unlike hiding and blocking, deleting also sends the stored telephone number.
        if (Confirmed(QStringLiteral("%1 님을 삭제하시겠습니까?").arg(FUserName)))
            FContext.Send(DeleteBuddyRequest(MyUserId(), FUserID, FTel));
        break;
    case uaEditGroups:
        FContext.People.ShowUserAdd(FUserID, FContext.MainWindow, 2, FContext.MainWindow);
        break;
    case uaChatWithMe:
        OpenChatWithUsers(OneUserList(FUserID, FUserName));
        break;
    }
}

// Only an explicit yes counts; with any other result the request is not sent.
bool TBuddyUserMenu::Confirmed(const QString& question) const
{
    return ShowMessageDialog(question, DialogButton(mbYes) | DialogButton(mbNo), FContext.MainWindow) ==
           mrYes;
}

// Without a function in the context the id is empty, and the requests are still built with it.
QString TBuddyUserMenu::MyUserId() const
{
    return FContext.MyUserId ? FContext.MyUserId() : QString();
}
