#pragma once

#include <QString>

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
// profile card.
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
};

// The program's notice windows until they are built. Callers ask IsBuilt
// first; a call that comes anyway is logged as a caller's mistake.
class TChatNoticeWindowsNotBuilt final : public IChatNoticeWindows
{
public:
    bool IsBuilt() const override { return false; }
    void ShowChatPopup(const TChatPopup& popup) override;
    void ShowGroupChatPopup(const TGroupChatPopup& popup) override;
    void ViewMessage(const TChatData& note) override;
    void ShowRoomProfile(const QString& roomId) override;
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
