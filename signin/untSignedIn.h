#pragma once

#include "untZOLForm.h"

#include <QStringList>

class QLabel;
class TMainHandler;
class TSingleInstance;
class TVqButton;

// Stands in for the main window until it lands: hidden while nobody is signed
// in, it opens the login window at start and after a sign-out, shows the
// signed-in user's name with a "로그아웃" button, and fills the core binding's
// hooks that make sense without the main window. Closing it ends the program.
class TfmSignedIn : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int WindowWidth = 320;
    static constexpr int WindowHeight = 240;

    // The first argument after the program's path is kept until sign-in (a reset link).
    explicit TfmSignedIn(TMainHandler& handler, const QStringList& arguments = QStringList());
    ~TfmSignedIn() override;

    // The login window, centred on the screen.
    void Start();
    // A second start of the program brings the shown window (the login window
    // or this one) to the front; what it hands over is kept for the main window.
    void AnswerSecondStarts(const TSingleInstance& instance);
    // Signs out and goes back to the login window. The data wipe belongs to the
    // sign-out cleanup, which is not wired here yet.
    void MessengerLogout(bool forceResetData, bool forceResetMsg);
    bool SignedIn() const { return FSignedIn; }

    void OnMessage(int event, const QString& dataStr, const QString& dataStr2, QObject* dataObj) override;
    void OnEscape(bool& canClose) override;

    QLabel* UserNameLabel() const { return lblUserName; }
    TVqButton* LogoutButton() const { return btnLogout; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowSignedIn();
    void BringShownWindowToFront();
    void OpenLoginWindow(bool afterSignOut);
    void LogoutClicked();
    void SetUserName(const QString& userName);

    TMainHandler& FHandler;
    QString FParamStr1;
    bool FSignedIn = false;
    QLabel* lblUserName;
    QLabel* lblUserID;
    TVqButton* btnLogout;
};
