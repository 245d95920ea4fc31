#pragma once

#include "untListScreenContext.h"

#include <QFlags>
#include <QObject>
#include <QPoint>

#include <utility>
#include <vector>

class QAction;
class TItemChatRoom;
class TPopupMenuEx;
class TRoomList;
class TVqListItemEx;

// The items of the room menu.
enum TRoomMenuItem
{
    rmiChat = 0x001,
    rmiNewWindow = 0x002,
    rmiNote = 0x004,
    rmiRead = 0x008,
    rmiPin = 0x010,
    rmiUnpin = 0x020,
    rmiNotificationOff = 0x040,
    rmiNotificationOn = 0x080,
    rmiLeave = 0x100
};
Q_DECLARE_FLAGS(TRoomMenuItems, TRoomMenuItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRoomMenuItems)

// What the room menu's items depend on: the selected room and the main window's mode.
struct TRoomMenuState
{
    qint32 RoomType = 0;
    bool Entered = false;
    qint32 UseNoti = 1;
    bool Pinned = false;
    bool TileMode = false;
};

// The items the menu shows for that state; the separator goes with "나가기".
TRoomMenuItems RoomMenuVisibleItems(const TRoomMenuState& state);

// The room list's menu popmRoomList. Its items act on the selected room row;
// without one they do nothing. Requests are only sent: the list follows the
// server's answers.
class TRoomListMenu : public QObject
{
public:
    // Item tags: both notification items carry the one tag, which turns the setting over.
    enum TRoomMenuTag
    {
        rmtNotification = 1,
        rmtLeave = 2,
        rmtPin = 3,
        rmtUnpin = 4,
        rmtRead = 5,
        rmtNewWindow = 6,
        rmtNote = 7,
        rmtChat = 8
    };

    TRoomListMenu(TRoomList& list, TListScreenContext context, QObject* parent);

    void Popup(const QPoint& at);
    // Shows the items for the selected room; what opening the menu does first.
    void Prepare();
    TPopupMenuEx& Menu() const { return *FMenu; }
    QAction* Item(TRoomMenuItem item) const;

private:
    TVqListItemEx* SelectedRoomRow() const;
    void Run(int tag);
    void Leave(const TItemChatRoom& room);
    void WriteNote(const TItemChatRoom& room);

    TRoomList& FList;
    TListScreenContext FContext;
    TPopupMenuEx* FMenu;
    std::vector<std::pair<TRoomMenuItem, QAction*>> FItems;
    QAction* FLeaveSeparator = nullptr;
};
