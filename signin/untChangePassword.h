#pragma once

#include "untSingleWindow.h"
#include "untZOLForm.h"

class QLineEdit;
class TVqButton;

// "비밀번호 변경하기": changes the login password through the messaging server
// and keeps a stored auto-login password in step. Passwords go to the server
// as typed, as the login sends them. One window at a time; closing frees it.
class TfmChangePassword : public TZOLForm, public TSingleWindow<TfmChangePassword>
{
    Q_OBJECT

public:
    static constexpr int MinLength = 4;
    static constexpr int MaxLength = 12;
    static constexpr int ToastDelay = 1000;

    // Creates the window owned by the main window when none is open, shows it to
    // the main window's right and brings it to the front.
    static TfmChangePassword* ShowChangePassword();

    explicit TfmChangePassword(QWidget* owner = nullptr);

    void OnPacket(const TZOLPacket& packet) override;

private:
    void ConfirmEdited();
    void OkClicked();
    void ToastThenFocus(const QString& text, QLineEdit* edit);
    void SetEditsEnabled(bool enabled);

    QLineEdit* edtCurrentPassword;
    QLineEdit* edtNewPassword;
    QLineEdit* edtNewConfirmPassword;
    TVqButton* btnCancel;
    TVqButton* btnOK;
};
