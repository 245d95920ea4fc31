#include "untMessengerCommand.h"

#include "untMessenger.h"
#include "untMessengerProtocol.h"
#include "untVqLogger.h"

QByteArray TMessengerCommand::WrapParams(const std::string& body)
{
    const auto reader = ParseJsonText(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    const TJsonValue* tree = reader->JSON();
    TZOLPacketBody packetBody;
    if (tree && tree->IsObject())
        packetBody.Put("params", *tree);
    return packetBody.ToUtf8();
}

ZOLResult TMessengerCommand::SendCommand(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept
{
    return ZOLGuard(FOwner != nullptr, "SendCommand", [&] {
        ApplySendRule(TZOLProtocol::MakePacket(cPTG, cPTC, QByteArrayView(WrapParams(body))));
        return ZOL_S_OK;
    });
}

ZOLResult TMessengerCommand::SendCommandJson(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept
{
    return ZOLGuard(FOwner != nullptr, "SendCommandJson", [&] {
        ApplySendRule(
            TZOLProtocol::MakePacket(cPTG, cPTC, QByteArrayView(body.data(), qsizetype(body.size()))));
        return ZOL_S_OK;
    });
}

ZOLResult TMessengerCommand::SignUp(const std::string& body) noexcept
{
    return ZOLGuard(FOwner != nullptr, "SignUp", [&] {
        const QByteArray frame =
            TZOLProtocol::MakePacket(PTG_IMS_USER, PTC_IMS_USER_REGISTER, QByteArrayView(WrapParams(body)));
        return FOwner->CurrentSocket().SendPacket(frame) > 0 ? ZOL_S_OK : ZOL_E_FAIL;
    });
}

void TMessengerCommand::ApplySendRule(const QByteArray& frame)
{
    TMessengerSocket& socket = FOwner->CurrentSocket();
    if (socket.Connected())
        socket.SendPacket(frame);
    else if (FOwner->IsLogin())
        BufferFrame(frame);
    else
        socket.SendPacket(frame);
}

void TMessengerCommand::BufferFrame(const QByteArray& frame)
{
    const int maxFrames = FOwner->OfflineBufferMaxFrames();
    const qint64 maxBytes = FOwner->OfflineBufferMaxBytes();
    if (FBufferedFrames >= maxFrames || FSendBuffer.size() + frame.size() > maxBytes) {
        Logger().e(QStringLiteral("offline buffer full (%1 frames, %2 bytes): request dropped")
                       .arg(FBufferedFrames)
                       .arg(FSendBuffer.size()));
        return;
    }
    FSendBuffer.append(frame);
    ++FBufferedFrames;
}

void TMessengerCommand::SendBuffer()
{
    if (!FOwner || FSendBuffer.isEmpty())
        return;
    try {
        FOwner->CurrentSocket().SendPacket(FSendBuffer);
    } catch (...) {
        Logger().e(QStringLiteral("SendBuffer Error"));
    }
    ClearSendBuffer();
}

void TMessengerCommand::ClearSendBuffer()
{
    FSendBuffer.clear();
    FBufferedFrames = 0;
}
