/*
 * Passes the application core's tile and notice calls on to the main window, its screens or its
 * room list. Calls that touch the window first ask HasScreens, so one that comes before the
 * screens are built, or after the window is gone, does nothing or answers false or null. The sound
 * timer belongs to the session and is handed out without that check.
 */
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
    return HasScreens() && FWindow->IsTileMode();
}

void TMainTileArea::ShowTileNotice(const QString& roomId)
{
    if (HasScreens())
        FWindow->Screens().ShowTileRoomElsewhere(roomId);
}

void TMainTileArea::HideTileNotice()
{
    if (HasScreens())
        FWindow->Screens().HideTileRoomElsewhere();
}

void TMainTileArea::ResetTileClient()
{
    if (HasScreens())
        FWindow->ResetTileClient();
}

QWidget* TMainTileArea::TileClient() const
{
    return HasScreens() ? FWindow->TileClient() : nullptr;
}

void TMainTileArea::SetTileClientColor(const QColor& color)
{
    if (HasScreens())
        FWindow->Screens().SetTileClientColor(color);
}

void TMainTileArea::StopRoomBlinking(const QString& roomId)
{
    if (!HasScreens())
        return;
    TRoomList& list = FWindow->RoomScreen().List();
    list.Blinking().Remove(list.FindChatRoomItem(roomId));
}

void TMainTileArea::BringMainWindowToFront()
{
    if (!HasScreens())
        return;
    // Clears just the minimized bit, so a maximized window comes back maximized.
    FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMinimized);
    FWindow->show();
    FWindow->raise();
    FWindow->activateWindow();
}

void TMainTileArea::BlinkChatRoom(const QString& roomId)
{
    if (!HasScreens())
        return;
    TRoomList& list = FWindow->RoomScreen().List();
    list.Blinking().Put(list.FindChatRoomItem(roomId));
}

QTimer& TMainTileArea::MessageSoundTimer()
{
    return FMessageSound;
}

bool TMainTileArea::HasScreens() const
{
    // The QPointer turns null when the window is destroyed, so it is tested before the call
    // through it.
    return FWindow && FWindow->HasScreens();
}
