#pragma once

#include "untVqListView.h"

#include <QRgb>
#include <QString>

class QAbstractScrollArea;
class QDateTime;
class QPainter;
class QRect;
class QStyle;
class QTreeWidgetItem;
class TPhotoControl;
class TVqListItemEx;

// A row's tag tells its kind (headers 1 to 8, own row 10, buddies 12, Plus ID
// buddies 13, rooms 20): the value under RowTagRole of column 0, else the row's
// QTreeWidgetItem::type() when it has one, else what its data object says.
constexpr int RowTagRole = Qt::UserRole;
int ListRowTag(const QTreeWidgetItem& row);

// The room a member list belongs to; RoomType -1 for lists outside a room.
struct TMemberListInfo
{
    QString RoomID;
    qint32 RoomType = -1;
};

// Row painters for TVqListView::SetRowPainter. Each stores where it drew the
// row's photo (PhotoRect of the data object) and its in-row buttons (SetButtonRect)
// for the click handlers' hit tests, and logs any error instead of passing it on.
// Buddy rows (tags 10, 12, 13) and their headers (tags 1 to 4).
void DrawUserItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state);
// Member rows of room member lists and the settings window's lists, and their headers.
void DrawMemberItem(const TMemberListInfo& list, QPainter& canvas, TVqListItemEx& row,
                    const TRowPaintState& state);
// Room rows (tag 20) and room-list headers (tags 1 to 8).
void DrawChatRoomItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state);
// The composite picture of a group room (room type 1) from up to four members' photos.
void DrawRoomMembersPhoto(QPainter& canvas, TVqListItemEx& row, const QRect& photoRect);
// The picture of an id in a 20- or 42-pixel square; other sizes draw nothing.
void DrawUserPhoto(const QString& id, QPainter& canvas, const QRect& rect);
// Every photo that arrives in the cache repaints the list's rows in view that
// show it (buddy and room rows), without waiting for a pointer or a scroll.
void RepaintRowsOnPhotoArrival(TVqListView& list, TPhotoControl& photos);

// "오후 3:05" for a time of today, "2024-05-01" for any other day; a text that
// does not read as a time counts as now.
QString RoomListTimeText(const QString& lastTime, const QDateTime& now);
// "N" for open channels and Plus ID rooms (types 2, 3, 5), else the count, "99+" from 100 on.
QString UnreadBadgeText(qint32 roomType, qint32 unreadCount);

// Parts of a vertical scroll bar, in the list control's order.
enum TScrollBarPart
{
    sbpNowhere,
    sbpLeftArrow,
    sbpRightSecondArrow,
    sbpRightArrow,
    sbpLeftSecondArrow,
    sbpThumb,
    sbpLeftTrack,
    sbpRightTrack
};

constexpr int ListScrollBarWidth = 11;

// One part of the lists' scroll bar: white ground, #DDDDDD arrows and a round
// thumb, lighter arrows and a darker thumb while pressed.
void DrawListScrollPart(QPainter& canvas, const QRect& partRect, TScrollBarPart part, bool enabled,
                        bool focused, bool pressed);
// The proxy style that paints every part of a scroll bar with DrawListScrollPart;
// one for the program, owned by the application object.
QStyle* ListScrollStyle();
// Gives the list's vertical scroll bar that look and width.
void SetListScrollLook(QAbstractScrollArea& list);
// Each of red, green and blue moved by delta, held within 0 to 255.
QRgb ShiftColor(QRgb color, int delta);
