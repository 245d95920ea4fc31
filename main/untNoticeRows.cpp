/*
 * Turns the elements of a notification list answer into list rows, and orders and paints those
 * rows. NewNoticeRow copies an element's members as texts into a TItemNotice that the row then
 * owns; sorting, painting and the room link work from that stored copy, not from the JSON. The
 * "더보기" row carries a TItemNotice as well, so the tag under RowTagRole, not the data's type, tells
 * the two kinds apart.
 */
#include "untNoticeRows.h"

#include "VqUtils.h"
#include "untListPainting.h"
#include "untListPictures.h"
#include "untTypes.h"
#include "untUiFonts.h"
#include "untVqLogger.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <memory>

namespace {

constexpr QRgb NoticeGround = qRgb(0xEE, 0xEE, 0xEE);
constexpr QRgb BottomLine = qRgb(0xCB, 0xC9, 0xC9);
constexpr QRgb DateColor = qRgb(0x55, 0x55, 0x55);
// The 42-pixel photo starts at x 10 and ends at 52, which leaves a gap of 7 before the text.
constexpr int TextLeft = 59;
constexpr int TextRightGap = 10;
// Indexes of the main window's picture sets: the 42-pixel mask and person.
constexpr int PhotoMask42 = 3;
constexpr int DefaultProfile42 = 1;

QFont RowFont(int pointSize, bool bold = false)
{
    QFont font(KoreanFontFamily());
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

// A missing member gives an empty text. An object is turned back into JSON text, so an attachment
// is stored in one form however it was sent, and NoticeLinkedRoom can parse it again.
QString ElementText(const TJsonValue& element, std::string_view name)
{
    const TJsonValue* value = JsonFindMember(element, name);
    if (!value)
        return QString();
    // The attachment comes as an object or as its text.
    return value->IsObject() ? QString::fromUtf8(JsonToText(*value)) : JsonValueText(*value);
}

// The row takes over the notice. The tag set here is what NoticeOf, NoticeRowBefore and
// DrawNoticeItem go by, and the size hint sets the row's height.
TVqListItemEx* NewRow(std::unique_ptr<TItemNotice> notice, TNoticeRowTag tag, int height)
{
    auto* row = new TVqListItemEx();
    row->SetItemData(std::move(notice));
    row->setData(0, RowTagRole, int(tag));
    row->setSizeHint(0, QSize(0, height));
    return row;
}

// "MM/dd HH:mm" of a "yyyy-MM-dd HH:mm:ss" text; empty for another text.
QString ShortDate(const QString& regDate)
{
    const QDateTime time = QDateTime::fromString(regDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return time.isValid() ? time.toString(QStringLiteral("MM/dd HH:mm")) : QString();
}

// One line centred in the box when the text has no break and fits; otherwise
// wrapped at words from the top, the last line that fits ending in an ellipsis.
void DrawMessage(QPainter& canvas, const QString& text, const QRect& box)
{
    const QFontMetrics metrics(canvas.font());
    if (!text.contains(u'\n') && metrics.horizontalAdvance(text) <= box.width()) {
        canvas.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        return;
    }
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, canvas.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A line's length is known only after its width is set, so this has to come before
            // textLength and before the next createLine.
            line.setLineWidth(box.width());
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
    }
    const int lineHeight = metrics.lineSpacing();
    // In a row 75 pixels high the message box is 40 high; with a line spacing of 16, two lines
    // fit. The minimum of 1 keeps the index fit - 1 valid when the box is lower than one line.
    const int fit = qMax(1, box.height() / lineHeight);
    if (lines.size() > fit) {
        const QString rest = lines.at(fit - 1) + u' ' + lines.at(fit);
        lines = lines.mid(0, fit);
        lines.last() = metrics.elidedText(rest, Qt::ElideRight, box.width());
    }
    for (int index = 0; index < lines.size(); ++index) {
        canvas.drawText(QRect(box.left(), box.top() + index * lineHeight, box.width(), lineHeight),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(index));
    }
}

// Places everything relative to the row's top: title at 5, date at 20, message from 35 to the
// bottom. The message's line breaks are reduced to a single LF first, because DrawMessage splits
// at that character alone.
void DrawNotice(QPainter& canvas, const TItemNotice& notice, const QRect& rect)
{
    const QPoint photoAt(10, rect.top() + 3);
    DrawPhotoOrDefault(canvas, photoAt, CachedPhoto(notice.OwnerId()), PhotoMask42, DefaultProfile42);
    const int right = rect.right() - TextRightGap;
    canvas.setPen(Qt::black);
    canvas.setFont(RowFont(9, true));
    const QRect titleBox(QPoint(TextLeft, rect.top() + 5), QPoint(right, rect.top() + 35));
    canvas.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    QFontMetrics(canvas.font()).elidedText(notice.Title(), Qt::ElideRight, titleBox.width()));
    canvas.setFont(RowFont(8));
    canvas.setPen(QColor(DateColor));
    const QFontMetrics dateMetrics(canvas.font());
    // This drawText overload takes the baseline, not the top, so the ascent is added to put the
    // top of the date at 20.
    canvas.drawText(QPoint(TextLeft, rect.top() + 20 + dateMetrics.ascent()), ShortDate(notice.Date()));
    canvas.setFont(RowFont(9));
    canvas.setPen(Qt::black);
    // The row keeps LF CR between lines.
    const QString message =
        QString(notice.MessageText()).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    DrawMessage(canvas, message, QRect(QPoint(TextLeft, rect.top() + 35), QPoint(right, rect.bottom())));
}

} // namespace

QString NoticeTitle(const QString& title)
{
    // The cut comes before the bracket test, so added brackets are on top of the length limit.
    // "Update" becomes "[Update]", while "[Shop] Sale" stays as it is.
    const QString cut = FirstLineEllipsis(title, NoticeTitleMaxLength, true);
    return cut.startsWith(u'[') ? cut : QStringLiteral("[%1]").arg(cut);
}

qint64 NoticeCid(const TJsonValue& element)
{
    return ElementText(element, "cId").toLongLong();
}

// Members the element lacks become empty texts, so a row is made even from an incomplete element.
TVqListItemEx* NewNoticeRow(const TJsonValue& element)
{
    auto notice = std::make_unique<TItemNotice>();
    notice->SetKeyID(ElementText(element, "chatId"));
    notice->SetTitle(NoticeTitle(ElementText(element, "title")));
    notice->SetOwnerId(ElementText(element, "ownerId"));
    notice->SetMessageText(ElementText(element, "message"));
    notice->SetAttachment(ElementText(element, "attachment"));
    notice->SetDate(ElementText(element, "reg_date"));
    return NewRow(std::move(notice), nrtNotice, NoticeRowHeight);
}

TVqListItemEx* NewMoreRow()
{
    // The title is all this row needs: DrawNoticeItem paints it centred.
    auto more = std::make_unique<TItemNotice>();
    more->SetTitle(QStringLiteral("더보기"));
    return NewRow(std::move(more), nrtMore, MoreRowHeight);
}

const TItemNotice* NoticeOf(const QTreeWidgetItem& row)
{
    const auto* listRow = dynamic_cast<const TVqListItemEx*>(&row);
    // The tag must be checked as well as the type, since the "더보기" row also holds a TItemNotice.
    if (!listRow || ListRowTag(row) != nrtNotice)
        return nullptr;
    return dynamic_cast<const TItemNotice*>(listRow->ItemData());
}

bool NoticeRowBefore(const QTreeWidgetItem& left, const QTreeWidgetItem& right)
{
    const int leftTag = ListRowTag(left);
    const int rightTag = ListRowTag(right);
    // nrtNotice is 0 and nrtMore is 1, so the lower tag comes first and the "더보기" row ends up
    // last.
    if (leftTag != rightTag)
        return leftTag < rightTag;
    const TItemNotice* leftNotice = NoticeOf(left);
    const TItemNotice* rightNotice = NoticeOf(right);
    if (!leftNotice || !rightNotice)
        return false;
    // Dates written as "yyyy-MM-dd HH:mm:ss" sort by time when compared as text, since the fields
    // have fixed widths and run from year to second. Equal dates give false both ways, as a sort
    // predicate must.
    return QString::compare(leftNotice->Date(), rightNotice->Date(), Qt::CaseInsensitive) > 0;
}

QString NoticeLinkedRoom(const TItemNotice& notice)
{
    const std::unique_ptr<TVqJSONParser> reader = ParseJsonText(notice.Attachment());
    // The tests run in this order so that members are read only from a parsed object.
    // {"link_action":2,"link_data":{"roomId":"r7"}} gives "r7"; any other link_action gives an
    // empty text.
    if (!reader->HasTree() || !reader->JSON()->IsObject() || reader->GetInt("link_action", 0) != 2)
        return QString();
    return JsonObjectValue(reader->GetJSONObject("link_data"), "roomId");
}

void DrawNoticeItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    // Painting runs inside Qt's event handling, which exceptions must not pass through, so a
    // failure is logged and the row stays partly drawn.
    try {
        const QRect& rect = state.Rect;
        const bool isNotice = ListRowTag(row) == nrtNotice;
        canvas.fillRect(rect, isNotice ? QColor(NoticeGround) : QColor(Qt::white));
        canvas.setPen(QColor(BottomLine));
        canvas.drawLine(rect.bottomLeft(), rect.bottomRight());
        // Ground and bottom line are already drawn, so a row without a notice still looks like
        // part of the list.
        const auto* notice = dynamic_cast<const TItemNotice*>(row.ItemData());
        if (!notice)
            return;
        if (isNotice) {
            DrawNotice(canvas, *notice, rect);
        } else {
            canvas.setFont(RowFont(9));
            canvas.setPen(Qt::black);
            canvas.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, notice->Title());
        }
    } catch (const std::exception& error) {
        Logger().e(QStringLiteral("DrawNoticeItem"), error);
    }
}
