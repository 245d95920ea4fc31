/*
 * Draws a hint over an empty, unfocused memo. Changes of text, focus or hint settings only request
 * a viewport repaint; paintEvent() then decides afresh whether the hint is due, so no shown/hidden
 * state is kept.
 */
#include "VqMemo.h"

#include "VqGDIUtil.h"

#include <QPainter>

TVqMemo::TVqMemo(QWidget* parent)
    : QPlainTextEdit(parent), FTextHintFont(font()), FTextHintColor(QColor::fromRgb(ColorToARGB(5723991)))
{
    // The hint depends on emptiness, which the viewport does not repaint for by itself.
    connect(document(), &QTextDocument::contentsChanged, viewport(), qOverload<>(&QWidget::update));
}

void TVqMemo::SetTextHint(const QString& value)
{
    FTextHint = value;
    viewport()->update();
}

void TVqMemo::SetTextHintFont(const QFont& value)
{
    FTextHintFont = value;
    viewport()->update();
}

void TVqMemo::SetTextHintColor(const QColor& value)
{
    FTextHintColor = value;
    viewport()->update();
}

bool TVqMemo::IsTextHintShown() const
{
    return !FTextHint.isEmpty() && document()->isEmpty() && !hasFocus();
}

void TVqMemo::paintEvent(QPaintEvent* event)
{
    // The base goes first, so the hint lands on top of the background it paints.
    QPlainTextEdit::paintEvent(event);
    if (!IsTextHintShown())
        return;
    // Painting is on the viewport, not the memo: a scroll area's paint events belong to its
    // viewport.
    QPainter painter(viewport());
    painter.setFont(FTextHintFont);
    painter.setPen(FTextHintColor);
    painter.drawText(viewport()->rect().adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, FTextHint);
}

void TVqMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void TVqMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}
