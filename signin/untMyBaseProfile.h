#pragma once

#include "untSingleWindow.h"
#include "untZOLForm.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class TLinkLabel;
class TVqButton;

// "기본정보": birthday and sex of the signed-in user, the verified e-mail
// address and phone number, and the ways to the e-mail verification, the
// password change and the withdrawal. One window at a time; closing frees it.
class TfmMyBaseProfile : public TZOLForm, public TSingleWindow<TfmMyBaseProfile>
{
    Q_OBJECT

public:
    static constexpr int BirthDayLength = 8;

    // Creates the window on first use and shows it beside the owner.
    static TfmMyBaseProfile* ShowMyBaseProfile(QWidget* owner);

    explicit TfmMyBaseProfile(QWidget* owner = nullptr);

    void OnPacket(const TZOLPacket& packet) override;

    // "1" male, "2" female, "0" none chosen.
    QString ChosenGender() const;
    const QString& BirthDay() const { return FBirthDay; }
    const QString& Gender() const { return FGender; }
    const QString& Tel() const { return FTel; }

Q_SIGNALS:
    // The account window's e-mail verification screen.
    void ScreenChosen(const QString& screen, const QString& parameter, bool stayOnTop);

private:
    void UserInfoArrived(const TZOLPacket& packet);
    void SetGender(const QString& gender);
    void ShowVerified(QLineEdit* edit, const QString& text, bool verified);
    void InputChanged();
    void SaveClicked();
    void EmailVerifyClicked();
    void ChangePasswordClicked();
    void WithdrawClicked();

    QString FBirthDay;
    QString FGender;
    QString FTel;
    QLineEdit* edtBirthDay;
    QRadioButton* rbMale;
    QRadioButton* rbFemale;
    QButtonGroup* FGenderGroup;
    QLineEdit* edtTel;
    QLineEdit* edtEmail;
    TVqButton* btnEmailAuth;
    TVqButton* btnOK;
    TLinkLabel* lblChangePassword;
    TLinkLabel* lblWithdraw;
};
