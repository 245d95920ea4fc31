#pragma once

#include <QImage>
#include <QString>

class QWidget;

// Writes what a test rendered to <build>/test-pictures/<name>.png, so a person
// can look at it. Returns the file's path (empty when it could not be written).
QString SaveTestPicture(const QImage& image, const QString& name);
// Renders the widget as it would appear (it need not be shown) and saves it.
QImage RenderWidget(QWidget& widget);
// The widget alone, with no window background behind it.
QImage RenderWidgetAlone(QWidget& widget);
QString SaveTestPicture(QWidget& widget, const QString& name);
// Pixels that differ from the picture's corner pixel, in the given rectangle of it
// (the whole picture when empty): "something was drawn here".
int CountInkPixels(const QImage& image, const QRect& area = QRect());
