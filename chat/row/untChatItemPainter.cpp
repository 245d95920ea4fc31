/*
 * Paints the rows of a chat list onto a QPainter and slides a row into place when a view jumps to
 * it. The list calls back for an item, the row is laid out for the current width, and its message
 * kind then picks a painter that draws from the row's regions and text cells. The layout has to
 * run first, because the painters take their positions from the regions it fills. The painters
 * also write back to the row: the unread count is refreshed at each paint and the copy link's
 * rectangle is stored in the row's regions. The shake works apart from the painting: a timer moves
 * the row's left offset until it rests at 0.
 */
#include "untChatItemPainter.h"

#include "VqGDIUtil.h"
#include "VqList.h"
#include "VqRGBHSLUtils.h"
#include "VqUtilsGui.h"
#include "untCBListControl.h"
#include "untChatHandler.h"
#include "untChatPacketHandler.h"
#include "untChatTextMeasure.h"
#include "untListPictures.h"
#include "untUiFonts.h"
#include "untVqLogger.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace {

// The canvas's state is the caller's again when a painter ends, also by an exception.
class TCanvasState
{
public:
    explicit TCanvasState(QPainter& canvas) : FCanvas(canvas) { FCanvas.save(); }
    ~TCanvasState() { FCanvas.restore(); }
    // A copy would restore a second time and pop a state that belongs to the caller.
    TCanvasState(const TCanvasState&) = delete;
    TCanvasState& operator=(const TCanvasState&) = delete;

private:
    QPainter& FCanvas;
};

// The colour utilities take red in the low byte.
quint32 colorValue(QRgb color)
{
    // The alpha byte is dropped: 0xFF112233 becomes 0x00332211.
    return quint32(qRed(color)) | (quint32(qGreen(color)) << 8) | (quint32(qBlue(color)) << 16);
}

// A bubble's outline: its fill 15 lightness steps darker on a background near the fill,
// else none (the fill itself).
QRgb bubbleLine(QRgb background, QRgb fill)
{
    return ColorToARGB(ShiftLightnessIfNear(colorValue(background), colorValue(fill), -15));
}

// Texts are placed by their top-left corner, not by their baseline.
void textOut(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(QPointF(x, y + canvas.fontMetrics().ascent()), text);
}

// QColor::fromRgb ignores the alpha byte, so the pen is opaque whatever the constant carries
// there.
void setTextColor(QPainter& canvas, QRgb color)
{
    canvas.setPen(QColor::fromRgb(color));
}

// The font is built anew and not taken from the canvas, so bold or underline left by an earlier
// text does not carry over.
void setCanvasFont(QPainter& canvas, int pointSize, bool underline = false)
{
    QFont font = ChatCanvasFont(pointSize);
    font.setUnderline(underline);
    canvas.setFont(font);
}

int chatFontSize(const TCBChatItem& row)
{
    const TChatRowContext& context = row.Context();
    return context.ChatFontSize ? context.ChatFontSize() : 10;
}

// Without a RoomType hook the type is -1, which showsUnreadCounts lets through, so such rows keep
// their counts.
qint32 roomTypeOf(const TCBChatItem& row)
{
    const TChatRowContext& context = row.Context();
    return context.RoomType ? context.RoomType() : -1;
}

// Channels, Plus ID rooms and the rooms without counts of their own never show counts.
bool showsUnreadCounts(qint32 roomType)
{
    // Types 2 to 5 and 7 to 9 give false; 1, 6, 10 and the -1 of a missing hook give true.
    return !((roomType >= 2 && roomType <= 5) || (roomType >= 7 && roomType <= 9));
}

// The text of cell i: a surrogate pair is drawn by its first cell; line breaks draw nothing.
QRgb bubbleColor(bool own)
{
    return own ? ChatPaintColor::OwnBubble : ChatPaintColor::White;
}

// Own HTML rows draw in the canvas's colour: the sender's colours are dropped.
void clearTextColors(QTextDocument& document)
{
    // This edits the row's own document, not a copy, so the colours stay gone for later paints.
    // The format written back is the fragment's own minus its foreground, which keeps bold, size
    // and links; fragments without a foreground are passed over and cause no document change.
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            format.clearForeground();
            cursor.setPosition(fragment.position());
            // KeepAnchor turns the move into a selection of the whole fragment; without it
            // setCharFormat would not reach the existing text.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void drawHtml(QTextDocument& document, QPainter& canvas, const QRect& box)
{
    const TCanvasState state(canvas);
    // After the shift the document's origin is the box's corner, so the clip below is given from
    // 0,0. IntersectClip keeps a clip the caller had set, and the palette colour applies to text
    // that has no foreground of its own.
    canvas.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor::fromRgb(ChatPaintColor::Black));
    context.clip = QRectF(0, 0, box.width(), box.height());
    canvas.setClipRect(context.clip, Qt::IntersectClip);
    document.documentLayout()->draw(&canvas, context);
}

// A PNG file once decoded stays in the pixmap cache: emoticon files do not change.
QPixmap pngFile(const QString& fileName)
{
    // QPixmapCache is shared by the whole application, so the prefix keeps a bare file name from
    // meeting another user's key. The cache may drop an entry at any time; the file is then
    // decoded again.
    const QString key = QStringLiteral("qirra.chatpng/") + fileName;
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap::fromImage(QImage(fileName, "PNG"));
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

// "YYYY-MM-DD" with an optional time after it, as the view's date format reads it.
std::optional<QDate> readChatDate(const QString& text)
{
    // Groups 1 to 3 are the date; a time must have a proper form but is not used. "2024-3-5 09:07"
    // reads as 5 March 2024, while "2024-03-05 09" does not match because the minutes are missing.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:\\s+\\d{1,2}:\\d{1,2}(?::\\d{1,2}(?:[.:]\\d{"
                       "1,3})?)?)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern checks digits, not the calendar: "2024-02-30" matches and is turned away here.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

// Levels other than 1 and 2 give 10, the same size chatFontSize uses when the context has no hook.
int GetChatFontSize(qint32 fontLevel)
{
    switch (fontLevel) {
    case 1:
        return 11;
    case 2:
        return 12;
    default:
        return 10;
    }
}

// Callers pass point sizes, such as 8 for the footer; the conversion to pixels happens here, so a
// size must not be converted beforehand.
QFont ChatCanvasFont(int pointSize)
{
    return KoreanFont(ChatCanvasPixelSize(pointSize));
}

// ---- The draw dispatch ----

void TChatItemPainter::BindList(TCBListControl& list)
{
    // The callback holds this painter by pointer, so the painter must stay alive for as long as
    // the list may draw.
    list.SetOnItemDraw(
        [this](TCBListItem& item, QPainter& canvas) { ChatListControlItemDraw(item, canvas); });
    // The footer swaps the unread count for the copy link by the row's mouse status, so a row has
    // to be repainted when the pointer enters or leaves. The list is the context object, which
    // ends these connections with it; a second BindList on the same list would connect them twice.
    QObject::connect(&list, &TCBListControl::OnMouseEnter, &list,
                     [](TCBListItem* item) { item->Invalidate(); });
    QObject::connect(&list, &TCBListControl::OnMouseLeave, &list,
                     [](TCBListItem* item) { item->Invalidate(); });
}

// Items that are not chat rows are left unpainted. Exceptions end here with a log entry, since
// they must not travel through Qt's event handling, and the remaining rows can still be drawn. The
// state guard stands outside the try block, so the canvas is restored after a failure too.
void TChatItemPainter::ChatListControlItemDraw(TCBListItem& item, QPainter& canvas)
{
    auto* row = dynamic_cast<TCBChatItem*>(&item);
    if (!row)
        return;
    const TCanvasState state(canvas);
    try {
        drawRow(*row, canvas);
    } catch (const std::exception& error) {
        Logger().d(
            QStringLiteral("Chat row %1 not painted: %2")
                .arg(row->ChatData() ? row->ChatData()->ChatID : QString(), QString::fromUtf8(error.what())));
    } catch (...) {
        Logger().d(QStringLiteral("Chat row %1 not painted")
                       .arg(row->ChatData() ? row->ChatData()->ChatID : QString()));
    }
}

void TChatItemPainter::drawRow(TCBChatItem& row, QPainter& canvas)
{
    // The system-line painters set a colour but no font of their own, so they draw in the font
    // chosen here.
    setCanvasFont(canvas, chatFontSize(row));
    setTextColor(canvas, ChatPaintColor::GrayText);
    canvas.setBrush(Qt::NoBrush);
    // The regions are valid only after this call. It returns at once when width and scale are
    // those of the last layout, which keeps repeated paints cheap.
    row.CalcRect();
    const TChatData* data = row.ChatData();
    if (!data)
        return;
    TChatRowState& state = row.State();
    // The count is read again at each paint because it can change without a new layout. In rooms
    // without counts it is forced to 0; where counts are shown but the row has no store, the value
    // the view set stays.
    if (!showsUnreadCounts(roomTypeOf(row)))
        state.UnreadCount = 0;
    else if (state.ChatHandler)
        state.UnreadCount = state.ChatHandler->UnreadCount(data->cId, data->SenderId);

    switch (data->MessageKind()) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
    case 19:
    case 20:
    case 23:
    case 24:
        if (row.IsOwnRow())
            DrawMyChatItem(row, canvas);
        else
            DrawOtherChatItem(row, canvas);
        break;
    // This kind is drawn by the context's hook alone; without the hook the row stays blank apart
    // from a search highlight.
    case 12:
        if (FContext.DrawStockSignal)
            FContext.DrawStockSignal(row, canvas);
        break;
    case 21:
        DrawChannelMessage(row, canvas);
        break;
    case 22:
        DrawReplyMessage(row, canvas);
        break;
    case 51:
        DrawInviteLine(row, canvas);
        break;
    case 52:
        DrawLeaveLine(row, canvas);
        break;
    case 53:
        DrawEntryLine(row, canvas);
        break;
    case 54:
        DrawDateLine(row, canvas);
        break;
    case 55:
        DrawNoticeLine(row, canvas);
        break;
    default:
        break;
    }

    // This runs last so that the shade lies over the finished row. The test for an empty ChatID
    // keeps rows without an id from matching an empty search hit.
    if (FContext.SearchHit && !data->ChatID.isEmpty() && FContext.SearchHit() == data->ChatID)
        DrawSearchHighlight(row, canvas);
}

// ---- Ordinary rows ----

void TChatItemPainter::DrawMyChatItem(TCBChatItem& row, QPainter& canvas)
{
    setTextColor(canvas, ChatPaintColor::Black);
    // The body is painted while the arguments are evaluated, so before the footer, and its return
    // value shifts the footer's copy link.
    DrawFooter(row, canvas, true, drawMessageBody(row, canvas, true));
}

void TChatItemPainter::DrawOtherChatItem(TCBChatItem& row, QPainter& canvas)
{
    DrawSenderPhoto(row, canvas);
    DrawSenderName(row, canvas);
    setCanvasFont(canvas, chatFontSize(row));
    DrawFooter(row, canvas, false, drawMessageBody(row, canvas, false));
}

// The message itself on either side; the copy link's offset comes back (notes move it).
int TChatItemPainter::drawMessageBody(TCBChatItem& row, QPainter& canvas, bool own)
{
    const TChatData& data = *row.ChatData();
    switch (data.MessageKind()) {
    case 0:
    case 11:
    case 20:
        drawTextBody(row, canvas, own);
        break;
    case 1:
        drawEmoticonBody(row, canvas, own);
        break;
    case 2:
        DrawPictureArea(row, canvas);
        break;
    case 3:
    case 4:
        if (!row.State().Attachment.isEmpty())
            DrawFileBox(row, canvas, own);
        break;
    // Buttons and cards come only from others (services); the user's own show their footer alone.
    case 19:
        if (!own)
            DrawButtonMessage(row, canvas);
        break;
    case 23:
        if (!own)
            DrawCardMessage(row, canvas);
        break;
    case 24:
        DrawNoteMessage(row, canvas);
        // A note moves the copy link 20 pixels further away from the bubble, to the left in an own
        // row and to the right in another's.
        return own ? -20 : 20;
    default:
        break;
    }
    return 0;
}

// The bubble goes down first because text, view-all link and preview lie on it. An HTML message
// whose document is missing is drawn from the text cells instead. A preview takes precedence over
// the link notice, so the two do not appear together.
void TChatItemPainter::drawTextBody(TCBChatItem& row, QPainter& canvas, bool own)
{
    const TChatData& data = *row.ChatData();
    if (row.State().MessageText.isEmpty())
        return;
    drawBubble(canvas, own, row.Rects(ChatRegion::Bubble));
    QTextDocument* html = data.IsHtml() ? row.HtmlDoc() : nullptr;
    if (html) {
        if (own)
            clearTextColors(*html);
        drawHtml(*html, canvas, row.Rects(ChatRegion::Text));
    } else {
        DrawTextCells(row, canvas, {own, !own, bubbleColor(own)});
    }
    if (row.State().UseDetail)
        DrawDetailLink(row, canvas, own);
    if (row.SiteInfo().IsSite)
        DrawSitePreview(row, canvas);
    else if (row.SiteInfo().NoGrantSite)
        DrawLinkNotice(row, canvas);
}

// The emoticon does not depend on the text: a message without text shows the picture alone, with
// no bubble.
void TChatItemPainter::drawEmoticonBody(TCBChatItem& row, QPainter& canvas, bool own)
{
    drawEmoticon(row, canvas);
    if (row.State().MessageText.isEmpty())
        return;
    drawBubble(canvas, own, row.Rects(ChatRegion::Bubble));
    DrawTextCells(row, canvas, {own, false, bubbleColor(own)});
    if (row.State().UseDetail)
        DrawDetailLink(row, canvas, own);
    if (row.SiteInfo().IsSite)
        DrawSitePreview(row, canvas);
    else if (own && row.SiteInfo().NoGrantSite)
        DrawLinkNotice(row, canvas);
}

// A PNG is scaled into the emoticon region and comes from the pixmap cache. A GIF is handed to the
// context's hook with its file name, and without that hook nothing is drawn, as with other
// suffixes or a missing file.
void TChatItemPainter::drawEmoticon(TCBChatItem& row, QPainter& canvas)
{
    const QString file = FContext.EmoticonFile ? FContext.EmoticonFile(*row.ChatData()) : QString();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    const QString extension = QFileInfo(file).suffix();
    if (extension == u"png") {
        const TCanvasState state(canvas);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawPixmap(row.Rects(ChatRegion::Emoticon), pngFile(file));
    } else if (extension == u"gif" && FContext.DrawGif) {
        FContext.DrawGif(row, canvas, file);
    }
}

// ---- Bubbles ----

void TChatItemPainter::drawBubble(QPainter& canvas, bool own, const QRect& rect) const
{
    if (own)
        DrawMyBubble(canvas, rect);
    else
        DrawOtherBubble(canvas, rect);
}

void TChatItemPainter::DrawMyBubble(QPainter& canvas, const QRect& rect) const
{
    // The visible shape is smaller than the region, with the wider margin on the right. A region
    // at 100,10 of 200 x 50 gives edges 102, 13, 290 and 57, a shape of 188 x 44. Text is placed
    // by its own region, so changing these margins does not move it.
    const QRect shape = RectOfEdges(rect.x() + 2, rect.y() + 3, RightOf(rect) - 10, BottomOf(rect) - 3);
    TCornerRadii radii;
    radii.TopLeft = 5;
    radii.TopRight = 5;
    radii.BottomLeft = 5;
    DrawRoundRect(canvas, shape, radii, bubbleColor(true), bubbleLine(FContext.Color, bubbleColor(true)));
}

void TChatItemPainter::DrawOtherBubble(QPainter& canvas, const QRect& rect) const
{
    // The margins are mirrored from the own bubble, with the wider one on the left: a region at
    // 100,10 of 200 x 50 gives edges 108, 13, 297 and 57.
    const QRect shape = RectOfEdges(rect.x() + 8, rect.y() + 3, RightOf(rect) - 3, BottomOf(rect) - 3);
    TCornerRadii radii;
    radii.TopRight = 5;
    radii.BottomLeft = 5;
    radii.BottomRight = 5;
    DrawRoundRect(canvas, shape, radii, bubbleColor(false), bubbleLine(FContext.Color, bubbleColor(false)));
}

// ---- Pieces of the rows ----

void TChatItemPainter::DrawTextCells(const TCBChatItem& row, QPainter& canvas, TChatCellRules rules) const
{
    const TChatList& cells = row.TextList();
    // The flags are packed into one number, Own in bit 0 and KeywordBack in bit 1, so KeywordBack
    // alone gives 2. Draw cannot look into the callback: this number and Ground are all it learns
    // of the rules, so a new rule that changes the look of cells needs a bit here.
    const quint64 colourRules = quint64(rules.Own) | quint64(rules.KeywordBack) << 1;
    FTextPictures.Draw(
        cells, canvas, row.Rects(ChatRegion::Text).topLeft(), colourRules, rules.Ground,
        [&cells, rules](QPainter& target, QPoint origin) { drawCells(cells, target, origin, rules); });
}

// Cell rectangles are relative to the text, and origin moves them onto the canvas. The font found
// on the canvas is the base for the plain text, so the caller must set it first.
void TChatItemPainter::drawCells(const TChatList& cells, QPainter& canvas, QPoint origin,
                                 TChatCellRules rules)
{
    // The selection backgrounds are filled in a pass of their own; filled along with the text, a
    // cell's background could cut off a glyph that reaches over from the cell before it.
    for (const TChar& cell : cells) {
        if (cell.Selected())
            canvas.fillRect(cell.Rect().translated(origin), QColor::fromRgb(ChatPaintColor::SelectedBack));
    }
    canvas.setBrush(Qt::NoBrush);
    const QFont normal = canvas.font();
    for (int i = 0; i < cells.Count(); ++i) {
        const TChar& cell = cells[i];
        const QString text = cells.CellText(i);
        if (text.isEmpty())
            continue;
        const bool selected = cell.Selected();
        QRgb color = selected ? ChatPaintColor::White : ChatPaintColor::Black;
        QFont font = normal;
        // The first matching mark wins, so a cell that is both a link and a stock name is painted
        // as a link. Selection overrides the colour with white but leaves underline and bold. A
        // user tag is bold on both sides, yet takes the link colour only in own rows.
        if (cell.IsLink()) {
            font.setUnderline(true);
            color = selected ? color : ChatPaintColor::Link;
        } else if (cell.IsUserTag()) {
            font.setBold(true);
            font.setUnderline(true);
            color = selected || !rules.Own ? color : ChatPaintColor::Link;
        } else if (cell.IsStock()) {
            font.setUnderline(true);
            color = selected ? color : ChatPaintColor::Stock;
        } else if (cell.IsURL()) {
            font.setUnderline(true);
            color = selected ? color : ChatPaintColor::Link;
        }
        // Neighbouring cells mostly share a font, so it is set only when it differs from the
        // current one.
        if (canvas.font() != font)
            canvas.setFont(font);
        setTextColor(canvas, color);
        const QPoint at = cell.Rect().topLeft() + origin;
        // This must come after the font is set, because the box is measured with it, and before
        // the text, which it would otherwise cover. Selected cells are left out so that their
        // selection background stays visible.
        if (rules.KeywordBack && cell.IsKeyword() && !selected) {
            const QFontMetrics metrics = canvas.fontMetrics();
            canvas.fillRect(QRect(at, QSize(metrics.horizontalAdvance(text), metrics.height())),
                            QColor::fromRgb(ChatPaintColor::KeywordBack));
        }
        textOut(canvas, at.x(), at.y(), text);
    }
    canvas.setFont(normal);
}

void TChatItemPainter::DrawDetailLink(const TCBChatItem& row, QPainter& canvas, bool own) const
{
    const QRect& box = row.Rects(ChatRegion::Detail);
    setCanvasFont(canvas, chatFontSize(row));
    // Centres the line in the box: at y 100 with height 40 and a font height of 16, the text
    // starts at 112.
    const int top = box.y() + (box.height() - canvas.fontMetrics().height()) / 2;
    setTextColor(canvas, own ? ChatPaintColor::Black : ChatPaintColor::Time);
    textOut(canvas, box.x() + (own ? 15 : 17), top, QStringLiteral("전체보기"));
    DrawChatPicture(
        canvas, own ? QStringLiteral("right_text_detail_arrow") : QStringLiteral("left_text_detail_arrow"),
        RightOf(box) - 35, box.y() + 17);
}

// A missing hook or a null picture draws nothing, so callers need not check whether the picture
// exists.
void TChatItemPainter::DrawChatPicture(QPainter& canvas, const QString& name, int x, int y) const
{
    const QImage picture = FContext.ChatPicture ? FContext.ChatPicture(name) : QImage();
    if (!picture.isNull())
        canvas.drawImage(QPoint(x, y), picture);
}

// The text tested is the row state's, as the layout left it, not the message's. Emoticons,
// pictures and files (kinds 1 to 4) offer no copy link even when they carry text.
bool TChatItemPainter::CanCopyMessage(const TCBChatItem& row)
{
    const TChatData* data = row.ChatData();
    if (!data || row.State().MessageText.isEmpty())
        return false;
    switch (data->MessageKind()) {
    case 0:
    case 5:
    case 11:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 60:
        return true;
    default:
        return false;
    }
}

void TChatItemPainter::DrawFooter(TCBChatItem& row, QPainter& canvas, bool own, int copyOffset) const
{
    canvas.setBrush(Qt::NoBrush);
    setCanvasFont(canvas, 8);
    setTextColor(canvas, ChatPaintColor::Time);
    const QRect& time = row.Rects(ChatRegion::Time);
    FTextPictures.DrawLabel(canvas, time.topLeft(), row.State().DateStr);
    // The copy link takes the place of the unread count while the pointer is on the row. Its
    // rectangle is written into the row's Copy region, where it can be found after painting.
    if (row.MouseStatus() == msEnter && CanCopyMessage(row)) {
        const QRect& bubble = row.Rects(ChatRegion::Bubble);
        QRect& copy = row.RectArray()[ChatRegion::Copy].Rect;
        // The link is 25 wide. An own bubble at x 200 puts it at 175, touching the bubble, or at
        // 155 with a note's offset of -20. Another's bubble ending at 300 puts it at 303, or at
        // 323 with the offset of 20.
        const int left = own ? bubble.x() + copyOffset - 25 : RightOf(bubble) + copyOffset + 3;
        copy = QRect(left, bubble.y() + 5, 25, 15);
        setCanvasFont(canvas, 8, true);
        FTextPictures.DrawLabel(canvas, copy.topLeft(), QStringLiteral("복사"));
        setCanvasFont(canvas, 8);
    } else if (row.State().UnreadCount > 0) {
        const QRect& count = row.Rects(ChatRegion::Unread);
        setTextColor(canvas, ChatPaintColor::Unread);
        FTextPictures.DrawLabel(canvas, count.topLeft(), QString::number(row.State().UnreadCount));
    }
}

void TChatItemPainter::DrawSenderPhoto(const TCBChatItem& row, QPainter& canvas) const
{
    const TChatData& data = *row.ChatData();
    const QRect& box = row.Rects(ChatRegion::Photo);
    const qint32 roomType = roomTypeOf(row);
    // Room types 2, 3 and 7 ask for the photo by sender and room; the others pass an empty room id
    // and ask by sender alone.
    const QString roomId = roomType == 2 || roomType == 3 || roomType == 7 ? data.RoomId : QString();
    const QImage photo = FContext.UserPhoto ? FContext.UserPhoto(data.SenderId, roomId) : QImage();
    const TCanvasState state(canvas);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only a photo from the hook goes through the mask; the default image is drawn as it is. With
    // neither, the box stays empty.
    if (!photo.isNull())
        canvas.drawPixmap(box, MaskedPhoto(photo, FContext.ProfileMask));
    else if (!FContext.ProfileImage.isNull())
        canvas.drawImage(box, FContext.ProfileImage);
}

// The name comes from the directory lookup if there is a directory, else from the message itself.
// If that is empty, the room's store is asked, so the result can still be empty for a row without
// a store.
QString TChatItemPainter::SenderDisplayName(const TCBChatItem& row) const
{
    const TChatData& data = *row.ChatData();
    QString name = FContext.Directory ? GetRoomUserDisplayName(roomTypeOf(row), data.SenderId,
                                                               data.SenderName, FContext.Directory)
                                      : data.SenderName;
    if (name.isEmpty() && row.State().ChatHandler)
        name = row.State().ChatHandler->GetUserName(data.SenderId);
    return name;
}

void TChatItemPainter::DrawSenderName(const TCBChatItem& row, QPainter& canvas) const
{
    const TChatData& data = *row.ChatData();
    QString name = SenderDisplayName(row);
    if (static_cast<qint32>(data.IsStaffMsg) >= 1) {
        // When the room is not in the list its owner is unknown, and the sender gets the staff
        // prefix instead of the owner's.
        const TVqStringItem* room = FContext.Rooms ? FContext.Rooms->RoomEntry(data.RoomId) : nullptr;
        const bool owner = room && room->GetValues(u"ownerId") == data.SenderId;
        name.prepend(owner ? QStringLiteral("방장·") : QStringLiteral("스탭·"));
    }
    setCanvasFont(canvas, chatFontSize(row));
    setTextColor(canvas, ChatPaintColor::Black);
    FTextPictures.DrawLabel(canvas, QPoint(RightOf(row.Rects(ChatRegion::Photo)) + 10, 1), name);
}

// ---- System lines ----

void TChatItemPainter::drawCentredLine(const TCBChatItem& row, QPainter& canvas, QRgb color, int height) const
{
    // VWidth is the right edge here, not the width: in a row 400 wide the text is centred between
    // 15 and 400. Long text wraps and starts at the top, so the height does not shift it.
    setTextColor(canvas, color);
    canvas.drawText(RectOfEdges(15, 2, row.VWidth(), 2 + height),
                    Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, row.State().MessageTextEx);
}

void TChatItemPainter::DrawInviteLine(TCBChatItem& row, QPainter& canvas) const
{
    // The height follows the laid-out text because this line may wrap; the leave line uses a fixed
    // 21 instead.
    drawCentredLine(row, canvas, ChatPaintColor::Invite, row.Rects(ChatRegion::Text).height() + 5);
}

void TChatItemPainter::DrawLeaveLine(TCBChatItem& row, QPainter& canvas) const
{
    drawCentredLine(row, canvas, ChatPaintColor::Time, 21);
}

void TChatItemPainter::DrawEntryLine(TCBChatItem& row, QPainter& canvas) const
{
    drawCentredLine(row, canvas, ChatPaintColor::Time, row.Rects(ChatRegion::Text).height() + 5);
}

void TChatItemPainter::drawPillLine(const TCBChatItem& row, QPainter& canvas, const QString& text, QRgb fill,
                                    int top, int height) const
{
    // The pill starts as the full band and shrinks when the text is narrower. With VWidth 415 and
    // a text of 100, a is 400, so the pill runs from 150 to 280 and its middle, 215, is also the
    // middle of the band from 15 to 415. The 30 extra pixels leave 15 on either side of the text.
    QRect pill = RectOfEdges(15, top, row.VWidth(), top + height);
    const int w = canvas.fontMetrics().horizontalAdvance(text);
    const int a = row.VWidth() - 15;
    if (w < a) {
        pill.moveLeft((a - w) / 2);
        pill.setWidth(w + 30);
    }
    FillRoundRect(canvas, pill, TCornerRadii::Uniform(pill.height() / 2), fill);
    // setTop moves the top edge alone, so the text is centred slightly lower than the pill; this
    // has to follow the fill, or the pill would shrink too.
    pill.setTop(pill.top() + 2);
    setTextColor(canvas, ChatPaintColor::Black);
    canvas.drawText(pill, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// A date that does not read shows today's date. The fixed Korean locale keeps the weekday name
// independent of the system's language: "2024-03-05" gives "2024년 3월 5일 화요일".
QString TChatItemPainter::DateLineText(const QString& chatDate)
{
    const QDate date = readChatDate(chatDate).value_or(QDate::currentDate());
    static const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    return korean.toString(date, QStringLiteral("yyyy년 M월 d일 dddd"));
}

void TChatItemPainter::DrawDateLine(TCBChatItem& row, QPainter& canvas) const
{
    drawPillLine(row, canvas, DateLineText(row.ChatData()->ChatDate), ChatPaintColor::White, 2,
                 row.Rects(ChatRegion::Area).height() + 8);
}

void TChatItemPainter::DrawNoticeLine(TCBChatItem& row, QPainter& canvas) const
{
    drawPillLine(row, canvas, row.State().MessageTextEx, ChatPaintColor::OwnBubble, 5,
                 row.Rects(ChatRegion::Text).height() + 10);
}

void TChatItemPainter::DrawSearchHighlight(TCBChatItem& row, QPainter& canvas) const
{
    const QRect& area = row.Rects(ChatRegion::Area);
    // A row whose layout set no area has nothing to shade, and an image of empty size would be
    // null.
    if (area.isEmpty())
        return;
    QImage shade(area.size(), QImage::Format_RGB32);
    shade.fill(Qt::black);
    DrawBitmapAlpha(shade, canvas, area.x(), area.y(), 70);
}

// ---- Shake of a jumped-to row ----

TChatRowShake::TChatRowShake()
{
    FTimerChatAni.setInterval(Interval);
    QObject::connect(&FTimerChatAni, &QTimer::timeout, &FTimerChatAni, [this] { TimerChatAniTimer(); });
}

// A shake still running is ended first, which puts its row back at offset 0. The new row is not
// moved here; the first timer tick does that.
void TChatRowShake::Start(TCBChatItem& row)
{
    Stop();
    FAniOrgMsg = &row;
    FAniOrgMsgPhase = 0;
    const TChatData* data = row.ChatData();
    const int kind = data ? data->MessageKind() : -1;
    // Others' rows, and kinds 12 and 21 whoever sent them, slide in from the right with a positive
    // offset; the remaining own rows come from the left with a negative one.
    FFromRight = !row.IsOwnRow() || kind == 12 || kind == 21;
    FTag = FFromRight ? 40 : -40;
    FRowWatch = QObject::connect(&row.List(), &TCBListControl::OnItemDelete, &FTimerChatAni,
                                 [this](TCBListItem* item) {
                                     // The pointer is cleared before Stop, since Stop would
                                     // otherwise move a row that is being deleted.
                                     if (item == FAniOrgMsg) {
                                         FAniOrgMsg = nullptr;
                                         Stop();
                                     }
                                 });
    FTimerChatAni.start();
}

// It also works with no shake running: the offset is reset only while a row is held, and
// disconnecting an empty connection has no effect.
void TChatRowShake::Stop()
{
    FTimerChatAni.stop();
    QObject::disconnect(FRowWatch);
    if (FAniOrgMsg)
        FAniOrgMsg->SetVLeft(0);
    FAniOrgMsg = nullptr;
}

// An exception must not leave a timer callback, so it is logged here. The timer keeps running and
// the next tick tries again.
void TChatRowShake::TimerChatAniTimer()
{
    try {
        step();
    } catch (const std::exception& error) {
        Logger().d(QStringLiteral("Row shake step failed: ") + QString::fromUtf8(error.what()));
    }
}

// The first phase goes 40, 37 and so on down to 1; the next value, -2, has passed 0, so the row
// jumps back to 10. The second phase goes down by 1, reaches 0 and stops at -1 without applying
// it, which leaves the row at exactly 0. A second-phase step of 3 would leave it at 1. From the
// left the same happens with the signs reversed.
void TChatRowShake::step()
{
    if (!FAniOrgMsg) {
        FTimerChatAni.stop();
        return;
    }
    const int stepSize = FAniOrgMsgPhase == 0 ? 3 : 1;
    FTag += FFromRight ? -stepSize : stepSize;
    const bool passed = FFromRight ? FTag < 0 : FTag > 0;
    if (!passed) {
        FAniOrgMsg->SetVLeft(FTag);
        return;
    }
    ++FAniOrgMsgPhase;
    if (FAniOrgMsgPhase == 1) {
        FTag = FFromRight ? 10 : -10;
        FAniOrgMsg->SetVLeft(FTag);
    } else {
        FTimerChatAni.stop();
    }
}
