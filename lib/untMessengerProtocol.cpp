/*
 * Turns a received byte stream into packets and builds the frames and JSON bodies to send. PutData
 * feeds each chunk to the cutter, which calls back once per whole frame; the callback copies the
 * fields and body into a packet and passes it to the handler. The cutter keeps its position
 * between calls, so chunks must arrive in stream order. A generation number, raised by Clear,
 * tells the cutting loop that its data is gone after a handler or an error reset it.
 */
#include "untMessengerProtocol.h"

#include "untVqLogger.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

namespace {

// One counter for every frame this library writes; the first frame carries 1.
std::atomic<qint32> FrameCounter{0};

// Frame fields lie at odd offsets such as 19 and 23, so they are read through qFromBigEndian,
// which needs no alignment, and not through a cast pointer.
qint32 readInt32(const char* at)
{
    return qFromBigEndian<qint32>(at);
}

// Pads to eight digits: 26 becomes 0x0000001a.
QString codeText(qint32 code)
{
    return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

void appendInt32(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

// ---- cutter ----

// need: on NeedMore, how many bytes from consumed on must be there before it can cut.
TZOLFrameCutter::TCut TZOLFrameCutter::CutOne(QByteArrayView data, qsizetype& consumed,
                                              TZOLFrameHeader& frame, qsizetype& need)
{
    const char* at = data.data() + consumed;
    const qsizetype available = data.size() - consumed;
    if (available <= imsp::LengthFieldEnd) {
        need = imsp::LengthFieldEnd + 1;
        return TCut::NeedMore;
    }
    if (qstrnicmp(at, "IMSP", 4) != 0) {
        FLastError = QStringLiteral("bad frame magic");
        return TCut::Error;
    }
    // The length counts the bytes after its own field: 20 of header and then the body. A body of 5
    // bytes gives length 25 and a frame of 37.
    const qint64 length = readInt32(at + 8);
    // Less than 20 could not hold the rest of the header. Negative values end here too, so the
    // sizes below are positive.
    if (length < imsp::HeaderSize - imsp::LengthFieldEnd) {
        FLastError = QStringLiteral("bad frame length %1").arg(length);
        return TCut::Error;
    }
    // An oversized frame is judged on its header alone: its body is never held.
    const bool oversized = length - 20 > imsp::MaxBodySize;
    need = oversized ? imsp::HeaderSize : imsp::LengthFieldEnd + length;
    if (available < need)
        return TCut::NeedMore;
    const qint32 bodyLength = readInt32(at + 28);
    // The two lengths must agree before either is used to step over the frame, oversized ones
    // included; otherwise the next cut would start in the wrong place.
    if (bodyLength != length - 20) {
        FLastError =
            QStringLiteral("body length %1 does not match frame length %2").arg(bodyLength).arg(length);
        return TCut::Error;
    }
    frame.Version = readInt32(at + 4);
    frame.Channel = qFromBigEndian<qint16>(at + 12);
    frame.PacketID = readInt32(at + 14);
    frame.EncMode = static_cast<quint8>(at[18]);
    frame.PTG = readInt32(at + 19);
    frame.PTC = readInt32(at + 23);
    frame.BodyType = static_cast<quint8>(at[27]);
    frame.BodyLength = bodyLength;
    const qint64 frameSize = imsp::LengthFieldEnd + length;
    if (oversized) {
        // Takes what has arrived and leaves the rest to Feed. With a body of 20000000 bytes the
        // frame has 20000032; if 1032 are here, FSkipLeft becomes 19999000.
        const qsizetype taken = qMin<qint64>(available, frameSize);
        frame.Body = QByteArrayView();
        consumed += taken;
        FSkipLeft = frameSize - taken;
        return TCut::Oversized;
    }
    frame.Body = QByteArrayView(at + imsp::HeaderSize, bodyLength);
    consumed += frameSize;
    return TCut::Frame;
}

// Cuts frames from data starting at consumed; false on a protocol error or when
// a handler cleared the cutter (consumed is then meaningless).
bool TZOLFrameCutter::CutAll(QByteArrayView data, qsizetype& consumed, qsizetype& need,
                             const TOnFrame& onFrame, const TOnFrame& onOversized)
{
    // Checked after each callback, before data is touched again: Clear may have emptied the buffer
    // that data points into.
    const quint64 generation = FGeneration;
    TZOLFrameHeader frame;
    for (;;) {
        switch (CutOne(data, consumed, frame, need)) {
        case TCut::NeedMore:
            return true;
        case TCut::Error:
            Clear();
            return false;
        case TCut::Frame:
            onFrame(frame);
            break;
        case TCut::Oversized:
            if (onOversized)
                onOversized(frame);
            break;
        }
        if (FGeneration != generation)
            return false;
    }
}

bool TZOLFrameCutter::Feed(QByteArrayView data, const TOnFrame& onFrame, const TOnFrame& onOversized)
{
    FLastError.clear();
    // What is left of an oversized frame goes first, as the next header starts right behind it.
    if (FSkipLeft > 0) {
        const qsizetype skipped = qMin<qint64>(FSkipLeft, data.size());
        FSkipLeft -= skipped;
        data = data.sliced(skipped);
    }
    const quint64 generation = FGeneration;
    qsizetype consumed = 0;
    qsizetype need = 0;
    // With nothing pending, frames are cut from the caller's chunk and only the unfinished tail is
    // copied.
    if (Buffered() == 0) {
        FBuffer.clear();
        FStart = 0;
        // CutAll fails both on a protocol error and when a handler called Clear. Only an error
        // leaves text in FLastError, so a deliberate Clear counts as success and the rest of the
        // chunk is dropped.
        if (!CutAll(data, consumed, need, onFrame, onOversized))
            return FGeneration != generation && FLastError.isEmpty();
        FBuffer.append(data.data() + consumed, data.size() - consumed);
        FNeedSize = need;
        return true;
    }
    FBuffer.append(data.data(), data.size());
    // Still too short for the pending frame, so its header is not parsed again for every small
    // chunk.
    if (FBuffer.size() < FNeedSize)
        return true;
    consumed = FStart;
    // The view points into FBuffer, which a handler must not change except through Clear, which
    // the generation check notices.
    if (!CutAll(QByteArrayView(FBuffer), consumed, need, onFrame, onOversized))
        return FGeneration != generation && FLastError.isEmpty();
    FStart = consumed;
    // CutOne counts need from the uncut position, while FNeedSize is compared with the whole
    // buffer. With 37 bytes cut and 13 needed it is 50, and removing the 37 brings it back to 13.
    FNeedSize = FStart + need;
    // Drop the cut frames once they make up most of the buffer, so the cost of
    // moving the tail stays linear in the bytes received.
    if (FStart == FBuffer.size() || FStart > FBuffer.size() / 2) {
        FBuffer.remove(0, FStart);
        FNeedSize -= FStart;
        FStart = 0;
    }
    return true;
}

// Leaves FLastError alone, so the reason can still be read after an error has cleared the buffer.
// The next byte fed is taken as the start of a frame.
void TZOLFrameCutter::Clear()
{
    FBuffer.clear();
    FStart = 0;
    FNeedSize = 0;
    FSkipLeft = 0;
    ++FGeneration;
}

// ---- protocol ----

QByteArray TZOLProtocol::MakePacket(qint32 ptg, qint32 ptc, QByteArrayView body)
{
    const qint32 bodyLength = static_cast<qint32>(body.size());
    QByteArray frame;
    frame.reserve(imsp::HeaderSize + bodyLength);
    frame.append("IMSP", 4);
    appendInt32(frame, 1);
    appendInt32(frame, 20 + bodyLength);
    frame.append('\0').append('\0');
    // fetch_add returns the old value, hence the added 1. Relaxed order is enough, as the counter
    // guards no other data.
    appendInt32(frame, FrameCounter.fetch_add(1, std::memory_order_relaxed) + 1);
    frame.append('\0');
    appendInt32(frame, ptg);
    appendInt32(frame, ptc);
    frame.append('\0');
    appendInt32(frame, bodyLength);
    frame.append(body.data(), bodyLength);
    return frame;
}

QByteArray TZOLProtocol::MakePacket(qint32 ptg, qint32 ptc, const QString& body)
{
    // The temporary UTF-8 bytes live until the full expression ends, so the view stays valid while
    // the frame is built.
    return MakePacket(ptg, ptc, QByteArrayView(body.toUtf8()));
}

void TZOLProtocol::PutData(QByteArrayView data)
{
    const auto onFrame = [this](const TZOLFrameHeader& frame) {
        TZOLPacket packet;
        packet.SetHeader(QStringLiteral("IMSP"));
        packet.SetVersion(frame.Version);
        packet.SetChannel(frame.Channel);
        packet.SetPacketID(frame.PacketID);
        packet.SetEncMode(frame.EncMode);
        packet.SetPTG(frame.PTG);
        packet.SetPTC(frame.PTC);
        packet.SetBodyType(frame.BodyType);
        // The one copy of the body on its way to the handlers: everything after shares it.
        if (!frame.Body.isEmpty())
            packet.SetBody(frame.Body.toByteArray());
        if (!FOnPacket)
            return;
        // Only the codes: a body may carry passwords or tokens.
        const auto failed = [&packet] {
            return QStringLiteral("packet handler failed for PTG %1 PTC %2")
                .arg(codeText(packet.PTG()), codeText(packet.PTC()));
        };
        // An exception must not leave this callback: it would unwind Feed before the consumed
        // position is stored, losing the rest of a fresh chunk or handing buffered frames over
        // twice.
        try {
            FOnPacket(packet);
        } catch (const std::exception& error) {
            Logger().e(failed(), error);
        } catch (...) {
            Logger().e(failed());
        }
    };
    // The stream stays in step, so one oversized frame costs that frame only, not the link.
    const auto onOversized = [](const TZOLFrameHeader& frame) {
        Logger().e(QStringLiteral("IMSP frame PTG %1 PTC %2 skipped: its body of %3 bytes is over the "
                                  "limit of %4")
                       .arg(codeText(frame.PTG), codeText(frame.PTC))
                       .arg(frame.BodyLength)
                       .arg(imsp::MaxBodySize));
    };
    if (FCutter.Feed(data, onFrame, onOversized))
        return;
    // A copy, since the next Feed clears the cutter's text, even one started from FOnError.
    const QString reason = FCutter.LastError();
    Logger().e(QStringLiteral("IMSP frame error: %1; receive buffer dropped").arg(reason));
    if (FOnError)
        FOnError(reason);
}

// ---- request body ----

TZOLPacketBody& TZOLPacketBody::Params(std::string_view key, const QString& value)
{
    FParam.Put(key, value);
    return *this;
}

TZOLPacketBody& TZOLPacketBody::Params(std::string_view key, qint32 value)
{
    FParam.Put(key, value);
    return *this;
}

TZOLPacketBody& TZOLPacketBody::Put(std::string_view key, const QString& value)
{
    FBody.Put(key, value);
    return *this;
}

TZOLPacketBody& TZOLPacketBody::Put(std::string_view key, qint32 value)
{
    FBody.Put(key, value);
    return *this;
}

TZOLPacketBody& TZOLPacketBody::Put(std::string_view key, const TVqJson& object)
{
    FBody.Put(key, object);
    return *this;
}

TZOLPacketBody& TZOLPacketBody::Put(std::string_view key, const TJsonValue& value)
{
    FBody.Put(key, value);
    return *this;
}

// Splices "params" in as text: the closing brace is cut off, a comma follows if there are members,
// then the object and a new brace. Put of a=1 and Params of b=2 give {"a":1,"params":{"b":2}}. If
// "params" was itself put, the values collected by Params are left out.
QByteArray TZOLPacketBody::ToUtf8() const
{
    QByteArray text = FBody.ToUtf8();
    if (JsonFindMember(FBody.JSON(), "params"))
        return text;
    text.chop(1);
    if (!FBody.JSON().ObjectEmpty())
        text.append(',');
    return text + "\"params\":" + FParam.ToUtf8() + '}';
}
