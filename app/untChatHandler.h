#pragma once

#include "untChatPacketHandler.h"
#include "untChatStore.h"

// One room as the rest of the program sees it: its message store
// (untChatStore) and the handling of its packets with the chat view bound to
// it (untChatPacketHandler). The room registry owns one per room touched.
class TChatHandler : public TChatStore, public TChatPacketHandler
{
public:
    TChatHandler();
};
