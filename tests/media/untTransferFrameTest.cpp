/*
 * Pins down the transfer protocol at two levels: the exact bytes and texts of single frames, and
 * how a channel reads frames from a live loopback link. The frame tests compare against literals
 * written by hand, so a change that encodes and decodes consistently but alters the format still
 * fails. The channel tests write raw bytes from the other end and check what ReadFrame gives back
 * and whether the channel stays open.
 */
#include "untTransferFrame.h"
#include "LoopbackLinks.h"
#include "TestText.h"
#include "untTransferChannel.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The bytes two programs of this system exchange, written out by hand.
TEST(TransferFrame, HeaderIsCodeAndLengthLittleEndianThenTheCodePageText)
{
    // 0x23 is 35. The length is given with the literal because the bytes contain zeros, at which a
    // plain string would end.
    EXPECT_EQ(EncodeFrame(tfListRequest, QString()), QByteArray("\x23\0\0\0\0\0\0\0", 8));
    // The literal is split before 12, because \0 followed directly by 12 would be read as the
    // single octal escape \012.
    EXPECT_EQ(EncodeFrame(tfItemRequest, QStringLiteral("12")), QByteArray("\x25\0\0\0\x02\0\0\0"
                                                                           "12",
                                                                           10));
    // 한 is two bytes in CP949.
    EXPECT_EQ(EncodeFrame(tfFileRequest, Q("한\t0")), QByteArray("\x01\0\0\0\x04\0\0\0\xC7\xD1\t0", 12));
    quint32 code = 0;
    quint32 size = 0;
    // The size bytes 00 00 01 00, lowest first, make 0x00010000 = 65536.
    DecodeFrameHeader("\x26\0\0\0\x00\x00\x01\x00", code, size);
    EXPECT_EQ(code, 38u);
    EXPECT_EQ(size, 65536u);
}

TEST(TransferFrame, PayloadsReadWithTheirDefaultsAndRefusals)
{
    const TFileListItem full = ParseItemInfo(Q("/home/a/사진/1.jpg*사진\\1.jpg*1234*1*7"));
    EXPECT_EQ(full.SendFileName, Q("/home/a/사진/1.jpg"));
    EXPECT_EQ(full.RecvFileName, Q("사진\\1.jpg"));
    EXPECT_EQ(full.Size, 1234);
    EXPECT_EQ(full.FileType, ftFile);
    EXPECT_EQ(full.Tag, 7);
    EXPECT_EQ(ItemInfoText(full), Q("/home/a/사진/1.jpg*사진\\1.jpg*1234*1*7"));
    // Type 0 is a folder, and the missing tag reads as -1.
    const TFileListItem folder = ParseItemInfo(Q("/home/a/사진*사진*0*0"));
    EXPECT_EQ(folder.FileType, ftDir);
    EXPECT_EQ(folder.Tag, -1);
    const TFileListItem bare = ParseItemInfo(Q("x"));
    EXPECT_EQ(bare.RecvFileName, QString());
    EXPECT_EQ(bare.Size, 0);
    EXPECT_EQ(bare.FileType, ftFile);
    // A negative size becomes 0 instead of being kept.
    EXPECT_EQ(ParseItemInfo(Q("a*b*-5*x*y")).Size, 0);

    EXPECT_EQ(ParseListInfo(Q("3\t100")), (std::pair<qsizetype, qint64>{3, 100}));
    for (const char* bad : {"", "3", "x\t1", "-1\t0", "2\t-1", "1000001\t0"})
        EXPECT_FALSE(ParseListInfo(Q(bad))) << bad;

    // The start may not pass the size: 4 of 10 is taken, 11 of 10 is not, and 0 of 0 fits an empty
    // file.
    EXPECT_EQ(ParseFileHead(Q("10\t4")), (std::pair<qint64, qint64>{10, 4}));
    EXPECT_EQ(ParseFileHead(Q("0\t0")), (std::pair<qint64, qint64>{0, 0}));
    for (const char* bad : {"", "10\t11", "10\t-1", "-3\t0", "x\t0"})
        EXPECT_FALSE(ParseFileHead(Q(bad))) << bad;

    EXPECT_EQ(FileRequestText({Q("a b.txt"), 7, true}), Q("a b.txt\t7\t-1"));
    EXPECT_EQ(FileRequestText({Q("a"), 0, false}), Q("a\t0"));
    const TFileRequest resumed = ParseFileRequest(Q("a b.txt\t7\t-1"));
    EXPECT_EQ(resumed.Name, Q("a b.txt"));
    EXPECT_EQ(resumed.Start, 7);
    EXPECT_TRUE(resumed.Resume);
    EXPECT_EQ(ParseFileRequest(QString()).Name, QString());
}

// Frames from a peer that misbehaves end the read with nothing, never with a
// frame made up of what happened to arrive.
TEST(TransferChannel, BadFramesFailInsteadOfBeingTakenAsData)
{
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        bool Close;
    };
    // The first size is 0x00010001 = 65537, one over the limit, and the link stays open, so the
    // size itself must cause the refusal. The other rows deliver 3 of 8 header bytes and 5 of 10
    // payload bytes.
    const TCase cases[] = {
        {"payload over 64 KiB", QByteArray("\x24\0\0\0\x01\x00\x01\x00", 8) + QByteArray(70000, 'x'), false},
        {"cut inside the header", QByteArray("\x24\0\0", 3), true},
        {"cut inside the payload",
         QByteArray("\x24\0\0\0\x0A\0\0\0"
                    "12345",
                    13),
         true},
    };
    for (const TCase& c : cases) {
        auto [mine, theirs] = LoopbackLinkPair();
        TRawPeer peer(theirs);
        ASSERT_TRUE(peer.Write(c.Bytes)) << c.Name;
        if (c.Close)
            peer.Close();
        TTransferChannel channel(mine);
        EXPECT_FALSE(channel.ReadFrame(2s)) << c.Name;
        EXPECT_FALSE(channel.IsOpen()) << c.Name;
    }
}

TEST(TransferChannel, BytesReadBeforeTheHandOverComeFirst)
{
    auto [mine, theirs] = LoopbackLinkPair();
    const QByteArray first = EncodeFrame(tfListInfo, QStringLiteral("2\t30"));
    // The first 5 bytes of the 8-byte header are handed over as already read; dup gives this link
    // a descriptor of its own on the same connection.
    auto early = std::make_shared<TPeerLink>(::dup(mine->Descriptor()), first.left(5));
    TRawPeer peer(theirs);
    // The rest of the first frame and the whole second one go out in one write, so the channel
    // must keep what follows the first frame.
    ASSERT_TRUE(peer.Write(first.mid(5) + EncodeFrame(tfItemInfo, QStringLiteral("a*b*1*1*0"))));
    TTransferChannel channel(early);
    const std::optional<TTransferFrame> one = channel.ReadFrame(2s);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Code, quint32(tfListInfo));
    EXPECT_EQ(one->Text(), QStringLiteral("2\t30"));
    const std::optional<TTransferFrame> two = channel.ReadFrame(2s);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->Code, quint32(tfItemInfo));
}

TEST(TransferChannel, AWakeEndsAWaitWithoutLimit)
{
    auto [mine, theirs] = LoopbackLinkPair();
    TTransferChannel channel(mine);
    std::thread waker([&channel] {
        std::this_thread::sleep_for(50ms);
        channel.Wake();
    });
    // No time limit is set, so the wake is what has to end this read; the pause in the thread
    // gives it time to start waiting.
    EXPECT_FALSE(channel.ReadFrame(std::nullopt));
    waker.join();
    EXPECT_FALSE(channel.IsOpen());
}

} // namespace
