#include "untTestRooms.h"

#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untTestConnection.h"
#include "untTestContext.h"
#include "untTestHandlerTable.h"
#include "untTestHttpServer.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// A room without a name of its own is named after the other members.
QString displayName(TTestServerData& data, const TTestRoom& room, const QString& viewerId)
{
    if (!room.Name.isEmpty())
        return room.Name;
    QStringList names;
    for (const QString& member : room.Members) {
        const TTestUser* user = data.FindUser(member);
        if (user && (member != viewerId || room.Members.size() == 1))
            names.append(user->UserName);
    }
    return names.join(QStringLiteral(", "));
}

// The partner of a 1:1 room, the owner of a room with oneself, the group of a group room.
QString destUserId(const TTestRoom& room, const QString& viewerId)
{
    if (room.Type == u"0" || room.Type == u"5") {
        const auto partner = std::find_if(room.Members.cbegin(), room.Members.cend(),
                                          [&viewerId](const QString& member) { return member != viewerId; });
        return partner == room.Members.cend() ? viewerId : *partner;
    }
    if (room.Type == u"4")
        return room.OwnerId;
    if (room.Type == u"6")
        return room.GroupId;
    return QString();
}

// A 1:1 room tells the viewer whether they blocked the partner.
bool buddyBlocked(TTestServerData& data, const TTestRoom& room, const QString& viewerId)
{
    const TTestUser* viewer = data.FindUser(viewerId);
    return room.Type == u"0" && viewer && viewer->BlockedBuddies.contains(destUserId(room, viewerId));
}

QString lastActivity(const TTestRoom& room)
{
    const TTestMessage* last = room.LastMessage();
    return last ? last->RegDate : room.RegDate;
}

TVqJsonArray memberArray(TTestServerData& data, const TTestRoom& room)
{
    TVqJsonArray members;
    for (const QString& member : room.Members) {
        const TTestUser* user = data.FindUser(member);
        members.Add(TVqJson().Put("userid", member).Put("username", user ? user->UserName : QString()));
    }
    return members;
}

// The room as one member sees it.
void putRoomFields(TVqJson& target, TTestServerData& data, const TTestRoom& room, const QString& viewerId)
{
    const TTestMessage* last = room.LastMessage();
    const QString name = displayName(data, room, viewerId);
    const TTestUser* owner = data.FindUser(room.OwnerId);
    const QString ownerName = owner ? owner->UserName : QString();
    const QString userCount = QString::number(room.Members.size());
    const QString on = QStringLiteral("1");
    target.Put("roomId", room.RoomId)
        .Put("room_type", room.Type)
        .Put("room_name", name)
        .Put("roomName", name)
        .Put("title", last ? last->Title : QString())
        .Put("last_msg_id", last ? last->ChatId : QString())
        .Put("last_msg_date", last ? last->RegDate : QString())
        .Put("unread", QString::number(room.Unread(viewerId)))
        .Put("usercount", userCount)
        .Put("userCount", userCount)
        .Put("userCountOpenType", on)
        .Put("useNoti", BoolTo01(!room.Muted.contains(viewerId)))
        .Put("useAction", on)
        .Put("entered", BoolTo01(!room.NotEntered.contains(viewerId)))
        .Put("staff", BoolTo01(room.OwnerId == viewerId))
        .Put("ownerId", room.OwnerId)
        .Put("owner_name", ownerName)
        .Put("ownerNm", ownerName)
        .Put("dest_userid", destUserId(room, viewerId))
        .Put("buddy_blocked", BoolTo01(buddyBlocked(data, room, viewerId)))
        .Put("gId", room.GroupId)
        .Put("chnl_type", room.ChnlType)
        .Put("room_reg_date", room.RegDate)
        .Put("room_profile_image", QString())
        .Put("roomShortid", room.RoomId)
        .Put("enableWriteMsg", on)
        .Put("roomMember", memberArray(data, room));
}

// Members and read marks stand at the top level, the room's attributes in "params".
QByteArray roomInfoBody(TTestServerData& data, const TTestRoom& room, const QString& viewerId)
{
    TVqJsonArray users;
    TVqJsonArray readData;
    for (const QString& member : room.Members) {
        const TTestUser* user = data.FindUser(member);
        users.Add(TVqJson()
                      .Put("userId", member)
                      .Put("userName", user ? user->UserName : QString())
                      .Put("profile_subject", user ? user->ProfileSubject : QString())
                      .Put("staff", BoolTo01(member == room.OwnerId)));
        const TTestReadMark mark = room.ReadMarks.value(member);
        readData.Add(TVqJson()
                         .Put("userId", member)
                         .Put("start_cid", QStringLiteral("0"))
                         .Put("start_chat_id", QString())
                         .Put("last_read_cid", QString::number(mark.Cid))
                         .Put("last_read_chat_id", mark.ChatId));
    }
    TVqJson params;
    putRoomFields(params, data, room, viewerId);
    TVqJson body;
    body.Put("result", QStringLiteral("success"))
        .Put("roomId", room.RoomId)
        .Put("usercount", static_cast<qint32>(room.Members.size()))
        .Put("users", users)
        .Put("readdata", readData)
        .Put("params", params);
    return body.ToUtf8();
}

void roomList(TTestContext& context, TTestConnection& connection, const TZOLPacket&)
{
    QList<TTestRoom*> rooms = context.Data.RoomsOf(connection.UserId());
    std::stable_sort(rooms.begin(), rooms.end(), [](const TTestRoom* a, const TTestRoom* b) {
        return lastActivity(*a) > lastActivity(*b);
    });
    TVqJsonArray list;
    for (const TTestRoom* room : rooms) {
        TVqJson object;
        putRoomFields(object, context.Data, *room, connection.UserId());
        list.Add(object);
    }
    TVqJson body;
    body.Put("result", QStringLiteral("success")).Put("count", list.Count()).Put("params", list);
    connection.Send(PTC_IMS_CHATROOM_ROOM_LIST, body.ToUtf8());
}

void roomInfo(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), connection.UserId());
    connection.Send(PTC_IMS_CHATROOM_INFO, room ? roomInfoBody(context.Data, *room, connection.UserId())
                                                : ErrorBody(QStringLiteral("room_not_exist")));
}

// A room to create, or the reason it cannot be.
struct TRoomRequest
{
    TTestRoom Room;
    QString Refusal;
};

QString addGroupMembers(const TTestUser& creator, const QString& groupId, TTestRoom& room)
{
    const TTestGroup* group = creator.FindGroup(groupId);
    if (!group)
        return QStringLiteral("no_group");
    room.GroupId = groupId;
    if (room.Name.isEmpty())
        room.Name = group->Name;
    for (const QString& member : group->Members) {
        if (!room.HasMember(member))
            room.Members.append(member);
    }
    return QString();
}

QString addInvitedMembers(TTestServerData& data, const QString& inviteUser, TTestRoom& room)
{
    for (const QString& invited : inviteUser.split(u',', Qt::SkipEmptyParts)) {
        const QString userId = invited.trimmed();
        if (!data.FindUser(userId))
            return QStringLiteral("no_user");
        if (!room.HasMember(userId))
            room.Members.append(userId);
    }
    return QString();
}

TRoomRequest roomRequest(TTestServerData& data, const TTestUser& creator, const TZOLPacket& packet)
{
    TRoomRequest request;
    TTestRoom& room = request.Room;
    room.Type = packet.GetJsonParamValues("roomType").trimmed();
    room.Name = packet.GetJsonParamValues("roomName");
    room.OwnerId = creator.UserId;
    room.RegDate = ServerDateNow();
    room.Members = {creator.UserId};
    // A stock room keeps the id the chat view asks with, "STC_" and the stock code.
    const QString sendRoomId = packet.GetJsonParamValues("roomId");
    if (room.Type == u"8" && sendRoomId.startsWith(u"STC_"))
        room.RoomId = sendRoomId;
    request.Refusal = addInvitedMembers(data, packet.GetJsonParamValues("inviteUser"), room);
    if (request.Refusal.isEmpty() && room.Type == u"6")
        request.Refusal = addGroupMembers(creator, packet.GetJsonParamValues("gId"), room);
    const bool wrongSize =
        (room.Type == u"0" && room.Members.size() != 2) || (room.Type == u"4" && room.Members.size() != 1);
    if (request.Refusal.isEmpty() && (!TryStrToInt(room.Type) || wrongSize))
        request.Refusal = QStringLiteral("invalid");
    return request;
}

// One 1:1 room per pair, one room with oneself and one room per stock: asking
// again gives the same room.
TTestRoom* existingRoom(TTestServerData& data, const TTestRoom& wanted)
{
    if (!wanted.RoomId.isEmpty())
        return data.FindRoom(wanted.RoomId);
    if (wanted.Type != u"0" && wanted.Type != u"4")
        return nullptr;
    const QSet<QString> members(wanted.Members.cbegin(), wanted.Members.cend());
    for (TTestRoom* room : data.RoomsOf(wanted.OwnerId)) {
        if (room->Type == wanted.Type &&
            QSet<QString>(room->Members.cbegin(), room->Members.cend()) == members)
            return room;
    }
    return nullptr;
}

TTestRoom& keepRoom(TTestServerData& data, TTestRoom room)
{
    if (room.RoomId.isEmpty())
        return data.AddRoom(std::move(room));
    const QString roomId = room.RoomId;
    data.AddRoomWithId(std::move(room));
    return *data.FindRoom(roomId);
}

// Whoever asks for a stock room joins it, having missed nothing of what was written before.
void join(TTestRoom& room, const QString& userId)
{
    if (room.HasMember(userId))
        return;
    room.Members.append(userId);
    if (const TTestMessage* last = room.LastMessage())
        room.MarkRead(userId, *last);
}

// The other members learn of the room as if they had asked for its information.
void pushNewRoom(TTestContext& context, const TTestRoom& room)
{
    for (const QString& member : room.Members) {
        TTestConnection* connection = context.Sessions.ConnectionOf(member);
        if (member != room.OwnerId && connection)
            connection->Send(PTC_IMS_CHATROOM_INFO, roomInfoBody(context.Data, room, member));
    }
}

// How the server treats room-create requests, as "/test/roomcreate" set it.
struct TCreateSwitch
{
    enum class TMode
    {
        Answer,
        Refuse,
        Silent
    };

    TMode Mode = TMode::Answer;
    QString Reason;
};

void createRoom(const TCreateSwitch& createSwitch, TTestContext& context, TTestConnection& connection,
                const TZOLPacket& packet)
{
    if (createSwitch.Mode == TCreateSwitch::TMode::Silent)
        return;
    const QString sendRoomId = packet.GetJsonParamValues("roomId");
    const TTestUser* creator = context.Data.FindUser(connection.UserId());
    TRoomRequest request = roomRequest(context.Data, *creator, packet);
    if (createSwitch.Mode == TCreateSwitch::TMode::Refuse)
        request.Refusal = createSwitch.Reason;
    if (!request.Refusal.isEmpty()) {
        TVqJson params;
        params.Put("roomId", sendRoomId);
        connection.Send(PTC_IMS_CHATROOM_CREATE, ErrorBody(request.Refusal, params));
        return;
    }
    TTestRoom* room = existingRoom(context.Data, request.Room);
    const bool isNew = !room;
    if (isNew)
        room = &keepRoom(context.Data, std::move(request.Room));
    else
        join(*room, creator->UserId);
    TVqJson params;
    putRoomFields(params, context.Data, *room, connection.UserId());
    params.Put("sendRoomId", sendRoomId).Put("roomType", room->Type);
    TVqJson body;
    body.Put("result", QStringLiteral("success")).Put("roomId", room->RoomId).Put("params", params);
    connection.Send(PTC_IMS_CHATROOM_CREATE, body.ToUtf8());
    if (isNew)
        pushNewRoom(context, *room);
}

TTestHttpResponse setCreateSwitch(TCreateSwitch& createSwitch, const TTestHttpRequest& request)
{
    static const QHash<QString, TCreateSwitch::TMode> modes{
        {QStringLiteral("answer"), TCreateSwitch::TMode::Answer},
        {QStringLiteral("refuse"), TCreateSwitch::TMode::Refuse},
        {QStringLiteral("silent"), TCreateSwitch::TMode::Silent},
    };
    const auto mode = modes.constFind(request.Field(QStringLiteral("mode")));
    if (mode == modes.constEnd())
        return JsonResult(QStringLiteral("fail"));
    createSwitch.Mode = mode.value();
    createSwitch.Reason = request.Field(QStringLiteral("reason"));
    if (createSwitch.Reason.isEmpty())
        createSwitch.Reason = QStringLiteral("not_allowed");
    return JsonResult(QStringLiteral("success"));
}

// The client applies the answer whatever its result, so a refusal names no room.
void notiConfig(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    TTestRoom* room = context.Data.FindRoomOf(packet.GetJsonParamValues("roomId"), user->UserId);
    const QString useNoti = packet.GetJsonParamValues("useNoti");
    if (!room || (useNoti != u"0" && useNoti != u"1")) {
        connection.Send(PTC_IMS_CHATROOM_NOTI_CONFIG,
                        ErrorBody(room ? QStringLiteral("invalid") : QStringLiteral("room_not_exist")));
        return;
    }
    if (useNoti == u"0")
        room->Muted.insert(user->UserId);
    else
        room->Muted.remove(user->UserId);
    TVqJson params;
    params.Put("roomId", room->RoomId)
        .Put("userId", user->UserId)
        .Put("useNoti", useNoti)
        .Put("useAction", QStringLiteral("1")); // no setting of its own: on, as the room list shows it
    connection.Send(PTC_IMS_CHATROOM_NOTI_CONFIG, ResultBody(QStringLiteral("success"), params));
}

// Leaving is one's own; the members who stay learn of it.
void exitRoom(TTestContext& context, TTestConnection& connection, const TZOLPacket& packet)
{
    const TTestUser* user = OwnUser(context, connection, packet);
    if (!user)
        return;
    const QString roomId = packet.GetJsonParamValues("roomId");
    const QString exitUserId = packet.GetJsonParamValues("exitUserId");
    TVqJson params;
    params.Put("roomId", roomId).Put("userId", user->UserId).Put("exitUserId", exitUserId);
    TTestRoom* room = context.Data.FindRoomOf(roomId, user->UserId);
    if (exitUserId != user->UserId || !room) {
        connection.Send(
            PTC_IMS_CHATROOM_EXIT,
            ErrorBody(room ? QStringLiteral("not_allowed") : QStringLiteral("room_not_exist"), params));
        return;
    }
    room->RemoveMember(user->UserId);
    connection.Send(PTC_IMS_CHATROOM_EXIT, ResultBody(QStringLiteral("success"), params));
    TVqJson left;
    left.Put("roomId", room->RoomId).Put("exitUserId", user->UserId);
    TVqJson push;
    push.Put("roomId", room->RoomId).Put("params", left);
    context.Sessions.Push(room->Members, PTC_IMS_CHATROOM_RECV_EXIT, push.ToUtf8());
}

} // namespace

void RegisterRoomHandlers(TTestHandlerTable& table, TTestHttpRoutes& routes)
{
    const auto createSwitch = std::make_shared<TCreateSwitch>();
    table.Register(PTC_IMS_CHATROOM_ROOM_LIST, TTestAccess::SignedIn, roomList);
    table.Register(PTC_IMS_CHATROOM_INFO, TTestAccess::SignedIn, roomInfo);
    table.Register(
        PTC_IMS_CHATROOM_CREATE, TTestAccess::SignedIn,
        [createSwitch](TTestContext& context, TTestConnection& connection, const TZOLPacket& packet) {
            createRoom(*createSwitch, context, connection, packet);
        });
    routes.Register(QStringLiteral("POST"), QStringLiteral("/test/roomcreate"),
                    [createSwitch](TTestContext&, const TTestHttpRequest& request) {
                        return setCreateSwitch(*createSwitch, request);
                    });
    table.Register(PTC_IMS_CHATROOM_NOTI_CONFIG, TTestAccess::SignedIn, notiConfig);
    table.Register(PTC_IMS_CHATROOM_EXIT, TTestAccess::SignedIn, exitRoom);
}
