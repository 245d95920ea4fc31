/*
 * Shows users as rows with one button each and reports a click on that button as LiftClicked with
 * the user's ids. Refill builds the rows from a JSON array, and each row owns a TItemUser that
 * sorting, removal and hit testing read back. A click does not remove its row here; that takes a
 * call to RemoveByKeyId or RemoveByUserId, or the next Refill.
 */
#include "untConfigUserList.h"

#include "untListPainting.h"
#include "untTypes.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

const QString LiftButton = QStringLiteral("show");

TItemUser* userOf(const TVqListItemEx& row)
{
    return dynamic_cast<TItemUser*>(row.ItemData());
}

} // namespace

TConfigUserList::TConfigUserList(const QString& buttonCaption, bool sorted, QWidget* parent)
    : TVqListView(parent), FButtonCaption(buttonCaption), FSorted(sorted)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    SetRowPainter([](QPainter& painter, TVqListItemEx& row, const TRowPaintState& state) {
        DrawMemberItem(TMemberListInfo(), painter, row, state);
    });
    SetListScrollLook(*this);
}

// Replaces all rows; a value that is not an array leaves the list empty.
void TConfigUserList::Refill(const TJsonValue& users)
{
    BeginUpdate();
    clear();
    if (users.IsArray()) {
        for (const TJsonValue& user : users.GetArray())
            AddUser(JsonObjectValue(&user, "userId"), JsonObjectValue(&user, "userName"));
    }
    if (FSorted)
        SortRows();
    EndUpdate();
}

void TConfigUserList::RemoveByKeyId(const QString& keyId)
{
    RemoveRows([&keyId](const TVqListItemEx& row) { return row.ItemData()->KeyID() == keyId; });
}

void TConfigUserList::RemoveByUserId(const QString& userId)
{
    RemoveRows([&userId](const TVqListItemEx& row) {
        const TItemUser* user = userOf(row);
        return user && user->UserID() == userId;
    });
}

QStringList TConfigUserList::UserIds() const
{
    QStringList ids;
    for (int index = 0; index < topLevelItemCount(); ++index) {
        if (const TItemUser* user = userOf(*Row(topLevelItem(index))))
            ids.append(user->UserID());
    }
    return ids;
}

void TConfigUserList::mouseMoveEvent(QMouseEvent* event)
{
    TVqListView::mouseMoveEvent(event);
    const bool overButton = !ButtonAt(event->position().toPoint(), nullptr).isEmpty();
    viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TConfigUserList::mouseReleaseEvent(QMouseEvent* event)
{
    TVqListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    TVqListItemEx* row = nullptr;
    // A non-empty result means ButtonAt has set row and found a TItemUser on it, so neither is
    // checked for null below.
    if (ButtonAt(event->position().toPoint(), &row) != LiftButton)
        return;
    const TItemUser* user = userOf(*row);
    Q_EMIT LiftClicked(user->KeyID(), user->UserID());
}

void TConfigUserList::AddUser(const QString& userId, const QString& userName)
{
    auto* row = new TVqListItemEx(this);
    row->setText(0, userName);
    row->setData(0, RowTagRole, UserRowTag);
    row->setSizeHint(0, QSize(0, UserRowHeight));
    auto user = std::make_unique<TItemUser>();
    // Both ids get the same value, so removal by key id and by user id match the same rows.
    user->SetKeyID(userId);
    user->SetUserID(userId);
    user->SetUserName(userName);
    row->SetItemData(std::move(user));
    row->AddButton(LiftButton, FButtonCaption);
}

void TConfigUserList::SortRows()
{
    QList<QTreeWidgetItem*> rows;
    // An item must leave the tree before it can be added again; taking index 0 each time keeps the
    // incoming order for the stable sort.
    while (topLevelItemCount() > 0)
        rows.append(takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem* left, QTreeWidgetItem* right) {
        const TItemUser* a = userOf(*Row(left));
        const TItemUser* b = userOf(*Row(right));
        // Names that differ only in case count as equal, so "Kim" with id b2 sorts after "kim"
        // with id a1.
        if (const int byName = a->UserName().compare(b->UserName(), Qt::CaseInsensitive); byName != 0)
            return byName < 0;
        return a->UserID().compare(b->UserID(), Qt::CaseInsensitive) < 0;
    });
    addTopLevelItems(rows);
}

void TConfigUserList::RemoveRows(const std::function<bool(const TVqListItemEx&)>& matches)
{
    BeginUpdate();
    // Runs backwards because a removal shifts later rows down: after taking index 1 of 4, index 0
    // comes next and has not moved.
    for (int index = topLevelItemCount() - 1; index >= 0; --index) {
        if (const TVqListItemEx* row = Row(topLevelItem(index)); row && row->ItemData() && matches(*row))
            delete takeTopLevelItem(index);
    }
    EndUpdate();
}

QString TConfigUserList::ButtonAt(const QPoint& point, TVqListItemEx** row) const
{
    TVqListItemEx* hit = RowAt(point);
    if (!hit || !userOf(*hit))
        return QString();
    const int tag = ListRowTag(*hit);
    if (tag < 10 || tag > 13 || userOf(*hit)->PhotoRect().contains(point))
        return QString();
    // The row is set even when the point misses its button, so callers must test the returned text
    // first.
    if (row)
        *row = hit;
    return hit->Hit(point.x(), point.y());
}
