#pragma once

#include "VqUtils.h"
#include "untVqDialog.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

class ITileArea;
class QDateTime;
class QPainter;
class QWidget;
class TImageCustom;
class TStockMasterManager;
class TVqButton;
class TVqJson;
class TVqStringList;
class TZOLPacket;

// ---- Lookups ----

// Ids of outside-account sign-ins end in "#" and the provider; "##" ids are the system's own.
bool IsSNSUserID(const QString& userId);
// "google", "kakao", "naver", "facebook", "apple", or "qirra" for an own account.
QString GetLoginProvider(const QString& userId);
// "구글 계정 로그인" and the like for ids of outside accounts, the id itself otherwise.
QString GetLoginProviderCaption(const QString& userId);

// One attribute of a user in a user directory (the core's is CoreUserDirectory
// of untMainHandler); none when the directory does not know the user.
using TUserDirectory = std::function<std::optional<QString>(const QString& userId, std::string_view name)>;

bool IsUserEmailCertified(const QString& userId, const TUserDirectory& directory);
// The buddy's alias when set, else the given name.
QString GetUserDisplayName(const QString& userId, const QString& name, const TUserDirectory& directory);
// A room's display title: "room_name", for a 1:1 room (type 0) the partner's
// alias when the directory has one; a directory that fails keeps the name.
QString RoomDisplayTitle(qint32 roomType, const QString& roomName, const QString& destUserId,
                         const TUserDirectory& directory);
// Channels (types 2 and 3) and type 7 rooms keep the given name.
QString GetRoomUserDisplayName(qint32 roomType, const QString& userId, const QString& name,
                               const TUserDirectory& directory);
QString GetUserNameOrDefault(const QString& userId, const QString& defaultName,
                             const TUserDirectory& directory);

// The active window; in tile mode the embedded chat view instead of the main
// window when it shows the room.
QWidget* GetRoomActiveWindow(const QString& roomId, const ITileArea& tile);
// The URL-decoded value of a query field; empty when absent or unreadable.
QString GetUrlQueryValue(const QString& url, const QString& name);
// The trimmed "trace_no" of the JSON text; the default when it has none.
QString GetTraceNo(const QString& defaultValue, const QString& jsonText);
// Only digits and lower-case Latin letters; true for the empty text.
bool IsLowerAlnum(const QString& text);
// 1 picture, 2 video, 0 other: the lower-cased extension, dot included, is
// looked for as a substring of the known extension lists.
int GetMediaFileKind(const QString& fileName);
// The channel filter of a channel tab: "ALL", "PER", "ORG", "SPL", "STO";
// otherwise for any other tab.
QString GetChannelTypeCode(int tabIndex, const QString& otherwise = QString());
// The alert keywords (the user's are DispatchData().KeywordList) as one regular
// expression: each one literal, double quotes dropped, joined with "|"; empty
// without keywords.
QString GetKeywordPattern(const QStringList& keywords);
// Any alert keyword occurs in the text, case ignored.
bool TextHasKeyword(const QString& text, const QStringList& keywords);
// "나눔고딕" when installed, else the family standing in for "맑은 고딕".
QString GetUIFontName();
// The parts before and after the first ")"; without one, the second part is
// the whole text and the first is empty.
std::pair<QString, QString> SplitAtCloseParen(const QString& text);

// The ids of a "roomMember" JSON array, TAB-separated, without the signed-in
// user; at most the elements up to index 5.
QString GetRoomMemberIds(const QString& memberJson, const QString& myUserId);

// ---- Text to and from HTML ----

// The text of every text run in document order, CR LF pairs dropped, trimmed.
QString HtmlToPlainText(const QString& html);
// The same with CR LF before every "p" element that follows text.
QString HtmlToPlainTextLines(const QString& html);
// CR LF, then CR, then LF become "<br>".
QString LineBreaksToBr(const QString& text);
// A message text for the channel web views as one "<div>": the text escaped,
// http, https and "www." addresses as links, stock names and codes as stock
// links, line breaks as "<br>".
QString MarkLinksAndStocks(const QString& text);
QString MarkLinksAndStocks(const QString& text, const TStockMasterManager& master);
// HTML with the stock names and codes outside web addresses turned into stock
// links. Plain text must be escaped first.
QString MarkStockNames(const QString& html);
QString MarkStockNames(const QString& html, const TStockMasterManager& master);
// "imgName" of the first picture item of the attachment's "content"; empty on any error.
QString GetAttachmentImageName(const QString& attachmentJson);
// "#RRGGBB" or "RRGGBB" as 0x00BBGGRR; 0 for anything else.
quint32 HtmlColorToColor(const QString& text);

// ---- Rooms kept in the per-user settings ----

// The rooms of the open chat windows, in the order of the window registry.
QStringList GetOpenChatRoomIds();
// AUTO_OPEN_ROOM becomes the rooms of the open chat windows.
void SaveAutoOpenRooms();
// Pins the room with the current time ("yyyyMMddHHmmsszzz", returned) or unpins it.
QString SetRoomAnchor(const QString& roomId, bool pin);
// The pins as "room id=pin time" lines.
TStringListEx GetRoomAnchors();

// ---- Window helpers ----

enum class TArrangeMode
{
    Cascade = 1,
    Tile = 2
};

// The bounds of count chat windows of 350 x 500 arranged on the monitor.
QList<QRect> ChatWindowBounds(const QRect& monitor, qsizetype count, TArrangeMode mode);
// Every open chat window, restored and brought to the front, on the monitor of the given one.
void ArrangeChatWindows(QWidget* chatWindow, TArrangeMode mode);
// The underline of an edit: focused, height 2 and $D67464; otherwise height 1 and $DDDDDD.
void SetEditUnderline(QWidget* underline, bool focused);
// The target drops its pictures and takes the source's up, disabled, down and over pictures.
void CopyButtonPictures(TVqButton& target, const TVqButton& source);
// One usage event through the program's analytics controller.
void SendAnalyticsEvent(const QString& eventName, const QString& method, const QString& channel,
                        const QString& data = QString());

// ---- Message dialogs ----

// The program's message dialogs: centred on the owner (or the screen), shown
// modally; the result is the modal result of the button pressed.
int ShowDialog(const QString& title, const QString& text, const QStringList& customButtonNames,
               TMsgDlgButtons buttons, QWidget* owner = nullptr);
int ShowMessageDialog(const QString& text, const QStringList& customButtonNames, TMsgDlgButtons buttons,
                      QWidget* owner = nullptr);
int ShowMessageDialog(const QString& text, TMsgDlgButtons buttons = DialogButton(mbOK),
                      QWidget* owner = nullptr);
// The same window without waiting; every button closes it. Returns 0.
int ShowDialogNoModal(const QString& title, const QString& text, const QStringList& customButtonNames,
                      TMsgDlgButtons buttons, QWidget* owner = nullptr);

// How a modal dialog is run: exec() unless replaced (tests answer dialogs
// without a person). An empty presenter brings back exec().
using TDialogPresenter = std::function<int(TfmDialog& dialog)>;
void SetDialogPresenter(TDialogPresenter presenter);

// ---- Quotes ----

// Stocks: the integer value with thousands separators. Coins ("KRW-"): the same,
// with two decimals when the value has a fraction.
QString FormatQuoteValue(const QString& marketCode, const QString& numberText);
// Coins ("KRW-"): four decimals below 1, two below 100, none above. Stocks: the integer value.
QString FormatQuotePrice(const QString& marketCode, const QString& numberText);

// ---- Pictures ----

// The whole bitmap stretched into the rectangle, smoothly.
void StretchDrawBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap);
// A non-square picture cut to a centred square of its shorter side.
QImage CropBitmapToSquare(const QImage& bitmap);
// A JPEG or PNG file (told by its first bytes) cut square and stretched to the
// size becomes the control's picture; with center the control is centred
// horizontally in its parent. False when the file is neither or unreadable.
bool LoadSquareImage(TImageCustom& image, QSize pictureSize, const QString& fileName, bool center);
// The picture scaled with its aspect ratio kept to cover the whole control, centred.
void FitImageToControl(TImageCustom& image);
// Every pixel of the old RGB colour gets the new one, its alpha kept. Throws
// std::invalid_argument for pictures that are not 24 or 32 bits deep.
void ReplaceBitmapColor(QImage& bitmap, QRgb oldColor, QRgb newColor);
// Asks for the user's attention for count flashes of 500 ms.
void FlashTaskbarButton(QWidget* window, bool start, int count);

// ---- Channel web view ----

// One attribute of a channel room by name.
using TChannelRoomField = std::function<QString(std::string_view name)>;
// The room fields every channel list of the web view shows, with the room and
// owner picture addresses.
void PutChannelRoom(TVqJson& object, const TChannelRoomField& field, const QString& downloadAddress);
// The room picture's thumbnail address; empty without a picture.
QString ChannelRoomPicture(const QString& downloadAddress, const QString& roomImage);
// The channel rooms (types 2 and 3) of the registry's entries the user owns
// (own) or only subscribes to, of the channel type unless it is "ALL".
QByteArray ChannelRoomListJson(const TVqStringList& rooms, const QString& userId, bool own,
                               const QString& channelType, const QString& downloadAddress);
// A new channel message (21) or stock signal (12) of a known room for the
// timeline; none for other messages and rooms the filter leaves out.
std::optional<QByteArray> TimelineMessageJson(const TZOLPacket& packet, const TVqStringList& rooms,
                                              const QString& filter, const QString& downloadAddress,
                                              const QDateTime& now, const TStockMasterManager& master);
