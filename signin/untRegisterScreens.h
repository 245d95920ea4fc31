#pragma once

#include "untAccountShared.h"

#include <QString>

#include <array>

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QToolButton;
class TVqButton;
class TVqRadioButton;

// A link label that is underlined while the mouse is over it.
class TRegisterLink : public TLinkLabel
{
    Q_OBJECT

public:
    TRegisterLink(QWidget* parent, const char* name, const QString& text);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetUnderline(bool underline);
};

// Every screen is a panel named after the screen; its window title is the
// caption the window takes when the screen comes to front (empty: keep it).

// "pnlMain1": id, password, confirmation and nickname.
struct TSignUpScreen
{
    QWidget* Panel;
    QLineEdit* edtUserId;
    TVqButton* btnCheckId;
    QLineEdit* edtPassword;
    QLineEdit* edtPasswordConfirm;
    QLineEdit* edtSubTitle;
    TVqButton* btnRegister;
};

// The four one-digit edits of a code and the button that sends them; the
// e-mail and SMS code screens add a re-send link with its own progress picture.
struct TCodeScreen
{
    QWidget* Panel;
    QLabel* lblAddress;
    std::array<QLineEdit*, 4> Digits;
    TVqButton* btnOk;
    TRegisterLink* lblResend;
    QProgressBar* ResendProgress;
};

// An address (e-mail) or phone number edit with the button that asks for a code.
struct TCodeIssueScreen
{
    QWidget* Panel;
    TRegisterLink* lblSelectPhone;
    TRegisterLink* lblSelectEmail;
    QLineEdit* edtEmail;
    QWidget* PhonePart;
    TRegisterLink* lblCountryCode;
    QLineEdit* edtPhone;
    TVqButton* btnOk;
    QProgressBar* Progress;
};

// "pnlMainAgree": the two consents.
struct TAgreeScreen
{
    QWidget* Panel;
    QCheckBox* chkAll;
    QCheckBox* chkService;
    QCheckBox* chkUserInfo;
    QToolButton* btnViewService;
    QToolButton* btnViewUserInfo;
    TVqButton* btnAgreeOk;
};

// "pnlMain2": birthday, sex and phone.
struct TMoreInfoScreen
{
    QWidget* Panel;
    QLineEdit* edtBirthday;
    TVqRadioButton* rbMale;
    TVqRadioButton* rbFemale;
    QLineEdit* edtTel;
    TVqButton* btnDone;
    TRegisterLink* lblLater;
};

// "pnlMain5": the welcome and the e-mail verification offer.
struct TWelcomeScreen
{
    QWidget* Panel;
    TVqButton* btnLater;
    TVqButton* btnOk;
};

// "pnlMainFindID" and "pnlMainFindPassword" (which adds the id edit).
struct TFindScreen
{
    QWidget* Panel;
    TRegisterLink* lblSelectPhone;
    TRegisterLink* lblSelectEmail;
    QLineEdit* edtUserId;
    QLabel* lblFieldTitle;
    TRegisterLink* lblCountryCode;
    QLineEdit* edtEmail;
    QLineEdit* edtPhone;
    TVqButton* btnFind;
};

struct TFindIdResultScreen
{
    QWidget* Panel;
    QLabel* lblUserIds;
    QLabel* lblNote;
    TVqButton* btnOk;
    TRegisterLink* lblFindPassword;
};

struct TResetPasswordScreen
{
    QWidget* Panel;
    QLineEdit* edtPassword;
    QLineEdit* edtPasswordConfirm;
    TVqButton* btnOk;
};

struct TRegisterScreens
{
    TSignUpScreen Main1;
    TCodeIssueScreen VerifyIssue;
    TCodeScreen VerifyOk;
    TAgreeScreen Agree;
    TMoreInfoScreen Main2;
    TWelcomeScreen Main5;
    TCodeIssueScreen Main4;
    TCodeScreen Main3;
    TCodeIssueScreen SMSNum;
    TCodeScreen SMSAuth;
    TFindScreen FindID;
    TFindIdResultScreen FindIDResult;
    TFindScreen FindPassword;
    TResetPasswordScreen ResetPassword;
};

// The screens' sizes: "pnlMain1" 320 x 480, "pnlMain5" 250 x 280, the others 325 x 480.
QSize RegisterScreenSize(const QString& screenName);
// Builds every screen into the parent, hidden at (0, 0).
TRegisterScreens BuildRegisterScreens(QWidget* parent);
