/*
 * Opens a web address in a popup window that the page itself can close. ShowCommBrowser makes the
 * window, registers it with TSingleWindow, shows it and hands over the address; SetURL stores that
 * and starts a single-shot timer whose tick does the loading. TCommBrowserPage examines
 * navigations for the self-close marker and reports a hit through a callback, so the page needs to
 * know nothing of the window.
 */
#include "untCommBrowser.h"

#include "VqButton.h"
#include "untSignInControls.h"
#include "untSingleWindow.h"
#include "untSkinTitleBar.h"
#include "untTrustedWebPage.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <functional>

namespace {

constexpr int ClosePanelHeight = 44;

// Navigations to a "selfclose" address are the page's way to close its window.
class TCommBrowserPage : public TTrustedWebPage
{
public:
    TCommBrowserPage(QObject* parent, std::function<void()> selfClose)
        : TTrustedWebPage(parent), FSelfClose(std::move(selfClose))
    {
    }

protected:
    // The marker is searched for in the whole address, query included, and case matters: a page
    // going to "done?next=selfclose" closes the window, "SelfClose" does not. Returning false
    // drops the navigation, so the marker address is not loaded.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!url.toString().contains(QStringLiteral("selfclose")))
            return TTrustedWebPage::acceptNavigationRequest(url, type, isMainFrame);
        FSelfClose();
        return false;
    }

private:
    std::function<void()> FSelfClose;
};

} // namespace

TfmCommBrowser::TfmCommBrowser()
    : TZOLForm(nullptr, TFormBorderStyle::Single), browser(new QWebEngineView(ClientArea())),
      pnlClose(new QWidget(ClientArea())), TimerOpen(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Brower"));
    resize(DesignClientWidth + 2, DesignClientHeight + TSkinTitleBar::BarHeight + 2);
    browser->setObjectName(QStringLiteral("browser"));
    // The callback runs while the page is still inside acceptNavigationRequest, and the page is a
    // descendant of this window. Destroying the window at that point would remove the page in the
    // middle of its own call.
    browser->setPage(new TCommBrowserPage(browser, [this] { PostClose(); }));

    pnlClose->setObjectName(QStringLiteral("pnlClose"));
    pnlClose->setFixedHeight(ClosePanelHeight);
    pnlClose->hide();
    auto* btnClose = NewColorButton(pnlClose, "btnClose", QStringLiteral("닫기"), BrandColor, Qt::white);
    btnClose->setFixedSize(120, 32);
    auto* closeRow = new QHBoxLayout(pnlClose);
    closeRow->addStretch(1);
    closeRow->addWidget(btnClose);
    closeRow->addStretch(1);
    connect(btnClose, &TVqButton::OnClick, this, &QWidget::close);

    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addWidget(browser, 1);
    client->addWidget(pnlClose);

    TimerOpen->setSingleShot(true);
    TimerOpen->setInterval(TimerOpenMs);
    connect(TimerOpen, &QTimer::timeout, this, [this] { browser->load(QUrl(FURL)); });
}

TfmCommBrowser::~TfmCommBrowser() = default;

// Starting a running timer begins its 100 ms anew, so of two addresses set in quick succession
// only the second is loaded.
void TfmCommBrowser::SetURL(const QString& url)
{
    FURL = url;
    TimerOpen->start();
}

void TfmCommBrowser::ShowClosePanel()
{
    pnlClose->show();
}

TfmCommBrowser* ShowCommBrowser(const QString& title, const QString& url, int width, int height,
                                QWidget* owner, TFormDirection direction)
{
    auto* window = new TfmCommBrowser(); // frees itself when closed
    TSingleWindow<TfmCommBrowser>::Set(window);
    window->setWindowTitle(title);
    // Each side is decided by itself: 350 and 0 give a window 350 wide that keeps its design
    // height. With both at 0 the constructor's size stays, 391 + 2 = 393 wide.
    window->resize(width > 0 ? width : window->width(), height > 0 ? height : window->height());
    window->ShowOwner(owner, direction);
    window->SetURL(url);
    window->BringToFront();
    return window;
}

TfmCommBrowser* CommBrowser()
{
    return TSingleWindow<TfmCommBrowser>::Instance();
}
