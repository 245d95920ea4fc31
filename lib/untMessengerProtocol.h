#pragma once

#include "untVqJSON.h"
#include "untZOLPacket.h"

#include <QByteArray>
#include <QString>

#include <functional>

// IMSP frame: a 32-byte big-endian header and a UTF-8 JSON body.
//   0 magic "IMSP" | 4 version | 8 length (20 + body) | 12 channel (16 bit)
//  14 packet id | 18 encryption mode (8 bit) | 19 PTG | 23 PTC | 27 body type (8 bit)
//  28 body length | 32 body
namespace imsp {
constexpr qsizetype HeaderSize = 32;
constexpr qsizetype LengthFieldEnd = 12;
constexpr qint64 MaxBodySize = 16 * 1024 * 1024;
} // namespace imsp

// Header fields of one cut frame (its magic is "IMSP" in any case); Body points into the cutter's buffer and
// is valid only during the call that hands the frame over; it is empty for a frame skipped as oversized,
// whose BodyLength still says how long it was.
struct TZOLFrameHeader
{
    qint32 Version = 0;
    qint16 Channel = 0;
    qint32 PacketID = 0;
    quint8 EncMode = 0;
    qint32 PTG = 0;
    qint32 PTC = 0;
    quint8 BodyType = 0;
    qint32 BodyLength = 0;
    QByteArrayView Body;
};

// Cuts a byte stream into whole frames. Frames that end inside one fed chunk are
// handed over straight from that chunk; only an unfinished tail is buffered.
class TZOLFrameCutter
{
public:
    using TOnFrame = std::function<void(const TZOLFrameHeader&)>;

    // Hands every whole frame to onFrame in arrival order. A frame with a sound
    // header but a body over MaxBodySize is never held: onOversized (when set)
    // hears of it once its header is in, and its bytes are dropped as they come,
    // so the frame after it is cut as usual. Returns false on a protocol error
    // (bad magic, bad lengths): the buffer is then dropped and LastError() says
    // why. Stops early when a handler calls Clear().
    bool Feed(QByteArrayView data, const TOnFrame& onFrame, const TOnFrame& onOversized = nullptr);
    void Clear();
    qsizetype Buffered() const { return FBuffer.size() - FStart; }
    const QString& LastError() const { return FLastError; }

private:
    enum class TCut
    {
        Frame,
        Oversized,
        NeedMore,
        Error
    };
    TCut CutOne(QByteArrayView data, qsizetype& consumed, TZOLFrameHeader& frame, qsizetype& need);
    bool CutAll(QByteArrayView data, qsizetype& consumed, qsizetype& need, const TOnFrame& onFrame,
                const TOnFrame& onOversized);

    QByteArray FBuffer;
    qsizetype FStart = 0;
    // Buffer size below which another cut cannot succeed, so small chunks only append.
    qsizetype FNeedSize = 0;
    // Bytes of an oversized frame still to come; nothing is buffered meanwhile.
    qint64 FSkipLeft = 0;
    quint64 FGeneration = 0;
    QString FLastError;
};

class TZOLProtocol
{
public:
    using TOnPacket = std::function<void(TZOLPacket&)>;
    using TOnError = std::function<void(const QString&)>;

    // One complete frame; the packet id is the next value of the process-wide counter.
    static QByteArray MakePacket(qint32 ptg, qint32 ptc, QByteArrayView body);
    static QByteArray MakePacket(qint32 ptg, qint32 ptc, const QString& body);

    // Appends received bytes and hands each whole frame to OnPacket. An error in a
    // handler is logged and does not stop later frames. A frame over the body size
    // limit is skipped with one log line. A frame that breaks the format drops the
    // buffer, is logged and reported to OnError.
    void PutData(QByteArrayView data);
    void Clear() { FCutter.Clear(); }

    void SetOnPacket(TOnPacket onPacket) { FOnPacket = std::move(onPacket); }
    void SetOnError(TOnError onError) { FOnError = std::move(onError); }

private:
    TZOLFrameCutter FCutter;
    TOnPacket FOnPacket;
    TOnError FOnError;
};

// Builder of a request body: top-level members plus the "params" object, which is
// placed after them unless "params" itself was put.
class TZOLPacketBody
{
public:
    TZOLPacketBody& Params(std::string_view key, const QString& value);
    TZOLPacketBody& Params(std::string_view key, qint32 value);
    TZOLPacketBody& Put(std::string_view key, const QString& value);
    TZOLPacketBody& Put(std::string_view key, qint32 value);
    TZOLPacketBody& Put(std::string_view key, const TVqJson& object);
    TZOLPacketBody& Put(std::string_view key, const TJsonValue& value);

    QByteArray ToUtf8() const;
    QString ToString() const { return QString::fromUtf8(ToUtf8()); }

private:
    TVqJson FBody;
    TVqJson FParam;
};
