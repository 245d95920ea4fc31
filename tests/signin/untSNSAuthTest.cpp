/*
 * Checks signing in through outside providers at two levels. Plain tests drive a sign-in object
 * directly: it builds the authorize address, takes the redirect that brings the code, exchanges
 * the code for a token and reads the profile, in that order. Window tests run the same road
 * through the real dialog, with a local stub playing the provider. The state and the PKCE verifier
 * belong to one sign-in object, so its redirect and token request must go through that same
 * object. Provider settings are kept in the shared main configuration, so tests that write them
 * also delete them.
 */
#include "untSNSAuth.h"
#include "AccountTestKit.h"
#include "EventWait.h"
#include "StubProvider.h"
#include "TestPictures.h"
#include "VqHTTP.h"
#include "untAddressConfig.h"
#include "untLogin.h"
#include "untMainHandler.h"
#include "untProperties.h"
#include "untSNSAuthForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Has no trailing slash. One test passes it with a slash added and expects the same redirect
// address, so both forms must lead to a single slash before "snsauth".
const QString Api = QStringLiteral("https://api.qirra.test:8012");
const QString ClientId = QStringLiteral("client-7");
const QString ClientSecret = QStringLiteral("secret-9");

// One host takes the authorize, token and profile roles, so a single stub address is enough and
// the paths alone tell the requests apart.
TSNSProviderConfig providerAt(const QString& host)
{
    return {host, host, host, ClientId, ClientSecret};
}

// A missing item reads as an empty string, which equals QString(). The tests use this to check
// with one comparison that a parameter is absent or has its value.
QString queryItem(const QUrl& url, const char* name)
{
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// What the request carried under the name: its form, else its query.
QString sent(const TStubProvider::TRequest& request, const char* name)
{
    const QString key = QString::fromLatin1(name);
    return request.Form.hasQueryItem(key) ? request.Form.queryItemValue(key, QUrl::FullyDecoded)
                                          : request.Query.queryItemValue(key, QUrl::FullyDecoded);
}

// Tells a parameter that was left out from one sent empty; sent() gives an empty string for both.
bool wasSent(const TStubProvider::TRequest& request, const char* name)
{
    const QString key = QString::fromLatin1(name);
    return request.Form.hasQueryItem(key) || request.Query.hasQueryItem(key);
}

// Runs one asynchronous step of the sign-in to its end.
template <typename Step> bool runStep(Step step)
{
    // The flag says that the step ended, not that it succeeded. Callers therefore assert the
    // result of runStep first and then look at the token or the profile.
    bool done = false;
    step([&done] { done = true; });
    return WaitUntil([&done] { return done; });
}

// Has to run before the configuration is read or the window is shown. The values outlive the test,
// so each use needs forgetProvider() afterwards.
void configureProvider(const Settings::TSnsProviderKeys& keys, const QString& host)
{
    const TProperties& properties = Properties();
    for (const TTextSetting* setting : {&keys.AuthHost, &keys.TokenHost, &keys.ApiHost})
        properties.WriteText(setting->Key, host);
    properties.WriteText(keys.ClientId.Key, ClientId);
    properties.WriteText(keys.ClientSecret.Key, ClientSecret);
}

// Deletes the keys instead of writing empty texts, so the next test finds the provider as if it
// had never been set up. The checks for an unconfigured provider depend on that.
void forgetProvider(const Settings::TSnsProviderKeys& keys)
{
    for (const TTextSetting* setting :
         {&keys.AuthHost, &keys.TokenHost, &keys.ApiHost, &keys.ClientId, &keys.ClientSecret})
        Properties().MainConfig().DeleteKey(QString::fromLatin1(setting->Key.Section),
                                            QString::fromLatin1(setting->Key.Name));
}

} // namespace

// Each provider gets its own authorization address; the state always ends the
// provider's query, and the PKCE challenge follows where the provider takes one.
TEST(SNSAuth, AuthorizeAddressesFollowEachProvider)
{
    const QString host = QStringLiteral("https://auth.example");
    // Written percent-encoded, ":" as %3A and "/" as %2F, because it stands inside a query value.
    // The rows append the provider's part in the same form, such as "naver%2F".
    const QString redirect = QStringLiteral("https%3A%2F%2Fapi.qirra.test%3A8012%2Fsnsauth%2F");
    // Facebook's redirect address lies on the provider's own host, not on the API server like the
    // others. Apple asks for a code and an id_token together and wants the answer as a form post.
    const struct
    {
        TSNSType Type;
        // Stops right after "state=", since the value that follows is new for each sign-in object
        // and is checked separately.
        QString Start;
        bool Pkce;
    } cases[] = {
        {snsNaver,
         host + "/oauth2.0/authorize?response_type=code&client_id=client-7&redirect_uri=" + redirect +
             "naver%2F&state=",
         false},
        {snsKakao,
         host + "/oauth/authorize?response_type=code&client_id=client-7&redirect_uri=" + redirect +
             "kakao%2F&state=",
         true},
        {snsGoogle,
         host + "/o/oauth2/v2/auth?response_type=code&client_id=client-7&redirect_uri=" + redirect +
             "google%2F&scope=profile&state=",
         true},
        {snsFaceBook,
         host + "/v3.2/dialog/oauth?response_type=code&client_id=client-7&display=popup&redirect_uri="
                "https%3A%2F%2Fauth.example%2Fconnect%2Flogin_success.html&state=",
         true},
        {snsApple,
         host +
             "/auth/authorize?response_type=code%20id_token&client_id=client-7&scope=name%20email"
             "&response_mode=form_post&display=popup&redirect_uri=" +
             redirect + "apple%2F&state=",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        const auto auth = TCustomSNSAuth::Create(c.Type, providerAt(host), Api + u'/');
        const QUrl url = auth->AuthorizeUrl();
        // The fully encoded form is needed here: the default text form of a QUrl may decode some
        // escapes and would then no longer match the expected start.
        EXPECT_TRUE(url.toString(QUrl::FullyEncoded).startsWith(c.Start))
            << url.toString(QUrl::FullyEncoded).toStdString();
        EXPECT_EQ(queryItem(url, "state"), auth->State());
        EXPECT_EQ(auth->CodeVerifier().isEmpty(), !c.Pkce);
        // For a provider without PKCE both sides are empty, so this line also proves that no
        // challenge was added to the address.
        EXPECT_EQ(queryItem(url, "code_challenge"), c.Pkce ? PkceChallenge(auth->CodeVerifier()) : QString());
        EXPECT_EQ(queryItem(url, "code_challenge_method"), c.Pkce ? QStringLiteral("S256") : QString());
        EXPECT_TRUE(auth->Configured());
    }
}

TEST(SNSAuth, StatesAndVerifiersAreFreshAndTheChallengeIsS256)
{
    // The example of RFC 7636, appendix B.
    EXPECT_EQ(PkceChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // Kakao is used because it takes PKCE. A provider without it would give two empty verifiers,
    // and the comparison below would fail.
    const auto first = TCustomSNSAuth::Create(snsKakao, providerAt(QStringLiteral("https://a")), Api);
    const auto second = TCustomSNSAuth::Create(snsKakao, providerAt(QStringLiteral("https://a")), Api);
    EXPECT_NE(first->State(), second->State());
    EXPECT_NE(first->CodeVerifier(), second->CodeVerifier());
    EXPECT_NE(first->State(), first->CodeVerifier());
    // Letters and digits need no escaping in a query, so the state comes back from the provider
    // exactly as it was sent.
    static const QRegularExpression base62(QStringLiteral("^[0-9A-Za-z]{16,22}$"));
    EXPECT_TRUE(base62.match(first->State()).hasMatch()) << first->State().toStdString();
    // 43 characters is the length of 32 bytes in unpadded base64url: 256 bits at 6 bits each,
    // rounded up. The example verifier above has the same length.
    static const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(base64Url.match(first->CodeVerifier()).hasMatch()) << first->CodeVerifier().toStdString();
}

// The redirect counts only with the state this sign-in sent, whatever else it carries.
TEST(SNSAuth, OnlyARedirectWithOurStateIsTaken)
{
    // Codes are decoded as form data: "%2B" gives a plus while a bare "+" gives a space, so the
    // plus must be turned into a space before the escapes are resolved. The "%1x" row shows that
    // the state must match whole, not just at its start. The error row has the right state but no
    // code, and is refused as well.
    const struct
    {
        QString Query; // "%1" is our state
        bool Taken;
        QString Code;
    } cases[] = {
        {QStringLiteral("code=c-1&state=%1"), true, QStringLiteral("c-1")},
        {QStringLiteral("state=%1&code=c%2B2"), true, QStringLiteral("c+2")},
        {QStringLiteral("state=%1&code=c+3"), true, QStringLiteral("c 3")},
        {QStringLiteral("code=c-1&state=forged"), false, QString()},
        {QStringLiteral("code=c-1"), false, QString()},
        {QStringLiteral("code=c-1&state=%1x"), false, QString()},
        {QStringLiteral("error=access_denied&state=%1"), false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query.toStdString());
        const auto auth = TCustomSNSAuth::Create(snsGoogle, providerAt(QStringLiteral("https://a")), Api);
        // A plain replace touches nothing but the marker: "%2B" stays as it is, and rows without
        // "%1" pass unchanged. It works on a copy because the row is const and replace() edits in
        // place.
        const QUrl redirect(auth->RedirectUri() + u'?' +
                            QString(c.Query).replace(QStringLiteral("%1"), auth->State()));
        EXPECT_EQ(auth->TakeRedirect(redirect), c.Taken);
        // A refused redirect must leave the code empty even if it carried one, as
        // "code=c-1&state=forged" does.
        EXPECT_EQ(auth->AccessCode(), c.Code);
    }
}

TEST(SNSAuth, AppleCallbackNamesTheAccount)
{
    // For Apple the account id and the name arrive in the callback itself, so taking the redirect
    // fills them without any token or profile request.
    const auto auth = TCustomSNSAuth::Create(snsApple, providerAt(QStringLiteral("https://a")), Api);
    // Ends in "state=" so that each check can append its own or a foreign state. The name mixes
    // "+" and "%20" because both must come out as spaces.
    const QString callback =
        Api +
        QStringLiteral("/snsauth/apple/callback?code=c-3&id=000123.abc&username=Hong+Gil%20dong&state=");
    ASSERT_TRUE(auth->TakeRedirect(QUrl(callback + auth->State())));
    EXPECT_EQ(auth->AccessCode(), QStringLiteral("c-3"));
    EXPECT_EQ(auth->UniqueID(), QStringLiteral("000123.abc"));
    EXPECT_EQ(auth->UserName(), QStringLiteral("Hong Gil dong"));

    // A new object is needed, since the first one already holds an id and could not show that a
    // refused callback leaves it empty.
    const auto forged = TCustomSNSAuth::Create(snsApple, providerAt(QStringLiteral("https://a")), Api);
    EXPECT_FALSE(forged->TakeRedirect(QUrl(callback + QStringLiteral("other"))));
    EXPECT_TRUE(forged->UniqueID().isEmpty());
    // The state is right and a code is present, but without an account id Apple's callback is
    // refused.
    const auto nobody = TCustomSNSAuth::Create(snsApple, providerAt(QStringLiteral("https://a")), Api);
    EXPECT_FALSE(nobody->TakeRedirect(QUrl(Api + "/snsauth/apple/callback?code=c&state=" + nobody->State())));
}

TEST(SNSAuth, RedirectAddressesAreMatchedCaseSensitively)
{
    // The provider host matters for Facebook: its redirect address lies on the same host as its
    // login dialog, so only the path can tell the two apart.
    const TSNSProviderConfig config = providerAt(QStringLiteral("https://www.facebook.example"));
    const auto google = TCustomSNSAuth::Create(snsGoogle, config, Api);
    const auto facebook = TCustomSNSAuth::Create(snsFaceBook, config, Api);
    const auto apple = TCustomSNSAuth::Create(snsApple, config, Api);
    // Watching looks at the address alone: "state=y" belongs to no sign-in and is still watched,
    // and the state is judged later by TakeRedirect(). Apple's plain redirect address is not
    // watched, because the API server must receive that post first and then send the browser on to
    // the callback.
    const struct
    {
        const TCustomSNSAuth* Auth;
        QString Address;
        bool Watched;
    } cases[] = {
        {google.get(), Api + "/snsauth/google/?code=x&state=y", true},
        {google.get(), Api + "/SNSAUTH/google/?code=x&state=y", false},
        {google.get(), Api + "/snsauth/Google/?code=x", false},
        {google.get(), Api + "/snsauth/kakao/?code=x", false},
        {facebook.get(), "https://www.facebook.example/connect/login_success.html?code=x", true},
        {facebook.get(), "https://www.facebook.example/v3.2/dialog/oauth?client_id=1", false},
        {apple.get(), Api + "/snsauth/apple/", false},
        {apple.get(), Api + "/snsauth/apple/callback?code=x&id=1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Auth->IsWatchedAddress(QUrl(c.Address)), c.Watched) << c.Address.toStdString();
}

TEST(SNSAuth, ProviderSettingsComeFromTheMainFileWithNothingBuiltIn)
{
    // Holds only while no Naver settings are left over from another test.
    EXPECT_FALSE(TCustomSNSAuth::Create(snsNaver, ReadSNSProviderConfig(snsNaver), Api)->Configured());
    configureProvider(Settings::SnsNaver, QStringLiteral(" https://nid.example/ "));
    const TSNSProviderConfig config = ReadSNSProviderConfig(snsNaver);
    EXPECT_EQ(config.AuthHost, QStringLiteral("https://nid.example"));
    EXPECT_EQ(config.ClientSecret, ClientSecret);
    EXPECT_TRUE(TCustomSNSAuth::Create(snsNaver, config, Api)->Configured());
    EXPECT_FALSE(
        TCustomSNSAuth::Create(snsNaver, config, QString())->Configured()); // no API server, no redirect
    // The checks above are EXPECTs, which carry on after a failure, so this cleanup is still
    // reached.
    forgetProvider(Settings::SnsNaver);
}

// The code goes back with the PKCE verifier where the provider takes one, and
// the profile request carries the token the way each provider wants it.
TEST(SNSAuth, ExchangesTheCodeAndReadsTheProfileAtEachProvider)
{
    // The second Naver row carries an id together with a failing resultcode, and the id must then
    // be ignored. Kakao sends its id as a JSON number; 3012345678 is above the signed 32-bit limit
    // of 2147483647 and must still become exact text. A missing nickname leaves the name empty but
    // keeps the id. Apple has no row, as its callback already names the account.
    const struct
    {
        TSNSType Type;
        const char* TokenPath;
        const char* TokenMethod;
        const char* ProfilePath;
        const char* ProfileMethod;
        QByteArray ProfileAnswer;
        QString Id;
        QString Name;
    } cases[] = {
        {snsNaver, "/oauth2.0/token", "POST", "/v1/nid/me", "POST",
         R"({"resultcode":"00","message":"success","response":{"id":"nv-77","name":"김네이버"}})", "nv-77",
         "김네이버"},
        {snsNaver, "/oauth2.0/token", "POST", "/v1/nid/me", "POST",
         R"({"resultcode":"024","message":"Authentication failed","response":{"id":"nv-77"}})", "", ""},
        {snsKakao, "/oauth/token", "POST", "/v2/user/me", "POST",
         R"({"id":3012345678,"properties":{"nickname":"카카오친구"}})", "3012345678", "카카오친구"},
        {snsKakao, "/oauth/token", "POST", "/v2/user/me", "POST", R"({"id":3012345679})", "3012345679", ""},
        {snsGoogle, "/oauth2/v4/token", "POST", "/oauth2/v1/userinfo", "GET",
         R"({"id":"108","name":"Google User"})", "108", "Google User"},
        {snsFaceBook, "/v3.2/oauth/access_token", "GET", "/v3.2/me", "GET",
         R"({"id":"123","name":"Face Book"})", "123", "Face Book"},
    };
    for (const auto& c : cases) {
        // Traces the answer, not the type, because Naver and Kakao each appear twice.
        SCOPED_TRACE(c.ProfileAnswer.toStdString());
        // A new stub for each row, so the requests looked up below can only come from this
        // sign-in.
        TStubProvider stub;
        stub.AddTokenPoint(QString::fromLatin1(c.TokenPath));
        stub.AddRoute(QString::fromLatin1(c.ProfilePath), [&c](const TStubProvider::TRequest&) {
            return TStubProvider::TAnswer{200, c.ProfileAnswer, {}};
        });
        const auto auth = TCustomSNSAuth::Create(c.Type, providerAt(stub.Address()), Api);
        // Must be set before the exchange, as the token point holds the verifier against it. No
        // page is loaded in this test, so the challenge is copied from the address by hand; for
        // Naver it is empty.
        stub.Challenge = queryItem(auth->AuthorizeUrl(), "code_challenge"); // what the page saw
        ASSERT_TRUE(auth->TakeRedirect(
            QUrl(auth->RedirectUri() + "?code=" + TStubProvider::Code + "&state=" + auth->State())));

        ASSERT_TRUE(runStep([&](auto done) { auth->GetAccessToken(done); }));
        EXPECT_EQ(auth->AccessToken(), QLatin1String(TStubProvider::AccessToken));
        EXPECT_EQ(auth->RefreshToken(), QStringLiteral("stub-refresh"));
        EXPECT_EQ(auth->TokenType(), QStringLiteral("bearer"));
        EXPECT_EQ(auth->ExpiresIn(), QStringLiteral("3600"));
        EXPECT_EQ(auth->Scope(), c.Type == snsKakao ? QStringLiteral("profile") : QString());
        const TStubProvider::TRequest* token = stub.RequestTo(QString::fromLatin1(c.TokenPath));
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->Method, QLatin1String(c.TokenMethod));
        EXPECT_EQ(sent(*token, "grant_type"), QStringLiteral("authorization_code"));
        EXPECT_EQ(sent(*token, "client_id"), ClientId);
        EXPECT_EQ(sent(*token, "code"), QLatin1String(TStubProvider::Code));
        // Checks presence apart from the value: without PKCE the parameter must be left out, not
        // sent empty.
        EXPECT_EQ(wasSent(*token, "code_verifier"), !auth->CodeVerifier().isEmpty());
        EXPECT_EQ(sent(*token, "code_verifier"), auth->CodeVerifier());
        // The token requests differ by provider: Kakao gets no client secret, and Naver gets the
        // state in place of the redirect address.
        EXPECT_EQ(wasSent(*token, "client_secret"), c.Type != snsKakao);
        EXPECT_EQ(sent(*token, "state"), c.Type == snsNaver ? auth->State() : QString());
        EXPECT_EQ(sent(*token, "redirect_uri"), c.Type == snsNaver ? QString() : auth->RedirectUri());

        ASSERT_TRUE(runStep([&](auto done) { auth->GetProfile(done); }));
        EXPECT_EQ(auth->UniqueID(), c.Id);
        EXPECT_EQ(auth->UserName(), c.Name);
        const TStubProvider::TRequest* profile = stub.RequestTo(QString::fromLatin1(c.ProfilePath));
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->Method, QLatin1String(c.ProfileMethod));
        // Naver and Kakao take the token in the Authorization header, Google and Facebook as an
        // access_token parameter. Each row also checks that the other way was not used.
        const bool bearer = c.Type == snsNaver || c.Type == snsKakao;
        EXPECT_EQ(profile->Headers.value("authorization"),
                  bearer ? QByteArray("Bearer stub-access-token") : QByteArray());
        EXPECT_EQ(sent(*profile, "access_token"),
                  bearer ? QString() : QLatin1String(TStubProvider::AccessToken));
    }
}

TEST(SNSAuth, AWrongVerifierOrAFailedRequestLeavesTheTokenEmpty)
{
    TStubProvider stub;
    stub.AddTokenPoint(QStringLiteral("/oauth/token"));
    const auto auth = TCustomSNSAuth::Create(snsKakao, providerAt(stub.Address()), Api);
    // The state is still right, so the redirect is taken and the mismatch shows up only when the
    // code is exchanged.
    stub.Challenge = PkceChallenge(NewPkceVerifier()); // another sign-in's challenge
    ASSERT_TRUE(auth->TakeRedirect(
        QUrl(auth->RedirectUri() + "?code=" + TStubProvider::Code + "&state=" + auth->State())));
    // The step must report its end on failure too; otherwise whoever waits for it would never go
    // on.
    ASSERT_TRUE(runStep([&](auto done) { auth->GetAccessToken(done); }));
    EXPECT_TRUE(auth->AccessToken().isEmpty());

    // Nothing is expected to answer at this loopback port. No redirect was taken either, so the
    // check is just that the step ends and leaves no token.
    const auto unreachable =
        TCustomSNSAuth::Create(snsGoogle, providerAt(QStringLiteral("http://127.0.0.1:1")), Api);
    ASSERT_TRUE(runStep([&](auto done) { unreachable->GetAccessToken(done); }));
    EXPECT_TRUE(unreachable->AccessToken().isEmpty());
}

namespace {

// The SNS window against the stub provider, with the test server behind the sign-up.
class SNSAuthWindow : public testing::Test
{
protected:
    // Only Facebook gets a profile route, because the Google test must stop before the token
    // request. The blanks around the name let the sign-up test check that they are trimmed.
    SNSAuthWindow()
    {
        Stub.AddAuthorizePage(QStringLiteral("/v3.2/dialog/oauth"));
        Stub.AddAuthorizePage(QStringLiteral("/o/oauth2/v2/auth"));
        Stub.AddTokenPoint(QStringLiteral("/v3.2/oauth/access_token"));
        Stub.AddTokenPoint(QStringLiteral("/oauth2/v4/token"));
        Stub.AddRoute(QStringLiteral("/v3.2/me"), [](const TStubProvider::TRequest&) {
            return TStubProvider::TAnswer{200, R"({"id":"123","name":" Kim Face "})", {}};
        });
    }
    // The windows go first, while the stub, the session and the account windows they work with
    // still exist; members are destroyed after this body. Deleting a null pointer does nothing,
    // which covers windows that have already closed themselves or were never opened.
    ~SNSAuthWindow() override
    {
        delete TfmSNSAuth::Instance();
        delete LoginWindow();
        for (const auto* keys : {&Settings::SnsFacebook, &Settings::SnsGoogle, &Settings::SnsApple})
            forgetProvider(*keys);
    }

    TWindowTestKit Kit;
    // Must stay above Account, which is constructed with it: members are built in declaration
    // order and destroyed in reverse.
    TTestSignInState State;
    TAccountWindows Account{State};
    // Not started by the fixture; a test that needs the server calls Start() itself.
    TAccountSession Session;
    TStubProvider Stub;
};

} // namespace

// The whole road: provider page, redirect, token, profile, sign-up of
// "123#facebook", and the login window signing in with the password the server made.
TEST_F(SNSAuthWindow, SignsUpTheProviderAccountAndTheLoginWindowSignsInWithIt)
{
    ASSERT_TRUE(Session.Start());
    configureProvider(Settings::SnsFacebook, Stub.Address());
    auto* login = new TfmLogin(Account, State); // freed by the fixture
    TfmSNSAuth* window = TfmSNSAuth::ShowSNSAuth(snsFaceBook);
    // The toast owned by this window marks the end of the sign-up, so everything the road should
    // have left behind can be checked from here on.
    ASSERT_TRUE(WaitUntil([window] { return Toast::Current() && Toast::Current()->ToastOwner() == window; }));
    EXPECT_TRUE(Kit.DialogTexts.isEmpty());
    // The id is the provider's "123" with the provider's name after "#", which keeps equal ids of
    // different providers apart.
    EXPECT_EQ(window->CheckUserID(), QStringLiteral("123#facebook"));
    TMessengerClient& messenger = Session.Handler().Messenger();
    EXPECT_EQ(messenger.Properties(QStringLiteral("REGISTER_USERNAME")), QStringLiteral("Kim Face"));
    EXPECT_TRUE(messenger.Properties(QStringLiteral("REGISTER_PASSWORD")).isEmpty());
    const TStubProvider::TRequest* token = Stub.RequestTo(QStringLiteral("/v3.2/oauth/access_token"));
    ASSERT_NE(token, nullptr);
    // Derives the challenge again from the verifier that was sent and compares it with the one the
    // stub got from the page, which ties both requests to the same sign-in.
    EXPECT_EQ(PkceChallenge(sent(*token, "code_verifier")), Stub.Challenge);
    EXPECT_EQ(Stub.RequestTo(QStringLiteral("/connect/login_success.html")),
              nullptr); // the redirect never loaded

    Kit.FinishToast();
    EXPECT_EQ(login->UserIDEdit()->text(), QStringLiteral("123#facebook"));
    // Kept for the sign-in at the end, as the test learns the password nowhere else.
    const QString password = login->PasswordEdit()->text();
    EXPECT_FALSE(password.isEmpty());
    EXPECT_TRUE(login->AutoLoginCheck()->isChecked());
    EXPECT_TRUE(login->LoginTimer()->isActive());
    // Stopped so that the login window does not sign in by itself while the test does so through
    // the session.
    login->LoginTimer()->stop();
    // The window goes away on its own, so the pointer taken above must not be used after this.
    EXPECT_TRUE(WaitUntil([] { return TfmSNSAuth::Instance() == nullptr; }));
    EXPECT_TRUE(Session.SignIn(QStringLiteral("123#facebook"), password));
}

TEST_F(SNSAuthWindow, ARedirectWithAForeignStateEndsInTheFailureDialog)
{
    configureProvider(Settings::SnsGoogle, Stub.Address());
    // Makes the stub send this state back in place of the one it received.
    Stub.StateOverride = QStringLiteral("forged-state");
    TfmSNSAuth::ShowSNSAuth(snsGoogle);
    ASSERT_TRUE(WaitUntil([this] { return !Kit.DialogTexts.isEmpty(); }));
    // Comparing with the whole list also checks that the failure is reported just once.
    EXPECT_EQ(Kit.DialogTexts, QStringList{QStringLiteral("로그인이 실패하였습니다.")});
    // The page was requested but the token was not: the sign-in ends at the redirect, before the
    // code is used.
    EXPECT_NE(Stub.RequestTo(QStringLiteral("/o/oauth2/v2/auth")), nullptr);
    EXPECT_EQ(Stub.RequestTo(QStringLiteral("/oauth2/v4/token")), nullptr);
    EXPECT_TRUE(WaitUntil([] { return TfmSNSAuth::Instance() == nullptr; }));
}

// The login window's fifth button (Apple) through the account windows.
TEST_F(SNSAuthWindow, AProviderWithoutSettingsFailsAtOnce)
{
    Account.ShowSNSAuth(5); // no such provider
    EXPECT_EQ(TfmSNSAuth::Instance(), nullptr);
    // No test of this fixture configures Apple, so the settings are missing here. The window still
    // exists right after the call; the dialog and the closing are waited for.
    Account.ShowSNSAuth(snsApple);
    TfmSNSAuth* window = TfmSNSAuth::Instance();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->SNSAuthType(), snsApple);
    EXPECT_EQ(window->size(), QSize(700, 800));
    ASSERT_TRUE(WaitUntil([this] { return !Kit.DialogTexts.isEmpty(); }));
    EXPECT_EQ(Kit.DialogTexts, QStringList{QStringLiteral("로그인이 실패하였습니다.")});
    EXPECT_TRUE(WaitUntil([] { return TfmSNSAuth::Instance() == nullptr; }));
}

TEST_F(SNSAuthWindow, ShowsTheProviderPage)
{
    configureProvider(Settings::SnsFacebook, Stub.Address());
    // This answer holds no redirect, so the sign-in rests at the page and the window stays open
    // for the picture.
    Stub.AddRoute(QStringLiteral("/v3.2/dialog/oauth"), [](const TStubProvider::TRequest&) {
        return TStubProvider::TAnswer{
            200,
            QStringLiteral("<html><body style='font-family:sans-serif'><h2>페이스북 로그인</h2>"
                           "<p>계정으로 키라에 로그인합니다.</p><button>계속</button></body></html>")
                .toUtf8(),
            {}};
    });
    TfmSNSAuth* window = TfmSNSAuth::ShowSNSAuth(snsFaceBook);
    EXPECT_EQ(window->size(), QSize(420, 600));
    bool loaded = false;
    // A failed load leaves the flag false, so the wait below ends well only with a page that
    // really loaded.
    QObject::connect(window->Browser(), &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
    ASSERT_TRUE(WaitUntil([&loaded] { return loaded; }));
    // A finished load does not mean a painted page, so the view gets some time to draw before the
    // picture is taken.
    RunEventsFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(SaveTestPicture(*window, QStringLiteral("signin-sns-auth")).isEmpty());
}

// Apple posts its answer to our API server, which sends the browser on to the
// callback address with the code, the account id of the identity token, the
// name and the state; the callback then signs in like any other.
TEST(SNSAuthAppleRelay, TheApiServerRelaysApplesAnswerToTheCallback)
{
    TAccountSession session;
    ASSERT_TRUE(session.Start());
    // Created after the server has started, because the post below goes to the redirect address
    // built from this API address.
    const auto auth = TCustomSNSAuth::Create(snsApple, providerAt(QStringLiteral("https://apple.example")),
                                             AddressConfig().ApiUrl);
    // The middle part of an identity token, in base64url without padding as such tokens require.
    // Its "sub" is the account id expected at the end.
    const QByteArray payload = QByteArray(R"({"iss":"https://appleid.apple.com","sub":"000777.apple"})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    TVqHTTP http;
    http.SetURL(auth->RedirectUri());
    http.SetAutoHTTPEncode(true);
    http.AddData(QStringLiteral("code"), QStringLiteral("apple-code"));
    http.AddData(QStringLiteral("state"), auth->State());
    http.AddData(QStringLiteral("id_token"), QStringLiteral("e30.") + QString::fromLatin1(payload) + ".c2ln");
    http.AddData(QStringLiteral("user"), QStringLiteral(R"({"name":{"firstName":"길동","lastName":"홍"}})"));
    // Two flags, so that a failed request ends the wait at once and is then reported by the check
    // on success.
    bool ended = false;
    bool success = false;
    QObject::connect(&http, &TVqHTTP::OnEnd, [&](bool ok) {
        ended = true;
        success = ok;
    });
    http.RequestHTTPData();
    ASSERT_TRUE(WaitUntil([&ended] { return ended; }));
    ASSERT_TRUE(success);
    // The answer is a page that forwards the browser; the target is whatever stands between "url="
    // and the next double quote.
    static const QRegularExpression refresh(QStringLiteral("url=([^\"]+)\""));
    const QRegularExpressionMatch match = refresh.match(QString::fromUtf8(http.ReturnStr()));
    ASSERT_TRUE(match.hasMatch());
    // Resolving against the API address handles a relative target and leaves an absolute one
    // unchanged.
    const QUrl callback = QUrl(AddressConfig().ApiUrl).resolved(QUrl(match.captured(1)));
    EXPECT_TRUE(auth->IsWatchedAddress(callback)) << callback.toString().toStdString();
    // Uses the object whose state was posted, so this passes only if the server handed the state
    // back unchanged.
    ASSERT_TRUE(auth->TakeRedirect(callback));
    EXPECT_EQ(auth->AccessCode(), QStringLiteral("apple-code"));
    EXPECT_EQ(auth->UniqueID(), QStringLiteral("000777.apple"));
    // The relay joins the name with the first name in front: "길동" and "홍" become "길동 홍".
    EXPECT_EQ(auth->UserName(), QStringLiteral("길동 홍"));
}
