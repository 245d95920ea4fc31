#pragma once

class TTestHandlerTable;

// Rooms: the room list, room creation and room information, a member's
// notification setting and leaving a room.
void RegisterRoomHandlers(TTestHandlerTable& table);
