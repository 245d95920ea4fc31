/*
 * Turns request bodies into frames and decides whether a frame is sent, buffered or dropped.
 * SendCommand wraps the caller's JSON while SendCommandJson takes the body as it stands; both then
 * go through ApplySendRule, which SignUp skips. Buffered frames are joined in one byte array with
 * a separate count, and SendBuffer hands them to the socket in the order they were added.
 */
#include "untMessengerCommand.h"

#include "untMessengerProtocol.h"
#include "untMessengerSocket.h"
#include "untVqLogger.h"

namespace {

// Codes only: a request body carries whatever the user typed.
ZOLResult dropped(int32_t ptg, int32_t ptc, const QString& reason)
{
    Logger().e(
        QStringLiteral("request PTG 0x%1 PTC 0x%2 dropped: %3").arg(ptg, 0, 16).arg(ptc, 0, 16).arg(reason));
    return ZOL_E_REQUEST_DROPPED;
}

} // namespace

// Text that does not give a JSON object, such as [1,2], is left out instead of failing the
// request.
QByteArray TMessengerCommand::WrapParams(const std::string& body)
{
    const auto reader = ParseJsonText(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    // The tree is a pointer obtained from reader, so reader stays in a local until Put has used
    // it.
    const TJsonValue* tree = reader->JSON();
    TZOLPacketBody packetBody;
    if (tree && tree->IsObject())
        packetBody.Put("params", *tree);
    return packetBody.ToUtf8();
}

ZOLResult TMessengerCommand::SendCommand(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept
{
    // FOwner is tested outside the lambda because the lambda dereferences it, and Detach sets it
    // to null.
    return ZOLGuard(FOwner != nullptr, "SendCommand", [&] {
        return ApplySendRule(cPTG, cPTC,
                             TZOLProtocol::MakePacket(cPTG, cPTC, QByteArrayView(WrapParams(body))));
    });
}

ZOLResult TMessengerCommand::SendCommandJson(int32_t cPTG, int32_t cPTC, const std::string& body) noexcept
{
    return ZOLGuard(FOwner != nullptr, "SendCommandJson", [&] {
        return ApplySendRule(
            cPTG, cPTC,
            TZOLProtocol::MakePacket(cPTG, cPTC, QByteArrayView(body.data(), qsizetype(body.size()))));
    });
}

// Goes straight to SendNow, so a registration is sent or dropped at once and is not held for a
// later login.
ZOLResult TMessengerCommand::SignUp(const std::string& body) noexcept
{
    return ZOLGuard(FOwner != nullptr, "SignUp", [&] {
        return SendNow(
            PTG_IMS_USER, PTC_IMS_USER_REGISTER,
            TZOLProtocol::MakePacket(PTG_IMS_USER, PTC_IMS_USER_REGISTER, QByteArrayView(WrapParams(body))));
    });
}

ZOLResult TMessengerCommand::ApplySendRule(int32_t ptg, int32_t ptc, const QByteArray& frame)
{
    // From the loss of a link until the next login answer the socket may well be
    // connected, but to the address service or to a server not yet signed in to.
    if (FOwner->IsLogin() && !FOwner->IsLinkSignedIn())
        return BufferFrame(ptg, ptc, frame);
    return SendNow(ptg, ptc, frame);
}

ZOLResult TMessengerCommand::SendNow(int32_t ptg, int32_t ptc, const QByteArray& frame)
{
    // A positive result means the socket has queued bytes, not that the server has received them.
    // Zero covers both a missing connection and a failed write.
    if (FOwner->CurrentSocket().SendPacket(frame) > 0)
        return ZOL_S_OK;
    return dropped(ptg, ptc, QStringLiteral("no connection"));
}

ZOLResult TMessengerCommand::BufferFrame(int32_t ptg, int32_t ptc, const QByteArray& frame)
{
    // With a limit of 2 frames the second is accepted (1 < 2) and the third refused (2 >= 2). A
    // frame that fills the byte limit exactly still fits. Refusal leaves the earlier frames in
    // place.
    if (FBufferedFrames >= FOwner->OfflineBufferMaxFrames() ||
        FSendBuffer.size() + frame.size() > FOwner->OfflineBufferMaxBytes())
        return dropped(ptg, ptc,
                       QStringLiteral("offline buffer full (%1 frames, %2 bytes)")
                           .arg(FBufferedFrames)
                           .arg(FSendBuffer.size()));
    FSendBuffer.append(frame);
    ++FBufferedFrames;
    return ZOL_S_OK;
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
    // Runs whether the send worked, returned 0 or threw, so the same frames are not sent again at
    // the next login.
    ClearSendBuffer();
}

void TMessengerCommand::ClearSendBuffer()
{
    // Bytes and count change together, or the limit check in BufferFrame would work on a wrong
    // count.
    FSendBuffer.clear();
    FBufferedFrames = 0;
}
