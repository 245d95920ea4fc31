/*
 * Turns chat rooms and chat messages into JSON, with picture addresses built on the download
 * address that the caller passes in. ChannelRoomListJson filters the room list and writes each
 * room through PutChannelRoom, which reads its fields through a callback and so does not depend on
 * where they come from. TimelineMessageJson joins one packet with the list entry of its room, and
 * gives nothing when the packet does not belong in the timeline.
 */
#include "untChannelRoomJson.h"

#include "VqList.h"
#include "untStockMarks.h"
#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

QString urlEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString entryField(const TVqStringItem& entry, std::string_view name)
{
    return entry.GetValues(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

QString packetField(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

// "오전 9:05" for a time of today, else the day.
QString chatRegDate(const QString& regDate, const QDateTime& now)
{
    QDateTime at = QDateTime::fromString(regDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        at = QDateTime::fromString(regDate, Qt::ISODate);
    if (!at.isValid())
        return regDate;
    if (at.date() != now.date())
        return at.toString(QStringLiteral("yyyy-MM-dd"));
    const int hour = at.time().hour();
    // Twelve-hour clock: 0:05 gives "오전 12:05" and 13:07 gives "오후 1:07".
    return QStringLiteral("%1 %2:%3")
        .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

// The thumbnail of a picture on the file server: "thumb_" before its name, ".png" as its extension.
QString thumbnailName(const QString& imageName)
{
    // A missing separator gives -1, so folderEnd is 0 and the whole text is the name. "a/cat.jpg"
    // has folderEnd 2 and becomes "a/thumb_cat.png".
    const qsizetype folderEnd = std::max(imageName.lastIndexOf(u'/'), imageName.lastIndexOf(u'\\')) + 1;
    QString name = imageName.mid(folderEnd);
    // Searched in the name alone, so a dot in a folder does not matter; only the last extension
    // goes.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return imageName.left(folderEnd) + QStringLiteral("thumb_") + name + QStringLiteral(".png");
}

} // namespace

// Tab 0 is "ALL" and tab 4 is "STO"; an index outside 0 to 4 gives the caller's fallback.
QString GetChannelTypeCode(int tabIndex, const QString& otherwise)
{
    static const QStringList codes = {QStringLiteral("ALL"), QStringLiteral("PER"), QStringLiteral("ORG"),
                                      QStringLiteral("SPL"), QStringLiteral("STO")};
    return tabIndex >= 0 && tabIndex < codes.size() ? codes.at(tabIndex) : otherwise;
}

QString GetAttachmentImageName(const QString& attachmentJson)
{
    // reader stays in scope to the end, since tree and content are pointers reached through it.
    const auto reader = ParseJsonText(attachmentJson);
    const TJsonValue* tree = reader->JSON();
    const TJsonValue* content = tree && tree->IsObject() ? JsonFindMember(*tree, "content") : nullptr;
    if (!content || !content->IsArray())
        return {};
    // The first item of type "1" decides, even when its imgName is empty.
    for (const TJsonValue& item : content->GetArray()) {
        if (item.IsObject() && JsonObjectValue(&item, "type") == u"1")
            return JsonObjectValue(&item, "imgName");
    }
    return {};
}

void PutChannelRoom(TVqJson& object, const TChannelRoomField& field, const QString& downloadAddress)
{
    for (const char* name :
         {"roomId", "room_name", "owner_name", "userCount", "chnl_type", "crtfc_at", "userCountOpenType"})
        object.Put(name, field(name));
    // r_profile is empty for a room without a picture, while u_profile is an address in either
    // case.
    object.Put("r_profile", ChannelRoomPicture(downloadAddress, field("room_profile_image")));
    object.Put("u_profile", downloadAddress + QStringLiteral("?type=12&userid=") +
                                urlEncoded(field("ownerId")) + QStringLiteral("&roomid=") +
                                urlEncoded(field("roomId")));
}

QString ChannelRoomPicture(const QString& downloadAddress, const QString& roomImage)
{
    if (roomImage.isEmpty())
        return {};
    // The prefix goes before the whole name and the extension stays: "a b.png" gives
    // "thumb_a%20b.png".
    return downloadAddress + QStringLiteral("?type=7&serverfile=thumb_") + urlEncoded(roomImage);
}

QByteArray ChannelRoomListJson(const TVqStringList& rooms, const QString& userId, bool own,
                               const QString& channelType, const QString& downloadAddress)
{
    TVqJsonArray list;
    for (int i = 0; i < rooms.Count(); ++i) {
        const TVqStringItem& entry = *rooms.GetData(i);
        const QString roomType = entry.GetValues(u"room_type");
        // own picks the side: true keeps the rooms that userId owns, false the rest. Other room
        // types are skipped in both cases.
        if ((roomType != u"2" && roomType != u"3") || (entry.GetValues(u"ownerId") == userId) != own)
            continue;
        if (channelType != u"ALL" && entry.GetValues(u"chnl_type") != channelType)
            continue;
        TVqJson object;
        // The lambda holds entry by reference, which is enough because PutChannelRoom calls it
        // only before returning.
        PutChannelRoom(
            object, [&entry](std::string_view name) { return entryField(entry, name); }, downloadAddress);
        object.Put("unread", onOff(entry.GetInt(u"unread", 0) > 0));
        list.Add(object);
    }
    TVqJson result;
    result.Put("list", list)
        .Put("mode", own ? QStringLiteral("owner") : QStringLiteral("my"))
        .Put("chnl_type", channelType);
    return result.ToUtf8();
}

std::optional<QByteArray> TimelineMessageJson(const TZOLPacket& packet, const TVqStringList& rooms,
                                              const QString& filter, const QString& downloadAddress,
                                              const QDateTime& now, const TStockMasterManager& master)
{
    const QString messageType = packetField(packet, "messageType");
    const QString roomId = packet.RoomID();
    // The entry is null for a room that is not in the list, so the test below must stay ahead of
    // the uses of entry.
    const TVqStringItem* entry = rooms.GetItem(roomId);
    if ((messageType != u"21" && messageType != u"12") || !entry)
        return std::nullopt;
    if (filter != u"ALL" && entry->GetValues(u"chnl_type") != filter)
        return std::nullopt;
    TVqJson object;
    // owner_name carries the sender of this message here, not the owner_name field of the room
    // entry as in the room list.
    object.Put("roomId", roomId)
        .Put("room_name", entry->GetValues(u"room_name"))
        .Put("owner_name", packetField(packet, "senderName"))
        .Put("chnl_type", entry->GetValues(u"chnl_type"))
        .Put("r_profile", ChannelRoomPicture(downloadAddress, entry->GetValues(u"room_profile_image")))
        .Put("unread", onOff(entry->GetInt(u"unread", 0) > 0))
        .Put("message", MarkLinksAndStocks(packetField(packet, "message"), master))
        .Put("chat_reg_date", chatRegDate(packetField(packet, "regDate"), now))
        .Put("message_type", messageType)
        .Put("txt_type", packetField(packet, "txtType"));
    const QString attachment = packetField(packet, "attachment");
    // Type 21 passes its attachment on unchanged; type 12 gets a thumbnail address instead, where
    // imgName "p/cat.jpg" ends as "serverfile=p%2Fthumb_cat.png". msg_image is written even when
    // no picture is found, and is then empty.
    if (messageType == u"21") {
        object.Put("attachment", attachment);
    } else {
        const QString image = GetAttachmentImageName(attachment);
        object.Put("msg_image", image.isEmpty() ? QString()
                                                : downloadAddress + QStringLiteral("?type=1&serverfile=") +
                                                      urlEncoded(thumbnailName(image)));
    }
    return object.ToUtf8();
}
