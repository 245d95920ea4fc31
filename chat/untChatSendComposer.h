#pragma once

#include "untChatSendBody.h"
#include "untChatSendBuffer.h"
#include "untChatSendEmoticon.h"
#include "untChatSendReply.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TChatRoomHandler;
class TChatRoomState;
class TZOLPacket;

// What the composer needs of the program and of its host; an empty hook does nothing.
struct TChatComposerHooks
{
    // The main window's emoticon catalogue.
    TEmoticonCatalogue EmoticonFile;
    // The emoticon preview or the reply panel came or went: the host applies
    // EmoticonPreviewShown(), ReplyPanelShown() with the panel's texts, and the
    // buttons an open reply panel disables.
    std::function<void()> Changed;
};

// What a chat view composes and how it goes out: the emoticon chosen in the
// picker, the stock being shared, the message being replied to, the send
// button, forwarding, and the send buffer of a conversation that has no room
// yet. Holds no widgets: the host shows this state, owns the input box, and
// forwards the registry's SendChatBufferData and the broadcast's packets here.
// Main thread only.
class TChatComposer
{
public:
    // The room comes from the view's state, the signed-in user from the registry.
    TChatComposer(TChatRoomState& state, const TChatRoomHandler& rooms);
    TChatComposer(const TChatComposer&) = delete;
    TChatComposer& operator=(const TChatComposer&) = delete;

    TChatComposerHooks& Hooks() { return FHooks; }
    TChatSendBuffer& Buffer() { return FBuffer; }

    // The send button with the input box's text and mentions ("user id=display
    // name" each). True when a message went out or waits for its room: the host
    // empties the input box and scrolls the list to its bottom. An empty text
    // without an emoticon sends nothing and forgets the shared stock; when a room
    // could not be created, it asks for the room again for the kept messages.
    bool Send(const QString& text, const QStringList& userTags);
    // Sends the text alone as a plain message. The draft, the reply panel, the
    // emoticon and the shared stock stay for the user's own next message.
    void ForwardMessage(const QString& messageText);
    // To the view's room, or kept until the room exists.
    void SendMessage(const TChatMessage& message);
    // To the given room; an empty one keeps it until the view's room exists.
    void SendMessage(const TChatMessage& message, const QString& roomId);
    // The room registry's call once the view is bound to its new room.
    int SendChatBufferData();
    // A packet of the broadcast; true when it refused the view's room creation.
    bool OnPacket(const TZOLPacket& packet);

    // The emoticon picker's choice: kept, and the preview shows.
    void SelEmoticon(const QString& emoticonKey, const QString& emoticonName, const QString& goodsid);
    // Hides the preview and closes the picker; the emoticon stays chosen.
    void ClosePreview();
    bool EmoticonPreviewShown() const { return FEmoticonPreviewShown; }
    const TChatEmoticon& Emoticon() const { return FEmoticon; }

    // The host has put the stock's name into the input box; the next message shares the stock.
    void ShareStock(const QString& stockCode, const QString& stockName);
    const TChatShareStock& SharedStock() const { return FShareStock; }

    // The message menu's "답장": the reply panel opens and the emoticon preview closes.
    void OpenReply(const TQuotedMessage& quoted);
    // Hides the reply panel; the quoted message stays.
    void CloseReply();
    bool ReplyPanelShown() const { return FReplyPanelShown; }
    const TReplyChatData& ReplyChatData() const { return FReplyChatData; }

private:
    bool HasRoom() const;
    TRoomCreateRequest CreateRequest();
    TChatMessage Compose(const TChatComposition& composition) const;
    void HidePreview();
    void Changed() const;
    void SendCommand(qint32 ptg, qint32 ptc, const QByteArray& params) const;

    TChatRoomState& FState;
    const TChatRoomHandler& FRooms;
    TChatComposerHooks FHooks;
    TChatSendBuffer FBuffer;
    TChatEmoticon FEmoticon;
    bool FEmoticonPreviewShown = false;
    TChatShareStock FShareStock;
    TReplyChatData FReplyChatData;
    bool FReplyPanelShown = false;
};
