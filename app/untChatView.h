#pragma once

#include "untTypes.h"

#include <QString>

#include <memory>

class QWidget;
class TChatData;
class TVqStringList;
class TZOLPacket;

// A chat room view as the application core sees it: the chat room window
// (TfmChat, one per room) or the chat view embedded in the main window's tile
// area (TfmChatFrame, at most one). The chat views implement it.
class IChatView
{
public:
    virtual ~IChatView() = default;

    // The window or the frame itself.
    virtual QWidget* Widget() = 0;

    // Empty until the room exists.
    virtual QString RoomID() const = 0;
    // The id of a chat that waits for its room; empty once it has one.
    virtual QString TempRoomID() const = 0;
    // Takes the room id, clears the temporary one, registers the view under the
    // room and binds the room's chat store.
    virtual void SetRoomID(const QString& roomId) = 0;
    // Sends every buffered message under the room id; the number sent.
    virtual int SendChatBufferData() = 0;
    virtual void EnableChatControl() = 0;
    // Puts the focus into the input box.
    virtual void FocusChatText() = 0;
    // Comma text of the invited user ids; the partner's id for a 1:1 chat.
    virtual QString GetInviteUserIDs() const = 0;
    virtual void UpdateRoomInfo() = 0;
    // Repaints the unread counts of the rows (rooms of the kinds that show them).
    virtual void UpdateReadCount() = 0;
    virtual void SetIsEnableWriteMsg(bool enable) = 0;
    virtual void WindowAction(TWindowAction action) = 0;

    // A chat packet of the room's store, whose effect the store has already
    // written; the packet stays the caller's.
    virtual void OnChatPacket(const TZOLPacket& packet) = 0;
    // A new message of the room, once its store holds it: the one decoding of
    // the push, which the view's rows share.
    virtual void OnChatMessage(const std::shared_ptr<const TChatData>& message) = 0;
    // A packet of the broadcasts, through BroadcastToChatView only: never one
    // of the codes OnChatPacket brings.
    virtual void OnBroadcastPacket(const TZOLPacket& packet) = 0;
    // With no rows yet, asks for the messages after the store's "LAST_CID";
    // else only stops the loading timer.
    virtual void StartChatRoom() = 0;
    // The user's role in the room, for the menus; the owner flag also
    // refreshes the leader caption.
    virtual void SetIsRoomOwner(bool value) = 0;
    virtual void SetIsRoomStaff(bool value) = 0;

    // Sends the text as a message of its own; the draft and open panels stay as they are.
    virtual void ForwardMessage(const QString& text) = 0;
    // The embedded view: true while it uploads a file.
    virtual bool GetIsFileUploading() const = 0;
    // The embedded view: switches to a chat with these users (no room yet).
    virtual void SetChatUserList(std::unique_ptr<TVqStringList> users) = 0;
};

// The codes a chat view gets from its room's store (OnChatPacket), once the
// store has written them: room info, room clear, the message list, recalls,
// blinds and the notices. A new message comes decoded (OnChatMessage), so the
// broadcasts leave its code too.
bool IsChatStorePacket(qint32 ptc);
// The broadcasts' one way into a chat view, so no view handles a packet twice:
// the packet goes to OnBroadcastPacket unless the view's store brings it. The
// dispatcher hands every packet to the embedded view this way; a chat window's
// OnPacket (the window broadcast) calls it with the window.
void BroadcastToChatView(IChatView& view, const TZOLPacket& packet);

// The one embedded chat view, or null.
IChatView* ChatFrame();
// The openers keep the reference; the view's destructor does not clear it.
void SetChatFrame(IChatView* frame);
// Hides the embedded view and frees it once the event loop comes back (it may
// be the caller), clearing the reference at once.
void FreeChatFrame();
// Frees a chat window at once (its destructor leaves the registry).
void FreeChatWindow(IChatView& window);
