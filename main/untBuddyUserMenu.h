#pragma once

#include "untListScreenContext.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPoint;
class TPopupMenuEx;
class TBuddyTree;
class TVqListItemEx;

// What decides which items of the user menu show.
struct TUserMenuState
{
    int RowTag = 0;
    bool TileMode = false;
    // The user has a row under the favourites header.
    bool InFavorites = false;
    // The group type of the row's header when that header is a buddy group; 0 otherwise.
    int HeaderGroupType = 0;
};

// The user menu's items besides "쪽지쓰기", which always shows.
struct TUserMenuItems
{
    bool Chat = false;
    bool NewWindow = false;
    bool FavoriteOn = false;
    bool FavoriteOff = false;
    bool Hide = false;
    bool Block = false;
    bool Delete = false;
    bool DeleteEnabled = false;
    bool EditGroups = false;

    bool operator==(const TUserMenuItems&) const = default;
};

TUserMenuItems UserMenuItems(const TUserMenuState& state);

// The buddy tree's row menus: popmUser for buddies and Plus ID accounts,
// popmMyProfile ("나와의 채팅") for the user's own row. Requests only go out;
// the tree follows the server's answers.
class TBuddyUserMenu : public QObject
{
public:
    enum TAction
    {
        uaWriteNote,
        uaChat,
        uaNewWindow,
        uaFavoriteOn,
        uaFavoriteOff,
        uaHide,
        uaBlock,
        uaDelete,
        uaEditGroups,
        uaChatWithMe
    };

    TBuddyUserMenu(TBuddyTree& tree, TListScreenContext context);

    TPopupMenuEx& popmUser() const { return *FUserMenu; }
    TPopupMenuEx& popmMyProfile() const { return *FMyProfileMenu; }
    // Takes the row as the menus' subject and readies the items; false for rows without a menu.
    bool Prepare(const TVqListItemEx& row);
    // The own row's menu or the user menu, at the global point.
    void Popup(const TVqListItemEx& row, const QPoint& globalPos);
    // What an item does, for the subject the last Prepare took.
    void Run(TAction action);

private:
    QAction* AddItem(QMenu& menu, const QString& caption, TAction action);
    QAction* Item(TAction action) const;
    bool Confirmed(const QString& question) const;
    QString MyUserId() const;

    TBuddyTree& FTree;
    TListScreenContext FContext;
    TPopupMenuEx* FUserMenu;
    TPopupMenuEx* FMyProfileMenu;
    // The subject, kept by value: the tree may be rebuilt while a menu is open.
    QString FUserID;
    QString FUserName;
    QString FTel;
};
