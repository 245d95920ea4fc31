/*
 * Renders widgets into images, saves images as PNG files and counts the pixels that differ from
 * the background, so tests can check what was painted.
 */
#include "TestPictures.h"

#include <QDir>
#include <QLayout>
#include <QWidget>

// An empty result means the folder or the file could not be written.
QString SaveTestPicture(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(QIRRA_TEST_PICTURES);
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

QImage RenderWidget(QWidget& widget)
{
    // A widget that was never shown has no final style or child positions yet; polishing and
    // activating the layout settle both before the picture is taken.
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return image;
}

QImage RenderWidgetAlone(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground, whatever the widget does not paint itself stays transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QString SaveTestPicture(QWidget& widget, const QString& name)
{
    return SaveTestPicture(RenderWidget(widget), name);
}

int CountInkPixels(const QImage& image, const QRect& area)
{
    // An empty area means the whole image; one that lies outside it counts 0.
    const QRect rect = area.isEmpty() ? image.rect() : area.intersected(image.rect());
    if (rect.isEmpty())
        return 0;
    // The top left pixel sets the background, so it must be free of ink. In a white 10 by 10 area
    // with 7 black pixels elsewhere, the count is 7.
    const QRgb background = image.pixel(rect.topLeft());
    int ink = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            ink += image.pixel(x, y) != background;
    }
    return ink;
}
