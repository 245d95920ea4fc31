#pragma once

#include "untSNSAuth.h"
#include "untSingleWindow.h"
#include "untZOLForm.h"

#include <QWebEnginePage>

#include <functional>
#include <memory>

class QWebEngineProfile;
class QWebEngineView;

// The browser page of a sign-in: every main-frame navigation is shown to the
// watcher first, which may keep it from loading.
class TSNSWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using TWatcher = std::function<bool(const QUrl& url)>;

    TSNSWebPage(QWebEngineProfile* profile, TWatcher watcher, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    TWatcher FWatcher;
};

// The SNS sign-in page: the provider's authorization pages in a browser, the
// redirect taken before it loads, then the token, the profile and the sign-up
// of "<provider id>#<provider>" through the core library. One window at a
// time; closing frees it and brings the login window back.
class TfmSNSAuth : public TZOLForm, public TSingleWindow<TfmSNSAuth>
{
    Q_OBJECT

public:
    static constexpr int ToastDelay = 1000;

    // Frees the open window, opens a new one without owner and starts the sign-in.
    static TfmSNSAuth* ShowSNSAuth(TSNSType snsType);

    ~TfmSNSAuth() override;

    void OpenSNSAuthPage(TSNSType snsType);
    void OnPacket(const TZOLPacket& packet) override;

    TSNSType SNSAuthType() const { return FSNSAuthType; }
    const QString& CheckUserID() const { return FCheckUserID; }
    QWebEngineView* Browser() const { return FBrowser; }

private:
    friend class TSingleWindow<TfmSNSAuth>;
    TfmSNSAuth();

    void Navigate();
    bool WatchAddress(const QUrl& url);
    void TakeRedirect(const QUrl& url);
    void TokenArrived();
    void ProfileArrived();
    void SignInWithSNS();
    void SignInFailed();

    TSNSType FSNSAuthType = snsNaver;
    std::unique_ptr<TCustomSNSAuth> FSNSAuth;
    QUrl FDefaultUrl;
    QString FCheckUserID;
    bool FRedirectTaken = false;
    bool FSigningUp = false;
    QWebEngineProfile* FProfile;
    QWebEngineView* FBrowser;
};
