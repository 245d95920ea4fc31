#pragma once

#include <QObject>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;
class TPopupMenuEx;

// The tray icon: picture 0 while signed out or disconnected, 1 while signed
// in, blinking between them after a lost connection, and its menu.
class TMainTray : public QObject
{
    Q_OBJECT

public:
    static constexpr int BlinkIntervalMs = 500;
    enum TMenuTag
    {
        tmOpen = 0,
        tmAbout = 1,
        tmLogin = 2,
        tmExit = 3
    };

    // The menu belongs to its owner window.
    explicit TMainTray(QWidget* menuOwner, QObject* parent = nullptr);

    // Whether the desktop shows tray icons at all; without one the main window
    // must not hide where nothing could bring it back.
    static bool Available();

    int Image() const { return FImage; }
    void SetImage(int image);
    void StartBlinking();
    void StopBlinking();
    bool Blinking() const { return TimerTrayAni.isActive(); }
    QSystemTrayIcon& Icon() const { return *FIcon; }
    TPopupMenuEx& Menu() const { return *FMenu; }

Q_SIGNALS:
    void Clicked();
    void MenuChosen(int tag);

private:
    void ShowImage(int image);

    QSystemTrayIcon* FIcon;
    TPopupMenuEx* FMenu;
    int FImage = 0;
    int FShown = 0;
    QTimer TimerTrayAni;
};
