/*
 * Creates chat views as windows of their own or as embedded frames, passing each the room handler
 * and the same program hooks. A user list is moved on into the view's creation, so the caller no
 * longer owns it.
 */
#include "untChatViewFactory.h"

#include "VqList.h"
#include "untChat.h"
#include "untChatFrame.h"
#include "untChatRoomHandler.h"

#include <utility>

TChatViewFactory::TChatViewFactory(TChatRoomHandler& rooms, TChatRoomStateHooks program)
    : FRooms(rooms), FProgram(std::move(program))
{
}

IChatView* TChatViewFactory::CreateChatWindow(const QString& roomId)
{
    return TfmChat::Create(FRooms, FProgram, roomId);
}

IChatView* TChatViewFactory::CreateChatWindowFromUsers(std::unique_ptr<TVqStringList> users)
{
    return TfmChat::CreateFromUserList(FRooms, FProgram, std::move(users));
}

IChatView* TChatViewFactory::CreateChatFrame()
{
    return TfmChatFrame::Create(FRooms, FProgram, TileClient());
}

IChatView* TChatViewFactory::CreateChatFrameFromUsers(std::unique_ptr<TVqStringList> users)
{
    return TfmChatFrame::CreateFromUserList(FRooms, FProgram, std::move(users), TileClient());
}

// Looked up for each new frame, so it is created with the tile client of that moment.
QWidget* TChatViewFactory::TileClient() const
{
    return FRooms.ChatViews().Tile.TileClient();
}
