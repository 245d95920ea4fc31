/*
 * Builds web views whose pages decide for themselves which certificates, addresses and documents
 * they accept. The pages share one profile, set up on first use. A certificate error goes through
 * trustedByTheProcess, and each navigation goes through acceptNavigationRequest, which also puts
 * the web channel on or takes it off. SetOwnWebChannel should come before the first load, since
 * the channel is chosen during navigation.
 */
#include "untTrustedWebPage.h"

#include "VqHTTP.h"
#include "VqUtils.h"

#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// QSslCertificate::verify checks against the default configuration's authorities,
// the ones the extra CA file was added to.
bool trustedByTheProcess(const QWebEngineCertificateError& error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    // An expired certificate or a wrong host name is reported as another error type and is refused
    // here before the chain is looked at.
    return error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && !chain.isEmpty() &&
           QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

bool isPageAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == u"http" || scheme == u"https" || url == QUrl(QStringLiteral("about:blank"));
}

int defaultPort(const QUrl& url)
{
    // Fills in the scheme's usual port, so an https address without a port and the same one with
    // :443 count as one origin.
    return url.port(url.scheme() == u"https" ? 443 : 80);
}

bool isSameOrigin(const QUrl& one, const QUrl& other)
{
    return one.scheme() == other.scheme() && one.host() == other.host() &&
           defaultPort(one) == defaultPort(other);
}

} // namespace

QWebEngineProfile* ProgramWebProfile()
{
    static QWebEngineProfile* const profile = [] {
        QWebEngineProfile* made = QWebEngineProfile::defaultProfile();
        const QString folder = GetDataRoot() + QStringLiteral("/CustomCache");
        made->setPersistentStoragePath(folder);
        made->setCachePath(folder + QStringLiteral("/Cache"));
        return made;
    }();
    return profile;
}

TTrustedWebPage::TTrustedWebPage(QObject* parent) : QWebEnginePage(ProgramWebProfile(), parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        // Comes before the check, whose answer depends on the authorities the default
        // configuration holds at that moment.
        AwaitTrustedAuthorities();
        if (trustedByTheProcess(error))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
}

void TTrustedWebPage::SetOwnWebChannel(QWebChannel* channel, const QUrl& home)
{
    FChannel = channel;
    FHome = home;
}

bool TTrustedWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (!isPageAddress(url))
        return false;
    // Set before the new document is made, so it sees the channel or not from its start.
    if (isMainFrame && FChannel)
        setWebChannel(isSameOrigin(url, FHome) ? FChannel : nullptr);
    return true;
}

QWebEngineView* NewTrustedWebView(QWidget* parent, QWebChannel* channel, const QUrl& home)
{
    auto* view = new QWebEngineView(parent);
    // The view is the page's parent, so deleting the view deletes the page too.
    auto* page = new TTrustedWebPage(view);
    page->SetOwnWebChannel(channel, home);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
