#pragma once

#include "untChatViewServices.h"

#include <QPointer>

class QTimer;
class TfmZOLMain;

// The main window's tile area and message notices as the application core
// reaches them. Once the main window is gone nothing is left to change.
class TMainTileArea final : public ITileArea, public IChatNotices
{
public:
    explicit TMainTileArea(TfmZOLMain& window);

    bool IsTileMode() const override;
    void ShowTileNotice(const QString& roomId) override;
    void HideTileNotice() override;
    void ResetTileClient() override;
    QWidget* TileClient() const override;
    void SetTileClientColor(const QColor& color) override;
    void StopRoomBlinking(const QString& roomId) override;
    void BringMainWindowToFront() override;

    void BlinkChatRoom(const QString& roomId) override;
    QTimer& MessageSoundTimer() override;

private:
    // The window's screens are built after the login window first paints; until
    // then, and once the window is gone, there is no tile area to change.
    bool HasScreens() const;

    QPointer<TfmZOLMain> FWindow;
    // The session's: it outlives the window.
    QTimer& FMessageSound;
};
