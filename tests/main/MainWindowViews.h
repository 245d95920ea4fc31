#pragma once

#include "ChatViewFakes.h"
#include "untChatRoomHandler.h"
#include "untMainTileArea.h"
#include "untZOLMain.h"

// The main window's own tile area and notices with chat views that make no
// window, bound to its room registry as the program binds them. Kept until
// after the main window is gone.
struct TMainWindowViews
{
    explicit TMainWindowViews(TfmZOLMain& main) : Tile(main)
    {
        Fakes.Factory.MakesViews = false;
        main.Rooms().BindChatViews({Fakes.Factory, Tile, Tile, Fakes.Windows});
    }

    TFakeChatViews Fakes;
    TMainTileArea Tile;
};
