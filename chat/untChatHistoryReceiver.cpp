/*
 * Turns server packets and program events into changes of the chat view. The history list and the
 * read marks are driven directly, while bars, toasts and pictures go through hooks the host may
 * leave empty. OnChatPacket takes the codes tied to the room's store; OnPacket takes broadcasts,
 * whose handlers first match the packet to the bound room, its partner or its temporary id. A
 * history answer reloads the list, sends the read mark and requests the notices, whose answer
 * returns through OnChatPacket. OnChatMessage filters a new message before it enters the list, and
 * OnMessage remembers across a disconnect whether input was enabled.
 */
#include "untChatHistoryReceiver.h"

#include "VqList.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untChatData.h"
#include "untChatHandler.h"
#include "untChatHistory.h"
#include "untChatJson.h"
#include "untChatReadMarks.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untMainHandler.h"
#include "untTypes.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <exception>
#include <utility>

namespace {

// Reads from the packet's top level, where result and reason stand; GetJsonParamValues reads the
// params below it.
QString topText(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

// Tells a missing field from an empty one, so RoomInfo leaves the shown value alone when the
// server did not send the field.
bool hasParam(const TZOLPacket& packet, std::string_view name)
{
    const TJsonValue* params = packet.JsonParam();
    return params && JsonFindMember(*params, name);
}

} // namespace

TChatHistoryReceiver::TChatHistoryReceiver(TChatRoomState& state, TChatRoomHandler& rooms,
                                           TChatHistory& history, TChatReadMarks& readMarks)
    : FState(state), FRooms(rooms), FHistory(history), FReadMarks(readMarks)
{
}

// ---- the room's store ----

void TChatHistoryReceiver::OnChatPacket(const TZOLPacket& packet)
{
    switch (packet.PTC()) {
    case PTC_IMS_CHATROOM_INFO:
        RoomInfo(packet);
        // The broadcasts leave this code to the store, so the partner's state is read here.
        return PartnerState();
    case PTC_IMS_CHATROOM_RECV_ROOMCLEAR:
        return FHistory.LoadChatData();
    case PTC_IMS_CHAT_LIST:
        return HistoryAnswer(packet);
    case PTC_IMS_CHAT_RECALLMSG:
        return Toast(packet.IsSuccess() ? QStringLiteral("메시지 회수 요청이 완료되었습니다.")
                                        : QStringLiteral("메시지 회수 요청이 실패하였습니다."));
    case PTC_IMS_CHAT_RECV_RECALLMSG: {
        // Without the ServerConfig hook this is false and the recalled message leaves the list.
        const bool keepRecalled =
            FState.Hooks().ServerConfig && FState.Hooks().ServerConfig(QStringLiteral("colct_noti")) == u"1";
        return FHistory.RecallMessage(packet.GetJsonParamValues("chatId"), keepRecalled);
    }
    case PTC_IMS_CHAT_RECV_BLINDMSG:
        return FHistory.BlindMessage(packet.GetJsonParamValues("chatId"));
    case PTC_IMS_CHAT_NOTICE_ADD_RECV:
    case PTC_IMS_CHAT_NOTICE_DELETE_RECV:
        // A notice change is not applied from the packet: the list is requested again and
        // NoticeList shows the answer.
        return RequestNoticeList();
    case PTC_IMS_CHAT_ROOM_NOTICE_LIST:
        return NoticeList(packet);
    default:
        return;
    }
}

void TChatHistoryReceiver::RoomInfo(const TZOLPacket& packet)
{
    if (FHooks.RefreshRoomPicture)
        FHooks.RefreshRoomPicture(FState.GetFirstUser());
    if (hasParam(packet, "roomStatus")) {
        CallHook(FState.Hooks().ShowRoomStatus, packet.GetJsonParamValues("roomStatus"));
        Relayout();
    }
    const qint32 roomType = FState.RoomType();
    if (IsChannelRoomType(roomType) && hasParam(packet, "ownerNm"))
        CallHook(FHooks.ShowLeader, QStringLiteral("방장·") + packet.GetJsonParamValues("ownerNm"));
}

void TChatHistoryReceiver::HistoryAnswer(const TZOLPacket& packet)
{
    // Comes first, so the loading display ends even if reading the store fails.
    if (FState.Hooks().StopLoading)
        FState.Hooks().StopLoading();
    qint64 lastCid = 0;
    try {
        if (TChatHandler* store = FState.ChatHandler())
            lastCid = store->GetDBLastCID();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("chat history of room ") + FState.RoomID(), error);
    }
    // With nothing stored after the last message read, a marker would stand at the very bottom, so
    // the position is dropped. Example: last read 200 and newest stored 200 clears it; newest
    // stored 205 keeps it. This has to precede LoadChatData, which places the marker. After a
    // failed read lastCid is still 0 and the position is cleared too.
    if (lastCid <= FState.LastPointCid())
        FState.SetLastPointCid(0);
    FHistory.LoadChatData();
    // Follows the reload, because the mark is taken from the last message in the list.
    SendReadMark();
    const TJsonValue* body = packet.Json().JSON();
    // The answer brought no messages, yet the room still counts some as unread: the room as a
    // whole is marked read.
    if (ChatJsonInt64(body ? JsonFindMember(*body, "count") : nullptr) == 0 &&
        FRooms.RoomUnreadCount(FState.RoomID()) > 0)
        FReadMarks.SendRoomReadMark();
    RequestNoticeList();
    if (FHistory.IsEmpty() && FHooks.ShowChatEmpty)
        FHooks.ShowChatEmpty();
}

void TChatHistoryReceiver::OnChatMessage(std::shared_ptr<const TChatData> message)
{
    // Done before the checks below, so the store learns the file path even when the list already
    // holds the message.
    message = WithOwnFile(std::move(message));
    const TChatData& data = *message;
    if (FHistory.HoldsNewest(data))
        return;
    // A message dropped here or by the next check gets no read mark, and its action line is not
    // carried out.
    if (FState.IsOnlyStaffMsg() && !data.IsStaff())
        return;
    const qint32 chatType = static_cast<qint32>(data.ChatType);
    if (!FState.IsShowEnterMsg() && chatType >= 1 && chatType <= 3)
        return;
    const qint32 kind = data.MessageKind();
    if (FState.RoomType() == 8 && (kind == 52 || kind == 53)) {
        // Never shown, yet the newest message of the room: marked read, or the
        // room would count it unread while the user looks at it.
        FReadMarks.SendReadMark(&data);
        return;
    }
    // The pointer is copied, not moved: data refers into the message and is read again below.
    FHistory.InsertChatData(message, true);
    SendReadMark();
    // The embedded frame does not flash the taskbar; a chat window does so while it is not in
    // front.
    if (FState.Host() == TChatHost::Window && !FReadMarks.IsInFront() && FHooks.FlashTaskbar)
        FHooks.FlashTaskbar();
    if (data.MessageType == TMessageType::ActionLine)
        ActionLine(data.SenderId, data.SenderName, data.Attachment());
}

// The user's own file message opens from the file uploaded, not from a download.
std::shared_ptr<const TChatData> TChatHistoryReceiver::WithOwnFile(std::shared_ptr<const TChatData> message)
{
    if (message->MessageType != TMessageType::File || message->SenderId != FRooms.UserID() ||
        !FHooks.UploadedFile)
        return message;
    const QString file = FHooks.UploadedFile(message->ChatID);
    if (file.isEmpty())
        return message;
    // The store gets the path as well, so a later reload from it can find the file.
    if (TChatHandler* store = FState.ChatHandler())
        store->SetSaveFile(message->ChatID, file);
    // The incoming message is const and may be shared, so the path goes into a copy.
    auto own = std::make_shared<TChatData>(*message);
    own->SaveFile = file;
    return own;
}

// An action line's attachment that is no JSON object, or names nothing known, does nothing.
void TChatHistoryReceiver::ActionLine(const QString& senderId, const QString& senderName,
                                      const QString& attachment)
{
    const QString text = attachment.trimmed();
    if (text.isEmpty())
        return;
    // object points into the parser's tree, so reader has to live until the last use of object.
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(text);
    const TJsonValue* object = reader->JSON();
    if (!object || !object->IsObject())
        return;
    const QString action = JsonObjectValue(object, "action");
    const QString code = JsonObjectValue(object, "code");
    if (action == u"0") {
        CallHook(FHooks.Shake);
    } else if (code == u"voice") {
        // The hook gets the whole attachment text, not just the code. The layout is redone
        // afterwards because the status display can change the room left for the list.
        CallHook(FHooks.ShowVoiceStatus, text);
        Relayout();
    } else if (code == u"point_send_ok" || action == u"point_send_ok") {
        CallHook(FHooks.Shake);
        // The name and the amount come from other users: they go into the toast's HTML as text.
        const QString html =
            QStringLiteral("<b>%1</b>님께서<br><b>%2골드</b>를 선물하셨습니다.")
                .arg(senderName.toHtmlEscaped(), JsonObjectValue(object, "point").toHtmlEscaped());
        // The name and amount were filled in by one arg call, so a "%2" inside a user's name stays
        // text and is not replaced by the amount.
        CallHook(FHooks.ShowGiftToast, senderId, html, GiftToastMs);
        CallHook(FState.Hooks().RequestRoomPoint);
    }
}

void TChatHistoryReceiver::NoticeList(const TZOLPacket& packet)
{
    // The view may have taken another room since it asked, so an answer for a different room is
    // ignored.
    if (!packet.IsSuccess() || FState.RoomID().isEmpty() || topText(packet, "roomId") != FState.RoomID())
        return;
    const TJsonValue* notices = packet.JsonParamArray();
    // Null when there are no notices, and the hook is still called with it. Otherwise it points
    // into the packet and holds only as long as the packet does.
    const TJsonValue* first = notices && !notices->Empty() ? &(*notices)[0] : nullptr;
    CallHook(FHooks.ShowNotice, first);
}

// ---- the broadcasts ----

void TChatHistoryReceiver::OnPacket(const TZOLPacket& packet)
{
    switch (packet.PTC()) {
    case PTC_IMS_ADDRESS_BLOCK:
        return BlockAnswer(packet);
    case PTC_IMS_ADDRESS_ADDBUDDY:
        return BuddyAdded(packet);
    case PTC_IMS_CHATROOM_CREATE:
    case PTC_IMS_CHAT_SEND_MSG:
        return RoomRefused(packet);
    case PTC_IMS_CHATROOM_NOTI_CONFIG:
        if (IsRoomParam(packet))
            CallHook(FState.Hooks().ShowAlarmState, packet.GetJsonParamValues("useNoti"));
        return;
    case PTC_IMS_CHATROOM_RECV_VOICE_LISTENER:
        if (IsRoomParam(packet))
            CallHook(FHooks.ShowVoiceCount,
                     QStringLiteral("%1/%2").arg(packet.GetJsonParamValues("userCount"),
                                                 packet.GetJsonParamValues("maxUser")));
        return;
    case PTC_IMS_CHAT_ACTION:
        return RoomAction(packet);
    case PTC_IMS_CHAT_REPORTMSG:
        if (packet.IsSuccess() && IsRoomParam(packet))
            Toast(QStringLiteral("신고처리가 완료되었습니다."));
        return;
    case PTC_IMS_CHAT_NOTICE_ADD:
        return NoticeAdded(packet);
    case PTC_IMS_CHANNEL_MEMO_COUNT:
        if (IsRoomParam(packet))
            CallHook(FHooks.ShowMemoCount, packet.GetJsonParamValues("count"));
        return;
    case PTC_IMS_CHANNEL_MEMO_UPDATE:
        if (IsRoomParam(packet))
            CallHook(FState.Hooks().LoadMemoCount);
        return;
    default:
        return;
    }
}

void TChatHistoryReceiver::BlockAnswer(const TZOLPacket& packet)
{
    const TVqStringItem* entry = FRooms.RoomEntry(FState.RoomID());
    // Applies to rooms of type 0, and only when the blocked user is this room's partner.
    if (FState.RoomType() != 0 || !entry || !packet.IsSuccess() ||
        packet.GetJsonParamValues("users") != entry->GetValues(u"dest_userid"))
        return;
    const bool blocked = packet.GetJsonParamValues("mode") == u"1";
    // Stored in the room entry, where PartnerState reads it at the next room info.
    FRooms.SetRoomValue(FState.RoomID(), QStringLiteral("buddy_blocked"),
                        blocked ? QStringLiteral("1") : QStringLiteral("0"));
    ShowBlocked(blocked);
    // Unblocking leaves the friend bar as it is; blocking brings it up.
    if (!blocked)
        return;
    CallHook(FHooks.ShowFriendBar, true);
    Relayout();
}

void TChatHistoryReceiver::BuddyAdded(const TZOLPacket& packet)
{
    const TVqStringItem* entry = FRooms.RoomEntry(FState.RoomID());
    const QString partner = entry ? entry->GetValues(u"dest_userid") : QString();
    // The test for an empty partner matters: a packet without userId would otherwise match a room
    // without a partner.
    if (!packet.IsSuccess() || partner.isEmpty() || partner != packet.GetJsonParamValues("userId"))
        return;
    FRooms.SetRoomValue(FState.RoomID(), QStringLiteral("buddy_blocked"), QStringLiteral("0"));
    CallHook(FHooks.ShowFriendBar, false);
    Relayout();
}

void TChatHistoryReceiver::PartnerState()
{
    const TVqStringItem* entry = FRooms.RoomEntry(FState.RoomID());
    const QString partner = entry ? entry->GetValues(u"dest_userid") : QString();
    if (FState.RoomType() != 0 || partner.isEmpty() || partner == FRooms.UserID())
        return;
    // A partner that is not empty implies that entry is not null.
    ShowBlocked(entry->GetValues(u"buddy_blocked") == u"1");
    // The bar shows when the directory has no username for the partner. Without a directory it is
    // left unchanged.
    if (const TUserDirectory& directory = FState.Hooks().Directory)
        CallHook(FHooks.ShowFriendBar, !directory(partner, "username").has_value());
    Relayout();
}

// Button and state change together, so the controls drawn from the state agree with the button.
void TChatHistoryReceiver::ShowBlocked(bool blocked)
{
    CallHook(FHooks.ShowBlockButton, blocked);
    FState.SetBlockedState(blocked);
}

void TChatHistoryReceiver::RoomRefused(const TZOLPacket& packet)
{
    const QString tempRoomId = FState.TempRoomID();
    // A view without a temporary room id is not waiting for a room to be made, so such errors
    // don't concern it.
    if (tempRoomId.isEmpty() || topText(packet, "result") != u"error" ||
        packet.GetJsonParamValues("roomId") != tempRoomId)
        return;
    const QString text = topText(packet, "reason") == u"no_user"
                             ? QStringLiteral("존재하지 않는 사용자입니다.")
                             : QStringLiteral("대화방을 생성할 수 없습니다.");
    // Kept as the last step: the hook may dispose of the view, so no member is touched after it.
    CallHook(FHooks.CloseWithToast, text, ToastMs);
}

void TChatHistoryReceiver::RoomAction(const TZOLPacket& packet)
{
    const QString action = packet.GetJsonParamValues("action");
    if (!IsRoomParam(packet))
        return;
    if (action == u"voice") {
        // Any value other than "1" ends the cast, with user and device passed empty.
        if (packet.GetJsonParamValues("value") == u"1")
            CallHook(FHooks.ShowVoiceCast, true, packet.GetJsonParamValues("userId"),
                     packet.GetJsonParamValues("device"));
        else
            CallHook(FHooks.ShowVoiceCast, false, QString(), QString());
        return;
    }
    if (action != u"0")
        return;
    const QString result = topText(packet, "result");
    if (result == u"success") {
        CallHook(FHooks.Shake);
        // Empty for type 0. Elsewhere an actionCount of 2 and a maxActionCount of 5 give "2/5".
        const QString counter =
            FState.RoomType() == 0 ? QString()
                                   : QStringLiteral("%1/%2").arg(packet.GetJsonParamValues("actionCount"),
                                                                 packet.GetJsonParamValues("maxActionCount"));
        CallHook(FHooks.ShowShakeToast, counter, QStringLiteral("방을 흔들었습니다."), ToastMs);
    } else if (result == u"action_count_zero") {
        Toast(QStringLiteral("흔들기 횟수를 모두 사용하였습니다."), ShakeCountZeroToastMs);
    }
}

void TChatHistoryReceiver::NoticeAdded(const TZOLPacket& packet)
{
    // The embedded frame shows no toast here; its notices are still updated by the list request.
    if (FState.Host() == TChatHost::Frame || !IsRoomParam(packet))
        return;
    const QString result = topText(packet, "result");
    if (result == u"success")
        Toast(QStringLiteral("공지등록이 완료되었습니다."));
    else if (result == u"exists")
        Toast(QStringLiteral("이미 공지로 등록된 글입니다."));
}

// ---- program events ----

void TChatHistoryReceiver::OnMessage(int event, const QString& dataStr)
{
    switch (event) {
    case EventLoginResult:
        // The status is 0 while connected, 1 if input was enabled at the disconnect and 2 if it
        // was already disabled. Login re-enables input for 1, so a box disabled for another reason
        // stays disabled.
        if (FCurrentInputStatus == 1)
            CallHook(FHooks.EnableChatControl);
        FCurrentInputStatus = 0;
        return;
    case EventDisconnected:
        // A second disconnect must not ask again: input is off by then, and recording 2 would keep
        // the next login from enabling it.
        if (FCurrentInputStatus != 0)
            return;
        FCurrentInputStatus = !FHooks.IsInputEnabled || FHooks.IsInputEnabled() ? 1 : 2;
        CallHook(FHooks.DisableInput);
        return;
    case EventRoomPhoto:
        // The room id is compared without its first four characters: with "abcd17" the event text
        // "17" matches.
        if (FState.RoomType() == 8 && !dataStr.isEmpty() && FState.RoomID().mid(4) == dataStr)
            CallHook(FHooks.RefreshRoomPicture, u'#' + dataStr);
        return;
    case EventCompositePhoto: {
        const qsizetype tab = dataStr.indexOf(u'\t');
        // The text before the tab is looked up among the gift users; data without a tab is
        // ignored.
        if (tab >= 0 && FHooks.GiftUsers && FHooks.GiftUsers().contains(dataStr.left(tab)))
            CallHook(FHooks.RefreshGiftUsers);
        return;
    }
    case EventUserPhoto: {
        const TVqStringItem* entry = FRooms.RoomEntry(FState.RoomID());
        const QString picture = entry ? entry->GetValues(u"room_profile_image") : QString();
        // A room without a picture is left out, or a bare "@" would match it.
        if (!picture.isEmpty() && dataStr == u'@' + picture)
            CallHook(FHooks.RefreshRoomPicture, dataStr);
        return;
    }
    default:
        return;
    }
}

// ---- read marks and notices ----

void TChatHistoryReceiver::SendReadMark()
{
    FReadMarks.SendReadMark(FHistory.LastMessage());
}

void TChatHistoryReceiver::RequestNoticeList()
{
    // Without a room or a way to send there is no request, and the notice shown stays.
    if (FState.RoomID().isEmpty() || !FState.Hooks().SendCommand)
        return;
    FState.Hooks().SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_ROOM_NOTICE_LIST,
                               TVqJson()
                                   .Put("userId", FRooms.UserID())
                                   .Put("roomId", FState.RoomID())
                                   .Put("mode", QStringLiteral("1"))
                                   .ToUtf8());
}

// ---- helpers ----

bool TChatHistoryReceiver::IsRoomParam(const TZOLPacket& packet) const
{
    // The first test keeps a view without a room from matching packets that carry no roomId, where
    // both sides would be empty.
    return !FState.RoomID().isEmpty() && packet.GetJsonParamValues("roomId") == FState.RoomID();
}

void TChatHistoryReceiver::Toast(const QString& text, int ms) const
{
    CallHook(FHooks.Toast, text, ms);
}

void TChatHistoryReceiver::Relayout() const
{
    CallHook(FHooks.RelayoutList);
}
