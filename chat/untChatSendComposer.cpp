/*
 * Turns what the user has prepared in a chat view into a message and sends it. Send() gathers
 * text, emoticon, shared stock and reply into a composition, Compose() makes the message, and
 * SendMessage() either issues the chat command for a room or hands the message to FBuffer together
 * with a request for the missing room. OnPacket() and SendChatBufferData() bring the outcome of
 * that request back to the buffer. Changes the host has to show end in Changed().
 */
#include "untChatSendComposer.h"

#include "ZOLPacketCodes.h"
#include "untChatRoomHandler.h"
#include "untChatRoomState.h"
#include "untSharedRoutines.h"
#include "untWindowOpeners.h"

namespace {

// The usage event's method for a message type.
QString SendMethod(const QString& messageType)
{
    if (messageType == u"1")
        return QStringLiteral("emoji");
    if (messageType == u"22")
        return QStringLiteral("reply_msg");
    return QStringLiteral("text");
}

} // namespace

// The buffer's callback captures this and reads the state's hook only when it runs, so a hook set
// after construction still takes effect. FState and FRooms are references and must outlive the
// composer.
TChatComposer::TChatComposer(TChatRoomState& state, const TChatRoomHandler& rooms)
    : FState(state), FRooms(rooms),
      FBuffer([this](qint32 ptg, qint32 ptc, const QByteArray& params) { SendCommand(ptg, ptc, params); })
{
}

// ---- sending ----

bool TChatComposer::Send(const QString& text, const QStringList& userTags)
{
    TChatComposition composition;
    composition.Text = text.trimmed();
    // Text of blanks only counts as empty, but a shown emoticon is enough to send a message
    // without text.
    if (composition.Text.isEmpty() && !FEmoticonPreviewShown) {
        FShareStock = {};
        // A room that could not be created is asked for again, for the messages it kept.
        if (!HasRoom() && !FBuffer.Messages().isEmpty())
            FBuffer.RetryCreate(CreateRequest());
        return false;
    }
    // These pointers lead into the composer's own members, so Compose() has to run before the
    // resets below. The two panel flags decide what is included, because the emoticon and the
    // quoted message stay stored after their panels close.
    composition.Emoticon = FEmoticonPreviewShown ? &FEmoticon : nullptr;
    composition.Stock = FShareStock.Code.isEmpty() ? nullptr : &FShareStock;
    composition.Reply = FReplyPanelShown ? &FReplyChatData : nullptr;
    composition.UserTags = userTags;
    const TChatMessage message = Compose(composition);
    SendMessage(message);
    FReplyPanelShown = false;
    FShareStock = {};
    // HidePreview() does not notify, so the host hears of the closed reply panel and the closed
    // preview in one Changed() call.
    HidePreview();
    Changed();
    SendAnalyticsEvent(QStringLiteral("chat_msg_func"), SendMethod(message.MessageType), FState.RoomID());
    return true;
}

void TChatComposer::ForwardMessage(const QString& messageText)
{
    TChatComposition composition;
    composition.Text = messageText.trimmed();
    if (composition.Text.isEmpty())
        return;
    SendMessage(Compose(composition));
    // Type "0" has no case in SendMethod() and is therefore reported as "text".
    SendAnalyticsEvent(QStringLiteral("chat_msg_func"), SendMethod(QStringLiteral("0")), FState.RoomID());
}

void TChatComposer::SendMessage(const TChatMessage& message)
{
    SendMessage(message, FState.RoomID());
}

void TChatComposer::SendMessage(const TChatMessage& message, const QString& roomId)
{
    // A room id of blanks only counts as no room, the same test as in HasRoom().
    if (!roomId.trimmed().isEmpty())
        SendCommand(PTG_IMS_CHAT, PTC_IMS_CHAT_SEND_MSG, ChatMessageParams(message, roomId));
    else
        FBuffer.Add(message, CreateRequest());
}

int TChatComposer::SendChatBufferData()
{
    return FBuffer.SendChatBufferData(FState.RoomID(), FState.UserName());
}

bool TChatComposer::OnPacket(const TZOLPacket& packet)
{
    // The temporary id is what ties an answer to the room this view asked for.
    return FBuffer.OnCreateAnswer(packet, FState.TempRoomID());
}

bool TChatComposer::HasRoom() const
{
    return !FState.RoomID().trimmed().isEmpty();
}

// The temporary room id is made once and kept for every later request of the view.
TRoomCreateRequest TChatComposer::CreateRequest()
{
    TRoomCreateRequest request;
    request.UserID = FRooms.UserID();
    request.TempRoomID = FState.SetTempRoomID();
    request.RoomType = FState.NewRoomType();
    // Type 6 adds the group's id and name, type 8 the room title; other types leave these fields
    // as the request initialises them. A missing GroupName hook gives an empty name.
    if (request.RoomType == 6) {
        const TChatRoomStateHooks& hooks = FState.Hooks();
        request.GroupID = FState.GroupID();
        request.RoomName = hooks.GroupName ? hooks.GroupName(request.GroupID) : QString();
    } else if (request.RoomType == 8) {
        request.RoomName = FState.RoomTitle();
    }
    const TVqStringList& invitees = FState.InviteUserList();
    for (int index = 0; index < invitees.Count(); ++index)
        request.InviteUserIDs << invitees.GetData(index)->Key();
    return request;
}

TChatMessage TChatComposer::Compose(const TChatComposition& composition) const
{
    return ComposeChatMessage(composition, FRooms.UserID(), NewChatId(), FState.UserName());
}

// ---- composing state ----

void TChatComposer::SelEmoticon(const QString& emoticonKey, const QString& emoticonName,
                                const QString& goodsid)
{
    FEmoticon.Key = emoticonKey;
    FEmoticon.Name = emoticonName;
    FEmoticon.GoodsId = goodsid;
    // An unknown code must not keep the file, and so the type, of the emoticon chosen before.
    FEmoticon.FileName = FHooks.EmoticonFile ? FHooks.EmoticonFile(emoticonKey) : QString();
    FEmoticonPreviewShown = true;
    Changed();
}

void TChatComposer::ClosePreview()
{
    HidePreview();
    Changed();
}

void TChatComposer::HidePreview()
{
    // Only the flag changes: the chosen emoticon stays in FEmoticon, and the caller calls
    // Changed() once its own changes are complete.
    FEmoticonPreviewShown = false;
}

void TChatComposer::ShareStock(const QString& stockCode, const QString& stockName)
{
    FShareStock.Code = stockCode;
    FShareStock.Name = stockName;
}

void TChatComposer::OpenReply(const TQuotedMessage& quoted)
{
    // Opening a reply drops a pending emoticon, but SelEmoticon() leaves the reply panel open, so
    // an emoticon chosen afterwards goes out as part of the reply.
    HidePreview();
    FReplyChatData = ReplyChatDataOf(quoted);
    FReplyPanelShown = true;
    Changed();
    SendAnalyticsEvent(QStringLiteral("chat_func"), QStringLiteral("msg_reply"), FState.RoomID());
}

void TChatComposer::CloseReply()
{
    FReplyPanelShown = false;
    Changed();
}

void TChatComposer::Changed() const
{
    if (FHooks.Changed)
        FHooks.Changed();
}

void TChatComposer::SendCommand(qint32 ptg, qint32 ptc, const QByteArray& params) const
{
    if (FState.Hooks().SendCommand)
        FState.Hooks().SendCommand(ptg, ptc, params);
}
