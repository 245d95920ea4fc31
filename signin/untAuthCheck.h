#pragma once

#include "untZOLForm.h"

class QLabel;

// Asks a signed-in user who verified neither e-mail nor phone to verify one.
// Closed without choosing (by "다음에 하기" or the close box) it writes the
// per-user "CONFIG"/"IgnoreCrtfc" = "1", so the user is not asked again.
// Stays on top; one at a time; closing frees it.
class TfmAuthCheck : public TZOLForm
{
    Q_OBJECT

public:
    explicit TfmAuthCheck(QWidget* owner = nullptr);
    ~TfmAuthCheck() override;

    // A new prompt owned by the owner and centred on it.
    static TfmAuthCheck* ShowAuthCheck(QWidget* owner);

    // 1 once a verification was chosen.
    int Tag() const { return FTag; }
    QLabel* EmailLink() const { return lblEmail; }
    QLabel* PhoneLink() const { return lblPhone; }
    QLabel* LaterLink() const { return lblLater; }

Q_SIGNALS:
    // The account window's screen for the chosen verification.
    void ScreenChosen(const QString& screen, const QString& parameter, bool stayOnTop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseVerification(const QString& screen, const QString& parameter);

    int FTag = 0;
    QLabel* lblEmail;
    QLabel* lblPhone;
    QLabel* lblLater;
};

// The open prompt, or null.
TfmAuthCheck* AuthCheckWindow();
