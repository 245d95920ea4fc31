/*
 * Builds the popup menu of the room list once and, each time it opens, shows the items that fit
 * the selected room. A plain function turns the room's state into a set of flags; Prepare feeds it
 * from the selected row and then removes items whose windows are not built. A chosen item passes
 * its tag to Run, which looks the selected row up again and then sends a request, opens a window
 * or changes the pin. No room is remembered between opening and choosing, so both steps rest on
 * the list's current selection.
 */
#include "untRoomListMenu.h"

#include "VqList.h"
#include "untRoomList.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untVqPopupMenuEx.h"
#include "untWindowOpeners.h"

#include <QAction>

#include <memory>

namespace {

// One entry drives the construction, the visibility and the action of an item. Tags may repeat, as
// the two notification entries do, but each flag must be unique because Item() returns the first
// match.
struct TItemDefinition
{
    TRoomMenuItem Item;
    int Tag;
    const char16_t* Caption;
};

// In menu order; the separator stands above "나가기", the last item.
constexpr TItemDefinition ItemDefinitions[] = {
    {rmiChat, TRoomListMenu::rmtChat, u"채팅하기"},
    {rmiNewWindow, TRoomListMenu::rmtNewWindow, u"새창(독립창)으로 열기"},
    {rmiNote, TRoomListMenu::rmtNote, u"쪽지쓰기"},
    {rmiRead, TRoomListMenu::rmtRead, u"읽음 처리"},
    {rmiPin, TRoomListMenu::rmtPin, u"채팅방 상단 고정"},
    {rmiUnpin, TRoomListMenu::rmtUnpin, u"채팅방 상단 해제"},
    {rmiNotificationOff, TRoomListMenu::rmtNotification, u"채팅방 알림 끄기"},
    {rmiNotificationOn, TRoomListMenu::rmtNotification, u"채팅방 알림 켜기"},
    {rmiLeave, TRoomListMenu::rmtLeave, u"나가기"}};

// The cast is unchecked: pass only a row from SelectedRoomRow, which has already tested the item
// data with a dynamic_cast.
const TItemChatRoom& roomOf(const TVqListItemEx& row)
{
    return *static_cast<const TItemChatRoom*>(row.ItemData());
}

} // namespace

// Works on the state alone, without the menu or the services. Example: RoomType 0, UseNoti 1, not
// pinned, no tile mode gives chat, read, pin, note, notification off and leave, 0x15D.
TRoomMenuItems RoomMenuVisibleItems(const TRoomMenuState& state)
{
    TRoomMenuItems items = rmiChat | rmiRead;
    items |= state.Pinned ? rmiUnpin : rmiPin;
    if (state.TileMode)
        items |= rmiNewWindow;
    if (state.RoomType == 0)
        items |= rmiNote;
    // A channel not entered yet and the chat with oneself have nothing to set or leave.
    if ((state.RoomType == 3 && !state.Entered) || state.RoomType == 4)
        return items;
    // Every value other than 1 counts as switched off and offers the item that switches it on.
    items |= state.UseNoti == 1 ? rmiNotificationOff : rmiNotificationOn;
    if (state.RoomType != 5 && state.RoomType != 7)
        items |= rmiLeave;
    return items;
}

// FMenu takes its parent from FContext, not from the parameter, which has been moved from by then.
// This relies on FContext being declared before FMenu.
TRoomListMenu::TRoomListMenu(TRoomList& list, TListScreenContext context, QObject* parent)
    : QObject(parent), FList(list), FContext(std::move(context)), FMenu(new TPopupMenuEx(FContext.MainWindow))
{
    FMenu->setObjectName(QStringLiteral("popmRoomList"));
    for (const TItemDefinition& definition : ItemDefinitions) {
        // The separator is an action of its own, so its pointer is kept for Prepare to hide it
        // together with the leave item.
        if (definition.Item == rmiLeave)
            FLeaveSeparator = FMenu->addSeparator();
        QAction* action = FMenu->addAction(QString::fromUtf16(definition.Caption));
        FItems.emplace_back(definition.Item, action);
        action->setData(definition.Tag);
        const int tag = definition.Tag;
        connect(action, &QAction::triggered, this, [this, tag] { Run(tag); });
    }
    connect(FMenu, &QMenu::aboutToShow, this, &TRoomListMenu::Prepare);
}

void TRoomListMenu::Popup(const QPoint& at)
{
    FMenu->Popup(at);
}

// Without a selected room the items keep the visibility of the last opening, and Run then ignores
// a choice.
void TRoomListMenu::Prepare()
{
    const TVqListItemEx* row = SelectedRoomRow();
    if (!row)
        return;
    const TItemChatRoom& room = roomOf(*row);
    TRoomMenuItems visible = RoomMenuVisibleItems(
        {room.RoomType(), room.Entered(), room.UseNoti(), room.Anchor(), FContext.IsTileMode()});
    const TListScreenContext& services = FContext;
    if (!services.Notes.IsBuilt())
        visible.setFlag(rmiNote, false);
    // Only channels leave through that window; other rooms ask with a message dialog and keep the
    // item.
    if (IsChannelRoomType(room.RoomType()) && !services.Rooms.IsBuilt(TRoomWindow::LeaveConfirm))
        visible.setFlag(rmiLeave, false);
    // Every item is set on each opening, so nothing remains from the room shown before.
    for (const TItemDefinition& definition : ItemDefinitions)
        Item(definition.Item)->setVisible(visible.testFlag(definition.Item));
    FLeaveSeparator->setVisible(visible.testFlag(rmiLeave));
}

QAction* TRoomListMenu::Item(TRoomMenuItem item) const
{
    for (const auto& [known, action] : FItems) {
        if (known == item)
            return action;
    }
    return nullptr;
}

// The right button selects the row it is pressed on, so the current row is the one the menu is for.
TVqListItemEx* TRoomListMenu::SelectedRoomRow() const
{
    // A current item can be unselected, so both are required; a row whose data is no chat room
    // also counts as none.
    QTreeWidgetItem* current = FList.ListView().currentItem();
    TVqListItemEx* row = current && current->isSelected() ? TVqListView::Row(current) : nullptr;
    return row && dynamic_cast<const TItemChatRoom*>(row->ItemData()) ? row : nullptr;
}

void TRoomListMenu::Run(int tag)
{
    TVqListItemEx* row = SelectedRoomRow();
    if (!row)
        return;
    const TItemChatRoom& room = roomOf(*row);
    const QString roomId = room.RoomID();
    switch (tag) {
    case rmtNotification:
        // The present setting goes into the request, which is why one tag serves both notification
        // items.
        FContext.Send(RoomNotificationRequest(FContext.MyUserId(), roomId, room.UseNoti()));
        break;
    case rmtLeave:
        Leave(room);
        break;
    case rmtPin:
        FList.PinChatRoomItem(*row, true);
        break;
    case rmtUnpin:
        FList.PinChatRoomItem(*row, false);
        break;
    case rmtRead:
        FContext.Send(RoomReadRequest(FContext.MyUserId(), roomId));
        break;
    case rmtNewWindow:
        OpenChatRoom(roomId, true);
        break;
    case rmtNote:
        WriteNote(room);
        break;
    case rmtChat:
        OpenChatRoom(roomId, false);
        break;
    default:
        break;
    }
}

// Channels have confirmation windows of their own; their owner closes the channel for everyone.
void TRoomListMenu::Leave(const TItemChatRoom& room)
{
    const QString roomId = room.RoomID();
    const QString myUserId = FContext.MyUserId();
    if (IsChannelRoomType(room.RoomType())) {
        FContext.Rooms.ShowRoomLeaveConfirm(roomId, room.OwnerUserID() == myUserId);
        return;
    }
    // The dialog runs its own event loop, where the row may go: only the copies are used after it.
    if (ShowMessageDialog(QStringLiteral("채팅방에서 나가시겠습니까?"),
                          DialogButton(mbYes) | DialogButton(mbNo)) == mrYes)
        FContext.Send(RoomExitRequest(myUserId, roomId));
}

void TRoomListMenu::WriteNote(const TItemChatRoom& room)
{
    FContext.Notes.OpenNoteWriterForUsers(OneUserList(room.DestUserID(), room.RoomTitle()));
}
