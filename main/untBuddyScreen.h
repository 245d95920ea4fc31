#pragma once

#include "untListScreenContext.h"

#include <QObject>

class QWidget;
class TBuddyDrag;
class TBuddyTree;
class TBuddyTreeMouse;
class TBuddyUserMenu;
class TListSearch;
class TMainHandler;

// The buddy screen: the search panel over the buddy tree, the header's buttons,
// and the tree's clicks, menus and dragging.
class TBuddyScreen : public QObject
{
    Q_OBJECT

public:
    // Builds into the screen's body; the tree's packet cases join the dispatcher.
    TBuddyScreen(QWidget& body, TMainHandler& handler, TListScreenContext context);

    TBuddyTree& Tree() const { return *FTree; }
    TListSearch& Search() const { return *FSearch; }
    TBuddyUserMenu& Menu() const { return *FMenu; }
    TBuddyTreeMouse& Mouse() const { return *FMouse; }
    TBuddyDrag& Drag() const { return *FDrag; }
    void HeaderButtonClicked(const QString& objectName);
    // Shown over an empty "내 친구" group when the user search is built: its button adds a buddy.
    QWidget* IntroFriendPanel() const { return pnlIntroFriend; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildIntroFriendPanel(QWidget& body);
    void UpdateIntroFriendPanel();

    IPeopleWindows& FPeople;
    TListSearch* FSearch;
    TBuddyTree* FTree;
    TBuddyUserMenu* FMenu;
    TBuddyTreeMouse* FMouse;
    TBuddyDrag* FDrag;
    QWidget* pnlIntroFriend = nullptr;
};
