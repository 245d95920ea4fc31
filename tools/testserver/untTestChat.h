#pragma once

class TTestHandlerTable;
class TTestHttpRoutes;

// Messages: history, sending with the push to the room, the whole text of a
// message that history and pushes carry cut (at "max_msg_size" characters), read
// marks with the push of the reader's mark to the room, and a room's notices.
//
// Two routes make a member act without a connection of its own, pushed as if
// it had one: POST "/test/message" (fields "roomid", "userid", "message")
// writes in a room; POST "/test/read" (fields "roomid", "userid" and, to read
// up to a message, its "cid") reads it, so the writers' unread counts change.
void RegisterChatHandlers(TTestHandlerTable& table, TTestHttpRoutes& routes);
