#pragma once

#include "VqUtils.h"

#include <QString>

// Rooms kept in the per-user settings, and the member ids of a room.

// The ids of a "roomMember" JSON array, TAB-separated, without the signed-in
// user; at most the elements up to index 5.
QString GetRoomMemberIds(const QString& memberJson, const QString& myUserId);
// AUTO_OPEN_ROOM becomes the rooms of the open chat windows.
void SaveAutoOpenRooms();
// Pins the room with the current time ("yyyyMMddHHmmsszzz", returned) or unpins it.
QString SetRoomAnchor(const QString& roomId, bool pin);
// The pins as "room id=pin time" lines.
TStringListEx GetRoomAnchors();
