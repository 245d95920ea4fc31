#pragma once

#include "VqList.h"
#include "untChatHandler.h"
#include "untChatViewServices.h"
#include "untProperties.h"
#include "untVqJSON.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

class IChatView;
class TItemChatRoom;
class TMainHandler;
class TMessengerClient;
class TVqListItemEx;
class TZOLPacket;

// The main window's room list as the registry keeps it in step. Rows are found
// by room id in constant time; the registry decides where a changed row goes
// (TChatRoomOrder), so a new message never re-sorts the whole list.
class IRoomListView
{
public:
    virtual ~IRoomListView() = default;

    // Rebuilds every row from the registry, sorted by TChatRoomOrder::RowLess.
    // The registry then takes the order of the new rows; whoever else rebuilds
    // them (order mode, search text, pins) calls RebuildRowOrder the same way.
    virtual void BuildChatRoomList() = 0;
    // Adds or refreshes the room's row from its entry without sorting; null when
    // the room gets no row.
    virtual TVqListItemEx* UpdateChatRoomItem(const QString& roomId) = 0;
    virtual TVqListItemEx* FindChatRoomItem(const QString& roomId) const = 0;
    // Deletes the row (it leaves the blinking set too); with dropEmptyHeader its
    // kind header goes as well when no row is left under it.
    virtual void DeleteChatRoomItem(TVqListItemEx& row, bool dropEmptyHeader) = 0;
    // Puts the row right before `before` under the same parent; null: last there.
    virtual void MoveChatRoomItem(TVqListItemEx& row, TVqListItemEx* before) = 0;
    virtual void RepaintChatRoomList() = 0;
    // The chat tab's unread badge; 0 or less hides it.
    virtual void ShowChatUnreadCount(qint32 count) = 0;
};

// The order of the room rows: per kind header (list mode "by type"), pinned
// rows first, newer pins first, in "unread first" mode unread rooms first, then
// the newest last message first. Stamps compare as texts, case ignored. Keeps
// the key each room was placed with, so one room moves in O(log n).
class TChatRoomOrder
{
public:
    TChatRoomOrder() = default;
    TChatRoomOrder(const TChatRoomOrder&) = delete;
    TChatRoomOrder& operator=(const TChatRoomOrder&) = delete;

    // The rule of the room list's own sort (two rows under the same parent).
    static bool RowLess(TChatListMode mode, const TItemChatRoom& left, const TItemChatRoom& right);

    TChatListMode Mode() const { return FMode; }
    void Clear(TChatListMode mode);
    // Puts the room at its place, or moves it there; the room it now stands
    // right before under the same header, empty when it is the last one there.
    QString Place(const TItemChatRoom& room, qint32 header);
    void Remove(const QString& roomId);
    bool Contains(const QString& roomId) const { return FKeys.contains(roomId); }
    // The room that follows it under the same header; empty when none (or unknown).
    QString Next(const QString& roomId) const;
    qsizetype Count() const { return FKeys.size(); }

private:
    struct TKey
    {
        qint32 Header = 0;
        bool Pinned = false;
        QString AnchorID;
        bool Unread = false;
        QString LastTime;
        QString RoomID;
    };

    struct TLess
    {
        const TChatListMode* Mode;
        bool operator()(const TKey& left, const TKey& right) const;
    };
    using TKeySet = std::set<TKey, TLess>;

    static TKey KeyOf(const TItemChatRoom& room, qint32 header, TChatListMode mode);

    TChatListMode FMode = tclmType;
    TKeySet FOrder{TLess{&FMode}};
    QHash<QString, TKeySet::iterator> FKeys;
};

// What the registry needs of the signed-in messenger; BindMessengerHooks sets
// all of them.
struct TChatRoomHooks
{
    // A request under "params", sent through the core's command sender.
    std::function<void(qint32 ptg, qint32 ptc, const QByteArray& params)> SendCommand;
    // The core directory's group gets "rmId" := the room id.
    std::function<void(const QString& groupId, const QString& roomId)> SetGroupRoomId;
    // The signed-in user's name.
    std::function<QString()> MyUserName;
};

// SendCommand, SetGroupRoomId and MyUserName through the messenger.
void BindMessengerHooks(TChatRoomHooks& hooks, TMessengerClient& messenger);

// The one room registry: every room of the signed-in user with its attributes
// as the server sent them (keyed by room id), the open chat window of each room,
// the chat store of every room touched, and the room and chat packets the
// dispatcher hands over, keeping the room list rows in step.
class TChatRoomHandler : public QObject, public TChatRoomCache
{
    Q_OBJECT

public:
    TChatRoomHandler();
    ~TChatRoomHandler() override;
    TChatRoomHandler(const TChatRoomHandler&) = delete;
    TChatRoomHandler& operator=(const TChatRoomHandler&) = delete;

    const QString& UserID() const { return FUserID; }
    void SetUserID(const QString& userId) { FUserID = userId; }
    // Read only: entries change through SetRoomValue, which keeps the indexes.
    const TVqStringList& List() const { return FList; }
    void SetRoomValue(const QString& roomId, const QString& name, const QString& value);
    qint32 AlarmCount() const { return FAlarmCount; }
    void SetAlarmCount(qint32 count) { FAlarmCount = std::max(count, 0); }
    bool IsInit() const override { return FInit; }
    const TVqStringItem* RoomEntry(const QString& roomId) const override { return FList.GetItem(roomId); }
    void UnbindChatView(const IChatView& view) override;
    // "unread" summed over every room but channels (2, 3) and Plus ID rooms (5); kept as rooms change.
    qint64 TotalUnreadCount() const { return FTotalUnread; }

    // The chat views and the main window, bound once at start before any room
    // packet; asking before that ends the program as a wiring fault.
    void BindChatViews(const TChatViewServices& views);
    const TChatViewServices& ChatViews() const override;

    TChatRoomHooks& Hooks() { return FHooks; }
    IRoomListView* RoomListView() const { return FRoomList; }
    void SetRoomListView(IRoomListView* view) { FRoomList = view; }
    // After the room list was built anew (order mode, filter, pins).
    void RebuildRowOrder();

    void Clear();
    TChatHandler* FindChatHandler(const QString& roomId) const;
    // Created and opened on first use; null for an empty id.
    TChatHandler* GetChatHandler(const QString& roomId);

    void RegisterChatWindow(const QString& roomId, IChatView& window);
    void UnregisterChatWindow(const IChatView& window);
    IChatView* FindChatWindow(const QString& roomId) const;
    // The room's chat window, else the embedded view when it shows the room.
    IChatView* FindChatView(const QString& roomId) const;
    // The open chat window waiting under this temporary room id.
    IChatView* FindTempChatWindow(const QString& tempRoomId) const;

    // The first 1:1 or Plus ID room with the user, or the user's room with oneself.
    QString FindChatRoomIDFromUserID(const QString& userId) const;
    QString FindChatRoomIDFromGroupID(const QString& groupId) const;
    // -1 for an unknown room or a type that is no number.
    qint32 GetRoomType(const QString& roomId) const;
    bool CheckChatRoom(const QString& roomId) const;
    qint32 RoomUnreadCount(const QString& roomId) const;
    void UpdateRoomViews(const QString& roomId);

    void Process_RoomExit(const TZOLPacket& packet);
    void Process_RoomExit_From_RoomID(const QString& roomId);
    // A room or chat packet; a code the registry does not handle does nothing.
    void OnPacket(const TZOLPacket& packet);
    // Every code OnPacket handles: the dispatcher hands over these and no others.
    static QList<qint32> PacketCodes();

Q_SIGNALS:
    // Every new message of any room, once its room's store has it.
    void MessageArrived(const TZOLPacket& packet);
    // The server let the user into the room: it opens in a chat view.
    void RoomEntered(const QString& roomId);
    // The room list of this sign-in arrived (again); IsInit is true from now on.
    void RoomListArrived();

private:
    using TPacketCase = void (TChatRoomHandler::*)(const TZOLPacket& packet);

    struct TWindowEntry
    {
        IChatView* View = nullptr;
        QPointer<QObject> Alive;
    };

    void DeleteEntry(const QString& roomId);
    void SetEntryValue(TVqStringItem& entry, const QString& name, const QString& value);
    static qint64 UnreadShare(const TVqStringItem& entry);
    // Every member of the object: scalars as their text, arrays (the member list
    // "roomMember") as their JSON text, objects as empty text.
    void StoreMembers(TVqStringItem& entry, const TJsonValue& object, const QString& skipName = QString());
    void SendCommand(qint32 ptc, const QByteArray& params) const;
    QByteArray UserParams() const;

    TVqListItemEx* FindRow(const QString& roomId) const;
    void PlaceRow(TVqListItemEx& row);
    void RefreshRow(const QString& roomId);
    void DeleteRow(TVqListItemEx& row, bool dropEmptyHeader);
    void ShowUnread();
    void UpdateReadCounts(const QString& roomId);
    void EachOpenView(const QString& roomId, const std::function<void(IChatView&)>& action);
    void FreeViewsOf(const QString& roomId);
    void DropStore(const QString& roomId);
    void ExitRoom(const QString& roomId, bool dropEmptyHeader);
    void CountMessage(const TChatData& message);
    void ReplaceLastMessage(TVqStringItem& entry, const TZOLPacket& packet);

    // The registry's one routing table: each code with its handler.
    static const QHash<qint32, TPacketCase>& PacketCases();
    void RoomCreated(const TZOLPacket& packet);
    void NotiConfig(const TZOLPacket& packet);
    void RoomInfo(const TZOLPacket& packet);
    void MemberLeft(const TZOLPacket& packet);
    void EnterAnswer(const TZOLPacket& packet);
    void RoomInfoChanged(const TZOLPacket& packet);
    void ForcedOut(const TZOLPacket& packet);
    void RoomUpdated(const TZOLPacket& packet);
    void StaffChanged(const TZOLPacket& packet);
    void WritePermission(const TZOLPacket& packet);
    void RoomCleared(const TZOLPacket& packet);
    void RoomClosed(const TZOLPacket& packet);
    void AlarmCountAnswer(const TZOLPacket& packet);
    void RoomListAnswer(const TZOLPacket& packet);
    void LeaderChanged(const TZOLPacket& packet);
    void ReadAnswer(const TZOLPacket& packet);
    void NewMessage(const TZOLPacket& packet);
    void Shake(const TZOLPacket& packet);
    void Recalled(const TZOLPacket& packet);
    void ToStore(const TZOLPacket& packet);

    QString FUserID;
    TVqStringList FList;
    QHash<QString, TWindowEntry> FChatWindowList;
    std::unordered_map<QString, std::unique_ptr<TChatHandler>> FChatHandlerList;
    qint32 FAlarmCount = 0;
    bool FInit = false;
    qint64 FTotalUnread = 0;
    TChatRoomOrder FOrder;
    IRoomListView* FRoomList = nullptr;
    TChatRoomHooks FHooks;
    std::optional<TChatViewServices> FChatViews;
};

// What the user is told when the server refuses to let them into a room.
QString EnterRefusalText(const QString& result);

// The one registry of the program; null outside its lifetime.
TChatRoomHandler* ChatRoomHandler();

// Every code of the registry's routing table becomes a dispatcher case that
// hands the packet to the registry.
void RegisterRoomCases(TMainHandler& mainHandler, TChatRoomHandler& rooms);
