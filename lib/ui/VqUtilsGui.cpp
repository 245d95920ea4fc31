/*
 * Small helpers for windows, links and pictures that keep no state between calls. Activating and
 * closing a window both start from the same title search over the program's own top-level windows.
 * The dimmed capture is a grab of the window passed through the brightening with a negative
 * percentage.
 */
#include "VqUtilsGui.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cmath>

bool IsMouseButtonDown(int button)
{
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    switch (button) {
    case 0:
        return held & Qt::LeftButton;
    case 1:
        return held & Qt::RightButton;
    default:
        return false;
    }
}

bool OpenUrlInBrowser(const QString& url)
{
    const QString text =
        url.contains(QStringLiteral("://")) || url.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)
            ? url
            : QStringLiteral("http://") + url;
    const QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return false;
    return QDesktopServices::openUrl(address);
}

QWidget* FindWindowByCaption(const QString& windowClass, const QString& captionStart)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!windowClass.isEmpty() && QString::fromLatin1(window->metaObject()->className()) != windowClass)
            continue;
        // Only the first 255 characters of a title take part, so a longer captionStart never
        // matches, while an empty one matches any title.
        if (window->windowTitle().left(255).startsWith(captionStart))
            return window;
    }
    return nullptr;
}

bool ActivateWindowByCaption(const QString& windowClass, const QString& captionStart)
{
    QWidget* window = FindWindowByCaption(windowClass, captionStart);
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

bool CloseWindowByCaption(const QString& windowClass, const QString& captionStart)
{
    QWidget* window = FindWindowByCaption(windowClass, captionStart);
    if (!window)
        return false;
    // Queued, so the window closes from the event loop after this call returns; true means it was
    // found, not that it has closed.
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    return true;
}

void DrawBitmapAlpha(const QImage& bitmap, QPainter& canvas, int x, int y, int alpha)
{
    canvas.save();
    canvas.setOpacity(std::clamp(alpha, 0, 255) / 255.0);
    canvas.drawImage(QPoint(x, y), bitmap);
    canvas.restore();
}

QImage BrightenBitmap(const QImage& bitmap, int percentage)
{
    QImage result = bitmap.convertToFormat(QImage::Format_RGB888);
    // With percentage 50 a channel of 200 would become 300 and is held at 255; with -20 it becomes
    // 160.
    const auto shift = [percentage](uchar c) {
        return uchar(std::clamp<long>(std::lround(c + c * percentage / 100.0), 0, 255));
    };
    for (int y = 0; y < result.height(); ++y) {
        uchar* line = result.scanLine(y);
        // Three bytes per pixel; the loop stops at the width because scan lines may end in padding
        // bytes.
        for (int i = 0; i < result.width() * 3; ++i)
            line[i] = shift(line[i]);
    }
    return result;
}

QImage CaptureWindowDimmed(QWidget* window)
{
    if (!window)
        return {};
    return BrightenBitmap(window->grab().toImage(), -20);
}
