#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QUrlQuery;
class TVqJSONParser;

enum TSNSType : quint8
{
    snsNaver = 0,
    snsKakao = 1,
    snsGoogle = 2,
    snsFaceBook = 3,
    snsApple = 4
};

// Where a provider lives and who we are there; every value is a setting.
struct TSNSProviderConfig
{
    QString AuthHost;
    QString TokenHost;
    QString ApiHost;
    QString ClientId;
    QString ClientSecret;
};

TSNSProviderConfig ReadSNSProviderConfig(TSNSType type);

// A PKCE code verifier: 32 bytes of the system's random generator, base64url
// without padding (43 characters).
QString NewPkceVerifier();
// The PKCE S256 challenge of a verifier.
QString PkceChallenge(const QString& verifier);

using TNameValues = QList<QPair<QString, QString>>;

// One request to a provider: form fields (a GET sends them in the query) and headers.
struct TSNSRequest
{
    QString Method;
    QString Url;
    TNameValues Fields;
    TNameValues Headers;
};

// One sign-in through an outside account: the authorization address with a
// fresh state (and a PKCE challenge where the provider takes one), the check of
// the redirect, the code exchange and the profile read. The requests run
// asynchronously; a request that fails leaves the properties as they were.
class TCustomSNSAuth : public QObject
{
    Q_OBJECT

public:
    using TDone = std::function<void()>;

    // The provider's object; apiUrl is our API server, the host of the redirects.
    static std::unique_ptr<TCustomSNSAuth> Create(TSNSType type, const TSNSProviderConfig& config,
                                                  const QString& apiUrl);

    const QString& AccessCode() const { return FAccessCode; }
    const QString& AccessToken() const { return FAccessToken; }
    const QString& RefreshToken() const { return FRefreshToken; }
    const QString& TokenType() const { return FTokenType; }
    const QString& ExpiresIn() const { return FExpiresIn; }
    const QString& Scope() const { return FScope; }
    const QString& UniqueID() const { return FUniqueID; }
    const QString& UserName() const { return FUserName; }
    // A new chat id (a random GUID in base 62) for every sign-in.
    const QString& State() const { return FState; }
    // Empty for a provider without PKCE.
    const QString& CodeVerifier() const { return FCodeVerifier; }

    // The provider's word, which ends the ids of its accounts ("123#facebook").
    virtual QString GetSnsType() const = 0;
    virtual void GetAccessToken(TDone done);
    virtual void GetProfile(TDone done);

    // False when a host, the client id or our API server is missing.
    virtual bool Configured() const;
    QUrl AuthorizeUrl() const;
    // The redirect address given to the provider.
    virtual QString RedirectUri() const;
    // An address beginning with this (case-sensitive) ends the provider's pages.
    virtual QString WatchedAddress() const { return RedirectUri(); }
    bool IsWatchedAddress(const QUrl& url) const;
    // Takes the result from the address the provider sent the browser to. A
    // foreign state is refused, whatever else the address carries.
    virtual bool TakeRedirect(const QUrl& url);
    // Take the body of a token or profile answer; one that is no JSON object
    // changes nothing.
    void TakeTokenAnswer(const QByteArray& body);
    void TakeProfileAnswer(const QByteArray& body);

protected:
    TCustomSNSAuth(TSNSProviderConfig config, QString apiUrl, bool usesPkce);

    virtual QString AuthorizePath() const = 0;
    // The query before state and PKCE, in the provider's order.
    virtual TNameValues AuthorizeQuery() const = 0;
    virtual TSNSRequest TokenRequest() const = 0;
    virtual TSNSRequest ProfileRequest() const = 0;
    virtual void ReadToken(const TVqJSONParser& json);
    virtual void ReadProfile(const TVqJSONParser& json) = 0;

    // The query fields of the redirect after the state check; false for a foreign state.
    bool CheckedRedirect(const QUrl& url, QUrlQuery& query) const;
    // "code_verifier" for the token request of a PKCE provider.
    void AddVerifier(TNameValues& fields) const;
    // The code exchange with client id, secret, code, redirect and the PKCE verifier.
    TSNSRequest CodeExchange(const QString& method, const QString& url) const;
    // Profiles that carry the id as "id" and the name as "name".
    void ReadIdAndName(const TVqJSONParser& json);
    const TSNSProviderConfig& Config() const { return FConfig; }
    const QString& ApiUrl() const { return FApiUrl; }
    QString BearerHeader() const { return QStringLiteral("Bearer ") + FAccessToken; }

    QString FAccessCode;
    QString FAccessToken;
    QString FRefreshToken;
    QString FTokenType;
    QString FExpiresIn;
    QString FScope;
    QString FUniqueID;
    QString FUserName;

private:
    void TakeAnswer(const QByteArray& body, void (TCustomSNSAuth::*read)(const TVqJSONParser&));
    void Send(const TSNSRequest& request, void (TCustomSNSAuth::*take)(const QByteArray&), TDone done);

    TSNSProviderConfig FConfig;
    QString FApiUrl;
    QString FState;
    QString FCodeVerifier;
};

class TNaverSNSAuth : public TCustomSNSAuth
{
    Q_OBJECT

public:
    TNaverSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl);
    QString GetSnsType() const override { return QStringLiteral("naver"); }

protected:
    QString AuthorizePath() const override;
    TNameValues AuthorizeQuery() const override;
    TSNSRequest TokenRequest() const override;
    TSNSRequest ProfileRequest() const override;
    void ReadProfile(const TVqJSONParser& json) override;
};

class TKakaoSNSAuth : public TCustomSNSAuth
{
    Q_OBJECT

public:
    TKakaoSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl);
    QString GetSnsType() const override { return QStringLiteral("kakao"); }

protected:
    QString AuthorizePath() const override;
    TNameValues AuthorizeQuery() const override;
    TSNSRequest TokenRequest() const override;
    TSNSRequest ProfileRequest() const override;
    void ReadToken(const TVqJSONParser& json) override;
    void ReadProfile(const TVqJSONParser& json) override;
};

class TGoogleSNSAuth : public TCustomSNSAuth
{
    Q_OBJECT

public:
    TGoogleSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl);
    QString GetSnsType() const override { return QStringLiteral("google"); }

protected:
    QString AuthorizePath() const override;
    TNameValues AuthorizeQuery() const override;
    TSNSRequest TokenRequest() const override;
    TSNSRequest ProfileRequest() const override;
    void ReadProfile(const TVqJSONParser& json) override;
};

class TFacebookSNSAuth : public TCustomSNSAuth
{
    Q_OBJECT

public:
    TFacebookSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl);
    QString GetSnsType() const override { return QStringLiteral("facebook"); }
    // Facebook's own success page on its web host.
    QString RedirectUri() const override;
    bool Configured() const override;

protected:
    QString AuthorizePath() const override;
    TNameValues AuthorizeQuery() const override;
    TSNSRequest TokenRequest() const override;
    TSNSRequest ProfileRequest() const override;
    void ReadProfile(const TVqJSONParser& json) override;
};

// Apple posts its answer to our API server, which relays the code, the account
// id and the name to its callback address; nothing is requested from Apple here.
class TAppleSNSAuth : public TCustomSNSAuth
{
    Q_OBJECT

public:
    TAppleSNSAuth(const TSNSProviderConfig& config, const QString& apiUrl);
    QString GetSnsType() const override { return QStringLiteral("apple"); }
    void GetAccessToken(TDone done) override;
    void GetProfile(TDone done) override;
    bool Configured() const override;
    QString WatchedAddress() const override;
    bool TakeRedirect(const QUrl& url) override;

protected:
    QString AuthorizePath() const override;
    TNameValues AuthorizeQuery() const override;
    TSNSRequest TokenRequest() const override { return {}; }
    TSNSRequest ProfileRequest() const override { return {}; }
    void ReadProfile(const TVqJSONParser&) override {}
};
