/*
 * Paints one advertisement into a bitmap of fixed height and reports clicks on it with the index
 * it was given. ShowBanner and ClearBanner change the picture and the index together, so a click
 * names the banner on view. The label is in no layout, so CentreImage places it by hand after a
 * new picture and after a resize.
 */
#include "untBannerPanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

TBannerPanel::TBannerPanel(QWidget* parent) : QWidget(parent), ImgChatListAdv1(new QLabel(this))
{
    setObjectName(QStringLiteral("pnlMainBanner"));
    setFixedHeight(BannerHeight);
    setAutoFillBackground(true);
    ImgChatListAdv1->setObjectName(QStringLiteral("ImgChatListAdv1"));
    ImgChatListAdv1->setCursor(Qt::PointingHandCursor);
    ImgChatListAdv1->installEventFilter(this);
    hide();
}

void TBannerPanel::ShowBanner(const QImage& picture, const QColor& color, int index)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    const int height = BannerHeight;
    // A 600 by 120 picture becomes 300 by 60. An empty picture still gets a width of 1, since a
    // bitmap without width could not be painted on.
    const int width = std::max(1, picture.height() > 0 ? picture.width() * height / picture.height() : 0);
    QImage bitmap(width, height, QImage::Format_RGB32);
    bitmap.fill(color);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bitmap.rect(), picture);
    }
    ImgChatListAdv1->setPixmap(QPixmap::fromImage(bitmap));
    ImgChatListAdv1->resize(bitmap.size());
    FBannerIndex = index;
    CentreImage();
}

void TBannerPanel::ClearBanner()
{
    ImgChatListAdv1->clear();
    ImgChatListAdv1->resize(0, 0);
    FBannerIndex = -1;
}

bool TBannerPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImgChatListAdv1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Q_EMIT BannerClicked(FBannerIndex);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TBannerPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    CentreImage();
}

void TBannerPanel::CentreImage()
{
    // A picture wider than the panel gets a negative left edge: 600 on a panel of 400 starts at
    // -100, so both sides are cut equally.
    ImgChatListAdv1->move((width() - ImgChatListAdv1->width()) / 2, 0);
}
