#pragma once

#include "untVqJSON.h"

#include <QString>
#include <QStringList>

#include <memory>

class IChatView;
class QColor;
class QTimer;
class QWidget;
class TVqStringList;
class TChatData;

// Makes the chat views; the chat windows implement it. A factory may make no
// view (null).
class IChatViewFactory
{
public:
    virtual ~IChatViewFactory() = default;
    // A chat window of an existing room, owned by the main window.
    virtual IChatView* CreateChatWindow(const QString& roomId) = 0;
    // A chat window for users without a room yet.
    virtual IChatView* CreateChatWindowFromUsers(std::unique_ptr<TVqStringList> users) = 0;
    // The embedded view, placed in the tile client panel and filling it.
    virtual IChatView* CreateChatFrame() = 0;
    virtual IChatView* CreateChatFrameFromUsers(std::unique_ptr<TVqStringList> users) = 0;
};

// The main window's tile area, where the embedded view lives; the main window
// implements it.
class ITileArea
{
public:
    virtual ~ITileArea() = default;
    virtual bool IsTileMode() const = 0;
    // Shows the tile notice panel ("opened in a separate window") with the room id as its hint.
    virtual void ShowTileNotice(const QString& roomId) = 0;
    // Hides it and clears its hint.
    virtual void HideTileNotice() = 0;
    // Back to the intro state of the tile area.
    virtual void ResetTileClient() = 0;
    // The tile client panel the embedded view lies over; null without a main window.
    virtual QWidget* TileClient() const = 0;
    // The tile area takes the embedded view's background colour.
    virtual void SetTileClientColor(const QColor& color) = 0;
    // The room's row in the room list stops blinking: a view of the room is in front.
    virtual void StopRoomBlinking(const QString& roomId) = 0;
    // Brings the main window to the front, restored, as the foreground window.
    virtual void BringMainWindowToFront() = 0;
};

// What a new message tells the user through the main window.
class IChatNotices
{
public:
    virtual ~IChatNotices() = default;
    // The room's row joins the room list's blinking set.
    virtual void BlinkChatRoom(const QString& roomId) = 0;
    // A sound plays only when this timer is not running, and every message of a
    // burst restarts it.
    virtual QTimer& MessageSoundTimer() = 0;
};

// What the new-message bar shows of a message that came in while the list was scrolled up.
struct TChatCurrentMessage
{
    // lblCurrentMessage: the message's title.
    QString Message;
    // lblCurrentUser: the sender's name for the room.
    QString User;
    // The photo asked of the photo cache: the sender, in the room only where
    // members have a photo per room (channels).
    QString PhotoUserID;
    QString PhotoRoomID;
    // The profile picture shown while there is no photo (GetProfileImage).
    int DefaultPicture = 1;
};

// A desktop notification of a push message.
struct TPushPopup
{
    QString Title;
    QString Text;
    QString ProfileId;
    QString Tag;
};

struct TChatPopup
{
    QString Title;
    QString Text;
    // The user whose photo the popup shows.
    QString ProfileID;
    // The room id.
    QString Key;
    bool IsKeyword = false;
};

struct TGroupChatPopup
{
    QString SenderID;
    QString SenderName;
    QString Msg;
    QString RoomID;
};

// The chat popup and group popup windows, the received-note viewer and the room
// profile card, the push popup, and the bars of a chat view that are built
// with them (voice, notice, point, memo, current message); a view names its
// room by id.
class IChatNoticeWindows
{
public:
    virtual ~IChatNoticeWindows() = default;
    // False while these windows are not built: callers skip the notice and do
    // not offer an item that would open one.
    virtual bool IsBuilt() const = 0;
    // One more desktop popup of the chat popup component.
    virtual void ShowChatPopup(const TChatPopup& popup) = 0;
    // A new group message popup, placed by its position setting and brought to front.
    virtual void ShowGroupChatPopup(const TGroupChatPopup& popup) = 0;
    // The received-note window with the note posted into a room (Room_ID set).
    virtual void ViewMessage(const TChatData& note) = 0;
    // The room profile card, by room id.
    virtual void ShowRoomProfile(const QString& roomId) = 0;
    // The server's push message as a desktop popup.
    virtual void ShowPushPopup(const TPushPopup& popup) = 0;
    // The friend bar's block button: "차단 해제" when blocked, else "차단".
    virtual void ShowBlockButton(const QString& roomId, bool blocked) = 0;
    // The voice bar: a voice action line's attachment, the caster (or no cast),
    // the listener count ("3/10") and the room's "roomStatus".
    virtual void ShowVoiceStatus(const QString& roomId, const QString& attachment) = 0;
    virtual void ShowVoiceCast(const QString& roomId, bool casting, const QString& userId,
                               const QString& device) = 0;
    virtual void ShowVoiceCount(const QString& roomId, const QString& text) = 0;
    virtual void ShowRoomStatus(const QString& roomId, const QString& roomStatus) = 0;
    // The gift toast (HTML, its texts escaped) with the sender's photo.
    virtual void ShowGiftToast(const QString& roomId, const QString& senderId, const QString& html,
                               int ms) = 0;
    // The notice bar from the room's first notice; null when the room has none.
    virtual void ShowNotice(const QString& roomId, const TJsonValue* notice) = 0;
    // The memo bar: the count shown, and a new count asked for.
    virtual void ShowMemoCount(const QString& roomId, const QString& count) = 0;
    virtual void LoadMemoCount(const QString& roomId) = 0;
    // The alarm button from the room's "useNoti".
    virtual void ShowAlarmState(const QString& roomId, const QString& useNoti) = 0;
    // The point bar: its points asked for, the gift senders whose pictures it
    // shows, and those pictures shown again.
    virtual void RequestRoomPoint(const QString& roomId) = 0;
    virtual QStringList GiftUsers(const QString& roomId) = 0;
    virtual void RefreshGiftUsers(const QString& roomId) = 0;
    // The bar over the list with a message that came in while the list was scrolled up.
    virtual void ShowCurrentMessage(const QString& roomId, const TChatCurrentMessage& message) = 0;
};

// The program's notice windows until they are built. Callers ask IsBuilt
// first; a call that comes anyway is logged as a caller's mistake.
class TUnbuiltChatNoticeWindows final : public IChatNoticeWindows
{
public:
    bool IsBuilt() const override { return false; }
    void ShowChatPopup(const TChatPopup& popup) override;
    void ShowGroupChatPopup(const TGroupChatPopup& popup) override;
    void ViewMessage(const TChatData& note) override;
    void ShowRoomProfile(const QString& roomId) override;
    void ShowPushPopup(const TPushPopup& popup) override;
    void ShowBlockButton(const QString& roomId, bool blocked) override;
    void ShowVoiceStatus(const QString& roomId, const QString& attachment) override;
    void ShowVoiceCast(const QString& roomId, bool casting, const QString& userId,
                       const QString& device) override;
    void ShowVoiceCount(const QString& roomId, const QString& text) override;
    void ShowRoomStatus(const QString& roomId, const QString& roomStatus) override;
    void ShowGiftToast(const QString& roomId, const QString& senderId, const QString& html, int ms) override;
    void ShowNotice(const QString& roomId, const TJsonValue* notice) override;
    void ShowMemoCount(const QString& roomId, const QString& count) override;
    void LoadMemoCount(const QString& roomId) override;
    void ShowAlarmState(const QString& roomId, const QString& useNoti) override;
    void RequestRoomPoint(const QString& roomId) override;
    // No point bar, no gift senders.
    QStringList GiftUsers(const QString&) override { return {}; }
    void RefreshGiftUsers(const QString& roomId) override;
    void ShowCurrentMessage(const QString& roomId, const TChatCurrentMessage& message) override;
};

// Everything the application core asks of the chat views and the main window,
// handed to the room registry once at start.
struct TChatViewServices
{
    IChatViewFactory& Factory;
    ITileArea& Tile;
    IChatNotices& Notices;
    IChatNoticeWindows& NoticeWindows;
};
