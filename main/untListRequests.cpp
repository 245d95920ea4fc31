/*
 * Builds the main window's list requests as plain values: a group code, a command code and a JSON
 * body. Nothing is sent until a TListRequestSender gets the value, so building and sending stay
 * separate and requests can be compared. Except for the delete request, all bodies are marked as
 * wrapped.
 */
#include "untListRequests.h"

#include "ZOLPacketCodes.h"
#include "untMessengerClient.h"
#include "untVqJSON.h"

namespace {

TListRequest request(qint32 ptg, qint32 ptc, const TVqJson& body, bool wrapped = true)
{
    return {ptg, ptc, body.ToUtf8(), wrapped};
}

// Shared by the favourite, hide and block requests, which differ only in command and mode: "1"
// turns the state on, "0" off. Only FavoriteRequest can ask for "0".
TListRequest buddyMode(qint32 ptc, const QString& myUserId, const QString& userId, bool on)
{
    return request(PTG_IMS_ADDRESS, ptc,
                   TVqJson()
                       .Put("userId", myUserId)
                       .Put("users", userId)
                       .Put("mode", on ? QStringLiteral("1") : QStringLiteral("0")));
}

} // namespace

TListRequestSender MessengerRequestSender(TMessengerClient& messenger)
{
    // The sender holds a reference to the messenger, not a copy, so the messenger must outlive it.
    return [&messenger](const TListRequest& request) {
        if (request.Wrapped)
            messenger.SendCommand(request.Ptg, request.Ptc, request.Body);
        else
            messenger.SendCommandJson(request.Ptg, request.Ptc, request.Body);
    };
}

TListRequest FavoriteRequest(const QString& myUserId, const QString& userId, bool favorite)
{
    return buddyMode(PTC_IMS_ADDRESS_FAVORITE, myUserId, userId, favorite);
}

TListRequest HideBuddyRequest(const QString& myUserId, const QString& userId)
{
    return buddyMode(PTC_IMS_ADDRESS_HIDDEN, myUserId, userId, true);
}

TListRequest BlockBuddyRequest(const QString& myUserId, const QString& userId)
{
    return buddyMode(PTC_IMS_ADDRESS_BLOCK, myUserId, userId, true);
}

TListRequest DeleteBuddyRequest(const QString& myUserId, const QString& userId, const QString& tel)
{
    TVqJson buddy;
    buddy.Put("buddy_id", userId).Put("tel", tel);
    // This body brings its own "params" array beside "userId", so it is sent unwrapped; wrapping
    // would put it inside another "params".
    return request(PTG_IMS_ADDRESS, PTC_IMS_ADDRESS_DELETE,
                   TVqJson().Put("userId", myUserId).Put("params", TVqJsonArray().Add(buddy)), false);
}

TListRequest GroupUserAddRequest(const QString& myUserId, const QString& groupId, const QString& bid,
                                 const QString& buddyId)
{
    return request(
        PTG_IMS_GROUP, PTC_IMS_GROUP_USER_ADD,
        TVqJson().Put("userId", myUserId).Put("gId", groupId).Put("bId", bid).Put("buddyId", buddyId));
}

// useNoti is the current setting and the body carries the opposite: 1 sends "0", 0 sends "1". Any
// other value also sends "1".
TListRequest RoomNotificationRequest(const QString& myUserId, const QString& roomId, qint32 useNoti)
{
    return request(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_NOTI_CONFIG,
                   TVqJson()
                       .Put("userId", myUserId)
                       .Put("roomId", roomId)
                       .Put("useNoti", useNoti == 1 ? QStringLiteral("0") : QStringLiteral("1"))
                       .Put("deviceType", QStringLiteral("PC")));
}

TListRequest RoomExitRequest(const QString& myUserId, const QString& roomId)
{
    // The user is both the sender and the one who exits, so the same id goes in twice.
    return request(PTG_IMS_CHATROOM, PTC_IMS_CHATROOM_EXIT,
                   TVqJson().Put("userId", myUserId).Put("roomId", roomId).Put("exitUserId", myUserId));
}

TListRequest RoomReadRequest(const QString& myUserId, const QString& roomId)
{
    return request(PTG_IMS_CHAT, PTC_IMS_CHAT_READ, TVqJson().Put("userId", myUserId).Put("roomId", roomId));
}
