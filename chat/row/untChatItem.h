#pragma once

#include "untCBListControl.h"
#include "untChatData.h"
#include "untChatList.h"
#include "untChatSiteInfo.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class IChatTextMeasure;
class QTextDocument;
class TCBChatItem;
class TChatHandler;
class TStockMatcher;
class TVqStringList;
struct TChatTextMarks;

// One rectangle of a row; entries are addressed by index, Code stays 0.
struct TChatRect
{
    qint32 Code = 0;
    QRect Rect;
};

// The row's 22 regions, in the row's own coordinates.
using TChatRectArray = std::array<TChatRect, 22>;

// The regions the layouts set; the painters use the others (9, 12 to 17, 21) for themselves.
namespace ChatRegion {
constexpr int Text = 0;
constexpr int Emoticon = 1;
constexpr int Time = 2;
constexpr int Photo = 3;
constexpr int Bubble = 4;
constexpr int Picture = 5;
constexpr int FileBubble = 6;
constexpr int Area = 7;
constexpr int Unread = 8;
constexpr int Detail = 10;
constexpr int Preview = 11;
constexpr int Buttons = 18;
constexpr int Button1 = 19;
constexpr int Button2 = 20;
// The copy link the painters place beside a bubble under the pointer.
constexpr int Copy = 21;
} // namespace ChatRegion

// Rectangles in the rows' notation: Right and Bottom are the first pixel
// outside, so Right = Left + Width.
inline int RightOf(const QRect& r)
{
    return r.x() + r.width();
}

inline int BottomOf(const QRect& r)
{
    return r.y() + r.height();
}

inline QRect RectOfEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// What the rows of one chat view ask of that view; the view owns it and it outlives
// the view's rows. A hook left empty means the view has nothing to give.
class TChatRowContext
{
public:
    explicit TChatRowContext(IChatTextMeasure& measure) : Measure(measure) {}

    // The chat font, as the painter sets it before each layout.
    IChatTextMeasure& Measure;
    // The signed-in user (TMessenger's MyInfo.UserID): rows of this sender are own rows.
    QString MyUserID;
    // The room type of the view; a row without it is outside a channel room.
    std::function<qint32()> RoomType;
    // A server setting by name ("url_noti_msg").
    std::function<QString(const QString& name)> ServerConfig;
    // The chat font size of the font level setting (GetChatFontSize); 10 without it.
    std::function<int()> ChatFontSize;
    // Starts the fetch of a link preview; it ends by filling the row's
    // SiteInfo, ForceInvalidate and CalcRect.
    std::function<void(TCBChatItem& row, const QString& link)> FetchSiteInfo;
    // The stock signal layout of messageType 12; without it such a row
    // is not laid out.
    std::function<void(TCBChatItem& row)> LayoutStockSignal;
    // What texts are marked by: the server's link tags, the user's alarm
    // keywords and the stock master. A missing one marks nothing.
    std::function<const TVqStringList*()> LinkTags;
    std::function<QStringList()> Keywords;
    std::function<const TStockMatcher*()> StockMatcher;
};

// How a layout's new height takes effect (the growth rule).
enum class TChatRowGrowth
{
    // The list's own rule: the rows after it are stacked again.
    Plain,
    // A taller row keeps its bottom edge: the row and the rows before it move up.
    KeepBottom,
    // The same, then the list recomputes its size.
    KeepBottomResize
};

// The width and scale a row was laid out for: the row lays itself out again only
// when either differs (or after ForceInvalidate), so a list can cache rows by it.
struct TChatLayoutKey
{
    int Width = 0;
    quint64 ScaleKey = 0;

    bool operator==(const TChatLayoutKey&) const = default;
};

// What a row derives from its message for showing it: the view's part, set with
// the message, and what the layout writes. The message itself stays as it came.
struct TChatRowState
{
    // The room's chat store, for member names, unread counts and the stored preview
    // and stock results; null for rows outside a room view.
    TChatHandler* ChatHandler = nullptr;
    // Set by the view, and again by the painter.
    qint32 UnreadCount = 0;
    // The text the row lays out: the message's, with what the layout adds (the
    // group hint, a button row's title).
    QString MessageText;
    // The attachment as laid out: a channel or note row names its picture in "img".
    QString Attachment;
    // Built by some layouts: system lines, button and card rows.
    QString MessageTextEx;
    // The row shows the view-all area.
    bool UseDetail = false;
    // The time text beside the bubble.
    QString DateStr;
    // A multi-picture image message.
    bool IsMultiImage = false;
    // The stock-name matches: the stored ones, else what the layout found.
    QString StockInfo;
};

// One message row of a chat view's list: it shares its TChatData, lays itself out for
// its message kind into RectArray and, for text, the cells of TextList. It paints
// nothing itself: the painters draw from its regions and cells.
class TCBChatItem : public TCBListItem
{
public:
    static constexpr int RectCount = 22;
    static constexpr int DefaultImageSize = 180;

    // What the text layout returns: the cut flag and the link for a preview.
    struct TTextLayout
    {
        bool Cut = false;
        QString Link;
    };

    TCBChatItem(TCBListControl& list, TChatRowContext& context);
    ~TCBChatItem() override;

    // The item class a chat view gives its list.
    static TCBListItemClass ItemClass(TChatRowContext& context);

    TChatRowContext& Context() const { return FContext; }
    // Null until the view assigns the message.
    const TChatData* ChatData() const { return FChatData.get(); }
    // A message the row has not laid out yet, with the view's part of the row
    // state (the rest starts anew): the next CalcRect lays it out as a first
    // layout (the group hint line goes onto the new text). A recalled or blinded
    // message drops the preview the row had.
    void SetChatData(std::shared_ptr<const TChatData> data, TChatHandler* chatHandler = nullptr,
                     qint32 unreadCount = 0);
    const TChatRowState& State() const { return FState; }
    TChatRowState& State() { return FState; }

    const TChatRectArray& RectArray() const { return FRectArray; }
    TChatRectArray& RectArray() { return FRectArray; }
    const QRect& Rects(int region) const { return FRectArray[size_t(region)].Rect; }
    const TChatList& TextList() const { return FTextList; }
    TChatList& TextList() { return FTextList; }
    // The laid-out document of an HTML row, else null.
    QTextDocument* HtmlDoc() const { return FHtmlDoc.get(); }
    int ImageWidth() const { return FImageWidth; }
    void SetImageWidth(int value) { FImageWidth = value; }
    int ImageHeight() const { return FImageHeight; }
    void SetImageHeight(int value) { FImageHeight = value; }
    bool IsInitCalc() const { return FInitCalc; }
    bool IsInitSiteInfo() const { return FIsInitSiteInfo; }
    void SetIsInitSiteInfo(bool value) { FIsInitSiteInfo = value; }
    const TChatSiteInfo& SiteInfo() const { return FSiteInfo; }
    TChatSiteInfo& SiteInfo() { return FSiteInfo; }
    // What stands under a link that may not be opened: "url_noti_msg", or the standard text.
    QString LinkNoticeText() const;
    // The preview's picture once fetched; asked for once per row.
    const QImage& SitePicture() const { return FSitePicture; }
    void SetSitePicture(const QImage& picture) { FSitePicture = picture; }
    bool SitePictureAsked() const { return FSitePictureAsked; }
    void SetSitePictureAsked() { FSitePictureAsked = true; }
    int OldWidth() const { return FOldWidth; }
    void SetOldWidth(int value) { FOldWidth = value; }
    const QFont& Font() const { return FFont; }
    // The font-change message: the row keeps the list's new font for its painters.
    void SetFont(const QFont& value) { FFont = value; }

    // The row's message came from the signed-in user.
    bool IsOwnRow() const;
    // What the last layout was for, and whether the row would be laid out again now.
    TChatLayoutKey LayoutKey() const { return {FOldWidth, FOldScaleKey}; }
    bool NeedsLayout() const;

    // Lays the row out for the list's width; nothing happens when the
    // width and the scale are those of the last layout.
    void CalcRect();
    // The next CalcRect lays the row out again; the row is repainted.
    void ForceInvalidate();
    void ClearRects();
    // The row shows its message recalled (a recalled copy; the message is shared)
    // and is laid out again at once.
    void RecallMessage();
    // No preview any more, and none fetched: not the page, not its picture.
    void ClearSiteInfo();
    // The row's selection; the character selection is cleared too. It hides the list
    // item's accessor, which is not virtual: the list's own ClearSelection and SelectAll
    // leave the characters as they are.
    void SetSelected(bool value);

    // The text layouts run inside CalcRect: they place by its width and own-row flag.
    // The text layout of MessageText with maximum line width m.
    TTextLayout LayoutMessageText(int m);
    // Cells and bubble placement for text s; HTML rows go to LayoutHtmlText.
    TTextLayout LayoutTextChars(QString s, int m);
    // The marks of a text about to be laid out (links, link tags, mentions, keywords, stocks).
    TChatTextMarks MarkText(const QString& s);
    TTextLayout LayoutHtmlText(QString s, int m);
    // The cells of a system line, without marks; sets R[0].
    void LayoutPlainChars(QString s, int m);
    // The photo and the picture-and-text part of button and card rows, for a
    // picture of FImageWidth x FImageHeight (-1 without one).
    void LayoutPictureAndText();
    // Drag selection between two points in row coordinates: the characters
    // from the first point to the last; from above the row, from its start;
    // below it, to its end.
    void SelText(QPoint beginPoint, QPoint endPoint);
    // The word under the point; on a blank, the word after it.
    void DblClickSelText(QPoint cursorPoint);
    QString SelectedText() const { return FTextList.SelectedText(); }
    // The first n characters of s, extended over a link that reaches the cut.
    static QString CutTextAtURL(const QString& s, int n);
    // A member's message with a link in a channel room.
    bool IsHiddenChannelLink() const;

    // The stored preview, or the start of the fetch.
    void LoadSiteInfo(const QString& link);

    // The member's name in the room's store, else the id itself.
    QString GetMemberName(const QString& userId) const;
    // The names of the attachment's "user" array, each followed by "님", as comma text.
    QString GetAttachmentUserNames(const QString& attachment) const;

    // "ampm h:nn" of a registration date; the current local time when it does not read.
    static QString ChatTimeText(const QString& chatDate);

private:
    struct TPass;

    QRect& R(int region) { return FRectArray[size_t(region)].Rect; }
    void layoutKind(TPass& pass);
    void layoutText(TPass& pass, bool group);
    void layoutEmoticon(TPass& pass);
    void layoutImage(TPass& pass);
    void layoutFile(TPass& pass);
    void layoutReply(TPass& pass);
    void layoutButton(TPass& pass);
    void layoutCard(TPass& pass);
    void layoutChannel(TPass& pass);
    void layoutNote(TPass& pass);
    void layoutSystemLine(TPass& pass, int kind);
    // The picture of a channel or note row (steps 3 and 4 of the channel layout).
    bool layoutContentPicture();

    void placePhoto();
    void measureTime(TPass& pass);
    // Every message row's footer: the time, measured and put where timeAt places a
    // box of its size, and the unread count on it, right-aligned with the time in
    // an own row unless countAtLeft.
    void placeFooter(TPass& pass, const std::function<QRect(QSize time)>& timeAt, bool countAtLeft = false);
    void placeArea(TPass& pass, bool preview);
    bool placePreview(TPass& pass, const QString& link);
    // The hidden-link notice: its box and the row height.
    void layoutNotice(TPass& pass);
    void placeTextBox(int maxRight, int total, int top, bool cut);
    void fitPictureBox(int width, int height, double maxWidth);
    void setRowHeight(int height, TChatRowGrowth growth);
    bool isChannelRoom() const;

    TChatRowContext& FContext;
    std::shared_ptr<const TChatData> FChatData;
    TChatRowState FState;
    std::unique_ptr<QTextDocument> FHtmlDoc;
    TChatList FTextList;
    TChatRectArray FRectArray;
    int FImageWidth = DefaultImageSize;
    int FImageHeight = DefaultImageSize;
    bool FInitCalc = false;
    int FOldWidth = 0;
    quint64 FOldScaleKey = 0;
    bool FIsOwn = false;
    bool FIsInitSiteInfo = false;
    TChatSiteInfo FSiteInfo;
    QImage FSitePicture;
    bool FSitePictureAsked = false;
    QFont FFont;
};
