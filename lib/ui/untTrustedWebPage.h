#pragma once

#include <QUrl>
#include <QWebEnginePage>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

// The web engine's default profile, its storage and cache kept below the data
// root. Made by the first page that needs it: making it starts the web engine's
// helper process, which no window shown before then should wait for.
QWebEngineProfile* ProgramWebProfile();

// A page of the program's servers shown in a window. It trusts what the
// program's TLS connections trust: the web engine keeps its own store of
// authorities, so a certificate it refuses only for an unknown authority is
// accepted when the chain verifies for the host against the process's
// authorities (the system's and the extra CA file's); every other error stays
// an error. It goes to http and https addresses only (and the empty page), so
// an address a server names never shows a local file.
class TTrustedWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit TTrustedWebPage(QObject* parent = nullptr);

    // The channel reaches the documents of home's origin only: it is taken off
    // when the page goes to another origin and comes back when it returns.
    void SetOwnWebChannel(QWebChannel* channel, const QUrl& home);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    QWebChannel* FChannel = nullptr;
    QUrl FHome;
};

// A web view on a TTrustedWebPage without a context menu; with a channel, the
// channel reaches the documents of home's origin.
QWebEngineView* NewTrustedWebView(QWidget* parent, QWebChannel* channel = nullptr, const QUrl& home = {});
