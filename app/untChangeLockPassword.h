#pragma once

#include "untSingleWindow.h"
#include "untZOLForm.h"

class QLabel;
class QLineEdit;
class TVqButton;

// The screen-lock password: per-user LOCKPASSWORD, kept enciphered as typed
// (blanks included). Empty or missing means none.
bool LockPasswordSet();
// Exact comparison with the kept password.
bool LockPasswordMatches(const QString& typed);

// Where the user sets the lock password. Closing frees the window.
class TfmChangeLockPassword : public TZOLForm, public TSingleWindow<TfmChangeLockPassword>
{
    Q_OBJECT

public:
    static constexpr int MinLength = 4;
    static constexpr int MaxLength = 20;
    static constexpr int ToastDelay = 1000;

    explicit TfmChangeLockPassword(QWidget* owner = nullptr);

    // The one window: created on first use, shown beside the owner and brought
    // to the front.
    static TfmChangeLockPassword* ShowBeside(QWidget* owner);

Q_SIGNALS:
    // The password was stored; an open settings window shows it as set.
    void OnPasswordSet();

private:
    void ConfirmEdited();
    void OkClicked();

    QLabel* lblPassword;
    QLineEdit* edtPassword;
    QLabel* lblConfirm;
    QLineEdit* edtConfirm;
    TVqButton* btnCancel;
    TVqButton* btnOK;
};
