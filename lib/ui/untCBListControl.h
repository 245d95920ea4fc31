#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QPainter;
class TCBListControl;
class TCBListItem;
class TCBListItems;

enum TCBListItemStatus
{
    isNormal = 0,
    isDown = 1,
    isOver = 2
};

enum TCBListItemMouseStatus
{
    msLeave = 0,
    msEnter = 1
};

// A row's node in the list's tree of row heights.
struct TCBListRowNode
{
    TCBListItem* Item = nullptr;
    TCBListRowNode* Parent = nullptr;
    TCBListRowNode* Left = nullptr;
    TCBListRowNode* Right = nullptr;
    quint32 Priority = 0;
    int Height = 0;
    // Of the subtree: its rows and the sum of their heights.
    int Count = 1;
    int Sum = 0;
};

// Row heights in list order, as a treap keyed by position: inserting or removing a
// row anywhere, changing a height, a row's offset and the row at an offset all take
// O(log n), so a prepend never touches the rows below it.
class TCBListRowTree
{
public:
    void Insert(TCBListRowNode& node, int index);
    void Remove(TCBListRowNode& node);
    void SetHeight(TCBListRowNode& node, int height);
    int IndexOf(const TCBListRowNode& node) const;
    // The heights of the rows above it.
    int OffsetOf(const TCBListRowNode& node) const;
    // The row that covers offset (0 is the first row's top); null past either end.
    TCBListItem* ItemAt(int offset) const;
    int Total() const;

private:
    quint32 NextPriority();

    TCBListRowNode* FRoot = nullptr;
    quint32 FSeed = 0x9E3779B9u;
};

using TCBListItemClass = std::function<std::unique_ptr<TCBListItem>(TCBListControl& list)>;

// One row: a light, windowless object that the list positions and paints. Rows of
// a list always lie edge to edge, so moving one row's top moves the whole column.
class TCBListItem
{
public:
    explicit TCBListItem(TCBListControl& list);
    virtual ~TCBListItem();
    TCBListItem(const TCBListItem&) = delete;
    TCBListItem& operator=(const TCBListItem&) = delete;

    TCBListControl& List() const { return FList; }
    TCBListItems& Items() const;
    TCBListItem* PrevItem() const { return FPrevItem; }
    TCBListItem* NextItem() const { return FNextItem; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& value);
    // Freed with the row when the list has OwnerData set.
    QObject* Data() const { return FData; }
    void SetData(QObject* value) { FData = value; }
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& value) { FHint = value; }

    int VLeft() const { return FVLeft; }
    void SetVLeft(int value);
    // Relative to the list's top edge; negative above it.
    int VTop() const;
    void SetVTop(int value);
    // The list's client width, unless set since the list's last layout.
    int VWidth() const;
    void SetVWidth(int value);
    int VHeight() const { return FVHeight; }
    // A row lying above the list's top edge grows upwards, so the rows in view stay
    // put; any other row keeps its top and pushes the rows below it down.
    void SetVHeight(int value);
    QRect VRect() const;
    // Reaches into the list's height; only such rows are painted and hit.
    bool Visible() const;

    QPoint DownSave() const { return FDownSave; }
    TCBListItemStatus Status() const { return FStatus; }
    void SetStatus(TCBListItemStatus value);
    bool Selected() const { return FStatus == isDown; }
    void SetSelected(bool value);
    TCBListItemMouseStatus MouseStatus() const { return FMouseStatus; }

    void Invalidate();
    // Only part of the row, in the row's coordinates: a picture that changed alone.
    void Invalidate(const QRect& part);
    // The canvas has its origin at the row's top-left corner and is clipped to the row.
    // Without the list's OnItemDraw a selected row is shaded and the caption written.
    virtual void Paint(QPainter& canvas);

private:
    friend class TCBListItems;
    friend class TCBListControl;

    void paintDefault(QPainter& canvas);

    TCBListControl& FList;
    TCBListItem* FPrevItem = nullptr;
    TCBListItem* FNextItem = nullptr;
    QString FCaption;
    QObject* FData = nullptr;
    int FVLeft = 0;
    int FVHeight = 0;
    int FVWidth = 0;
    QPoint FDownSave;
    TCBListItemStatus FStatus = isNormal;
    TCBListItemMouseStatus FMouseStatus = msLeave;
    QString FHint;
    // FVWidth holds only while this equals the list's layout count.
    quint64 FWidthLayout = 0;
    TCBListRowNode FNode;
    // Tells a new row from a freed one at the same address.
    quint64 FSerial;
};

// The rows of a list, in order; it owns them. Removing a row unlinks it, fires the
// list's OnItemDelete and frees it.
class TCBListItems
{
public:
    explicit TCBListItems(TCBListControl& owner);
    ~TCBListItems();

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    TCBListItem* Items(int index) const { return FItems.at(index).get(); }
    TCBListItem* operator[](int index) const { return Items(index); }
    TCBListItem* First() const { return IsEmpty() ? nullptr : FItems.front().get(); }
    TCBListItem* Last() const { return IsEmpty() ? nullptr : FItems.back().get(); }
    // -1 for a row of another list.
    int IndexOf(const TCBListItem* item) const;
    // The row covering y in list coordinates; null where no row is.
    TCBListItem* ItemAtY(int y) const;

    // A row of the list's ItemClass, 40 high, below the last row.
    TCBListItem* Add();
    // A row, 40 high, at index: the rows from index on stay where they are and the
    // new row goes above them (index Count appends).
    TCBListItem* Insert(int index);
    void Delete(int index);
    // The rows after it move up; removing the first row moves nothing.
    void DeleteItem(TCBListItem* item);
    void Clear();

    void ClearSelection();
    void SelectAll();
    int SelCount() const;
    void ClearHint();
    // The sum of all rows' heights.
    int ClientHeight() const { return FTree.Total(); }

private:
    friend class TCBListItem;
    friend class TCBListControl;

    TCBListItem* insertAt(int index);

    TCBListControl& FOwner;
    std::deque<std::unique_ptr<TCBListItem>> FItems;
    TCBListRowTree FTree;
    // The first row's VTop; every other row's follows from the heights above it.
    int FTop = 0;
};

// The thin scroll bar at the list's right edge.
class TCBListControlScroll : public QWidget
{
    Q_OBJECT

public:
    explicit TCBListControlScroll(TCBListControl& list);

    // Empty without rows.
    QRect ThumbRect() const;
    bool Dragging() const { return FDragging; }
    // The rows moved: the thumb's old and new place are painted again when it moved with them.
    void FollowThumb();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintThumb(QPainter& painter, const QRect& thumb, QRgb color);

    TCBListControl& FList;
    QRect FPaintedThumb;
    // A disc as wide as the thumb: its halves are the thumb's round ends.
    QImage FThumbEnd;
    QRgb FThumbEndColor = 0;
    bool FDragging = false;
    int FDragThumbTop = 0;
    int FDownThumbTop = 0;
    int FDownY = 0;
};

// A vertical list of variable-height rows that lays out and paints only the rows in
// view. It can stay anchored to the bottom while rows are added (StopUpdate false)
// and tells its owner by OnScrollTop when the view reaches the first row.
// The viewport is transparent unless its owner fills it (autoFillBackground);
// a filled one scrolls its pixels when rows move instead of painting them again.
class TCBListControl : public QAbstractScrollArea
{
    Q_OBJECT

public:
    using TItemDrawEvent = std::function<void(TCBListItem& item, QPainter& canvas)>;

    // The scroll bar's width unless the list is given another.
    static constexpr int ScrollBarWidth = 13;
    static constexpr int WheelStep = 80;
    static constexpr int VisibleMargin = 40;
    static constexpr int MinThumbSize = 40;

    explicit TCBListControl(QWidget* parent = nullptr);
    ~TCBListControl() override;

    template <class TItem> static TCBListItemClass ItemClassOf()
    {
        return [](TCBListControl& list) { return std::make_unique<TItem>(list); };
    }

    bool OwnerData() const { return FOwnerData; }
    void SetOwnerData(bool value) { FOwnerData = value; }
    int ClientWidth() const { return width() - FScrollBarWidth; }
    int VScrollBarWidth() const { return FScrollBarWidth; }
    void SetVScrollBarWidth(int width);
    int ClientHeight() const { return height(); }
    TCBListItems& Items() { return *FItems; }
    const TCBListItems& Items() const { return *FItems; }
    const TCBListItemClass& ItemClass() const { return FItemClass; }
    void SetItemClass(TCBListItemClass value) { FItemClass = std::move(value); }
    // Failures inside it are logged and swallowed.
    const TItemDrawEvent& OnItemDraw() const { return FOnItemDraw; }
    void SetOnItemDraw(TItemDrawEvent value) { FOnItemDraw = std::move(value); }
    // Null once the row is removed.
    TCBListItem* SelectItem() const { return FSelectItem; }
    void SetSelectItem(TCBListItem* value) { FSelectItem = value; }
    TCBListControlScroll& VScrollBar() const { return *FVScrollBar; }
    bool StopUpdate() const { return FStopUpdate; }
    void SetStopUpdate(bool value) { FStopUpdate = value; }
    // Set while a scroll is in progress; no lock.
    bool IsUpdating() const { return FIsUpdating; }

    void Clear();
    void BeginUpdate() { FIsUpdating = true; }
    void EndUpdate() { FIsUpdating = false; }
    void Invalidate();
    void ForceResize();
    // A row above the view goes 40 below its top edge, one below it 40 above its bottom edge.
    void MakeVisibleItem(TCBListItem* item);
    void ScrollTop();
    void ScrollBottom();
    bool isLastVisible() const;
    void ClearSelection();
    // Moves the rows by distance: positive towards the first row, negative towards the
    // last, 0 anchors the last row to the bottom edge unless StopUpdate is set.
    void ScrollBy(int distance);
    // Removes the row once control is back in the event loop, so a row's own event
    // handler can ask for it. Nothing happens when the row is gone by then.
    void DeleteItemLater(TCBListItem* item);
    TCBListItem* ItemAt(const QPoint& pos) const;

    // Zero when the rows fit.
    int ThumbSize() const;
    // The thumb's top for the current scroll position.
    int ThumbTop() const;

Q_SIGNALS:
    void OnItemDelete(TCBListItem* item);
    // item is null over no row; pos is then in list coordinates, else in the row's.
    void OnMouseDown(TCBListItem* item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseUp(TCBListItem* item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void OnMouseMove(TCBListItem* item, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                     QPoint pos);
    void OnMouseDblClick(TCBListItem* item, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                         QPoint pos);
    void OnMouseEnter(TCBListItem* item);
    void OnMouseLeave(TCBListItem* item);
    void OnScrollTop();
    void OnScrollEvent();
    void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void OnKeyUp(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TCBListItem;
    friend class TCBListItems;
    friend class TCBListControlScroll;

    // A row as the viewport's pixels last showed it.
    struct TShownRow
    {
        quint64 Serial = 0;
        QRect Rect;
    };

    void layoutRows();
    // The rows moved or changed size: the pixels of rows that only moved are
    // scrolled along, the rest is painted again.
    void rowsMoved();
    void repaintAll();
    std::vector<TShownRow> rowsInView() const;
    void dragThumb(int thumbTop);
    void itemRemoved(TCBListItem* item);
    void setHoverItem(TCBListItem* item);
    QPoint itemPos(const TCBListItem* item, const QPoint& pos) const;
    void takeFocus();

    bool FStopUpdate = false;
    TCBListItemClass FItemClass;
    bool FIsUpdating = false;
    std::unique_ptr<TCBListItems> FItems;
    TCBListControlScroll* FVScrollBar = nullptr;
    TItemDrawEvent FOnItemDraw;
    bool FOldScrollTop = false;
    TCBListItem* FSelectItem = nullptr;
    bool FOwnerData = false;
    int FScrollBarWidth = ScrollBarWidth;
    TCBListItem* FHoverItem = nullptr;
    TCBListItem* FCaptureItem = nullptr;
    QSet<TCBListItem*> FDeleteLater;
    quint64 FLayoutCount = 0;
    // What the viewport shows, where its pixels are up to date or about to be
    // painted; unknown until the first whole paint.
    std::vector<TShownRow> FShownRows;
    bool FShownKnown = false;
};
