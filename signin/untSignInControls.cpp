/*
 * Loads skin pictures and draws the loading animation. A timer advances FStep and requests a
 * repaint, and paintEvent derives the shade of the dots from that step.
 */
#include "untSignInControls.h"

#include "VqGDIUtil.h"
#include "VqUtils.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

QPixmap SkinPixmap(const QString& name, int width, int height)
{
    const QString path = ShippedDataPath(QStringLiteral("skin/default/") + name);
    return path.isEmpty() ? QPixmap() : QIcon(path).pixmap(width, height);
}

namespace {

constexpr int AnimationDots = 8;
// Eight steps of 100 ms make one turn in 800 ms.
constexpr int AnimationIntervalMs = 100;

} // namespace

TLoadingAnimation::TLoadingAnimation(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    setFixedSize(Size, Size);
    // Mouse events pass through to whatever lies below the animation.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FTimer->setInterval(AnimationIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FStep = (FStep + 1) % AnimationDots;
        update();
    });
}

void TLoadingAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor color = QColor::fromRgb(ColorToARGB(BrandColor));
    for (int dot = 0; dot < AnimationDots; ++dot) {
        // Adding AnimationDots keeps the remainder from going negative. With FStep 2, dot 2 gets
        // alpha 1.0, dot 1 gets 0.875 and dot 3, the oldest, 0.125.
        QColor shade = color;
        // The newest dot is darkest; the trail fades behind it.
        shade.setAlphaF(1.0 - ((FStep - dot + AnimationDots) % AnimationDots) / double(AnimationDots));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.save();
        painter.rotate(360.0 * dot / AnimationDots);
        // The centre lies 15 pixels from the middle, so a radius of 3.5 stays inside the 40-pixel
        // square.
        painter.drawEllipse(QPointF(0, -Size / 2.0 + 5), 3.5, 3.5);
        painter.restore();
    }
}

void TLoadingAnimation::showEvent(QShowEvent*)
{
    FTimer->start();
}

void TLoadingAnimation::hideEvent(QHideEvent*)
{
    FTimer->stop();
}
