/*
 * Checks the frame encoders, the incremental frame reader and the depth-limited JSON parser. A
 * frame is a 12-byte header starting with 0x4D, followed by its payload. Encoded frames go to a
 * reader, which keeps partial input between calls and hands each whole frame to a callback. Broken
 * headers are built by hand, and once the reader has met one it accepts nothing more.
 */
#include "CastFrame.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

using namespace sonyx;

namespace {

// The length goes into bytes 4 to 7, lowest byte first. It is made unsigned before shifting, so -1
// becomes four bytes of 0xFF. The last four header bytes stay zero.
std::vector<uint8_t> Header(uint8_t magic, uint8_t kind, uint8_t headerLength, int32_t payload)
{
    std::vector<uint8_t> bytes{magic, kind, headerLength, 0};
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(payload) >> (8 * i)));
    bytes.resize(12, 0);
    return bytes;
}

struct TMalformed
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* Name;
    std::vector<uint8_t> Bytes;
};

class CastFrameReaderRejects : public testing::TestWithParam<TMalformed>
{
};

} // namespace

TEST(CastFrame, CommandAndAudioFramesSurviveTheRoundTripInPieces)
{
    std::vector<uint8_t> stream = EncodeCommandFrame(cast::CommandRegister, R"({"RSLT":true})");
    const std::vector<uint8_t> packet{1, 2, 3, 250};
    const std::vector<uint8_t> audio = EncodeAudioFrame(packet, 77, true, true);
    stream.insert(stream.end(), audio.begin(), audio.end());
    const std::vector<uint8_t> ping = EncodeCommandFrame(cast::CommandPing, {});
    stream.insert(stream.end(), ping.begin(), ping.end());

    TCastFrameReader reader;
    std::vector<TCastFrame> frames;
    // Feeding single bytes splits the stream at every possible place, inside headers as well as
    // payloads.
    for (const uint8_t byte : stream)
        ASSERT_TRUE(
            reader.Feed(std::span(&byte, 1), [&](const TCastFrame& frame) { frames.push_back(frame); }));

    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].CommandId, cast::CommandRegister);
    EXPECT_EQ(CommandText(frames[0].Payload), R"({"RSLT":true})");
    EXPECT_EQ(frames[0].Payload.back(), 0) << "a JSON payload travels with its NUL";
    EXPECT_EQ(frames[1].Kind, cast::KindAudio);
    EXPECT_EQ(frames[1].Level, 77);
    EXPECT_TRUE(frames[1].IsSpeech);
    EXPECT_TRUE(frames[1].Echo);
    EXPECT_EQ(frames[1].Payload, packet);
    EXPECT_EQ(frames[2].CommandId, cast::CommandPing);
    EXPECT_TRUE(frames[2].Payload.empty());
    EXPECT_EQ(reader.Buffered(), 0u);
}

TEST(CastFrame, AudioHeaderBytesAreLittleEndian)
{
    // Both numbers need two bytes to show their order: 300 is 0x012C and travels as 2C 01, and the
    // level 0x0164 travels as 64 01.
    const std::vector<uint8_t> frame = EncodeAudioFrame(std::vector<uint8_t>(300, 9), 0x0164, false, false);
    const std::vector<uint8_t> head(frame.begin(), frame.begin() + 12);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x4D, 1, 12, 0, 0x2C, 0x01, 0, 0, 0x64, 0x01, 0, 0}));
}

TEST(CastFrame, CommandTextWithoutNulEndsWithThePayload)
{
    // The text ends at the first NUL, so the x behind it must not appear.
    const std::vector<uint8_t> payload{'{', '}', 0, 'x'};
    EXPECT_EQ(CommandText(payload), "{}");
    EXPECT_EQ(CommandText(std::vector<uint8_t>{'{', '}'}), "{}");
}

TEST(CastFrame, TheLargestFrameIsAcceptedWhole)
{
    // Together with the PayloadOneTooLarge case this pins the limit from both sides.
    const std::vector<uint8_t> frame =
        EncodeAudioFrame(std::vector<uint8_t>(cast::MaxPayload, 5), 1, true, false);
    TCastFrameReader reader;
    int frames = 0;
    EXPECT_TRUE(reader.Feed(frame, [&](const TCastFrame&) { ++frames; }));
    EXPECT_EQ(frames, 1);
}

TEST_P(CastFrameReaderRejects, AndStaysClosed)
{
    std::vector<uint8_t> stream = EncodeCommandFrame(cast::CommandPing, {});
    const std::vector<uint8_t>& bad = GetParam().Bytes;
    stream.insert(stream.end(), bad.begin(), bad.end());
    TCastFrameReader reader;
    int frames = 0;
    // Feed returns false for the whole input even though a frame was delivered from it, so a
    // delivered frame does not mean the stream is still good.
    EXPECT_FALSE(reader.Feed(stream, [&](const TCastFrame&) { ++frames; }));
    EXPECT_EQ(frames, 1) << "the good frame ahead of the bad one is handed over";
    EXPECT_FALSE(reader.Error().empty());
    // No resynchronising on later bytes: they could be anywhere in a frame.
    EXPECT_FALSE(
        reader.Feed(EncodeCommandFrame(cast::CommandPing, {}), [&](const TCastFrame&) { ++frames; }));
    EXPECT_EQ(frames, 1);
}

// These are bare headers without any payload bytes, so the reader has to refuse them from the
// header alone and must not wait for the announced payload.
INSTANTIATE_TEST_SUITE_P(
    Malformed, CastFrameReaderRejects,
    testing::Values(TMalformed{"BadMagic", Header(0x4E, 0, 12, 0)},
                    TMalformed{"HeaderLength11", Header(0x4D, 0, 11, 0)},
                    TMalformed{"HeaderLength16", Header(0x4D, 1, 16, 4)},
                    TMalformed{"NegativeLength", Header(0x4D, 0, 12, -1)},
                    TMalformed{"Payload200000", Header(0x4D, 1, 12, 200000)},
                    TMalformed{"PayloadOneTooLarge", Header(0x4D, 1, 12, cast::MaxPayload + 1)},
                    TMalformed{"UnknownKind", Header(0x4D, 2, 12, 0)}),
    [](const testing::TestParamInfo<TMalformed>& info) { return std::string(info.param.Name); });

TEST(CastFrame, CommandJsonDeeperThanTheLimitIsRefusedEvenWhenWellFormed)
{
    // A depth of 2 gives [[]], which is well formed at any depth, so only the depth limit can
    // refuse it.
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string error;
    rapidjson::Document atLimit;
    EXPECT_TRUE(ParseCommandJson(nested(cast::MaxJsonDepth), atLimit, error)) << error;
    EXPECT_TRUE(atLimit.IsArray());

    rapidjson::Document beyond;
    EXPECT_FALSE(ParseCommandJson(nested(cast::MaxJsonDepth + 1), beyond, error));
    EXPECT_EQ(error, "JSON nested deeper than 32 levels");
    EXPECT_TRUE(beyond.IsNull()) << "nothing half-built is left";

    rapidjson::Document broken;
    EXPECT_FALSE(ParseCommandJson(R"({"RSLT":)", broken, error));
    // A plain syntax error is told apart from excessive depth only by its text; both start with
    // "JSON ".
    EXPECT_EQ(error.rfind("JSON ", 0), 0u) << error;
}
