/*
 * Holds messages written before their room exists and drives the one room-create request they wait
 * on. SendCreate starts the wait by setting the pending flag and the timer; SendChatBufferData
 * ends it once there is a room, and Fail ends it with the messages kept for another try.
 */
#include "untChatSendBuffer.h"

#include "ZOLPacketCodes.h"
#include "untZOLPacket.h"

#include <utility>

TChatSendBuffer::TChatSendBuffer(TChatSendCommand sendCommand) : FSendCommand(std::move(sendCommand))
{
    FCreateTimer.setSingleShot(true);
    FCreateTimer.setInterval(CreateTimeout);
    QObject::connect(&FCreateTimer, &QTimer::timeout, [this] { CreateTimedOut(); });
}

void TChatSendBuffer::Add(const TChatMessage& message, const TRoomCreateRequest& create)
{
    FMessages.append(message);
    if (!FCreatePending)
        SendCreate(create);
}

void TChatSendBuffer::RetryCreate(const TRoomCreateRequest& create)
{
    if (!FMessages.isEmpty() && !FCreatePending)
        SendCreate(create);
}

void TChatSendBuffer::SendCreate(const TRoomCreateRequest& create)
{
    // Set before the hook and the request run, so an Add made from either only queues its message.
    FCreatePending = true;
    SetChatControlEnabled(false);
    Send(PTC_IMS_CHATROOM_CREATE, RoomCreateParams(create));
    FCreateTimer.start();
}

int TChatSendBuffer::SendChatBufferData(const QString& roomId, const QString& userName)
{
    // A blank id leaves the messages, the pending flag and the timer as they are.
    if (roomId.trimmed().isEmpty())
        return 0;
    FCreatePending = false;
    FCreateTimer.stop();
    // Emptied before sending, so a message added meanwhile lands in the new list instead of
    // changing the one being walked.
    const QList<TChatMessage> messages = std::exchange(FMessages, {});
    for (const TChatMessage& message : messages)
        Send(PTC_IMS_CHAT_SEND_MSG, BufferedMessageParams(message, roomId, userName));
    return static_cast<int>(messages.size());
}

bool TChatSendBuffer::OnCreateAnswer(const TZOLPacket& packet, const QString& tempRoomId)
{
    if (packet.PTC() != PTC_IMS_CHATROOM_CREATE && packet.PTC() != PTC_IMS_CHAT_SEND_MSG)
        return false;
    if (tempRoomId.isEmpty() || FMessages.isEmpty())
        return false;
    const TJsonValue* body = packet.Json().JSON();
    // The id comparison keeps an error about another room from ending this wait.
    if (JsonObjectValue(body, "result") != u"error" || packet.GetJsonParamValues("roomId") != tempRoomId)
        return false;
    Fail(JsonObjectValue(body, "reason") == u"no_user" ? QStringLiteral("존재하지 않는 사용자입니다.")
                                                       : QStringLiteral("대화방을 생성할 수 없습니다."));
    return true;
}

void TChatSendBuffer::CreateTimedOut()
{
    // A timeout that arrives after the wait has ended reports nothing.
    if (FCreatePending)
        Fail(QStringLiteral("서버가 응답하지 않아 대화방을 생성하지 못했습니다."));
}

void TChatSendBuffer::Fail(const QString& reason)
{
    FCreatePending = false;
    FCreateTimer.stop();
    SetChatControlEnabled(true);
    if (FHooks.ShowCreateFailure)
        FHooks.ShowCreateFailure(
            reason +
            QStringLiteral("\r\n보내지 못한 메시지 %1개는 보관되어 있으며, 전송을 누르면 다시 보냅니다.")
                .arg(FMessages.size()));
}

void TChatSendBuffer::SetChatControlEnabled(bool enabled) const
{
    if (FHooks.SetChatControlEnabled)
        FHooks.SetChatControlEnabled(enabled);
}

void TChatSendBuffer::Send(qint32 ptc, const QByteArray& params) const
{
    // The group code is the command with its low 16 bits cleared: 0x50002 goes out under 0x50000.
    if (FSendCommand)
        FSendCommand(ptc & ~0xFFFF, ptc, params);
}
