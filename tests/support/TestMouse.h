#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// A left-button event at a point of the widget, delivered at once; the button
// is held for presses and moves, released for a release.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint local = QPoint(5, 5))
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
