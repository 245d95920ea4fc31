#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <functional>

class TVqListItemEx;

// What a row painter gets: the row's rectangle in the viewport, the row, and
// whether it is selected, under the pointer or expanded.
struct TRowPaintState
{
    QRect Rect;
    bool Selected = false;
    bool Hovered = false;
    bool Expanded = false;
};

using TRowPainter = std::function<void(QPainter& painter, TVqListItemEx& row, const TRowPaintState& state)>;

// The main window's tree lists (buddy tree, room list): TVqListItemEx rows, each
// with its own height (its size hint), painted by the owner's row painter for
// the rows in view only. Sorting is the builders' (they insert in order), never
// the view's. The update bracket holds repaints while rows change.
class TVqListView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TVqListView(QWidget* parent = nullptr);

    void SetRowPainter(TRowPainter painter);
    const TRowPainter& RowPainter() const { return FRowPainter; }

    // Nested brackets hold repaints until the outermost ends.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateDepth > 0; }

    static TVqListItemEx* Row(QTreeWidgetItem* item);
    TVqListItemEx* RowAt(const QPoint& viewportPoint) const;
    QRect RowRect(QTreeWidgetItem* item) const;

private:
    TRowPainter FRowPainter;
    int FUpdateDepth = 0;
};

// The expand arrow's zone of a top-level row: from 33 to 14 pixels left of
// the row's right edge, 10 pixels in from its top and bottom.
bool InRowArrowZone(const QRect& rowRect, const QPoint& point);

// Hands every row of a TVqListView to its row painter.
class TVqListRowDelegate : public QStyledItemDelegate
{
public:
    explicit TVqListRowDelegate(TVqListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    TVqListView& FView;
};
