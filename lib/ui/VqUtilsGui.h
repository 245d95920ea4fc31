#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QWidget;

// The window and picture half of the small utilities.

// 0 left, 1 right: true while that button is held over the program.
bool IsMouseButtonDown(int button);
// Only http, https and mailto open; a text without "://" gets "http://" in front.
bool OpenUrlInBrowser(const QString& url);
// The first top-level window of the program whose class is windowClass (empty:
// any class) and whose caption begins with captionStart.
QWidget* FindWindowByCaption(const QString& windowClass, const QString& captionStart);
// Restores it when minimised and brings it to the front; false when none was found.
bool ActivateWindowByCaption(const QString& windowClass, const QString& captionStart);
// Asks it to close; false when none was found.
bool CloseWindowByCaption(const QString& windowClass, const QString& captionStart);
// Blends the whole picture at (x, y) with a constant alpha 0..255 on top of its own.
void DrawBitmapAlpha(const QImage& bitmap, QPainter& canvas, int x, int y, int alpha);
// Every channel c becomes c + c * percentage / 100, rounded and clamped; the
// result has no alpha channel.
QImage BrightenBitmap(const QImage& bitmap, int percentage);
// The window as it looks now, 20 % darker; a null picture for no window.
QImage CaptureWindowDimmed(QWidget* window);
