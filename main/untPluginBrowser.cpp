/*
 * Opens URL plug-ins in browser windows of their own, one for each plug-in id when opened through
 * OpenPlugin. OpenPlugin looks up the plug-in's record, brings an open window to the front or
 * makes a new one, and gives it id, address and title before showing it. The web view is made at
 * the first show, so the address is kept in FPluginURL until then, and the button and timer
 * handlers do nothing while there is no view.
 */
#include "untPluginBrowser.h"

#include "VqList.h"
#include "untPluginLists.h"
#include "untPluginToast.h"
#include "untTrustedWebPage.h"
#include "untVqJSON.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <memory>

namespace {

constexpr int ButtonSize = 20;

} // namespace

TfmPluginBrowser::TfmPluginBrowser(QWidget* owner) : TPluginForm(owner)
{
    setObjectName(QStringLiteral("TfmPluginBrowser"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("플러그인"));
    LoadSkin(QStringLiteral("skin\\default\\dark.skin"));

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 2);
    btnHome = NewButton(QStringLiteral("home"), QStringLiteral("홈"), QStyle::SP_DirHomeIcon);
    btnBack = NewButton(QStringLiteral("back"), QStringLiteral("뒤로"), QStyle::SP_ArrowBack);
    btnForward = NewButton(QStringLiteral("forward"), QStringLiteral("앞으로"), QStyle::SP_ArrowForward);
    btnRefresh = NewButton(QStringLiteral("refresh"), QStringLiteral("새로고침"), QStyle::SP_BrowserReload);
    // Adding the buttons in this order sets their order from left to right.
    for (QToolButton* button : {btnHome, btnBack, btnForward, btnRefresh})
        buttons->addWidget(button);
    buttons->addStretch(1);
    // There is no history yet; FollowHistory enables these two as pages are visited.
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);

    WVWindowParent1 = new QWidget(ClientArea());
    WVWindowParent1->setObjectName(QStringLiteral("WVWindowParent1"));
    // Kept in a member because CreateBrowser adds the web view to it later.
    FPageLayout = new QVBoxLayout(WVWindowParent1);
    FPageLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(buttons);
    layout->addWidget(WVWindowParent1, 1);
    // Comes after the layouts are in place, because adjustSize takes the window's size from them.
    SetClientSize({DefaultClientWidth, DefaultClientHeight});

    // Returns to the plug-in's own address, however far the user has browsed from it.
    connect(btnHome, &QToolButton::clicked, this, [this] {
        if (WVBrowser)
            WVBrowser->setUrl(FPluginURL);
    });
    connect(btnBack, &QToolButton::clicked, this, [this] {
        if (WVBrowser && WVBrowser->history()->canGoBack())
            WVBrowser->back();
    });
    connect(btnForward, &QToolButton::clicked, this, [this] {
        if (WVBrowser && WVBrowser->history()->canGoForward())
            WVBrowser->forward();
    });
    connect(btnRefresh, &QToolButton::clicked, this, [this] {
        if (WVBrowser)
            WVBrowser->reload();
    });
    // The timer is started in SetPluginID, possibly before the view exists; such a tick does
    // nothing.
    connect(&TimerRefresh, &QTimer::timeout, this, [this] {
        if (WVBrowser)
            WVBrowser->reload();
    });
}

QToolButton* TfmPluginBrowser::NewButton(const QString& name, const QString& hint, int standardIcon)
{
    auto* button = new QToolButton(ClientArea());
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(ButtonSize + 4, ButtonSize + 4);
    button->setIconSize({ButtonSize, ButtonSize});
    button->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardIcon)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The minimum size serves as a lever: with 464 x 601 set, adjustSize has to make the window large
// enough for that page area. Dropping the minimum to 0 afterwards lets the window be made smaller
// again.
void TfmPluginBrowser::SetClientSize(QSize size)
{
    ClientArea()->setMinimumSize(size);
    adjustSize();
    ClientArea()->setMinimumSize(0, 0);
    // The window's minimum followed the client's; it is let go now, not at the next layout pass.
    layout()->activate();
}

void TfmPluginBrowser::SetPluginID(const QString& pluginId)
{
    // The id is stored even when no record is found, since FindPluginBrowser matches windows by
    // it.
    TPluginForm::SetPluginID(pluginId);
    const TVqStringItem* record = FindPlugin(pluginId);
    const std::unique_ptr<TVqJSONParser> extra = record ? PluginExtraData(*record) : nullptr;
    // Without extra data the window keeps its default size and no timer starts.
    if (!extra)
        return;
    // These numbers size the whole window, not the page area as SetClientSize does. A missing one
    // leaves that side unchanged.
    resize(extra->GetInt("width", width()), extra->GetInt("height", height()));
    const int refresh = extra->GetInt("refresh", 0);
    // The record gives seconds and QTimer takes milliseconds: 30 becomes 30000. Zero, a negative
    // number or no entry starts no timer.
    if (refresh > 0)
        TimerRefresh.start(refresh * 1000);
}

// Works before and after the view exists: without one the address is just stored, and
// CreateBrowser loads it.
void TfmPluginBrowser::SetPluginURL(const QUrl& url)
{
    FPluginURL = url;
    if (WVBrowser)
        WVBrowser->setUrl(url);
}

void TfmPluginBrowser::showEvent(QShowEvent* event)
{
    TPluginForm::showEvent(event);
    CreateBrowser();
}

void TfmPluginBrowser::CreateBrowser()
{
    // Each show event leads here, so a window shown again keeps its view and its page.
    if (WVBrowser)
        return;
    WVBrowser = NewTrustedWebView(WVWindowParent1);
    WVBrowser->setObjectName(QStringLiteral("WVBrowser"));
    FPageLayout->addWidget(WVBrowser);
    // Connected before the first address is loaded, so the buttons follow the history from the
    // first page on.
    connect(WVBrowser, &QWebEngineView::urlChanged, this, &TfmPluginBrowser::FollowHistory);
    if (FPluginURL.isValid())
        WVBrowser->setUrl(FPluginURL);
}

void TfmPluginBrowser::FollowHistory()
{
    btnBack->setEnabled(WVBrowser->history()->canGoBack());
    btnForward->setEnabled(WVBrowser->history()->canGoForward());
}

// The list holds forms of other kinds too; qobject_cast gives null for those and they are passed
// over.
TfmPluginBrowser* FindPluginBrowser(const QString& pluginId)
{
    const TZOLFormList& forms = ZOLFormList();
    for (int i = 0; i < forms.Count(); ++i) {
        auto* window = qobject_cast<TfmPluginBrowser*>(forms.At(i));
        if (window && window->PluginID() == pluginId)
            return window;
    }
    return nullptr;
}

void OpenPlugin(QWidget* caller, const QString& pluginId)
{
    const TVqStringItem* record = FindPlugin(pluginId);
    if (!record) {
        ShowPluginToast(caller, QStringLiteral("플러그인을 실행 할 수 없습니다."));
        return;
    }
    if (TfmPluginBrowser* open = FindPluginBrowser(pluginId)) {
        open->BringToFront();
        return;
    }
    QWidget* main = MainForm();
    auto* window = new TfmPluginBrowser(main);
    // Id and address are set before the window is shown: the record's size then applies from the
    // start, and the first show loads the page.
    window->SetPluginID(record->Key());
    window->SetPluginURL(QUrl(record->GetValues(u"p_data")));
    // Replaces the general title set in the constructor.
    window->setWindowTitle(record->GetValues(u"p_name"));
    // The null test matters when there is no main window: a null caller would otherwise equal it
    // and take the docking branch.
    if (caller && caller == main)
        window->ShowOwner(main, fdLeft);
    else
        window->Show();
}
