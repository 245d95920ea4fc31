#pragma once

#include "DataRootGuard.h"
#include "untChatHandler.h"

// The store of room "R1" for user "me", open below a data root of the test's own.
struct TOpenRoomStore
{
    TOpenRoomStore()
    {
        Store.SetUserID(QStringLiteral("me"));
        Store.SetRoomID(QStringLiteral("R1"));
        Store.OpenDB();
    }

    DataRootGuard Root;
    TChatHandler Store;
};
