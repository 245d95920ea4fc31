/*
 * Checks the IMSP wire format from both ends: frames made by MakePacket are compared byte by byte,
 * then fed in chunks to TZOLProtocol or directly to TZOLFrameCutter to see which packets and
 * errors come out. Malformed frames, oversized frames and handlers that throw or clear the buffer
 * each have their own test. The last tests leave the stream aside and look at how a packet body is
 * built and how its JSON params are read.
 */
#include "untMessengerProtocol.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtEndian>

namespace {

struct Seen
{
    qint32 PTG;
    qint32 PTC;
    QString Body;
};

// Collects what a protocol object reports. Both callbacks hold this, so a reader must stay where
// it was constructed and not be copied or moved.
class FrameReader
{
public:
    FrameReader()
    {
        protocol.SetOnPacket([this](TZOLPacket& packet) {
            seen.push_back({packet.PTG(), packet.PTC(), packet.Body()});
        });
        protocol.SetOnError([this](const QString& reason) { errors.append(reason); });
    }
    TZOLProtocol protocol;
    std::vector<Seen> seen;
    QStringList errors;
};

// Starts from a valid frame and overwrites the magic at 0, the length at 8 and the body length at
// 28. The bytes that follow are left alone, so the header can claim sizes the frame does not have.
// magic must be four characters, or the later offsets shift.
QByteArray frameWith(qint32 length, qint32 bodyLength, const QByteArray& body, const char* magic = "IMSP")
{
    QByteArray frame = TZOLProtocol::MakePacket(1, 2, QByteArrayView(body));
    frame.replace(0, 4, magic);
    qToBigEndian(length, frame.data() + 8);
    qToBigEndian(bodyLength, frame.data() + 28);
    return frame;
}

// A negative count means up to the end, and a count past the end is shortened, so a chunk loop
// needs no special last step. The view owns nothing: bytes must live until the call that uses it
// returns.
QByteArrayView slice(const QByteArray& bytes, qsizetype at, qsizetype count = -1)
{
    const qsizetype left = bytes.size() - at;
    return QByteArrayView(bytes).sliced(at, count < 0 ? left : qMin(count, left));
}

} // namespace

// The header takes 32 bytes and the length field counts what follows its own end at byte 12: 34 -
// 12 = 22 with a two-byte body, 20 with none.
TEST(IMSPFrame, HeaderLayout)
{
    const QByteArray empty = TZOLProtocol::MakePacket(0x50000, 0x50002, QByteArrayView());
    const QByteArray twoBytes = TZOLProtocol::MakePacket(0x50000, 0x50002, QStringLiteral("{}"));
    ASSERT_EQ(empty.size(), 32);
    ASSERT_EQ(twoBytes.size(), 34);
    const char* f = twoBytes.constData();
    EXPECT_EQ(QByteArray(f, 4), "IMSP");
    EXPECT_EQ(qFromBigEndian<qint32>(f + 4), 1);
    EXPECT_EQ(qFromBigEndian<qint32>(f + 8), 22);
    EXPECT_EQ(qFromBigEndian<qint16>(f + 12), 0);
    // The number at offset 14 grows by one per MakePacket, so the two frames must be made one
    // right after the other.
    EXPECT_EQ(qFromBigEndian<qint32>(f + 14), qFromBigEndian<qint32>(empty.constData() + 14) + 1);
    EXPECT_EQ(f[18], 0);
    EXPECT_EQ(qFromBigEndian<qint32>(f + 19), 0x50000);
    EXPECT_EQ(qFromBigEndian<qint32>(f + 23), 0x50002);
    EXPECT_EQ(f[27], 0);
    EXPECT_EQ(qFromBigEndian<qint32>(f + 28), 2);
    EXPECT_EQ(QByteArray(f + 32, 2), "{}");
    EXPECT_EQ(qFromBigEndian<qint32>(empty.constData() + 8), 20);

    const QByteArray korean = TZOLProtocol::MakePacket(1, 2, QString::fromUtf8("{\"m\":\"안녕\"}"));
    // Body length is in UTF-8 bytes, not characters: 6 before the text, 3 for each of the two
    // syllables and 2 after it make 14.
    EXPECT_EQ(qFromBigEndian<qint32>(korean.constData() + 28), 14);
}

TEST(IMSPFrame, AnyChunkingGivesTheSameFrames)
{
    QByteArray stream;
    for (int i = 0; i < 5; ++i)
        stream += TZOLProtocol::MakePacket(
            0x50000, 0x50006 + i, QString::fromUtf8("{\"params\":{\"n\":%1,\"t\":\"한글\"}}").arg(i));
    stream += TZOLProtocol::MakePacket(0, 0x1, QByteArrayView());
    // The sizes fall around the end of the length field (12, 13) and of the header (31 to 33), cut
    // Korean characters apart (1, 2), and deliver everything at once (1 << 20).
    for (const int chunk : {1, 2, 12, 13, 31, 32, 33, 100, 1 << 20}) {
        FrameReader reader;
        for (qsizetype at = 0; at < stream.size(); at += chunk)
            reader.protocol.PutData(slice(stream, at, chunk));
        ASSERT_EQ(reader.seen.size(), 6u) << "chunk " << chunk;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(reader.seen[i].PTC, 0x50006 + i);
            EXPECT_EQ(reader.seen[i].Body,
                      QString::fromUtf8("{\"params\":{\"n\":%1,\"t\":\"한글\"}}").arg(i));
        }
        EXPECT_EQ(reader.seen[5].Body, "");
        EXPECT_TRUE(reader.errors.isEmpty());
    }
}

TEST(IMSPFrame, WaitsForTheWholeFrame)
{
    FrameReader reader;
    const QByteArray frame = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    reader.protocol.PutData(QByteArrayView(frame).first(12));
    reader.protocol.PutData(slice(frame, 12, 1));
    // 12 + 1 + 20 bytes make 33 of the frame's 34, so nothing may come out yet.
    reader.protocol.PutData(slice(frame, 13, 20));
    EXPECT_TRUE(reader.seen.empty());
    reader.protocol.PutData(slice(frame, 33));
    EXPECT_EQ(reader.seen.size(), 1u);
}

TEST(IMSPFrame, LowerCaseMagicIsAccepted)
{
    FrameReader reader;
    reader.protocol.PutData(frameWith(22, 2, "{}", "imsp"));
    ASSERT_EQ(reader.seen.size(), 1u);
}

TEST(IMSPFrame, MalformedFramesDropTheBufferAndReportAnError)
{
    const QByteArray good = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    // In the oversized case the two lengths also contradict each other. That makes it an error,
    // unlike a consistent oversized frame, which is skipped.
    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"bad magic", frameWith(22, 2, "{}", "XMSP")},
        {"length below 20", frameWith(19, 2, "{}")},
        {"negative length", frameWith(-5, 2, "{}")},
        {"body length not length-20", frameWith(22, 5, "{}")},
        {"oversized, body length not length-20", frameWith(20 + (16 << 20) + 1, 5, "")},
    };
    for (const Case& c : cases) {
        FrameReader reader;
        // The good frame shares the chunk with the bad one and is lost with it: no packet, and one
        // error for the whole chunk.
        reader.protocol.PutData(c.bytes + good);
        EXPECT_TRUE(reader.seen.empty()) << c.name;
        EXPECT_EQ(reader.errors.size(), 1) << c.name;
        // The stream starts over with the next chunk.
        reader.protocol.PutData(good);
        EXPECT_EQ(reader.seen.size(), 1u) << c.name;
    }
}

// A frame over the size limit costs that frame only: it is never held, and the
// frame after it comes out whatever the chunking.
TEST(IMSPFrame, OversizedFrameIsSkippedAndTheNextIsCut)
{
    // One byte over the limit, with both length fields in agreement, so that size alone is what
    // sets this frame apart.
    const qint32 bodyLength = imsp::MaxBodySize + 1;
    const QByteArray oversized =
        TZOLProtocol::MakePacket(0x50000, 0x50006, QByteArrayView(QByteArray(bodyLength, 'x')));
    const QByteArray before = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    const QByteArray after = TZOLProtocol::MakePacket(1, 3, QByteArrayView("{\"n\":1}"));
    const QByteArray stream = before + oversized + after;
    for (const qsizetype chunk : {13, 31, 32, 33, 4096, 16 * 1024, 1 << 20, 17 << 20, 64 << 20}) {
        TZOLFrameCutter cutter;
        std::vector<qint32> frames;
        std::vector<std::pair<qint32, qint32>> skipped;
        qsizetype mostBuffered = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            // Feed returns true throughout, since a skipped frame is no error. The second callback
            // gets its header with an empty Body, but with the BodyLength it announced.
            ASSERT_TRUE(cutter.Feed(
                slice(stream, at, chunk), [&](const TZOLFrameHeader& frame) { frames.push_back(frame.PTC); },
                [&](const TZOLFrameHeader& frame) {
                    EXPECT_TRUE(frame.Body.isEmpty());
                    skipped.emplace_back(frame.PTC, frame.BodyLength);
                }))
                << "chunk " << chunk << ": " << cutter.LastError().toStdString();
            mostBuffered = std::max(mostBuffered, cutter.Buffered());
        }
        EXPECT_EQ(frames, (std::vector<qint32>{2, 3})) << "chunk " << chunk;
        EXPECT_EQ(skipped, (std::vector<std::pair<qint32, qint32>>{{0x50006, bodyLength}}))
            << "chunk " << chunk;
        // The longest frame that may wait here incomplete has 39 bytes, so the bound holds only if
        // the oversized body is thrown away as it arrives.
        EXPECT_LT(mostBuffered, 64) << "chunk " << chunk;
    }
}

TEST(IMSPFrame, ClearEndsTheSkipOfAnOversizedFrame)
{
    TZOLProtocol protocol;
    int calls = 0;
    protocol.SetOnPacket([&](TZOLPacket&) { ++calls; });
    const QByteArray frame = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    const QByteArray oversized =
        TZOLProtocol::MakePacket(1, 2, QByteArrayView(QByteArray(imsp::MaxBodySize + 1, 'x')));
    // 100 bytes are the whole header and 68 bytes of body, so the skip is under way. Without Clear
    // ending it, the next frame would be swallowed as more of that body.
    protocol.PutData(QByteArrayView(oversized).first(100));
    protocol.Clear();
    protocol.PutData(frame);
    EXPECT_EQ(calls, 1);
}

TEST(IMSPFrame, HandlerErrorDoesNotStopLaterFrames)
{
    TZOLProtocol protocol;
    int calls = 0;
    // The exception must stay inside PutData: if it got out, the test would fail and the second
    // frame of the chunk would be lost.
    protocol.SetOnPacket([&](TZOLPacket&) {
        if (++calls == 1)
            throw std::runtime_error("handler failed");
    });
    const QByteArray frame = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    protocol.PutData(frame + frame);
    EXPECT_EQ(calls, 2);
}

TEST(IMSPFrame, ClearInsideHandlerDropsTheRestOfTheChunk)
{
    TZOLProtocol protocol;
    int calls = 0;
    protocol.SetOnPacket([&](TZOLPacket&) {
        ++calls;
        protocol.Clear();
    });
    const QByteArray frame = TZOLProtocol::MakePacket(1, 2, QByteArrayView("{}"));
    // 40 bytes are one frame of 34 and 6 bytes of the next. The handler clears during the first,
    // so those 6 must not be kept.
    protocol.PutData(QByteArrayView(frame + frame).first(40));
    // Begins 6 bytes into a frame, where no magic stands, so the whole chunk is dropped, including
    // the complete frame at its end. The next chunk starts afresh.
    protocol.PutData(slice(frame + frame + frame, 40));
    EXPECT_EQ(calls, 1);
    protocol.PutData(frame);
    EXPECT_EQ(calls, 2);
}

TEST(ZOLPacketBody, ParamsComeAfterTopLevelMembers)
{
    TZOLPacketBody empty;
    EXPECT_EQ(empty.ToString(), R"({"params":{}})");
    TZOLPacketBody body;
    // The params are given before cmd, yet are written after it: they are gathered apart and added
    // when the text is made.
    body.Params("roomId", QStringLiteral("r1")).Put("cmd", 7).Params("n", 2);
    EXPECT_EQ(body.ToString(), R"({"cmd":7,"params":{"roomId":"r1","n":2}})");
    TVqJson own;
    own.Put("x", 1);
    TZOLPacketBody explicitParams;
    // A params member put by hand takes precedence, and what was gathered through Params is left
    // out.
    explicitParams.Put("params", own).Params("ignored", 1);
    EXPECT_EQ(explicitParams.ToString(), R"({"params":{"x":1}})");
}

TEST(ZOLPacket, ParamsAccessors)
{
    TZOLPacket array;
    array.SetBody(QStringLiteral(R"({"params":[{"a":1}],"count":1})"));
    // JsonParam answers only for an object and JsonParamArray only for an array; the other one
    // gives null, and GetJsonParamValues then gives an empty text.
    EXPECT_EQ(array.JsonParam(), nullptr);
    ASSERT_NE(array.JsonParamArray(), nullptr);
    EXPECT_EQ(array.GetJsonParamValues("a"), "");

    TZOLPacket object;
    object.SetBody(QStringLiteral(R"({"params":{"a":"1"}})"));
    EXPECT_TRUE(object.JsonParamIsExist());
    EXPECT_EQ(object.GetJsonParamValues("a"), "1");

    TZOLPacket empty;
    empty.SetPTG(0x50000);
    empty.SetPTC(0x50006);
    EXPECT_EQ(empty.JsonParam(), nullptr);
    EXPECT_EQ(empty.JsonParamArray(), nullptr);
    EXPECT_EQ(empty.GetJsonParamValues("a"), "");
    EXPECT_EQ(empty.ToString(), "PTG:0x00050000, PTC:0x00050006\r\nBODY:");

    TZOLPacket broken;
    broken.SetBody(QStringLiteral("not json"));
    EXPECT_EQ(broken.JsonParam(), nullptr);
    EXPECT_EQ(broken.Body(), "not json");
}

TEST(ZOLPacket, SuccessIsTheResultMemberSayingSo)
{
    const std::pair<const char*, bool> cases[] = {
        {R"({"result":"success"})", true},
        {R"({"result":"fail"})", false},
        {R"({"params":{"result":"success"}})", false},
        {R"({"result":1})", false},
        {"not json", false},
        {"", false},
    };
    for (const auto& [body, success] : cases) {
        TZOLPacket packet;
        // The empty case leaves the body unset, which must also count as no success.
        if (*body)
            packet.SetBody(QString::fromUtf8(body));
        EXPECT_EQ(packet.IsSuccess(), success) << body;
    }
}
