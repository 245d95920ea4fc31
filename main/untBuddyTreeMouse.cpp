/*
 * Watches the mouse events of the buddy list's viewport and turns them into cursor changes,
 * expanded headers, menus, chats, notes and windows. Each handler finds its row afresh from the
 * pointer's position and decides by the row's tag, so nothing is remembered from press to release.
 * Only a press that toggles a header is kept from the list; the other events travel on after being
 * handled. The notes, profile and customer windows are called only once they report being built.
 */
#include "untBuddyTreeMouse.h"

#include "untBuddyTree.h"
#include "untBuddyUserMenu.h"
#include "untProperties.h"
#include "untToast.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untWindowOpeners.h"

#include <QMouseEvent>

namespace {

constexpr int CustomerNoteToastMs = 1000;

// Relies on the header tags being one unbroken range, 1 to 4, well below the user rows that start
// at 10. A header tag outside that range would not be recognised.
bool isHeader(int tag)
{
    return tag >= TBuddyTree::rtFavorites && tag <= TBuddyTree::rtMyFriends;
}

// The rows that open a chat: the own row, buddies and Plus ID accounts.
bool opensChat(int tag)
{
    return tag == TBuddyTree::rtOwn || tag == TBuddyTree::rtBuddy || tag == TBuddyTree::rtPlusIdBuddy;
}

// Gives null when the row has no data or data of another kind, such as a group's, so callers have
// to test the result.
const TItemUser* userOf(const TVqListItemEx& row)
{
    return dynamic_cast<const TItemUser*>(row.ItemData());
}

// The point is in the viewport's coordinates, the same ones RowAt gets, so the photo's rectangle
// has to be in them too.
bool onPhoto(const TVqListItemEx& row, const QPoint& point)
{
    const TItemUser* user = userOf(row);
    return user && user->PhotoRect().contains(point);
}

} // namespace

// The tree is the parent, so this object goes when the tree does. The menu is only referred to and
// has to stay alive as long as clicks can arrive.
TBuddyTreeMouse::TBuddyTreeMouse(TBuddyTree& tree, TBuddyUserMenu& menu, TListScreenContext context)
    : QObject(&tree), FTree(tree), FMenu(menu), FContext(std::move(context))
{
    // A Qt item view gets its mouse events through the viewport; a filter on the view itself would
    // miss them.
    tree.lvAddrList().viewport()->installEventFilter(this);
}

bool TBuddyTreeMouse::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        PointerMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    case QEvent::MouseButtonPress:
        return Pressed(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        Released(*static_cast<QMouseEvent*>(event));
        return false;
    case QEvent::MouseButtonDblClick:
        DoubleClicked(*static_cast<QMouseEvent*>(event));
        return false;
    default:
        return false;
    }
}

void TBuddyTreeMouse::PointerMoved(const QPoint& point)
{
    const TVqListItemEx* row = FTree.lvAddrList().RowAt(point);
    // 0 is no row's tag, so empty space fails the range test below and gets the arrow.
    const int tag = row ? TBuddyTree::RowTag(*row) : 0;
    bool hand = false;
    if (row && tag >= TBuddyTree::rtFavorites && tag <= TBuddyTree::rtPlusIdBuddy)
        hand = !row->Hit(point.x(), point.y()).isEmpty() || (!isHeader(tag) && onPhoto(*row, point));
    FTree.lvAddrList().viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TBuddyTreeMouse::Pressed(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    TVqListItemEx* row = FTree.lvAddrList().RowAt(point);
    // Only a top-level row has no parent, so child rows never toggle, and a press beside the arrow
    // is left to the list.
    if (!row || row->parent() || !InRowArrowZone(FTree.lvAddrList().RowRect(row), point))
        return false;
    row->setExpanded(!row->isExpanded());
    // Saved after the toggle, so the stored state includes the change just made.
    FTree.SaveAddrGroupState();
    return true;
}

void TBuddyTreeMouse::Released(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    const TVqListItemEx* row = FTree.lvAddrList().RowAt(point);
    if (!row)
        return;
    const int tag = TBuddyTree::RowTag(*row);
    if (isHeader(tag)) {
        // An empty zone name means that the click missed the header's buttons.
        if (const QString zone = row->Hit(point.x(), point.y()); !zone.isEmpty())
            HeaderZoneClicked(*row, zone);
        return;
    }
    const TItemUser* user = userOf(*row);
    if (!user || tag < TBuddyTree::rtOwn || tag > TBuddyTree::rtPlusIdBuddy)
        return;
    if (event.button() == Qt::RightButton) {
        FMenu.Popup(*row, event.globalPosition().toPoint());
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    if (onPhoto(*row, point) && FContext.People.IsBuilt(TPeopleWindow::UserProfile))
        FContext.People.ShowUserProfile(user->UserID(), FTree.lvAddrList().window(), 2);
    // In the tile area one click opens; elsewhere the double click does.
    if (TileMode() && opensChat(tag))
        OpenChatWithUsers(OneUserList(user->UserID(), user->UserName()));
}

// Photos and tile mode are left out because the release has already acted there, with the profile
// or the chat.
void TBuddyTreeMouse::DoubleClicked(const QMouseEvent& event)
{
    const QPoint point = event.position().toPoint();
    const TVqListItemEx* row = FTree.lvAddrList().RowAt(point);
    if (row && opensChat(TBuddyTree::RowTag(*row)) && !onPhoto(*row, point) && !TileMode())
        OpenUserRow(*row);
}

void TBuddyTreeMouse::OpenUserRow(const TVqListItemEx& row)
{
    const TItemUser* user = userOf(row);
    if (!user || !opensChat(TBuddyTree::RowTag(row)))
        return;
    // A Plus ID account gets a chat whatever the default mode is. For other users a mode other
    // than cmChat adds them to a note, or does nothing while the notes window is not built.
    if (Properties().Data.Main.DefaultChatMode == cmChat || user->IsPlusID())
        OpenChatWithUsers(OneUserList(user->UserID(), user->UserName()));
    else if (FContext.Notes.IsBuilt())
        FContext.Notes.AddNoteRecipients(OneUserList(user->UserID(), user->UserName()));
}

void TBuddyTreeMouse::HeaderZoneClicked(const TVqListItemEx& header, const QString& zone)
{
    const TListScreenContext& services = FContext;
    // A group note goes to the group by its caption.
    const QString caption = header.text(0);
    // The "#" marks the recipient's key as a group: the caption "Team" gives the key "#Team" with
    // the name "Team".
    if (zone == u"groupchat" && services.Notes.IsBuilt())
        services.Notes.OpenNoteWriterForUsers(OneUserList(QLatin1Char('#') + caption, caption));
    else if (zone == u"groupchat_add" && services.Notes.IsBuilt())
        services.Notes.AddNoteRecipients(OneUserList(QLatin1Char('#') + caption, caption));
    else if (zone == u"customerchat")
        Toast::MakeText(QStringLiteral("내 관리고객 그룹쪽지 기능은 준비중입니다."), FContext.MainWindow,
                        CustomerNoteToastMs);
    else if (zone == u"customerlist" && services.Stock.IsBuilt(TStockWindow::CustomerList))
        services.Stock.ShowCustomerList();
}

// An unset function in the context counts as not being in tile mode.
bool TBuddyTreeMouse::TileMode() const
{
    return FContext.IsTileMode && FContext.IsTileMode();
}
