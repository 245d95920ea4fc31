#include "untChatHandler.h"

// The cast picks the handler's constructor over its deleted copy constructor:
// the packet handling works on this room's store.
TChatHandler::TChatHandler() : TChatPacketHandler(static_cast<TChatStore&>(*this)) {}
