#pragma once

#include "untListScreenContext.h"

#include <QObject>

class QMouseEvent;
class TBuddyTree;
class TBuddyUserMenu;
class TVqListItemEx;

// The buddy tree's pointer and clicks: the hand over photos and in-row buttons,
// the headers' expand arrows, the photo's profile card, the header buttons, the
// row menus, and the chat or note a user row opens.
class TBuddyTreeMouse : public QObject
{
public:
    TBuddyTreeMouse(TBuddyTree& tree, TBuddyUserMenu& menu, TListScreenContext context);

    // A user row opens a chat, or adds the user to a note, by the default chat mode.
    void OpenUserRow(const TVqListItemEx& row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PointerMoved(const QPoint& point);
    bool Pressed(const QMouseEvent& event);
    void Released(const QMouseEvent& event);
    void DoubleClicked(const QMouseEvent& event);
    void HeaderZoneClicked(const TVqListItemEx& header, const QString& zone);
    bool TileMode() const;

    TBuddyTree& FTree;
    TBuddyUserMenu& FMenu;
    TListScreenContext FContext;
};
