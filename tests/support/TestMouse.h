#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// A mouse event at a point of the widget, delivered at once; the button is
// held for presses and moves, released for a release.
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint local = QPoint(5, 5),
                      Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(widget.mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A press and its release.
inline void ClickMouse(QWidget& widget, QPoint local, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonPress, local, button);
    SendMouse(widget, QEvent::MouseButtonRelease, local, button);
}
