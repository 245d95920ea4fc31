#pragma once

#include "untListScreenContext.h"

#include <QObject>

class QWidget;
class TChatListSortMenu;
class TChatRoomHandler;
class TListSearch;
class TRoomList;
class TRoomListMenu;

// The room screen: the search panel over the room list, the header's buttons
// with the order menu, and the list's mouse and room menu.
class TRoomScreen : public QObject
{
    Q_OBJECT

public:
    // Builds into the screen's body; the list becomes the registry's room list view.
    TRoomScreen(QWidget& body, TChatRoomHandler& rooms, TListScreenContext context);

    TRoomList& List() const { return *FList; }
    TListSearch& Search() const { return *FSearch; }
    TChatListSortMenu& SortMenu() const { return *FSortMenu; }
    TRoomListMenu& RoomMenu() const { return *FMenu; }
    void HeaderButtonClicked(const QString& objectName, const QPoint& below);
    // Another order: the search goes, the list is rebuilt and the order kept.
    void SetOrderMode(int mode);

private:
    TListScreenContext FContext;
    TListSearch* FSearch;
    TRoomList* FList;
    TChatListSortMenu* FSortMenu;
    TRoomListMenu* FMenu;
};
