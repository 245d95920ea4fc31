#pragma once

class TTestHandlerTable;

// Rooms: the room list, room creation and room information.
void RegisterRoomHandlers(TTestHandlerTable& table);
