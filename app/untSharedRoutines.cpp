/*
 * Holds the helpers that the chat windows share: name lookups, text and HTML conversion, room
 * settings, window layout, message dialogs, quote formatting, pictures and the JSON for the
 * channel web view. Most are plain functions of their arguments; user data comes in through a
 * directory callback, and stock names through a master that callers may pass in. The functions
 * that list, save or arrange chat windows start from the same snapshot of registered forms. The
 * JSON builders combine the lookups, the text marking and the thumbnail naming into finished
 * objects. The dialog presenter is state kept between calls, and it affects only the modal
 * dialogs.
 */
#include "untSharedRoutines.h"

#include "Google.Controller.Analytics.h"
#include "VqButton.h"
#include "VqGDIUtil.h"
#include "VqList.h"
#include "untChatView.h"
#include "untChatViewServices.h"
#include "untJJogJIClass.h"
#include "untMasterManager.h"
#include "untProperties.h"
#include "untUiFonts.h"
#include "untVqJSON.h"
#include "untZOLForm.h"
#include "untZOLPacket.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace {

// Name is the Latin-1 code looked for after a "#" in a user id. Caption holds UTF-8 Korean text,
// so it has to be read with fromUtf8.
struct TLoginProvider
{
    const char* Name;
    const char* Caption;
};

// In the order they are tested.
constexpr std::array<TLoginProvider, 5> LoginProviders = {{{"google", "구글 계정 로그인"},
                                                           {"kakao", "카카오 계정 로그인"},
                                                           {"naver", "네이버 계정 로그인"},
                                                           {"facebook", "페이스북 계정 로그인"},
                                                           {"apple", "애플 계정 로그인"}}};

// The first table entry found after a "#" wins, so "abc#kakao" gives the kakao entry. The match is
// case-sensitive and may stand anywhere in the id. Null means that no listed provider was found;
// the pointer refers to the constant table and stays valid.
const TLoginProvider* loginProviderOf(const QString& userId)
{
    if (!userId.contains(u'#'))
        return nullptr;
    for (const TLoginProvider& provider : LoginProviders) {
        if (userId.contains(u'#' + QLatin1String(provider.Name)))
            return &provider;
    }
    return nullptr;
}

// Kept inside a function so that it is built on first use. While it is empty, modal dialogs run
// their own exec loop.
TDialogPresenter& presenter()
{
    static TDialogPresenter current;
    return current;
}

void prepare(TfmDialog& dialog, const QString& title, const QString& text,
             const QStringList& customButtonNames)
{
    dialog.SetTitle(title);
    dialog.SetMessageText(text);
    dialog.SetCustomButtonNames(customButtonNames);
}

// Stands before every "p" element while the lines are taken; a noncharacter, so
// no real text holds it, and not one of those QTextDocument uses itself.
constexpr QChar ParagraphMark(0xFDEF);

// Lets QTextDocument parse the markup and collects the text of its fragments. Blocks are joined
// without a separator, so "<p>a</p><p>b</p>" gives "ab"; with paragraphLines it gives "a\r\nb",
// because a mark placed before each "<p" survives parsing and is turned into a line break.
QString documentText(QString html, bool paragraphLines)
{
    html.remove(QStringLiteral("\r\n"));
    if (paragraphLines) {
        // The lookahead wants a space, ">" or "/" after "<p", which keeps tags such as "<pre>"
        // from being taken for paragraphs.
        static const QRegularExpression paragraph(QStringLiteral("(<p)(?=[\\s>/])"),
                                                  QRegularExpression::CaseInsensitiveOption);
        // Marks already in the input are removed first, so that those found later are just the
        // ones inserted here.
        html.remove(ParagraphMark);
        html.replace(paragraph, QString(ParagraphMark) + QStringLiteral("\\1"));
    }
    QTextDocument document;
    document.setHtml(html);
    QString text;
    bool hasText = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            for (const QChar c : it.fragment().text()) {
                // Line breaks and pictures are no text.
                if (c == QChar::LineSeparator || c == QChar::ObjectReplacementCharacter)
                    continue;
                if (c == ParagraphMark) {
                    // A mark before the first visible character adds no line, so the text does not
                    // begin with a break. Empty paragraphs further down still add theirs.
                    if (hasText)
                        text += QStringLiteral("\r\n");
                    continue;
                }
                hasText = hasText || !c.isSpace();
                text += c;
            }
        }
    }
    return text.trimmed();
}

QString urlEncoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString settingSection(const char* name)
{
    return QString::fromLatin1(name);
}

// The registered chat windows; the embedded view is not registered.
QList<TZOLForm*> openChatWindows()
{
    QList<TZOLForm*> windows;
    // The snapshot holds guarded pointers; a form that is already gone gives null, which the cast
    // passes on and the test skips.
    for (const QPointer<TZOLForm>& form : ZOLFormList().Snapshot()) {
        if (dynamic_cast<IChatView*>(form.data()))
            windows.append(form.data());
    }
    return windows;
}

const QLocale& numberLocale()
{
    // The locale is fixed so that the thousands comma and the decimal point do not change with the
    // system settings.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString grouped(qint64 value)
{
    return numberLocale().toString(value);
}

QString grouped(double value, int decimals)
{
    return numberLocale().toString(value, 'f', decimals);
}

std::optional<double> readNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "nan" and "inf" parse without an error, so the finite test is needed to turn them away.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isCoinMarket(const QString& marketCode)
{
    return marketCode.startsWith(u"KRW-");
}

QString integerQuote(const QString& numberText)
{
    // Text that is not a 64-bit integer is shown as 0, so the callers always get a number to
    // display.
    return grouped(TryStrToInt64(numberText).value_or(0));
}

QString entryField(const TVqStringItem& entry, std::string_view name)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return entry.GetValues(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

QString packetField(const TZOLPacket& packet, std::string_view name)
{
    return JsonObjectValue(packet.Json().JSON(), name);
}

// "오전 9:05" for a time of today, else the day.
QString chatRegDate(const QString& regDate, const QDateTime& now)
{
    QDateTime at = QDateTime::fromString(regDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!at.isValid())
        at = QDateTime::fromString(regDate, Qt::ISODate);
    // Text in neither format is shown as it came rather than dropped.
    if (!at.isValid())
        return regDate;
    if (at.date() != now.date())
        return at.toString(QStringLiteral("yyyy-MM-dd"));
    const int hour = at.time().hour();
    // The 12-hour clock has no hour 0: 00:07 becomes "오전 12:07", 12:30 becomes "오후 12:30" and
    // 13:05 becomes "오후 1:05".
    return QStringLiteral("%1 %2:%3")
        .arg(hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후"))
        .arg(hour % 12 == 0 ? 12 : hour % 12)
        .arg(at.time().minute(), 2, 10, QLatin1Char('0'));
}

// The thumbnail of a picture on the file server: "thumb_" before its name, ".png" as its extension.
QString thumbnailName(const QString& imageName)
{
    // Without a separator both searches give -1 and the folder part is empty. The dot is then
    // searched in the name alone, so a dot in a folder does no harm: "a.b/pic" becomes
    // "a.b/thumb_pic.png" and "a/pic.jpg" becomes "a/thumb_pic.png".
    const qsizetype folderEnd = std::max(imageName.lastIndexOf(u'/'), imageName.lastIndexOf(u'\\')) + 1;
    QString name = imageName.mid(folderEnd);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return imageName.left(folderEnd) + QStringLiteral("thumb_") + name + QStringLiteral(".png");
}

} // namespace

// ---- Lookups ----

bool IsSNSUserID(const QString& userId)
{
    // At least three characters must stand before the last "#": "abc#google" passes with index 3,
    // "ab#google" does not. Ids that start with "##" are ruled out whatever follows.
    return !userId.startsWith(u"##") && userId.lastIndexOf(u'#') >= 3;
}

QString GetLoginProvider(const QString& userId)
{
    const TLoginProvider* provider = loginProviderOf(userId);
    // Ids without a listed provider count as the program's own accounts.
    return provider ? QString::fromLatin1(provider->Name) : QStringLiteral("qirra");
}

QString GetLoginProviderCaption(const QString& userId)
{
    const TLoginProvider* provider = loginProviderOf(userId);
    // Without a provider the caption is the user id itself, not an empty text.
    return provider ? QString::fromUtf8(provider->Caption) : userId;
}

bool IsUserEmailCertified(const QString& userId, const TUserDirectory& directory)
{
    // A field without a value compares unequal to "1" and so counts as not certified.
    return directory(userId, "email_crtfc") == QStringLiteral("1");
}

QString GetUserDisplayName(const QString& userId, const QString& name, const TUserDirectory& directory)
{
    // A missing alias and an empty one are treated alike: both leave the given name in place.
    const QString alias = directory(userId, "alias").value_or(QString());
    return alias.isEmpty() ? name : alias;
}

QString RoomDisplayTitle(qint32 roomType, const QString& roomName, const QString& destUserId,
                         const TUserDirectory& directory)
{
    // Only rooms of type 0 are titled after the other user. A missing directory, or a lookup that
    // throws, falls back to the room name, so a title is still shown.
    if (roomType != 0 || !directory)
        return roomName;
    try {
        return GetUserDisplayName(destUserId, roomName, directory);
    } catch (const std::exception&) {
        return roomName;
    }
}

QString GetRoomUserDisplayName(qint32 roomType, const QString& userId, const QString& name,
                               const TUserDirectory& directory)
{
    // In these room types the given name stands and the user's alias is not looked up.
    if (roomType == 2 || roomType == 3 || roomType == 7)
        return name;
    return GetUserDisplayName(userId, name, directory);
}

QString GetUserNameOrDefault(const QString& userId, const QString& defaultName,
                             const TUserDirectory& directory)
{
    // Unlike an empty alias, a username that is present but empty is returned as it is; the
    // default is used only when there is no value.
    return directory(userId, "username").value_or(defaultName);
}

QWidget* GetRoomActiveWindow(const QString& roomId, const ITileArea& tile)
{
    QWidget* active = QApplication::activeWindow();
    IChatView* frame = ChatFrame();
    // In tile mode the chat view sits inside the main form, so the active window alone would not
    // tell that this room is in front. The view's own widget is returned then; otherwise the
    // result is the active window, which may be null.
    if (active && active == MainForm() && tile.IsTileMode() && frame && frame->RoomID() == roomId)
        return frame->Widget();
    return active;
}

QString GetUrlQueryValue(const QString& url, const QString& name)
{
    const QUrl link(url);
    // FullyDecoded resolves percent codes, but QUrlQuery leaves "+" as a plus sign: "a%20b+c" is
    // returned as "a b+c". A name that is not in the query gives an empty string.
    return link.isValid() ? QUrlQuery(link).queryItemValue(name, QUrl::FullyDecoded) : QString();
}

QString GetTraceNo(const QString& defaultValue, const QString& jsonText)
{
    const QString traceNo = JsonTextValue(jsonText, "trace_no").trimmed();
    return traceNo.isEmpty() ? defaultValue : traceNo;
}

bool IsLowerAlnum(const QString& text)
{
    // Only ASCII digits and small letters pass. An empty text passes too, because all_of has
    // nothing to reject; callers that need content must test for it.
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'); });
}

// Returns 1 for a picture, 2 for a video and 0 for anything else. The extension is compared in
// lower case together with its dot, so "A.JPG" gives 1, while "a.jpeg" is in neither list and
// gives 0.
int GetMediaFileKind(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last path separator belongs to a folder name, as in "v1.2/readme", and is
    // no extension.
    if (dot < 0 || dot < fileName.lastIndexOf(u'/') || dot < fileName.lastIndexOf(u'\\'))
        return 0;
    const QString extension = fileName.mid(dot).toLower();
    if (QStringLiteral("*.jpg;*.gif;*.bmp;*.png").contains(extension))
        return 1;
    if (QStringLiteral("*.mp4;*.m4v;*.avi;*.asf;*.wmv;*.mkv;*.ts;*.mpg;*.mpeg;*.mov;*.flv;*.ogv")
            .contains(extension))
        return 2;
    return 0;
}

QString GetChannelTypeCode(int tabIndex, const QString& otherwise)
{
    // The order is that of the tabs: index 0 gives "ALL" and 4 gives "STO". A negative or larger
    // index gives the caller's fallback.
    static const QStringList codes = {QStringLiteral("ALL"), QStringLiteral("PER"), QStringLiteral("ORG"),
                                      QStringLiteral("SPL"), QStringLiteral("STO")};
    return tabIndex >= 0 && tabIndex < codes.size() ? codes.at(tabIndex) : otherwise;
}

// Each keyword is literal: a "(" or "*" in one must not break the others. An
// empty one would match every text, so it is left out.
QString GetKeywordPattern(const QStringList& keywords)
{
    QStringList literals;
    for (const QString& keyword : keywords) {
        // Quotation marks are taken out before the empty test, so a keyword made only of quotes is
        // left out as well. The keywords "a.b" and "c" give the pattern a\.b|c.
        const QString bare = QString(keyword).remove(u'"');
        if (!bare.isEmpty())
            literals.append(QRegularExpression::escape(bare));
    }
    return literals.join(u'|');
}

bool TextHasKeyword(const QString& text, const QStringList& keywords)
{
    const QString pattern = GetKeywordPattern(keywords);
    // An empty pattern would match every text, so a list without usable keywords has to end here
    // with false.
    if (pattern.isEmpty())
        return false;
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    return expression.isValid() && expression.match(text).hasMatch();
}

QString GetUIFontName()
{
    // fontconfig lists the family under its English name and answers to the Korean one too.
    const QStringList families = QFontDatabase::families();
    // The Korean name is tried first, and the name that was found is the one returned. With
    // neither installed, the general Korean font is used.
    for (const QString& nanum : {QStringLiteral("나눔고딕"), QStringLiteral("NanumGothic")}) {
        if (families.contains(nanum))
            return nanum;
    }
    return KoreanFontFamily();
}

std::pair<QString, QString> SplitAtCloseParen(const QString& text)
{
    const qsizetype at = text.indexOf(u')');
    if (at < 0)
        return {QString(), text};
    // The first ")" is in neither part: "12)abc)" gives "12" and "abc)". Without one, the whole
    // text is the second part and the first is empty.
    return {text.left(at), text.mid(at + 1)};
}

// ---- Text to and from HTML ----

QString HtmlToPlainText(const QString& html)
{
    return documentText(html, false);
}

QString HtmlToPlainTextLines(const QString& html)
{
    return documentText(html, true);
}

QString LineBreaksToBr(const QString& text)
{
    QString html = text;
    // Pairs go first; if single characters were replaced before them, one "\r\n" would become two
    // breaks.
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(u'\r', QStringLiteral("<br>"));
    html.replace(u'\n', QStringLiteral("<br>"));
    return html;
}

QString MarkLinksAndStocks(const QString& text)
{
    return MarkLinksAndStocks(text, TStockMasterManager::GetInstance());
}

// The text marker escapes the text and links only web addresses, so neither the
// message nor an address in it can leave its element or attribute.
QString MarkLinksAndStocks(const QString& text, const TStockMasterManager& master)
{
    TMatchList marker(master);
    // The breaks are put in after marking, since the marker escapes its input and would turn a
    // "<br>" added earlier into visible text.
    return QStringLiteral("<div>") + LineBreaksToBr(marker.MarkPlainText(text)) + QStringLiteral("</div>");
}

QString MarkStockNames(const QString& html)
{
    return MarkStockNames(html, TStockMasterManager::GetInstance());
}

QString MarkStockNames(const QString& html, const TStockMasterManager& master)
{
    TMatchList marker(master);
    // The input here is HTML and goes to Replace, not to MarkPlainText; plain text belongs in
    // MarkLinksAndStocks.
    return marker.Replace(html);
}

QString GetAttachmentImageName(const QString& attachmentJson)
{
    const auto reader = ParseJsonText(attachmentJson);
    const TJsonValue* tree = reader->JSON();
    // The object test comes before the member lookup, so an attachment that is empty, broken or of
    // another shape ends in an empty name.
    const TJsonValue* content = tree && tree->IsObject() ? JsonFindMember(*tree, "content") : nullptr;
    if (!content || !content->IsArray())
        return {};
    for (const TJsonValue& item : content->GetArray()) {
        // The first item of type "1" decides, even if its imgName is empty; later pictures are not
        // looked at.
        if (item.IsObject() && JsonObjectValue(&item, "type") == u"1")
            return JsonObjectValue(&item, "imgName");
    }
    return {};
}

// Swaps the red and blue bytes: "#FF8000" is read as 0xFF8000 and returned as 0x0080FF. The "#"
// may be missing. Text that is not six hex digits gives 0, which is also the result for "#000000",
// so callers cannot tell the two apart.
quint32 HtmlColorToColor(const QString& text)
{
    const QString rgb = text.startsWith(u'#') ? text.mid(1) : text;
    // The digits are checked here because toUInt below is called without a status flag.
    const bool hex = std::all_of(rgb.cbegin(), rgb.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    if (rgb.size() != 6 || !hex)
        return 0;
    const quint32 value = rgb.toUInt(nullptr, 16);
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// ---- Rooms kept in the per-user settings ----

QStringList GetOpenChatRoomIds()
{
    QStringList ids;
    for (TZOLForm* window : openChatWindows()) {
        // The cast cannot give null, since openChatWindows returns only forms that passed the same
        // cast.
        const QString roomId = dynamic_cast<IChatView*>(window)->RoomID();
        if (!roomId.isEmpty())
            ids.append(roomId);
    }
    return ids;
}

void SaveAutoOpenRooms()
{
    const TIniConfig& config = Properties().UserConfig();
    const QString section = settingSection(Settings::AutoOpenRoomSection);
    // The keys are running numbers, so the section is emptied first. Otherwise, after five saved
    // rooms and now two open ones, keys 2 to 4 would bring closed rooms back.
    config.EraseSection(section);
    const QStringList ids = GetOpenChatRoomIds();
    for (qsizetype i = 0; i < ids.size(); ++i)
        config.SetValue(section, QString::number(i), ids.at(i));
}

QString SetRoomAnchor(const QString& roomId, bool pin)
{
    const TIniConfig& config = Properties().UserConfig();
    const QString section = settingSection(Settings::RoomAnchorSection);
    if (!pin) {
        config.DeleteKey(section, roomId);
        return {};
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    // Each room has one entry under its id, so a new pin overwrites the time of the old one. The
    // stamp runs from year to millisecond with fixed widths, so stamps compared as text follow the
    // local time.
    config.SetValue(section, roomId, stamp);
    return stamp;
}

TStringListEx GetRoomAnchors()
{
    TStringListEx anchors;
    for (const QString& line :
         Properties().UserConfig().ReadSectionValues(settingSection(Settings::RoomAnchorSection)))
        anchors.Add(line);
    return anchors;
}

// ---- Window helpers ----

// The offsets count from the monitor's own corner, so windows stay on a monitor
// that is not the first one.
QList<QRect> ChatWindowBounds(const QRect& monitor, qsizetype count, TArrangeMode mode)
{
    // On a 1920 by 1080 monitor at 0,0, cascading puts twenty windows 60 right and 30 down from
    // each other; the next would start at y 600 and end at 1100, so it goes to 140,0. Tiling puts
    // five windows in a row and two rows on the screen; the eleventh goes to 50,50.
    constexpr int Width = 350;
    constexpr int Height = 500;
    const int left = monitor.left();
    const int top = monitor.top();
    // Taken from the width because QRect::right() is one less than left plus width.
    const int right = left + monitor.width();
    const int bottom = top + monitor.height();
    QList<QRect> bounds;
    int x = left;
    int y = top;
    int c = 0;
    int d = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bounds.append(QRect(x, y, Width, Height));
        if (mode == TArrangeMode::Cascade) {
            x += 60;
            y += 30;
            // A full column moves the start 140 to the right. The right edge is tested afterwards,
            // with the new x, and sends the cascade back to the corner.
            if (y + Height > bottom) {
                c += 140;
                x = left + c;
                y = top;
            }
            if (x + Width > right) {
                c = 0;
                x = left;
                y = top;
            }
        } else {
            x += Width;
            // The row must be closed before the bottom is tested, because only a new row changes
            // y.
            if (x + Width > right) {
                x = left;
                y += Height;
            }
            if (y + Height > bottom) {
                c += 50;
                d += 50;
                x = left + c;
                y = top + d;
            }
        }
    }
    return bounds;
}

void ArrangeChatWindows(QWidget* chatWindow, TArrangeMode mode)
{
    if (!chatWindow || !chatWindow->screen())
        return;
    // One list serves for both the count and the loop, so each window has a rectangle at its own
    // index.
    const QList<TZOLForm*> windows = openChatWindows();
    const QList<QRect> bounds = ChatWindowBounds(chatWindow->screen()->geometry(), windows.size(), mode);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        TZOLForm* window = windows.at(i);
        // A minimized window is restored before it gets its new place on the screen.
        if (window->isMinimized())
            window->showNormal();
        window->setGeometry(bounds.at(i));
        window->BringToFront();
    }
}

void SetEditUnderline(QWidget* underline, bool focused)
{
    constexpr quint32 FocusedColor = 14054500;
    constexpr quint32 IdleColor = 14540253;
    // The underline must not be null. The line is 2 pixels high with focus and 1 without.
    underline->setFixedHeight(focused ? 2 : 1);
    QPalette palette = underline->palette();
    // The colour goes into the Window role, which a plain child QWidget paints only while
    // autoFillBackground is on.
    palette.setColor(QPalette::Window, QColor::fromRgb(ColorToARGB(focused ? FocusedColor : IdleColor)));
    underline->setPalette(palette);
}

void CopyButtonPictures(TVqButton& target, const TVqButton& source)
{
    // The target lets go of its pictures before the source is read, so the two should be different
    // buttons.
    target.ReleasePicture();
    target.SetPicture(source.Picture());
    target.SetPictureDisable(source.PictureDisable());
    target.SetPictureDown(source.PictureDown());
    target.SetPictureOver(source.PictureOver());
}

void SendAnalyticsEvent(const QString& eventName, const QString& method, const QString& channel,
                        const QString& data)
{
    GoogleAnalytics().Event2(eventName, method, channel, data);
}

// ---- Message dialogs ----

int ShowDialog(const QString& title, const QString& text, const QStringList& customButtonNames,
               TMsgDlgButtons buttons, QWidget* owner)
{
    TfmDialog dialog(owner);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false); // it lives on this stack frame
    prepare(dialog, title, text, customButtonNames);
    dialog.SetButtons(buttons);
    // A presenter gets the fully prepared dialog and its return value becomes the answer; exec is
    // not called then. The dialog ends with this function, so a presenter must not keep the
    // reference.
    return presenter() ? presenter()(dialog) : dialog.exec();
}

int ShowMessageDialog(const QString& text, const QStringList& customButtonNames, TMsgDlgButtons buttons,
                      QWidget* owner)
{
    return ShowDialog(QString(), text, customButtonNames, buttons, owner);
}

int ShowMessageDialog(const QString& text, TMsgDlgButtons buttons, QWidget* owner)
{
    return ShowDialog(QString(), text, {}, buttons, owner);
}

int ShowDialogNoModal(const QString& title, const QString& text, const QStringList& customButtonNames,
                      TMsgDlgButtons buttons, QWidget* owner)
{
    // It must be created with new, since show returns at once and the dialog outlives this call.
    // The presenter is not asked, and the returned 0 says nothing about the button pressed later.
    auto* dialog = new TfmDialog(owner); // frees itself when closed
    prepare(*dialog, title, text, customButtonNames);
    dialog->SetNoModalButtons(buttons);
    dialog->show();
    return 0;
}

void SetDialogPresenter(TDialogPresenter presenter_)
{
    // Replaces the presenter for all later modal dialogs; an empty one brings exec back.
    presenter() = std::move(presenter_);
}

// ---- Quotes ----

QString FormatQuoteValue(const QString& marketCode, const QString& numberText)
{
    // Whole numbers skip the floating-point path, so large coin values keep all their digits.
    if (!isCoinMarket(marketCode) || TryStrToInt64(numberText))
        return integerQuote(numberText);
    const std::optional<double> value = readNumber(numberText);
    if (!value)
        return integerQuote(numberText);
    // Decimals depend on the fraction: for a coin "1234.5" gives "1,234.50", while "1e3" equals
    // its truncated value and gives "1,000".
    return grouped(*value, *value != std::trunc(*value) ? 2 : 0);
}

QString FormatQuotePrice(const QString& marketCode, const QString& numberText)
{
    const std::optional<double> value = isCoinMarket(marketCode) ? readNumber(numberText) : std::nullopt;
    if (!value)
        return integerQuote(numberText);
    // The absolute value is used so that negative prices get the same decimals: "-0.25" gives
    // "-0.2500". The limits themselves belong to the upper step: 1 gets two decimals and 100 gets
    // none.
    const double size = std::abs(*value);
    return grouped(*value, size < 1 ? 4 : size < 100 ? 2 : 0);
}

// ---- Pictures ----

void StretchDrawBitmap(QPainter& canvas, const QRect& rect, const QImage& bitmap)
{
    // Save and restore keep the smoothing hint from staying on for the caller's later drawing.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(rect, bitmap);
    canvas.restore();
}

QImage CropBitmapToSquare(const QImage& bitmap)
{
    if (bitmap.width() == bitmap.height())
        return bitmap;
    // The shorter side sets the square and the rest is cut evenly: 640 by 480 gives 480 by 480
    // taken from x 80, y 0.
    const int side = std::min(bitmap.width(), bitmap.height());
    return bitmap.copy((bitmap.width() - side) / 2, (bitmap.height() - side) / 2, side, side);
}

bool LoadSquareImage(TImageCustom& image, QSize pictureSize, const QString& fileName, bool center)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // The first two bytes decide the format, not the file name, so a PNG named ".jpg" still loads.
    // Anything but JPEG and PNG is refused, and the control keeps its picture.
    const char* format = data.startsWith("\xFF\xD8") ? "JPG" : data.startsWith("\x89\x50") ? "PNG" : nullptr;
    QImage picture;
    if (!format || !picture.loadFromData(data, format))
        return false;
    // Cropping comes before scaling, so a square pictureSize does not distort the picture although
    // the aspect ratio is ignored.
    image.SetPicture(
        CropBitmapToSquare(picture).scaled(pictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Only the horizontal position is centred in the parent; y stays as it was.
    if (center && image.parentWidget())
        image.move((image.parentWidget()->width() - image.width()) / 2, image.y());
    return true;
}

void FitImageToControl(TImageCustom& image)
{
    const QImage picture = image.Picture();
    // Empty sizes are turned away because the ratios below divide by them.
    if (picture.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // The picture is scaled to cover the control, not to fit inside it. For a control of 200 by
    // 100 and a picture of 400 by 400, 2.0 >= 1.0 picks the width and gives 200 by 200, so 50
    // pixels stand over at the top and bottom when centred.
    const bool toWidth = double(image.width()) / image.height() >= double(picture.width()) / picture.height();
    const QSize size =
        toWidth ? QSize(image.width(), qRound(double(picture.height()) * image.width() / picture.width()))
                : QSize(qRound(double(picture.width()) * image.height() / picture.height()), image.height());
    // The picture already has its final size, so the control's own scaling is switched off.
    image.SetStretch(false);
    image.SetProportional(false);
    image.SetCenter(true);
    image.SetPicture(picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void ReplaceBitmapColor(QImage& bitmap, QRgb oldColor, QRgb newColor)
{
    // In images with a colour table setPixel takes an index instead of a colour, so lower depths
    // are refused.
    if (bitmap.depth() != 24 && bitmap.depth() != 32)
        throw std::invalid_argument("Bitmap must be 24-bit or 32-bit format!");
    constexpr QRgb Rgb = 0x00FFFFFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb pixel = bitmap.pixel(x, y);
            // Alpha is left out of the comparison and kept from the pixel: with red as the old
            // colour and blue as the new one, 0x80FF0000 becomes 0x800000FF.
            if ((pixel & Rgb) == (oldColor & Rgb))
                bitmap.setPixel(x, y, (pixel & ~Rgb) | (newColor & Rgb));
        }
    }
}

// The window system ends the request when the window is activated, which is
// when the callers stop it; there is nothing to stop otherwise.
void FlashTaskbarButton(QWidget* window, bool start, int count)
{
    constexpr int FlashRateMs = 500;
    // The count becomes a duration: 3 gives 1500 ms. With 0, Qt keeps the alert until the window
    // is activated.
    if (window && start)
        QApplication::alert(window, count * FlashRateMs);
}

// ---- Channel web view ----

void PutChannelRoom(TVqJson& object, const TChannelRoomField& field, const QString& downloadAddress)
{
    // The JSON keys are the same as the field names. The values come through a callback, so the
    // caller decides where a room's data is read from.
    for (const char* name :
         {"roomId", "room_name", "owner_name", "userCount", "chnl_type", "crtfc_at", "userCountOpenType"})
        object.Put(name, field(name));
    object.Put("r_profile", ChannelRoomPicture(downloadAddress, field("room_profile_image")));
    // The ids are encoded because a "#" or "&" in them would cut the query: "abc#google" is sent
    // as "abc%23google".
    object.Put("u_profile", downloadAddress + QStringLiteral("?type=12&userid=") +
                                urlEncoded(field("ownerId")) + QStringLiteral("&roomid=") +
                                urlEncoded(field("roomId")));
}

QString ChannelRoomPicture(const QString& downloadAddress, const QString& roomImage)
{
    // No picture gives an empty address, not a link without a file name. Unlike thumbnailName, the
    // name keeps its extension here.
    if (roomImage.isEmpty())
        return {};
    return downloadAddress + QStringLiteral("?type=7&serverfile=thumb_") + urlEncoded(roomImage);
}

QByteArray ChannelRoomListJson(const TVqStringList& rooms, const QString& userId, bool own,
                               const QString& channelType, const QString& downloadAddress)
{
    TVqJsonArray list;
    for (int i = 0; i < rooms.Count(); ++i) {
        const TVqStringItem& entry = *rooms.GetData(i);
        const QString roomType = entry.GetValues(u"room_type");
        // With own set, only rooms owned by the user remain; without it, only rooms owned by
        // others. Room types other than 2 and 3 are left out in both cases.
        if ((roomType != u"2" && roomType != u"3") || (entry.GetValues(u"ownerId") == userId) != own)
            continue;
        if (channelType != u"ALL" && entry.GetValues(u"chnl_type") != channelType)
            continue;
        TVqJson object;
        // The lambda holds the entry by reference, which is enough because PutChannelRoom reads
        // the fields before it returns.
        PutChannelRoom(
            object, [&entry](std::string_view name) { return entryField(entry, name); }, downloadAddress);
        // A room without an unread count is read as 0 and reported as "off".
        object.Put("unread", onOff(entry.GetInt(u"unread", 0) > 0));
        list.Add(object);
    }
    TVqJson result;
    result.Put("list", list)
        .Put("mode", own ? QStringLiteral("owner") : QStringLiteral("my"))
        .Put("chnl_type", channelType);
    return result.ToUtf8();
}

std::optional<QByteArray> TimelineMessageJson(const TZOLPacket& packet, const TVqStringList& rooms,
                                              const QString& filter, const QString& downloadAddress,
                                              const QDateTime& now, const TStockMasterManager& master)
{
    const QString messageType = packetField(packet, "messageType");
    const QString roomId = packet.RoomID();
    const TVqStringItem* entry = rooms.GetItem(roomId);
    // The room must be in the list, since its name, type and picture come from there. This test
    // also has to stand before the filter, which reads through entry.
    if ((messageType != u"21" && messageType != u"12") || !entry)
        return std::nullopt;
    if (filter != u"ALL" && entry->GetValues(u"chnl_type") != filter)
        return std::nullopt;
    TVqJson object;
    // The message goes out as HTML, already escaped and marked. The time is worded relative to the
    // now passed in, so the same packet shows a clock time today and a day later on.
    object.Put("roomId", roomId)
        .Put("room_name", entry->GetValues(u"room_name"))
        .Put("owner_name", packetField(packet, "senderName"))
        .Put("chnl_type", entry->GetValues(u"chnl_type"))
        .Put("r_profile", ChannelRoomPicture(downloadAddress, entry->GetValues(u"room_profile_image")))
        .Put("unread", onOff(entry->GetInt(u"unread", 0) > 0))
        .Put("message", MarkLinksAndStocks(packetField(packet, "message"), master))
        .Put("chat_reg_date", chatRegDate(packetField(packet, "regDate"), now))
        .Put("message_type", messageType)
        .Put("txt_type", packetField(packet, "txtType"));
    const QString attachment = packetField(packet, "attachment");
    // Type 21 hands its attachment on unchanged. Type 12 sends only the address of its first
    // picture's thumbnail: "a/pic.jpg" becomes "a%2Fthumb_pic.png", and without a picture the
    // field is empty.
    if (messageType == u"21") {
        object.Put("attachment", attachment);
    } else {
        const QString image = GetAttachmentImageName(attachment);
        object.Put("msg_image", image.isEmpty() ? QString()
                                                : downloadAddress + QStringLiteral("?type=1&serverfile=") +
                                                      urlEncoded(thumbnailName(image)));
    }
    return object.ToUtf8();
}

QString GetRoomMemberIds(const QString& memberJson, const QString& myUserId)
{
    const QString members = memberJson.trimmed();
    if (members.isEmpty())
        return {};
    // The array gets an object around it, so "[...]" can be found as the member "list"; broken
    // text ends in the empty result below.
    const auto parser = ParseJsonText(QStringLiteral("{\"list\":") + members + u'}');
    const TJsonValue* tree = parser->JSON();
    const TJsonValue* list = tree ? JsonFindMember(*tree, "list") : nullptr;
    if (!list || !list->IsArray())
        return {};
    QStringList ids;
    int index = 0;
    for (const TJsonValue& element : list->GetArray()) {
        const TJsonValue* userId = JsonFindMember(element, "userid");
        const QString id = userId ? JsonValueText(*userId) : QString();
        if (userId && id != myUserId) {
            ids << id;
            // The index also counts the own id and elements without "userid", and the loop ends
            // once an id at index 5 or later is taken. Six other users give six ids; with the own
            // id among the first five elements it is five.
            if (index >= 5)
                break;
        }
        ++index;
    }
    return ids.join(u'\t');
}
