/*
 * Switches between the login window and a small window for the signed-in user. OnMessage receives
 * the login results: success leads to ShowSignedIn, a retry timeout to a sign-out and the end of
 * the program. MessengerLogout is the way back, whether called by the button, by the timeout or
 * through the main window hook. FSignedIn records which side is current. The constructor fills
 * hooks that point to this window, and the destructor empties them again.
 */
#include "untSignedIn.h"
#include "untUiFonts.h"

#include "VqButton.h"
#include "untAddressConfig.h"
#include "untLocalDataWipe.h"
#include "untLogin.h"
#include "untMainHandler.h"
#include "untProductInfo.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untSharedRoutines.h"
#include "untSignInControls.h"
#include "untSignInHooks.h"
#include "untToast.h"
#include "untVqLogger.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int LoginResultEvent = 1;
constexpr int LoginCompleteEvent = 12;

void terminateProgram()
{
    if (SignInHooks().Terminate)
        SignInHooks().Terminate();
    else
        QCoreApplication::quit();
}

} // namespace

// A missing argument gives an empty FParamStr1, since QStringList::value does not fail on an index
// out of range. The handler is kept by reference and used again in the destructor, so it must
// outlive this window.
TfmSignedIn::TfmSignedIn(TMainHandler& handler, const QStringList& arguments)
    : TZOLForm(nullptr, TFormBorderStyle::Single), FHandler(handler), FParamStr1(arguments.value(1)),
      lblUserName(new QLabel(ClientArea())), lblUserID(new QLabel(ClientArea())),
      btnLogout(NewColorButton(ClientArea(), "btnLogout", QStringLiteral("로그아웃"), BrandColor, Qt::white))
{
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    setWindowTitle(ProductName());
    setFixedSize(WindowWidth, WindowHeight);
    lblUserName->setObjectName(QStringLiteral("lblUserName"));
    lblUserName->setFont(KoreanFont(18, true));
    lblUserName->setAlignment(Qt::AlignCenter);
    lblUserID->setObjectName(QStringLiteral("lblUserID"));
    lblUserID->setFont(KoreanFont(12));
    lblUserID->setAlignment(Qt::AlignCenter);
    lblUserID->setStyleSheet(QStringLiteral("color: #8a8f98;"));
    btnLogout->setFixedSize(200, 40);
    auto* column = new QVBoxLayout(ClientArea());
    column->setContentsMargins(20, 30, 20, 24);
    column->setSpacing(8);
    column->addWidget(lblUserName);
    column->addWidget(lblUserID);
    column->addStretch(1);
    column->addWidget(btnLogout, 0, Qt::AlignHCenter);
    connect(btnLogout, &TVqButton::OnClick, this, &TfmSignedIn::LogoutClicked);

    TMainWindowHooks& hooks = FHandler.MainWindowHooks();
    hooks.MessengerLogout = [this](bool forceResetData, bool forceResetMsg) {
        MessengerLogout(forceResetData, forceResetMsg);
    };
    hooks.ShowKickOffToast = [this](const QString& text, int milliseconds) {
        // The toast prefers the login window, because this window is hidden after a sign-out.
        Toast::MakeText(text, LoginWindow() ? static_cast<QWidget*>(LoginWindow()) : this, milliseconds);
    };
    hooks.CloseMainWindow = [this] { close(); };
    hooks.FileDownloadAddress = [] { return AddressConfig().FileDownloadUrl(); };
    SignInHooks().PendingArgument = [this] { return FParamStr1; };
    SignInHooks().ClearPendingArgument = [this] { FParamStr1.clear(); };
}

TfmSignedIn::~TfmSignedIn()
{
    // These hooks captured this window, so a call after its destruction would reach freed memory.
    // Emptied hooks can be tested by their callers.
    TMainWindowHooks& hooks = FHandler.MainWindowHooks();
    hooks.MessengerLogout = nullptr;
    hooks.ShowKickOffToast = nullptr;
    hooks.CloseMainWindow = nullptr;
    hooks.FileDownloadAddress = nullptr;
    SignInHooks().PendingArgument = nullptr;
    SignInHooks().ClearPendingArgument = nullptr;
}

void TfmSignedIn::Start()
{
    OpenLoginWindow(false);
}

void TfmSignedIn::AnswerSecondStarts(const TSingleInstance& instance)
{
    connect(&instance, &TSingleInstance::BringToFrontRequested, this, &TfmSignedIn::BringShownWindowToFront);
    connect(&instance, &TSingleInstance::HandOverReceived, this, &KeepHandOver);
}

void TfmSignedIn::BringShownWindowToFront()
{
    TfmLogin* login = LoginWindow();
    // The login window wins while it is visible. Otherwise this window is the candidate, and
    // nothing happens if it is hidden too.
    QWidget* shown = login && login->isVisible() ? static_cast<QWidget*>(login) : this;
    if (!shown->isVisible())
        return;
    // Clears only the minimized bit, so a maximized window stays maximized.
    shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    shown->raise();
    shown->activateWindow();
}

void TfmSignedIn::OpenLoginWindow(bool afterSignOut)
{
    TfmLogin* login = LoginWindow();
    // An existing login window is reused, including one that ShowSignedIn merely hid.
    if (!login)
        login = new TfmLogin(); // frees itself when closed
    login->ShowOwner(afterSignOut ? this : nullptr, fdCenter);
    login->activateWindow();
    // With the id already filled in, the password is the next thing to type.
    if (afterSignOut && !login->UserIDEdit()->text().isEmpty())
        login->PasswordEdit()->setFocus();
}

void TfmSignedIn::OnMessage(int event, const QString& dataStr, const QString&, QObject*)
{
    if (event == LoginCompleteEvent) {
        // An empty name leaves the label as ShowSignedIn set it.
        const QString userName = DispatchData().LoginInfo.Values(u"userName");
        if (!userName.isEmpty())
            SetUserName(userName);
        return;
    }
    if (event != LoginResultEvent)
        return;
    // Text that is not a number becomes -1 instead of raising an error. Results other than the two
    // handled below change nothing here.
    const int result = StrToIntDef(dataStr, -1);
    if (result == LoginSuccess) {
        ShowSignedIn();
    } else if (result == LoginRetryTimeOut) {
        // The sign-out runs before the dialog, so the session and the stored sign-in are already
        // cleared while the message waits for its answer.
        MessengerLogout(false, true);
        ShowMessageDialog(QStringLiteral("서버에 접속할 수 없습니다.\r\n잠시 후 다시 시도해 주세요."),
                          DialogButton(mbOK));
        terminateProgram();
    }
}

void TfmSignedIn::ShowSignedIn()
{
    // Hidden rather than closed, because closing would free it.
    if (TfmLogin* login = LoginWindow())
        login->hide();
    const MessengerMyInfo info = FHandler.Messenger().MyInfo();
    SetUserName(QString::fromStdString(info.UserName));
    lblUserID->setText(QString::fromStdString(info.UserID));
    // A repeated success refreshes the labels but does not centre the window again.
    // MessengerLogout resets the flag, so the next sign-in shows it anew.
    if (!FSignedIn)
        ShowOwner(nullptr, fdCenter);
    FSignedIn = true;
}

void TfmSignedIn::SetUserName(const QString& userName)
{
    lblUserName->setText(userName);
}

void TfmSignedIn::LogoutClicked()
{
    MessengerLogout(false, true);
}

void TfmSignedIn::MessengerLogout(bool forceResetData, bool)
{
    FSignedIn = false;
    hide();
    // Works on a snapshot because closing forms can change the list, and on guarded pointers
    // because closing one form may free another. This window and the login window are spared:
    // closing this one would end the program.
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (form && form != this && form != LoginWindow())
            form->close();
    }
    // Nobody is signed in again by the kept password after signing out.
    Properties().WriteText(Settings::UserPassword, QString());
    // Turned off together with the stored password and user id, so the next start does not sign in
    // by itself.
    Properties().WriteFlag(Settings::AutoLogin.Key, false);
    Properties().SetUserID(QString());
    DispatchData().ClearSignIn();
    // Opened before the server is told, so the user has a login window even if Logout throws. The
    // exception is only logged, and the cleanup below still runs.
    OpenLoginWindow(true);
    try {
        FHandler.Messenger().Logout();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("MessengerLogout"), error);
    }
    // Comes before the wipe, so the note windows are told to close while their local data still
    // exists.
    CloseNoteWindows();
    // A withdrawal leaves nothing of any account on this machine.
    if (forceResetData)
        WipeLocalData();
}

void TfmSignedIn::OnEscape(bool& canClose)
{
    // Escape must not close this window, because closeEvent ends the whole program.
    canClose = false;
}

void TfmSignedIn::closeEvent(QCloseEvent* event)
{
    TZOLForm::closeEvent(event);
    // Signing out hides the window and so does not come through here; only a real close ends the
    // program.
    terminateProgram();
}
