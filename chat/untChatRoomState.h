#pragma once

#include "VqList.h"
#include "untChatRoomControls.h"
#include "untSharedRoutines.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class IChatView;
class TChatHandler;
class TChatRoomHandler;
class TVqStringItem;

// The top bar of a chat view as plain data, from the room state and the
// room's entry in the registry; the host sets its labels after it.
struct TChatRoomHeader
{
    // The window's caption; group-note rooms read "그룹쪽지".
    QString Caption;
    // lblRoomName.
    QString RoomName;
    bool RoomNameVisible = false;
    // lblChnlName with the title: channels, stock and chatbot rooms. In chatbot
    // rooms it stands 3 pixels above the top of the header picture.
    bool ChannelName = false;
    bool ChannelNameRaised = false;
    // lblLeader.
    QString Leader;
    bool LeaderVisible = false;
    // lblUserCount, after imgCrtfc when the room is certified, else after lblChnlName.
    QString UserCount;
    bool UserCountVisible = false;
    bool Certified = false;
    // imgMoreMyProfile: disabled in Plus ID rooms, no link cursor in chatbot rooms.
    bool PictureEnabled = true;
    bool PictureLink = true;
};

// What the room state needs of the program and of its host; an empty hook does nothing.
struct TChatRoomStateHooks
{
    // A request to the messaging server (the registry's sender in the program).
    std::function<void(qint32 ptg, qint32 ptc, const QByteArray& params)> SendCommand;
    // A server setting of the sign-in answer; empty when the server sent none.
    std::function<QString(const QString& name)> ServerConfig;
    // The buddy list (the core's is CoreUserDirectory).
    TUserDirectory Directory;
    // "grpNm" of a buddy group; empty for a group the directory does not hold.
    std::function<QString(const QString& groupId)> GroupName;

    // The header or the controls changed: the host applies Header() and
    // Controls() and lays the message list out again.
    std::function<void()> Changed;
    // The loading indicator.
    std::function<void()> StartLoading;
    std::function<void()> StopLoading;
    // True once the message list holds the rows of a history answer.
    std::function<bool()> HasRows;
    // The room just bound: its stored messages show before the server answers.
    std::function<void()> ShowStoredRows;
    // The one pending invitee's photo becomes the header picture.
    std::function<void(const QString& userId)> ShowRoomPicture;
    // The alarm button from the room's "useNoti".
    std::function<void(const QString& useNoti)> ShowAlarmState;
    // The voice cast bar from the room's "roomStatus".
    std::function<void(const QString& roomStatus)> ShowRoomStatus;
    // The point bar of the room came up.
    std::function<void()> RequestRoomPoint;
    // The memo count of a chatbot room.
    std::function<void()> LoadMemoCount;
    // The view is about to leave its room for another or none.
    std::function<void()> LeaveRoom;
    // The embedded view's own part of taking another room: side windows,
    // panels, the message list and the room's saved settings.
    std::function<void()> ResetFormControl;
};

// The room a chat view shows and what the view may do in it: the binding to
// the room registry and the room's chat store, the roles and permissions read
// from the registry's entry, the pending invitees of a conversation that has
// no room yet, and the requests that go with them. Holds no widgets: the host
// (the chat window or the embedded view) forwards the registry's and the
// store's calls here and applies Header() and Controls(). Main thread only.
class TChatRoomState
{
public:
    // The view is the host itself, bound to the room's chat store and, for a
    // chat window, entered in the registry's list of room windows.
    TChatRoomState(TChatHost host, IChatView& view, TChatRoomHandler& rooms);
    ~TChatRoomState();
    TChatRoomState(const TChatRoomState&) = delete;
    TChatRoomState& operator=(const TChatRoomState&) = delete;

    TChatRoomStateHooks& Hooks() { return FHooks; }
    const TChatRoomStateHooks& Hooks() const { return FHooks; }
    TChatHost Host() const { return FHost; }
    TChatRoomHandler& Rooms() const { return FRooms; }

    // The host's constructors call one of these once, after setting the hooks.
    void Create(const QString& roomId);
    // The user's 1:1 room, else a conversation with the user.
    void CreateFromUser(const QString& userId);
    // The one user's 1:1 room, else a conversation with the users (key user
    // id, attribute "username"). The embedded view's SetChatUserList comes
    // here too: it turns whatever the view showed into that conversation.
    void CreateFromUserList(std::unique_ptr<TVqStringList> users);
    // The group's group-note room, else a group-note conversation.
    void CreateFromGroupID(const QString& groupId);
    // The stock room under the temporary id "STC_" + code, not bound yet.
    void CreateFromStockChat(const QString& stockCode, const QString& stockName);

    const QString& RoomID() const { return FRoomID; }
    // Binds the view to the room and asks for the room's information; the
    // id the view already has changes nothing.
    void SetRoomID(const QString& roomId);
    // Re-reads the room's registry entry; nothing without one.
    void UpdateRoomInfo();
    // The first history request, unless the list already has rows.
    void StartChatRoom();

    // The id a conversation without a room is created under; empty until made.
    const QString& TempRoomID() const { return FTempRoomID; }
    // Makes the temporary id when there is none; returns it.
    const QString& SetTempRoomID();
    const QString& GroupID() const { return FGroupID; }
    qint32 RoomType() const { return FRoomType; }
    void SetRoomType(qint32 value);
    const QString& RoomTitle() const { return FRoomTitle; }
    void SetRoomTitle(const QString& value);
    // The user's name in this room.
    QString UserName() const;
    void SetUserName(const QString& value) { FUserName = value; }
    // The room's chat store; null without a room. The registry owns it.
    TChatHandler* ChatHandler() const;

    bool IsRoomOwner() const { return FIsRoomOwner; }
    void SetIsRoomOwner(bool value);
    bool IsRoomStaff() const { return FIsRoomStaff; }
    void SetIsRoomStaff(bool value);
    bool IsEnableWriteMsg() const { return FIsEnableWriteMsg; }
    void SetIsEnableWriteMsg(bool value);
    bool IsShowEnterMsg() const { return FIsShowEnterMsg; }
    void SetIsShowEnterMsg(bool value) { FIsShowEnterMsg = value; }
    bool IsTalkOwnerMsg() const { return FIsTalkOwnerMsg; }
    void SetIsTalkOwnerMsg(bool value) { FIsTalkOwnerMsg = value; }
    bool IsOnlyStaffMsg() const { return FIsOnlyStaffMsg; }
    void SetIsOnlyStaffMsg(bool value) { FIsOnlyStaffMsg = value; }
    // The input is off while the 1:1 partner is blocked.
    void SetBlockedState(bool blocked);
    // Where the "read up to here" marker goes; 0 for none.
    qint64 LastPointCid() const { return FLastPointCid; }
    void SetLastPointCid(qint64 value) { FLastPointCid = value; }

    // Pending invitees while there is no room: key user id, attribute "username".
    const TVqStringList& InviteUserList() const { return FInviteUserList; }
    // Their ids as comma text; a single id is the id itself.
    QString GetInviteUserIDs() const;
    // Invites the users (key user id) into the room.
    void Invite(std::unique_ptr<TVqStringList> users);
    // Adds pending invitees (key user id, attribute "username") and names the conversation after them.
    void InviteNoCreate(std::unique_ptr<TVqStringList> users);
    // The "roomType" the room is created with: for a new conversation 0 with
    // one other user, 4 with oneself, 1 with several; else the room's type.
    qint32 NewRoomType() const;

    // "ownerId" of the room's entry; empty without one.
    QString OwnerID() const;
    // "cb_svc_id" of the room's entry; "0" without one.
    QString CbSvcId() const;
    // The key of the photo that stands for the room; empty when there is none.
    QString GetFirstUser();
    // The rows show how many members have not read them.
    bool ShowsUnreadCount() const;

    // The host applies the tool buttons, point bar and input area anew, after
    // the room type and the role.
    void UpdateRoleControls();
    TChatRoomHeader Header() const;
    TChatRoomControls Controls() const;

private:
    // Changes inside one call reach the host as one Changed, when the call is done.
    class TChangeScope;

    const TVqStringItem* Entry() const;
    QString RoomTitleOf(const TVqStringItem& entry) const;
    bool IsConsultation() const;
    QString ServerConfig(const QString& name) const;
    void Send(qint32 ptc, const QByteArray& params) const;
    void Bind();
    TChatHandler* OpenStore() const;
    void ShowStoredRows();
    static qint64 LastReadCid(TChatHandler& store);
    void ApplyEntry(const TVqStringItem& entry);
    void ApplyRoomStatus(const TVqStringItem& entry);
    void ResetFormControl();
    void AddInvitees(const TVqStringList& users);
    QString InviteeTitle() const;
    void MarkChanged() { FChanged = true; }
    void Settle();

    const TChatHost FHost;
    IChatView& FView;
    TChatRoomHandler& FRooms;
    TChatRoomStateHooks FHooks;

    QString FRoomID;
    QString FTempRoomID;
    QString FGroupID;
    qint32 FRoomType = -1;
    QString FRoomTitle;
    QString FUserName;
    TVqStringList FInviteUserList;
    bool FIsRoomOwner = false;
    bool FIsRoomStaff = false;
    bool FIsOnlyStaffMsg = false;
    // A conversation without a room may be written in: its first message creates the room.
    bool FIsEnableWriteMsg = true;
    bool FIsShowEnterMsg = false;
    bool FIsTalkOwnerMsg = false;
    bool FBlocked = false;
    qint64 FLastPointCid = 0;
    // The room whose points were asked for, so a role change asks no second time.
    QString FPointRoomID;
    int FChangeDepth = 0;
    bool FChanged = false;
};
