#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TMessengerClient;

// A request the main window's lists send. A wrapped body goes out as the
// request's "params"; an unwrapped one is the frame body as it stands.
struct TListRequest
{
    qint32 Ptg = 0;
    qint32 Ptc = 0;
    QByteArray Body;
    bool Wrapped = true;

    bool operator==(const TListRequest&) const = default;
};

using TListRequestSender = std::function<void(const TListRequest& request)>;

// Sends through the messenger's command sender; a request the core drops is logged there.
TListRequestSender MessengerRequestSender(TMessengerClient& messenger);

// The buddy menu's requests; the lists change with the server's answers.
TListRequest FavoriteRequest(const QString& myUserId, const QString& userId, bool favorite);
TListRequest HideBuddyRequest(const QString& myUserId, const QString& userId);
TListRequest BlockBuddyRequest(const QString& myUserId, const QString& userId);
// Unwrapped: "params" holds an array of one object.
TListRequest DeleteBuddyRequest(const QString& myUserId, const QString& userId, const QString& tel);
// A buddy dropped on a group.
TListRequest GroupUserAddRequest(const QString& myUserId, const QString& groupId, const QString& bid,
                                 const QString& buddyId);

// The room menu's requests.
// Turns the room's notifications off when its setting is 1, else on.
TListRequest RoomNotificationRequest(const QString& myUserId, const QString& roomId, qint32 useNoti);
TListRequest RoomExitRequest(const QString& myUserId, const QString& roomId);
TListRequest RoomReadRequest(const QString& myUserId, const QString& roomId);
