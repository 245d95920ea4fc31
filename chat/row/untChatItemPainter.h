#pragma once

#include "untChatItem.h"
#include "untChatTextPictures.h"
#include "untSharedRoutines.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QTimer>

#include <functional>

class QPainter;
class TCBListControl;
class TCBListItem;
class TChatRoomCache;

// Canvas colours of the message rows.
namespace ChatPaintColor {
// Every row starts in the system's grey text colour.
constexpr QRgb GrayText = qRgb(109, 109, 109);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb SelectedBack = qRgb(18, 163, 251);
constexpr QRgb Link = qRgb(58, 128, 232);
constexpr QRgb Stock = qRgb(242, 79, 80);
constexpr QRgb KeywordBack = qRgb(255, 255, 0);
// Times, the copy link, others' view-all link, leave and entry lines.
constexpr QRgb Time = qRgb(93, 93, 93);
constexpr QRgb Unread = qRgb(78, 92, 167);
constexpr QRgb Invite = qRgb(169, 169, 169);
// Own bubbles and the pill of a centred line.
constexpr QRgb OwnBubble = qRgb(196, 223, 255);
} // namespace ChatPaintColor

// The chat font size of the user's font level setting.
int GetChatFontSize(qint32 fontLevel);
// "맑은 고딕" at a point size, as a canvas of 96 pixels per inch has it.
QFont ChatCanvasFont(int pointSize);

// What the painters read of the chat view that shows the rows, beside the rows' own
// context. The view owns it and keeps it current; a hook left empty gives nothing.
struct TChatPaintContext
{
    // The view's background colour (Color): bubbles near it get an outline.
    QRgb Color = qRgb(204, 206, 214);
    // The room registry, for the owner of a room; null without one.
    const TChatRoomCache* Rooms = nullptr;
    // The buddy list, for the names on others' rows.
    TUserDirectory Directory;
    // The photo of a sender, in a room for channel rooms (TPhotoControl::GetUserPhoto);
    // null while there is none.
    std::function<QImage(const QString& userId, const QString& roomId)> UserPhoto;
    // The default photo (GetProfileImage(0)) and the shape of photos (GetProfileMaskImage(0)).
    QImage ProfileImage;
    QImage ProfileMask;
    // A picture of the chat picture set by name (FindPngByName); null when absent.
    std::function<QImage(const QString& name)> ChatPicture;
    // The local file of a message's emoticon (GetEmoticonFile); empty when there is none.
    std::function<QString(const TChatData& data)> EmoticonFile;
    // Plays a GIF file in the row's picture box: InitGif at the first paint, DrawGifFrame after.
    std::function<void(TCBChatItem& row, QPainter& canvas, const QString& fileName)> DrawGif;
    // Fetches the picture of the row's link preview (SiteInfo().ImageURL) into the row.
    std::function<void(TCBChatItem& row)> FetchSitePicture;
    // The ChatID of the current search hit; empty outside search mode.
    std::function<QString()> SearchHit;
    // The stock signal row (messageType 12).
    std::function<void(TCBChatItem& row, QPainter& canvas)> DrawStockSignal;
};

// How the character cells of a text are coloured.
struct TChatCellRules
{
    // User tags take the link colour in own rows only.
    bool Own = false;
    // Alarm keywords get a yellow background (others' text rows).
    bool KeywordBack = false;
    // The plain colour under the whole text box (the bubble's); 0 when it is not plain.
    QRgb Ground = 0;
};

// Paints the rows of a chat view's message list from their regions and character cells,
// into any canvas whose origin is the row's top-left corner.
class TChatItemPainter
{
public:
    TChatPaintContext& Context() { return FContext; }
    const TChatPaintContext& Context() const { return FContext; }

    // The list's rows are painted by the draw dispatch, and a row the mouse enters or
    // leaves is painted again (the copy link). The painter outlives the list's painting.
    void BindList(TCBListControl& list);

    // The draw dispatch. Never raises: a row whose painting fails keeps what was painted
    // and the list goes on with the next row.
    void ChatListControlItemDraw(TCBListItem& item, QPainter& canvas);

    void DrawMyChatItem(TCBChatItem& row, QPainter& canvas);
    void DrawOtherChatItem(TCBChatItem& row, QPainter& canvas);
    void DrawMyBubble(QPainter& canvas, const QRect& rect) const;
    void DrawOtherBubble(QPainter& canvas, const QRect& rect) const;
    // Whether the hover copy link shows.
    static bool CanCopyMessage(const TCBChatItem& row);

    void DrawInviteLine(TCBChatItem& row, QPainter& canvas) const;
    void DrawLeaveLine(TCBChatItem& row, QPainter& canvas) const;
    void DrawEntryLine(TCBChatItem& row, QPainter& canvas) const;
    void DrawDateLine(TCBChatItem& row, QPainter& canvas) const;
    void DrawNoticeLine(TCBChatItem& row, QPainter& canvas) const;
    // Darkens the current search hit.
    void DrawSearchHighlight(TCBChatItem& row, QPainter& canvas) const;
    // "yyyy년 M월 d일 dddd" of a date line's ChatDate; today when it does not read.
    static QString DateLineText(const QString& chatDate);

    // Pieces the painters of every row kind share.
    // The sender's photo in region 3, shaped by the photo mask, else the default photo.
    void DrawSenderPhoto(const TCBChatItem& row, QPainter& canvas) const;
    // The sender's name beside the photo, with the owner's or the staff's prefix.
    void DrawSenderName(const TCBChatItem& row, QPainter& canvas) const;
    QString SenderDisplayName(const TCBChatItem& row) const;
    // The character cells of TextList at their places in region 0.
    void DrawTextCells(const TCBChatItem& row, QPainter& canvas, TChatCellRules rules) const;
    // The "전체보기" link over region 10 of a cut text.
    void DrawDetailLink(const TCBChatItem& row, QPainter& canvas, bool own) const;
    // The time, then the copy link under the mouse (region 21, moved by copyOffset) or
    // else the unread count.
    void DrawFooter(TCBChatItem& row, QPainter& canvas, bool own, int copyOffset) const;
    // A picture of the chat picture set at its own size; nothing when it is absent.
    void DrawChatPicture(QPainter& canvas, const QString& name, int x, int y) const;

    // Rows and parts painted by the units of their own kinds.
    void DrawButtonMessage(TCBChatItem& row, QPainter& canvas);
    void DrawCardMessage(TCBChatItem& row, QPainter& canvas);
    void DrawChannelMessage(TCBChatItem& row, QPainter& canvas);
    void DrawNoteMessage(TCBChatItem& row, QPainter& canvas);
    void DrawReplyMessage(TCBChatItem& row, QPainter& canvas);
    void DrawPictureArea(TCBChatItem& row, QPainter& canvas);
    void DrawFileBox(TCBChatItem& row, QPainter& canvas, bool own);
    void DrawSitePreview(TCBChatItem& row, QPainter& canvas);
    void DrawLinkNotice(TCBChatItem& row, QPainter& canvas);

private:
    void drawRow(TCBChatItem& row, QPainter& canvas);
    static void drawCells(const TChatList& cells, QPainter& canvas, QPoint origin, TChatCellRules rules);
    int drawMessageBody(TCBChatItem& row, QPainter& canvas, bool own);
    void drawTextBody(TCBChatItem& row, QPainter& canvas, bool own);
    void drawEmoticonBody(TCBChatItem& row, QPainter& canvas, bool own);
    void drawEmoticon(TCBChatItem& row, QPainter& canvas);
    void drawBubble(QPainter& canvas, bool own, const QRect& rect) const;
    void drawCentredLine(const TCBChatItem& row, QPainter& canvas, QRgb color, int height) const;
    void drawPillLine(const TCBChatItem& row, QPainter& canvas, const QString& text, QRgb fill, int top,
                      int height) const;

    TChatPaintContext FContext;
    // Drawing the text is most of a row's paint; the list repaints rows far more often than they change.
    mutable TChatTextPictures FTextPictures;
};

// The shake of a row the view jumped to (TimerChatAni): the row slides in from 40 px
// beside its place in steps of 3 px, bounces once from 10 px in steps of 1 px and rests
// at left 0. Others' rows, channel and stock signal rows come from the right.
class TChatRowShake
{
public:
    static constexpr int Interval = 10;

    TChatRowShake();
    TChatRowShake(const TChatRowShake&) = delete;
    TChatRowShake& operator=(const TChatRowShake&) = delete;

    // A shake still running stops with its row back at left 0.
    void Start(TCBChatItem& row);
    void Stop();
    bool Active() const { return FTimerChatAni.isActive(); }
    // The row of the last shake; null after Stop, once the row is gone, or before any shake.
    TCBChatItem* AniOrgMsg() const { return FAniOrgMsg; }
    int Phase() const { return FAniOrgMsgPhase; }
    // One tick of the timer; tests step the shake with it.
    void TimerChatAniTimer();

private:
    void step();

    QTimer FTimerChatAni;
    TCBChatItem* FAniOrgMsg = nullptr;
    int FAniOrgMsgPhase = 0;
    // The row's offset; the sign it started with tells the side.
    int FTag = 0;
    bool FFromRight = true;
    QMetaObject::Connection FRowWatch;
};
