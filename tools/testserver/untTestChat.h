#pragma once

class TTestHandlerTable;
class TTestHttpRoutes;

// Messages: history, sending with the push to the room, read marks.
//
// POST "/test/message" (fields "roomid", "userid", "message") makes a member
// write in a room, pushed like a message sent over a connection.
void RegisterChatHandlers(TTestHandlerTable& table, TTestHttpRoutes& routes);
