#pragma once

class TTestHandlerTable;

// Messages: history, sending with the push to the room, read marks.
void RegisterChatHandlers(TTestHandlerTable& table);
