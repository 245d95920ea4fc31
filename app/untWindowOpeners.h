#pragma once

#include <QString>

#include <memory>

class IChatView;
class QUuid;
class TChatRoomHandler;
class TVqStringList;

// Every chat opens through these routines, so one rule decides between the
// embedded view of the tile area and a window of its own, and whether an open
// room or window is reused. The decisions are pure functions of the state; the
// openers carry them out through the registry's chat view services.

struct TOpenRoomState
{
    bool TileMode = false;
    bool SeparateWindow = false;
    bool WindowRegistered = false;
    bool FrameExists = false;
    bool FrameShowsRoom = false;
    bool FrameUploading = false;
};

enum class TOpenRoomAction
{
    // Tile mode, but the room already has its own window: that window comes up.
    ShowWindowBesideTile,
    RefuseWhileUploading,
    ShowInFrame,
    ShowInWindow
};

struct TOpenRoomDecision
{
    TOpenRoomAction Action = TOpenRoomAction::ShowInWindow;
    bool FreeFrame = false;
    bool ShowTileNotice = false;

    bool operator==(const TOpenRoomDecision&) const = default;
};

TOpenRoomDecision DecideOpenChatRoom(const TOpenRoomState& state);

struct TOpenUsersState
{
    bool TileMode = false;
    qsizetype UserCount = 0;
    bool HasOneToOneRoom = false;
    // A chat window open for exactly the one user.
    bool WindowForUser = false;
    bool FrameExists = false;
    bool FrameUploading = false;
};

enum class TOpenUsersAction
{
    OpenRoom,
    // Brought up without activation; in tile mode the embedded view goes and the tile notice shows.
    BringUpWindow,
    BringUpWindowBesideTile,
    FrameTakesUsers,
    RefuseWhileUploading,
    NewFrame,
    ReplaceFrame,
    NewWindow
};

TOpenUsersAction DecideOpenChatWithUsers(const TOpenUsersState& state);
// The same as outside tile mode, whatever the mode.
TOpenUsersAction DecideOpenChatWindowWithUsers(const TOpenUsersState& state);

// A channel (type 2 or 3) the user has not entered, or a room without a row,
// shows its profile card instead of opening.
bool OpensAsRoom(bool rowExists, qint32 roomType, bool entered);

// The view that shows the room, or null (refused while the embedded view
// uploads a file for another room, or no view could be made).
IChatView* OpenChatRoom(const QString& roomId, bool separateWindow);
// The openers take ownership of the user lists (keyed by user id).
void OpenChatWithUsers(std::unique_ptr<TVqStringList> users);
// A user list of one: the key with its "username".
std::unique_ptr<TVqStringList> OneUserList(const QString& key, const QString& userName);
void OpenChatWindowWithUsers(std::unique_ptr<TVqStringList> users);
// The first open chat window whose invited user ids are exactly this text.
IChatView* FindChatWindowForUsers(const QString& userIds);
void OpenRoomOrProfile(const QString& roomId);
void ForwardMessageToUsers(std::unique_ptr<TVqStringList> users, const QString& text);
// The stock room "STC_" + code opens when entered, else the enter request goes out
// and the registry opens the room with the answer.
void OpenStockChatRoom(const QString& stockCode, const QString& stockName);
// A stock room asked for before the room list arrived, once it has: it opens
// under the stock master's name of its code; an unknown or empty code is dropped.
void OpenPendingStockRoom(const QString& stockCode);
// An entered room opens through OpenChatRoom (no separate window).
void ConnectOpeners(TChatRoomHandler& rooms);

// A new GUID as an unsigned big-endian 128-bit number in base 62 (0-9, A-Z, a-z).
QString NewChatId();
// The same for a given GUID; the all-zero GUID gives its own lower-case text.
QString ChatIdFromGuid(const QUuid& guid);
