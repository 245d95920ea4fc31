#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>

class QPainter;
struct TVqPopupMenuItem;

// Draws over an item of an owner-drawn menu after the popup has drawn it.
using TPopupDrawItemHandler =
    std::function<void(const TVqPopupMenuItem& item, QPainter& canvas, const QRect& rect, bool tracked)>;

// One item copied from a form's menu when the menu pops up.
struct TVqPopupMenuItem
{
    QString Caption;
    bool Visible = true;
    bool Checked = false;
    bool Enabled = true;
    QVariant Tag;
    TPopupDrawItemHandler DrawHandler;
    QRect ItemRect; // in the popup window
    bool Tracked = false;

    // The trimmed caption "-" makes a separator.
    bool IsSeparator() const { return Caption.trimmed() == QStringLiteral("-"); }
};
