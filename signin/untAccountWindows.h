#pragma once

#include "untProgramServices.h"

#include <QObject>

class ISignInState;

// The account windows of this folder: login, about, the profiles, the
// verification prompt, sign-up with its screens and SNS sign-in.
class TAccountWindows : public QObject, public IAccountWindows
{
    Q_OBJECT

public:
    explicit TAccountWindows(ISignInState& state);

    void ShowLogin(QWidget* owner, bool afterSignOut) override;
    QWidget* LoginWindow() const override;
    void StartPasswordReset() override;
    void ShowAbout(QWidget* owner) override;
    void ShowMyProfile(QWidget* owner) override;
    void ShowMyBaseProfile(QWidget* owner) override;
    void ShowAuthCheck(QWidget* owner) override;
    void ShowRegister(QWidget* owner) override;
    void ShowScreen(const QString& screen, const QString& parameter, bool stayOnTop) override;
    void ShowSNSAuth(int provider) override;

private:
    ISignInState& FState;
};
