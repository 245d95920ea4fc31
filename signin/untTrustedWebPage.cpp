/*
 * Decides what happens when the web engine refuses a certificate, and builds views with that
 * behaviour. The page's certificateError handler asks trustedByTheProcess and accepts or rejects
 * at once.
 */
#include "untTrustedWebPage.h"

#include "VqHTTP.h"

#include <QSslCertificate>
#include <QSslError>
#include <QWebEngineCertificateError>
#include <QWebEngineView>

namespace {

bool trustedByTheProcess(const QWebEngineCertificateError& error)
{
    const QList<QSslCertificate> chain = error.certificateChain();
    // An expired certificate, for example, has another type and fails the first test. The
    // verification also checks the host name, and an empty error list means success.
    return error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && !chain.isEmpty() &&
           QSslCertificate::verify(chain, error.url().host()).isEmpty();
}

} // namespace

TTrustedWebPage::TTrustedWebPage(QObject* parent) : QWebEnginePage(parent)
{
    connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
        // Must come before the check, which verifies against the process's default authorities.
        AwaitTrustedAuthorities();
        if (trustedByTheProcess(error))
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
}

QWebEngineView* NewTrustedWebView(QWidget* parent)
{
    auto* view = new QWebEngineView(parent);
    // The view is the page's parent, so both are freed together.
    view->setPage(new TTrustedWebPage(view));
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}
