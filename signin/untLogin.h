#pragma once

#include "untZOLForm.h"

#include <QString>

class IAccountWindows;
class ISignInState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class TLinkLabel;
class TLoadingAnimation;
class TVqButton;
class TVqHTTP;

// The toast a login result raises over the login window; empty for the results
// it leaves to others (0, 1, 6, 8, 10 and unknown ones).
QString LoginResultText(int result);

// The window in which a user signs in. It keeps the last account in the main
// settings file, asks the API server whether a notice blocks signing in, starts
// the password-reset screen for a reset link, signs in by itself when the user
// chose so, hands the login properties to the core library and reacts to the
// login result. One at a time; closing frees it, and closing it before a
// successful sign-in ends the program.
class TfmLogin : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int WindowWidth = 320;
    static constexpr int WindowHeight = 520;
    static constexpr int ToastDelay = 2000;
    static constexpr int TimerLoginMs = 50;
    static constexpr int TimerResetPwdMs = 250;
    static constexpr int NoticeTimeOutMs = 10000;
    static constexpr int LoginResultEvent = 1;

    // The account windows open the sign-up, recovery and SNS screens; the state
    // keeps the program's first argument and ends the program.
    TfmLogin(IAccountWindows& account, ISignInState& state, QWidget* owner = nullptr);
    ~TfmLogin() override;

    // Passed on as LOGIN_USERNAME, LOGIN_TEL and LOGIN_AGREE.
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& value) { FUserName = value; }
    const QString& UserTel() const { return FUserTel; }
    void SetUserTel(const QString& value) { FUserTel = value; }
    const QString& UserAgree() const { return FUserAgree; }
    void SetUserAgree(const QString& value) { FUserAgree = value; }
    // True until a successful sign-in.
    bool TerminateCheck() const { return FTerminateCheck; }

    // One sign-in with the typed id and password.
    void MessengerLogin();
    void StartLogin();
    void StopLogin();
    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj) override;

    // The notice check has ended, and whether a notice blocks signing in.
    bool NoticeChecked() const { return FNoticeChecked; }
    bool NoticeBlocked() const { return FNoticeBlocked; }

    QWidget* MainPanel() const { return pnlMain; }
    QLineEdit* UserIDEdit() const { return edtUserID; }
    QLineEdit* PasswordEdit() const { return edtPassword; }
    QCheckBox* AutoLoginCheck() const { return chkAutoLogin; }
    TVqButton* LoginButton() const { return btnLogin; }
    QWidget* LoginingPanel() const { return pnlLogining; }
    TVqButton* LoginCancelButton() const { return btnLoginCancel; }
    QTimer* LoginTimer() const { return TimerLogin; }
    QTimer* ResetPwdTimer() const { return TimerResetPwd; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FormCreate();
    void CheckNotice();
    void NoticeAnswered(bool success);
    bool ShowNotice(const QByteArray& answer);
    void AfterNoticeCheck();
    void btnLoginClick();
    void EditChanged();
    bool EnterPressed(QObject* watched);
    void LoginSucceeded();
    void LoginFailed(int result);
    void AskConsent();
    void ConsentAnswered(const QString& answer);
    void ResetPasswordTimer();
    void OpenScreen(const QString& screen);
    void SetInputsEnabled(bool enabled);

    IAccountWindows& FAccount;
    ISignInState& FState;
    QString FUserName;
    QString FUserTel;
    QString FUserAgree;
    bool FTerminateCheck = true;
    bool FNoticeChecked = false;
    bool FNoticeBlocked = false;
    // A consent asked for after the result "no consent": given, the sign-in runs again.
    bool FConsentAsked = false;
    QMetaObject::Connection FConsentWatch;

    QWidget* pnlMain;
    QLabel* imgLogo;
    QLineEdit* edtUserID;
    QLineEdit* edtPassword;
    QCheckBox* chkAutoLogin;
    TVqButton* btnLogin;
    TLinkLabel* lblRegister;
    TLinkLabel* lblFindUserID;
    TLinkLabel* lblFindPassword;
    QLabel* lblDevVersion;
    QWidget* pnlLogining;
    TLoadingAnimation* imgLoading;
    TVqButton* btnLoginCancel;
    QTimer* TimerLogin;
    QTimer* TimerResetPwd;
    TVqHTTP* httpNotice;
};

// The login window while it exists.
TfmLogin* LoginWindow();
// The login window, while it exists, takes a new account and signs in with it at once.
void SignInWithAccount(const QString& userId, const QString& password);
