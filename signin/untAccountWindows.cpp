/*
 * Opens the account windows on behalf of the rest of the program, which reaches them through
 * IAccountWindows. Most calls pass straight to the window's own show function. The base profile
 * and the verification prompt can ask for a further screen; their ScreenChosen signal is routed
 * back to ShowScreen here.
 */
#include "untAccountWindows.h"

#include "untAbout.h"
#include "untAuthCheck.h"
#include "untLogin.h"
#include "untMyBaseProfile.h"
#include "untMyProfile.h"
#include "untRegister.h"
#include "untSNSAuth.h"
#include "untSNSAuthForm.h"

#include <QLineEdit>
#include <QTimer>

// The state is kept by reference and handed to login windows, so it must outlive this object.
TAccountWindows::TAccountWindows(ISignInState& state) : FState(state) {}

void TAccountWindows::ShowLogin(QWidget* owner, bool afterSignOut)
{
    // The "::" is needed: inside this class the plain name means the member function.
    TfmLogin* login = ::LoginWindow();
    if (!login)
        login = new TfmLogin(*this, FState, owner); // frees itself when closed
    login->ShowOwner(afterSignOut ? owner : nullptr, fdCenter);
    login->activateWindow();
    // With the user ID already filled in, the password is what remains to be typed.
    if (afterSignOut && !login->UserIDEdit()->text().isEmpty())
        login->PasswordEdit()->setFocus();
}

QWidget* TAccountWindows::LoginWindow() const
{
    return ::LoginWindow();
}

void TAccountWindows::StartPasswordReset()
{
    if (TfmLogin* login = ::LoginWindow())
        login->ResetPwdTimer()->start();
}

void TAccountWindows::ShowAbout(QWidget* owner)
{
    TfmAbout::ShowAbout(owner);
}

void TAccountWindows::ShowMyProfile(QWidget* owner)
{
    TfmMyProfile::ShowMyProfile(owner)->BringToFront();
}

void TAccountWindows::ShowMyBaseProfile(QWidget* owner)
{
    TfmMyBaseProfile* window = TfmMyBaseProfile::ShowMyBaseProfile(owner);
    // Should the call return a window that is already connected, a second connection would open
    // each chosen screen twice; UniqueConnection prevents that.
    connect(window, &TfmMyBaseProfile::ScreenChosen, this, &TAccountWindows::ShowScreen,
            Qt::UniqueConnection);
    window->BringToFront();
}

void TAccountWindows::ShowAuthCheck(QWidget* owner)
{
    TfmAuthCheck* window = TfmAuthCheck::ShowAuthCheck(owner);
    connect(window, &TfmAuthCheck::ScreenChosen, this, &TAccountWindows::ShowScreen, Qt::UniqueConnection);
}

void TAccountWindows::ShowRegister(QWidget* owner)
{
    (new TfmRegister(owner))->Show();
}

void TAccountWindows::ShowScreen(const QString& screen, const QString& parameter, bool stayOnTop)
{
    TfmRegister::ShowScreen(screen, parameter, stayOnTop);
}

void TAccountWindows::ShowSNSAuth(int provider)
{
    // The range is checked before the cast, so a number outside it opens nothing.
    if (provider >= snsNaver && provider <= snsApple)
        TfmSNSAuth::ShowSNSAuth(static_cast<TSNSType>(provider));
}
