#include "untMainTileArea.h"

#include "untMainScreens.h"
#include "untProgramSession.h"
#include "untRoomList.h"
#include "untRoomScreen.h"
#include "untZOLMain.h"

TMainTileArea::TMainTileArea(TfmZOLMain& window)
    : FWindow(&window), FMessageSound(window.Session().TimerMsgSound)
{
}

bool TMainTileArea::IsTileMode() const
{
    return FWindow && FWindow->IsTileMode();
}

void TMainTileArea::ShowTileNotice(const QString& roomId)
{
    if (FWindow)
        FWindow->Screens().ShowTileRoomElsewhere(roomId);
}

void TMainTileArea::HideTileNotice()
{
    if (FWindow)
        FWindow->Screens().HideTileRoomElsewhere();
}

void TMainTileArea::ResetTileClient()
{
    if (FWindow)
        FWindow->ResetTileClient();
}

QWidget* TMainTileArea::TileClient() const
{
    return FWindow ? FWindow->TileClient() : nullptr;
}

void TMainTileArea::SetTileClientColor(const QColor& color)
{
    if (FWindow)
        FWindow->Screens().SetTileClientColor(color);
}

void TMainTileArea::StopRoomBlinking(const QString& roomId)
{
    if (!FWindow)
        return;
    TRoomList& list = FWindow->RoomScreen().List();
    list.Blinking().Remove(list.FindChatRoomItem(roomId));
}

void TMainTileArea::BringMainWindowToFront()
{
    if (!FWindow)
        return;
    FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TMainTileArea::BlinkChatRoom(const QString& roomId)
{
    if (!FWindow)
        return;
    TRoomList& list = FWindow->RoomScreen().List();
    list.Blinking().Put(list.FindChatRoomItem(roomId));
}

QTimer& TMainTileArea::MessageSoundTimer()
{
    return FMessageSound;
}
