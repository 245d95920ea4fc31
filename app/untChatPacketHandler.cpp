/*
 * Applies a room's packets to its store, passes them on to the bound chat view and announces new
 * messages. New messages take a path of their own: NewMessage collects them in one open
 * transaction, CommitPushes hands that to the background, and ShowPushes informs the view and the
 * user once it is committed. OnPacket handles the other packets and first finishes pending pushes,
 * so order is kept. FPushTransaction, FPushes and the FTurnEnd timer together describe the open
 * batch and must change together.
 */
#include "untChatPacketHandler.h"

#include "VqList.h"
#include "ZOLPacketCodes.h"
#include "untChatData.h"
#include "untChatJson.h"
#include "untChatNotice.h"
#include "untChatStore.h"
#include "untChatView.h"
#include "untChatViewServices.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

constexpr int LeaderToastMs = 1000;
// The ScreenMode that NotifyInput reports as locked; DecideChatNotice then announces nothing, not
// even a keyword hit.
constexpr qint32 LockedScreenMode = 1005;
constexpr int TaskbarFlashCount = 50;

const TJsonValue* topMember(const TZOLPacket& packet, std::string_view name)
{
    const TJsonValue* body = packet.Json().JSON();
    return body ? JsonFindMember(*body, name) : nullptr;
}

QString topText(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

QString paramText(const TZOLPacket& packet, std::string_view name)
{
    return packet.GetJsonParamValues(name);
}

// Empty without a main handler, so a comparison with "1" then fails and the option counts as off.
QString serverConfig(const QString& name)
{
    TMainHandler* handler = MainHandler();
    return handler ? handler->Messenger().ServerConfig(name) : QString();
}

// Each element of an array; nothing when the value is no array.
template <typename TStep> void eachElement(const TJsonValue* array, TStep step)
{
    if (!array || !array->IsArray())
        return;
    for (const TJsonValue& element : array->GetArray())
        step(element);
}

// Hidden, the main window comes up minimised, so it has a taskbar button to flash.
void alertMainWindow()
{
    QWidget* mainWindow = MainForm();
    if (!mainWindow)
        return;
    if (!mainWindow->isVisible()) {
        mainWindow->setWindowState(Qt::WindowMinimized);
        mainWindow->show();
    }
    FlashTaskbarButton(mainWindow, true, TaskbarFlashCount);
}

// Every message of a burst restarts the timer; only the first one is heard.
void playMessageSound(QTimer& timer)
{
    // Must be read before start(), which makes the timer active in any case.
    const bool inBurst = timer.isActive();
    timer.start();
    if (inBurst)
        return;
    if (TMainHandler* handler = MainHandler(); handler && handler->MainWindowHooks().PlayNotifySound)
        handler->MainWindowHooks().PlayNotifySound(0);
}

} // namespace

// ---- packets ----

TChatPacketHandler::TChatPacketHandler(TChatStore& store) : FChatStore(store)
{
    FTurnEnd.setSingleShot(true);
    // A zero interval fires once the event loop has worked through the events already waiting, so
    // pushes that arrive together end up in one transaction.
    FTurnEnd.setInterval(0);
    QObject::connect(&FTurnEnd, &QTimer::timeout, [this] { CommitPushes(); });
}

TChatPacketHandler::~TChatPacketHandler()
{
    // Cleared first, so the last pushes are still committed but ShowPushes returns before it
    // reaches a view or the notices during destruction.
    FShowsPushes = false;
    ShowStoredPushes();
}

void TChatPacketHandler::OnPacket(const TZOLPacket& packet)
{
    // The view and the store see the room's packets in the order they came.
    ShowStoredPushes();
    // From here on the transaction that NewMessage opened is closed, so the cases below can run
    // their own.
    switch (packet.PTC()) {
    case PTC_IMS_CHATROOM_INFO:
        return RoomInfo(packet, true);
    case PTC_IMS_CHATROOM_RECV_UPDATEINFO:
        return RoomInfo(packet, false);
    case PTC_IMS_CHATROOM_RECV_STAFF_CONFIG:
        return StaffConfig(packet);
    case PTC_IMS_CHATROOM_RECV_ROOMCLEAR: {
        const TJsonValue* params = packet.JsonParam();
        // A cId that is missing or no number is passed on as -1, which keeps it apart from a real
        // 0.
        const TJsonValue* cid = params ? JsonFindMember(*params, "cId") : nullptr;
        FChatStore.RoomClear(cid ? ChatJsonNumber(*cid).value_or(-1) : -1);
        return ForwardToChatWindow(packet);
    }
    case PTC_IMS_CHATROOM_RECV_CHANGE_LEADER:
        return LeaderChanged(packet);
    case PTC_IMS_CHAT_LIST:
        return MessageList(packet);
    case PTC_IMS_CHAT_GET_MSG:
        // A failed answer leaves the stored text untouched.
        if (const TJsonValue* params = packet.JsonParam(); params && packet.IsSuccess())
            FChatStore.SaveLongText(*params);
        return;
    case PTC_IMS_CHAT_READ_DATA:
        return ReadData(packet);
    case PTC_IMS_CHAT_RECV_READ:
        return ReaderMoved(packet);
    case PTC_IMS_CHAT_RECALLMSG:
        // Nothing is stored for this code; the store changes with PTC_IMS_CHAT_RECV_RECALLMSG
        // below.
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_RECV_RECALLMSG:
        FChatStore.RecallMessage(paramText(packet, "chatId"),
                                 serverConfig(QStringLiteral("colct_noti")) == u"1");
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_RECV_BLINDMSG:
        FChatStore.BlindMessage(paramText(packet, "chatId"));
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_NOTICE_ADD_RECV:
        if (const TJsonValue* body = packet.Json().JSON())
            FChatStore.InsertNotice(*body);
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_NOTICE_DELETE_RECV:
        FChatStore.DeleteNotice(topText(packet, "chatId"));
        return ForwardToChatWindow(packet);
    case PTC_IMS_CHAT_ROOM_NOTICE_LIST:
        return NoticeList(packet);
    default:
        return;
    }
}

// The full member list (room info) also drops the members it no longer names;
// a change of the room info only adds or updates members.
void TChatPacketHandler::RoomInfo(const TZOLPacket& packet, bool fullMemberList)
{
    try {
        // Without a positive user count the member table is left alone. Otherwise a full list
        // without users would reset the flags and then drop the members as stale.
        if (ChatJsonInt64(topMember(packet, "usercount")) > 0) {
            FChatStore.InTransaction([&] {
                // The order matters: reset the flags, save the members named in the packet, then
                // delete those not renewed. One transaction keeps a half-replaced list from being
                // stored.
                if (fullMemberList)
                    FChatStore.ResetMemberFlags();
                eachElement(topMember(packet, "users"),
                            [this](const TJsonValue& user) { FChatStore.SaveMember(user); });
                if (fullMemberList)
                    FChatStore.DeleteStaleMembers();
            });
            // Reloaded after the transaction, so the data in memory reflects the members just
            // written.
            FChatStore.LoadUserData();
        }
        // Runs whatever the user count is. A packet without "readdata" passes null, which clears
        // the readers and inserts none.
        ReplaceReaders(topMember(packet, "readdata"));
        if (fullMemberList) {
            ForwardToChatWindow(packet);
        } else if (const QString userOutId = topText(packet, "userOutId"); !userOutId.isEmpty()) {
            FChatStore.DeleteUser(userOutId);
        }
    } catch (...) {
        // The view's room is started even when storing fails; the error then goes on to the
        // caller.
        StartChatWindow();
        throw;
    }
    StartChatWindow();
}

// Replaces the whole set of readers. Clearing and inserting share a transaction, so a failure
// between them does not leave the room without readers; the copy in memory is loaded only
// afterwards.
void TChatPacketHandler::ReplaceReaders(const TJsonValue* readers)
{
    FChatStore.InTransaction([&] {
        FChatStore.ClearUnreadData();
        eachElement(readers, [this](const TJsonValue& reader) { FChatStore.InsertReadData(reader); });
    });
    FChatStore.LoadUnreadData();
}

void TChatPacketHandler::StaffConfig(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParam();
    if (!params)
        return;
    FChatStore.SaveMemberStaff(*params);
    // The store takes the change for any member, but the flag here follows only when the packet
    // names this user and a view is bound.
    if (paramText(packet, "staffUserId") == FChatStore.UserID() && ChatWindow())
        SetIsRoomStaff(paramText(packet, "staff") == u"1");
}

void TChatPacketHandler::LeaderChanged(const TZOLPacket& packet)
{
    IChatView* view = ChatWindow();
    if (!view)
        return;
    // The new leader is checked first, so a packet naming this user as both nextLeaderId and
    // userId makes them owner. Users named in neither role keep their flags.
    if (paramText(packet, "nextLeaderId") == FChatStore.UserID()) {
        SetIsRoomOwner(true);
        SetIsRoomStaff(true);
        Toast::MakeText(QStringLiteral("방장으로 지정되었습니다"), view->Widget(), LeaderToastMs);
    } else if (paramText(packet, "userId") == FChatStore.UserID()) {
        SetIsRoomOwner(false);
        SetIsRoomStaff(false);
    }
}

void TChatPacketHandler::MessageList(const TZOLPacket& packet)
{
    if (ChatJsonInt64(topMember(packet, "count")) > 0) {
        FChatStore.InTransaction([&] {
            eachElement(packet.JsonParamArray(), [this](const TJsonValue& message) {
                FChatStore.InsertMessage(TChatData::FromHistory(message));
            });
        });
        // Asked from the store after the transaction, so the saved value takes in the messages
        // just inserted rather than trusting the order of the list.
        FChatStore.SaveInfo(QStringLiteral("LAST_CID"), QString::number(FChatStore.GetDBLastCID()));
    }
    // Forwarded for an empty list too, so the view learns that the answer has come.
    ForwardToChatWindow(packet);
}

void TChatPacketHandler::ReadData(const TZOLPacket& packet)
{
    // Unlike in RoomInfo, an empty answer keeps the present readers.
    if (ChatJsonInt64(topMember(packet, "count")) >= 1)
        ReplaceReaders(packet.JsonParamArray());
}

void TChatPacketHandler::ReaderMoved(const TZOLPacket& packet)
{
    const TJsonValue* params = packet.JsonParam();
    if (!params)
        return;
    // Stored before the view is told to update its read counts, which would otherwise be worked
    // out without this change.
    FChatStore.SaveReader(*params);
    UpdateChatWindowReadCount();
}

void TChatPacketHandler::NoticeList(const TZOLPacket& packet)
{
    if (ChatJsonInt64(topMember(packet, "count")) > 0) {
        FChatStore.InTransaction([&] {
            eachElement(packet.JsonParamArray(),
                        [this](const TJsonValue& notice) { FChatStore.InsertNotice(notice); });
        });
    }
    ForwardToChatWindow(packet);
}

// A message already stored (a repeated push) is neither shown nor notified again.
// A commit per push costs a write of several enciphered pages each: a burst
// shares one per turn. Nothing is shown, and so nothing is marked read, before
// its commit.
void TChatPacketHandler::NewMessage(const TZOLPacket& packet, const std::shared_ptr<const TChatData>& message)
{
    // Set for a repeated push as well, since it comes before the check for a stored message.
    FLastCID = message->cId;
    // The first push of a turn opens the transaction and starts the timer; later ones join it.
    // Three pushes in one turn thus cost one commit.
    if (!FPushTransaction) {
        FChatStore.BeginTrans();
        FPushTransaction = true;
        FTurnEnd.start();
    }
    if (FChatStore.InsertMessage(*message))
        FPushes.push_back({message, topText(packet, "grpMsg") == u"1"});
}

// The enciphered pages are written on the writer thread; this one goes on
// with the next events, and the rows follow when they are stored.
void TChatPacketHandler::CommitPushes()
{
    // Taking the flag and clearing it in one step makes a second call harmless, whether it comes
    // from the timer or from ShowStoredPushes.
    if (!std::exchange(FPushTransaction, false))
        return;
    // The batch may be closed ahead of its timer, when another packet arrives; the timer must not
    // then fire for a later batch.
    FTurnEnd.stop();
    // The callback owns the list it is to show, and FPushes is empty again for pushes that come
    // while the commit is still running. After a failed commit nothing is shown or announced.
    FChatStore.CommitTransInBackground([this, pushes = std::exchange(FPushes, {})](bool committed) {
        if (committed)
            ShowPushes(pushes);
    });
}

// Both steps are needed: CommitPushes only hands over the open batch, and FinishCommit completes a
// commit already under way.
void TChatPacketHandler::ShowStoredPushes()
{
    CommitPushes();
    FChatStore.FinishCommit();
}

void TChatPacketHandler::ShowPushes(const std::vector<TStoredPush>& pushes)
{
    if (!FShowsPushes)
        return;
    for (const TStoredPush& push : pushes) {
        // Looked up again for each push, so a view that was closed or replaced in between is not
        // used.
        if (IChatView* view = ChatWindow())
            view->OnChatMessage(push.Message);
        Notify(DecideChatNotice(NotifyInput(push.GroupMessage, *push.Message)), *push.Message);
    }
}

// ---- chat view ----

IChatView* TChatPacketHandler::ChatWindow() const
{
    // FChatWindow alone may outlive its view; it is handed out only while the view's widget is
    // still recorded as alive.
    return FChatWindowAlive ? FChatWindow : nullptr;
}

void TChatPacketHandler::SetChatWindow(IChatView* view)
{
    // The frame may still be bound through the registry, so it is released there first. Doing this
    // after the assignment could undo the new binding.
    if (view && view == ChatFrame() && FRoomCache)
        FRoomCache->UnbindChatView(*view);
    FChatWindow = view;
    // Set together with FChatWindow; with only one of them changed, ChatWindow() would judge one
    // view by the widget of another.
    FChatWindowAlive = view ? view->Widget() : nullptr;
}

// The value is kept even without a view; a bound view gets it at once.
void TChatPacketHandler::SetIsRoomOwner(bool value)
{
    FIsRoomOwner = value;
    if (IChatView* view = ChatWindow())
        view->SetIsRoomOwner(value);
}

void TChatPacketHandler::SetIsRoomStaff(bool value)
{
    FIsRoomStaff = value;
    if (IChatView* view = ChatWindow())
        view->SetIsRoomStaff(value);
}

// Only the codes the broadcasts leave out, so the view never gets a packet twice.
void TChatPacketHandler::ForwardToChatWindow(const TZOLPacket& packet)
{
    if (IChatView* view = ChatWindow(); view && IsChatStorePacket(packet.PTC()))
        view->OnChatPacket(packet);
}

void TChatPacketHandler::StartChatWindow()
{
    if (IChatView* view = ChatWindow())
        view->StartChatRoom();
}

void TChatPacketHandler::UpdateChatWindowReadCount()
{
    if (IChatView* view = ChatWindow())
        view->UpdateReadCount();
}

// ---- notification ----

qint32 TChatPacketHandler::RoomFlag(QStringView name, qint32 ownValue) const
{
    // The registry's entry wins, with 1 for a flag it lacks. A loaded registry without this room
    // falls back to the handler's own value, and one not yet loaded gives 0. In that last case
    // useNoti and useAction are both 0, so roomLetsThrough refuses the message and only a keyword
    // hit is announced.
    if (!FRoomCache)
        return ownValue;
    if (const TVqStringItem* entry = FRoomCache->RoomEntry(FChatStore.RoomID()))
        return entry->GetInt(name, 1);
    return FRoomCache->IsInit() ? ownValue : 0;
}

qint32 TChatPacketHandler::UseNoti() const
{
    return RoomFlag(u"useNoti", FUseNoti);
}

qint32 TChatPacketHandler::UseAction() const
{
    return RoomFlag(u"useAction", FUseAction);
}

// Gathers message, settings and room state into plain values, so that DecideChatNotice needs no
// access to any of them.
TChatNotifyInput TChatPacketHandler::NotifyInput(bool groupMessage, const TChatData& message) const
{
    const QString& roomId = FChatStore.RoomID();
    TChatNotifyInput input;
    input.ChatType = static_cast<qint32>(message.ChatType);
    input.MessageType = message.MessageKind();
    input.SenderID = message.SenderId;
    input.StaffMsg = message.IsStaff();
    input.GrpMsg = groupMessage;
    input.HtmlText = message.IsHtml();
    input.Title = message.Title;
    input.Message = message.MessageText;
    input.MyUserID = FChatStore.UserID();
    IChatView* view = ChatWindow();
    // A bound view is not enough: its widget must also be the room's active window, or the message
    // is announced although the room is open.
    input.ViewIsActive =
        view && FRoomCache && view->Widget() == GetRoomActiveWindow(roomId, FRoomCache->ChatViews().Tile);
    const TPropertyMain& settings = Properties().Data.Main;
    input.Locked = settings.ScreenMode == LockedScreenMode;
    input.UseAlarm = settings.UseAlarm;
    input.UseAction = settings.UseAction;
    input.AlarmPopupMode = settings.AlarmPopupMode;
    input.AlarmPopupMsg = settings.AlarmPopupMsg;
    input.GrpMsgUseYn = settings.GrpMsgUseYn;
    input.KeywordHit = TextHasKeyword(message.MessageText, DispatchData().KeywordList);
    input.RoomUseNoti = UseNoti();
    input.RoomUseAction = UseAction();
    input.OnlyStaffMsg = FChatStore.IsOnlyStaffMsg();
    const TVqStringItem* entry = FRoomCache ? FRoomCache->RoomEntry(roomId) : nullptr;
    // -1 marks a room type that is not known, for want of a registry, an entry or the field.
    const qint32 roomType = entry ? entry->GetInt(u"room_type", -1) : -1;
    const TUserDirectory& directory = CoreUserDirectory();
    input.SenderDisplayName =
        GetRoomUserDisplayName(roomType, message.SenderId, message.SenderName, directory);
    // The directory is asked only when the room gives no name. If that finds none either, the name
    // stays empty and the popup uses its general title.
    if (input.SenderDisplayName.isEmpty())
        input.SenderDisplayName = GetUserNameOrDefault(message.SenderId, QString(), directory);
    return input;
}

void TChatPacketHandler::Notify(const TChatNotice& notice, const TChatData& message)
{
    // A store opened outside the registry (a tool's own) has nobody to tell.
    if (!FRoomCache)
        return;
    const TChatViewServices& views = FRoomCache->ChatViews();
    const QString& roomId = FChatStore.RoomID();
    // Until the popup and note windows are built, those notices are left out.
    const bool windows = views.NoticeWindows.IsBuilt();
    if (notice.DesktopPopup && windows)
        views.NoticeWindows.ShowChatPopup(
            TChatPopup{notice.Title, notice.Text, message.SenderId, roomId, notice.IsKeyword});
    // Flashing, blinking and sound do not depend on the notice windows, so they work before those
    // are built.
    if (notice.Alert)
        alertMainWindow();
    if (notice.GroupPopup && windows)
        views.NoticeWindows.ShowGroupChatPopup(
            TGroupChatPopup{message.SenderId, notice.GroupSenderName, notice.GroupMessage, roomId});
    if (notice.NoteWindow && windows)
        views.NoticeWindows.ViewMessage(message);
    if (notice.Blink)
        views.Notices.BlinkChatRoom(roomId);
    // The timer comes from the registry's shared notices, not from this room, so a burst spread
    // over several rooms is heard once.
    if (notice.Sound)
        playMessageSound(views.Notices.MessageSoundTimer());
}
