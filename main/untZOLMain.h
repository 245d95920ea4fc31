#pragma once

#include "untMainLockPanel.h"
#include "untMoreScreen.h"
#include "untZOLForm.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class TBuddyScreen;
class TChannelView;
class TChatRoomHandler;
class TIdleHandler;
class TMainHandler;
class TMainMenu;
class TMainScreens;
class TMainTray;
class TPhotoControl;
class TProgramSession;
class TRoomScreen;
class TSingleInstance;
struct THandOverRecord;
struct TPluginButtonInfo;

// The program's one main window. Created hidden at start, it shows the login
// window as its first screen and builds its screens once that has painted,
// becomes visible at sign-in and lives until the program ends. It shows the
// program session (room registry, photo cache, idle detector, services), keeps
// the tray icon, the menu, the lock screen and the screens, and runs sign-in,
// sign-out and exit. Closing it from the title bar only hides it; the exit
// action frees it, which ends the program. An item whose window is not built
// yet is hidden.
class TfmZOLMain : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int MinWidth = 350;
    static constexpr int MinHeight = 500;
    static constexpr int StartWidth = 350;
    static constexpr int StartHeight = 550;
    static constexpr int GuidanceMs = 100;

    // The session's first argument is kept until sign-in completes.
    explicit TfmZOLMain(TProgramSession& session);
    ~TfmZOLMain() override;

    // The login window, the first screen. The screens it hides are built after
    // its first paint, or sooner when a message, a packet, a link or a change
    // of screen reaches the window first.
    void Start();
    // Second starts bring the program to the front and hand over links; plug-ins
    // ask who is signed in.
    void AnswerSecondStarts(TSingleInstance& instance);

    void ScreenMode(int mode);
    int CurrentScreen() const;
    void InitTabControl();
    void InitPluginMenu();
    bool IsTileMode() const;
    void SetTileMode(bool on, bool newSize);
    void ResetTileClient();

    void MessengerLogout(bool forceResetData, bool forceResetMsg);
    // Closes the note windows, deletes notes when the user asked for it, and
    // frees the main window, which ends the program.
    void ExitProgram();
    void MessengerUpgrade(const QString& version);
    void HandleDeepLink(const QString& link);
    void HandleHandOver(const THandOverRecord& record);
    void BringToFront();
    void TrayClicked();
    // The lock screen and every other window hidden.
    void LockProgram();
    // The typed password against the kept lock password.
    void Unlock(const QString& password);
    void ShowMainMenu(const QPoint& at);
    void MenuChosen(int tag);

    void OnPacket(const TZOLPacket& packet) override;
    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj) override;
    void OnEscape(bool& canClose) override;

    QString ParamStr1() const;
    // False until the screens are built, after the login window first paints.
    bool HasScreens() const { return FScreens != nullptr; }
    TMainScreens& Screens() const { return *FScreens; }
    TMainTray& Tray() const { return *FTray; }
    TMainMenu& Menu() const { return *FMenu; }
    TMainLockPanel& LockPanel() const { return *FLockPanel; }
    TChannelView& ChannelView() const { return *FChannelView; }
    TBuddyScreen& BuddyScreen() const { return *FBuddyScreen; }
    TRoomScreen& RoomScreen() const { return *FRoomScreen; }
    TIdleHandler& IdleHandler() const;
    TChatRoomHandler& Rooms() const;
    TProgramSession& Session() const { return FSession; }
    TPhotoControl* Photos() const;
    QLabel* ChatCount() const;
    QLabel* JJogjiCount() const;
    QWidget* TileClient() const;

    QTimer TimerGuidance;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The screens, tray, menu and hooks, left in the signed-out state; once.
    void BuildScreens();
    void InitControl();
    // Hides the items whose windows are not built yet.
    void HideUnbuiltItems();
    void FillHooks();
    void ClearHooks();
    void InitUserConfig();
    void ClearControl();
    void LoginSucceeded();
    void FirstSignIn(const QString& userId);
    void LoginCompleted();
    void NoServer();
    void TabAction(int tag);
    // "쪽지쓰기": the buddy screen's selected users, or the note box's selected sender.
    void WriteNoteFromScreen();
    void ShowLoginWindow(bool afterSignOut);
    void EndSignedInState();
    void SignOutScreen();
    void ShowLockScreen();
    void SavePlacement();
    void LogoutTimerFired();
    static void LoadBundledFont();

    TProgramSession& FSession;
    TMainHandler& FHandler;
    bool FInitChatRoomTag = false;
    bool FExiting = false;
    bool FPaintReported = true;
    TMainScreens* FScreens = nullptr;
    TMainTray* FTray = nullptr;
    TMainMenu* FMenu = nullptr;
    TMainLockPanel* FLockPanel = nullptr;
    TChannelView* FChannelView = nullptr;
    TBuddyScreen* FBuddyScreen = nullptr;
    TRoomScreen* FRoomScreen = nullptr;
    TMoreParts FMore;
    TUnlockThrottle FUnlockThrottle;
};

// The main window while it exists.
TfmZOLMain* ZOLMain();
