#pragma once

#include "untListScreenContext.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

class QMimeData;
class TBuddyTree;
class TVqListItemEx;

// What a dragged buddy row carries: the user, the row's kind (12), the item's
// key id and the bid.
struct TBuddyDragData
{
    QString UserID;
    QString UserName;
    int Kind = 0;
    QString KeyID;
    QString Bid;

    bool operator==(const TBuddyDragData&) const = default;
};

inline constexpr char BuddyDragMimeType[] = "application/x-qirra-buddy";

QMimeData* NewBuddyMimeData(const TBuddyDragData& data);
// Null for data that is not a dragged buddy, or is malformed.
std::optional<TBuddyDragData> BuddyDragDataOf(const QMimeData& mime);

// The group header a buddy dropped on the row would join: a group header, or the
// group header above a row inside one, that holds no row of the user yet. Null
// refuses the drop.
TVqListItemEx* BuddyDropGroup(TVqListItemEx* target, const QString& userId);

// Dragging a buddy row onto a buddy group in the buddy tree. Only buddy rows
// inside a header can be dragged; the drop asks the server to add the buddy to
// the group, and the tree changes with its answer.
class TBuddyDrag : public QObject
{
public:
    TBuddyDrag(TBuddyTree& tree, TListScreenContext context);

    // The list's mouse and drag-and-drop events.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartDrag(TVqListItemEx& row);
    // The group the drop at the point would join; null when refused.
    TVqListItemEx* DropGroupAt(const QPoint& point, const QMimeData& mime) const;

    TBuddyTree& FTree;
    TListScreenContext FContext;
    QPoint FPressPoint;
    QPointer<QObject> FPressed; // the list while a drag may start
};
