/*
 * Lets the user drag a buddy row onto a group and asks for the buddy to be added there. One event
 * filter on the list's viewport handles both ends: press and move lead to StartDrag, which packs
 * the row into JSON mime data, and the drag events unpack it again to find the group under the
 * mouse. DragEnter, DragMove and Drop share DropGroupAt, so the cursor promises what the drop then
 * does. A drop sends a request and leaves the tree itself as it is.
 */
#include "untBuddyDrag.h"

#include "untBuddyTree.h"
#include "untListRequests.h"
#include "untTypes.h"
#include "untVqJSON.h"
#include "untVqListView.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The row as the list paints it, for the drag image.
QPixmap rowPicture(TVqListView& list, TVqListItemEx& row)
{
    const QRect rect = list.RowRect(&row);
    // An empty row rectangle would make a null pixmap, which cannot be painted on, so the picture
    // is at least 1 by 1.
    QPixmap picture(rect.size().expandedTo(QSize(1, 1)));
    picture.fill(Qt::white);
    if (list.RowPainter()) {
        QPainter painter(&picture);
        TRowPaintState state;
        // The picture has its own origin, so the row is painted at 0, 0 and not at its place in
        // the list.
        state.Rect = QRect(QPoint(0, 0), rect.size());
        state.Selected = true;
        list.RowPainter()(painter, row, state);
    }
    // Painting stored the picture's coordinates; the next paint of the list puts them back.
    list.viewport()->update();
    return picture;
}

} // namespace

// The caller owns the result; StartDrag passes it on to QDrag, which takes it over.
QMimeData* NewBuddyMimeData(const TBuddyDragData& data)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(BuddyDragMimeType), TVqJson()
                                                              .Put("userId", data.UserID)
                                                              .Put("userName", data.UserName)
                                                              .Put("kind", data.Kind)
                                                              .Put("keyId", data.KeyID)
                                                              .Put("bid", data.Bid)
                                                              .ToUtf8());
    return mime;
}

// Gives nothing when the format is absent, the text is no JSON object, the user id is empty or the
// kind is not a buddy row. The name, key id and bid are not checked and may come back empty.
std::optional<TBuddyDragData> BuddyDragDataOf(const QMimeData& mime)
{
    const QString type = QString::fromLatin1(BuddyDragMimeType);
    if (!mime.hasFormat(type))
        return std::nullopt;
    const std::unique_ptr<TVqJSONParser> json = ParseJsonText(mime.data(type));
    if (!json || !json->JSON() || !json->JSON()->IsObject())
        return std::nullopt;
    TBuddyDragData data{json->GetString("userId"), json->GetString("userName"), json->GetInt("kind", 0),
                        json->GetString("keyId"), json->GetString("bid")};
    if (data.UserID.isEmpty() || data.Kind != TBuddyTree::rtBuddy)
        return std::nullopt;
    return data;
}

TVqListItemEx* BuddyDropGroup(TVqListItemEx* target, const QString& userId)
{
    // A drop on a row inside a group counts for that group, so the search goes one level up. Null
    // comes back when this leads to no group, or when the group already holds the user.
    if (target && TBuddyTree::RowTag(*target) != TBuddyTree::rtGroup)
        target = TVqListView::Row(target->parent());
    if (!target || TBuddyTree::RowTag(*target) != TBuddyTree::rtGroup ||
        TBuddyTree::GroupHasUser(*target, userId))
        return nullptr;
    return target;
}

TBuddyDrag::TBuddyDrag(TBuddyTree& tree, TListScreenContext context)
    : QObject(&tree), FTree(tree), FContext(std::move(context))
{
    // The viewport, not the list around it, receives the mouse and drag events, so the filter and
    // the drop permission belong there.
    QWidget* viewport = tree.lvAddrList().viewport();
    viewport->setAcceptDrops(true);
    viewport->installEventFilter(this);
}

bool TBuddyDrag::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const TVqListItemEx* row = FTree.lvAddrList().RowAt(mouse->position().toPoint());
        // A buddy row at the top level, without a parent, cannot be dragged.
        const bool draggable = mouse->button() == Qt::LeftButton && row &&
                               TBuddyTree::RowTag(*row) == TBuddyTree::rtBuddy && row->parent();
        FPressed = draggable ? watched : nullptr;
        FPressPoint = mouse->position().toPoint();
        // The press is passed on, so the list still handles it as an ordinary click.
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is horizontal plus vertical: with a start distance of 10, a move of 6 and 5
        // makes 11 and starts the drag, while 4 and 5 does not.
        if (!FPressed || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - FPressPoint).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared first because the drag runs its own event loop, and one press must not start a
        // second drag.
        FPressed = nullptr;
        // The row is looked up where the button went down, since the mouse may be over a
        // neighbouring row by now.
        if (TVqListItemEx* row = FTree.lvAddrList().RowAt(FPressPoint)) {
            StartDrag(*row);
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        FPressed = nullptr;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (DropGroupAt(drag->position().toPoint(), *drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<TBuddyDragData> data = BuddyDragDataOf(*drop->mimeData());
        const TVqListItemEx* group = DropGroupAt(drop->position().toPoint(), *drop->mimeData());
        // Data and group are worked out anew from the drop itself; without either, or without a
        // way to send, the drop is refused and nothing is requested.
        if (!data || !group || !FContext.Send) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        FContext.Send(GroupUserAddRequest(FContext.MyUserId ? FContext.MyUserId() : QString(),
                                          group->ItemData()->KeyID(), data->Bid, data->UserID));
        return true;
    }
    default:
        return false;
    }
}

void TBuddyDrag::StartDrag(TVqListItemEx& row)
{
    // A row whose data is not a TItemUser has no user to carry, so no drag starts.
    const auto* user = dynamic_cast<const TItemUser*>(row.ItemData());
    if (!user)
        return;
    const TBuddyDragData data{user->UserID(), user->UserName(), TBuddyTree::rtBuddy, user->KeyID(),
                              user->Bid()};
    // Qt deletes the QDrag itself once the drag is over, so it is not freed here.
    auto* drag = new QDrag(&FTree.lvAddrList());
    drag->setMimeData(NewBuddyMimeData(data));
    drag->setPixmap(rowPicture(FTree.lvAddrList(), row));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

TVqListItemEx* TBuddyDrag::DropGroupAt(const QPoint& point, const QMimeData& mime) const
{
    const std::optional<TBuddyDragData> data = BuddyDragDataOf(mime);
    return data ? BuddyDropGroup(FTree.lvAddrList().RowAt(point), data->UserID) : nullptr;
}
