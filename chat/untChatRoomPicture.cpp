/*
 * Chooses a room's header picture by falling through a list of sources: a cached photo, a
 * composite of the members, then a fixed picture. A source that yields nothing hands over to the
 * next, so a missing photo is no error.
 */
#include "untChatRoomPicture.h"

#include "untListPictures.h"

#include <QPainter>

namespace {

constexpr int RoomPictureSize = 48;
// Indexes of the picture sets.
constexpr int HeaderMask = 4;
constexpr TCompositeLooks HeaderComposite{3, 1, 0, 0};

int defaultPicture(qint32 roomType)
{
    switch (roomType) {
    case 2:
    case 3:
    case 7:
        return 8;
    case 6:
        return 14;
    case 8:
        return 11;
    case 9:
        return 23;
    default:
        return 2;
    }
}

// A room of five or more other members shows the first four, rather than an empty square.
QImage memberComposite(const QString& memberIds)
{
    // Trimming also drops tabs at the ends, which would otherwise split into empty ids.
    const QString ids = memberIds.trimmed();
    if (ids.isEmpty())
        return GetProfileImage(2);
    QImage picture(RoomPictureSize, RoomPictureSize, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    QPainter canvas(&picture);
    DrawMemberComposite(canvas, ids.split(u'\t').mid(0, 4), picture.rect(), HeaderComposite);
    return picture;
}

} // namespace

QImage ChatRoomPicture(const TRoomPictureRequest& request, const TRoomPhotoLookup& lookup)
{
    QString key = request.Key;
    QString photoRoom;
    // A type 8 room ignores the given key and derives one from its id without the first four
    // characters: "STC_1234" becomes "#1234".
    if (request.RoomType == 8)
        key = u'#' + request.RoomID.mid(4);
    else if (request.RoomType == 7)
        photoRoom = request.RoomID;
    // An unset lookup counts as a cache miss.
    const QImage photo = !key.isEmpty() && lookup ? lookup(key, photoRoom) : QImage();
    if (!photo.isNull()) {
        const QPixmap shaped = MaskedPhoto(photo, HeaderMask);
        if (!shaped.isNull())
            return shaped.toImage();
    }
    if (request.RoomType == 1 && request.HasEntry)
        return memberComposite(request.MemberIds);
    return GetProfileImage(defaultPicture(request.RoomType));
}
