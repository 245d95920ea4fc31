#pragma once

#include <QImage>
#include <QString>

#include <functional>

// What a chat view's header picture is made of.
struct TRoomPictureRequest
{
    qint32 RoomType = -1;
    QString RoomID;
    // A user id, or a photo key ("@" + a channel's profile picture); empty for none.
    QString Key;
    // The room is in the room registry (group rooms then show their members).
    bool HasEntry = false;
    // The other members' ids, tab-separated.
    QString MemberIds;
};

// The photo the cache holds for a key, in a room or none; null while it has none.
using TRoomPhotoLookup = std::function<QImage(const QString& key, const QString& roomId)>;

// The 48-pixel picture at the left of a chat view's header: the photo of the
// key in the header's shape when the cache has it (a stock room always asks
// for its stock's picture), else for a group room the photos of up to four
// members in one square, else the picture of the room type.
QImage ChatRoomPicture(const TRoomPictureRequest& request, const TRoomPhotoLookup& lookup);
