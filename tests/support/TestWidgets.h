#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

// Gives the widget a solid background of the colour, for see-through checks.
inline void FillBackground(QWidget& widget, const QColor& color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}
