/*
 * Keeps a set of blinking room rows and drives them all from one timer. Put starts a row's
 * blinking and the timer, Tick advances the counters, and Remove resets the row. The rows are
 * borrowed pointers that Tick dereferences, so a row must leave the set before it is deleted.
 */
#include "untChatListToggleHandler.h"

#include "untTypes.h"

#include <QTreeWidget>

namespace {

TItemChatRoom* chatRoomOf(TVqListItemEx& row)
{
    return dynamic_cast<TItemChatRoom*>(row.ItemData());
}

// Only the rows in view cost a repaint; a collapsed or scrolled-away row waits
// for its next paint, which reads the counter anyway.
void repaintIfVisible(TVqListItemEx& row)
{
    QTreeWidget* tree = row.treeWidget();
    if (!tree)
        return;
    const QRect rect = tree->visualItemRect(&row);
    if (rect.intersects(tree->viewport()->rect()))
        tree->viewport()->update(rect);
}

} // namespace

TChatListToggleHandler::TChatListToggleHandler()
{
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
}

TChatListToggleHandler::~TChatListToggleHandler()
{
    Clear();
}

void TChatListToggleHandler::Put(TVqListItemEx* row)
{
    if (!row)
        return;
    if (!FRows.contains(row))
        FRows.append(row);
    if (TItemChatRoom* room = chatRoomOf(*row)) {
        // Even for a row already in the set the count restarts at 0, an even value, so the colour
        // shows first.
        room->SetBlinkValue(0);
        room->SetBlink(true);
    }
    if (!FEnable)
        SetEnable(true);
}

void TChatListToggleHandler::Remove(TVqListItemEx* row)
{
    if (!row || !FRows.removeOne(row))
        return;
    if (TItemChatRoom* room = chatRoomOf(*row)) {
        room->SetBlinkValue(0);
        room->SetBlink(false);
    }
    if (FRows.isEmpty())
        SetEnable(false);
}

void TChatListToggleHandler::Clear()
{
    FRows.clear();
    SetEnable(false);
}

void TChatListToggleHandler::SetEnable(bool value)
{
    FEnable = value;
    // A changed interval is not applied to a running timer; it takes effect at the next start.
    if (FTimer.isActive() == value)
        return;
    FTimer.stop();
    FTimer.setInterval(FInterval);
    if (value)
        FTimer.start();
}

void TChatListToggleHandler::Tick()
{
    for (TVqListItemEx* row : FRows) {
        TItemChatRoom* room = chatRoomOf(*row);
        if (!room || !room->Blink())
            continue;
        // At the default 500 ms, 0 to 1 to 2 is one full blink per second.
        room->SetBlinkValue(room->BlinkValue() + 1);
        repaintIfVisible(*row);
    }
}
