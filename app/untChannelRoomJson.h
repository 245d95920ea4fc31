#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

class QDateTime;
class TStockMasterManager;
class TVqJson;
class TVqStringList;
class TZOLPacket;

// The channel web view's JSON: channel rooms, their lists and the timeline.

// The channel filter of a channel tab: "ALL", "PER", "ORG", "SPL", "STO";
// otherwise for any other tab.
QString GetChannelTypeCode(int tabIndex, const QString& otherwise = QString());
// "imgName" of the first picture item of the attachment's "content"; empty on any error.
QString GetAttachmentImageName(const QString& attachmentJson);

// One attribute of a channel room by name.
using TChannelRoomField = std::function<QString(std::string_view name)>;

// The room fields every channel list of the web view shows, with the room and
// owner picture addresses.
void PutChannelRoom(TVqJson& object, const TChannelRoomField& field, const QString& downloadAddress);
// The room picture's thumbnail address; empty without a picture.
QString ChannelRoomPicture(const QString& downloadAddress, const QString& roomImage);
// The channel rooms (types 2 and 3) of the registry's entries the user owns
// (own) or only subscribes to, of the channel type unless it is "ALL".
QByteArray ChannelRoomListJson(const TVqStringList& rooms, const QString& userId, bool own,
                               const QString& channelType, const QString& downloadAddress);
// A new channel message (21) or stock signal (12) of a known room for the
// timeline; none for other messages and rooms the filter leaves out.
std::optional<QByteArray> TimelineMessageJson(const TZOLPacket& packet, const TVqStringList& rooms,
                                              const QString& filter, const QString& downloadAddress,
                                              const QDateTime& now, const TStockMasterManager& master);
