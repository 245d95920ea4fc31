#pragma once

#include "untProgramServices.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class TChatRoomHandler;
class TIdleHandler;
class TMainHandler;
class TPhotoControl;
struct TMainRequest;

class TSignInState : public ISignInState
{
public:
    // The first argument after the program's path.
    explicit TSignInState(const QStringList& arguments) : FArgument(arguments.value(1)) {}
    QString PendingArgument() const override { return FArgument; }
    void SetPendingArgument(const QString& argument) override { FArgument = argument; }
    void QuitProgram() override;

private:
    QString FArgument;
};

// The program's signed-in life apart from its windows. Made by main() before the
// main window and freed after it, it owns the room registry, the idle detector,
// the photo cache and the timers that are not the window's, and holds the
// services the windows reach one another through.
class TProgramSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int PhotoRepaintMs = 1000;
    static constexpr int MsgSoundMs = 1000;
    static constexpr int LogoutTimerMs = 100;
    static constexpr int UpdateDeleteMs = 3000;

    // The idle detector comes made: the settings window among the services sets it.
    TProgramSession(TMainHandler& handler, ISignInState& signIn, std::unique_ptr<TIdleHandler> idleHandler,
                    const TProgramServices& services);
    ~TProgramSession() override;

    TMainHandler& Handler() const { return FHandler; }
    ISignInState& SignIn() const { return FSignIn; }
    const TProgramServices& Services() const { return FServices; }
    TChatRoomHandler& Rooms() const { return *FRooms; }
    TIdleHandler& IdleHandler() const { return *FIdleHandler; }
    // Made at the first sign-in: the login window does not need it.
    TPhotoControl* Photos() const { return FPhotos.get(); }
    // The photo cache of the user, made and opened at the first call.
    TPhotoControl& OpenPhotos(const QString& userId);
    // The cache closes at exit, once the windows that drew from it are gone.
    void FreePhotos();

    // A stock room handed over before the room list arrived opens when it does.
    void SetPendingStockCode(const QString& code) { FPendingStockCode = code; }

    // What a sign-in answer asks of the server; on the first sign-in of the run
    // the emoticons load right after the address list is asked for.
    void SendSignInRequests(const QString& userId, bool firstSignIn, bool showAds);
    // A refused request is logged, not thrown.
    void SendRequest(const TMainRequest& request);
    // Leaves the server; a wipe then takes every account's data, the photo cache's files too.
    void SignOut(bool wipeData);
    // After a sign-out nobody is signed in again by the kept password, and
    // nothing of the user's sign-in stays.
    void ForgetUser();

    QTimer TimerMsgSound;
    QTimer TimerLogout;
    // Repaints the lists a while after photos arrive.
    QTimer TimerPhoto;
    QTimer TimerUpdateDelete;

private:
    TMainHandler& FHandler;
    ISignInState& FSignIn;
    TProgramServices FServices;
    QString FPendingStockCode;
    bool FEmoticonsLoaded = false;
    std::unique_ptr<TChatRoomHandler> FRooms;
    std::unique_ptr<TIdleHandler> FIdleHandler;
    std::unique_ptr<TPhotoControl> FPhotos;
};
