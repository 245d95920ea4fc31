/*
 * Ties the signed-in state to the messenger, the chat rooms, the photo cache and a few timers. The
 * constructor wires the rooms to the messenger and starts the delayed housekeeping; the photo
 * cache waits for OpenPhotos. SendSignInRequests sends its requests one by one through
 * SendRequest, while SignOut and ForgetUser undo separate parts of a sign-in.
 */
#include "untProgramSession.h"

#include "untAddressConfig.h"
#include "untChatPacketHandler.h"
#include "untChatRoomHandler.h"
#include "untIdleHandler.h"
#include "untLocalDataWipe.h"
#include "untMainHandler.h"
#include "untMainSignInSteps.h"
#include "untMessengerClient.h"
#include "untPhotoControl.h"
#include "untProgramStartup.h"
#include "untProperties.h"
#include "untSharedWindowRoutines.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"
#include "untZOLForm.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

void TSignInState::QuitProgram()
{
    QCoreApplication::quit();
}

TProgramSession::TProgramSession(TMainHandler& handler, ISignInState& signIn,
                                 std::unique_ptr<TIdleHandler> idleHandler, const TProgramServices& services)
    : FHandler(handler), FSignIn(signIn), FServices(services), FIdleHandler(std::move(idleHandler))
{
    // The room registry must exist before the hooks, openers and packet cases below are bound to
    // it. When the list arrives, the pending stock code is exchanged for an empty one, so a later
    // list does not open the same room again.
    FRooms = std::make_unique<TChatRoomHandler>();
    BindMessengerHooks(FRooms->Hooks(), FHandler.Messenger());
    ConnectOpeners(*FRooms);
    // A stock room asked for before the room list arrived opens once it has.
    connect(FRooms.get(), &TChatRoomHandler::RoomListArrived, this,
            [this] { OpenPendingStockRoom(std::exchange(FPendingStockCode, QString())); });
    connect(FRooms.get(), &TChatRoomHandler::MessageArrived, this, &::PushTimelineMessage);
    RegisterRoomCases(FHandler, *FRooms);

    TimerMsgSound.setSingleShot(true);
    TimerMsgSound.setInterval(MsgSoundMs);
    TimerLogout.setSingleShot(true);
    TimerLogout.setInterval(LogoutTimerMs);
    TimerPhoto.setSingleShot(true);
    TimerPhoto.setInterval(PhotoRepaintMs);
    TimerUpdateDelete.setSingleShot(true);
    TimerUpdateDelete.setInterval(UpdateDeleteMs);
    // Housekeeping that the login window need not wait for.
    connect(&TimerUpdateDelete, &QTimer::timeout, this, [] {
        RegisterUrlScheme();
        const QString folder = QCoreApplication::applicationDirPath();
        SwapUpdaterFiles(folder);
        DeletePatchFiles(folder);
    });
    TimerUpdateDelete.start();
}

// Defined here because the owned types are only declared in the header, and unique_ptr needs them
// complete to delete them.
TProgramSession::~TProgramSession() = default;

TPhotoControl& TProgramSession::OpenPhotos(const QString& userId)
{
    if (!FPhotos) {
        FPhotos = std::make_unique<TPhotoControl>();
        FPhotos->SetFUSAddress(AddressConfig().FileDownloadUrl());
        FPhotos->OpenCacheDB(true);
        connect(FPhotos.get(), &TPhotoControl::OnDownloadPhoto, this, [this](const QString& downloaded) {
            // Each download restarts the single-shot timer, so a burst gives one repaint: photos
            // at 0, 400 and 900 ms fire it at 1900 ms.
            TimerPhoto.start();
            if (!downloaded.isEmpty() && downloaded == Properties().UserID())
                BroadcastEvent(EventOwnPhoto, downloaded, QString());
        });
    }
    // Set on every call, since the cache may be left from an earlier user.
    FPhotos->SetUserID(userId);
    return *FPhotos;
}

void TProgramSession::FreePhotos()
{
    // References from OpenPhotos end here, and Photos() gives null until the next OpenPhotos.
    FPhotos.reset();
}

void TProgramSession::SendSignInRequests(const QString& userId, bool firstSignIn, bool showAds)
{
    const QList<TMainRequest> requests = SignInRequests(userId, firstSignIn, showAds);
    for (qsizetype i = 0; i < requests.size(); ++i) {
        SendRequest(requests.at(i));
        // The flag is set only when the media service is built, and stays set for the rest of the
        // run.
        if (i == 0 && firstSignIn && !FEmoticonsLoaded && FServices.Media.IsBuilt()) {
            FEmoticonsLoaded = true;
            FServices.Media.LoadEmoticons();
        }
    }
}

void TProgramSession::SendRequest(const TMainRequest& request)
{
    // Catching here lets the loop in SendSignInRequests go on with the remaining requests.
    try {
        FHandler.Messenger().SendCommand(request.Ptg, request.Ptc, request.Params);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("main window request"), error);
    }
}

void TProgramSession::SignOut(bool wipeData)
{
    FHandler.Messenger().Logout();
    // Photos() is null here when no cache has been opened.
    if (wipeData)
        WipeLocalData(FServices.Notes, Photos());
}

void TProgramSession::ForgetUser()
{
    Properties().WriteText(Settings::UserPassword, QString());
    Properties().WriteFlag(Settings::AutoLogin.Key, false);
    Properties().SetUserID(QString());
    DispatchData().ClearSignIn();
    // The cache object stays, without a user, until OpenPhotos names the next one.
    if (FPhotos)
        FPhotos->SetUserID(QString());
}
