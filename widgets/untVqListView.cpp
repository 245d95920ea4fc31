/*
 * Draws tree rows through a replaceable callback. The view stores it, and the delegate, run by Qt
 * for a row being painted, packs the row's rectangle and flags into a TRowPaintState and calls it.
 * Until a callback is set, rows get Qt's standard drawing.
 */
#include "untVqListView.h"

#include "untTypes.h"

#include <QHeaderView>
#include <QPainter>

TVqListView::TVqListView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(false);
    setIndentation(0);
    setSortingEnabled(false);
    setUniformRowHeights(false);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Headers open and close by their arrow only.
    setExpandsOnDoubleClick(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new TVqListRowDelegate(*this));
}

void TVqListView::SetRowPainter(TRowPainter painter)
{
    FRowPainter = std::move(painter);
    viewport()->update();
}

void TVqListView::BeginUpdate()
{
    if (FUpdateDepth++ == 0)
        setUpdatesEnabled(false);
}

void TVqListView::EndUpdate()
{
    // Testing the depth first keeps an unmatched EndUpdate at 0, so the next BeginUpdate still
    // counts as outermost.
    if (FUpdateDepth > 0 && --FUpdateDepth == 0)
        setUpdatesEnabled(true);
}

TVqListItemEx* TVqListView::Row(QTreeWidgetItem* item)
{
    // Gives null for a null item or one of another class.
    return dynamic_cast<TVqListItemEx*>(item);
}

TVqListItemEx* TVqListView::RowAt(const QPoint& viewportPoint) const
{
    return Row(itemAt(viewportPoint));
}

QRect TVqListView::RowRect(QTreeWidgetItem* item) const
{
    return visualItemRect(item);
}

bool InRowArrowZone(const QRect& rowRect, const QPoint& point)
{
    // One past the last pixel, unlike QRect::right(): x 0 and width 300 give a zone from 267 to
    // 286, both included. Rows under 20 pixels high have no zone.
    const int right = rowRect.x() + rowRect.width();
    return point.x() >= right - 33 && point.x() <= right - 14 && point.y() >= rowRect.y() + 10 &&
           point.y() <= rowRect.y() + rowRect.height() - 10;
}

TVqListRowDelegate::TVqListRowDelegate(TVqListView& view) : QStyledItemDelegate(&view), FView(view) {}

void TVqListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    TVqListItemEx* row = TVqListView::Row(FView.itemFromIndex(index));
    if (!row || !FView.RowPainter()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    TRowPaintState state;
    state.Rect = option.rect;
    state.Selected = option.state.testFlag(QStyle::State_Selected);
    state.Hovered = option.state.testFlag(QStyle::State_MouseOver);
    state.Expanded = row->isExpanded();
    // The next row shares this painter, so the clip and the callback's pen or font changes must
    // not outlast this row.
    painter->save();
    painter->setClipRect(option.rect);
    FView.RowPainter()(*painter, *row, state);
    painter->restore();
}
