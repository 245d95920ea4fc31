/*
 * Turns mouse events on the room list's viewport into actions: the cursor shape, folding of
 * headers, cards, the room menu and opening rooms. The event filter passes each event to one
 * handler, which finds the row under the pointer and then the zone inside it. Tile mode decides
 * how a room opens, with a single click when it is on and a double click when it is off. The
 * filter does not consume the events, so the list still does its own work afterwards.
 */
#include "untRoomListMouse.h"

#include "untRoomList.h"
#include "untRoomListMenu.h"
#include "untTypes.h"
#include "untVqListView.h"
#include "untWindowOpeners.h"

#include <QMouseEvent>

namespace {

// Accepts null and gives null for it, for rows of another type and for data that is no chat room,
// so callers need a single test.
const TItemChatRoom* roomOf(const TVqListItemEx* row)
{
    return row && row->type() == rltRoom ? dynamic_cast<const TItemChatRoom*>(row->ItemData()) : nullptr;
}

// The range test depends on the order of the row type enumeration: a kind placed between rltPlusId
// and rltGroupNote becomes a foldable header.
bool isKindHeader(const TVqListItemEx* row)
{
    return row && !row->parent() && row->type() >= rltPlusId && row->type() <= rltGroupNote;
}

// The photo of a 1:1 chat, the chat with oneself and a channel opens a card.
bool photoOpensCard(qint32 roomType)
{
    return roomType == 0 || roomType == 2 || roomType == 3 || roomType == 4;
}

bool offersStockRooms(const TVqListItemEx& row)
{
    return row.type() == rltStockChannel || row.type() == rltGeneralChat;
}

} // namespace

// Takes the tile mode function and the service references out of the context, so the context
// object itself may go afterwards, but the services must outlive this object.
TRoomListMouse::TRoomListMouse(TRoomList& list, TRoomListMenu& menu, const TListScreenContext& context,
                               QObject* parent)
    : QObject(parent), FList(list), FMenu(menu), FIsTileMode(context.IsTileMode), FPeople(context.People),
      FStock(context.Stock)
{
    // Qt delivers a scroll area's mouse events to its viewport, so a filter on the view itself
    // would miss them.
    FList.ListView().viewport()->installEventFilter(this);
}

bool TRoomListMouse::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
        MouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        MouseUp(*static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonDblClick: {
        // The second press of a double click is a press too.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        MouseDown(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton)
            DoubleClick(mouse->position().toPoint());
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TRoomListMouse::MouseMove(const QPoint& at) const
{
    const TVqListItemEx* row = FList.ListView().RowAt(at);
    // Rows offering stock rooms return early and leave the cursor as it is.
    if (row && offersStockRooms(*row))
        return;
    bool hand = false;
    if (const TItemChatRoom* room = roomOf(row)) {
        // The photo is tested first: over the photo of a type 1 room the arrow stays, even if Hit
        // names a zone there.
        hand = room->PhotoRect().contains(at) ? photoOpensCard(room->RoomType())
                                              : !row->Hit(at.x(), at.y()).isEmpty();
    }
    FList.ListView().viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TRoomListMouse::MouseDown(const QPoint& at) const
{
    TVqListView& view = FList.ListView();
    TVqListItemEx* row = view.RowAt(at);
    if (isKindHeader(row) && InRowArrowZone(view.RowRect(row), at))
        row->setExpanded(!row->isExpanded());
}

void TRoomListMouse::MouseUp(const QMouseEvent& event) const
{
    const QPoint at = event.position().toPoint();
    const TVqListItemEx* row = FList.ListView().RowAt(at);
    if (!row)
        return;
    const QString zone = row->Hit(at.x(), at.y());
    if (offersStockRooms(*row) && zone == u"more_stockchat") {
        // The zone's click ends here even when the window is not built.
        if (FStock.IsBuilt(TStockWindow::StockRoomList))
            FStock.ShowStockRoomList();
        return;
    }
    const TItemChatRoom* room = roomOf(row);
    if (!room)
        return;
    // The menu acts on the selected row, while this test uses the row under the pointer.
    if (event.button() == Qt::RightButton) {
        FMenu.Popup(event.globalPosition().toPoint());
        return;
    }
    if (event.button() != Qt::LeftButton)
        return;
    if (room->PhotoRect().contains(at) || zone == u"invite")
        ShowCard(*room);
    else if (FIsTileMode())
        OpenRoomOrProfile(room->RoomID());
}

// In tile mode the click has opened the room already.
void TRoomListMouse::DoubleClick(const QPoint& at) const
{
    const TItemChatRoom* room = roomOf(FList.ListView().RowAt(at));
    if (!room || room->PhotoRect().contains(at))
        return;
    // A channel not entered yet shows its profile in both modes, so this test precedes the tile
    // mode test.
    if (room->RoomType() == 3 && !room->Entered())
        FList.ShowRoomProfile(room->RoomID(), false);
    else if (!FIsTileMode())
        OpenRoomOrProfile(room->RoomID());
}

// A 1:1 chat shows its partner, the chat with oneself the user (its partner id is the user's own).
void TRoomListMouse::ShowCard(const TItemChatRoom& room) const
{
    // Room types other than 0, 2, 3 and 4 do nothing here, matching photoOpensCard.
    const qint32 type = room.RoomType();
    if (type == 0 || type == 4) {
        if (FPeople.IsBuilt(TPeopleWindow::UserProfile))
            FPeople.ShowUserProfile(room.DestUserID(), FList.ListView().window(), 2);
    } else if (type == 2 || type == 3) {
        FList.ShowRoomProfile(room.RoomID(), false);
    }
}
