#include "untTestChat.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"
#include "untTestHttpServer.h"

#include <QUuid>

#include <algorithm>

namespace {

constexpr int DefaultLastCount = 30;
constexpr int MaxLastCount = 1000;
// Characters of a message that lists and pushes carry when the seed sets no "max_msg_size".
constexpr int DefaultMaxMessageSize = 30000;

QString newChatId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// What lists and pushes carry of a message's text: at most "max_msg_size"
// characters. A longer text is cut and marked "message_more"; a client asks for
// the whole of it on its own.
struct TShownText
{
    QString Text;
    bool More = false;
};

TShownText shownText(const TTestServerData& data, const TTestMessage& message)
{
    const int configured = StrToIntDef(data.ConfigValue(QStringLiteral("max_msg_size")), 0);
    const qsizetype limit = configured > 0 ? configured : DefaultMaxMessageSize;
    if (message.Message.size() <= limit)
        return {message.Message, false};
    QString text = message.Message.left(limit);
    if (text.back().isHighSurrogate())
        text.chop(1);
    return {text, true};
}

// A message as the history answer lists it (the names of the client's store).
TVqJson storedMessage(const TTestServerData& data, const TTestMessage& message)
{
    const TShownText shown = shownText(data, message);
    TVqJson object;
    object.Put("cId", QString::number(message.CId))
        .Put("chatId", message.ChatId)
        .Put("ownerId", message.SenderId)
        .Put("senderName", message.SenderName)
        .Put("chatType", message.ChatType)
        .Put("messageType", message.MessageType)
        .Put("message", shown.Text)
        .Put("title", message.Title)
        .Put("attachment", message.Attachment)
        .Put("reg_date", message.RegDate)
        .Put("staffMsg", BoolTo01(message.StaffMsg))
        .Put("message_more", BoolTo01(shown.More))
        .Put("txtType", QStringLiteral("0"));
    return object;
}

// A message as the new-message push carries it.
void putPushedMessage(TVqJson& target, const TTestServerData& data, const TTestRoom& room,
                      const TTestMessage& message)
{
    const TShownText shown = shownText(data, message);
    target.Put("roomId", room.RoomId)
        .Put("cId", QString::number(message.CId))
        .Put("chatId", message.ChatId)
        .Put("senderId", message.SenderId)
        .Put("senderName", message.SenderName)
        .Put("chatType", message.ChatType)
        .Put("messageType", message.MessageType)
        .Put("message", shown.Text)
        .Put("title", message.Title)
        .Put("attachment", message.Attachment)
        .Put("regDate", message.RegDate)
        .Put("staffMsg", BoolTo01(message.StaffMsg))
        .Put("message_more", BoolTo01(shown.More))
        .Put("txtType", QStringLiteral("0"))
        .Put("grpMsg", QStringLiteral("0"));
}

// The chat views read the message from the top level, the room list from "params":
// both carry it. It is written once and the text used twice.
QByteArray pushBody(const TTestServerData& data, const TTestRoom& room, const TTestMessage& message)
{
    TVqJson fields;
    putPushedMessage(fields, data, room, message);
    const QByteArray text = fields.ToUtf8();
    return text.left(text.size() - 1) + ",\"params\":" + text + '}';
}

// Messages after "lastcid"; a first load ("mode" "2") takes the newest "covl" instead.
QList<TTestMessage> historyPage(const TTestRoom& room, const TZOLPacket& packet)
{
    const qint64 lastCid = StrToInt64Def(packet.GetJsonParamValues("lastcid"), 0);
    if (lastCid <= 0 && packet.GetJsonParamValues("mode") == u"2") {
        const int count =
            std::clamp(StrToIntDef(packet.GetJsonParamValues("covl"), DefaultLastCount), 1, MaxLastCount);
        return room.Messages.mid(std::max<qsizetype>(0, room.Messages.size() - count));
    }
    QList<TTestMessage> page;
    for (const TTestMessage& message : room.Messages) {
        if (message.CId > lastCid)
            page.append(message);
    }
    return page;
}

void history(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), connection.UserId());
    if (!room) {
        connection.Send(PTC_IMS_CHAT_LIST, ErrorBody(QStringLiteral("room_not_exist")));
        return;
    }
    TVqJsonArray messages;
    for (const TTestMessage& message : historyPage(*room, packet))
        messages.Add(storedMessage(context.Data, message));
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("roomId", room->RoomId)
        .Put("count", messages.Count())
        .Put("params", messages);
    connection.Send(PTC_IMS_CHAT_LIST, body.ToUtf8());
}

TTestMessage newMessage(const TTestUser& sender, const TZOLPacket& packet)
{
    TTestMessage message;
    message.ChatId = packet.GetJsonParamValues("chatId");
    message.SenderId = sender.UserId;
    message.SenderName = packet.GetJsonParamValues("userName");
    message.ChatType = packet.GetJsonParamValues("chatType");
    message.MessageType = packet.GetJsonParamValues("messageType");
    message.Message = packet.GetJsonParamValues("message");
    message.Title = packet.GetJsonParamValues("title");
    message.Attachment = packet.GetJsonParamValues("attachment");
    message.RegDate = ServerDateNow();
    if (message.ChatId.isEmpty())
        message.ChatId = newChatId();
    if (message.SenderName.isEmpty())
        message.SenderName = sender.UserName;
    message.FillDefaults();
    return message;
}

QByteArray readPushBody(const TTestRoom& room, const QString& userId)
{
    const TTestReadMark mark = room.ReadMarks.value(userId);
    TVqJson params;
    params.Put("userId", userId)
        .Put("roomId", room.RoomId)
        .Put("start_cid", QStringLiteral("0"))
        .Put("start_chat_id", QString())
        .Put("last_read_cid", QString::number(mark.Cid))
        .Put("last_read_chat_id", mark.ChatId);
    TVqJson body;
    body.Put("roomId", room.RoomId).Put("params", params);
    return body.ToUtf8();
}

// The members count each message's readers from these marks, so every move reaches them.
void markRead(TTestContext& context, TTestRoom& room, const QString& userId, const TTestMessage& message)
{
    if (room.MarkRead(userId, message))
        context.Sessions.Push(room.Members, PTC_IMS_CHAT_RECV_READ, readPushBody(room, userId));
}

// Kept in the room and pushed to every member, the sender too. Writing reads
// what came before, so the sender's mark follows the message.
void deliver(TTestContext& context, TTestRoom& room, TTestMessage message)
{
    const TTestMessage& kept = room.Append(std::move(message));
    context.Sessions.Push(room.Members, PTC_IMS_CHAT_RECV_MSG, pushBody(context.Data, room, kept));
    markRead(context, room, kept.SenderId, kept);
}

// Only a refusal is answered; the message itself comes back to the sender as the push.
void sendMessage(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const QString roomId = packet.GetJsonParamValues("roomId");
    TTestRoom* room = context.Data.FindRoomOf(roomId, connection.UserId());
    if (!room) {
        TVqJson params;
        params.Put("roomId", roomId);
        connection.Send(PTC_IMS_CHAT_SEND_MSG, ErrorBody(QStringLiteral("room_not_exist"), params));
        return;
    }
    const QString chatId = packet.GetJsonParamValues("chatId");
    // A client resends what it buffered while reconnecting: keep and push a chat id once.
    if (!chatId.isEmpty() && room->HasChat(chatId))
        return;
    deliver(context, *room, newMessage(*context.Data.FindUser(connection.UserId()), packet));
}

// A member writes without a connection of its own, so tests and demos can make
// a room come alive ("roomid", "userid", "message").
TTestHttpResponse postMessage(TTestContext& context, const TTestHttpRequest& request)
{
    const TTestUser* sender = context.Data.FindUser(request.Field(QStringLiteral("userid")));
    TTestRoom* room =
        sender ? context.Data.FindRoomOf(request.Field(QStringLiteral("roomid")), sender->UserId) : nullptr;
    const QString text = request.Field(QStringLiteral("message"));
    if (!room || text.isEmpty())
        return JsonResult(QStringLiteral("fail"));
    TTestMessage message;
    message.ChatId = newChatId();
    message.SenderId = sender->UserId;
    message.SenderName = sender->UserName;
    message.Message = text;
    message.RegDate = ServerDateNow();
    message.FillDefaults();
    deliver(context, *room, std::move(message));
    return JsonResult(QStringLiteral("success"));
}

// The newest message at or below the cId; the newest of all without one.
const TTestMessage* readTarget(const TTestRoom& room, std::optional<qint64> cid)
{
    for (auto message = room.Messages.crbegin(); message != room.Messages.crend(); ++message) {
        if (!cid || message->CId <= *cid)
            return &*message;
    }
    return nullptr;
}

void readMark(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    const QString& userId = user->UserId;
    TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), userId);
    if (!room) {
        connection.Send(PTC_IMS_CHAT_READ, ErrorBody(QStringLiteral("room_not_exist")));
        return;
    }
    if (const TTestMessage* target = readTarget(*room, TryStrToInt64(packet.GetJsonParamValues("cid"))))
        markRead(context, *room, userId, *target);
    const TTestReadMark mark = room->ReadMarks.value(userId);
    TVqJson params;
    params.Put("roomId", room->RoomId)
        .Put("userId", userId)
        .Put("cid", QString::number(mark.Cid))
        .Put("chatId", mark.ChatId)
        .Put("unread_count", QString::number(room->Unread(userId)));
    TVqJson body;
    body.Put("result", QStringLiteral("success")).Put("roomId", room->RoomId).Put("params", params);
    connection.Send(PTC_IMS_CHAT_READ, body.ToUtf8());
}

// A member reads without a connection of its own ("roomid", "userid", and "cid"
// up to which; without it everything), so the other members' counts change.
TTestHttpResponse postRead(TTestContext& context, const TTestHttpRequest& request)
{
    const QString userId = request.Field(QStringLiteral("userid"));
    TTestRoom* room = context.Data.FindRoomOf(request.Field(QStringLiteral("roomid")), userId);
    const QString cidText = request.Field(QStringLiteral("cid"));
    const std::optional<qint64> cid = TryStrToInt64(cidText);
    const TTestMessage* target = room && (cid || cidText.isEmpty()) ? readTarget(*room, cid) : nullptr;
    if (!target)
        return JsonResult(QStringLiteral("fail"));
    markRead(context, *room, userId, *target);
    return JsonResult(QStringLiteral("success"));
}

// The whole text of one message, which lists and pushes may carry cut. The
// answer goes back to the window that asked, named by "callback".
void wholeMessage(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    TVqJson params;
    params.Put("callback", packet.GetJsonParamValues("callback"));
    const TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), connection.UserId());
    if (!room) {
        connection.Send(PTC_IMS_CHAT_GET_MSG, ErrorBody(QStringLiteral("room_not_exist"), params));
        return;
    }
    const TTestMessage* message = room->FindChat(packet.GetJsonParamValues("chatId"));
    if (!message) {
        connection.Send(PTC_IMS_CHAT_GET_MSG, ErrorBody(QStringLiteral("message_not_exist"), params));
        return;
    }
    params.Put("roomId", room->RoomId)
        .Put("chatId", message->ChatId)
        .Put("messageType", message->MessageType)
        .Put("message", message->Message)
        .Put("attachment", message->Attachment);
    TVqJson body;
    body.Put("result", QStringLiteral("success")).Put("roomId", room->RoomId).Put("params", params);
    connection.Send(PTC_IMS_CHAT_GET_MSG, body.ToUtf8());
}

// The room's notices, newest first: the chat view shows the first one.
void noticeList(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), connection.UserId());
    if (!room) {
        connection.Send(PTC_IMS_CHAT_ROOM_NOTICE_LIST, ErrorBody(QStringLiteral("room_not_exist")));
        return;
    }
    TVqJsonArray notices;
    for (auto notice = room->Notices.crbegin(); notice != room->Notices.crend(); ++notice) {
        const TTestMessage* message = room->FindChat(notice->ChatId);
        const TTestUser* owner = context.Data.FindUser(notice->OwnerId);
        const TShownText shown = shownText(context.Data, *message);
        notices.Add(TVqJson()
                        .Put("cId", QString::number(message->CId))
                        .Put("chatId", message->ChatId)
                        .Put("ownerId", notice->OwnerId)
                        .Put("ownerName", owner ? owner->UserName : QString())
                        .Put("messageType", message->MessageType)
                        .Put("message", shown.Text)
                        .Put("message_more", BoolTo01(shown.More))
                        .Put("title", message->Title)
                        .Put("attachment", message->Attachment)
                        .Put("reg_date", message->RegDate));
    }
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("roomId", room->RoomId)
        .Put("count", notices.Count())
        .Put("params", notices);
    connection.Send(PTC_IMS_CHAT_ROOM_NOTICE_LIST, body.ToUtf8());
}

} // namespace

void RegisterChatHandlers(TTestHandlerTable& table, TTestHttpRoutes& routes)
{
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/message"), postMessage);
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/read"), postRead);
    table.Register(PTC_IMS_CHAT_LIST, TTestAccess::SignedIn, history);
    table.Register(PTC_IMS_CHAT_SEND_MSG, TTestAccess::SignedIn, sendMessage);
    table.Register(PTC_IMS_CHAT_GET_MSG, TTestAccess::SignedIn, wholeMessage);
    table.Register(PTC_IMS_CHAT_READ, TTestAccess::SignedIn, readMark);
    table.Register(PTC_IMS_CHAT_ROOM_NOTICE_LIST, TTestAccess::SignedIn, noticeList);
}
