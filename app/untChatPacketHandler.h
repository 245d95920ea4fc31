#pragma once

#include "untVqJSON.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class IChatView;
class TChatData;
class TChatStore;
class TVqStringItem;
class TZOLPacket;
struct TChatNotice;
struct TChatNotifyInput;
struct TChatViewServices;

// What a room's packet handling asks the room registry about its room.
class TChatRoomCache
{
public:
    virtual ~TChatRoomCache() = default;
    // The room's cached attributes; null when the room is not cached.
    virtual const TVqStringItem* RoomEntry(const QString& roomId) const = 0;
    // True once the room list of this sign-in has arrived.
    virtual bool IsInit() const = 0;
    // Every room of the registry bound to the view lets it go; a cache that
    // holds no rooms has none to tell.
    virtual void UnbindChatView(const IChatView&) {}
    // What a new message of the room tells the user through.
    virtual const TChatViewServices& ChatViews() const = 0;
};

// The chat and room packets of one room: its store follows them, the chat view
// bound to the room is told, and a new message may notify the user. Every call
// comes on the main thread.
class TChatPacketHandler
{
public:
    explicit TChatPacketHandler(TChatStore& store);
    // Pushes still waiting for their turn's end are stored, not shown.
    ~TChatPacketHandler();
    TChatPacketHandler(const TChatPacketHandler&) = delete;
    TChatPacketHandler& operator=(const TChatPacketHandler&) = delete;

    // A packet of this room; codes the room's store does not follow do nothing.
    // A new message comes decoded (NewMessage).
    void OnPacket(const TZOLPacket& packet);
    // A new-message push of this room, decoded once by the room registry: stored,
    // shown in the bound view and notified; the packet's other members (grpMsg)
    // stay with it. The pushes of one event-loop turn are written in one
    // transaction; each is shown and notified once that has been committed, in
    // order, before any other packet of the room is handled.
    void NewMessage(const TZOLPacket& packet, const std::shared_ptr<const TChatData>& message);

    // The chat view bound to the room, or null. Binding the embedded view first
    // takes it from every other room, so it is bound to one room at most; a
    // chat window binds without touching other rooms.
    IChatView* ChatWindow() const;
    void SetChatWindow(IChatView* view);
    // The user's role in the room; a change goes on to the bound view.
    bool IsRoomOwner() const { return FIsRoomOwner; }
    void SetIsRoomOwner(bool value);
    bool IsRoomStaff() const { return FIsRoomStaff; }
    void SetIsRoomStaff(bool value);
    // The cId of the last new-message push handled; 0 before.
    qint64 LastCID() const { return FLastCID; }

    // The room's "useNoti" / "useAction" from the registry's cache (1 when the
    // key is missing); for a room not cached, the room's own value once the
    // registry has its room list, 0 before. Without a registry, the own value.
    qint32 UseNoti() const;
    void SetUseNoti(qint32 value) { FUseNoti = value; }
    qint32 UseAction() const;
    void SetUseAction(qint32 value) { FUseAction = value; }
    void SetRoomCache(TChatRoomCache* cache) { FRoomCache = cache; }

private:
    void RoomInfo(const TZOLPacket& packet, bool fullMemberList);
    void ReplaceReaders(const TJsonValue* readers);
    void StaffConfig(const TZOLPacket& packet);
    void LeaderChanged(const TZOLPacket& packet);
    void MessageList(const TZOLPacket& packet);
    void ReadData(const TZOLPacket& packet);
    void ReaderMoved(const TZOLPacket& packet);
    void NoticeList(const TZOLPacket& packet);
    void ForwardToChatWindow(const TZOLPacket& packet);
    void StartChatWindow();
    void UpdateChatWindowReadCount();
    // Commits the turn's pushes on the writer thread; those stored are shown
    // and notified once it has ended (ShowPushes).
    void CommitPushes();
    // Waits for the turn's pushes to be committed and shown.
    void ShowStoredPushes();
    TChatNotifyInput NotifyInput(bool groupMessage, const TChatData& message) const;
    void Notify(const TChatNotice& notice, const TChatData& message);
    qint32 RoomFlag(QStringView name, qint32 ownValue) const;

    TChatStore& FChatStore;
    IChatView* FChatWindow = nullptr;
    // The view's widget: a view freed without unbinding is never called.
    QPointer<QObject> FChatWindowAlive;
    bool FIsRoomOwner = false;
    bool FIsRoomStaff = false;
    qint64 FLastCID = 0;
    qint32 FUseNoti = 1;
    qint32 FUseAction = 1;
    TChatRoomCache* FRoomCache = nullptr;
    struct TStoredPush
    {
        std::shared_ptr<const TChatData> Message;
        // The packet's "grpMsg" is "1".
        bool GroupMessage = false;
    };
    void ShowPushes(const std::vector<TStoredPush>& pushes);

    // Inserted inside the turn's open transaction, not shown yet.
    std::vector<TStoredPush> FPushes;
    bool FPushTransaction = false;
    // Off while the handler is going: what is stored is no longer shown.
    bool FShowsPushes = true;
    // Zero interval: fires once the turn's events are handled.
    QTimer FTurnEnd;
};
