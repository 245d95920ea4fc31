/*
 * Draws caption chips and arranges them in wrapped rows on a panel. Add hands a chip to the panel
 * and Redraw places all chips, then sizes the panel and the frame around it. Chips pass painting,
 * clicks and drags back to the strip, which calls its handlers or emits signals. BeginUpdate holds
 * back the layout in Add until EndUpdate runs it once. The setters for height, gap, row mode and
 * line limit only store their value, so a Redraw must follow them.
 */
#include "untButtonControl.h"

#include "VqGDIUtil.h"
#include "VqPanel.h"
#include "untUiFonts.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QColor panelColor(const QWidget& panel)
{
    const auto* vqPanel = qobject_cast<const TVqPanel*>(&panel);
    return vqPanel ? vqPanel->Color() : panel.palette().color(QPalette::Window);
}

} // namespace

TButtonItem::TButtonItem(const QString& caption, const QString& id) : FCaption(caption), FId(id)
{
    // Without tracking, moves arrive only while a button is held, and the hand cursor over the
    // close mark would not appear on hover.
    setMouseTracking(true);
}

void TButtonItem::SetCaption(const QString& value)
{
    FCaption = value;
    update();
}

void TButtonItem::DrawDefault(QPainter& canvas)
{
    canvas.fillRect(rect(), FButtonControl && FButtonControl->Parent() ? panelColor(*FButtonControl->Parent())
                                                                       : palette().color(QPalette::Window));
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1-pixel outline covers whole pixels.
    canvas.translate(0.5, 0.5);
    canvas.setPen(QColor::fromRgba(0xFFDDDDDD));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(RoundRectPathUniform(rect().adjusted(1, 1, -2, -2), 11));
    canvas.restore();

    // Leaves 8 pixels on the left and keeps 20 on the right for the close mark: a chip 100 wide
    // has 72 for its caption, and a longer caption ends in an ellipsis.
    const QRect textArea(8, 0, width() - 8 - 20, height());
    canvas.setPen(Qt::black);
    const QString shown = canvas.fontMetrics().elidedText(FCaption, Qt::ElideRight, textArea.width());
    canvas.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    const QImage closeImage = FButtonControl ? FButtonControl->CloseImage() : QImage();
    if (closeImage.isNull())
        return;
    // Remembered for the cursor and the click test. A 10x10 mark in a 100x24 chip lies at (82, 7).
    // A chip that never drew a mark has an empty rectangle, so each click counts as a click on the
    // item.
    FCloseRect = QRect(QPoint(width() - 8 - closeImage.width(), (height() - closeImage.height()) / 2),
                       closeImage.size());
    canvas.drawImage(FCloseRect.topLeft(), closeImage);
}

void TButtonItem::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    canvas.setFont(font());
    bool drawDefault = true;
    if (FButtonControl && FButtonControl->FOnPaint)
        FButtonControl->FOnPaint(*this, canvas, drawDefault);
    if (drawDefault)
        DrawDefault(canvas);
}

void TButtonItem::mouseMoveEvent(QMouseEvent* event)
{
    if (FCloseRect.contains(event->position().toPoint()))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TButtonItem::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // A release outside the chip does nothing, so a press can be called off by sliding away.
    if (event->button() == Qt::LeftButton && rect().contains(position) && FButtonControl)
        FButtonControl->chipClicked(*this, position);
}

void TButtonItem::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends drag moves only after the enter event was accepted, so the same handler has to
    // decide here too.
    dragMoveEvent(event);
}

void TButtonItem::dragMoveEvent(QDragMoveEvent* event)
{
    if (FButtonControl && FButtonControl->FOnDragOver)
        FButtonControl->FOnDragOver(*this, *event);
}

void TButtonItem::dropEvent(QDropEvent* event)
{
    if (FButtonControl && FButtonControl->FOnDragDrop)
        FButtonControl->FOnDragDrop(*this, *event);
}

TButtonControl::TButtonControl(QWidget& parentPanel, QObject* parent)
    : QObject(parent), FParent(&parentPanel), FFont(KoreanFontFamily(), 9)
{
    // The height of one row with the default sizes: gap 4, chip 24, gap 4.
    parentPanel.resize(parentPanel.width(), 32);
    setFrameHeight(std::min(FLineCount, FMaxLineCount) * (FItemHeight + FItemGap) + 2 * FItemGap);
}

TButtonControl::~TButtonControl()
{
    // A copy, because each chip's destroyed signal removes it from FItems while the loop runs.
    const QList<TButtonItem*> items = FItems;
    qDeleteAll(items);
}

void TButtonControl::SetOnDragOver(TDragOverEvent handler)
{
    FOnDragOver = std::move(handler);
    for (TButtonItem* chip : std::as_const(FItems))
        chip->setAcceptDrops(FOnDragOver || FOnDragDrop);
}

void TButtonControl::SetOnDragDrop(TDragDropEvent handler)
{
    FOnDragDrop = std::move(handler);
    for (TButtonItem* chip : std::as_const(FItems))
        chip->setAcceptDrops(FOnDragOver || FOnDragDrop);
}

// Takes the chip over; from here on the panel owns it as its Qt parent. The chip stays hidden
// until Redraw gives it a place, which in a batch is at EndUpdate.
TButtonItem& TButtonControl::Add(std::unique_ptr<TButtonItem> chip)
{
    TButtonItem* item = chip.release();
    item->setParent(FParent);
    item->FButtonControl = this;
    item->setAcceptDrops(FOnDragOver || FOnDragDrop);
    item->setFont(FFont);
    item->resize(textWidth(item->Caption()) + 35, FItemHeight);
    item->hide();
    // A chip that dies with its panel leaves the list by itself.
    connect(item, &QObject::destroyed, this, [this, item] { FItems.removeOne(item); });
    FItems.append(item);
    if (!FUpdate)
        Redraw();
    return *item;
}

void TButtonControl::Delete(TButtonItem* chip)
{
    if (!FItems.contains(chip))
        return;
    // Handlers of OnDelete still find the chip in the list; at OnPostDelete it is gone from it. A
    // null or foreign chip has already been turned away above.
    Q_EMIT OnDelete(chip);
    FItems.removeOne(chip);
    // Later: the chip may be the one whose click handler runs now.
    chip->hide();
    chip->deleteLater();
    Q_EMIT OnPostDelete();
    Redraw();
}

void TButtonControl::Delete(const QString& id)
{
    const auto found = std::find_if(FItems.crbegin(), FItems.crend(),
                                    [&id](const TButtonItem* chip) { return chip->Id() == id; });
    if (found != FItems.crend())
        Delete(*found);
}

// Only empties the list: the row count and the heights of panel and frame change at the next
// Redraw.
void TButtonControl::Clear()
{
    const QList<TButtonItem*> items = std::exchange(FItems, {});
    for (TButtonItem* chip : items) {
        chip->hide();
        chip->deleteLater();
    }
}

void TButtonControl::EndUpdate()
{
    FUpdate = false;
    Redraw();
}

// Fills rows from left to right. On a panel 205 wide, room is 200. Chips 93 wide start at 4 and
// 101; a third would start at 198 and pass 200, so it goes to x 4, y 32 and lines becomes 2.
void TButtonControl::Redraw()
{
    if (!FParent)
        return;
    const int room = FParent->width() - 5;
    int x = FItemGap;
    int y = FItemGap;
    int lines = 1;
    for (TButtonItem* chip : std::as_const(FItems)) {
        int width = FRowMode ? room : textWidth(chip->Caption()) + 33;
        // A chip already at the start of a row is not wrapped, since that would only leave an
        // empty row; it is cut to the room instead.
        if (x + width > room && x != FItemGap) {
            x = FItemGap;
            y += FItemHeight + FItemGap;
            ++lines;
        }
        width = std::min(width, room - x);
        chip->setGeometry(x, y, width, FItemHeight);
        chip->show();
        chip->update();
        x += width + FItemGap;
    }
    FLineCount = lines;
    // The panel holds all rows, the frame at most FMaxLineCount. With default sizes six rows make
    // the panel 172 high and the frame 116.
    FParent->resize(FParent->width(), FItemGap + (FItemHeight + FItemGap) * lines);
    setFrameHeight(FItemGap + std::min(lines, FMaxLineCount) * (FItemHeight + FItemGap));
    if (QWidget* frame = FParent->parentWidget())
        frame->setVisible(!FItems.isEmpty());
    Q_EMIT OnParentVisible();
}

// Outside the close mark the click goes to the item. On the mark, read-only mode only reports it,
// while otherwise the chip is deleted.
void TButtonControl::chipClicked(TButtonItem& chip, const QPoint& position)
{
    if (!chip.CloseRect().contains(position))
        Q_EMIT OnItemClick(&chip);
    else if (FReadOnly)
        Q_EMIT OnButtonClick(&chip);
    else
        Delete(&chip);
}

void TButtonControl::setFrameHeight(int height)
{
    if (QWidget* frame = FParent ? FParent->parentWidget() : nullptr)
        frame->resize(frame->width(), height);
}

int TButtonControl::textWidth(const QString& text) const
{
    return QFontMetrics(FFont).horizontalAdvance(text);
}
