#pragma once

#include "untVqJSON.h"
#include "untVqListView.h"

#include <QString>

class QPainter;
class QTreeWidgetItem;
class TItemNotice;
class TVqListItemEx;

// Kinds of the notice list's rows, kept under RowTagRole; notifications sort first.
enum TNoticeRowTag
{
    nrtNotice = 0,
    nrtMore = 1
};

constexpr int NoticeRowHeight = 75;
constexpr int MoreRowHeight = 40;
constexpr int NoticeTitleMaxLength = 100;

// "[title]" cut to its first line of at most 100 characters; a title that then
// begins with "[" keeps its own brackets.
QString NoticeTitle(const QString& title);
// The element's "cId" as a 64-bit number; 0 when it is none.
qint64 NoticeCid(const TJsonValue& element);
// A row of one element of the list answer, and the "더보기" row.
TVqListItemEx* NewNoticeRow(const TJsonValue& element);
TVqListItemEx* NewMoreRow();
// The notification of a row; null for the "더보기" row and foreign rows.
const TItemNotice* NoticeOf(const QTreeWidgetItem& row);
// Notifications before the "더보기" row, the newest "reg_date" first (case ignored).
bool NoticeRowBefore(const QTreeWidgetItem& left, const QTreeWidgetItem& right);
// The room a notification's attachment links to ("link_action" 2 with a
// "link_data" "roomId"); empty when none.
QString NoticeLinkedRoom(const TItemNotice& notice);

// Paints a notice list row: the sender's photo, the bracketed title, "MM/dd HH:mm"
// and the message; the "더보기" row centred.
void DrawNoticeItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state);
