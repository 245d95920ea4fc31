#pragma once

#include "untZOLForm.h"

#include <QString>

class QTimer;
class QWebEngineView;

// A plain popup web window. A page closes it by navigating to an address that
// holds "selfclose". Closing frees the window.
class TfmCommBrowser : public TZOLForm
{
    Q_OBJECT

public:
    static constexpr int DesignClientWidth = 391;
    static constexpr int DesignClientHeight = 534;
    static constexpr int TimerOpenMs = 100;

    TfmCommBrowser();
    ~TfmCommBrowser() override;

    const QString& URL() const { return FURL; }
    // Keeps the address and opens it a moment later.
    void SetURL(const QString& url);
    QWebEngineView* Browser() const { return browser; }
    // The bar with a close button below the page.
    void ShowClosePanel();
    QWidget* ClosePanel() const { return pnlClose; }

private:
    QWebEngineView* browser;
    QWidget* pnlClose;
    QTimer* TimerOpen;
    QString FURL;
};

// A new popup browser, made the global one: the title as its caption, the width and
// the height each when above 0, beside the owner, opening the address, in front.
TfmCommBrowser* ShowCommBrowser(const QString& title, const QString& url, int width, int height,
                                QWidget* owner, TFormDirection direction);
// The popup browser made last, while it is open.
TfmCommBrowser* CommBrowser();
