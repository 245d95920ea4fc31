#pragma once

class TTestHandlerTable;
class TTestHttpRoutes;

// Rooms: the room list, room creation and room information, a member's
// notification setting and leaving a room. A stock room ("roomType" 8 asked
// with a temporary id "STC_" and the stock code) keeps that id, and whoever
// asks for it again joins it.
//
// POST "/test/roomcreate" sets how room-create requests are treated from then
// on, for tests of a conversation whose room cannot be made: field "mode"
// "answer" (the default: rooms are made), "refuse" (every request gets "error"
// with the field "reason", "not_allowed" when empty, and its temporary id) or
// "silent" (requests are dropped unanswered).
void RegisterRoomHandlers(TTestHandlerTable& table, TTestHttpRoutes& routes);
