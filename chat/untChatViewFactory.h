#pragma once

#include "untChatRoomState.h"
#include "untChatViewServices.h"

class TChatRoomHandler;

// The program's chat views: chat windows (TfmChat) and the embedded view
// (TfmChatFrame) over the tile client panel of the registry's tile area, each
// bound to the room registry and speaking through the program's part of the
// room state's hooks.
class TChatViewFactory final : public IChatViewFactory
{
public:
    TChatViewFactory(TChatRoomHandler& rooms, TChatRoomStateHooks program);

    IChatView* CreateChatWindow(const QString& roomId) override;
    IChatView* CreateChatWindowFromUsers(std::unique_ptr<TVqStringList> users) override;
    IChatView* CreateChatFrame() override;
    IChatView* CreateChatFrameFromUsers(std::unique_ptr<TVqStringList> users) override;

private:
    QWidget* TileClient() const;

    TChatRoomHandler& FRooms;
    TChatRoomStateHooks FProgram;
};
