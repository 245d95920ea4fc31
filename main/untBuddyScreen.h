#pragma once

#include "untListScreenContext.h"

#include <QObject>

#include <initializer_list>
#include <memory>

class QWidget;
class TBuddyTree;
class TListSearch;
class TMainHandler;
class TVqListItemEx;
class TVqStringList;

// The buddy screen: the search panel over the buddy tree, the header's buttons,
// and what a double click on a user row opens.
class TBuddyScreen : public QObject
{
    Q_OBJECT

public:
    // Builds into the screen's body; the tree's packet cases join the dispatcher.
    TBuddyScreen(QWidget& body, TMainHandler& handler, TListScreenContext context);

    TBuddyTree& Tree() const { return *FTree; }
    TListSearch& Search() const { return *FSearch; }
    void HeaderButtonClicked(const QString& objectName);
    // A user row opens a chat, or adds the user to a note, by the default chat mode.
    void OpenUserRow(TVqListItemEx& row);
    // The selected user rows of the tags, as a user list (keyed by id, "username" the name).
    std::unique_ptr<TVqStringList> SelectedUsers(std::initializer_list<int> tags) const;

private:
    TListScreenContext FContext;
    TListSearch* FSearch;
    TBuddyTree* FTree;
};
