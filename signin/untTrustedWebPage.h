#pragma once

#include <QWebEnginePage>

class QWebEngineView;

// A web page that trusts what the program's TLS connections trust: the web
// engine keeps its own store of authorities, so a certificate it refuses only
// for an unknown authority is accepted when the chain verifies against the
// process's authorities, the extra CA file among them. Every other error stays
// an error.
class TTrustedWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit TTrustedWebPage(QObject* parent = nullptr);
};

// A web view on a TTrustedWebPage without a context menu.
QWebEngineView* NewTrustedWebView(QWidget* parent);
