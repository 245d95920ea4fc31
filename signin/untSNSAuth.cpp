/*
 * Signs a user in through one of five outside account services by the OAuth code flow.
 * ReadSNSProviderConfig collects the settings, Create picks the provider's object, and
 * AuthorizeUrl gives the page to open. When the browser reaches an address that IsWatchedAddress
 * accepts, TakeRedirect checks the state and stores the code; GetAccessToken trades the code for a
 * token and GetProfile uses the token to read the account id and name. These steps must run in
 * that order, because each builds its request from fields the one before has filled. The base
 * class holds the flow and the shared fields, while the provider classes supply paths, query
 * fields and the reading of answers.
 */
#include "untSNSAuth.h"

#include "VqHTTP.h"
#include "untProperties.h"
#include "untVqJSON.h"
#include "untVqLogger.h"
#include "untWindowOpeners.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>
#include <exception>

namespace {

constexpr int SNSRequestTimeOutMs = 10000;
// Must stay a multiple of 4, since the verifier is filled in 32-bit words. 32 bytes become 43
// base64url characters, the shortest verifier PKCE allows.
constexpr qsizetype SecretBytes = 32;

const QString Get = QStringLiteral("GET");
const QString Post = QStringLiteral("POST");

// The paths added to these addresses begin with a slash, so a slash left here would be doubled.
// Several are removed as well: "host//" becomes "host". An empty address stays empty.
QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

const Settings::TSnsProviderKeys& providerKeys(TSNSType type)
{
    // Indexed by the numeric value of TSNSType, so the order here must follow the enum: snsGoogle
    // is 2 and picks the third entry. A value above 4 makes at() throw std::out_of_range.
    static const std::array<const Settings::TSnsProviderKeys*, 5> keys = {
        &Settings::SnsNaver, &Settings::SnsKakao, &Settings::SnsGoogle, &Settings::SnsFacebook,
        &Settings::SnsApple};
    return *keys.at(type);
}

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Keeps the order of the pairs. Only values are percent-encoded, so names must already be plain
// URL text. The value "code id_token" goes out as "code%20id_token".
QString queryText(const TNameValues& pairs)
{
    QStringList pieces;
    for (const auto& [name, value] : pairs)
        pieces.append(name + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return pieces.join(u'&');
}

// Form encoding writes a blank as "+"; QUrlQuery would keep it.
QUrlQuery redirectQuery(const QUrl& url)
{
    QString query = url.query(QUrl::FullyEncoded);
    // Works on the encoded query, where a real plus sign is still "%2B" and is not touched:
    // "a+b%2Bc" becomes "a%20b%2Bc" and is later read as "a b+c".
    query.replace(u'+', QStringLiteral("%20"));
    return QUrlQuery(query);
}

QString field(const QUrlQuery& query, const QString& name)
{
    // A missing field gives an empty string, so callers can't tell it from a field sent empty.
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

TSNSProviderConfig ReadSNSProviderConfig(TSNSType type)
{
    const Settings::TSnsProviderKeys& keys = providerKeys(type);
    const TProperties& properties = Properties();
    // The values fill TSNSProviderConfig by position, so their order must match its members.
    // Blanks are trimmed before slashes, because a blank at the end would hide the slash in front
    // of it.
    return {withoutTrailingSlash(properties.Read(keys.AuthHost).trimmed()),
            withoutTrailingSlash(properties.Read(keys.TokenHost).trimmed()),
            withoutTrailingSlash(properties.Read(keys.ApiHost).trimmed()),
            properties.Read(keys.ClientId).trimmed(), properties.Read(keys.ClientSecret).trimmed()};
}

QString NewPkceVerifier()
{
    QByteArray bytes(SecretBytes, '\0');
    // fillRange counts 32-bit words, not bytes: 32 / 4 = 8 words fill the whole array.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), SecretBytes / 4);
    return base64Url(bytes);
}

QString PkceChallenge(const QString& verifier)
{
    // The hash covers the verifier's text, not the 32 bytes behind it, because the provider hashes
    // the text it later receives as "code_verifier".
    return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// The caller owns the object. Settings are not checked here, so Configured has to be asked before
// the sign-in starts. A type outside the enum gives nullptr.
std::unique_ptr<TCustomSNSAuth> TCustomSNSAuth::Create(TSNSType type, const TSNSProviderConfig& config,
                                                       const QString& apiUrl)
{
    const QString api = withoutTrailingSlash(apiUrl);
    switch (type) {
    case snsNaver:
        return std::make_unique<TNaverSNSAuth>(config, api);
    case snsKakao:
        return std::make_unique<TKakaoSNSAuth>(config, api);
    case snsGoogle:
        return std::make_unique<TGoogleSNSAuth>(config, api);
    case snsFaceBook:
        return std::make_unique<TFacebookSNSAuth>(config, api);
    case snsApple:
        return std::make_unique<TAppleSNSAuth>(config, api);
    }
    return nullptr;
}

// State and verifier are made once and stay fixed for the object's life, so the redirect and the
// token request match the address that was opened; a further sign-in needs a new object. An empty
// verifier is the mark of a provider without PKCE, which AuthorizeUrl and AddVerifier test.
TCustomSNSAuth::TCustomSNSAuth(TSNSProviderConfig config, QString apiUrl, bool usesPkce)
    : FConfig(std::move(config)), FApiUrl(std::move(apiUrl)), FState(NewChatId()),
      FCodeVerifier(usesPkce ? NewPkceVerifier() : QString())
{
}

bool TCustomSNSAuth::Configured() const
{
    // The client secret is not required: an empty one still counts as configured, and Kakao's
    // requests never send it.
    return !FConfig.AuthHost.isEmpty() && !FConfig.TokenHost.isEmpty() && !FConfig.ApiHost.isEmpty() &&
           !FConfig.ClientId.isEmpty() && !FApiUrl.isEmpty();
}

QUrl TCustomSNSAuth::AuthorizeUrl() const
{
    TNameValues query = AuthorizeQuery();
    query.append({QStringLiteral("state"), FState});
    if (!FCodeVerifier.isEmpty()) {
        // The browser sees only the challenge. The verifier itself is held back until the token
        // request, where it proves that both come from the same sign-in.
        query.append({QStringLiteral("code_challenge"), PkceChallenge(FCodeVerifier)});
        query.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    }
    // Strict mode yields an invalid QUrl for a malformed address instead of repairing it.
    return QUrl(FConfig.AuthHost + AuthorizePath() + u'?' + queryText(query), QUrl::StrictMode);
}

QString TCustomSNSAuth::RedirectUri() const
{
    // For Naver this ends in "/snsauth/naver/". OAuth expects the same redirect address in the
    // authorization and in the code exchange, so both take it from this method. Apple's callback
    // address is built on the closing slash.
    return FApiUrl + QStringLiteral("/snsauth/") + GetSnsType() + u'/';
}

bool TCustomSNSAuth::IsWatchedAddress(const QUrl& url) const
{
    // Only the beginning is compared, so the code and state that follow in the query do not
    // matter.
    return url.toString(QUrl::FullyEncoded).startsWith(WatchedAddress());
}

bool TCustomSNSAuth::CheckedRedirect(const QUrl& url, QUrlQuery& query) const
{
    // The query is filled even when the state is refused, so callers must test the result before
    // they read any field.
    query = redirectQuery(url);
    if (field(query, QStringLiteral("state")) == FState)
        return true;
    Logger().e(
        QStringLiteral("SNS sign-in (%1): the redirect's state is not ours; refused").arg(GetSnsType()));
    return false;
}

bool TCustomSNSAuth::TakeRedirect(const QUrl& url)
{
    QUrlQuery query;
    if (!CheckedRedirect(url, query))
        return false;
    // After a good state a redirect without a code, such as one that reports an error, clears the
    // stored code and returns false. A refused state leaves the old code in place.
    FAccessCode = field(query, QStringLiteral("code"));
    return !FAccessCode.isEmpty();
}

void TCustomSNSAuth::AddVerifier(TNameValues& fields) const
{
    if (!FCodeVerifier.isEmpty())
        fields.append({QStringLiteral("code_verifier"), FCodeVerifier});
}

// Shared by Google and Facebook, which differ in method and URL; the grant type is already part of
// that URL. RedirectUri is virtual, so Facebook's own address is sent for Facebook. TakeRedirect
// must have stored the code first.
TSNSRequest TCustomSNSAuth::CodeExchange(const QString& method, const QString& url) const
{
    TSNSRequest request{method,
                        url,
                        {{QStringLiteral("client_id"), Config().ClientId},
                         {QStringLiteral("client_secret"), Config().ClientSecret},
                         {QStringLiteral("code"), FAccessCode},
                         {QStringLiteral("redirect_uri"), RedirectUri()}},
                        {}};
    AddVerifier(request.Fields);
    return request;
}

void TCustomSNSAuth::ReadIdAndName(const TVqJSONParser& json)
{
    FUniqueID = json.GetString("id");
    FUserName = json.GetString("name");
}

// The callback carries no result: it runs after a failure too, so the caller has to look at
// AccessToken to learn whether a token came.
void TCustomSNSAuth::GetAccessToken(TDone done)
{
    Send(TokenRequest(), &TCustomSNSAuth::TakeTokenAnswer, std::move(done));
}

void TCustomSNSAuth::GetProfile(TDone done)
{
    // The request is built at once with the current access token, so call this only after
    // GetAccessToken has reported back.
    Send(ProfileRequest(), &TCustomSNSAuth::TakeProfileAnswer, std::move(done));
}

void TCustomSNSAuth::TakeTokenAnswer(const QByteArray& body)
{
    TakeAnswer(body, &TCustomSNSAuth::ReadToken);
}

void TCustomSNSAuth::TakeProfileAnswer(const QByteArray& body)
{
    TakeAnswer(body, &TCustomSNSAuth::ReadProfile);
}

void TCustomSNSAuth::TakeAnswer(const QByteArray& body, void (TCustomSNSAuth::*read)(const TVqJSONParser&))
{
    const std::unique_ptr<TVqJSONParser> json = ParseJsonText(body);
    if (!json->JSON() || !json->JSON()->IsObject())
        return;
    // The member pointer still dispatches virtually, so the provider's own reader runs. An
    // exception ends here, which lets Send go on to its callback; fields assigned before the
    // exception keep their new values.
    try {
        (this->*read)(*json);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("SNS sign-in (%1): unreadable answer").arg(GetSnsType()), error);
    }
}

void TCustomSNSAuth::ReadToken(const TVqJSONParser& json)
{
    FAccessToken = json.GetString("access_token");
    FRefreshToken = json.GetString("refresh_token");
    FTokenType = json.GetString("token_type");
    FExpiresIn = json.GetString("expires_in");
}

// The component lives for the one call and goes with this object, so an answer
// never arrives after the sign-in was given up.
void TCustomSNSAuth::Send(const TSNSRequest& request, void (TCustomSNSAuth::*take)(const QByteArray&),
                          TDone done)
{
    auto* http = new TVqHTTP(this);
    http->SetTimeOut(SNSRequestTimeOutMs);
    http->SetAutoHTTPEncode(true);
    http->SetMethod(request.Method);
    http->SetURL(request.Url);
    for (const auto& [name, value] : request.Fields)
        http->AddData(name, value);
    for (const auto& [name, value] : request.Headers)
        http->SetHeader(name, value);
    // With this object as context, Qt drops the connection when the object is destroyed, so the
    // captured pointer is not used afterwards.
    connect(http, &TVqHTTP::OnEnd, this, [this, http, take, done = std::move(done)](bool success) {
        // The component is still emitting its signal, so it can't be deleted on the spot. Deferred
        // deletion also keeps its answer readable below.
        http->deleteLater();
        if (success)
            (this->*take)(http->ReturnStr());
        // Runs last, so the caller finds the fields already updated.
        done();
    });
    // Started only after OnEnd is connected, or an early end could be missed.
    http->RequestHTTPData();
}

// ---- Naver ----

TNaverSNSAuth::TNaverSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl)
    : TCustomSNSAuth(config, apiUrl, false)
{
}

QString TNaverSNSAuth::AuthorizePath() const
{
    return QStringLiteral("/oauth2.0/authorize");
}

TNameValues TNaverSNSAuth::AuthorizeQuery() const
{
    return {{QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), Config().ClientId},
            {QStringLiteral("redirect_uri"), RedirectUri()}};
}

// Naver asks for the sign-in's state again with the code.
TSNSRequest TNaverSNSAuth::TokenRequest() const
{
    // Built by hand instead of with CodeExchange, since Naver gets the state where the others get
    // the redirect address.
    return {Post,
            Config().TokenHost + QStringLiteral("/oauth2.0/token?grant_type=authorization_code"),
            {{QStringLiteral("client_id"), Config().ClientId},
             {QStringLiteral("client_secret"), Config().ClientSecret},
             {QStringLiteral("code"), FAccessCode},
             {QStringLiteral("state"), State()}},
            {}};
}

TSNSRequest TNaverSNSAuth::ProfileRequest() const
{
    return {Post,
            Config().ApiHost + QStringLiteral("/v1/nid/me"),
            {},
            {{QStringLiteral("Authorization"), BearerHeader()}}};
}

void TNaverSNSAuth::ReadProfile(const TVqJSONParser& json)
{
    // Any other result code leaves id and name as they were. The account data sits one level down,
    // in "response".
    if (json.GetString("resultcode") != u"00")
        return;
    const TJsonValue* response = json.GetJSONObject("response");
    FUniqueID = JsonObjectValue(response, "id");
    FUserName = JsonObjectValue(response, "name");
}

// ---- Kakao ----

TKakaoSNSAuth::TKakaoSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl)
    : TCustomSNSAuth(config, apiUrl, true)
{
}

QString TKakaoSNSAuth::AuthorizePath() const
{
    return QStringLiteral("/oauth/authorize");
}

TNameValues TKakaoSNSAuth::AuthorizeQuery() const
{
    return {{QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), Config().ClientId},
            {QStringLiteral("redirect_uri"), RedirectUri()}};
}

// Like CodeExchange but without the client secret, so the verifier has to be added here.
TSNSRequest TKakaoSNSAuth::TokenRequest() const
{
    TSNSRequest request{Post,
                        Config().TokenHost + QStringLiteral("/oauth/token?grant_type=authorization_code"),
                        {{QStringLiteral("client_id"), Config().ClientId},
                         {QStringLiteral("code"), FAccessCode},
                         {QStringLiteral("redirect_uri"), RedirectUri()}},
                        {}};
    AddVerifier(request.Fields);
    return request;
}

TSNSRequest TKakaoSNSAuth::ProfileRequest() const
{
    return {
        Post,
        Config().ApiHost + QStringLiteral("/v2/user/me"),
        {},
        {{QStringLiteral("Content-type"), QStringLiteral("application/x-www-form-urlencoded;charset=utf-8")},
         {QStringLiteral("Authorization"), BearerHeader()}}};
}

void TKakaoSNSAuth::ReadToken(const TVqJSONParser& json)
{
    // The base reads the common token fields; the scope is kept for Kakao alone and stays empty
    // for the other providers.
    TCustomSNSAuth::ReadToken(json);
    FScope = json.GetString("scope");
}

void TKakaoSNSAuth::ReadProfile(const TVqJSONParser& json)
{
    // The id is at the top level of the answer, while the name is the "nickname" inside
    // "properties".
    FUniqueID = json.GetString("id");
    FUserName = JsonObjectValue(json.GetJSONObject("properties"), "nickname");
}

// ---- Google ----

TGoogleSNSAuth::TGoogleSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl)
    : TCustomSNSAuth(config, apiUrl, true)
{
}

QString TGoogleSNSAuth::AuthorizePath() const
{
    return QStringLiteral("/o/oauth2/v2/auth");
}

TNameValues TGoogleSNSAuth::AuthorizeQuery() const
{
    return {{QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), Config().ClientId},
            {QStringLiteral("redirect_uri"), RedirectUri()},
            {QStringLiteral("scope"), QStringLiteral("profile")}};
}

TSNSRequest TGoogleSNSAuth::TokenRequest() const
{
    return CodeExchange(Post, Config().TokenHost +
                                  QStringLiteral("/oauth2/v4/token?grant_type=authorization_code"));
}

TSNSRequest TGoogleSNSAuth::ProfileRequest() const
{
    // The token travels as a request field here, not in an Authorization header as with Naver and
    // Kakao.
    return {Get,
            Config().ApiHost + QStringLiteral("/oauth2/v1/userinfo"),
            {{QStringLiteral("access_token"), FAccessToken}},
            {}};
}

void TGoogleSNSAuth::ReadProfile(const TVqJSONParser& json)
{
    ReadIdAndName(json);
}

// ---- Facebook ----

TFacebookSNSAuth::TFacebookSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl)
    : TCustomSNSAuth(config, apiUrl, true)
{
}

QString TFacebookSNSAuth::RedirectUri() const
{
    // Built on the provider's host instead of our API server. The watched address follows it,
    // because WatchedAddress returns RedirectUri by default.
    return Config().AuthHost + QStringLiteral("/connect/login_success.html");
}

bool TFacebookSNSAuth::Configured() const
{
    // Leaves out the base check of the API server's address, which Facebook's redirect does not
    // use.
    return !Config().AuthHost.isEmpty() && !Config().TokenHost.isEmpty() && !Config().ApiHost.isEmpty() &&
           !Config().ClientId.isEmpty();
}

QString TFacebookSNSAuth::AuthorizePath() const
{
    return QStringLiteral("/v3.2/dialog/oauth");
}

TNameValues TFacebookSNSAuth::AuthorizeQuery() const
{
    return {{QStringLiteral("response_type"), QStringLiteral("code")},
            {QStringLiteral("client_id"), Config().ClientId},
            {QStringLiteral("display"), QStringLiteral("popup")},
            {QStringLiteral("redirect_uri"), RedirectUri()}};
}

TSNSRequest TFacebookSNSAuth::TokenRequest() const
{
    return CodeExchange(Get, Config().TokenHost +
                                 QStringLiteral("/v3.2/oauth/access_token?grant_type=authorization_code"));
}

TSNSRequest TFacebookSNSAuth::ProfileRequest() const
{
    return {Get,
            Config().ApiHost + QStringLiteral("/v3.2/me"),
            {{QStringLiteral("access_token"), FAccessToken}},
            {}};
}

void TFacebookSNSAuth::ReadProfile(const TVqJSONParser& json)
{
    ReadIdAndName(json);
}

// ---- Apple ----

TAppleSNSAuth::TAppleSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl)
    : TCustomSNSAuth(config, apiUrl, false)
{
}

void TAppleSNSAuth::GetAccessToken(TDone done)
{
    // Calls back before returning, unlike the other providers, so callers must be ready for that.
    // TakeRedirect has already stored the id and name.
    done();
}

void TAppleSNSAuth::GetProfile(TDone done)
{
    done();
}

bool TAppleSNSAuth::Configured() const
{
    // Token and API hosts are not needed, as no request is sent to them.
    return !Config().AuthHost.isEmpty() && !Config().ClientId.isEmpty() && !ApiUrl().isEmpty();
}

QString TAppleSNSAuth::WatchedAddress() const
{
    // Apple posts to the redirect address first, and the result comes only with the callback below
    // it. Watching the redirect address itself would match too early, since the comparison is by
    // prefix.
    return RedirectUri() + QStringLiteral("callback");
}

bool TAppleSNSAuth::TakeRedirect(const QUrl& url)
{
    QUrlQuery query;
    if (!CheckedRedirect(url, query))
        return false;
    FAccessCode = field(query, QStringLiteral("code"));
    FUniqueID = field(query, QStringLiteral("id"));
    FUserName = field(query, QStringLiteral("username"));
    // Success depends on the account id, not the code, because no code exchange follows. The name
    // may be empty.
    return !FUniqueID.isEmpty();
}

QString TAppleSNSAuth::AuthorizePath() const
{
    return QStringLiteral("/auth/authorize");
}

// Apple requires the "form_post" response mode when name or email is requested, which is why its
// answer reaches the server as a post and not the browser's address.
TNameValues TAppleSNSAuth::AuthorizeQuery() const
{
    return {{QStringLiteral("response_type"), QStringLiteral("code id_token")},
            {QStringLiteral("client_id"), Config().ClientId},
            {QStringLiteral("scope"), QStringLiteral("name email")},
            {QStringLiteral("response_mode"), QStringLiteral("form_post")},
            {QStringLiteral("display"), QStringLiteral("popup")},
            {QStringLiteral("redirect_uri"), RedirectUri()}};
}
