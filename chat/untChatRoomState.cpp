/*
 * Keeps what one chat view knows about its room and turns changes into server requests and hook
 * calls to the host. Most Create functions look for an existing room and bind it through
 * SetRoomID, which leaves the old room, applies the registry entry, requests fresh data and shows
 * stored rows. Where a lookup by user or group finds no room, they prepare a title for a
 * conversation still to be created. Changes run inside nested TChangeScope objects that share
 * FChangeDepth, and the end of the outermost one calls Settle, which tells the host once.
 */
#include "untChatRoomState.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untChatHandler.h"
#include "untChatRoomHandler.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"

#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace {

// Longer titles of a conversation without a room are cut here and end in "...".
constexpr int InviteeTitleLimit = 125;

QStringList keysOf(const TVqStringList& list)
{
    QStringList keys;
    for (int index = 0; index < list.Count(); ++index)
        keys << list.GetData(index)->Key();
    return keys;
}

} // namespace

// Groups nested changes into one notification. CreateFromUser raises the depth to 1, SetRoomID
// inside it to 2 and a setter inside that to 3; Settle runs when the count is back at 0. Early
// returns are covered too, since the destructor does the work. Copying is deleted because a copy
// would lower the depth without having raised it.
class TChatRoomState::TChangeScope
{
public:
    explicit TChangeScope(TChatRoomState& state) : FState(state) { ++FState.FChangeDepth; }
    ~TChangeScope()
    {
        if (--FState.FChangeDepth == 0)
            FState.Settle();
    }
    TChangeScope(const TChangeScope&) = delete;
    TChangeScope& operator=(const TChangeScope&) = delete;

private:
    TChatRoomState& FState;
};

TChatRoomState::TChatRoomState(TChatHost host, IChatView& view, TChatRoomHandler& rooms)
    : FHost(host), FView(view), FRooms(rooms)
{
}

// The registry may already be gone when the program ends.
TChatRoomState::~TChatRoomState()
{
    // Only the pointers are compared, so FRooms is not touched when it is no longer the current
    // registry.
    if (ChatRoomHandler() != &FRooms)
        return;
    if (FHost == TChatHost::Window)
        FRooms.UnregisterChatWindow(FView);
    FRooms.UnbindChatView(FView);
}

// ---- creation ----

void TChatRoomState::Create(const QString& roomId)
{
    const TChangeScope scope(*this);
    // These defaults come before SetRoomID so that the room's entry can override them, for example
    // by blocking writing.
    FIsEnableWriteMsg = true;
    FIsOnlyStaffMsg = false;
    FIsShowEnterMsg = true;
    SetRoomID(roomId);
}

void TChatRoomState::CreateFromUser(const QString& userId)
{
    const TChangeScope scope(*this);
    SetRoomID(FRooms.FindChatRoomIDFromUserID(userId));
    if (!FRoomID.isEmpty() || userId.isEmpty())
        return;
    // The optional keeps a buddy apart from a stranger: both get a title, but only a user the
    // directory knows gets a picture.
    const std::optional<QString> name =
        FHooks.Directory ? FHooks.Directory(userId, "username") : std::optional<QString>();
    // Somebody who is not a buddy goes by the id.
    const QString shown = name.value_or(userId);
    FInviteUserList.Add(userId).SetValue(QStringLiteral("username"), shown);
    SetRoomTitle(shown);
    if (name && FHooks.ShowRoomPicture)
        FHooks.ShowRoomPicture(userId);
}

void TChatRoomState::CreateFromUserList(std::unique_ptr<TVqStringList> users)
{
    // Only a single user can lead to an existing room; several users always start a new
    // conversation. If the room found is the one already shown, the view is left as it is.
    const bool oneUser = users && users->Count() == 1;
    const QString roomId = oneUser ? FRooms.FindChatRoomIDFromUserID(users->GetData(0)->Key()) : QString();
    if (!roomId.isEmpty() && roomId == FRoomID)
        return;
    const TChangeScope scope(*this);
    // Forgets the previous conversation's type, so NewRoomType can judge by the invitees. An
    // existing room gets its type back from its entry in SetRoomID.
    SetRoomType(-1);
    // Binding another room or none resets the embedded view; one that had no room is reset here.
    if (FHost == TChatHost::Frame && roomId == FRoomID)
        ResetFormControl();
    SetRoomID(roomId);
    if (!FRoomID.isEmpty())
        return;
    FInviteUserList.Clear();
    if (users)
        AddInvitees(*users);
    SetRoomTitle(InviteeTitle());
    if (FInviteUserList.Count() == 1 && FHooks.ShowRoomPicture)
        FHooks.ShowRoomPicture(FInviteUserList.GetData(0)->Key());
}

void TChatRoomState::CreateFromGroupID(const QString& groupId)
{
    const TChangeScope scope(*this);
    // Holds for a group that has no room yet; if one is found, the type in its entry replaces this
    // value.
    SetRoomType(6);
    FGroupID = groupId;
    SetRoomID(FRooms.FindChatRoomIDFromGroupID(groupId));
    if (FRoomID.isEmpty())
        SetRoomTitle(FHooks.GroupName ? FHooks.GroupName(groupId) : QString());
}

void TChatRoomState::CreateFromStockChat(const QString& stockCode, const QString& stockName)
{
    const TChangeScope scope(*this);
    SetRoomType(8);
    // SetTempRoomID returns an id that is already set, so this one is used instead of a generated
    // one. Stock code "1234" gives "STC_1234".
    FTempRoomID = QStringLiteral("STC_") + stockCode;
    SetRoomTitle(stockName);
}

// ---- binding ----

void TChatRoomState::SetRoomID(const QString& roomId)
{
    if (roomId == FRoomID)
        return;
    const TChangeScope scope(*this);
    // Runs while FRoomID still names the old room, so the host can finish its work there.
    if (FHooks.LeaveRoom)
        FHooks.LeaveRoom();
    if (!roomId.isEmpty())
        SendAnalyticsEvent(QStringLiteral("chat_func"), QStringLiteral("open_room"), roomId);
    FRoomID = roomId;
    // The temporary id belonged to the previous conversation. Clearing the point id makes Settle
    // request the points again, even for a room visited before.
    FTempRoomID.clear();
    FPointRoomID.clear();
    Bind();
    // Must come before ApplyEntry, or the reset would wipe the owner and staff flags just read
    // from the entry.
    if (FHost == TChatHost::Frame)
        ResetFormControl();
    if (const TVqStringItem* entry = Entry())
        ApplyEntry(*entry);
    if (!roomId.isEmpty()) {
        // Requested whether or not the registry has an entry; a known entry only lets the view
        // show something before the reply.
        Send(PTC_IMS_CHATROOM_INFO, TVqJson().Put("userId", FRooms.UserID()).Put("roomId", roomId).ToUtf8());
        if (FHooks.StartLoading)
            FHooks.StartLoading();
        ShowStoredRows();
    }
    MarkChanged();
}

// A view shows one room: it leaves every other room's store, and a chat
// window is listed under its room only.
void TChatRoomState::Bind()
{
    if (FHost == TChatHost::Window) {
        FRooms.UnregisterChatWindow(FView);
        if (!FRoomID.isEmpty())
            FRooms.RegisterChatWindow(FRoomID, FView);
    }
    // UnbindChatView is given the view and no room, so the old store is left before the new one is
    // joined.
    FRooms.UnbindChatView(FView);
    if (TChatHandler* store = OpenStore())
        store->SetChatWindow(&FView);
}

// A store that cannot be opened leaves the view without one: it still shows
// the room, and whatever needs the store is skipped.
TChatHandler* TChatRoomState::OpenStore() const
{
    try {
        return FRooms.GetChatHandler(FRoomID);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("chat room store ") + FRoomID, error);
        return nullptr;
    }
}

void TChatRoomState::ApplyEntry(const TVqStringItem& entry)
{
    SetRoomTitle(RoomTitleOf(entry));
    SetRoomType(entry.GetInt(u"room_type", 0));
    SetIsRoomOwner(entry.GetValues(u"ownerId") == FRooms.UserID());
    SetIsRoomStaff(entry.GetValues(u"staff") == u"1");
    if (FHooks.ShowAlarmState)
        FHooks.ShowAlarmState(entry.GetValues(u"useNoti"));
    // Only an explicit "0" blocks writing here; the refresh reads it strictly.
    if (entry.GetValues(u"enableWriteMsg") == u"0")
        SetIsEnableWriteMsg(false);
    // The two flags treat a missing value differently: enter messages stay on unless the entry
    // says "0", while FIsTalkOwnerMsg is off unless it says "1".
    FIsShowEnterMsg = entry.GetValues(u"showEnterYn") != u"0";
    FIsTalkOwnerMsg = entry.GetValues(u"talkOwnerYn") == u"1";
    ApplyRoomStatus(entry);
}

void TChatRoomState::ApplyRoomStatus(const TVqStringItem& entry)
{
    // An entry without a status leaves what the host shows unchanged.
    const QString roomStatus = entry.GetValues(u"roomStatus");
    if (roomStatus.isEmpty())
        return;
    if (FHooks.ShowRoomStatus)
        FHooks.ShowRoomStatus(roomStatus);
    MarkChanged();
}

// Takes the registry's current values into a view that is already bound. Unlike ApplyEntry, it
// needs an explicit "1" to allow writing, so a missing value closes the input here. The staff flag
// and the alarm state are not read and keep their values.
void TChatRoomState::UpdateRoomInfo()
{
    const TVqStringItem* entry = Entry();
    if (!entry)
        return;
    const TChangeScope scope(*this);
    SetRoomTitle(RoomTitleOf(*entry));
    SetRoomType(entry->GetInt(u"room_type", 0));
    SetIsRoomOwner(entry->GetValues(u"ownerId") == FRooms.UserID());
    SetIsEnableWriteMsg(entry->GetValues(u"enableWriteMsg") == u"1");
    FIsShowEnterMsg = entry->GetValues(u"showEnterYn") != u"0";
    FIsTalkOwnerMsg = entry->GetValues(u"talkOwnerYn") == u"1";
    // Follows the general write flag because consultation overrides it, and follows SetRoomType
    // because IsConsultation tests FRoomType.
    if (FRoomType == 9) {
        if (FHooks.LoadMemoCount)
            FHooks.LoadMemoCount();
        if (IsConsultation())
            SetIsEnableWriteMsg(false);
    }
    ApplyRoomStatus(*entry);
}

// The embedded view takes another room or conversation as if freshly opened.
void TChatRoomState::ResetFormControl()
{
    const TChangeScope scope(*this);
    // Returns roles, message flags and the block to their starting values. Room type, title and
    // invitees are not touched here.
    FIsRoomOwner = false;
    FIsRoomStaff = false;
    FIsEnableWriteMsg = true;
    FIsShowEnterMsg = true;
    FIsTalkOwnerMsg = true;
    FBlocked = false;
    UpdateRoleControls();
    if (FHooks.ResetFormControl)
        FHooks.ResetFormControl();
}

qint64 TChatRoomState::LastReadCid(TChatHandler& store)
{
    // Text that is not a number counts as 0, the same as nothing read yet.
    return StrToInt64Def(store.GetInfo(QStringLiteral("DB_LAST_READ_CID")), 0);
}

// The newest stored page, with the last-read marker where it was last time.
void TChatRoomState::ShowStoredRows()
{
    TChatHandler* store = ChatHandler();
    if (!store || !FHooks.ShowStoredRows)
        return;
    // Set before the hook so that the marker position is known while the host fills its list.
    FLastPointCid = LastReadCid(*store);
    FHooks.ShowStoredRows();
}

void TChatRoomState::StartChatRoom()
{
    // A list that already has rows needs no request; only the loading display is ended.
    if (FHooks.HasRows && FHooks.HasRows()) {
        if (FHooks.StopLoading)
            FHooks.StopLoading();
        return;
    }
    TChatHandler* store = ChatHandler();
    if (!store)
        return;
    // The newest stored cid goes into the request; 0 stands for an empty store and selects the
    // special cases below.
    const qint64 lastCid = store->GetLastCID2();
    FLastPointCid = LastReadCid(*store);
    TVqJson request;
    request.Put("userId", FRooms.UserID())
        .Put("roomId", FRoomID)
        .Put("lastcid", QString::number(lastCid))
        .Put("room_type", QString::number(FRoomType));
    // An empty store asks for the newest message only in system rooms and the
    // newest hundred in stock and type 7 rooms, not for the whole history.
    if (lastCid == 0 && FRoomID.contains(QStringLiteral("##")))
        request.Put("mode", QStringLiteral("2")).Put("covl", 1);
    else if (lastCid == 0 && (FRoomType == 7 || FRoomType == 8))
        request.Put("mode", QStringLiteral("2")).Put("covl", 100);
    // In all other cases, including a store that already holds messages, the request carries
    // neither mode nor covl.
    Send(PTC_IMS_CHAT_LIST, request.ToUtf8());
}

// ---- room state ----

const QString& TChatRoomState::SetTempRoomID()
{
    // Created on first use and then kept, so repeated calls return the same id until SetRoomID
    // clears it.
    if (FTempRoomID.isEmpty())
        FTempRoomID = NewChatId();
    return FTempRoomID;
}

void TChatRoomState::SetRoomType(qint32 value)
{
    const TChangeScope scope(*this);
    FRoomType = value;
    MarkChanged();
}

void TChatRoomState::SetRoomTitle(const QString& value)
{
    const TChangeScope scope(*this);
    FRoomTitle = value;
    MarkChanged();
}

QString TChatRoomState::UserName() const
{
    // In a channel the user appears under the room's subject, and a blank subject or missing entry
    // falls through to the user's own name. Type 7 returns FUserName even when it is empty.
    if (IsChannelRoomType(FRoomType)) {
        const TVqStringItem* entry = Entry();
        const QString subject = entry ? entry->GetValues(u"roomSubject").trimmed() : QString();
        if (!subject.isEmpty())
            return subject;
    } else if (FRoomType == 7) {
        return FUserName;
    }
    return FRooms.Hooks().MyUserName ? FRooms.Hooks().MyUserName() : QString();
}

TChatHandler* TChatRoomState::ChatHandler() const
{
    return FRoomID.isEmpty() ? nullptr : FRooms.FindChatHandler(FRoomID);
}

void TChatRoomState::SetIsRoomOwner(bool value)
{
    const TChangeScope scope(*this);
    FIsRoomOwner = value;
    UpdateRoleControls();
}

void TChatRoomState::SetIsRoomStaff(bool value)
{
    const TChangeScope scope(*this);
    FIsRoomStaff = value;
    UpdateRoleControls();
}

void TChatRoomState::SetIsEnableWriteMsg(bool value)
{
    const TChangeScope scope(*this);
    FIsEnableWriteMsg = value;
    MarkChanged();
}

void TChatRoomState::SetBlockedState(bool blocked)
{
    const TChangeScope scope(*this);
    FBlocked = blocked;
    MarkChanged();
}

// ---- invitees ----

QString TChatRoomState::GetInviteUserIDs() const
{
    return CommaText(keysOf(FInviteUserList));
}

void TChatRoomState::Invite(std::unique_ptr<TVqStringList> users)
{
    // Inviting through the server needs a bound room. FInviteUserList stays unchanged;
    // InviteNoCreate is the counterpart that extends that list and the title locally.
    if (!users || FRoomID.isEmpty())
        return;
    Send(PTC_IMS_CHATROOM_INVITE, TVqJson()
                                      .Put("userId", FRooms.UserID())
                                      .Put("roomId", FRoomID)
                                      .Put("inviteUser", CommaText(keysOf(*users)))
                                      .ToUtf8());
}

void TChatRoomState::InviteNoCreate(std::unique_ptr<TVqStringList> users)
{
    if (!users)
        return;
    const TChangeScope scope(*this);
    AddInvitees(*users);
    SetRoomTitle(InviteeTitle());
}

void TChatRoomState::AddInvitees(const TVqStringList& users)
{
    for (int index = 0; index < users.Count(); ++index) {
        const TVqStringItem& user = *users.GetData(index);
        // A user without an id is skipped, since the key is what GetInviteUserIDs later passes on.
        if (!user.Key().isEmpty())
            FInviteUserList.Add(user.Key()).SetValue(QStringLiteral("username"), user.GetValues(u"username"));
    }
}

QString TChatRoomState::InviteeTitle() const
{
    QStringList names;
    for (int index = 0; index < FInviteUserList.Count(); ++index)
        names << FInviteUserList.GetData(index)->GetValues(u"username");
    const QString title = CommaText(names);
    // A title of exactly 125 characters stays whole; one of 130 becomes its first 125 plus three
    // dots, 128 in all.
    return title.length() > InviteeTitleLimit ? title.left(InviteeTitleLimit) + QStringLiteral("...") : title;
}

qint32 TChatRoomState::NewRoomType() const
{
    // A type set beforehand wins, such as 6 from a group or 8 from a stock chat. Otherwise a
    // single invitee gives 4 if it is the user and 0 if it is somebody else. Any other count gives
    // 1, an empty list included.
    if (FRoomType != -1)
        return FRoomType;
    if (FInviteUserList.Count() == 1)
        return FInviteUserList.GetData(0)->Key() == FRooms.UserID() ? 4 : 0;
    return 1;
}

// ---- the room's entry ----

const TVqStringItem* TChatRoomState::Entry() const
{
    return FRoomID.isEmpty() ? nullptr : FRooms.RoomEntry(FRoomID);
}

QString TChatRoomState::RoomTitleOf(const TVqStringItem& entry) const
{
    return RoomDisplayTitle(entry.GetInt(u"room_type", 0), entry.GetValues(u"room_name"),
                            entry.GetValues(u"dest_userid"), FHooks.Directory);
}

bool TChatRoomState::IsConsultation() const
{
    const TVqStringItem* entry = Entry();
    return FRoomType == 9 && entry && entry->GetValues(u"chtt_cnslt_mode") == u"1";
}

QString TChatRoomState::OwnerID() const
{
    const TVqStringItem* entry = Entry();
    return entry ? entry->GetValues(u"ownerId") : QString();
}

QString TChatRoomState::CbSvcId() const
{
    const TVqStringItem* entry = Entry();
    // Without an entry the answer is "0"; with one, the stored value is returned as it is, even if
    // empty.
    return entry ? entry->GetValues(u"cb_svc_id") : QStringLiteral("0");
}

// Picks a user id, or an "@" key made from the channel's profile image. The member list must be
// filled before the type is looked at, so even type 4 returns nothing while the list is empty.
QString TChatRoomState::GetFirstUser()
{
    if (FRoomID.isEmpty())
        return {};
    const TChatHandler* store = OpenStore();
    if (!store || store->UserList().Count() == 0)
        return {};
    const QString myUserId = FRooms.UserID();
    switch (FRoomType) {
    case 4:
        return myUserId;
    case 2:
    case 3: {
        const TVqStringItem* entry = Entry();
        return entry ? u'@' + entry->GetValues(u"room_profile_image") : QString();
    }
    case 7:
        return OwnerID();
    default:
        break;
    }
    // Larger rooms show a picture of their own instead of one member.
    const TVqStringList& members = store->UserList();
    // The count includes the user when listed. With the user, A and B in the list the result is A;
    // with four members it is empty.
    if (members.Count() > 3)
        return {};
    for (int index = 0; index < members.Count(); ++index) {
        if (members.GetData(index)->Key() != myUserId)
            return members.GetData(index)->Key();
    }
    return {};
}

bool TChatRoomState::ShowsUnreadCount() const
{
    // Unlisted types show the count, among them 0, 1, 6 and the unread -1.
    switch (FRoomType) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
        return false;
    default:
        return true;
    }
}

// ---- what the host shows ----

void TChatRoomState::UpdateRoleControls()
{
    // Nothing is computed here: the mark makes Settle run, and Controls derives the buttons from
    // the role flags at that point.
    const TChangeScope scope(*this);
    MarkChanged();
}

// Runs once the outermost change is done, so the point bar is judged by the
// new room's type and roles, not by what a reset left on the way.
void TChatRoomState::Settle()
{
    // The flag is cleared before any hook runs, so a change made inside a hook is counted as new
    // and settles on its own.
    if (!std::exchange(FChanged, false))
        return;
    if (Controls().PointBar && FPointRoomID != FRoomID) {
        // Stored before the hook is called, so a nested Settle does not request the same room's
        // points twice.
        FPointRoomID = FRoomID;
        if (FHooks.RequestRoomPoint)
            FHooks.RequestRoomPoint();
    }
    if (FHooks.Changed)
        FHooks.Changed();
}

TChatRoomControls TChatRoomState::Controls() const
{
    TChatControlInput input;
    input.Host = FHost;
    input.RoomType = FRoomType;
    input.IsRoomOwner = FIsRoomOwner;
    input.IsRoomStaff = FIsRoomStaff;
    input.IsEnableWriteMsg = FIsEnableWriteMsg;
    // A missing or non-numeric setting becomes 0 and leaves the point bar off.
    input.UsePoint = StrToIntDef(ServerConfig(QStringLiteral("use_point_yn")), 0) == 1;
    input.UseVoice = ServerConfig(QStringLiteral("use_voice_mode")) == u"1";
    input.RoomID = FRoomID;
    input.Consultation = IsConsultation();
    input.Blocked = FBlocked;
    return ChatRoomControls(input);
}

TChatRoomHeader TChatRoomState::Header() const
{
    TChatRoomHeader header;
    header.Caption = FRoomType == 6 ? QStringLiteral("그룹쪽지") : FRoomTitle;
    header.RoomName = FRoomTitle;
    header.RoomNameVisible = FRoomType == 6 || (FHost == TChatHost::Frame && !IsChannelRoomType(FRoomType));
    header.PictureEnabled = FRoomType != 5;
    header.PictureLink = FRoomType != 9;
    const TVqStringItem* entry = Entry();
    // Before the registry knows the room, only the fields set above are filled and the rest keep
    // their defaults.
    if (!entry)
        return header;
    const QString ownerId = entry->GetValues(u"ownerId");
    const bool channelLabels = IsChannelRoomType(FRoomType) || FRoomType == 8;
    header.ChannelName = channelLabels || FRoomType == 9;
    header.ChannelNameRaised = FRoomType == 9;
    // Rooms other than channels and type 8 get the leader text but not LeaderVisible, and they
    // skip the user count and certification.
    if (!channelLabels) {
        header.Leader = QStringLiteral("리더 ") + ownerId;
        return header;
    }
    const QString ownerName = entry->GetValues(u"ownerNm");
    header.Leader = QStringLiteral("방장·") + (ownerName.isEmpty() ? ownerId : ownerName);
    header.LeaderVisible = true;
    header.UserCount = QString::number(entry->GetInt(u"usercount", 0));
    // The embedded view always shows the count; a window hides it only on an explicit "0", so a
    // missing value shows it.
    header.UserCountVisible = FHost == TChatHost::Frame || entry->GetValues(u"userCountOpenType") != u"0";
    header.Certified = entry->GetValues(u"crtfc_at") == u"1";
    return header;
}

QString TChatRoomState::ServerConfig(const QString& name) const
{
    return FHooks.ServerConfig ? FHooks.ServerConfig(name) : QString();
}

void TChatRoomState::Send(qint32 ptc, const QByteArray& params) const
{
    // The packet group is the command with its low 16 bits cleared: 0x50005 belongs to group
    // 0x50000.
    if (FHooks.SendCommand)
        FHooks.SendCommand(ptc & ~0xFFFF, ptc, params);
}
