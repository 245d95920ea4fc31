/*
 * Gives the sign-in tests toasts they step by hand, message dialogs answered at once and a session
 * against a local server. The step timers share one list with the kit whose factory makes them: a
 * timer enters it when built and leaves when destroyed, and FinishToast fires the active ones from
 * there. A session must be started before SignIn or Handler is used, because Start creates the
 * handler and sets the address that SignIn reads.
 */
#include "AccountTestKit.h"

#include "DataRootGuard.h"
#include "EventWait.h"
#include "VqHTTP.h"
#include "untAddressConfig.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSharedRoutines.h"

#include <gtest/gtest.h>

namespace {

// Every test of the program keeps its settings files below a folder of its own.
class TDataRootEnvironment : public testing::Environment
{
public:
    void SetUp() override { FGuard = std::make_unique<DataRootGuard>(); }
    void TearDown() override { FGuard.reset(); }

private:
    std::unique_ptr<DataRootGuard> FGuard;
};

// Registered during static initialization, so it is in place before the tests run; GoogleTest
// takes ownership of the environment and deletes it.
[[maybe_unused]] const testing::Environment* const dataRootEnvironment =
    testing::AddGlobalTestEnvironment(new TDataRootEnvironment);

} // namespace

TStepTimer::TStepTimer(TStepTimers timers) : FTimers(std::move(timers))
{
    FTimers->push_back(this);
}

TStepTimer::~TStepTimer()
{
    std::erase(*FTimers, this);
}

TWindowTestKit::TWindowTestKit()
{
    Toast::SetTimerFactory([this] { return std::make_unique<TStepTimer>(FTimers); });
    SetDialogPresenter([this](TfmDialog& dialog) {
        DialogTexts.append(dialog.MessageText());
        return Answer;
    });
}

TWindowTestKit::~TWindowTestKit()
{
    // Both callbacks below capture this, so they are replaced before the kit is gone; a toast
    // still open is closed first.
    Toast::CloseToast();
    Toast::SetTimerFactory({});
    SetDialogPresenter({});
}

void TWindowTestKit::FinishToast()
{
    // The limit of 1000 rounds ends the loop even if the toast never closes.
    for (int i = 0; i < 1000 && Toast::Current(); ++i) {
        // Walks a copy, since a firing timer may create or destroy others and so change the shared
        // list during the loop.
        for (TStepTimer* timer : std::vector<TStepTimer*>(*FTimers)) {
            if (timer->IsActive() && timer->OnTimer)
                timer->OnTimer();
        }
    }
}

TAccountSession::TAccountSession() = default;

TAccountSession::~TAccountSession()
{
    // The handler and its client go while the server member is still alive; the global address and
    // user settings are then reset for the next test.
    FHandler.reset();
    AddressConfig() = TAddressConfig();
    Properties().SetUserID(QString());
}

bool TAccountSession::Start()
{
    if (!FServer.Start())
        return false;
    FHandler =
        std::make_unique<TMainHandler>(std::make_unique<TMessengerClient>(QStringLiteral(ZOLCORE_LIBRARY)));
    FHandler->Messenger().SetProperties(QStringLiteral("TLS_CA_FILE"), FServer.CaFile());
    TrustExtraCaFile(FServer.CaFile());
    TAddressConfig& addresses = AddressConfig();
    addresses.VqsAddress = QString::fromStdString(FServer.ServerList());
    addresses.ApiUrl = QStringLiteral("https://127.0.0.1:%1").arg(FServer.HttpPort());
    addresses.FileUrl = addresses.ApiUrl + QStringLiteral("/file/api");
    addresses.TlsCaFile = FServer.CaFile();
    return true;
}

bool TAccountSession::SignIn(const QString& userId, const QString& password)
{
    TMessengerClient& messenger = FHandler->Messenger();
    messenger.SetProperties(QStringLiteral("LOGIN_USERID"), userId);
    messenger.SetProperties(QStringLiteral("LOGIN_PASSWORD"), password);
    messenger.SetServerAddress(AddressConfig().VqsAddress);
    messenger.Login();
    // Login's answer arrives later, so success is read from the dispatcher's token taking on this
    // user id.
    if (!WaitUntil([&] { return DispatchData().UserToken.UserId == userId; }))
        return false;
    Properties().SetUserID(userId);
    return true;
}
