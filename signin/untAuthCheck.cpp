/*
 * Prompts for account verification with clickable labels and records when the prompt is dismissed.
 * The labels are plain QLabels, so eventFilter supplies their hover colours and their clicks; the
 * e-mail and phone links lead to ChooseVerification, the third just closes the window. FTag
 * connects the two ends: a choice sets it before the window closes, and the destructor reads it to
 * decide whether the prompt counts as ignored.
 */
#include "untAuthCheck.h"
#include "untUiFonts.h"

#include "VqGDIUtil.h"
#include "untProperties.h"
#include "untSignInControls.h"
#include "untSingleWindow.h"
#include "untSkinTitleBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 230;
const QColor LinkColor(Qt::white);
const QColor LinkHoverColor(0xD3, 0xD3, 0xD3);

QLabel* newText(QWidget* parent, const QString& text, int pixelSize, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KoreanFont(pixelSize, bold));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// color.name() gives the #rrggbb form, so LinkHoverColor turns into "color: #d3d3d3;".
void paintLink(QLabel* link, const QColor& color)
{
    link->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
}

QLabel* newLink(QWidget* parent, const char* name, const QString& text)
{
    QLabel* link = newText(parent, text, 13, true);
    link->setObjectName(QLatin1String(name));
    link->setCursor(Qt::PointingHandCursor);
    link->setAttribute(Qt::WA_Hover);
    paintLink(link, LinkColor);
    return link;
}

} // namespace

TfmAuthCheck::TfmAuthCheck(QWidget* owner) : TZOLForm(owner, TFormBorderStyle::Dialog)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("인증안내"));
    setFixedSize(ClientWidth + 2, ClientHeight + TSkinTitleBar::BarHeight + 2);

    auto* pnlLinks = new QWidget(ClientArea());
    pnlLinks->setObjectName(QStringLiteral("pnlLinks"));
    pnlLinks->setAttribute(Qt::WA_StyledBackground);
    // QColor::fromRgb reads its argument as 0xRRGGBB, so BrandColor is converted by ColorToARGB
    // first.
    pnlLinks->setStyleSheet(
        QStringLiteral("#pnlLinks { background: %1; }").arg(QColor::fromRgb(ColorToARGB(BrandColor)).name()));
    pnlLinks->setFixedHeight(48);
    lblEmail = newLink(pnlLinks, "lblEmail", QStringLiteral("이메일 인증"));
    lblPhone = newLink(pnlLinks, "lblPhone", QStringLiteral("휴대폰번호 인증"));
    lblLater = newLink(pnlLinks, "lblLater", QStringLiteral("다음에 하기"));
    // A hidden widget takes no room in a layout, so the two visible links share the row evenly.
    // The link is still wired up and works once it is shown through PhoneLink().
    lblPhone->hide();
    auto* links = new QHBoxLayout(pnlLinks);
    for (QLabel* link : {lblEmail, lblPhone, lblLater}) {
        links->addWidget(link, 1);
        link->installEventFilter(this);
    }

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(16, 16, 16, 12);
    texts->setSpacing(10);
    texts->addWidget(newText(
        ClientArea(),
        QStringLiteral("원할한 서비스 이용과 익명 사용자로 인한 \n피해 방지를 위해 인증이 필요합니다."), 13,
        true));
    QLabel* limit = newText(
        ClientArea(),
        QStringLiteral("인증하지 않을 경우 비밀번호 찾기 및 향후 추가될 유료서비스 이용이 제한됩니다."), 12);
    limit->setStyleSheet(QStringLiteral("color: #e5484d;"));
    texts->addWidget(limit);
    texts->addWidget(newText(ClientArea(), QStringLiteral("설정->기본정보 에서도 인증 가능합니다."), 12));
    texts->addStretch(1);
    auto* client = new QVBoxLayout(ClientArea());
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    client->addLayout(texts, 1);
    client->addWidget(pnlLinks);
}

// Runs however the window ends, so the "later" link, the close box and deletion from outside all
// count as a dismissal while FTag is still 0.
TfmAuthCheck::~TfmAuthCheck()
{
    if (FTag == 0)
        Properties().WriteText(Settings::IgnoreCrtfc, QStringLiteral("1"));
}

TfmAuthCheck* TfmAuthCheck::ShowAuthCheck(QWidget* owner)
{
    TfmAuthCheck* window = TSingleWindow<TfmAuthCheck>::OpenOrCreate(owner); // frees itself when closed
    window->ShowOwner(owner, fdCenter);
    return window;
}

// Handles the three links and leaves other objects to the base class. Enter and Leave recolour the
// link and then go on to the base class, while a left-button release is consumed by returning
// true.
bool TfmAuthCheck::eventFilter(QObject* watched, QEvent* event)
{
    auto* link = qobject_cast<QLabel*>(watched);
    if (!link || (link != lblEmail && link != lblPhone && link != lblLater))
        return TZOLForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        paintLink(link, LinkHoverColor);
        break;
    case QEvent::Leave:
        paintLink(link, LinkColor);
        break;
    case QEvent::MouseButtonRelease:
        // A release of the right or middle button is no click; it leaves the switch and gets the
        // default handling.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        if (link == lblEmail)
            ChooseVerification(QStringLiteral("pnlMain4"), QStringLiteral("only_email_crtfc"));
        else if (link == lblPhone)
            ChooseVerification(QStringLiteral("pnlMainSMSNum"), QStringLiteral("only_sms_crtfc"));
        else
            close();
        return true;
    default:
        break;
    }
    return TZOLForm::eventFilter(watched, event);
}

void TfmAuthCheck::ChooseVerification(const QString& screen, const QString& parameter)
{
    // Has to be set before the window goes away: the destructor would otherwise find 0 and write
    // the setting that suppresses the prompt, although the user chose to verify.
    FTag = 1;
    close();
    // Emitting after close() works because WA_DeleteOnClose deletes the window later, from the
    // event loop. A receiver therefore finds the prompt already closed. The final false is
    // stayOnTop.
    Q_EMIT ScreenChosen(screen, parameter, false);
}

TfmAuthCheck* AuthCheckWindow()
{
    return TSingleWindow<TfmAuthCheck>::Instance();
}
