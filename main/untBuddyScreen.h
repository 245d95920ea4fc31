#pragma once

#include <QObject>

class QWidget;
class TBuddyTree;
class TListSearch;
class TMainHandler;
class TVqListItemEx;

// The buddy screen: the search panel over the buddy tree, the header's buttons,
// and what a double click on a user row opens.
class TBuddyScreen : public QObject
{
    Q_OBJECT

public:
    // Builds into the screen's body; the tree's packet cases join the dispatcher.
    TBuddyScreen(QWidget& body, TMainHandler& handler);

    TBuddyTree& Tree() const { return *FTree; }
    TListSearch& Search() const { return *FSearch; }
    void HeaderButtonClicked(const QString& objectName);
    // A user row opens a chat, or adds the user to a note, by the default chat mode.
    void OpenUserRow(TVqListItemEx& row);

private:
    TListSearch* FSearch;
    TBuddyTree* FTree;
};
