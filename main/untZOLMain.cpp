/*
 * Runs the main window from the login window to the exit. It is created early, but its screens are
 * built later by BuildScreens, which every path that needs them calls first. ScreenMode is the
 * central switch between screens, and the shared properties hold the current mode and the
 * signed-in flag that other steps test. Sign-in results and packets come in through OnMessage and
 * OnPacket; sign-out goes through MessengerLogout, and the exit through ExitProgram and
 * closeEvent. The handler reaches the window through hooks that must not outlive it.
 */
#include "untZOLMain.h"

#include "VqButton.h"
#include "VqUtils.h"
#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untAdvertisementPopup.h"
#include "untBannerRotation.h"
#include "untBuddyScreen.h"
#include "untBuddyTree.h"
#include "untChannelView.h"
#include "untChatRoomHandler.h"
#include "untChatView.h"
#include "untIdleHandler.h"
#include "untListPainting.h"
#include "untListPictures.h"
#include "untListRequests.h"
#include "untListScreenContext.h"
#include "untListSearch.h"
#include "untLocalDataWipe.h"
#include "untMainHandOver.h"
#include "untMainHandler.h"
#include "untMainMenu.h"
#include "untMainScreens.h"
#include "untMainSignInSteps.h"
#include "untMainTray.h"
#include "untNoticeList.h"
#include "untPhotoControl.h"
#include "untProductInfo.h"
#include "untProgramSession.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untRoomList.h"
#include "untRoomScreen.h"
#include "untSharedRoutines.h"
#include "untSharedWindowRoutines.h"
#include "untToast.h"
#include "untUpdaterLaunch.h"
#include "untVqListView.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// Set by the constructor and reset by the destructor, so ZOLMain() is null outside the window's
// life.
TfmZOLMain* zolMain = nullptr;

constexpr int LockToastMs = 1000;
constexpr int WipeToastMs = 2000;
constexpr int KickOffToastFallbackMs = 2000;

QString userIdOf(TMainHandler& handler)
{
    return QString::fromStdString(handler.Messenger().MyInfo().UserID);
}

} // namespace

TfmZOLMain* ZOLMain()
{
    return zolMain;
}

QString TfmZOLMain::ParamStr1() const
{
    return FSession.SignIn().PendingArgument();
}

TIdleHandler& TfmZOLMain::IdleHandler() const
{
    return FSession.IdleHandler();
}

TChatRoomHandler& TfmZOLMain::Rooms() const
{
    return FSession.Rooms();
}

TPhotoControl* TfmZOLMain::Photos() const
{
    return FSession.Photos();
}

// Sets up the bare window only. The controls come from BuildScreens, so code that can run earlier
// must call that or test FScreens.
TfmZOLMain::TfmZOLMain(TProgramSession& session)
    : TZOLForm(nullptr, TFormBorderStyle::Sizeable), FSession(session), FHandler(session.Handler())
{
    zolMain = this;
    setObjectName(QStringLiteral("TfmZOLMain"));
    setWindowTitle(ProductName());
    LoadSkin(QStringLiteral("skin\\default\\main.skin"));
    setMinimumSize(MinWidth, MinHeight);
    resize(StartWidth, StartHeight);
    SetMainForm(this);
}

TfmZOLMain::~TfmZOLMain()
{
    // The hooks capture this window, so they go before anything else; a later call through them
    // would reach a destroyed object.
    ClearHooks();
    // Both globals are reset only if they still name this window, so a successor's entry survives.
    if (MainForm() == this)
        SetMainForm(nullptr);
    if (zolMain == this)
        zolMain = nullptr;
}

// May be called any number of times: FScreens marks the work as done. The order matters, since
// HideUnbuiltItems looks up controls and the hooks use the tray and the channel view that
// InitControl makes.
void TfmZOLMain::BuildScreens()
{
    if (FScreens)
        return;
    InitControl();
    HideUnbuiltItems();
    FillHooks();
    FScreens->ShowPanel(0);
    FScreens->SetLocked(false);
    EndSignedInState();
}

void TfmZOLMain::InitControl()
{
    // Comes first because the lock panel, the channel view and the two list screens are placed
    // into its panels.
    FScreens = new TMainScreens(*this, *ClientArea());
    FLockPanel = new TMainLockPanel(FScreens->Panel(smLock));
    FScreens->Panel(smLock)->layout()->addWidget(FLockPanel);
    FChannelView = new TChannelView(FScreens->ScreenBody(smChannel));
    FChannelView->setObjectName(QStringLiteral("pnlChannelView"));
    // The page's own "create" button; until the window is built the call is logged.
    FChannelView->Hooks().CreateChannel = [&rooms = FSession.Services().Rooms] { rooms.ShowCreateChannel(); };
    FChannelView->Hooks().OpenStockInfo = [&stock = FSession.Services().Stock](const QString& stockCode) {
        stock.ShowStockInfo(stockCode);
    };
    FScreens->ScreenBody(smChannel)->layout()->addWidget(FChannelView);
    FTray = new TMainTray(this, this);
    FMenu = new TMainMenu(this);

    connect(FScreens, &TMainScreens::TabClicked, this, &TfmZOLMain::TabAction);
    connect(FScreens, &TMainScreens::MenuButtonClicked, this, [this] {
        const QWidget* button = FScreens->MenuButton();
        ShowMainMenu(button->mapToGlobal(QPoint(12, 35)));
    });
    connect(FScreens, &TMainScreens::PluginClicked, this,
            [this](const QString& pluginId) { FSession.Services().Plugins.RunPlugin(pluginId); });
    connect(FScreens, &TMainScreens::NoticeButtonClicked, this, [this] { ShowNoticeList(Rooms(), this); });
    connect(FScreens, &TMainScreens::TileButtonReleased, this, [this] { SetTileMode(!IsTileMode(), true); });
    // The room's window gives the room back to the tile area.
    connect(FScreens, &TMainScreens::ReloadRoomClicked, this, [this](const QString& roomId) {
        if (roomId.isEmpty())
            return;
        // An open window of the room is freed first, so that the room can then open again in the
        // tile area.
        if (IChatView* window = Rooms().FindChatWindow(roomId))
            FreeChatWindow(*window);
        OpenChatRoom(roomId, false);
    });
    connect(FLockPanel, &TMainLockPanel::UnlockRequested, this, &TfmZOLMain::Unlock);
    connect(FTray, &TMainTray::Clicked, this, &TfmZOLMain::TrayClicked);
    connect(FTray, &TMainTray::MenuChosen, this, [this](int tag) {
        if (tag == TMainTray::tmAbout)
            MenuChosen(TMainMenu::mtAbout);
        else if (tag == TMainTray::tmExit)
            ExitProgram();
    });
    connect(FMenu, &TMainMenu::Chosen, this, &TfmZOLMain::MenuChosen);
    // The skin reports clicks by object name; "menumore" is a skin part and opens the same menu as
    // the button above.
    SetOnSkinMouseDown([this](const QString& objectName, int x, int y, const QRect&, Qt::MouseButton) {
        if (objectName == u"menumore")
            ShowMainMenu(mapToGlobal(QPoint(x + 4, y - 17)));
    });

    // User id and tile mode are passed as functions, so the list screens get the value at the time
    // of use. At this point nobody is signed in yet.
    const TListScreenContext lists{MessengerRequestSender(FHandler.Messenger()),
                                   [this] { return FHandler.Messenger().UserID(); },
                                   [this] { return IsTileMode(); },
                                   this,
                                   FSession.Services().People,
                                   FSession.Services().Rooms,
                                   FSession.Services().Notes,
                                   FSession.Services().Stock};
    FBuddyScreen = new TBuddyScreen(*FScreens->ScreenBody(smBuddies), FHandler, lists);
    FRoomScreen = new TRoomScreen(*FScreens->ScreenBody(smRooms), Rooms(), lists);
    FRoomScreen->List().SetChatCountBadge(FScreens->ChatCount());
    connect(FScreens, &TMainScreens::HeaderButtonClicked, this, [this](const QString& objectName) {
        const QWidget* button = findChild<QWidget*>(objectName);
        // A button that cannot be found puts the order menu at the pointer instead.
        const QPoint below = button ? button->mapToGlobal(QPoint(0, button->height() + 2)) : QCursor::pos();
        FBuddyScreen->HeaderButtonClicked(objectName);
        FRoomScreen->HeaderButtonClicked(objectName, below);
        if (objectName == u"btnMsgRecv")
            FSession.Services().Notes.ShowReceivedNotes();
        else if (objectName == u"btnMsgSend")
            FSession.Services().Notes.ShowSentNotes();
    });

    // The "more" screen takes this panel by reference, so TMainScreens must have created it under
    // this name.
    QWidget* tileLeft = findChild<QWidget*>(QStringLiteral("pnlTileLeft"));
    FMore = BuildMoreScreen(FHandler, *FScreens, *tileLeft, FSession.Services().Settings,
                            FSession.Services().Account);

    IdleHandler().SetOnIdle([this](bool idle) {
        // The lock screen is excluded for a reason: locking twice would record smLock as the
        // screen to return to, and unlocking would lead back to the lock.
        if (idle && Properties().Data.Main.IsLoginning && CurrentScreen() != smLock)
            LockProgram();
    });
    // This callback holds the window as well, which is why ClearHooks resets it although FillHooks
    // does not set it.
    SetOnAllLocked([this] { SetTileMode(false, true); });

    connect(&FSession.TimerLogout, &QTimer::timeout, this, &TfmZOLMain::LogoutTimerFired);
    // Only the panel in view is repainted; a mode without a panel is skipped.
    connect(&FSession.TimerPhoto, &QTimer::timeout, this, [this] {
        if (QWidget* panel = FScreens->Panel(CurrentScreen()))
            panel->update();
    });
    // Fires once for each start; FirstSignIn starts it.
    TimerGuidance.setSingleShot(true);
    TimerGuidance.setInterval(GuidanceMs);
    connect(&TimerGuidance, &QTimer::timeout, this,
            [this] { ShowAdvertisementPopup(DispatchData().AdvrtsPopupList, this); });
}

// Runs once, while the screens are built. A name that is not found is passed over, so a renamed
// button would simply stay visible.
void TfmZOLMain::HideUnbuiltItems()
{
    const TProgramServices& services = FSession.Services();
    const auto show = [this](const char* name, bool built) {
        if (QWidget* item = findChild<QWidget*>(QLatin1String(name)))
            item->setVisible(built);
    };
    show("btnAddrAddUser", services.People.IsBuilt(TPeopleWindow::SearchUser));
    show("btnAddrGroupManager", services.People.IsBuilt(TPeopleWindow::GroupManager));
    show("btnChatNew", services.Rooms.IsBuilt(TRoomWindow::Invite));
    show("btnChannelAdd", services.Rooms.IsBuilt(TRoomWindow::CreateChannel));
    show("btnChannelSearch", services.Rooms.IsBuilt(TRoomWindow::ChannelSearch));
    show("btnMsgRecv", services.Notes.IsBuilt());
    show("btnMsgSend", services.Notes.IsBuilt());
    FMenu->Item(TMainMenu::mtAddBuddy)->setVisible(services.People.IsBuilt(TPeopleWindow::SearchUser));
    FMenu->Item(TMainMenu::mtChannelSearch)->setVisible(services.Rooms.IsBuilt(TRoomWindow::ChannelSearch));
}

// Gives the handler its way into the window without a dependency on it. Each hook added here needs
// its counterpart in ClearHooks.
void TfmZOLMain::FillHooks()
{
    TMainWindowHooks& hooks = FHandler.MainWindowHooks();
    hooks.MessengerLogout = [this](bool forceResetData, bool forceResetMsg) {
        MessengerLogout(forceResetData, forceResetMsg);
    };
    hooks.ShowKickOffToast = [this](const QString& text, int milliseconds) {
        QWidget* login = FSession.Services().Account.LoginWindow();
        // The toast appears over the login window when there is one. A duration of zero or less
        // becomes 2000 ms.
        Toast::MakeText(text, login ? login : this, milliseconds > 0 ? milliseconds : KickOffToastFallbackMs);
    };
    hooks.SetTrayImage = [this](int image) { FTray->SetImage(image); };
    hooks.CloseMainWindow = [this] { ExitProgram(); };
    hooks.CurrentChannelType = [this] { return FChannelView->CurrentChannelType(); };
    hooks.FileDownloadAddress = [] { return AddressConfig().FileDownloadUrl(); };
    hooks.PushChannelList = [this](const QByteArray& json) { FChannelView->PushChannelList(json); };
    hooks.TimelineFilter = [this]() -> std::optional<QString> {
        // No value means that the timeline is not in view; on the timeline screen the filter is
        // the fixed text "ALL".
        if (CurrentScreen() != smTimeline)
            return std::nullopt;
        return QStringLiteral("ALL");
    };
    hooks.PushTimelineMessage = [this](const QByteArray& json) { FChannelView->PushTimelineMessage(json); };
    hooks.ShowPushPopup = [this](const TPushPopup& popup) {
        FSession.Rooms().ChatViews().NoticeWindows.ShowPushPopup(popup);
    };
    hooks.PlayNotifySound = [&media = FSession.Services().Media](int entry) { media.PlayNotifySound(entry); };
    hooks.BlockNotesOf = [&notes = FSession.Services().Notes](const QString& userIds, bool blocked) {
        notes.BlockNotesOf(userIds, blocked);
    };
}

// Mirrors FillHooks. A hook forgotten here would keep a pointer to this window after its end.
void TfmZOLMain::ClearHooks()
{
    TMainWindowHooks& hooks = FHandler.MainWindowHooks();
    hooks.MessengerLogout = nullptr;
    hooks.ShowKickOffToast = nullptr;
    hooks.SetTrayImage = nullptr;
    hooks.CloseMainWindow = nullptr;
    hooks.CurrentChannelType = nullptr;
    hooks.FileDownloadAddress = nullptr;
    hooks.PushChannelList = nullptr;
    hooks.TimelineFilter = nullptr;
    hooks.PushTimelineMessage = nullptr;
    hooks.ShowPushPopup = nullptr;
    hooks.PlayNotifySound = nullptr;
    hooks.BlockNotesOf = nullptr;
    SetOnAllLocked({});
}

void TfmZOLMain::Start()
{
    // The login window is all a start shows: it does not wait for the screens.
    Properties().Data.Main.IsLoginning = false;
    ShowLoginWindow(false);
    Properties().Data.Main.ScreenMode = smLogin;
    // With a login window the screens wait for its first paint, which eventFilter watches for.
    // Without one that paint would not come, so they are built at once.
    if (QWidget* login = FSession.Services().Account.LoginWindow())
        login->installEventFilter(this);
    else
        BuildScreens();
}

void TfmZOLMain::AnswerSecondStarts(TSingleInstance& instance)
{
    connect(&instance, &TSingleInstance::BringToFrontRequested, this, &TfmZOLMain::BringToFront);
    connect(&instance, &TSingleInstance::HandOverReceived, this, &TfmZOLMain::HandleHandOver);
    // The answer is worked out at each request, so it follows sign-in and sign-out. While signed
    // out, all three values are empty.
    instance.SetPluginHandShakeAnswer([this](const TPluginHandShakeRequest& request) {
        const MessengerMyInfo info = FHandler.Messenger().MyInfo();
        const bool signedIn = Properties().Data.Main.IsLoginning;
        return AnswerPluginHandShake(request, signedIn ? QString::fromStdString(info.UserID) : QString(),
                                     signedIn ? QString::fromStdString(info.UserName) : QString(),
                                     signedIn ? DispatchData().UserToken.Atk : QString());
    });
}

// ---- screens ----

int TfmZOLMain::CurrentScreen() const
{
    return Properties().Data.Main.ScreenMode;
}

// Switches to a screen and stores its mode. Panel 0 is shown first, so a mode without a panel of
// its own, such as smLogin, leaves that one in view. An unknown mode is stored too.
void TfmZOLMain::ScreenMode(int mode)
{
    BuildScreens();
    FScreens->ShowPanel(0);
    FScreens->SetLocked(mode == smLock);
    switch (mode) {
    case smLogin:
        EndSignedInState();
        ShowLoginWindow(false);
        break;
    case smMore:
        FScreens->ShowPanel(mode);
        FMore.More->Enter();
        break;
    case smLock:
        ShowLockScreen();
        break;
    case smSignOut:
        SignOutScreen();
        break;
    case smChannel:
        FScreens->ShowPanel(mode);
        FChannelView->Enter();
        break;
    case smBuddies:
    case smRooms:
    case smTimeline:
    case smNoteBox:
        FScreens->ShowPanel(mode);
        break;
    default:
        break;
    }
    // Stored last on purpose: ShowLockScreen reads CurrentScreen() during the switch. Locking from
    // smRooms keeps smRooms as the old mode and only then stores smLock, so unlocking returns to
    // smRooms.
    Properties().Data.Main.ScreenMode = mode;
}

// Tabs whose windows are not built are handed over as a list to leave out. The server's setting
// supplies the rest of the tab layout, so this needs a completed sign-in.
void TfmZOLMain::InitTabControl()
{
    const TProgramServices& services = FSession.Services();
    QList<int> unbuilt;
    if (!services.People.IsBuilt(TPeopleWindow::SearchUser))
        unbuilt.append(ttSearchUser);
    if (!services.Notes.IsBuilt())
        unbuilt.append(ttWriteNote);
    FScreens->InitTabs(FHandler.Messenger().ServerConfig(QStringLiteral("tab_menu_v3")), unbuilt);
    InitPluginMenu();
    FScreens->PressTab(ttBuddies);
    if (Properties().Data.Main.StartLockMode) {
        // The buddy screen is stored before locking, although it is not shown, so that Unlock has
        // a screen to go to.
        Properties().Data.Main.ScreenMode = smBuddies;
        LockProgram();
    } else {
        ScreenMode(smBuddies);
    }
}

void TfmZOLMain::InitPluginMenu()
{
    QList<TPluginButtonInfo> plugins = FSession.Services().Plugins.PluginButtons();
    // The web-chat tab serves its plug-in when the server lists that tab.
    if (FHandler.Messenger()
            .ServerConfig(QStringLiteral("tab_menu_v3"))
            .contains(QStringLiteral("tb_webchat"))) {
        plugins.removeIf([](const TPluginButtonInfo& plugin) { return plugin.Id == u"QIRRA_WEBCHAT"; });
    }
    FScreens->SetPluginButtons(plugins);
}

void TfmZOLMain::TabAction(int tag)
{
    // Tabs with a screen of their own switch to it; the others start an action and leave the
    // current screen unchanged.
    if (const std::optional<TMainScreenMode> mode = ScreenOfTab(tag)) {
        ScreenMode(*mode);
        return;
    }
    const TProgramServices& services = FSession.Services();
    if (tag == ttSearchUser)
        services.People.ShowSearchUser();
    else if (tag == ttPlugins)
        services.Plugins.ShowPluginList();
    else if (tag == ttWriteNote)
        WriteNoteFromScreen();
    else if (tag == ttWebChat)
        services.Plugins.RunPlugin(QStringLiteral("QIRRA_WEBCHAT"));
}

void TfmZOLMain::WriteNoteFromScreen()
{
    INoteWindows& notes = FSession.Services().Notes;
    std::unique_ptr<TVqStringList> users;
    if (CurrentScreen() == smBuddies)
        users = FBuddyScreen->Tree().SelectedUsers({TBuddyTree::rtOwn, TBuddyTree::rtBuddy});
    else if (CurrentScreen() == smNoteBox)
        users = notes.SelectedNoteSender();
    // The writer receives the list itself, not a pointer that may be null: other screens, or no
    // selection object, give an empty list and thus a note without receivers.
    notes.OpenNoteWriterForUsers(users ? std::move(users) : std::make_unique<TVqStringList>());
}

bool TfmZOLMain::IsTileMode() const
{
    return FScreens->IsTileMode();
}

void TfmZOLMain::SetTileMode(bool on, bool newSize)
{
    // The embedded chat lives in the tile area, so it is freed before that area goes.
    if (!on)
        FreeChatFrame();
    FScreens->SetTileMode(on, newSize);
}

void TfmZOLMain::ResetTileClient()
{
    FScreens->ResetTileClient();
}

QLabel* TfmZOLMain::ChatCount() const
{
    return FScreens->ChatCount();
}

QLabel* TfmZOLMain::JJogjiCount() const
{
    return FScreens->JJogjiCount();
}

QWidget* TfmZOLMain::TileClient() const
{
    return FScreens->TileClient();
}

void TfmZOLMain::ShowLoginWindow(bool afterSignOut)
{
    FSession.Services().Account.ShowLogin(this, afterSignOut);
}

// Resets the flag and the tray icon only; windows, lists and session data are left to
// SignOutScreen.
void TfmZOLMain::EndSignedInState()
{
    Properties().Data.Main.IsLoginning = false;
    FTray->StopBlinking();
    FTray->SetImage(0);
}

void TfmZOLMain::SignOutScreen()
{
    // Must precede EndSignedInState, which clears the tested flag. When nobody is signed in, the
    // stored placement is kept.
    if (Properties().Data.Main.IsLoginning)
        SavePlacement();
    EndSignedInState();
    CloseNoteWindows(FSession.Services().Notes);
    hide();
    // Closing a form can change the list, so the loop walks a snapshot. Its guarded pointers turn
    // null for forms that disappear along with another one.
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form && form != this)
            form->close();
    }
    Rooms().Clear();
    Rooms().SetUserID(QString());
    // The next user finds no search of the last one.
    FBuddyScreen->Search().Dismiss();
    FRoomScreen->Search().Dismiss();
    // The rooms were cleared above, so this rebuild empties the list.
    FRoomScreen->List().BuildChatRoomList(QString());
    FBuddyScreen->Tree().lvAddrList().clear();
    FSession.ForgetUser();
    ShowLoginWindow(true);
    FMore.Rotation->Stop();
    FSession.Services().Plugins.CloseRunningPlugins();
}

void TfmZOLMain::SavePlacement()
{
    // FirstSignIn reads both values back.
    Properties().WriteText(Settings::Position.Key, PlacementText(geometry()));
    Properties().WriteText(Settings::TileMode, IsTileMode() ? QStringLiteral("1") : QStringLiteral("0"));
}

// ---- lock ----

void TfmZOLMain::ShowLockScreen()
{
    // Idle watching pauses while locked; Unlock resumes it if automatic locking is on.
    IdleHandler().SetActive(false);
    FLockPanel->Prepare(CachedPhoto(Properties().UserID()),
                        QString::fromStdString(FHandler.Messenger().MyInfo().UserName));
    FScreens->ShowPanel(smLock);
    // This still gives the screen in use before the lock, because ScreenMode stores the new mode
    // after this method returns.
    Properties().Data.Main.ScreenOldMode = CurrentScreen();
    // Takes the focus away from a field of this window, so typing does not continue there; focus
    // in other windows is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == this)
        focused->clearFocus();
}

// Locks the main window and then the program's other windows; Unlock undoes both in the same
// order.
void TfmZOLMain::LockProgram()
{
    ScreenMode(smLock);
    SetAllLockMode(true);
}

void TfmZOLMain::Unlock(const QString& password)
{
    // The waiting time is checked before the password, so an attempt during the wait is neither
    // compared nor counted, even if it is right.
    if (const qint64 waitMs = FUnlockThrottle.RemainingWaitMs(); waitMs > 0) {
        // Seconds are rounded up, so the message does not say 0: 1 ms left gives 1 and 1500 ms
        // give 2.
        ShowMessageDialog(
            QStringLiteral("비밀번호를 여러 번 잘못 입력했습니다.\r\n%1초 후에 다시 시도해 주세요.")
                .arg((waitMs + 999) / 1000),
            DialogButton(mbOK), this);
        return;
    }
    if (password != Properties().ReadSecret(Settings::LockPassword)) {
        FUnlockThrottle.Failed();
        ShowMessageDialog(QStringLiteral("비밀번호가 일치하지 않습니다."), DialogButton(mbOK), this);
        return;
    }
    FUnlockThrottle.Succeeded();
    // Returns to the screen that ShowLockScreen stored. ScreenMode also takes the lock state off
    // the main window.
    ScreenMode(Properties().Data.Main.ScreenOldMode);
    SetAllLockMode(false);
    if (Properties().Data.Main.AutoLock)
        IdleHandler().SetActive(true);
}

// ---- menu and tray ----

void TfmZOLMain::ShowMainMenu(const QPoint& at)
{
    // The entries are set for the lock state and the stay-on-top state before the menu is measured
    // and shown.
    FMenu->Prepare(CurrentScreen() == smLock, Properties().Data.Main.StayOnTop);
    FMenu->Popup(at);
}

void TfmZOLMain::MenuChosen(int tag)
{
    const TProgramServices& services = FSession.Services();
    switch (tag) {
    case TMainMenu::mtAddBuddy:
        services.People.ShowSearchUser();
        break;
    case TMainMenu::mtChannelSearch:
        services.Rooms.ShowChannelSearch();
        break;
    case TMainMenu::mtAbout: {
        QWidget* login = services.Account.LoginWindow();
        // On the login screen the main window may be hidden, so the login window becomes the owner
        // if it exists.
        services.Account.ShowAbout(CurrentScreen() == smLogin && login ? login : this);
        break;
    }
    case TMainMenu::mtSettings:
        services.Settings.ShowSettings();
        break;
    case TMainMenu::mtLock:
        // Without a stored password there is nothing to unlock with, so a hint is shown and the
        // screen stays.
        if (Properties().ReadSecret(Settings::LockPassword).isEmpty())
            Toast::MakeText(QStringLiteral("잠금 비밀번호를 설정 후 사용가능합니다."), this, LockToastMs);
        else
            LockProgram();
        break;
    case TMainMenu::mtStayOnTop: {
        const bool onTop = !Properties().Data.Main.StayOnTop;
        Properties().Data.Main.StayOnTop = onTop;
        SetStayOnTop(onTop);
        if (onTop)
            PostTopMost();
        else
            NonTopMostAll();
        break;
    }
    case TMainMenu::mtLogout:
        // Automatic sign-in and the password are cleared before signing out, because the sign-out
        // brings up the login window again. The user id is kept here.
        Properties().WriteFlag(Settings::AutoLogin.Key, false);
        Properties().WriteText(Settings::UserPassword, QString());
        MessengerLogout(false, true);
        break;
    case TMainMenu::mtExit:
        ExitProgram();
        break;
    default:
        break;
    }
}

void TfmZOLMain::TrayClicked()
{
    const int screen = CurrentScreen();
    // Signed in and past the login screens, a click brings up the whole program. Otherwise the
    // login window is raised, provided it is visible or a session is running.
    if (Properties().Data.Main.IsLoginning && screen != smLogin && screen != smSignOut) {
        BringToFront();
        BringAllToForeground();
        return;
    }
    QWidget* login = FSession.Services().Account.LoginWindow();
    if (login && (Properties().Data.Main.IsLoginning || login->isVisible())) {
        login->showNormal();
        login->raise();
        login->activateWindow();
    }
}

void TfmZOLMain::BringToFront()
{
    QWidget* login = FSession.Services().Account.LoginWindow();
    // A visible login window takes precedence. The main window comes up only when signed in, so a
    // second start cannot reveal it to a signed-out user.
    QWidget* shown = login && login->isVisible() ? login : this;
    if (shown == this && !Properties().Data.Main.IsLoginning)
        return;
    shown->showNormal();
    shown->raise();
    shown->activateWindow();
}

// ---- hand-over and deep links ----

void TfmZOLMain::HandleHandOver(const THandOverRecord& record)
{
    // Handles two kinds of record: an argument is treated as a deep link and a stock code opens
    // its room. Other kinds and an empty stock code are dropped.
    if (record.Kind == hkArgument) {
        HandleDeepLink(record.Text);
        return;
    }
    if (record.Kind != hkStockCode || record.Text.isEmpty())
        return;
    const TStockHandOver stock = ParseStockHandOver(record.Text);
    // Before the room list is in, the room opens when it arrives.
    if (!Rooms().IsInit())
        FSession.SetPendingStockCode(stock.Code);
    else
        OpenStockChatRoom(stock.Code, stock.Name);
}

void TfmZOLMain::HandleDeepLink(const QString& link)
{
    // A link can arrive before the login window has painted, and joining a room needs the room
    // screen.
    BuildScreens();
    const bool signedIn = Properties().Data.Main.IsLoginning;
    const TDeepLink deepLink = ClassifyDeepLink(link, signedIn);
    switch (deepLink.Action) {
    case TDeepLinkAction::ResetPassword:
        if (signedIn) {
            // Another program must not sign the user out unasked.
            if (ShowMessageDialog(ResetLinkQuestion(), DialogButton(mbYes) | DialogButton(mbNo), this) !=
                mrYes)
                return;
            // Stored before the sign-out, because that opens the login window, which picks the
            // link up.
            FSession.SignIn().SetPendingArgument(link);
            Properties().WriteFlag(Settings::AutoLogin.Key, false);
            Properties().WriteText(Settings::UserPassword, QString());
            MessengerLogout(false, true);
        } else {
            FSession.SignIn().SetPendingArgument(link);
            FSession.Services().Account.StartPasswordReset();
        }
        break;
    case TDeepLinkAction::ShowJoinRoom:
        FRoomScreen->List().ShowRoomProfile(deepLink.Parameter, true);
        break;
    case TDeepLinkAction::Ignore:
        // A join link before sign-in waits for it, as the first argument does.
        if (!signedIn && link.startsWith(QStringLiteral("merrow://join")))
            FSession.SignIn().SetPendingArgument(link);
        break;
    }
}

// ---- sign-in ----

void TfmZOLMain::OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj)
{
    // A message can arrive before the first paint has built the screens, and the cases below use
    // the tray and the "more" screen.
    BuildScreens();
    TZOLForm::OnMessage(event, dataStr, dataStr2, dataObj);
    switch (event) {
    case EventLoginResult: {
        const int result = StrToIntDef(dataStr, -1);
        if (result == LoginSuccess)
            LoginSucceeded();
        else if (result == LoginRetryTimeOut)
            NoServer();
        break;
    }
    case EventOwnPhoto:
        if (CurrentScreen() == smMore)
            FMore.More->Enter();
        break;
    case EventDisconnected:
        FTray->StartBlinking();
        break;
    case EventLoginComplete:
        LoginCompleted();
        break;
    default:
        break;
    }
}

// Serves both the first sign-in and a reconnection, told apart by the signed-in flag: the first
// sets up the whole window, the second only calms the tray icon.
void TfmZOLMain::LoginSucceeded()
{
    Logger().i(QStringLiteral("sign-in answer"));
    const QString userId = userIdOf(FHandler);
    Properties().SetUserID(userId);
    TMessengerClient& messenger = FHandler.Messenger();
    const QString version = messenger.ServerConfig(QStringLiteral("version_pc"));
    if (const std::optional<qint32> newer = NewerBuild(version, ProgramBuildNumber())) {
        // Must be stored before MessengerUpgrade, as both that method and the update prompt pass
        // this number to Updater.
        Properties().Data.Main.NewVersion = *newer;
        MessengerUpgrade(version);
    }
    Properties().Data.Main.DisplayUserId =
        StrToIntDef(messenger.ServerConfig(QStringLiteral("disp_userid")), 0) != 0;
    if (QWidget* login = FSession.Services().Account.LoginWindow())
        login->hide();
    // Read before the flag is set at the end; afterwards each sign-in would look like a
    // reconnection.
    const bool firstSignIn = !Properties().Data.Main.IsLoginning;
    if (firstSignIn) {
        FirstSignIn(userId);
    } else {
        FTray->StopBlinking();
        FTray->SetImage(1);
    }
    FSession.SendSignInRequests(userId, firstSignIn,
                                messenger.ServerConfig(QStringLiteral("show_ADS")) == u"1");
    Properties().Data.Main.IsLoginning = true;
}

// "나눔고딕" from resource/font below the data root when the system has none.
void TfmZOLMain::LoadBundledFont()
{
    static bool loaded = false;
    // The exchange marks the attempt as made whatever comes of it, so the font is looked for once
    // in a program run. The family is tested under its English and its Korean name.
    if (std::exchange(loaded, true) || QFontDatabase::hasFamily(QStringLiteral("NanumGothic")) ||
        QFontDatabase::hasFamily(QStringLiteral("나눔고딕")))
        return;
    const QString file = GetDataRoot() + QStringLiteral("/resource/font/NanumGothic.ttf");
    if (QFileInfo(file).isFile())
        QFontDatabase::addApplicationFont(file);
}

// Shows and fills the window for a user who was not signed in before. The saved place is applied
// before the window appears, and the user's settings are loaded before the tabs, whose start
// depends on the lock setting.
void TfmZOLMain::FirstSignIn(const QString& userId)
{
    LoadBundledFont();
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QRect primary =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    // The screens present now are passed along, since the saved place may lie on one that has been
    // unplugged; the current size is passed as well.
    setGeometry(RestoredPlacement(Properties().Read(Settings::Position), screens, size(), primary));
    FPaintReported = false;
    Show();
    raise();
    activateWindow();
    update();

    // Asked before OpenPhotos, which creates the control if needed. Rows are connected for a new
    // control only, so that a second sign-in does not connect them twice.
    const bool newPhotos = !Photos();
    TPhotoControl& photos = FSession.OpenPhotos(userId);
    if (newPhotos) {
        RepaintRowsOnPhotoArrival(FBuddyScreen->Tree().lvAddrList(), photos);
        RepaintRowsOnPhotoArrival(FRoomScreen->List().ListView(), photos);
    }
    Properties().SetUserID(userId);
    InitUserConfig();

    FScreens->MoreUserIdLabel()->setText(GetLoginProviderCaption(userId));
    FScreens->MoreUserNameLabel()->setText(QString::fromStdString(FHandler.Messenger().MyInfo().UserName));
    FTray->StopBlinking();
    FTray->SetImage(1);
    InitTabControl();
    TimerGuidance.start();
    // Empties the lists before the server's data for this user arrives.
    ClearControl();

    if (Properties().ReadText(Settings::TileMode, QString()) == u"1") {
        // The false for the new size marks a restored state, in contrast to a switch by the user.
        SetTileMode(true, false);
        bool isNumber = false;
        const int leftWidth = Properties().ReadText(Settings::TileLeftWidth, QString()).toInt(&isNumber);
        // The stored width is used only if it reads as a number; otherwise the current width
        // stays.
        if (isNumber)
            FScreens->SetTileLeftWidth(leftWidth);
    } else {
        SetTileMode(false, false);
    }
}

void TfmZOLMain::InitUserConfig()
{
    // Loading comes first: the idle handler takes its interval and its on or off state from these
    // values.
    Properties().LoadUserData();
    IdleHandler().SetCheckInterval(Properties().Read(Settings::AutoLockInterval));
    IdleHandler().SetActive(Properties().Data.Main.AutoLock);
}

void TfmZOLMain::ClearControl()
{
    Rooms().SetUserID(Properties().UserID());
    Rooms().Clear();
    FBuddyScreen->Tree().lvAddrList().clear();
    FRoomScreen->List().Blinking().Clear();
    FRoomScreen->List().BuildChatRoomList(QString());
    // Makes the next room list count as the first one, so the rooms marked for automatic opening
    // are opened again.
    FInitChatRoomTag = false;
}

void TfmZOLMain::LoginCompleted()
{
    if (const QString argument = FSession.SignIn().PendingArgument(); !argument.isEmpty()) {
        // A reset link puts itself back for the login window that uses it.
        FSession.SignIn().SetPendingArgument(QString());
        if (argument == u"UPDATER_UP")
            FSession.Services().Updates.ShowUpdateHistory(this);
        else
            HandleDeepLink(argument);
    }
    const TStringListEx& info = DispatchData().LoginInfo;
    if (NeedsVerificationPrompt(info.Values(u"email_crtfc"), info.Values(u"tel_crtfc"),
                                Properties().ReadText(Settings::IgnoreCrtfc, QString()),
                                FHandler.Messenger().ServerConfig(QStringLiteral("use_auth_verify"))))
        FSession.Services().Account.ShowAuthCheck(this);
}

// The message waits for the user; only then does the program end, already signed out.
void TfmZOLMain::NoServer()
{
    MessengerLogout(false, true);
    ShowMessageDialog(QStringLiteral("서버에 접속할 수 없습니다.\r\n잠시 후 다시 시도해 주세요."),
                      DialogButton(mbOK));
    ExitProgram();
}

void TfmZOLMain::MessengerUpgrade(const QString& version)
{
    const QString mode = FHandler.Messenger().ServerConfig(QStringLiteral("upmode_pc"));
    // A missing setting or "1" asks the user. Other values start Updater without a question and
    // then leave the program.
    if (mode.isEmpty() || mode == u"1") {
        FSession.Services().Updates.ShowUpgradePrompt(version);
        return;
    }
    StartUpdater(UpdaterMode::MainUp, Properties().Data.Main.NewVersion, PatchDownloadUrl(version));
    // The current handler still runs to its end.
    QMetaObject::invokeMethod(
        this, [this] { ExitProgram(); }, Qt::QueuedConnection);
}

void TfmZOLMain::OnPacket(const TZOLPacket& packet)
{
    BuildScreens();
    TZOLForm::OnPacket(packet);
    switch (packet.PTC()) {
    // The room list is requested only after the address list has arrived, which fixes the order of
    // the two.
    case PTC_IMS_ADDRESS_LIST: {
        FSession.SendRequest(RoomListRequest(userIdOf(FHandler)));
        break;
    }
    case PTC_IMS_CHATROOM_ROOM_LIST:
        // Applies to the first room list after a sign-in. The tag below is set even when the
        // setting is off, so switching it on later has no effect until the next sign-in.
        if (Properties().Read(Settings::StartAutoOpenChatRoom) && !FInitChatRoomTag)
            OpenAutoOpenRooms();
        FInitChatRoomTag = true;
        break;
    case PTC_IMS_CHAT_RECV_NOUSER: {
        const QString noUser = packet.Json().GetString("noUser");
        if (!noUser.isEmpty())
            ShowMessageDialog(
                QStringLiteral("미가입된 사용자에게는 쪽지를 보낼 수 없습니다.\r\n%1").arg(noUser),
                DialogButton(mbOK));
        break;
    }
    default:
        break;
    }
}

// ---- sign-out and exit ----

void TfmZOLMain::MessengerLogout(bool forceResetData, bool forceResetMsg)
{
    // Signs out and returns to the login window. An exception is logged and goes no further, but
    // the steps after the one that threw are skipped.
    try {
        // Such an id is not kept, so the next login does not start with it.
        if (IsSNSUserID(Properties().UserID()))
            Properties().WriteText(Settings::UserId.Key, QString());
        DeleteNotesOnLogout(FSession.Services().Notes, this);
        ScreenMode(smSignOut);
        FInitChatRoomTag = false;
        FSession.SignOut(forceResetData);
        // The toast needs both flags. The logout timer passes true and false, so its data is wiped
        // without a message.
        if (forceResetData && forceResetMsg)
            Toast::MakeText(QStringLiteral("데이터 정리리가 완료되었습니다."), this, WipeToastMs);
        FreeChatFrame();
        ResetTileClient();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("MessengerLogout"), error);
    }
}

void TfmZOLMain::LogoutTimerFired()
{
    // Goes further than the menu's logout: the user id and the email check flag are reset too, and
    // the session data is wiped.
    Properties().WriteFlag(Settings::AutoLogin.Key, false);
    Properties().WriteText(Settings::UserId.Key, QString());
    Properties().WriteText(Settings::UserPassword, QString());
    Properties().WriteExactFlag(Settings::CheckEmailAuth, false);
    MessengerLogout(true, false);
}

void TfmZOLMain::ExitProgram()
{
    // The flag stops a second call, for example from a queued exit after another has begun.
    if (FExiting)
        return;
    CloseNoteWindows(FSession.Services().Notes);
    DeleteNotesOnLogout(FSession.Services().Notes, this);
    // Must be set before close(), because closeEvent otherwise just hides the window.
    FExiting = true;
    close();
}

void TfmZOLMain::OnEscape(bool& canClose)
{
    // Escape must not close the main window.
    canClose = false;
}

void TfmZOLMain::closeEvent(QCloseEvent* event)
{
    // The window's close button does not end the program; only ExitProgram sets this flag.
    if (!FExiting) {
        event->ignore();
        // Without a tray nothing could bring a hidden window back.
        if (TMainTray::Available())
            hide();
        else
            showMinimized();
        return;
    }
    if (Properties().Data.Main.IsLoginning) {
        // Saved while the screens still exist and the user is known; a signed-out exit leaves the
        // stored values as they are.
        SavePlacement();
        Properties().WriteText(Settings::TileLeftWidth, QString::number(FScreens->TileLeftWidth()));
        SaveAutoOpenRooms();
    }
    FreeChatFrame();
    // Taken out of the list first, so that freeing all forms does not include this window while it
    // handles its own close.
    ZOLFormList().Remove(this);
    ZOLFormList().FreeAllForm();
    // Objects marked for later deletion go now, before the photos and rooms freed below, which
    // they may still use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FSession.FreePhotos();
    Rooms().Clear();
    FSession.Services().Plugins.CloseRunningPlugins();
    TZOLForm::closeEvent(event);
    event->accept();
    // Comes last, after the window has accepted the close.
    FSession.SignIn().QuitProgram();
}

void TfmZOLMain::resizeEvent(QResizeEvent* event)
{
    TZOLForm::resizeEvent(event);
    // The constructor resizes too, before any screens exist, hence the null test. A width too
    // small for the tiles switches tile mode off.
    if (FScreens && FScreens->RefusesWidth(width()))
        SetTileMode(false, true);
}

void TfmZOLMain::changeEvent(QEvent* event)
{
    TZOLForm::changeEvent(event);
    // Qt reports gaining and losing activation with the same event, so the window's own state
    // tells which one it was.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || isMinimized())
        return;
    // The taskbar's alert ends by itself on activation. The embedded chat is in view now: its room has been
    // looked at.
    if (const IChatView* frame = ChatFrame())
        FRoomScreen->List().Blinking().Remove(FRoomScreen->List().FindChatRoomItem(frame->RoomID()));
}

// The login window's first paint: the screens are built once it is on the screen.
bool TfmZOLMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == FSession.Services().Account.LoginWindow()) {
        // The filter goes after the first paint, so the build is scheduled once. The zero timer
        // lets that paint finish first.
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &TfmZOLMain::BuildScreens);
    }
    return TZOLForm::eventFilter(watched, event);
}

void TfmZOLMain::paintEvent(QPaintEvent* event)
{
    TZOLForm::paintEvent(event);
    // Logs the first paint after each first sign-in, since FirstSignIn resets the flag.
    if (!FPaintReported) {
        FPaintReported = true;
        Logger().i(QStringLiteral("main window painted"));
    }
}
