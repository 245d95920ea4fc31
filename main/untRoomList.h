#pragma once

#include "untChatListToggleHandler.h"
#include "untChatRoomHandler.h"
#include "untSharedRoutines.h"
#include "untZOLForm.h"

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>

class QWidget;
class TVqListItemEx;
class TVqListView;
class TVqStringItem;

// Row tags of the room list: each row's QTreeWidgetItem::type(), also kept
// under RowTagRole for the row painters. A kind header's tag is its sort id.
enum TRoomListTag
{
    rltPlusId = 1,
    rltChatbot = 2,
    rltPersonalChannel = 3,
    rltExpertChannel = 4,
    rltInstitutionChannel = 5,
    rltStockChannel = 6,
    rltGeneralChat = 7,
    rltGroupNote = 8,
    rltRoom = 20
};

constexpr int RoomRowHeight = 65;
constexpr int RoomHeaderHeight = 38;

// The kind header a room belongs to in the order by kind.
TRoomListTag RoomHeaderTag(qint32 roomType, QStringView chnlType, QStringView roomId);
// The caption of a kind header; empty for other tags.
QString RoomHeaderCaption(int tag);
// "room_name", for a 1:1 chat the partner's alias when the directory has one.
QString GetRoomTitle(const TVqStringItem& entry, const TUserDirectory& directory);
// The chat tab's badge text; empty for none.
QString ChatUnreadCaption(qint32 count);

// The main window's room list: the tree list lvChatRoomList with one row per
// room of the registry, at top level or under kind headers, in the user's order
// (ChatListMode). Full builds put the rows in their final order in one go; in
// between the registry refreshes single rows and says where they move
// (TChatRoomOrder), so no change re-sorts the list. Lives as a child of its
// list and registers itself as the registry's room list view.
class TRoomList : public QObject, public IRoomListView
{
public:
    // Makes the card of a room (by short id when flagged) for the signed-in user; null for none.
    using TRoomProfileFactory =
        std::function<TZOLForm*(const QString& userId, const QString& roomId, bool isShortId)>;

    TRoomList(QWidget& parent, TChatRoomHandler& rooms, TUserDirectory directory);
    ~TRoomList() override;

    TVqListView& ListView() const { return *lvChatRoomList; }
    TChatListToggleHandler& Blinking() { return FBlinking; }
    // The chat tab's badge; null shows none.
    void SetChatCountBadge(QLabel* badge) { FBadge = badge; }
    void SetRoomProfileFactory(TRoomProfileFactory factory) { FRoomProfileFactory = std::move(factory); }
    // The stock rooms' header leads to the stock room list while it can be shown; set before the first build.
    void SetStockRoomList(bool offered) { FStockRoomList = offered; }

    // Rebuilds every row, keeping the rooms whose name or last message holds
    // the filter, and gives the registry the new order.
    void BuildChatRoomList(const QString& filter);
    // Adds the eight kind headers that are missing, in their order.
    void BuildRoomHeaders();
    TVqListItemEx* GetOrAddRoomHeader(int tag, const QString& caption);
    TVqListItemEx* FindRoomHeader(int tag) const;
    // Pins or unpins the room (the stored pin too) and moves its row to its place.
    void PinChatRoomItem(TVqListItemEx& row, bool pin);
    // Frees the open room profile card and opens a new one.
    void ShowRoomProfile(const QString& roomId, bool isShortId);

    // IRoomListView; the registry's rebuild keeps no filter.
    void BuildChatRoomList() override;
    TVqListItemEx* UpdateChatRoomItem(const QString& roomId) override;
    TVqListItemEx* FindChatRoomItem(const QString& roomId) const override;
    void DeleteChatRoomItem(TVqListItemEx& row, bool dropEmptyHeader) override;
    void MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before) override;
    void RepaintChatRoomList() override;
    // -1: the registry's total.
    void ShowChatUnreadCount(qint32 count) override;

private:
    void Build(const QString& filter);
    int TopLevelHeaderIndex(int tag) const;

    TVqListView* lvChatRoomList;
    TChatRoomHandler& FRooms;
    TUserDirectory FDirectory;
    TChatListToggleHandler FBlinking;
    QHash<QString, TVqListItemEx*> FRows;
    std::array<TVqListItemEx*, rltGroupNote + 1> FHeaders{};
    QPointer<QLabel> FBadge;
    TRoomProfileFactory FRoomProfileFactory;
    bool FStockRoomList = true;
    QPointer<TZOLForm> FRoomProfile;
};
