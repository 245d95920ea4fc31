#pragma once

#include "untListScreenContext.h"

#include <QObject>

#include <functional>

class QMouseEvent;
class QPoint;
class TItemChatRoom;
class TRoomList;
class TRoomListMenu;

// What the pointer does over the room list: the hand over what can be clicked,
// the kind headers' arrow zone, the cards behind a room's photo and its
// "invite" zone, the room menu, the stock room list of the stock and general
// headers, and what a click or a double click on a room opens. Watches the
// list's viewport and lets the list see every event after it.
class TRoomListMouse : public QObject
{
public:
    TRoomListMouse(TRoomList& list, TRoomListMenu& menu, const TListScreenContext& context, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MouseMove(const QPoint& at) const;
    void MouseDown(const QPoint& at) const;
    void MouseUp(const QMouseEvent& event) const;
    void DoubleClick(const QPoint& at) const;
    void ShowCard(const TItemChatRoom& room) const;

    TRoomList& FList;
    TRoomListMenu& FMenu;
    std::function<bool()> FIsTileMode;
    IPeopleWindows& FPeople;
    IStockWindows& FStock;
};
