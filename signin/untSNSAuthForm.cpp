/*
 * Drives a social sign-in from the provider's page to the messenger's sign-up request. The page
 * asks WatchAddress about main-frame navigations; the redirect it stops is queued to TakeRedirect,
 * and the chain goes on through TokenArrived and ProfileArrived to SignInWithSNS. The server's
 * answer comes back separately through OnPacket. FRedirectTaken lets a single redirect start the
 * chain, and FSigningUp makes OnPacket ignore answers this window did not ask for.
 */
#include "untSNSAuthForm.h"

#include "ZOLPacketCodes.h"
#include "untAddressConfig.h"
#include "untLogin.h"
#include "untMainHandler.h"
#include "untSharedRoutines.h"
#include "untToast.h"
#include "untVqLogger.h"
#include "untZOLPacket.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <exception>

namespace {

constexpr QSize PageSize(420, 600);
constexpr QSize ApplePageSize(700, 800);

} // namespace

TSNSWebPage::TSNSWebPage(QWebEngineProfile* profile, TWatcher watcher, QObject* parent)
    : QWebEnginePage(profile, parent), FWatcher(std::move(watcher))
{
}

bool TSNSWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Returning false cancels the load. Frames inside the page bypass the watcher, and an empty
    // watcher lets the navigation go to the base class.
    if (isMainFrame && FWatcher && FWatcher(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

TfmSNSAuth* TfmSNSAuth::ShowSNSAuth(TSNSType snsType)
{
    TfmSNSAuth* window = TSingleWindow<TfmSNSAuth>::Recreate(); // frees itself when closed
    window->OpenSNSAuthPage(snsType);
    return window;
}

// A private browser profile: nothing of a provider's session outlives the window.
TfmSNSAuth::TfmSNSAuth()
    : TZOLForm(nullptr, TFormBorderStyle::Single), FProfile(new QWebEngineProfile(this)),
      FBrowser(new QWebEngineView(ClientArea()))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("회원가입"));
    LoadSkin(QStringLiteral("skin\\default\\white.skin"));
    FProfile->setHttpAcceptLanguage(QStringLiteral("ko-KR"));
    // The watcher dereferences FSNSAuth, so nothing may navigate before OpenSNSAuthPage has
    // created it.
    auto* page = new TSNSWebPage(
        FProfile, [this](const QUrl& url) { return WatchAddress(url); }, FBrowser);
    FBrowser->setPage(page);
    FBrowser->setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, &QWebEnginePage::windowCloseRequested, this, &TZOLForm::PostClose);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
}

TfmSNSAuth::~TfmSNSAuth()
{
    // Runs however the window ends, after success, failure or a plain close, so the user gets the
    // login window back if it still exists.
    if (TfmLogin* login = LoginWindow())
        login->show();
}

void TfmSNSAuth::OpenSNSAuthPage(TSNSType snsType)
{
    FSNSAuthType = snsType;
    FSNSAuth = TCustomSNSAuth::Create(snsType, ReadSNSProviderConfig(snsType), AddressConfig().ApiUrl);
    FDefaultUrl = FSNSAuth->AuthorizeUrl();
    resize(snsType == snsApple ? ApplePageSize : PageSize);
    Show();
    // Queued, so the window is shown and ShowSNSAuth can return before Navigate loads the page or
    // opens its blocking failure dialog.
    QMetaObject::invokeMethod(this, &TfmSNSAuth::Navigate, Qt::QueuedConnection);
}

void TfmSNSAuth::Navigate()
{
    if (!FSNSAuth->Configured()) {
        Logger().e(
            QStringLiteral("SNS sign-in (%1): the provider is not configured").arg(FSNSAuth->GetSnsType()));
        SignInFailed();
        return;
    }
    FBrowser->setUrl(FDefaultUrl);
}

// The redirect never loads: the code stays in this program.
bool TfmSNSAuth::WatchAddress(const QUrl& url)
{
    // The flag is not reset, so later navigations in this window load normally even if they match
    // the watched address.
    if (FRedirectTaken || !FSNSAuth->IsWatchedAddress(url))
        return false;
    FRedirectTaken = true;
    // Queued because the page is still inside its navigation callback, while the handling may show
    // a dialog or close the window that owns the page. The url is captured by value since the
    // reference ends with this call.
    QMetaObject::invokeMethod(
        this, [this, url] { TakeRedirect(url); }, Qt::QueuedConnection);
    return true;
}

void TfmSNSAuth::TakeRedirect(const QUrl& url)
{
    const bool taken = FSNSAuth->TakeRedirect(url);
    // The cookies go whether or not the redirect was accepted, before the failure branch can
    // leave.
    if (FSNSAuthType == snsApple)
        FProfile->cookieStore()->deleteAllCookies();
    if (!taken) {
        SignInFailed();
        return;
    }
    FSNSAuth->GetAccessToken([this] { TokenArrived(); });
}

// Apple's redirect already named the account; the others need the token for it.
void TfmSNSAuth::TokenArrived()
{
    // Fails only when both are missing: an account id without a token is enough to go on, and so
    // is a token without an id.
    if (FSNSAuth->AccessToken().isEmpty() && FSNSAuth->UniqueID().isEmpty()) {
        SignInFailed();
        return;
    }
    FSNSAuth->GetProfile([this] { ProfileArrived(); });
}

void TfmSNSAuth::ProfileArrived()
{
    // From here the id is required, because it becomes the first half of the user id being
    // registered.
    if (FSNSAuth->UniqueID().isEmpty())
        SignInFailed();
    else
        SignInWithSNS();
}

void TfmSNSAuth::SignInWithSNS()
{
    TMainHandler* handler = MainHandler();
    if (!handler) {
        SignInFailed();
        return;
    }
    // The suffix keeps equal ids of different providers apart: an id of " 123 " with a
    // GetSnsType() of "x" gives "123#x".
    FCheckUserID = FSNSAuth->UniqueID().trimmed() + u'#' + FSNSAuth->GetSnsType();
    try {
        TMessengerClient& messenger = handler->Messenger();
        messenger.SetServerAddress(AddressConfig().VqsAddress);
        messenger.SetProperties(QStringLiteral("REGISTER_USERID"), FCheckUserID);
        messenger.SetProperties(QStringLiteral("REGISTER_USERNAME"), FSNSAuth->UserName().trimmed());
        // The password is sent empty; the one to sign in with comes back in the success packet.
        messenger.SetProperties(QStringLiteral("REGISTER_PASSWORD"), QString());
        // Set before the request goes out, so that OnPacket already accepts its answer; an
        // exception takes it back.
        FSigningUp = true;
        messenger.SignUp();
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("SNS sign-in: sign-up request"), error);
        FSigningUp = false;
        SignInFailed();
    }
}

void TfmSNSAuth::SignInFailed()
{
    // The dialog comes before the close because this window is its parent.
    ShowMessageDialog(QStringLiteral("로그인이 실패하였습니다."), DialogButton(mbOK), this);
    PostClose();
}

void TfmSNSAuth::OnPacket(const TZOLPacket& packet)
{
    if (!FSigningUp || (packet.PTC() != PTC_IMS_USER_NAVO_REGISTER && packet.PTC() != PTC_IMS_USER_REGISTER))
        return;
    Toast::CloseToast(this);
    const QString result = packet.Json().GetString("result");
    if (result == u"success") {
        // Cleared first, so a repeated success packet cannot start a second sign-in.
        FSigningUp = false;
        const QString userId = packet.GetJsonParamValues("userId");
        const QString password = packet.GetJsonParamValues("password");
        // The window may be closed while the toast is up. The guard then skips PostClose, while
        // the sign-in works on copied strings and needs no window.
        const QPointer<TfmSNSAuth> self(this);
        Toast::MakeText(
            QStringLiteral("회원가입이 완료되었습니다."), this,
            [self, userId, password] {
                if (self)
                    self->PostClose();
                SignInWithAccount(userId, password);
            },
            ToastDelay);
        return;
    }
    // A taken id is reported in two forms, and both lead to the same toast.
    if ((result == u"error" && packet.Json().GetString("reason") == u"userid exist") ||
        result == u"user exists")
        Toast::MakeText(QStringLiteral("이미 존재하는 아이디입니다."), this, ToastDelay);
}
