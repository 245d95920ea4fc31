/*
 * Paints the rows of the user, member and chat room lists, along with their scroll bars. Each of
 * the three row entry points asks ListRowTag whether a row is a header or an entry, then runs the
 * matching painter inside guarded, which logs exceptions. Painters read the item data hung on the
 * row and write back where the photo and the buttons landed, so those rectangles are only as fresh
 * as the last paint. Fonts, line heights and laid out texts sit in function-local statics without
 * locks, which ties painting to one thread. When a photo arrives later, RepaintRowsOnPhotoArrival
 * repeats the key rules of the painters to find the visible rows to refresh.
 */
#include "untListPainting.h"

#include "VqGDIUtil.h"
#include "untListPictures.h"
#include "untPhotoControl.h"
#include "untProperties.h"
#include "untQirraApplication.h"
#include "untSharedRoutines.h"
#include "untTypes.h"
#include "untUiFonts.h"
#include "untVqLogger.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStaticText>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// These are QRgb values with red in the high colour byte. Colours read from a button's values have
// blue there instead and must go through ColorToARGB before they are mixed with these.
constexpr QRgb White = qRgb(0xFF, 0xFF, 0xFF);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb SelectedFill = qRgb(0xEE, 0xEE, 0xEE);
constexpr QRgb HoverFill = qRgb(0xF5, 0xF5, 0xF5);
constexpr QRgb BlinkFill = qRgb(0xC7, 0xD2, 0xFF);
constexpr QRgb RowText = qRgb(0x33, 0x33, 0x33);
constexpr QRgb SecondLineText = qRgb(0x73, 0x73, 0x73);
constexpr QRgb HeaderText = qRgb(0x5D, 0x5D, 0x5D);
constexpr QRgb HeaderLine = qRgb(0xF2, 0xF2, 0xF2);
constexpr QRgb HeaderButtonFill = qRgb(0x46, 0x58, 0x82);
constexpr QRgb HeaderButtonText = qRgb(0x66, 0x66, 0x66);
constexpr QRgb StockHeaderButtonText = qRgb(0x99, 0x99, 0x99);
constexpr QRgb ButtonBorder = qRgb(0xD5, 0xD5, 0xD5);
constexpr QRgb RoomDetailText = qRgb(0x7A, 0x7A, 0x7A);
constexpr QRgb RoomTimeText = qRgb(0xBA, 0xBA, 0xBA);
constexpr QRgb ScrollPartColor = qRgb(0xDD, 0xDD, 0xDD);
constexpr quint32 DefaultRoomButtonColor = 255; // red, as a 0x00BBGGRR value

// Indexes of ImglProfile, ImglProfileMask and ImglIcon.
enum TProfilePicture
{
    ppProfile20 = 0,
    ppProfile42 = 1,
    ppProfile48 = 2,
    ppChannel42 = 7,
    ppStock42 = 10,
    ppGroupNote42 = 13,
    ppChannel20 = 19,
    ppChatbot40 = 22
};

// A mask has to be paired with a default picture of the same pixel size, as in pmMask42 with
// ppProfile42.
enum TProfileMask
{
    pmMask20 = 0,
    pmMask42 = 3,
    pmMask48 = 4
};

enum TListIcon
{
    liAlarmOff = 0,
    liAnchor = 1,
    liGroupCollapse = 4,
    liGroupExpand = 5,
    liOwnMark = 7,
    liBadge = 8,
    liBadgeDouble = 9,
    liChannel = 11,
    liMyChat = 12
};

// Row tags as ListRowTag returns them. Their ranges matter: user and member lists treat tags above
// 4 as entries, while the room list treats 1 to 8 as headers, so 10 and 20 are entries and 6 is a
// header.
constexpr int TagOwnRow = 10;
constexpr int TagRoom = 20;
constexpr int TagStockHeader = 6;
constexpr int ButtonSlotHeight = 30;

// The fonts of the rows: sizes 8, 9 and 10 of the system at 96 dots per inch.
enum TRowFont
{
    rfSmall,
    rfNormal,
    rfNormalBold,
    rfName,
    rfBadge
};

// The enum value is the index into the array, so the order of TRowFont and of the initializer must
// stay the same. The fonts are built on the first call, in pixels: 9 points at 96 dots per inch is
// 9 * 96 / 72 = 12.
const QFont& fontOf(TRowFont font)
{
    static const std::array<QFont, 5> fonts = [] {
        QFont badge(QStringLiteral("Arial"));
        badge.setPixelSize(12);
        badge.setBold(true);
        return std::array<QFont, 5>{KoreanFont(11), KoreanFont(12), KoreanFont(12, true),
                                    KoreanFont(13, true), badge};
    }();
    return fonts[font];
}

int lineHeight(TRowFont font)
{
    // Zero marks a font not measured yet. The array needs one slot for each TRowFont value, like
    // the one in fontOf.
    static std::array<int, 5> heights = {};
    if (heights[font] == 0)
        heights[font] = QFontMetrics(fontOf(font)).height();
    return heights[font];
}

// What a text looks like on screen: one line cut to a width (0: whole), or up
// to Wrap wrapped lines.
struct TTextKey
{
    // Font holds a TRowFont value. Width 0 means the text is not cut, and Wrap 0 means a single
    // line.
    QString Text;
    int Font;
    int Width;
    int Wrap;

    bool operator==(const TTextKey&) const = default;
};

// Lives in the same namespace as TTextKey so that QHash finds it by argument lookup. A new field
// joins the defaulted comparison by itself; leaving it out of the hash would only cost collisions.
size_t qHash(const TTextKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.Text, key.Font, key.Width, key.Wrap);
}

// Lets QTextLayout find the line breaks and copies out each piece; the last permitted line takes
// the whole rest of the text and is shortened to the width.
QStringList wrapLines(QString text, const QFont& font, int width, int maxLines)
{
    text.remove(u'\r');
    // QTextLayout breaks at the line separator character, not at a newline. The swap is one
    // character for one, and it is made before the layout is built, so positions in the layout are
    // also positions in text.
    text.replace(u'\n', QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = lines.size() == maxLines - 1;
        // The last line reads to the end of the text, so that elidedText sees what did not fit.
        // With maxLines 2, "a\nb\nc" gives "a" and "b c"; the second is cut with an ellipsis only
        // if it is wider than width.
        QString piece = text.mid(line.textStart(), last ? -1 : line.textLength());
        // The last piece can span several paragraphs, and a separator left in it would break the
        // line again when drawn.
        piece.replace(QChar::LineSeparator, u' ');
        const bool more = line.textStart() + line.textLength() < text.size();
        lines.append((last && more ? metrics.elidedText(piece, Qt::ElideRight, width) : piece).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Texts are laid out once and kept: shaping Korean costs several microseconds a
// line, and rows are painted again on every scroll and hover.
const QList<QStaticText>& laidOut(const QString& text, TRowFont font, int width, int wrap = 0)
{
    static QHash<TTextKey, QList<QStaticText>> cache;
    constexpr qsizetype MaxCachedTexts = 4096;
    const TTextKey key{text, font, width, wrap};
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    // The cache is emptied as a whole once it is full. This, and the moving of values when the
    // hash grows, can invalidate references returned earlier, so a caller must finish with one
    // result before it asks for the next.
    if (cache.size() >= MaxCachedTexts)
        cache.clear();
    const QFont& shape = fontOf(font);
    QStringList shown;
    // Without wrapping exactly one line is stored, even for an empty text. That is what lets
    // textWidth and drawText call first() without checking.
    if (wrap > 0)
        shown = wrapLines(text, shape, width, wrap);
    else
        shown.append(width > 0 ? QFontMetrics(shape).elidedText(text, Qt::ElideRight, width) : text);
    QList<QStaticText> lines;
    for (const QString& piece : shown) {
        QStaticText line(piece);
        // The default format guesses, and would render a name or message that looks like HTML as
        // rich text.
        line.setTextFormat(Qt::PlainText);
        // Prepared for the font that setTextLook later puts on the canvas; drawing with a
        // different font would make Qt lay the text out again.
        line.prepare(QTransform(), shape);
        lines.append(line);
    }
    return *cache.insert(key, lines);
}

// Measures through the same cache that drawing uses, so a caption that is measured and then drawn
// whole is shaped once. Rounded up so that a box of this width is never narrower than the text.
int textWidth(const QString& text, TRowFont font)
{
    return qCeil(laidOut(text, font, 0).first().size().width());
}

void setTextLook(QPainter& canvas, TRowFont font, QRgb color)
{
    canvas.setFont(fontOf(font));
    canvas.setPen(QColor(color));
    canvas.setBrush(Qt::NoBrush);
}

// One line aligned in the box, cut with an ellipsis to the box's width unless whole.
void drawText(QPainter& canvas, TRowFont font, QRgb color, const QRect& box, const QString& text,
              Qt::Alignment alignment, bool whole = false)
{
    // The width check is needed because laidOut takes width 0 as "do not cut": a box squeezed to
    // nothing would otherwise show the full text across its neighbours.
    if (text.isEmpty() || box.width() <= 0)
        return;
    setTextLook(canvas, font, color);
    const QStaticText& line = laidOut(text, font, whole ? 0 : box.width()).first();
    const QSizeF size = line.size();
    QPointF at(box.x(), box.y());
    // Without a matching flag the text stays at the left or top edge. For a box 100 wide and a
    // text 60 wide, right alignment shifts it by 40 and centring by 20. AlignCenter carries both
    // the horizontal and the vertical flag.
    if (alignment.testFlag(Qt::AlignRight))
        at.rx() += box.width() - size.width();
    else if (alignment.testFlag(Qt::AlignHCenter))
        at.rx() += (box.width() - size.width()) / 2;
    if (alignment.testFlag(Qt::AlignVCenter))
        at.ry() += (box.height() - size.height()) / 2;
    canvas.drawStaticText(at, line);
}

// As many wrapped lines as the box holds, the last one ending in an ellipsis when text is left.
void drawWrappedText(QPainter& canvas, TRowFont font, QRgb color, const QRect& box, const QString& text)
{
    const int spacing = QFontMetrics(fontOf(font)).lineSpacing();
    setTextLook(canvas, font, color);
    // Only whole lines are counted, but at least one: a box 30 high with a spacing of 14 gets two
    // lines, and a box 10 high still gets one.
    const QList<QStaticText>& lines = laidOut(text, font, box.width(), qMax(1, box.height() / spacing));
    for (qsizetype index = 0; index < lines.size(); ++index)
        canvas.drawStaticText(QPointF(box.x(), box.y() + index * spacing), lines.at(index));
}

// Rectangles of the system are right-exclusive.
int rightOf(const QRect& rect)
{
    // QRect::right() is one less than this: for x 10 and width 20 it gives 29, while the edge the
    // layout sums need is 30.
    return rect.x() + rect.width();
}

// Blinking wins over selection, and selection over hovering. The fill is opaque and covers the
// whole row, so it has to come before anything else is drawn there.
void fillRow(QPainter& canvas, const TRowPaintState& state, bool blink = false)
{
    QRgb color = White;
    if (blink)
        color = BlinkFill;
    else if (state.Selected)
        color = SelectedFill;
    else if (state.Hovered)
        color = HoverFill;
    canvas.fillRect(state.Rect, QColor(color));
}

// Only the vertical position is centred, left is passed through. A picture 42 high in a row 62
// high starts 10 pixels below the row's top.
QPoint centredIn(const QRect& rect, int left, const QSize& size)
{
    return QPoint(left, rect.y() + (rect.height() - size.height()) / 2);
}

// Header rows show whether they are open with an arrow near the right edge.
QRect drawHeaderArrow(QPainter& canvas, const TRowPaintState& state)
{
    const QImage icon = GetIconImage(state.Expanded ? liGroupCollapse : liGroupExpand);
    // The icon's right edge ends 13 pixels before the row's. The box is returned because
    // drawRoomHeader lines its buttons up to the left of it.
    const QRect box(centredIn(state.Rect, rightOf(state.Rect) - 13 - icon.width(), icon.size()), icon.size());
    canvas.drawImage(box.topLeft(), icon);
    return box;
}

// Caption at (15, top + 10) and, for a header with rows, their count; returns where the text ends.
int drawHeaderCaption(QPainter& canvas, const QTreeWidgetItem& row, const QRect& rect, bool withCount)
{
    const int top = rect.y() + 10;
    int right = rect.x() + 15;
    QStringList texts = {row.text(0)};
    if (withCount && row.childCount() > 0)
        texts.append(QString::number(row.childCount()));
    for (const QString& text : texts) {
        // The gap goes between the caption and the count, not before the first text. With a
        // caption 40 wide and a count 10 wide, the result is 15 + 40 + 5 + 10 = 70 pixels from the
        // row's left.
        if (right > rect.x() + 15)
            right += 5;
        const int width = textWidth(text, rfNormal);
        drawText(canvas, rfNormal, HeaderText, QRect(right, top, width, lineHeight(rfNormal)), text,
                 Qt::AlignLeft, true);
        right += width;
    }
    return right;
}

// Chosen by the kind of list: user rows use Plain, member rows Colored and chat room rows Room.
enum class TButtonLook
{
    Plain,   // white box, black caption; icon buttons allowed
    Colored, // box and caption colours from "bg_color" and "font_color"
    Room     // "invite" plain, the others filled with "color", lower in the slot
};

// In-row buttons right-aligned in a 30-pixel slot, from the last to the first;
// returns the left edge of the leftmost one (the row's right edge without any).
int drawRowButtons(QPainter& canvas, TVqListItemEx& row, const QRect& rect, TButtonLook look)
{
    const TVqStringList& buttons = row.ButtonList();
    int right = rightOf(rect) - 5;
    int left = rightOf(rect);
    int top = rect.y() + (rect.height() - ButtonSlotHeight) / 2;
    int bottom = top + ButtonSlotHeight;
    // Going backwards while moving left keeps the buttons in list order on screen. If the row ends
    // at 300, a last button 60 wide takes 235 to 295 and the one before it ends at 231, which
    // leaves a gap of 4.
    for (int index = buttons.Count() - 1; index >= 0; --index) {
        const TVqStringItem& button = *buttons.GetData(index);
        const QString name = button.Key();
        const QString caption = button.GetValues(u"caption");
        if (look == TButtonLook::Plain && !button.GetValues(u"icon_index").isEmpty()) {
            const QImage icon = GetIconImage(button.GetInt(u"icon_index", -1));
            const QRect box(centredIn(rect, right - 3 - icon.width(), icon.size()), icon.size());
            canvas.drawImage(box.topLeft(), icon);
            // Each button's box is stored under its key as it is drawn; a button whose rectangle
            // is not updated keeps the place of an earlier paint.
            row.SetButtonRect(name, box);
            left = box.left();
            right = left - 4;
            continue;
        }
        const bool filled = look == TButtonLook::Room && name != u"invite";
        if (filled) {
            top += 15;
            bottom += 8;
        }
        // Ten pixels of padding on either side of the caption.
        const int width = textWidth(caption, rfNormal) + 20;
        const QRect box(right - width, top, width, bottom - top);
        if (filled) {
            const QColor color(ColorToARGB(quint32(button.GetInt(u"color", DefaultRoomButtonColor))));
            canvas.save();
            canvas.setRenderHint(QPainter::Antialiasing);
            canvas.setPen(QPen(color, 2));
            canvas.setBrush(color);
            // A pen 2 pixels wide reaches 1 pixel to both sides of its path, so the path is pulled
            // in by 1 to keep the border within the box recorded for the button.
            canvas.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 4, 4);
            canvas.restore();
            drawText(canvas, rfNormalBold, White, box, caption, Qt::AlignCenter, true);
        } else {
            const bool colored = look == TButtonLook::Colored;
            // A button without colour values falls back to a white box with black text.
            const QRgb fill = colored ? ColorToARGB(quint32(button.GetInt(u"bg_color", 0xFFFFFF))) : White;
            const QRgb text = colored ? ColorToARGB(quint32(button.GetInt(u"font_color", 0))) : Black;
            DrawRoundRect(canvas, box, TCornerRadii::Uniform(2), fill, ButtonBorder);
            drawText(canvas, rfNormal, text, box, caption, Qt::AlignCenter, true);
        }
        row.SetButtonRect(name, box);
        left = box.left();
        right = left - 4;
    }
    return left;
}

// A bold first line at firstTop and a grey second line gap pixels lower, or the
// first line alone, vertically centred, when there is no second.
void drawNameLines(QPainter& canvas, const QRect& textRect, int firstTop, int gap, const QString& first,
                   const QString& second, bool twoLines)
{
    // A lone line is centred in the full height of textRect, and firstTop and gap are then
    // ignored. Both lines are cut to the width of textRect.
    if (!twoLines) {
        drawText(canvas, rfName, RowText, textRect, first, Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }
    drawText(canvas, rfName, RowText, QRect(textRect.x(), firstTop, textRect.width(), lineHeight(rfName)),
             first, Qt::AlignLeft);
    drawText(canvas, rfNormal, SecondLineText,
             QRect(textRect.x(), firstTop + gap, textRect.width(), lineHeight(rfNormal)), second,
             Qt::AlignLeft);
}

// Null for a top-level row and for a parent that carries no group; dynamic_cast passes a null
// pointer through, so the steps need no checks of their own.
const TItemGroup* parentGroup(const TVqListItemEx& row)
{
    const auto* parent = dynamic_cast<const TVqListItemEx*>(row.parent());
    return parent ? dynamic_cast<const TItemGroup*>(parent->ItemData()) : nullptr;
}

qint32 groupTypeOf(const TVqListItemEx& row)
{
    const auto* group = dynamic_cast<const TItemGroup*>(row.ItemData());
    return group ? group->GroupType() : 0;
}

// Paints background, photo, buttons and text in that order. The buttons come before the text
// because their left edge decides how much width the names may use.
void drawUserRow(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state, bool own)
{
    const QRect& rect = state.Rect;
    fillRow(canvas, state);
    // A row without user data keeps just its background.
    auto* user = dynamic_cast<TItemUser*>(row.ItemData());
    if (!user)
        return;
    // Photo size, mask and default picture must change together: 48 for the user's own row, 42 for
    // the others.
    const int size = own ? 48 : 42;
    const QRect photoRect = DrawPhotoOrDefault(canvas, centredIn(rect, rect.x() + 15, QSize(size, size)),
                                               CachedPhoto(user->UserID()), own ? pmMask48 : pmMask42,
                                               own ? ppProfile48 : ppProfile42);
    user->SetPhotoRect(photoRect);
    const int buttonsLeft = drawRowButtons(canvas, row, rect, TButtonLook::Plain);
    // The text starts 13 pixels after the photo, which itself starts at 15: at 70 for a 42-pixel
    // photo and at 76 for a 48-pixel one. It ends 8 pixels before the leftmost button.
    const QRect textRect(rect.x() + size + 28, rect.y(), buttonsLeft - 8 - (rect.x() + size + 28),
                         rect.height());
    const int firstTop = rect.y() + 11;
    const QString caption = row.text(0);
    const TItemGroup* group = parentGroup(row);
    // The second line depends on the case. Group type 2 shows the branch name. With ids switched
    // off, or for a user with IsPlusID, an alias goes above the caption, and the caption stands
    // alone if there is no alias. Otherwise the name goes above the id, or above the login
    // provider on the own row.
    if (group && group->GroupType() == 2) {
        const QString& branch = user->BranchName();
        drawNameLines(canvas, textRect, firstTop, 19, caption, branch, !branch.isEmpty());
    } else if (!Properties().Data.Main.DisplayUserId || user->IsPlusID()) {
        const QString& alias = user->Alias();
        drawNameLines(canvas, textRect, firstTop, 19, alias.isEmpty() ? caption : alias, caption,
                      !alias.isEmpty());
    } else {
        const QString second = own ? GetLoginProviderCaption(user->UserID()) : user->UserID();
        drawNameLines(canvas, textRect, firstTop, 19, user->UserName(), second, true);
    }
}

// Header buttons run from left to right after the caption, unlike the ones in rows. Group type 3
// gets no arrow and keeps its buttons even when it has no children; other groups show them only
// when they have some.
void drawUserHeader(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    const QRect& rect = state.Rect;
    canvas.fillRect(rect, QColor(White));
    const qint32 groupType = groupTypeOf(row);
    if (groupType != 3)
        drawHeaderArrow(canvas, state);
    int x = drawHeaderCaption(canvas, row, rect, true) + 8;
    const TVqStringList& buttons = row.ButtonList();
    if (row.childCount() == 0 && groupType != 3) {
        // Buttons not shown must not be hit where they were last drawn.
        for (int index = 0; index < buttons.Count(); ++index)
            row.SetButtonRect(buttons.GetData(index)->Key(), QRect());
        return;
    }
    // The caption line starts at 10. The button box begins 4 pixels above it and is 4 pixels
    // taller, so both end at the same height.
    const int top = rect.y() + 10 - 4;
    const int height = 4 + lineHeight(rfNormal);
    for (int index = 0; index < buttons.Count(); ++index) {
        const TVqStringItem& button = *buttons.GetData(index);
        if (!button.GetValues(u"icon_index").isEmpty()) {
            const QImage icon = GetIconImage(button.GetInt(u"icon_index", -1));
            const QRect box(QPoint(x, top + (height - icon.height()) / 2), icon.size());
            canvas.drawImage(box.topLeft(), icon);
            row.SetButtonRect(button.Key(), box);
            x += icon.width() + 2;
            continue;
        }
        const QString caption = button.GetValues(u"caption");
        const int captionWidth = textWidth(caption, rfNormal);
        const QRect box(x, top, captionWidth + 8, height);
        FillRoundRect(canvas, box, TCornerRadii::Uniform(4), HeaderButtonFill);
        drawText(canvas, rfNormal, White, box, caption, Qt::AlignCenter, true);
        row.SetButtonRect(button.Key(), box);
        // The box is 8 wider than its caption and the next one starts 10 further on, which leaves
        // 2 pixels between them, the same as after an icon.
        x += captionWidth + 10;
    }
}

void drawMemberRow(const TMemberListInfo& list, QPainter& canvas, TVqListItemEx& row,
                   const TRowPaintState& state)
{
    const QRect& rect = state.Rect;
    fillRow(canvas, state);
    auto* user = dynamic_cast<TItemUser*>(row.ItemData());
    if (!user)
        return;
    // The lookup includes the room's id, unlike in the user list.
    const QRect photoRect =
        DrawPhotoOrDefault(canvas, centredIn(rect, rect.x() + 15, QSize(42, 42)),
                           CachedPhoto(user->UserID(), list.RoomID), pmMask42, ppProfile42);
    user->SetPhotoRect(photoRect);
    const QString& myId = Properties().UserID();
    // The empty check keeps a user with an empty id from being marked as oneself while no own id
    // is set.
    const bool own = !myId.isEmpty() && user->UserID() == myId;
    if (own) {
        const QImage mark = GetIconImage(liOwnMark);
        canvas.drawImage(centredIn(rect, photoRect.right() + 1 + 10, mark.size()), mark);
    }
    const int buttonsLeft = drawRowButtons(canvas, row, rect, TButtonLook::Colored);
    // The own mark stands between photo and name: a 42-pixel photo ends at 57, the mark starts at
    // 67 and the name moves from 70 to 95.
    const int textLeft = rect.x() + 70 + (own ? 25 : 0);
    const QRect textRect(textLeft, rect.y(), buttonsLeft - 8 - textLeft, rect.height());
    const int firstTop = rect.y() + 9;
    // These are the room types that roomDefaultPicture gives the channel picture. They skip the id
    // line and fall through to alias and caption, whatever DisplayUserId says.
    const bool channelRoom = list.RoomType == 2 || list.RoomType == 3 || list.RoomType == 7;
    if (Properties().Data.Main.DisplayUserId && !user->IsPlusID() && !channelRoom) {
        drawNameLines(canvas, textRect, firstTop, 21, user->UserName(), user->UserID(), true);
        return;
    }
    const QString caption = row.text(0);
    const QString& alias = user->Alias();
    drawNameLines(canvas, textRect, firstTop, 21, alias.isEmpty() ? caption : alias, caption,
                  !alias.isEmpty());
}

void drawMemberHeader(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    const QRect& rect = state.Rect;
    canvas.fillRect(rect, QColor(White));
    // QRect::bottom() is the last pixel row inside the rectangle, so this one-pixel line stays
    // within the header.
    canvas.fillRect(QRect(rect.x() + 15, rect.bottom(), rect.width() - 15, 1), QColor(HeaderLine));
    drawHeaderCaption(canvas, row, rect, ListRowTag(row) >= 1);
}

// The photo cache key of a room's picture; empty for rooms that have none.
QString roomPhotoKey(const TItemChatRoom& room)
{
    // The prefix depends on the kind of picture: '@' before a profile image name, '#' before a
    // room id without its first four characters, so "abcd1234" gives "#1234". Type 1 ends up in
    // the default case because its picture is composed from its members. showsPhoto relies on the
    // same keys, so a change here reaches both drawing and refreshing.
    switch (room.RoomType()) {
    case 0:
    case 4:
    case 5:
        return room.DestUserID();
    case 2:
    case 3:
    case 7:
        return room.RoomProfileImage().isEmpty() ? QString() : u'@' + room.RoomProfileImage();
    case 8:
        return u'#' + room.RoomID().mid(4);
    default:
        return QString();
    }
}

int roomDefaultPicture(qint32 roomType)
{
    switch (roomType) {
    case 2:
    case 3:
    case 7:
        return ppChannel42;
    case 8:
        return ppStock42;
    case 6:
        return ppGroupNote42;
    case 9:
        return ppChatbot40;
    default:
        return ppProfile42;
    }
}

void drawRoomPicture(QPainter& canvas, TVqListItemEx& row, TItemChatRoom& room, const QRect& photoRect)
{
    if (room.RoomType() == 1) {
        DrawRoomMembersPhoto(canvas, row, photoRect);
        return;
    }
    const QString key = roomPhotoKey(room);
    // An empty key is not looked up; the null image makes the default picture for the room type
    // appear.
    const QImage photo = key.isEmpty() ? QImage() : CachedPhoto(key);
    DrawPhotoOrDefault(canvas, photoRect.topLeft(), photo, pmMask42, roomDefaultPicture(room.RoomType()));
}

// Whether the row draws the photo cached under the key: a buddy's photo, a
// room's picture or a member's part of a group room's composite.
bool showsPhoto(const TVqListItemEx& row, const QString& key)
{
    const TBaseItem* data = row.ItemData();
    if (const auto* user = dynamic_cast<const TItemUser*>(data))
        return TPhotoControl::PhotoKey(user->UserID(), QString()) == key;
    const auto* room = dynamic_cast<const TItemChatRoom*>(data);
    if (!room)
        return false;
    if (room->RoomType() == 1) {
        // Mirrors DrawRoomMembersPhoto, which composes pictures for up to four members. A bigger
        // room shows none of these photos, so their arrival need not repaint it.
        const QStringList ids = room->RoomMember().trimmed().split(u'\t');
        return ids.size() <= 4 && std::any_of(ids.cbegin(), ids.cend(),
                                              [&key](const QString& id) { return id.trimmed() == key; });
    }
    const QString roomKey = roomPhotoKey(*room);
    return !roomKey.isEmpty() && TPhotoControl::PhotoKey(roomKey, QString()) == key;
}

void drawRoomRow(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    const QRect& rect = state.Rect;
    auto* room = dynamic_cast<TItemChatRoom*>(row.ItemData());
    // Blinking shows on even values only: 4 paints the blink colour, 5 the usual background. The
    // test for room comes first since the background is painted even when there is no room data.
    fillRow(canvas, state, room && room->Blink() && room->BlinkValue() % 2 == 0);
    if (!room)
        return;
    const qint32 type = room->RoomType();
    const QRect photoRect(rect.x() + 15, rect.y() + 10, 42, 42);
    room->SetPhotoRect(photoRect);
    drawRoomPicture(canvas, row, *room, photoRect);

    const int right = rightOf(rect);
    const int titleTop = rect.y() + 13;
    int titleLeft = rect.x() + 70;
    const int kindIcon = type == 4 ? liMyChat : type == 2 || type == 3 ? liChannel : -1;
    if (kindIcon >= 0) {
        const QImage icon = GetIconImage(kindIcon);
        canvas.drawImage(QPoint(titleLeft, titleTop), icon);
        titleLeft += icon.width() + 3;
    }
    const int titleWidth = textWidth(room->RoomTitle(), rfName);
    // Where the title would end if drawn whole, with 2 pixels to spare and 27 more for type 3.
    int titleRight = titleLeft + titleWidth + 2 + (type == 3 ? 27 : 0);
    const bool countShown =
        room->UserCount() > 0 && room->UserCountOpenType() && type != 0 && type != 4 && type != 5;
    const QString countText = QString::number(room->UserCount());
    // Width kept free after the title: 16 for each of the two icons that is shown, plus the member
    // count.
    const int reserve = (room->UseNoti() == 0 ? 16 : 0) + (room->Anchor() ? 16 : 0) +
                        (countShown ? textWidth(countText, rfSmall) : 0);
    // The title is cut if it, the reserve and 73 more pixels do not fit. With the row from 0 to
    // 300, a title at 70 that is 200 wide and a count 14 wide, 14 + 272 + 73 is 359, so the title
    // ends at 300 - 14 - 73 = 213 and the count starts at 216. A title 100 wide fits, and the
    // count starts at 175.
    const bool fits = right >= reserve + titleRight + 73;
    if (!fits)
        titleRight = right - reserve - 73;
    drawText(canvas, rfName, Black, QRect(titleLeft, titleTop, titleRight - titleLeft, lineHeight(rfName)),
             room->RoomTitle(), Qt::AlignLeft);

    int next = fits ? titleLeft + titleWidth + 5 : titleRight + 3;
    if (countShown) {
        const int width = textWidth(countText, rfSmall);
        drawText(canvas, rfSmall, RoomDetailText, QRect(next, titleTop + 1, width, lineHeight(rfSmall)),
                 countText, Qt::AlignLeft, true);
        next += width + 5;
    }
    // The muted icon comes before the anchor, and a hidden one takes no room, so the anchor moves
    // up when notifications are on.
    for (const auto& [shown, index] :
         {std::pair(room->UseNoti() == 0, liAlarmOff), std::pair(room->Anchor(), liAnchor)}) {
        if (!shown)
            continue;
        const QImage icon = GetIconImage(index);
        canvas.drawImage(QPoint(next + 2, titleTop), icon);
        next += 2 + icon.width();
    }

    const QString& lastTime = room->LastTime();
    // A type 3 room that has not been entered shows no time.
    if (!lastTime.isEmpty() && !(type == 3 && !room->Entered())) {
        drawText(canvas, rfSmall, RoomTimeText,
                 QRect(rect.x(), titleTop, right - 10 - rect.x(), lineHeight(rfSmall)),
                 RoomListTimeText(lastTime, QDateTime::currentDateTime()), Qt::AlignRight);
    }
    // The message stops 50 pixels short of the right edge, the side on which the unread badge is
    // drawn.
    if (!room->LastMessage().isEmpty()) {
        drawWrappedText(canvas, rfNormal, RoomDetailText,
                        QRect(rect.x() + 70, titleTop + 18, right - 50 - (rect.x() + 70), 30),
                        room->LastMessage());
    }
    if (room->UnreadCount() > 0) {
        const QString text = UnreadBadgeText(type, room->UnreadCount());
        // The narrow badge holds a single character, such as "7" or "N"; "12" and "99+" take the
        // wide one.
        const QImage badge = GetIconImage(text.size() == 1 ? liBadge : liBadgeDouble);
        const QRect box(QPoint(right - 10 - badge.width(), rect.y() + 30), badge.size());
        canvas.drawImage(box.topLeft(), badge);
        drawText(canvas, rfBadge, White, box.translated(0, 1), text, Qt::AlignCenter, true);
    }
    // Drawn last, so the buttons cover the message and the badge where they overlap.
    drawRowButtons(canvas, row, rect, TButtonLook::Room);
}

// Buttons here are bare captions without a box, placed from right to left starting 5 pixels before
// the arrow. Only their text colour depends on the tag.
void drawRoomHeader(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state, int tag)
{
    const QRect& rect = state.Rect;
    canvas.fillRect(rect, QColor(White));
    const QRect arrow = drawHeaderArrow(canvas, state);
    drawHeaderCaption(canvas, row, rect, false);
    const QRgb color = tag == TagStockHeader ? StockHeaderButtonText : HeaderButtonText;
    const TVqStringList& buttons = row.ButtonList();
    int right = arrow.left() - 5;
    for (int index = buttons.Count() - 1; index >= 0; --index) {
        const TVqStringItem& button = *buttons.GetData(index);
        const QString caption = button.GetValues(u"caption");
        const int width = textWidth(caption, rfNormal);
        const QRect box(right - width, rect.y() + 10, width, lineHeight(rfNormal));
        drawText(canvas, rfNormal, color, box, caption, Qt::AlignCenter, true);
        row.SetButtonRect(button.Key(), box);
        right = box.left() - 4;
    }
}

// A painter logs what goes wrong and leaves the row as far as it got.
template <typename Paint> void guarded(QPainter& canvas, Paint&& paint)
{
    // The matching restore stands after the catch blocks and so runs on both paths. Painters may
    // therefore leave pen, brush and render hints changed when they return.
    canvas.save();
    try {
        paint();
    } catch (const std::exception& error) {
        Logger().e(UnhandledExceptionText(error));
    } catch (...) {
        Logger().e(QStringLiteral("ERROR : Class:unknown/"));
    }
    canvas.restore();
}

// Replaces only the measures and the painting of scroll bars. Where the parts lie, and everything
// about other controls, comes from Fusion, so the look does not depend on the platform's style.
// The proxy owns the Fusion instance passed to it.
class TListScrollStyle : public QProxyStyle
{
public:
    TListScrollStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return ListScrollBarWidth;
        if (metric == PM_ScrollBarSliderMin)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // Painted in this order, with the thumb last so that the track parts cannot cover it. Sub
        // parts lie before the thumb and Add parts after it, which the Left and Right names stand
        // for on a vertical bar too.
        static constexpr std::pair<SubControl, TScrollBarPart> Parts[] = {
            {SC_ScrollBarSubPage, sbpLeftTrack},
            {SC_ScrollBarAddPage, sbpRightTrack},
            {SC_ScrollBarSubLine, sbpLeftArrow},
            {SC_ScrollBarAddLine, sbpRightArrow},
            {SC_ScrollBarSlider, sbpThumb}};
        const bool enabled = bar->state.testFlag(State_Enabled);
        const bool focused = bar->state.testFlag(State_HasFocus);
        for (const auto& [subControl, part] : Parts) {
            const QRect rect = subControlRect(CC_ScrollBar, bar, subControl, widget);
            // Sunken is a state of the whole bar; only together with the active subcontrol does it
            // tell which part is held down.
            const bool pressed =
                bar->activeSubControls.testFlag(subControl) && bar->state.testFlag(State_Sunken);
            if (!rect.isEmpty())
                DrawListScrollPart(*painter, rect, part, enabled, focused, pressed);
        }
    }
};

} // namespace

// The first source that answers wins: a tag stored on the row, then an item type other than the
// default, then the class of the item data. Derived tags fit the ranges the painters test: 12 and
// 13 for users, 20 for rooms and 2, a header, for groups. A row with none of these gets 0.
int ListRowTag(const QTreeWidgetItem& row)
{
    const QVariant tag = row.data(0, RowTagRole);
    if (tag.isValid())
        return tag.toInt();
    if (row.type() != QTreeWidgetItem::Type)
        return row.type();
    const auto* listRow = dynamic_cast<const TVqListItemEx*>(&row);
    const TBaseItem* data = listRow ? listRow->ItemData() : nullptr;
    if (const auto* user = dynamic_cast<const TItemUser*>(data))
        return user->IsPlusID() ? 13 : 12;
    if (dynamic_cast<const TItemChatRoom*>(data))
        return TagRoom;
    return dynamic_cast<const TItemGroup*>(data) ? 2 : 0;
}

void DrawUserItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    guarded(canvas, [&] {
        const int tag = ListRowTag(row);
        if (tag > 4)
            drawUserRow(canvas, row, state, tag == TagOwnRow);
        else
            drawUserHeader(canvas, row, state);
    });
}

void DrawMemberItem(const TMemberListInfo& list, QPainter& canvas, TVqListItemEx& row,
                    const TRowPaintState& state)
{
    guarded(canvas, [&] {
        if (ListRowTag(row) > 4)
            drawMemberRow(list, canvas, row, state);
        else
            drawMemberHeader(canvas, row, state);
    });
}

// Tag 0 counts as an entry here, whereas the user and member lists paint it as a header. Without
// room data such a row is just background.
void DrawChatRoomItem(QPainter& canvas, TVqListItemEx& row, const TRowPaintState& state)
{
    guarded(canvas, [&] {
        const int tag = ListRowTag(row);
        if (tag >= 1 && tag <= 8)
            drawRoomHeader(canvas, row, state, tag);
        else
            drawRoomRow(canvas, row, state);
    });
}

// Has its own guard although drawRoomRow already runs inside one: if the composite throws, that is
// logged here and the rest of the room row is still painted.
void DrawRoomMembersPhoto(QPainter& canvas, TVqListItemEx& row, const QRect& photoRect)
{
    guarded(canvas, [&] {
        auto* room = dynamic_cast<TItemChatRoom*>(row.ItemData());
        if (!room)
            return;
        const QString members = room->RoomMember().trimmed();
        // Without this case, splitting an empty string would give one empty id instead of none.
        if (members.isEmpty()) {
            room->SetPhotoRect(
                DrawPhotoOrDefault(canvas, photoRect.topLeft(), QImage(), pmMask42, ppProfile42));
            return;
        }
        const QStringList ids = members.split(u'\t');
        // The ids are separated by tabs. One to four are composed from the 42 and 20 pixel masks
        // and pictures; with five or more nothing is drawn. Keep the limit equal to the one in
        // showsPhoto.
        if (ids.size() <= 4)
            DrawMemberComposite(canvas, ids, photoRect, {pmMask42, ppProfile42, pmMask20, ppProfile20});
    });
}

// Passing the list as context object ends the connection when the list is destroyed, so the
// captured reference cannot outlive it. Call it once per list and photo source, as a second call
// would add a second connection.
void RepaintRowsOnPhotoArrival(TVqListView& list, TPhotoControl& photos)
{
    QObject::connect(&photos, &TPhotoControl::PhotoChanged, &list, [&list](const QString& key) {
        QWidget* viewport = list.viewport();
        // Walks from the topmost visible row down and stops below the viewport, so the cost
        // depends on what is on screen and not on the length of the list. In an empty list itemAt
        // returns null and the loop does not start.
        for (QTreeWidgetItem* item = list.itemAt(0, 0); item; item = list.itemBelow(item)) {
            const QRect rect = list.visualItemRect(item);
            if (rect.top() >= viewport->height())
                break;
            const TVqListItemEx* row = TVqListView::Row(item);
            if (row && showsPhoto(*row, key))
                viewport->update(rect);
        }
    });
}

// Only widths 20 and 42 are drawn, because the mask and the default picture are picked by width;
// any other size leaves the canvas untouched. The id "ab" is looked up as "@ab.jpg", and a missing
// photo gives the channel picture.
void DrawUserPhoto(const QString& id, QPainter& canvas, const QRect& rect)
{
    if (rect.width() != 20 && rect.width() != 42)
        return;
    guarded(canvas, [&] {
        const bool small = rect.width() == 20;
        DrawPhotoOrDefault(canvas, rect.topLeft(), CachedPhoto(u'@' + id + QStringLiteral(".jpg")),
                           small ? pmMask20 : pmMask42, small ? ppChannel20 : ppChannel42);
    });
}

QString RoomListTimeText(const QString& lastTime, const QDateTime& now)
{
    // Read by hand: QDateTime's format parser costs tens of microseconds, paid by every room row.
    QString digits;
    // Keeping only the digits makes separators irrelevant: "2024-03-05 14:07" and "202403051407"
    // read the same. Seconds are ignored, and a date without a time counts as midnight, since
    // toInt gives 0 for an empty piece.
    for (const QChar c : lastTime) {
        if (c.isDigit())
            digits.append(c);
    }
    QDate date(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    QTime time(digits.mid(8, 2).toInt(), digits.mid(10, 2).toInt());
    // With fewer than eight digits or an impossible date or time, the current moment is used, so
    // the row shows the present time rather than a date.
    if (digits.size() < 8 || !date.isValid() || !time.isValid()) {
        date = now.date();
        time = now.time();
    }
    if (date != now.date())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const int hour = time.hour();
    return QStringLiteral("%1 %2:%3")
        .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

// Room types 2, 3 and 5 show that something is unread but not how much. For the others 99 stays
// "99" and 100 becomes "99+", so the text never exceeds three characters for a positive count.
QString UnreadBadgeText(qint32 roomType, qint32 unreadCount)
{
    if (roomType == 2 || roomType == 3 || roomType == 5)
        return QStringLiteral("N");
    return unreadCount >= 100 ? QStringLiteral("99+") : QString::number(unreadCount);
}

void DrawListScrollPart(QPainter& canvas, const QRect& partRect, TScrollBarPart part, bool enabled,
                        bool focused, bool pressed)
{
    Q_UNUSED(enabled);
    Q_UNUSED(focused);
    guarded(canvas, [&] {
        // The tracks have no case of their own below; this white fill is all they get.
        canvas.fillRect(partRect, QColor(White));
        switch (part) {
        case sbpLeftArrow:
        case sbpRightArrow: {
            // A pressed arrow gets lighter and a pressed thumb darker: each channel goes from 221
            // to 251 or to 191.
            const QColor color(pressed ? ShiftColor(ScrollPartColor, 30) : ScrollPartColor);
            canvas.fillRect(partRect.adjusted(0, 1, 0, -1), color);
            break;
        }
        case sbpThumb: {
            // Half the width as radius rounds the ends of a vertical thumb into semicircles.
            const qreal radius = partRect.width() / 2.0;
            canvas.setRenderHint(QPainter::Antialiasing);
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(QColor(pressed ? ShiftColor(ScrollPartColor, -30) : ScrollPartColor));
            canvas.drawRoundedRect(QRectF(partRect), radius, radius);
            break;
        }
        default:
            break;
        }
    });
}

// One style object serves all lists, because QWidget::setStyle does not take ownership. The
// application object owns it, so call this once that exists. QPointer turns null when the style is
// deleted, and the next call then builds a new one.
QStyle* ListScrollStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new TListScrollStyle();
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

void SetListScrollLook(QAbstractScrollArea& list)
{
    list.verticalScrollBar()->setStyle(ListScrollStyle());
}

// Channels are clamped, not wrapped: 240 + 30 gives 255. Alpha is kept.
QRgb ShiftColor(QRgb color, int delta)
{
    const auto shift = [delta](int channel) { return qBound(0, channel + delta, 255); };
    return qRgba(shift(qRed(color)), shift(qGreen(color)), shift(qBlue(color)), qAlpha(color));
}
