/*
 * Shows a scrolling list of rows with differing heights. A balanced tree ordered by position holds
 * the heights, so a row's index, its y and the row at a given y each come from one walk, and FTop,
 * the y of the first row, moves the whole list. Changes of position end in rowsMoved, which
 * compares the rows in view with those shown before and moves pixels where it can. layoutRows also
 * settles the scroll position and resets row widths. Mouse and key events become signals, the
 * mouse ones with positions relative to the row.
 */
#include "untCBListControl.h"

#include "VqGDIUtil.h"
#include "untVqLogger.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

constexpr int NewItemHeight = 40;
constexpr int CaptionLeft = 5;
constexpr quint32 SelectedColor = 0xF5F5F5;
constexpr quint32 ThumbColor = 0xDDDDDD;
constexpr quint32 ThumbDragColor = 0xBFBFBF;

int CountOf(const TCBListRowNode* node)
{
    return node ? node->Count : 0;
}

int SumOf(const TCBListRowNode* node)
{
    return node ? node->Sum : 0;
}

// Recomputes the totals from the children and points the children back at the node. The children
// must be up to date already, so changes are pulled from the bottom up. The node's own Parent is
// left to the caller.
void Pull(TCBListRowNode* node)
{
    node->Count = 1 + CountOf(node->Left) + CountOf(node->Right);
    node->Sum = node->Height + SumOf(node->Left) + SumOf(node->Right);
    if (node->Left)
        node->Left->Parent = node;
    if (node->Right)
        node->Right->Parent = node;
}

// The first count rows and the rest; the roots returned have no parent.
std::pair<TCBListRowNode*, TCBListRowNode*> Split(TCBListRowNode* node, int count)
{
    if (!node)
        return {nullptr, nullptr};
    // With 3 rows on the left and count 2, the cut lies in the left subtree and this node belongs
    // to the rest. With 1 row on the left, this node is the second row and stays in the first
    // part, and the right subtree is split at 2 - 1 - 1 = 0.
    if (CountOf(node->Left) >= count) {
        auto [left, right] = Split(node->Left, count);
        node->Left = right;
        Pull(node);
        node->Parent = nullptr;
        return {left, node};
    }
    auto [left, right] = Split(node->Right, count - CountOf(node->Left) - 1);
    node->Right = left;
    Pull(node);
    node->Parent = nullptr;
    return {node, right};
}

// Joins two trees where all rows of first come before those of second. The higher priority becomes
// the root, which keeps the tree shallow on average. The Parent of the returned root is not
// cleared, so the caller has to set it.
TCBListRowNode* Merge(TCBListRowNode* first, TCBListRowNode* second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    if (first->Priority > second->Priority) {
        first->Right = Merge(first->Right, second);
        Pull(first);
        return first;
    }
    second->Left = Merge(first, second->Left);
    Pull(second);
    return second;
}

QPoint EventPos(const QMouseEvent* event)
{
    return event->position().toPoint();
}

} // namespace

// The node's Height must be set before the call, because the sums are built from it. The tree is
// cut at index and joined again with the new node between the halves.
void TCBListRowTree::Insert(TCBListRowNode& node, int index)
{
    node.Left = nullptr;
    node.Right = nullptr;
    node.Priority = NextPriority();
    Pull(&node);
    auto [before, after] = Split(FRoot, index);
    FRoot = Merge(Merge(before, &node), after);
    FRoot->Parent = nullptr;
}

void TCBListRowTree::Remove(TCBListRowNode& node)
{
    TCBListRowNode* parent = node.Parent;
    // The two subtrees are neighbours in row order, so their merge can take the node's place. Only
    // the nodes above it then need new totals.
    TCBListRowNode* rest = Merge(node.Left, node.Right);
    if (rest)
        rest->Parent = parent;
    if (!parent)
        FRoot = rest;
    else if (parent->Left == &node)
        parent->Left = rest;
    else
        parent->Right = rest;
    for (TCBListRowNode* above = parent; above; above = above->Parent)
        Pull(above);
    // With its links cleared and no longer the root, a removed node gets -1 from IndexOf.
    node.Parent = nullptr;
    node.Left = nullptr;
    node.Right = nullptr;
}

void TCBListRowTree::SetHeight(TCBListRowNode& node, int height)
{
    node.Height = height;
    // Only the sums on the path up to the root contain this height; the counts do not change.
    for (TCBListRowNode* above = &node; above; above = above->Parent)
        above->Sum = above->Height + SumOf(above->Left) + SumOf(above->Right);
}

int TCBListRowTree::IndexOf(const TCBListRowNode& node) const
{
    // Counts the rows before the node: its left subtree, and for each step up from a right child
    // the parent and the parent's left subtree. With 2 rows on its left, as right child of a root
    // with 3 on its left, it has index 2 + 3 + 1 = 6.
    int index = CountOf(node.Left);
    const TCBListRowNode* child = &node;
    for (; child->Parent; child = child->Parent) {
        if (child->Parent->Right == child)
            index += CountOf(child->Parent->Left) + 1;
    }
    // A walk that ends at another root means the node is not in this tree.
    return child == FRoot ? index : -1;
}

// The same walk as IndexOf with heights instead of counts, but without the check that the node is
// in this tree.
int TCBListRowTree::OffsetOf(const TCBListRowNode& node) const
{
    int offset = SumOf(node.Left);
    for (const TCBListRowNode* child = &node; child->Parent; child = child->Parent) {
        if (child->Parent->Right == child)
            offset += SumOf(child->Parent->Left) + child->Parent->Height;
    }
    return offset;
}

// Makes the offset relative to each subtree on the way down. With rows of 40 and 60, offset 39
// gives the first and 40 the second. A row of height 0 is never returned.
TCBListItem* TCBListRowTree::ItemAt(int offset) const
{
    if (offset < 0 || offset >= Total())
        return nullptr;
    const TCBListRowNode* node = FRoot;
    while (node) {
        if (offset < SumOf(node->Left)) {
            node = node->Left;
            continue;
        }
        offset -= SumOf(node->Left);
        if (offset < node->Height)
            return node->Item;
        offset -= node->Height;
        node = node->Right;
    }
    return nullptr;
}

int TCBListRowTree::Total() const
{
    return SumOf(FRoot);
}

quint32 TCBListRowTree::NextPriority()
{
    // xorshift32: balance needs only well-spread priorities, and a fixed seed keeps runs alike.
    FSeed ^= FSeed << 13;
    FSeed ^= FSeed >> 17;
    FSeed ^= FSeed << 5;
    return FSeed;
}

namespace {

// Tells rows apart in the record of what is on screen. An address would not do, since a new row
// may be given that of a deleted one.
quint64 nextRowSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

TCBListItem::TCBListItem(TCBListControl& list) : FList(list), FSerial(nextRowSerial())
{
    FNode.Item = this;
}

TCBListItem::~TCBListItem()
{
    // The row asks its list here, so the list must still be alive when its rows are destroyed.
    if (FData && FList.OwnerData())
        FData->deleteLater();
}

TCBListItems& TCBListItem::Items() const
{
    return FList.Items();
}

void TCBListItem::SetCaption(const QString& value)
{
    FCaption = value;
    Invalidate();
}

void TCBListItem::SetVLeft(int value)
{
    FVLeft = value;
    FList.rowsMoved();
}

// Worked out at each call from the tree, in viewport coordinates, so nothing has to be renumbered
// when rows above change.
int TCBListItem::VTop() const
{
    const TCBListItems& items = FList.Items();
    return items.FTop + items.FTree.OffsetOf(FNode);
}

void TCBListItem::SetVTop(int value)
{
    // Moving one row scrolls the whole list: bringing a row from 120 to 10 lowers FTop by 110.
    const int distance = value - VTop();
    if (distance == 0)
        return;
    FList.Items().FTop += distance;
    FList.rowsMoved();
}

int TCBListItem::VWidth() const
{
    // A width set for the row holds only for the layout it was set in. layoutRows raises the
    // count, and the row is back to the client width.
    return FWidthLayout == FList.FLayoutCount ? FVWidth : FList.ClientWidth();
}

void TCBListItem::SetVWidth(int value)
{
    if (value == VWidth())
        return;
    FVWidth = value;
    FWidthLayout = FList.FLayoutCount;
    FList.rowsMoved();
}

void TCBListItem::SetVHeight(int value)
{
    value = qMax(0, value);
    if (value == FVHeight)
        return;
    TCBListItems& items = FList.Items();
    const bool aboveView = VTop() < 0;
    // A row that starts above the view grows upwards, so what follows it stays put. Going from 40
    // to 60 at y -30 moves it to -50, and its lower edge remains at 10. The layoutRows call below
    // may still scroll the list.
    if (aboveView)
        items.FTop -= value - FVHeight;
    FVHeight = value;
    // The height is kept in the row and in the tree, and both must change together.
    items.FTree.SetHeight(FNode, value);
    // This also drops a width set with SetVWidth, so set the height first and the width after it.
    FList.layoutRows();
}

QRect TCBListItem::VRect() const
{
    return QRect(FVLeft, VTop(), VWidth(), FVHeight);
}

bool TCBListItem::Visible() const
{
    const int top = VTop();
    // Both edges are inclusive: a row that ends at 0 or starts exactly at the client height still
    // counts as visible.
    return top + FVHeight >= 0 && top <= FList.ClientHeight();
}

void TCBListItem::SetStatus(TCBListItemStatus value)
{
    FStatus = value;
    Invalidate();
}

void TCBListItem::SetSelected(bool value)
{
    SetStatus(value ? isDown : isNormal);
}

void TCBListItem::Invalidate()
{
    if (Visible())
        FList.viewport()->update(VRect());
}

void TCBListItem::Invalidate(const QRect& part)
{
    if (!Visible())
        return;
    const QRect row = VRect();
    // The part is given in row coordinates; whatever reaches beyond the row is cut off.
    FList.viewport()->update(part.translated(row.topLeft()).intersected(row));
}

void TCBListItem::Paint(QPainter& canvas)
{
    const TCBListControl::TItemDrawEvent& draw = FList.OnItemDraw();
    if (!draw) {
        paintDefault(canvas);
        return;
    }
    // Exceptions must not travel through Qt's event delivery, so a failing handler costs only its
    // own row and a log entry.
    try {
        draw(*this, canvas);
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("List row drawing failed"), error);
    } catch (...) {
        Logger().e(QStringLiteral("List row drawing failed"));
    }
}

void TCBListItem::paintDefault(QPainter& canvas)
{
    if (Selected())
        canvas.fillRect(QRect(0, 0, VWidth(), FVHeight), QColor::fromRgb(ColorToARGB(SelectedColor)));
    const QFontMetrics metrics = canvas.fontMetrics();
    // drawText wants the baseline. In a row of 40 with a font height of 16 and an ascent of 12
    // that is 12 + 12 = 24.
    canvas.drawText(CaptionLeft, (FVHeight - metrics.height()) / 2 + metrics.ascent(), FCaption);
}

TCBListItems::TCBListItems(TCBListControl& owner) : FOwner(owner) {}

TCBListItems::~TCBListItems() = default;

// Rows of another list and rows already removed give -1. The item is read, so it must still be
// alive.
int TCBListItems::IndexOf(const TCBListItem* item) const
{
    if (!item || &item->FList != &FOwner)
        return -1;
    return FTree.IndexOf(item->FNode);
}

TCBListItem* TCBListItems::ItemAtY(int y) const
{
    return FTree.ItemAt(y - FTop);
}

TCBListItem* TCBListItems::Add()
{
    return insertAt(Count());
}

TCBListItem* TCBListItems::Insert(int index)
{
    if (index < 0 || index > Count())
        throw std::out_of_range("List row index out of range");
    return insertAt(index);
}

TCBListItem* TCBListItems::insertAt(int index)
{
    std::unique_ptr<TCBListItem> made = FOwner.ItemClass()(FOwner);
    TCBListItem* item = made.get();
    TCBListItem* next = index < Count() ? Items(index) : nullptr;
    TCBListItem* prev = index > 0 ? Items(index - 1) : nullptr;
    item->FPrevItem = prev;
    item->FNextItem = next;
    if (prev)
        prev->FNextItem = item;
    if (next)
        next->FPrevItem = item;
    // The first row of an empty list starts at the top, whatever scroll position the earlier rows
    // left behind.
    if (IsEmpty())
        FTop = 0;
    FItems.insert(FItems.begin() + index, std::move(made));
    item->FVHeight = NewItemHeight;
    // Set before the tree insertion, which adds it into the sums.
    item->FNode.Height = NewItemHeight;
    FTree.Insert(item->FNode, index);
    // With a row after it, the new row makes room upwards: the rows below keep their place and
    // those above move up by 40. Inserted at index 0 with FTop 0, it lands at y -40, out of view.
    if (next)
        FTop -= NewItemHeight;
    FOwner.rowsMoved();
    return item;
}

void TCBListItems::Delete(int index)
{
    DeleteItem(Items(index));
}

void TCBListItems::DeleteItem(TCBListItem* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return;
    // Without the first row the others would jump up by its height; moving FTop down keeps them in
    // place. Removing a later row lets the rows after it move up.
    if (index == 0)
        FTop += item->FVHeight;
    FTree.Remove(item->FNode);
    // Keeps the row alive to the end of this method, so handlers of OnItemDelete can still read it
    // although it is in neither the list nor the tree.
    std::unique_ptr<TCBListItem> owned = std::move(FItems[index]);
    FItems.erase(FItems.begin() + index);
    if (item->FPrevItem)
        item->FPrevItem->FNextItem = item->FNextItem;
    if (item->FNextItem)
        item->FNextItem->FPrevItem = item->FPrevItem;
    item->FPrevItem = nullptr;
    item->FNextItem = nullptr;
    FOwner.itemRemoved(item);
}

void TCBListItems::Clear()
{
    // Goes from the end, so the remaining rows keep their indexes; each row passes through
    // itemRemoved.
    while (!IsEmpty())
        DeleteItem(Last());
}

void TCBListItems::ClearSelection()
{
    for (auto row = FItems.rbegin(); row != FItems.rend(); ++row)
        (*row)->SetSelected(false);
}

void TCBListItems::SelectAll()
{
    for (auto row = FItems.rbegin(); row != FItems.rend(); ++row)
        (*row)->SetSelected(true);
}

int TCBListItems::SelCount() const
{
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [](const auto& row) { return row->Selected(); }));
}

void TCBListItems::ClearHint()
{
    for (const auto& row : FItems)
        row->SetHint(QString());
}

// It fills its whole rectangle, so the list and the window under it are not
// painted again each time the thumb moves.
TCBListControlScroll::TCBListControlScroll(TCBListControl& list) : QWidget(&list), FList(list)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect TCBListControlScroll::ThumbRect() const
{
    if (FList.Items().IsEmpty())
        return QRect();
    // During a drag the thumb stays where the mouse put it instead of being worked out again from
    // the rounded scroll position.
    return QRect(0, FDragging ? FDragThumbTop : FList.ThumbTop(), width(), FList.ThumbSize());
}

void TCBListControlScroll::FollowThumb()
{
    const QRect thumb = ThumbRect();
    // The union covers the old place too, so the earlier thumb is erased.
    if (thumb != FPaintedThumb)
        update(thumb.united(FPaintedThumb));
}

void TCBListControlScroll::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), FList.palette().color(FList.backgroundRole()));
    FPaintedThumb = ThumbRect();
    const QRect thumb = FPaintedThumb.adjusted(1, 0, -1, 0);
    if (thumb.height() > 0)
        paintThumb(painter, thumb, ColorToARGB(FDragging ? ThumbDragColor : ThumbColor));
}

// The ends are copied and the middle filled: the thumb moves with every new
// message, and an antialiased path each time costs more than the row it follows.
void TCBListControlScroll::paintThumb(QPainter& painter, const QRect& thumb, QRgb color)
{
    const int width = thumb.width();
    // A thumb shorter than it is wide has no straight middle, so it is drawn directly.
    if (width <= 0 || thumb.height() < width) {
        FillRoundRect(painter, thumb, TCornerRadii::Uniform(width / 2), color);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The cached disc supplies both ends and is drawn again only when the pixel ratio, width or
    // colour changes.
    if (FThumbEnd.isNull() || FThumbEnd.devicePixelRatio() != ratio ||
        FThumbEnd.width() != qRound(width * ratio) || FThumbEndColor != color) {
        FThumbEnd = QImage(QSize(width, width) * ratio, QImage::Format_ARGB32_Premultiplied);
        FThumbEnd.setDevicePixelRatio(ratio);
        FThumbEnd.fill(Qt::transparent);
        QPainter disc(&FThumbEnd);
        FillRoundRect(disc, QRect(0, 0, width, width), TCornerRadii::Uniform(width / 2), color);
        FThumbEndColor = color;
    }
    // An odd width splits unevenly: 7 gives an upper end of 3 and a lower one of 4. For a thumb at
    // y 10 and 50 high, the ends cover 10 to 12 and 56 to 59, and the fill covers 13 to 55.
    const int top = width / 2;
    const int bottom = width - top;
    const auto source = [ratio](int y, int height, int width) {
        return QRectF(0, y * ratio, width * ratio, height * ratio);
    };
    painter.drawImage(QRectF(thumb.left(), thumb.top(), width, top), FThumbEnd, source(0, top, width));
    painter.drawImage(QRectF(thumb.left(), thumb.bottom() + 1 - bottom, width, bottom), FThumbEnd,
                      source(top, bottom, width));
    painter.fillRect(QRect(thumb.left(), thumb.top() + top, width, thumb.height() - width),
                     QColor::fromRgba(color));
}

void TCBListControlScroll::mousePressEvent(QMouseEvent* event)
{
    const QRect thumb = ThumbRect();
    if (thumb.contains(EventPos(event))) {
        FDragging = true;
        FDownThumbTop = thumb.top();
        FDragThumbTop = thumb.top();
        FDownY = EventPos(event).y();
        update();
    }
    Q_EMIT FList.OnScrollEvent();
}

void TCBListControlScroll::mouseMoveEvent(QMouseEvent* event)
{
    if (!FDragging)
        return;
    // The thumb moves by the mouse's distance from the press, so the gripped point stays under the
    // mouse until the thumb meets an end of the bar.
    const int lowest = qMax(0, height() - FList.ThumbSize());
    FDragThumbTop = qBound(0, FDownThumbTop + EventPos(event).y() - FDownY, lowest);
    FList.dragThumb(FDragThumbTop);
}

void TCBListControlScroll::mouseReleaseEvent(QMouseEvent* event)
{
    // From now on the thumb is again placed from the list's scroll position.
    FDragging = false;
    update();
}

TCBListControl::TCBListControl(QWidget* parent)
    : QAbstractScrollArea(parent), FItemClass(ItemClassOf<TCBListItem>()),
      FItems(std::make_unique<TCBListItems>(*this)), FVScrollBar(new TCBListControlScroll(*this))
{
    // Rows are laid out by the list itself; the bar beside the viewport is its own.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The margin keeps the viewport clear of the list's own bar on the right.
    setViewportMargins(0, 0, FScrollBarWidth, 0);
    // The parent's background shows wherever rows paint nothing.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Hovering has to be noticed without a pressed button.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    FLayoutCount = 1;
    layoutRows();
}

TCBListControl::~TCBListControl()
{
    // The owner may be half destroyed already (its children go last): tell it nothing.
    const QSignalBlocker blocker(this);
    // Rows call back into the list while they are removed, so they go while its members still
    // exist.
    Clear();
}

void TCBListControl::Clear()
{
    FSelectItem = nullptr;
    FItems->Clear();
}

void TCBListControl::Invalidate()
{
    repaintAll();
}

void TCBListControl::ForceResize()
{
    layoutRows();
}

// A row above the view is placed just below its upper edge, one reaching past the lower edge just
// above that. For a row taller than the view the second step decides. The item must not be null.
void TCBListControl::MakeVisibleItem(TCBListItem* item)
{
    if (item->VTop() < 0)
        item->SetVTop(VisibleMargin);
    if (item->VTop() + item->VHeight() > ClientHeight())
        item->SetVTop(ClientHeight() - item->VHeight() - VisibleMargin);
    ForceResize();
}

void TCBListControl::ScrollTop()
{
    if (!FItems->IsEmpty())
        FItems->FTop = 0;
    rowsMoved();
}

void TCBListControl::ScrollBottom()
{
    // While this flag is set, ScrollBy(0) leaves the scroll position alone; going to the bottom
    // turns the following back on.
    FStopUpdate = false;
    if (FItems->IsEmpty())
        return;
    if (FItems->ClientHeight() > ClientHeight()) {
        // With 1000 pixels of rows in a view of 300, the first row goes to -700.
        FItems->FTop = ClientHeight() - FItems->ClientHeight();
        rowsMoved();
    } else {
        ScrollTop();
    }
}

bool TCBListControl::isLastVisible() const
{
    const TCBListItem* last = FItems->Last();
    // Visible accepts a row that starts exactly at the lower edge, so the second test asks for at
    // least one pixel inside. An empty list counts as showing its end.
    return !last || (last->Visible() && last->VTop() < ClientHeight());
}

void TCBListControl::ClearSelection()
{
    FItems->ClearSelection();
}

// A positive distance moves the rows down, towards the start of the list, and a negative one
// towards its end; both stop at the limit. Zero means settle: the last row is brought to the lower
// edge unless FStopUpdate is set, and a list shorter than the view goes to the top.
void TCBListControl::ScrollBy(int distance)
{
    if (FItems->IsEmpty())
        return;
    int& top = FItems->FTop;
    const int bottom = top + FItems->ClientHeight();
    bool reachedTop = false;
    if (distance > 0) {
        if (top + distance >= 0) {
            // With the first row at -30, a step of 50 shrinks to 30. FOldScrollTop makes
            // OnScrollTop fire once on arrival; an upward step that stops short, or a call with 0,
            // arms it again.
            distance = -top;
            reachedTop = !FOldScrollTop && distance != 0;
            FOldScrollTop = FOldScrollTop || reachedTop;
        } else {
            FOldScrollTop = false;
        }
    } else if (distance < 0) {
        // With the last row ending at 340 in a view of 300, a step of -60 becomes -40. When the
        // rows end above the lower edge, qMin turns the step into 0 rather than a move the other
        // way.
        if (bottom + distance < ClientHeight())
            distance = qMin(0, ClientHeight() - bottom);
    } else {
        FOldScrollTop = false;
        // The distance passed on is not 0, so this calls itself only once.
        if (!FStopUpdate && bottom != ClientHeight())
            ScrollBy(ClientHeight() - bottom);
        return;
    }
    top += distance;
    rowsMoved();
    if (reachedTop)
        Q_EMIT OnScrollTop();
}

// Deletes from the event loop, so a row's own handler can ask for it while still running. If the
// row goes earlier, itemRemoved takes it out of the set and the queued call finds nothing; a
// second request for the same row is harmless in the same way.
void TCBListControl::DeleteItemLater(TCBListItem* item)
{
    if (FItems->IndexOf(item) < 0)
        return;
    FDeleteLater.insert(item);
    QMetaObject::invokeMethod(
        this,
        [this, item] {
            if (FDeleteLater.remove(item))
                FItems->DeleteItem(item);
        },
        Qt::QueuedConnection);
}

TCBListItem* TCBListControl::ItemAt(const QPoint& pos) const
{
    if (!QRect(0, 0, ClientWidth(), ClientHeight()).contains(pos))
        return nullptr;
    TCBListItem* item = FItems->ItemAtY(pos.y());
    // The tree knows only heights; a point beside a row that is indented or narrower than the list
    // hits nothing.
    return item && item->VRect().contains(pos) ? item : nullptr;
}

int TCBListControl::ThumbSize() const
{
    const int total = FItems->ClientHeight();
    if (FItems->IsEmpty() || total <= ClientHeight())
        return 0;
    // The bar spans the list's height.
    const qint64 proportional = qint64(height()) * ClientHeight() / total;
    // Half the proportional size, but not below the minimum: with bar and view 300 high and 1200
    // of rows, 75 becomes 37. The product is taken in 64 bits so that long lists do not overflow
    // it.
    return qMax(MinThumbSize, int(proportional / 2));
}

int TCBListControl::ThumbTop() const
{
    const int range = FItems->ClientHeight() - ClientHeight();
    if (FItems->IsEmpty() || range == 0)
        return 0;
    // Both factors are negative while scrolled, so the result is positive. With height and view
    // 300, 1200 of rows, a thumb of 40 and FTop -900, it is 260, the lower end of the bar.
    return int(qint64(FItems->FTop) * (ThumbSize() - height()) / range);
}

bool TCBListControl::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        setHoverItem(nullptr);
    } else if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const TCBListItem* item = ItemAt(help->pos());
        if (item && !item->Hint().isEmpty())
            QToolTip::showText(help->globalPos(), item->Hint(), viewport(), item->VRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TCBListControl::paintEvent(QPaintEvent* event)
{
    const QRect area = event->rect();
    // Painting starts at the row under the area's upper edge, or at the first row when the area
    // begins above it. Below the last row there is none.
    TCBListItem* item = area.top() < FItems->FTop ? FItems->First() : FItems->ItemAtY(area.top());
    // Once every pixel is painted, what the viewport shows is known.
    if ((QRegion(viewport()->rect()) - event->region()).isEmpty()) {
        FShownRows = rowsInView();
        FShownKnown = true;
    }
    if (!item)
        return;
    QPainter painter(viewport());
    // Adding up the heights saves a tree walk for each further row.
    for (int top = item->VTop(); item && top <= area.bottom(); item = item->NextItem()) {
        // The region of a few pictures that changed spans rows that did not.
        if (event->region().intersects(QRect(item->VLeft(), top, item->VWidth(), item->VHeight()))) {
            painter.save();
            // Rows paint from their own origin, and the clip keeps them out of their neighbours.
            painter.translate(item->VLeft(), top);
            painter.setClipRect(0, 0, item->VWidth(), item->VHeight());
            item->Paint(painter);
            painter.restore();
        }
        top += item->VHeight();
    }
}

void TCBListControl::resizeEvent(QResizeEvent* event)
{
    layoutRows();
}

void TCBListControl::mousePressEvent(QMouseEvent* event)
{
    takeFocus();
    TCBListItem* item = ItemAt(EventPos(event));
    if (item) {
        item->FDownSave = itemPos(item, EventPos(event));
        // The pressed row receives the moves and releases that follow, even outside its area,
        // until the last button is up.
        FCaptureItem = item;
    }
    Q_EMIT OnMouseDown(item, event->button(), event->modifiers(), itemPos(item, EventPos(event)));
}

void TCBListControl::mouseReleaseEvent(QMouseEvent* event)
{
    TCBListItem* item = FCaptureItem ? FCaptureItem : ItemAt(EventPos(event));
    Q_EMIT OnMouseUp(item, event->button(), event->modifiers(), itemPos(item, EventPos(event)));
    // Tests the member again rather than the local pointer: a handler may have deleted the row,
    // and itemRemoved then cleared the member.
    if (FCaptureItem && event->buttons() == Qt::NoButton) {
        FCaptureItem->FDownSave = QPoint();
        FCaptureItem = nullptr;
    }
}

void TCBListControl::mouseMoveEvent(QMouseEvent* event)
{
    TCBListItem* under = ItemAt(EventPos(event));
    setHoverItem(under);
    // Hovering follows the row under the mouse, while the signal goes to the pressed row.
    TCBListItem* item = FCaptureItem ? FCaptureItem : under;
    Q_EMIT OnMouseMove(item, event->buttons(), event->modifiers(), itemPos(item, EventPos(event)));
}

void TCBListControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    takeFocus();
    TCBListItem* item = ItemAt(EventPos(event));
    Q_EMIT OnMouseDblClick(item, event->button(), event->modifiers(), itemPos(item, EventPos(event)));
}

void TCBListControl::wheelEvent(QWheelEvent* event)
{
    // A sideways wheel is another message on the original platform; it leaves the list alone.
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Resets the flag on any way out, also when a handler throws.
    struct TUpdating
    {
        bool& Flag;
        ~TUpdating() { Flag = false; }
    } updating{FIsUpdating};
    FIsUpdating = true;
    // Only the sign of the wheel delta counts; each event moves one fixed step.
    ScrollBy(delta < 0 ? -WheelStep : WheelStep);
    Q_EMIT OnScrollEvent();
    event->accept();
}

void TCBListControl::keyPressEvent(QKeyEvent* event)
{
    Q_EMIT OnKeyDown(event->key(), event->modifiers());
    // Arrows and characters are the list's; other keys also reach the window around it.
    const bool arrow = event->key() >= Qt::Key_Left && event->key() <= Qt::Key_Down;
    const bool character = !event->text().isEmpty() && event->text().at(0).isPrint();
    // The range test works because Left, Up, Right and Down have consecutive key codes. A key
    // event that is not accepted goes on to the parent widget.
    event->setAccepted(arrow || character);
}

void TCBListControl::keyReleaseEvent(QKeyEvent* event)
{
    Q_EMIT OnKeyUp(event->key(), event->modifiers());
    event->accept();
}

void TCBListControl::focusInEvent(QFocusEvent* event)
{
    repaintAll();
}

void TCBListControl::focusOutEvent(QFocusEvent* event)
{
    repaintAll();
}

void TCBListControl::SetVScrollBarWidth(int width)
{
    FScrollBarWidth = width;
    setViewportMargins(0, 0, FScrollBarWidth, 0);
    layoutRows();
}

void TCBListControl::layoutRows()
{
    // A new size paints the bar; rowsMoved paints it when its thumb moved.
    FVScrollBar->setGeometry(width() - FScrollBarWidth, 0, FScrollBarWidth, height());
    ScrollBy(0);
    // Every row takes the client width again.
    ++FLayoutCount;
    // Needed even if ScrollBy has already reported a move, because the widths changed only with
    // the new count.
    rowsMoved();
}

void TCBListControl::repaintAll()
{
    viewport()->update();
    FVScrollBar->update();
}

std::vector<TCBListControl::TShownRow> TCBListControl::rowsInView() const
{
    std::vector<TShownRow> rows;
    // Starts at the view's upper edge, or at the first row when that lies lower.
    for (const TCBListItem* item = FItems->ItemAtY(qMax(0, FItems->FTop)); item; item = item->NextItem()) {
        const QRect rect = item->VRect();
        if (rect.top() > ClientHeight())
            break;
        rows.push_back({item->FSerial, rect});
    }
    return rows;
}

// A new message at the bottom moves every row in view by the same distance:
// the viewport's pixels move with them and only the new row is painted. Qt
// moves pixels only in an opaque viewport; a transparent one is painted again
// where the rows differ, which the scroll then covers whole.
void TCBListControl::rowsMoved()
{
    FVScrollBar->FollowThumb();
    std::vector<TShownRow> now = rowsInView();
    // The new rows become the record before any return below, so the next call compares with what
    // this one leaves on screen.
    const std::vector<TShownRow> before = std::exchange(FShownRows, now);
    if (!FShownKnown || !viewport()->isVisible()) {
        viewport()->update();
        return;
    }
    const auto find = [](const std::vector<TShownRow>& rows, quint64 serial) {
        return std::find_if(rows.begin(), rows.end(),
                            [serial](const TShownRow& row) { return row.Serial == serial; });
    };
    std::optional<int> distance;
    // Looks for one distance shared by the rows seen before and after. Rows at 0, 40 and 80 that
    // are now at -40, 0 and 40 give -40. Rows that changed size or x are left out, and two
    // different distances mean painting everything.
    for (const TShownRow& old : before) {
        const auto moved = find(now, old.Serial);
        if (moved == now.end() || moved->Rect.size() != old.Rect.size() || moved->Rect.x() != old.Rect.x())
            continue;
        const int dy = moved->Rect.y() - old.Rect.y();
        if (distance && *distance != dy) {
            viewport()->update();
            return;
        }
        distance = dy;
    }
    // No row is left to measure from, as after a jump to another part of the list.
    if (!distance) {
        viewport()->update();
        return;
    }
    if (*distance != 0)
        viewport()->scroll(0, *distance, viewport()->rect());
    QRegion stale;
    // Rows that are new, or that the shift did not bring to their place, need painting.
    for (const TShownRow& row : now) {
        const auto old = find(before, row.Serial);
        if (old == before.end() || old->Rect.translated(0, *distance) != row.Rect)
            stale += row.Rect;
    }
    // The shift also carried along pixels of rows that are gone or changed; the places where they
    // landed must be painted over.
    for (const TShownRow& old : before) {
        const QRect shifted = old.Rect.translated(0, *distance);
        const auto row = find(now, old.Serial);
        if (row == now.end() || row->Rect != shifted)
            stale += shifted;
    }
    if (!stale.isEmpty())
        viewport()->update(stale);
}

void TCBListControl::dragThumb(int thumbTop)
{
    const int range = height() - ThumbSize();
    if (FItems->IsEmpty() || range <= 0)
        return;
    // The reverse of ThumbTop: with height and view 300, 1200 of rows and a thumb of 40, a thumb
    // at 130 gives 900 / 260 * -130 = -450.
    FItems->FTop = qRound(double(FItems->ClientHeight() - ClientHeight()) / range * -thumbTop);
    // Fires on every move that stays at the top: the mark is cleared right away.
    if (!FOldScrollTop && FItems->FTop >= 0) {
        Q_EMIT OnScrollTop();
        FOldScrollTop = false;
    }
    rowsMoved();
}

// Runs when the row has left the list but still exists. The stored pointers to it are dropped
// before OnItemDelete, so no handler can meet the row through them.
void TCBListControl::itemRemoved(TCBListItem* item)
{
    if (FSelectItem == item)
        FSelectItem = nullptr;
    if (FHoverItem == item)
        FHoverItem = nullptr;
    if (FCaptureItem == item)
        FCaptureItem = nullptr;
    FDeleteLater.remove(item);
    Q_EMIT OnItemDelete(item);
    rowsMoved();
}

void TCBListControl::setHoverItem(TCBListItem* item)
{
    if (item == FHoverItem)
        return;
    // The old row is told first, and the member is already null then, so a handler that deletes
    // the row leaves no pointer behind.
    if (TCBListItem* left = std::exchange(FHoverItem, nullptr)) {
        left->FMouseStatus = msLeave;
        Q_EMIT OnMouseLeave(left);
    }
    FHoverItem = item;
    if (item) {
        item->FMouseStatus = msEnter;
        Q_EMIT OnMouseEnter(item);
    }
}

QPoint TCBListControl::itemPos(const TCBListItem* item, const QPoint& pos) const
{
    // For a pressed row the result may lie outside it, even below zero. Without a row the position
    // stays in viewport coordinates.
    return item ? pos - QPoint(item->VLeft(), item->VTop()) : pos;
}

void TCBListControl::takeFocus()
{
    // A list whose focus policy excludes clicks does not take the focus here.
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
}
