#pragma once

#include "untRegisterRules.h"
#include "untRegisterScreens.h"
#include "untSingleWindow.h"
#include "untZOLForm.h"

#include <QList>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QProgressBar;
class TAccountAnswer;
class TAccountApi;
class TCountryCodeList;

// The account window: every account screen but the login window and the SNS
// page. Sign-up (with or without a verified address and the terms consent),
// additional profile data, the welcome offer, id and password recovery, e-mail
// and SMS verification and the password reset. Each screen is a panel of the
// window's size at its top-left corner. One window at a time; it frees itself
// when closed and brings the login window back.
class TfmRegister : public TZOLForm, public TSingleWindow<TfmRegister>
{
    Q_OBJECT

public:
    // Frees the open window and opens a new one without owner on the screen,
    // with the parameter (a mode or a password reset link). A name that is no
    // screen shows nothing. "modal" only keeps the window on top.
    static void ShowScreen(const QString& screenName, const QString& param, bool modal);

    // Opens on the sign-up screen "pnlMain1".
    explicit TfmRegister(QWidget* owner = nullptr);
    ~TfmRegister() override;

    void OnPacket(const TZOLPacket& packet) override;
    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj) override;

    const QString& Param() const { return FParam; }
    const QString& CheckUserID() const { return FCheckUserID; }
    const QString& SMSCC() const { return FSMSCC; }
    quint32 IssueTick() const { return FIssueThrottle.IssueTick(); }

    TAccountApi& Api() const { return *FApi; }
    // The clock of the SMS re-send limit (tests give their own).
    void SetTickClock(TSmsIssueThrottle::TClock clock)
    {
        FIssueThrottle = TSmsIssueThrottle(std::move(clock));
    }
    QWidget* Screen(const QString& screenName) const;
    TCountryCodeList& CountryCodeList() const { return *FCountryCodeList; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class TCodeKind
    {
        Email,
        Sms
    };
    enum class TAgreeCheck
    {
        All,
        Service,
        UserInfo
    };

    void ConnectSignUp();
    void ConnectRecovery();
    void ConnectVerification();
    void ConnectCountryCodes();

    // Common behaviour.
    void ScreenToFront(QWidget* screen);
    void SetClientSize(QSize size);
    void ShowToast(const QString& text, int delay, QWidget* focus = nullptr,
                   std::function<void()> completion = {});
    void HideProgress();

    // Sign-up.
    void CheckIdClick();
    void RegisterClick();
    void SignUp(const QList<std::pair<QString, QString>>& properties);
    void SignUpAnswer(const TZOLPacket& packet);
    void SignUpSucceeded(const QString& userId, const QString& password);
    void SelectVerifyVariant(bool phone);
    void VerifyIssueClick();
    void VerifyOkClick();
    void AgreeClicked(TAgreeCheck check);
    void UpdateAgreeOk();
    void AgreeOkClick();
    void MoreInfoDoneClick();
    void WelcomeOkClick();
    void SkipEmailVerification();

    // Recovery.
    void SelectFindVariant(TFindScreen& screen, bool phone);
    bool FindByPhone(const TFindScreen& screen) const;
    std::optional<QList<std::pair<QString, QString>>> FindFields(TFindScreen& screen);
    void FindIdClick();
    void ShowFoundIds(const QString& userIds);
    void FindIdResultPasswordClick();
    void FindPasswordClick();
    void PhoneResetIssued(const QString& userId, const QString& number, const TAccountAnswer& answer);
    void ResetPasswordClick();

    // Verification codes.
    bool CheckPhone(QLineEdit* edit);
    void RequestCode(TCodeKind kind, QLineEdit* edit, QProgressBar* progress, std::function<void()> issued);
    void RequestEmailCode(QProgressBar* progress);
    void RequestSmsCode(QProgressBar* progress);
    void ResendSmsCode();
    void ConfirmCode(const TCodeScreen& screen, std::function<void()> confirmed);
    void EmailCodeConfirmed();
    void SmsCodeConfirmed();

    // Country codes.
    void ShowCountryCodeList(QWidget* screen, int offset);
    void LoadCountryCodes(std::function<void()> loaded);
    void CountryCodeChosen(const QString& code);

    TAccountApi* FApi;
    TRegisterScreens FScreens;
    TCountryCodeList* FCountryCodeList;
    QString FCheckUserID;
    QString FAuthNum;
    QString FParam;
    QString FSMSCC = QStringLiteral("82");
    TSmsIssueThrottle FIssueThrottle;
};
