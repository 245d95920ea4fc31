/*
 * Turns a chat message and a row width into the boxes of the row: photo, picture, text, bubble,
 * preview, time, unread count and area. CalcRect picks a layout by message kind, and later steps
 * of a layout read boxes set by earlier ones: picture before text, text before row height, time
 * before area. Layouts rewrite the working texts in FState, while the message in FChatData is
 * shared and constant. Text selection works on the character cells that the text layout leaves in
 * FTextList.
 */
#include "untChatItem.h"

#include "VqUtils.h"
#include "untChatFileNames.h"
#include "untChatHandler.h"
#include "untChatJson.h"
#include "untChatTextMarks.h"
#include "untChatTextMeasure.h"
#include "untTypes.h"
#include "untUiFonts.h"
#include "untVqJSON.h"

#include <QDate>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTime>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Both lengths count UTF-16 code units. A message of 513 is cut near 512 by CutTextAtURL, and a
// reply's quote of more than 100 is shortened to 100 with dots after it.
constexpr int CutLength = 512;
constexpr int QuoteLength = 100;
// More buttons than a card can hold on any screen; beyond it the strip stops growing.
constexpr int MaxCardButtons = 1000;

const QString GroupHint = QStringLiteral("\r\n[모바일에서 확인하세요.]");
const QString DefaultUrlNotice =
    QStringLiteral("※ 채널 운영진이 전송한 url이 아닐 경우, 바로가기를 지원하지 않습니다.");

// The right edge is exclusive: x 10 and right 50 give a width of 40, where QRect::setRight(50)
// would give 41. The left edge stays where it is.
void setRightOf(QRect& r, int right)
{
    r.setWidth(right - r.x());
}

// The bottom edge is exclusive as well: y 7 and bottom 107 give a height of 100.
void setBottomOf(QRect& r, int bottom)
{
    r.setHeight(bottom - r.y());
}

// A time box beside the anchor, bottoms aligned 3 above: to its left in an own
// row (ownGap apart), else 3 to its right.
QRect timeBeside(QSize time, const QRect& anchor, bool own, int ownGap = 3)
{
    const int left = own ? anchor.left() - time.width() - ownGap : RightOf(anchor) + 3;
    return QRect(QPoint(left, BottomOf(anchor) - time.height() - 3), time);
}

// The time beside a bubble whose link notice hangs under it.
QRect timeBesideNotice(QSize time, const QRect& bubble, bool own, int noticeHeight)
{
    // A bubble ending at 118 with a notice 30 high counts as ending at 118 + 30 + 23 = 171, so a
    // time 14 high starts at 171 - 14 - 3 = 154.
    return timeBeside(time, bubble.adjusted(0, 0, 0, noticeHeight + 23), own);
}

// Nearest integer, halves to the even neighbour.
int roundHalfEven(double value)
{
    // 2.5 gives 2 and 3.5 gives 4.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0))
        rounded = floor + 1.0;
    // Converting a double beyond the int range is undefined, so the value is held inside the range
    // first.
    return int(std::clamp(rounded, double(INT_MIN), double(INT_MAX)));
}

bool isControlOrBlank(QChar c)
{
    // Narrower than QString::trimmed, which would also take wide blanks such as U+3000.
    return c.unicode() <= u' ';
}

// Trim of the original: characters up to the blank go at both ends.
QString trimControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isControlOrBlank(text[start]))
        ++start;
    while (end > start && isControlOrBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// A file name taken from the sender's attachment, for display and as a later local
// name: no control or bidirectional formatting characters (they can disguise an
// extension), and no "." or "..".
QString safeFileName(const QString& name)
{
    const QString shown = DisplayFileName(name);
    return shown == u"." || shown == u".." ? QString() : shown;
}

// The attachment as a JSON object, or null; never raises.
struct TAttachmentReader
{
    // Object points into the document that Reader owns, so values from Member are valid only while
    // this reader lives. When the text is empty or its root is no object, Object stays null;
    // Member then gives null, Int its fallback and ArraySize 0.
    explicit TAttachmentReader(const QString& text)
    {
        if (text.isEmpty())
            return;
        Reader = ParseJsonText(text);
        const TJsonValue* root = Reader->JSON();
        if (root && root->IsObject())
            Object = root;
    }

    const TJsonValue* Member(std::string_view name) const
    {
        return Object ? JsonFindMember(*Object, name) : nullptr;
    }
    QString Text(std::string_view name) const { return JsonObjectValue(Object, name); }
    // An integer member; fallback when it is missing or no 32-bit number.
    int Int(std::string_view name, int fallback) const
    {
        const TJsonValue* value = Member(name);
        const std::optional<qint64> number = value ? ChatJsonNumber(*value) : std::nullopt;
        // A number that changes when narrowed to 32 bits counts as missing: 4294967297 gives the
        // fallback, not 1.
        return number && *number == qint32(*number) ? int(*number) : fallback;
    }
    // The number of elements of an array member; 0 for anything else.
    int ArraySize(std::string_view name) const
    {
        const TJsonValue* value = Member(name);
        return value && value->IsArray() ? int(std::min<rapidjson::SizeType>(value->Size(), INT_MAX)) : 0;
    }

    std::unique_ptr<TVqJSONParser> Reader;
    const TJsonValue* Object = nullptr;
};

// The attachment text with the member "img" set (replaced when it is there).
QString withImageName(const TJsonValue& attachment, const QString& imageName)
{
    // Changes a deep copy, so the reader's parsed attachment stays as it was. The name's bytes go
    // into the copy's allocator because the QByteArray ends with this function.
    TJsonDocument copy;
    copy->CopyFrom(attachment, copy->GetAllocator());
    const QByteArray name = imageName.toUtf8();
    rapidjson::Value value(name.constData(), rapidjson::SizeType(name.size()), copy->GetAllocator());
    const auto found = copy->FindMember("img");
    if (found != copy->MemberEnd())
        found->value = value;
    else
        copy->AddMember("img", value, copy->GetAllocator());
    return QString::fromUtf8(JsonToText(*copy));
}

// A preview link must be a web address: a sender's "preview_url" or HTML link of
// another scheme (file:, javascript:) is never fetched.
bool isPreviewLink(const QString& link)
{
    static const QRegularExpression start(QStringLiteral("^(http://|https://|ftp://|ftps://|www\\.)"),
                                          QRegularExpression::CaseInsensitiveOption);
    return start.match(link).hasMatch();
}

// A number of a date text at pos, advancing pos; -1 without digits.
int readNumber(QStringView text, qsizetype& pos)
{
    int value = -1;
    while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 0x80) {
        value = std::max(value, 0) * 10 + (text[pos].unicode() - u'0');
        // Stops long before an int could overflow. pos is left on a digit, so the caller's next
        // check fails as well.
        if (value > 99999)
            return -1;
        ++pos;
    }
    return value;
}

bool readChar(QStringView text, qsizetype& pos, QChar c)
{
    // On a mismatch pos stays, so the caller can try another character at the same place, as it
    // does with the dot and then the colon before the milliseconds.
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// "YYYY-MM-DD", optionally followed by "HH:NN", ":SS" and ".ZZZ" or ":ZZZ", as the
// chat views' date and time format reads it; the time of day. No QDateTime: a local
// date and time looks the time zone up on every construction.
std::optional<QTime> readChatTime(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const int year = readNumber(text, pos);
    if (!readChar(text, pos, u'-'))
        return std::nullopt;
    const int month = readNumber(text, pos);
    if (!readChar(text, pos, u'-'))
        return std::nullopt;
    const int day = readNumber(text, pos);
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    if (pos == text.size())
        return QTime(0, 0);
    if (!readChar(text, pos, u' '))
        return std::nullopt;
    while (readChar(text, pos, u' ')) {
    }
    const int hour = readNumber(text, pos);
    if (!readChar(text, pos, u':'))
        return std::nullopt;
    const int minute = readNumber(text, pos);
    int second = 0;
    int millisecond = 0;
    if (readChar(text, pos, u':')) {
        second = readNumber(text, pos);
        if (readChar(text, pos, u'.') || readChar(text, pos, u':'))
            millisecond = readNumber(text, pos);
    }
    // A number that was missing arrives as -1 and makes the time invalid, and text left over is
    // refused too: "14:07:30.250" is read, "14:07 x" is not.
    const QTime time(hour, minute, second, millisecond);
    if (pos != text.size() || !time.isValid())
        return std::nullopt;
    return time;
}

// The measure's point size is the caller's again when the layout ends.
class TPointSizeGuard
{
public:
    explicit TPointSizeGuard(IChatTextMeasure& measure) : FMeasure(measure), FSize(measure.PointSize()) {}
    // Runs on every way out of the layout, exceptions included, so layoutNotice and layoutReply
    // may leave the measure at another size.
    ~TPointSizeGuard() { FMeasure.SetPointSize(FSize); }
    TPointSizeGuard(const TPointSizeGuard&) = delete;
    TPointSizeGuard& operator=(const TPointSizeGuard&) = delete;

private:
    IChatTextMeasure& FMeasure;
    int FSize;
};

// The document of an HTML row loads nothing: no pictures, style sheets or files
// named by the sender's HTML.
class TChatHtmlDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Any name gets an empty QVariant; the base class would go on to look for a local file.
    QVariant loadResource(int type, const QUrl& name) override { return QVariant(); }
};

// The href of the last link of the document (FindHtmlLink).
QString lastAnchor(const QTextDocument& document)
{
    // A later link overwrites an earlier one. A document without links gives an empty text, which
    // the layouts take as no link.
    QString href;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor())
                href = format.anchorHref();
        }
    }
    return href;
}

// The grapheme clusters of a text being laid out, one after the other: a
// cluster is measured as one character and its first cell holds it; the cells
// of its other code units are empty, right after it, so a line never breaks
// inside an emoji or between a letter and its marks.
class TGraphemes
{
public:
    // The text is held by reference, so it must outlive this object and stay unchanged while it is
    // walked.
    explicit TGraphemes(const QString& text) : FText(text), FFinder(QTextBoundaryFinder::Grapheme, text) {}

    // Whether position i lies inside the cluster placed last; then the cell is
    // made one of its empty cells. Otherwise the cluster starting at i begins.
    bool Continues(qsizetype i, TChar& cell)
    {
        // Positions must come in rising order. For an emoji of two code units at 3, position 3
        // sets FEnd to 5 and returns false; position 4 then becomes a cell of width 0 at the
        // emoji's right edge. Placed has to run in between, because it supplies that edge.
        if (i < FEnd) {
            cell.SetClusterLength(0);
            cell.SetRect(QRect(FPlaced.x() + FPlaced.width(), FPlaced.y(), 0, FPlaced.height()));
            return true;
        }
        FStart = i;
        FFinder.setPosition(i);
        const qsizetype end = FFinder.toNextBoundary();
        // Without a further boundary toNextBoundary gives -1; one code unit is taken then, so a
        // cluster is never empty.
        FEnd = end > i ? end : i + 1;
        cell.SetClusterLength(int(FEnd - FStart));
        return false;
    }
    // The width of the cluster begun last.
    int Width(IChatTextMeasure& measure) const
    {
        const QStringView cluster = QStringView(FText).mid(FStart, FEnd - FStart);
        // One code point, plain or as a surrogate pair, is measured as a character. A longer
        // cluster is measured as a text, because the widths of its parts need not add up to its
        // own.
        if (cluster.size() == 1)
            return measure.CharWidth(cluster[0].unicode());
        if (cluster.size() == 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
            return measure.CharWidth(QChar::surrogateToUcs4(cluster[0], cluster[1]));
        return measure.TextWidth(cluster);
    }
    void Placed(const QRect& rect) { FPlaced = rect; }

private:
    const QString& FText;
    QTextBoundaryFinder FFinder;
    qsizetype FStart = 0;
    qsizetype FEnd = 0;
    QRect FPlaced;
};

} // namespace

// The scratch values one CalcRect shares among the pieces of its layout.
struct TCBChatItem::TPass
{
    // Refers into FChatData, so the message must not be replaced while a layout runs.
    const TChatData& Data;
    int W;
    bool Own;
    int Kind;
    // The time text's size.
    QSize Time;
    // The hidden-link notice box N.
    QRect Notice;
};

TCBChatItem::TCBChatItem(TCBListControl& list, TChatRowContext& context)
    : TCBListItem(list), FContext(context), FFont(list.font().family(), list.font().pointSize())
{
}

TCBChatItem::~TCBChatItem() = default;

// The returned maker keeps a reference to the context, which must therefore outlive it.
TCBListItemClass TCBChatItem::ItemClass(TChatRowContext& context)
{
    return [&context](TCBListControl& list) { return std::make_unique<TCBChatItem>(list, context); };
}

// Starts the row over with another message. The text, attachment and stock matches are copied into
// FState because the layouts rewrite them. Width -1 makes the next CalcRect lay out, and a false
// FInitCalc lets layoutText add the group hint to the fresh text.
void TCBChatItem::SetChatData(std::shared_ptr<const TChatData> data, TChatHandler* chatHandler,
                              qint32 unreadCount)
{
    FChatData = std::move(data);
    FState = TChatRowState();
    FState.ChatHandler = chatHandler;
    FState.UnreadCount = unreadCount;
    if (FChatData) {
        FState.MessageText = FChatData->MessageText;
        FState.Attachment = FChatData->Attachment();
        FState.StockInfo = FChatData->StockInfo;
    }
    FOldWidth = -1;
    FInitCalc = false;
    // Boxes and preview of what the row showed before must not survive under a withdrawn message.
    if (FChatData && FChatData->IsWithdrawn()) {
        ClearRects();
        ClearSiteInfo();
    }
}

bool TCBChatItem::IsOwnRow() const
{
    // While the own user id is empty no row is own; otherwise a message without a sender would
    // match it.
    return FChatData && !FContext.MyUserID.isEmpty() && FChatData->SenderId == FContext.MyUserID;
}

bool TCBChatItem::NeedsLayout() const
{
    // Only width and scale are compared. A change of content has to set FOldWidth to -1 to get a
    // new layout, as SetChatData and RecallMessage do.
    return !(LayoutKey() == TChatLayoutKey{VWidth(), FContext.Measure.ScaleKey()});
}

// ---- Layout dispatch ----

void TCBChatItem::CalcRect()
{
    if (!FChatData || !NeedsLayout())
        return;
    IChatTextMeasure& measure = FContext.Measure;
    // Set before the layout runs: placeTextBox and LayoutPlainChars read FOldWidth as the current
    // width, and placeTextBox reads FIsOwn for the side.
    FOldWidth = VWidth();
    FOldScaleKey = measure.ScaleKey();
    FIsOwn = IsOwnRow();
    // A page fetched for the message before it was withdrawn still lays the row out when it comes.
    if (FChatData->IsWithdrawn())
        ClearSiteInfo();
    const TPointSizeGuard sizeGuard(measure);
    TPass pass{*FChatData, FOldWidth, FIsOwn, FChatData->MessageKind(), {}, {}};
    layoutKind(pass);
    FInitCalc = true;
}

// Hands the row to the layout of its kind. A kind that is not listed, such as the -1 of a type
// that is no number, leaves boxes and height as they are. Kind 12 is laid out by the context's
// hook when one is set.
void TCBChatItem::layoutKind(TPass& pass)
{
    switch (pass.Kind) {
    case 0:
    case 11:
        layoutText(pass, false);
        break;
    case 1:
        layoutEmoticon(pass);
        break;
    case 2:
        layoutImage(pass);
        break;
    case 3:
    case 4:
        layoutFile(pass);
        break;
    case 12:
        if (FContext.LayoutStockSignal)
            FContext.LayoutStockSignal(*this);
        break;
    case 19:
        layoutButton(pass);
        break;
    case 20:
        layoutText(pass, true);
        break;
    case 21:
        layoutChannel(pass);
        break;
    case 22:
        layoutReply(pass);
        break;
    case 23:
        layoutCard(pass);
        break;
    case 24:
        layoutNote(pass);
        break;
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
        layoutSystemLine(pass, pass.Kind);
        break;
    default:
        break;
    }
}

void TCBChatItem::ForceInvalidate()
{
    // No row is -1 wide, so the next CalcRect lays out again even at an unchanged width.
    FOldWidth = -1;
    Invalidate();
}

void TCBChatItem::ClearRects()
{
    for (TChatRect& each : FRectArray)
        each.Rect = QRect();
}

// The old boxes go first, because the recalled message may be laid out by another kind's method,
// which sets only its own. The message is replaced by a recalled copy rather than changed, since
// others may share it. The width is reset before CalcRect, which would otherwise see nothing to
// do.
void TCBChatItem::RecallMessage()
{
    ClearRects();
    ClearSiteInfo();
    if (FChatData) {
        FChatData = std::make_shared<const TChatData>(FChatData->Recalled());
        FState.MessageText = FChatData->MessageText;
        FState.UseDetail = false;
    }
    FOldWidth = -1;
    CalcRect();
    ForceInvalidate();
}

void TCBChatItem::ClearSiteInfo()
{
    FSiteInfo = TChatSiteInfo();
    // Marks the link data as already asked for, so LoadSiteInfo starts no fetch for this row any
    // more.
    FIsInitSiteInfo = true;
    FSitePicture = QImage();
    FSitePictureAsked = true;
}

void TCBChatItem::SetSelected(bool value)
{
    TCBListItem::SetSelected(value);
    // Selecting or deselecting the row as a whole ends a text selection inside it.
    FTextList.ClearSelection();
}

// ---- Pieces shared by the bubble layouts ----

void TCBChatItem::placePhoto()
{
    R(ChatRegion::Photo) = QRect(15, 1, 20, 20);
}

// 13:05 gives "오후 1:05" and 0:07 gives "오전 12:07". A date without a time counts as midnight, and a
// text that cannot be read shows the current time.
QString TCBChatItem::ChatTimeText(const QString& chatDate)
{
    const std::optional<QTime> read = readChatTime(chatDate);
    const QTime at = read ? *read : QTime::currentTime();
    const int hour = at.hour();
    const int minute = at.minute();
    QString text = hour < 12 ? QStringLiteral("오전 ") : QStringLiteral("오후 ");
    text += QString::number(hour % 12 == 0 ? 12 : hour % 12);
    text += u':';
    text += QChar(u'0' + minute / 10);
    text += QChar(u'0' + minute % 10);
    return text;
}

void TCBChatItem::measureTime(TPass& pass)
{
    IChatTextMeasure& measure = FContext.Measure;
    FState.DateStr = ChatTimeText(pass.Data.ChatDate);
    // The time is measured at 8 points. The size is put back because placeFooter measures the
    // unread count next, at the size the layout was using.
    const int size = measure.PointSize();
    measure.SetPointSize(8);
    pass.Time = QSize(measure.TextWidth(FState.DateStr), measure.LineHeight());
    measure.SetPointSize(size);
}

// Measures the time first, since timeAt needs its size to choose the place, then stands the unread
// count on top of it. The count ends flush with the time's right edge in an own row and starts at
// its left edge otherwise, or when countAtLeft asks for that.
void TCBChatItem::placeFooter(TPass& pass, const std::function<QRect(QSize time)>& timeAt, bool countAtLeft)
{
    measureTime(pass);
    const QRect time = timeAt(pass.Time);
    R(ChatRegion::Time) = time;
    IChatTextMeasure& measure = FContext.Measure;
    const QSize count(measure.TextWidth(QString::number(FState.UnreadCount)), measure.LineHeight());
    const int left = pass.Own && !countAtLeft ? RightOf(time) - count.width() : time.left();
    R(ChatRegion::Unread) = QRect(QPoint(left, time.top() - count.height()), count);
}

// Joins the bubble, and the preview if there is one, with the time beside it, plus a margin of 5
// on the time's side. It reads the Time box, so placeFooter must have run.
void TCBChatItem::placeArea(TPass& pass, bool preview)
{
    const QRect& time = R(ChatRegion::Time);
    QRect& bubble = R(ChatRegion::Bubble);
    const int bottom = preview ? BottomOf(R(ChatRegion::Preview)) : BottomOf(bubble);
    if (pass.Own) {
        const int left = preview ? std::min(bubble.left(), time.left()) : time.left();
        R(ChatRegion::Area) = RectOfEdges(left - 5, bubble.top(), RightOf(bubble), bottom);
    } else {
        const int right = preview ? std::max(RightOf(bubble), RightOf(time)) : RightOf(time);
        R(ChatRegion::Area) = RectOfEdges(bubble.left(), 1, right + 5, bottom);
    }
}

// LoadSiteInfo runs first because it decides whether there is a site and a picture. When the
// result is false no box is set and the caller goes by the bubble. In an own row 600 wide the
// preview lies from 389 to 589.
bool TCBChatItem::placePreview(TPass& pass, const QString& link)
{
    LoadSiteInfo(link);
    if (!FSiteInfo.IsSite)
        return false;
    QRect& bubble = R(ChatRegion::Bubble);
    const int height = FSiteInfo.ImageURL.isEmpty() ? 80 : 180;
    const int left = pass.Own ? pass.W - 211 : bubble.left() + 10;
    R(ChatRegion::Preview) = QRect(left, BottomOf(bubble) + 3, 200, height);
    return true;
}

QString TCBChatItem::LinkNoticeText() const
{
    const QString text =
        FContext.ServerConfig ? FContext.ServerConfig(QStringLiteral("url_noti_msg")) : QString();
    return text.isEmpty() ? DefaultUrlNotice : text;
}

// Leaves the measure at 8 points, so the message text has to be laid out before. The notice gets
// only a size here; its height goes into the row's height and, through timeBesideNotice, into the
// place of the time. An incoming row adds 43 instead of 23, as its bubble begins lower.
void TCBChatItem::layoutNotice(TPass& pass)
{
    IChatTextMeasure& measure = FContext.Measure;
    QRect& bubble = R(ChatRegion::Bubble);
    FSiteInfo.NoGrantSite = true;
    measure.SetPointSize(8);
    const QSize box = measure.WrappedSize(LinkNoticeText(), bubble.width() - 12);
    pass.Notice = QRect(0, 0, box.width(), box.height());
    setRowHeight(bubble.height() + pass.Notice.height() + (pass.Own ? 23 : 43),
                 TChatRowGrowth::KeepBottomResize);
}

// Shrinks a picture into maxWidth by 300 and never enlarges it: 720 x 480 with a maxWidth of 180
// is scaled by 0.25 to 180 x 120, while 100 x 50 stays. Both sides must be above 0, which the
// callers check, because they are divisors here.
void TCBChatItem::fitPictureBox(int width, int height, double maxWidth)
{
    const double scale = std::min({maxWidth / width, 300.0 / height, 1.0});
    FImageWidth = roundHalfEven(width * scale);
    FImageHeight = roundHalfEven(height * scale);
}

// A growing row that keeps its bottom moves its top up by the growth: from 100 to 280 high at top
// 500 it goes to top 320, and its bottom stays at 600. With Plain growth, or when the row shrinks,
// the top stays.
void TCBChatItem::setRowHeight(int height, TChatRowGrowth growth)
{
    const int before = VHeight();
    if (growth == TChatRowGrowth::Plain || height <= before) {
        SetVHeight(height);
    } else {
        const int top = VTop();
        SetVHeight(height);
        SetVTop(top - (height - before));
    }
    if (growth == TChatRowGrowth::KeepBottomResize)
        List().ForceResize();
}

bool TCBChatItem::isChannelRoom() const
{
    // Without a source for the room type the room counts as an ordinary one, so links are neither
    // hidden nor dropped.
    return FContext.RoomType && IsChannelRoomType(FContext.RoomType());
}

// ---- Kinds ----

void TCBChatItem::layoutText(TPass& pass, bool group)
{
    // For an empty text placeTextBox would end the bubble at the emoticon box, which a text row
    // does not place; a blank avoids that.
    if (FState.MessageText.isEmpty())
        FState.MessageText = QStringLiteral(" ");
    // FState.MessageText keeps the hint, so adding it at a later layout, after a change of width,
    // would repeat it.
    if (group && !FInitCalc)
        FState.MessageText += GroupHint;
    if (!pass.Own)
        placePhoto();
    const TTextLayout text = LayoutMessageText(pass.Own ? pass.W - 120 : pass.W - 150);
    FState.UseDetail = text.Cut;
    bool preview = false;
    if (!text.Link.isEmpty()) {
        FSiteInfo.SiteURL = text.Link;
        preview = placePreview(pass, text.Link);
        if (preview)
            FSiteInfo.RealURL = text.Link;
    }
    // The notice stands where a preview would be, so a row has one or the other, and a group
    // message gets no notice.
    const bool notice = !preview && !group && IsHiddenChannelLink();
    if (preview) {
        const int height = BottomOf(R(ChatRegion::Preview)) + 3;
        // An own row with a preview keeps its bottom only when it would reach the list's lower
        // edge; with room left below, it grows downwards.
        const bool keepBottom = group || !pass.Own || VTop() + height >= List().ClientHeight();
        setRowHeight(height, keepBottom ? TChatRowGrowth::KeepBottom : TChatRowGrowth::Plain);
    } else if (notice) {
        layoutNotice(pass);
    } else {
        setRowHeight(BottomOf(R(ChatRegion::Bubble)) + 3, TChatRowGrowth::Plain);
    }
    placeFooter(pass, [&](QSize time) {
        if (notice)
            return timeBesideNotice(time, R(ChatRegion::Bubble), pass.Own, pass.Notice.height());
        return timeBeside(time, R(preview ? ChatRegion::Preview : ChatRegion::Bubble), pass.Own);
    });
    placeArea(pass, preview);
}

void TCBChatItem::layoutEmoticon(TPass& pass)
{
    // The placeholder is emptied so that the row counts as having no text: the bubble then ends 2
    // under the emoticon and the time stands beside the emoticon.
    if (FState.MessageText == u"(이모티콘)")
        FState.MessageText.clear();
    QRect& emoticon = R(ChatRegion::Emoticon);
    int m = 120;
    if (pass.Own) {
        // Placed before the text is laid out, because LayoutTextChars starts the text below the
        // height of this box.
        emoticon = QRect(pass.W - 200, 2, 200, 200);
        m = pass.W - 120;
    } else {
        placePhoto();
        emoticon = QRect(RightOf(R(ChatRegion::Photo)) + 10, 18, 200, 200);
    }
    const TTextLayout text = LayoutMessageText(m);
    FState.UseDetail = text.Cut;
    bool preview = false;
    if (!text.Link.isEmpty()) {
        preview = placePreview(pass, text.Link);
        if (preview)
            FSiteInfo.RealURL = text.Link;
    }
    if (preview)
        setRowHeight(BottomOf(R(ChatRegion::Preview)) + 3, TChatRowGrowth::KeepBottom);
    else
        setRowHeight(BottomOf(R(ChatRegion::Bubble)) + 3, TChatRowGrowth::Plain);
    placeFooter(pass, [&](QSize time) {
        if (FState.MessageText.trimmed().isEmpty())
            return timeBeside(time, emoticon, pass.Own, 0);
        return timeBeside(time, R(preview ? ChatRegion::Preview : ChatRegion::Bubble), pass.Own);
    });
    placeArea(pass, preview);
    // The bubble of an own row begins at 200, under the emoticon, so the area is extended upwards
    // to cover both.
    if (pass.Own)
        R(ChatRegion::Area).setTop(emoticon.top());
}

void TCBChatItem::layoutImage(TPass& pass)
{
    int thumbWidth = -1;
    int thumbHeight = -1;
    bool multi = false;
    const TAttachmentReader attachment(FState.Attachment);
    if (attachment.Object) {
        if (attachment.Text("type") == u"multi") {
            multi = true;
            FState.IsMultiImage = true;
            // Two pictures to a row, 140 each with gaps of 2: five contents give 3 rows and a
            // height of 142 * 3 - 2 = 424. The cap keeps the product inside an int.
            const int rows = (attachment.ArraySize("contents") + 1) / 2;
            FImageWidth = 282;
            FImageHeight = 142 * std::min(rows, 100000) - 2;
        } else {
            thumbWidth = attachment.Int("thumb_width", DefaultImageSize);
            thumbHeight = attachment.Int("thumb_height", DefaultImageSize);
        }
    }
    if (!pass.Own)
        placePhoto();
    QRect& picture = R(ChatRegion::Picture);
    const auto place = [&] {
        picture = pass.Own ? QRect(pass.W - FImageWidth - 10, 2, FImageWidth, FImageHeight)
                           : QRect(RightOf(R(ChatRegion::Photo)) + 10, 30, FImageWidth, FImageHeight);
    };
    // Placed once with the size the row already holds, which stays when the attachment gives no
    // usable thumbnail size, and once more after fitPictureBox.
    place();
    if (!multi && thumbWidth > 0 && thumbHeight > 0) {
        fitPictureBox(thumbWidth, thumbHeight, 180.0);
        place();
    }
    setRowHeight(BottomOf(picture) + 3, TChatRowGrowth::KeepBottomResize);
    placeFooter(pass, [&](QSize time) { return timeBeside(time, picture, pass.Own); });
    const QRect& time = R(ChatRegion::Time);
    R(ChatRegion::Area) =
        pass.Own ? RectOfEdges(time.left() - 5, picture.top(), RightOf(picture), BottomOf(picture))
                 : RectOfEdges(picture.left() - 5, picture.top(), RightOf(time) + 5, BottomOf(picture));
}

void TCBChatItem::layoutFile(TPass& pass)
{
    const TChatData& data = pass.Data;
    if (FState.MessageText.isEmpty()) {
        // Takes the last part of the path with either kind of slash: "a/b/c.pdf" gives "c.pdf".
        // Without a slash lastIndexOf gives -1 and the whole text is taken. A name left empty by
        // the cleaning falls back to the title.
        QString saveFile = TAttachmentReader(FState.Attachment).Text("save_file");
        saveFile.replace(u'/', u'\\');
        const QString name = safeFileName(saveFile.mid(saveFile.lastIndexOf(u'\\') + 1));
        FState.MessageText = name.isEmpty() ? data.Title : name;
    }
    QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    if (pass.Own) {
        // The bubble gets 40 more than its text needs, so the text wraps earlier than in
        // layoutText: at the row's width less 140 here and less 200 in an incoming row, against
        // 120 and 150 there.
        LayoutMessageText(pass.W - 140);
        bubble.setLeft(bubble.left() - 40);
    } else {
        placePhoto();
        LayoutMessageText(pass.W - 200);
        text.setLeft(text.left() + 40);
        bubble.setWidth(bubble.width() + 40);
    }
    bubble.setHeight(std::max(bubble.height() + 25, 65));
    R(ChatRegion::FileBubble) = bubble;
    setRowHeight(BottomOf(bubble) + 21, TChatRowGrowth::Plain);
    placeFooter(pass, [&](QSize time) { return timeBeside(time, bubble, pass.Own, 0); });
    placeArea(pass, false);
}

// Lays the text out as an ordinary bubble first, then opens a gap above it for the header and the
// quote. Text, bubble and Detail box are shifted or enlarged by the quote's height plus 15, so a
// quote 40 high moves the text down by 55.
void TCBChatItem::layoutReply(TPass& pass)
{
    IChatTextMeasure& measure = FContext.Measure;
    if (FState.MessageText.isEmpty())
        FState.MessageText = QStringLiteral(" ");
    if (!pass.Own)
        placePhoto();
    const int m = pass.Own ? pass.W - 120 : pass.W - 150;
    const TTextLayout text = LayoutMessageText(m);
    FState.UseDetail = text.Cut;
    if (!text.Link.isEmpty()) {
        FSiteInfo.SiteURL = text.Link;
        LoadSiteInfo(text.Link);
        // The link's data is loaded above, but a reply shows no preview box.
        FSiteInfo.IsSite = false;
    }
    const bool notice = IsHiddenChannelLink();
    if (notice)
        layoutNotice(pass);
    else
        setRowHeight(BottomOf(R(ChatRegion::Bubble)) + 3, TChatRowGrowth::Plain);

    // The header ("... 에게 답장") and the quote sit between the bubble's top and the text.
    measure.SetPointSize(FContext.ChatFontSize ? FContext.ChatFontSize() : 10);
    // The size that stands when the attachment holds no quoted message.
    QRect quote(0, 0, m, 52);
    QString ownerName;
    QString quotedType;
    const TAttachmentReader attachment(FState.Attachment);
    const TJsonValue* forwarded = attachment.Member("fw_content");
    if (forwarded && forwarded->IsObject()) {
        QString quoted = QStringLiteral("|\r\n") + JsonObjectValue(forwarded, "message");
        // The bar and the line break in front count too, so 97 characters of the quoted message
        // remain before the dots.
        if (quoted.size() > QuoteLength)
            quoted = quoted.left(QuoteLength) + QStringLiteral("...");
        const QSize box = measure.WrappedSize(quoted, quote.width());
        quote = QRect(0, 0, box.width(), box.height());
        ownerName = JsonObjectValue(forwarded, "ownerNm");
        quotedType = JsonObjectValue(forwarded, "messageType");
    }
    setRowHeight(VHeight() + quote.height() + 15, TChatRowGrowth::Plain);
    const int headerWidth = measure.TextWidth(ownerName + QStringLiteral("에게 답장"));
    const bool pictureQuote = quotedType == u"2" || quotedType == u"1";
    // The box has to hold the header line as well, and for a quoted emoticon or image that line
    // takes 50 more.
    quote.setWidth(std::max(quote.width(), pictureQuote ? headerWidth + 50 : headerWidth));

    const int shift = quote.height() + 15;
    QRect& box = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    box.moveTop(box.top() + shift);
    if (pass.Own) {
        // setLeft keeps the right edge, so an own bubble widens to the left until the quote fits.
        box.setLeft(std::min(box.left(), pass.W - quote.width() - 35));
        bubble.setLeft(box.left() - 12);
    } else {
        box.setHeight(box.height() + 4);
        setRightOf(box, std::max(RightOf(box), box.left() + quote.width()));
        setRightOf(bubble, RightOf(box) + 13);
    }
    bubble.setHeight(bubble.height() + shift);
    // The Detail box was taken from the bubble before the shift, so both of its edges have to
    // follow.
    if (FState.UseDetail) {
        QRect& detail = R(ChatRegion::Detail);
        detail.setTop(detail.top() + shift);
        setBottomOf(detail, BottomOf(bubble));
    }
    placeFooter(pass, [&](QSize time) {
        return notice ? timeBesideNotice(time, bubble, pass.Own, pass.Notice.height())
                      : timeBeside(time, bubble, pass.Own);
    });
    placeArea(pass, false);
}

// Button and card rows: the picture at the top, the text under it in a bubble
// as wide as the row allows, and no single buttons.
void TCBChatItem::LayoutPictureAndText()
{
    placePhoto();
    const int photoRight = RightOf(R(ChatRegion::Photo));
    // With the photo ending at 35 this is 272: the picture gets at most 266, the text wraps at 242
    // and the bubble runs from 42 to 314.
    const int B = 307 - photoRight;
    const int imageWidth = FImageWidth;
    const int imageHeight = FImageHeight;
    QRect& picture = R(ChatRegion::Picture);
    // Set even without a picture, when both sides are -1, because LayoutTextChars reads its height
    // as the offset of the text.
    picture = QRect(photoRight + 10, 30, FImageWidth, FImageHeight);
    if (imageWidth > 0 && imageHeight > 0) {
        fitPictureBox(imageWidth, imageHeight, B - 6);
        picture = QRect(photoRight + 10, 30, FImageWidth, FImageHeight);
    }
    LayoutMessageText(B - 30);
    // The cells served only to measure the text; with the list empty, SelText returns at once in
    // such a row.
    FTextList.Clear();
    QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    text = QRect(text.left(), text.top() + 10, text.width() + 10, text.height());
    bubble = RectOfEdges(photoRight + 7, 27, photoRight + 7 + B, BottomOf(text) + 3);
    R(ChatRegion::Button1).setWidth(0);
    R(ChatRegion::Button2).setWidth(0);
}

void TCBChatItem::layoutButton(TPass& pass)
{
    if (pass.Own)
        return;
    // -1 stands for no picture and makes LayoutPictureAndText skip the fitting, where a side of 0
    // or less could not be divided by.
    FImageWidth = -1;
    FImageHeight = -1;
    const TAttachmentReader attachment(FState.Attachment);
    if (!attachment.Text("img").trimmed().isEmpty()) {
        FImageWidth = attachment.Int("img_width", DefaultImageSize);
        FImageHeight = attachment.Int("img_height", DefaultImageSize);
    }
    // Built once and kept. MessageText is overwritten with the result below, so building it again
    // would put the title in front a second time.
    if (FState.MessageTextEx.isEmpty())
        FState.MessageTextEx = attachment.Text("msg_title") + QStringLiteral("\r\n\r\n") + FState.MessageText;
    const TJsonValue* buttons = attachment.Member("btn_data");
    const QString device = attachment.Text("btn_device");
    const bool showButtons = device.isEmpty() || device.contains(u"pc");

    FState.MessageText = FState.MessageTextEx;
    LayoutPictureAndText();
    const QRect& picture = R(ChatRegion::Picture);
    const QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);

    QRect& strip = R(ChatRegion::Buttons);
    const int count =
        buttons && buttons->IsArray() ? int(std::min<rapidjson::SizeType>(buttons->Size(), 2)) : 0;
    // When the buttons are meant for another device, the strip keeps its height of 30 but gets no
    // button boxes. When they are meant for this one and the list is empty or no array, there is
    // no strip.
    if (buttons && (!showButtons || count > 0)) {
        strip = QRect(picture.left() + 10, BottomOf(text), picture.width(), 30);
        setRightOf(strip, RightOf(bubble) - 13);
        setBottomOf(bubble, BottomOf(strip) + (showButtons ? 13 : 0));
        if (showButtons && count == 1) {
            R(ChatRegion::Button1) = strip;
        } else if (showButtons) {
            // A strip 246 wide gives two buttons of 118 with 10 between them.
            const int width = (strip.width() - 10) / 2;
            R(ChatRegion::Button1) = QRect(strip.left(), strip.top(), width, strip.height());
            R(ChatRegion::Button2) = QRect(strip.left() + width + 10, strip.top(), width, strip.height());
        }
    }
    setRowHeight(text.height() + BottomOf(picture) + strip.height() + 43, TChatRowGrowth::KeepBottomResize);
    placeFooter(pass, [&](QSize time) {
        return QRect(QPoint(RightOf(bubble) - time.width(), BottomOf(bubble) + 3), time);
    });
}

void TCBChatItem::layoutCard(TPass& pass)
{
    if (pass.Own)
        return;
    FImageWidth = -1;
    FImageHeight = -1;
    const TAttachmentReader attachment(FState.Attachment);
    // The box starts at 270 x 200 whatever the picture's own size; LayoutPictureAndText then fits
    // it to 266 x 197.
    if (attachment.ArraySize("image") > 0) {
        FImageWidth = 270;
        FImageHeight = 200;
    }
    const bool hasFile = attachment.ArraySize("file") > 0;
    const bool hasButtonData = attachment.Member("btn_data") != nullptr;
    const int buttons = std::min(attachment.ArraySize("btn_data"), MaxCardButtons);

    FState.MessageTextEx = FState.MessageText;
    LayoutPictureAndText();
    const QRect& picture = R(ChatRegion::Picture);
    const QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);

    QRect& strip = R(ChatRegion::Buttons);
    if (hasButtonData) {
        // An empty btn_data still takes a strip of 5, without the margin of 13 below it; three
        // buttons take 90.
        strip = buttons == 0 ? QRect(picture.left() + 10, BottomOf(text), picture.width(), 5)
                             : QRect(picture.left() + 10, BottomOf(text) + 5, picture.width(), 30 * buttons);
        setRightOf(strip, RightOf(bubble) - 13);
        setBottomOf(bubble, BottomOf(strip) + (buttons > 0 ? 13 : 0));
    }
    setRowHeight(text.height() + BottomOf(picture) + strip.height() + 23 + (hasFile ? 65 : 0),
                 TChatRowGrowth::KeepBottomResize);
    placeFooter(pass, [&](QSize time) {
        // A file list hangs under the bubble; the time goes beside it.
        const int top = BottomOf(bubble) - time.height() + (hasFile ? 54 : -3);
        return QRect(QPoint(RightOf(bubble) + 3, top), time);
    });
}

// Makes room for the first content element of type "1". Its imgHeight only decides whether there
// is a picture: a missing or unusable number counts as 100 and a negative one as no picture, while
// the box itself is always 100 high. The Text box and the bubble must already be in their final
// place.
bool TCBChatItem::layoutContentPicture()
{
    int imageHeight = -1;
    FImageWidth = -1;
    FImageHeight = -1;
    const TAttachmentReader attachment(FState.Attachment);
    const TJsonValue* content = attachment.Member("content");
    if (content && content->IsArray()) {
        for (const TJsonValue& element : content->GetArray()) {
            if (JsonObjectValue(&element, "type") != u"1")
                continue;
            const TJsonValue* height = JsonFindMember(element, "imgHeight");
            const std::optional<qint64> number = height ? ChatJsonNumber(*height) : std::nullopt;
            imageHeight = number && *number == qint32(*number) ? int(*number) : 100;
            try {
                // The name is stored in the attachment as "img". A repeated layout replaces that
                // member, so it does not pile up.
                FState.Attachment = withImageName(*attachment.Object, JsonObjectValue(&element, "imgName"));
            } catch (const EVqJsonError&) {
                // Deeper than the JSON layer writes: the attachment stays as it came.
            }
            break;
        }
    }
    if (imageHeight < 0)
        return false;
    QRect& bubble = R(ChatRegion::Bubble);
    setBottomOf(bubble, BottomOf(bubble) + 100);
    R(ChatRegion::Picture) =
        QRect(bubble.left() + 20, BottomOf(R(ChatRegion::Text)), bubble.width() - 40, 100);
    return true;
}

// The bubble grows in steps: 3 below the text, 100 for a picture, 30 for the Detail box and 40 for
// the line with photo, time and count. Detail copies the bubble before the last step, so it ends
// above that line. In a row 600 wide B is 450 and the bubble runs from 20 to 470. Of the text
// layout only the height is kept.
void TCBChatItem::layoutChannel(TPass& pass)
{
    const int B = std::min(pass.W - 40, 450);
    LayoutMessageText(B - 30);
    FState.UseDetail = true;
    QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    text = QRect(40, 25, B - 10, text.height());
    bubble = RectOfEdges(20, 7, 20 + B, BottomOf(text) + 3);
    const bool picture = layoutContentPicture();
    setBottomOf(bubble, BottomOf(bubble) + 30);
    QRect& detail = R(ChatRegion::Detail);
    detail = bubble;
    detail.setTop(BottomOf(text) + 10 + (picture ? 110 : 0));
    setBottomOf(bubble, BottomOf(bubble) + 40);
    R(ChatRegion::Photo) = QRect(bubble.left() + 20, BottomOf(bubble) - 30, 20, 20);
    R(ChatRegion::Button1).setWidth(0);
    R(ChatRegion::Button2).setWidth(0);
    setRowHeight(bubble.height() + 13, TChatRowGrowth::KeepBottomResize);
    placeFooter(
        pass,
        [&](QSize time) {
            return QRect(QPoint(RightOf(bubble) - time.width() - 20, BottomOf(bubble) - 26), time);
        },
        true);
    R(ChatRegion::Area) = bubble;
}

// Gives text and bubble the fixed width B, at most 400, however short the note is. As in
// layoutChannel, the bubble is enlarged by 30 before Detail copies it, and Detail then begins 10
// below the text, or 120 below it with a picture.
void TCBChatItem::layoutNote(TPass& pass)
{
    int B = 0;
    if (pass.Own) {
        B = std::min(pass.W - 75, 400);
    } else {
        placePhoto();
        B = std::min(pass.W - 100, 400);
    }
    LayoutMessageText(B - 20);
    FState.UseDetail = true;
    QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    if (pass.Own) {
        text = QRect(text.left() + text.width() - B + 20, text.top(), B, text.height());
        bubble = QRect(bubble.left() + bubble.width() - B - 10, bubble.top(), B, bubble.height());
    } else {
        text.setWidth(B);
        bubble = QRect(45, bubble.top(), B, bubble.height());
    }
    const bool picture = layoutContentPicture();
    setBottomOf(bubble, BottomOf(bubble) + 30);
    QRect& detail = R(ChatRegion::Detail);
    detail = bubble;
    detail.setTop(BottomOf(text) + 10 + (picture ? 110 : 0));
    setRowHeight(bubble.height() + 33, TChatRowGrowth::KeepBottomResize);
    placeFooter(pass, [&](QSize time) { return timeBeside(time, bubble, pass.Own); });
    placeArea(pass, false);
}

void TCBChatItem::layoutSystemLine(TPass& pass, int kind)
{
    const TChatData& data = pass.Data;
    const int W = pass.W;
    int minimum = 0;
    // Kinds 54 and 52 return early with a fixed height and lay out no cells. The others take the
    // height of their text, with a minimum for short ones.
    switch (kind) {
    case 54:
        setRowHeight(33, TChatRowGrowth::Plain);
        R(ChatRegion::Area) = RectOfEdges(15, 5, W, 25);
        return;
    case 52:
        FState.MessageTextEx = GetAttachmentUserNames(FState.Attachment) + QStringLiteral("이 퇴장했습니다.");
        setRowHeight(25, TChatRowGrowth::Plain);
        R(ChatRegion::Area) = RectOfEdges(15, 1, W, 24);
        return;
    case 51: {
        // A blank sender name is replaced by the member store's name, or by the user id when the
        // store has none.
        const QString inviter =
            data.SenderName.trimmed().isEmpty() ? GetMemberName(data.SenderId) : data.SenderName;
        FState.MessageTextEx = inviter + QStringLiteral("님이 ") + GetAttachmentUserNames(FState.Attachment) +
                               QStringLiteral("을 초대하였습니다");
        minimum = 30;
        break;
    }
    case 53:
        FState.MessageTextEx = GetAttachmentUserNames(FState.Attachment) + QStringLiteral("이 들어왔습니다.");
        minimum = 25;
        break;
    default:
        FState.MessageTextEx = FState.MessageText;
        minimum = 40;
        break;
    }
    LayoutPlainChars(FState.MessageTextEx, W);
    const int height = std::max(BottomOf(R(ChatRegion::Text)), minimum);
    setRowHeight(height, TChatRowGrowth::Plain);
    R(ChatRegion::Area) = RectOfEdges(15, 1, W, height - 1);
}

// ---- Text layout: cells, cut and link, as far as the geometry needs them ----

TCBChatItem::TTextLayout TCBChatItem::LayoutMessageText(int m)
{
    const TChatData& data = *FChatData;
    TTextLayout result = LayoutTextChars(FState.MessageText, m);
    // A preview address in the attachment replaces the text's own link before the two checks
    // below, so they apply to it too. The plain search first spares parsing an attachment that
    // lacks the member.
    if (FState.Attachment.contains(u"\"preview_url\""))
        result.Link = JsonTextValue(FState.Attachment, "preview_url");
    if (isChannelRoom() && !data.IsStaff())
        result.Link.clear();
    if (!result.Link.isEmpty() && !isPreviewLink(result.Link))
        result.Link.clear();
    return result;
}

// The marks of the text as laid out. The stock texts found are kept with the
// message, so it is searched against the stock master once.
TChatTextMarks TCBChatItem::MarkText(const QString& s)
{
    const TChatData& data = *FChatData;
    TChatMarkSources sources;
    // A member's link in a channel room is neither marked nor previewed.
    sources.Links = !(isChannelRoom() && !data.IsStaff());
    sources.LinkTags = FContext.LinkTags ? FContext.LinkTags() : nullptr;
    sources.UserTags = ChatUserTagNames(FState.Attachment);
    if (FContext.Keywords)
        sources.Keywords = FContext.Keywords();
    sources.StockInfo = FState.StockInfo;
    sources.Stocks = FContext.StockMatcher ? FContext.StockMatcher() : nullptr;
    TChatTextMarks marks = TChatTextMarks::Of(s, sources);
    // Saved only when nothing was stored and a matcher was there to search: without one, the
    // result would say nothing about the text.
    if (FState.StockInfo.isEmpty() && !marks.StockInfo.isEmpty() && sources.Stocks) {
        FState.StockInfo = marks.StockInfo;
        if (FState.ChatHandler)
            FState.ChatHandler->SetSaveStockInfo(data.ChatID, FState.StockInfo);
    }
    if (marks.FirstLink.isEmpty() && !marks.HasLinkTags && marks.StockFound)
        FSiteInfo.IsStock = true;
    return marks;
}

TCBChatItem::TTextLayout TCBChatItem::LayoutTextChars(QString s, int m)
{
    const TChatData& data = *FChatData;
    if (data.IsHtml())
        return LayoutHtmlText(std::move(s), m);
    IChatTextMeasure& measure = FContext.Measure;
    TTextLayout result;
    // The cells are rebuilt, so the selected range is noted before the clear and selected again
    // after the loop. The + 1 there turns it into the numbering from 1 that SetIndex uses.
    const int firstSelected = FTextList.GetFirstSelIndex();
    const int lastSelected = FTextList.GetLastSelIndex();
    FTextList.Clear();
    // MessageMore 1 means that the server holds a longer text, so even a short one gets the dots
    // and the Detail box.
    if (s.size() > CutLength || data.MessageMore == 1) {
        s = trimControls(CutTextAtURL(s, CutLength) + QStringLiteral(" ..."));
        result.Cut = true;
    }
    // Has to come before MarkText, because the loop looks the marks up by position in this same
    // text.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    const TChatTextMarks marks = MarkText(s);
    result.Link = marks.FirstLink;

    const int lh = measure.LineHeight();
    int total = lh;
    QRect c(0, 0, 0, 0);
    int maxRight = 15;
    FTextList.Reserve(int(s.size()));
    TGraphemes graphemes(s);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        TChar& cell = FTextList.Add();
        cell.SetChar(ch.unicode());
        cell.SetIndex(int(i + 1));
        if (ch == u'\n') {
            // c has no height until a character was placed, so a break at the very start adds the
            // line height itself: "\nA" with lines of 16 gives 16 + 0 + 2 + 16 = 34, two lines and
            // their gap.
            c.moveTo(0, c.top() + lh + 2);
            total += c.height() + 2 + (i == 0 ? lh : 0);
            continue;
        }
        const quint8 flags = marks.Flags[size_t(i)];
        cell.SetIsURL(flags & ChatMarkURL);
        cell.SetIsLink(flags & ChatMarkLink);
        cell.SetIsUserTag(flags & ChatMarkUserTag);
        cell.SetIsKeyword(flags & ChatMarkKeyword);
        cell.SetIsStock(flags & ChatMarkStock);
        cell.SetTag(marks.StockTags[size_t(i)]);
        // The remaining code units of a cluster carry the marks but take no width and cannot start
        // a new line.
        if (graphemes.Continues(i, cell))
            continue;
        // A blank is 4 wide here at any font size, while LayoutPlainChars measures it.
        const int width = ch == u' ' ? 4 : graphemes.Width(measure);
        c.setSize(QSize(width, lh));
        cell.SetRect(c);
        graphemes.Placed(c);
        maxRight = std::max(maxRight, RightOf(c));
        c.translate(width, 0);
        // c now stands where a next character of the same width would go. With m 200 and a width
        // of 12, the line breaks once c starts beyond 178. After a break the box counts as m wide,
        // even if the lines end earlier.
        if (RightOf(c) + 10 > m) {
            c.moveTo(0, c.top() + lh + 2);
            total += c.height() + 2;
            maxRight = m;
        }
    }
    if (firstSelected >= 0)
        FTextList.Select(firstSelected + 1, lastSelected + 1);

    const int kind = data.MessageKind();
    // The text begins under the picture of its row, so the caller must have placed that box
    // already.
    const int top = kind == 1 ? R(ChatRegion::Emoticon).height()
                              : (kind == 19 || kind == 23 ? R(ChatRegion::Picture).height() : 0);
    if (kind == 3 || kind == 4)
        maxRight = std::max(maxRight, 100);
    placeTextBox(maxRight, total, top, result.Cut);
    return result;
}

// Turns the measured size into boxes. In an own row 400 wide, a text 200 wide lies from 182 to 382
// and its bubble from 170 to the row's edge at 400. In an incoming row with the photo ending at
// 35, the text lies from 55 to 255 and the bubble from 37 to 268.
void TCBChatItem::placeTextBox(int maxRight, int total, int top, bool cut)
{
    QRect& text = R(ChatRegion::Text);
    QRect& bubble = R(ChatRegion::Bubble);
    if (FIsOwn) {
        text = QRect(FOldWidth - maxRight - 18, top + 9, maxRight, total);
        bubble = RectOfEdges(text.left() - 12, top, RightOf(text) + 18, BottomOf(text) + 13);
    } else {
        text = QRect(RightOf(R(ChatRegion::Photo)) + 20, top + 28, maxRight, total);
        bubble = RectOfEdges(text.left() - 18, top + 18, RightOf(text) + 13, BottomOf(text) + 13);
    }
    // A cut text has the "전체보기" link under it.
    if (cut) {
        // The bubble grows first and is copied then, so the Detail box takes in the 13 below the
        // text and the 35 added here.
        setBottomOf(bubble, BottomOf(bubble) + 35);
        R(ChatRegion::Detail) = bubble;
        R(ChatRegion::Detail).setTop(BottomOf(text));
    }
    if (FState.MessageText.isEmpty())
        setBottomOf(bubble, BottomOf(R(ChatRegion::Emoticon)) + 2);
}

TCBChatItem::TTextLayout TCBChatItem::LayoutHtmlText(QString s, int m)
{
    const TChatData& data = *FChatData;
    TTextLayout result;
    // The limit of 512 is not applied to HTML, whose length counts the tags as well; only the
    // server's mark cuts it.
    result.Cut = data.MessageMore == 1;
    FTextList.Clear();
    FHtmlDoc = std::make_unique<TChatHtmlDocument>();
    // The box is the content's own: the painter draws the document into R[0].
    FHtmlDoc->setDocumentMargin(0);
    QFont font(KoreanFontFamily());
    font.setPointSize(12);
    FHtmlDoc->setDefaultFont(font);
    if (FIsOwn)
        s.replace(QStringLiteral("#000000"), QStringLiteral("#FFFFFF"));
    const auto contentWidth = [this] {
        int width = int(std::lround(FHtmlDoc->idealWidth()));
        // A width of 0 may mean that the document has not been laid out yet; adjustSize does that
        // and the width is read once more.
        if (width == 0) {
            FHtmlDoc->adjustSize();
            width = int(std::lround(FHtmlDoc->idealWidth()));
        }
        return width;
    };
    FHtmlDoc->setHtml(s);
    int width = std::min(m, contentWidth());
    // A cut message whose own HTML shows nothing displays its title, and 100 keeps the box visible
    // when the title is empty too.
    if (result.Cut && width == 0) {
        FHtmlDoc->setHtml(data.Title);
        width = std::min(m, contentWidth());
        if (width == 0)
            width = 100;
    }
    // The height depends on where lines wrap, so the width has to be set before the size is read.
    FHtmlDoc->setTextWidth(width);
    const int height = int(std::lround(FHtmlDoc->size().height()));
    result.Link = lastAnchor(*FHtmlDoc);

    const int kind = data.MessageKind();
    const int top =
        kind == 1 ? R(ChatRegion::Emoticon).height() : (kind == 19 ? R(ChatRegion::Picture).height() : 0);
    placeTextBox(width, height, top, result.Cut);
    return result;
}

// The simpler layout for system lines: no marks, no cut, no selection carried over, and a line
// break makes no cell. It sets only the Text box, whose right edge stays 14 from the row's.
void TCBChatItem::LayoutPlainChars(QString s, int m)
{
    IChatTextMeasure& measure = FContext.Measure;
    FTextList.Clear();
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const int lh = measure.LineHeight();
    int total = std::max(lh, 15);
    QRect c(0, 0, 0, 0);
    int maxRight = 15;
    FTextList.Reserve(int(s.size()));
    const auto breakLine = [&] {
        c.moveTo(0, c.top() + lh + 2);
        total += c.height() + 2;
    };
    TGraphemes graphemes(s);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == u'\n') {
            breakLine();
            continue;
        }
        TChar& cell = FTextList.Add();
        cell.SetChar(ch.unicode());
        if (graphemes.Continues(i, cell))
            continue;
        const int width = graphemes.Width(measure);
        c.setSize(QSize(width, lh));
        cell.SetRect(c);
        graphemes.Placed(c);
        maxRight = std::max(maxRight, RightOf(c));
        c.translate(width, 0);
        // Breaks by the same rule as LayoutTextChars: when a next character as wide as this one
        // would end within 10 of m.
        if (RightOf(c) + 10 > m) {
            breakLine();
            maxRight = m;
        }
    }
    R(ChatRegion::Text) = QRect(FOldWidth - maxRight - 14, 0, maxRight, total + 2);
}

// Cuts after n code units unless the last link in that part reaches the cut; then the whole link
// is kept, with the blank or line break that ends it. With n 512, a link starting at 500 and
// running past the cut gives 500 + 1 + 12 = 513 and is kept whole, while one ending at 400 leaves
// the plain cut.
QString TCBChatItem::CutTextAtURL(const QString& s, int n)
{
    const QString head = s.left(n);
    QRegularExpressionMatch last;
    for (QRegularExpressionMatchIterator it = ChatLinkPattern().globalMatch(head); it.hasNext();)
        last = it.next();
    // The original counts from 1: a match at index i reaches the cut when i + length >= n.
    if (!last.hasMatch() || last.capturedStart() + 1 + last.capturedLength() < n)
        return head;
    qsizetype j = last.capturedStart();
    while (j < s.size() && s[j] != u'\n' && s[j] != u'\r' && s[j] != u' ')
        ++j;
    return s.left(j + 1);
}

// ---- Selection ----

void TCBChatItem::SelText(QPoint beginPoint, QPoint endPoint)
{
    // A press without movement returns before the clear, so the present selection stays.
    if (beginPoint == endPoint || FTextList.IsEmpty())
        return;
    // Makes beginPoint the upper point, or the left one at equal height, so a drag upwards selects
    // like one downwards.
    if (endPoint.y() < beginPoint.y()) {
        std::swap(beginPoint, endPoint);
    } else if (endPoint.y() == beginPoint.y() && beginPoint.x() > endPoint.x()) {
        const int x = beginPoint.x();
        beginPoint.setX(endPoint.x());
        endPoint.setX(x);
    }
    FTextList.ClearSelection();
    const QPoint origin = R(ChatRegion::Text).topLeft();
    const auto rowRect = [origin](const TChar& cell) { return cell.Rect().translated(origin); };
    const int count = FTextList.Count();

    const TChar* first = nullptr;
    if (beginPoint.y() <= 0) {
        first = &FTextList[0];
    } else {
        // hit tells whether the drag began on a character. If it began right of a line's end, that
        // line sets below and its line break sets linePassed; the first cell of the next line then
        // starts the selection, although it lies left of the point.
        bool hit = false;
        for (int i = count - 1; i >= 0 && !hit; --i)
            hit = rowRect(FTextList[i]).contains(beginPoint);
        bool below = false;
        bool linePassed = false;
        for (int i = 0; i < count && !first; ++i) {
            const TChar& cell = FTextList[i];
            if (cell.Char() == u'\n') {
                linePassed = linePassed || below;
                continue;
            }
            const QRect r = rowRect(cell);
            if (!hit && r.top() >= beginPoint.y() - 15)
                below = true;
            // The tolerance of 5 sideways and 15 upwards lets a point a little inside a character
            // still choose that character.
            if ((r.left() >= beginPoint.x() - 5 && r.top() >= beginPoint.y() - 15) || (below && linePassed))
                first = &cell;
        }
    }

    // A point well left of the text would be left of the cells too, and the search below would
    // find no last one.
    endPoint.setX(std::max(endPoint.x(), R(ChatRegion::Text).left()));
    const TChar* last = nullptr;
    if (endPoint.y() <= 0) {
        last = &FTextList[0];
    } else if (endPoint.y() > BottomOf(R(ChatRegion::Text))) {
        last = &FTextList[count - 1];
    } else {
        // Searching from the end gives the lowest line that starts above the point, and on it the
        // rightmost cell that starts at or before the point, with 2 to spare.
        for (int i = count - 1; i >= 0 && !last; --i) {
            const TChar& cell = FTextList[i];
            const QRect r = rowRect(cell);
            if (cell.Char() != u'\n' && r.left() <= endPoint.x() + 2 && r.top() <= endPoint.y())
                last = &cell;
        }
    }
    // The tolerances can place first behind last in the text, so the two positions are put in
    // order.
    if (first && last)
        FTextList.Select(std::min(first->Index(), last->Index()), std::max(first->Index(), last->Index()));
    Invalidate();
}

void TCBChatItem::DblClickSelText(QPoint cursorPoint)
{
    FTextList.ClearSelection();
    const QPoint origin = R(ChatRegion::Text).topLeft();
    int hit = -1;
    for (int i = FTextList.Count() - 1; i >= 0 && hit < 0; --i) {
        if (FTextList[i].Rect().translated(origin).contains(cursorPoint))
            hit = i;
    }
    if (hit >= 0) {
        const auto delimiter = [this](int i) {
            const char16_t c = FTextList[i].Char();
            return c == u'\n' || c == u' ' || c == u'\x1e';
        };
        // Walks left from the hit to a delimiter, then right from there, marking the cells from
        // the hit on. A double click on a blank stops the first walk at once and so selects the
        // word after it.
        int start = hit;
        for (; start >= 0 && !delimiter(start); --start)
            FTextList[start].SetSelected(true);
        for (int i = start + 1; i < FTextList.Count() && !delimiter(i); ++i) {
            if (i >= hit)
                FTextList[i].SetSelected(true);
        }
    }
    Invalidate();
}

bool TCBChatItem::IsHiddenChannelLink() const
{
    // Tests the row's whole text, not the cut one, so a link behind the cut brings up the notice
    // too.
    return FChatData && isChannelRoom() && !FChatData->IsStaff() &&
           ChatLinkPattern().match(FState.MessageText).hasMatch();
}

// ---- Link preview: the stored one here, the fetch through the context ----

void TCBChatItem::LoadSiteInfo(const QString& link)
{
    if (!FChatData)
        return;
    // Comes before the stored preview is read, which would otherwise show what a withdrawn message
    // linked to.
    if (FChatData->IsWithdrawn()) {
        FSiteInfo.IsSite = false;
        return;
    }
    if (!FChatData->SiteInfo.isEmpty() && FSiteInfo.ReadStored(FChatData->SiteInfo))
        return;
    if (FIsInitSiteInfo)
        return;
    // Set before the call: layouts repeat with each change of width, and the flag also holds if
    // the hook lays the row out again at once.
    FIsInitSiteInfo = true;
    if (FContext.FetchSiteInfo)
        FContext.FetchSiteInfo(*this, link);
}

// ---- Member names ----

QString TCBChatItem::GetMemberName(const QString& userId) const
{
    // An unknown member, or a row without a store, shows the user id instead of nothing.
    const QString name = FState.ChatHandler ? FState.ChatHandler->GetUserName(userId) : QString();
    return name.isEmpty() ? userId : name;
}

QString TCBChatItem::GetAttachmentUserNames(const QString& attachment) const
{
    const TAttachmentReader reader(attachment);
    const TJsonValue* users = reader.Member("user");
    if (!users || !users->IsArray())
        return QString();
    TChatHandler* store = FChatData ? FState.ChatHandler : nullptr;
    QStringList names;
    for (const TJsonValue& user : users->GetArray()) {
        // The store's name wins over the one in the attachment. An element with neither name still
        // adds an entry, the bare "님".
        QString name = store ? store->GetUserName(JsonObjectValue(&user, "userId")) : QString();
        if (name.isEmpty())
            name = JsonObjectValue(&user, "userName");
        names.append(name + QStringLiteral("님"));
    }
    return CommaText(names);
}
