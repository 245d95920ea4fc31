#pragma once

#include "untSingleWindow.h"
#include "untZOLForm.h"

class QCheckBox;
class QTimer;
class TVqButton;
struct TMainWindowHooks;

// What the withdrawal's sign-out does once the server agreed: the kept account
// is forgotten, e-mail verification is asked again, and the main window signs
// out with a reset of the local data.
void SignOutAfterWithdrawal();

// "서비스 탈퇴": after the user confirms the notes, the withdrawal request. The
// dispatcher shows the answer and, on success, starts TimerLogout. One window
// at a time; closing frees it.
class TfmUserExit : public TZOLForm, public TSingleWindow<TfmUserExit>
{
    Q_OBJECT

public:
    static constexpr int LogoutDelay = 100;

    // Frees the open window and shows a new one, without owner, centred over the given window.
    static TfmUserExit* ShowUserExit(QWidget* over);
    // The dispatcher's hooks for the withdrawal answer: the toast's owner, and the timer.
    static void InstallHooks(TMainWindowHooks& hooks);

    TfmUserExit();

    // "탈퇴하기".
    void Withdraw();
    QTimer* TimerLogout() const { return FTimerLogout; }

private:
    void TimerLogoutTimer();

    QCheckBox* chkAgree;
    TVqButton* btnCancel;
    TVqButton* btnExit;
    QTimer* FTimerLogout;
};
