/*
 * Draws the caption bar of a frameless window and turns mouse input on it into window actions.
 * Each button is made with the bar as its event filter, so a release reaches eventFilter, which
 * emits ObjectMouseUp and then closes the window if the close button was left-clicked. Presses on
 * the bar itself start a drag that FDragging and FDragOffset carry from press to release.
 */
#include "untSkinTitleBar.h"

#include "VqUtils.h"
#include "untZOLFormPlacement.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QToolButton>

TSkinTitleBar::TSkinTitleBar(QWidget& window, bool dialogStyle) : QWidget(&window), FWindow(window)
{
    setObjectName(QStringLiteral("skinTitleBar"));
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(BarHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 4, 0);
    layout->setSpacing(2);
    FCaption = new QLabel(this);
    FCaption->setObjectName(QStringLiteral("skinCaption"));
    layout->addWidget(FCaption, 1);
    if (!dialogStyle) {
        FMinimize = MakeButton(QStringLiteral("minbutton"), QStringLiteral("title_min.svg"));
        layout->addWidget(FMinimize);
        connect(FMinimize, &QToolButton::clicked, &FWindow, &QWidget::showMinimized);
    }
    FClose = MakeButton(QStringLiteral("closebutton"), QStringLiteral("title_close.svg"));
    layout->addWidget(FClose);
    connect(&window, &QWidget::windowTitleChanged, this, &TSkinTitleBar::SetCaption);
}

QToolButton* TSkinTitleBar::MakeButton(const QString& objectName, const QString& iconName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(26, 26);
    button->setIcon(QIcon(ShippedDataPath(QStringLiteral("skin/default/") + iconName)));
    // The button consumes its own mouse events, so the bar sees a release only through this
    // filter.
    button->installEventFilter(this);
    return button;
}

void TSkinTitleBar::SetCaption(const QString& caption)
{
    FCaption->setText(caption);
}

// Skin objects report the release of any button; the close button then acts.
bool TSkinTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto* button = qobject_cast<QToolButton*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!button || !button->rect().contains(mouse->position().toPoint()))
        return false;
    // Worked out before the signal, because a listener may free the window and this bar with it.
    const QRect objectRect(button->mapTo(&FWindow, QPoint()), button->size());
    const QPointer<QWidget> window(&FWindow);
    Q_EMIT ObjectMouseUp(button->objectName(), mouse->position().toPoint(), objectRect, mouse->button());
    if (window && button == FClose && mouse->button() == Qt::LeftButton)
        FWindow.close();
    // True stops the event here: once the window is gone, so is the button that would get it next.
    return window.isNull();
}

void TSkinTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FDragging = true;
    // The grip point stays fixed for the whole drag: a press at (510, 215) on a window at (500,
    // 200) gives (10, 15), and moving to (700, 400) asks for (690, 385).
    FDragOffset = event->globalPosition().toPoint() - FWindow.frameGeometry().topLeft();
}

void TSkinTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return;
    const QPoint wanted = event->globalPosition().toPoint() - FDragOffset;
    QScreen* screen = FWindow.screen();
    const QRect frame(wanted, FWindow.frameGeometry().size());
    FWindow.move(screen ? SnapToWorkArea(frame, screen->availableGeometry(), SnapDistance) : wanted);
}

void TSkinTitleBar::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
}
