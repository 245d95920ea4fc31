/*
 * Shows one of two legal texts from the API server in a small dialog and passes the user's choice
 * on as a broadcast. ShowAgreeInfo makes the window, stores the text's address through
 * SetAgreeType and then shows it; the first showEvent creates the browser, which loads the address
 * stored by that time. A loading panel floats over the page until the load ends. Both buttons run
 * through Answer, which broadcasts first and closes afterwards.
 */
#include "untAgree.h"

#include "VqButton.h"
#include "untAddressConfig.h"
#include "untSignInControls.h"
#include "untSingleWindow.h"
#include "untSkinTitleBar.h"
#include "untTrustedWebPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

constexpr int BottomHeight = 60;
constexpr int AgreeButtonHeight = 40;

} // namespace

QString AgreeAddress(TAgreeType agreeType)
{
    return AddressConfig().ApiAddress(agreeType == atUserInfo
                                          ? QStringLiteral("/static/agree/agree_info.html")
                                          : QStringLiteral("/static/agree/agree_service.html"));
}

TfmAgree::TfmAgree(QWidget* owner)
    : TZOLForm(owner, TFormBorderStyle::Dialog), pnlMain(new QWidget(ClientArea())),
      pnlBottom(new QWidget(ClientArea())), pnlLoading(new QWidget(ClientArea())),
      imgLoading(new TLoadingAnimation(pnlLoading)),
      btnAgree(NewColorButton(pnlBottom, "btnAgree", QStringLiteral("동의"), BrandColor, Qt::white)),
      btnDisagree(NewColorButton(pnlBottom, "btnDisagree", QStringLiteral("동의하지 않음"), GreyButtonColor,
                                 QColor(0x70, 0x70, 0x70)))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("이용약관"));
    setFixedSize(ClientWidth + 2, ClientHeight + TSkinTitleBar::BarHeight + 2);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    // The #pnlMain selector keeps the border on this one widget; a bare rule would also apply to
    // its children, the web view included.
    pnlMain->setStyleSheet(QStringLiteral("#pnlMain { border: 1px solid #dcdfe4; border-radius: 6px; }"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(BottomHeight);
    pnlLoading->setObjectName(QStringLiteral("pnlLoading"));
    pnlLoading->setFixedSize(TLoadingAnimation::Size, TLoadingAnimation::Size);
    for (TVqButton* button : {btnAgree, btnDisagree})
        button->setFixedHeight(AgreeButtonHeight);

    auto* buttons = new QHBoxLayout(pnlBottom);
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->setSpacing(8);
    buttons->addWidget(btnAgree);
    buttons->addWidget(btnDisagree);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(10, 10, 10, 0);
    client->setSpacing(0);
    client->addWidget(pnlMain, 1);
    client->addWidget(pnlBottom);
    // The layout stays empty until CreateBrowser adds the web view. Its 1 pixel margin keeps the
    // page from covering the border.
    new QVBoxLayout(pnlMain);
    pnlMain->layout()->setContentsMargins(1, 1, 1, 1);
    // pnlLoading belongs to no layout, so it has to be stacked and placed by hand: raise() here,
    // CentreLoadingPanel on each resize of the client area.
    pnlLoading->raise();
    ClientArea()->installEventFilter(this);

    connect(btnAgree, &TVqButton::OnClick, this, [this] { Answer(true); });
    connect(btnDisagree, &TVqButton::OnClick, this, [this] { Answer(false); });
}

TfmAgree::~TfmAgree() = default;

TfmAgree* TfmAgree::ShowAgreeInfo(QWidget* owner, TAgreeType agreeType, TFormDirection direction)
{
    TfmAgree* window = TSingleWindow<TfmAgree>::Recreate(owner); // frees itself when closed
    // Must come before ShowOwner: showing the window creates the browser, and a start address that
    // is still empty would not be loaded.
    window->SetAgreeType(agreeType);
    window->ShowOwner(owner, direction);
    return window;
}

void TfmAgree::SetAgreeType(TAgreeType agreeType)
{
    FAgreeType = agreeType;
    FStartAddress = AgreeAddress(agreeType);
}

// A window can be shown more than once; the null check keeps the first browser and the page it
// holds.
void TfmAgree::showEvent(QShowEvent* event)
{
    TZOLForm::showEvent(event);
    if (!browser)
        CreateBrowser();
}

bool TfmAgree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ClientArea() && event->type() == QEvent::Resize)
        CentreLoadingPanel();
    return TZOLForm::eventFilter(watched, event);
}

void TfmAgree::CreateBrowser()
{
    browser = NewTrustedWebView(pnlMain);
    browser->setObjectName(QStringLiteral("browser"));
    pnlMain->layout()->addWidget(browser);
    pnlLoading->raise();
    // loadFinished also fires when a load fails, so the panel goes away in that case too.
    connect(browser, &QWebEngineView::loadFinished, pnlLoading, &QWidget::hide);
    browser->setFocus();
    if (!FStartAddress.isEmpty())
        browser->load(QUrl(FStartAddress));
}

// Centred horizontally, and vertically in the height above the bottom panel.
void TfmAgree::CentreLoadingPanel()
{
    // For a client area of 380 x 535, above is 535 - 60 = 475, and a panel 40 pixels square moves
    // to x = (380 - 40) / 2 = 170 and y = (475 - 40) / 2 = 217.
    const QWidget* client = ClientArea();
    const int above = client->height() - pnlBottom->height();
    pnlLoading->move((client->width() - pnlLoading->width()) / 2, (above - pnlLoading->height()) / 2);
}

void TfmAgree::Answer(bool agreed)
{
    // TfmLogin reacts to AGREE but not to AGREE_INFO, and takes the end of the window without an
    // answer as a refusal, so the broadcast has to precede close().
    BroadcastEvent(AgreeEvent,
                   FAgreeType == atUserInfo ? QStringLiteral("AGREE_INFO") : QStringLiteral("AGREE"),
                   agreed ? QStringLiteral("1") : QStringLiteral("0"));
    close();
}

TfmAgree* AgreeWindow()
{
    return TSingleWindow<TfmAgree>::Instance();
}
