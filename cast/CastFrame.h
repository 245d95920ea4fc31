#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <rapidjson/fwd.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonyx {

// One frame of the cast protocol: a 12-byte little-endian header, then the payload.
namespace cast {
constexpr uint8_t Magic = 0x4D;
constexpr uint8_t KindCommand = 0;
constexpr uint8_t KindAudio = 1;
constexpr size_t HeaderSize = 12;
// A whole frame fits the peer's 131072-byte read buffer.
constexpr int32_t MaxPayload = 131072 - HeaderSize;
constexpr int32_t CommandRegister = 1;
constexpr int32_t CommandPing = 2;
// Commands are flat objects; deeper text is refused, however well-formed.
constexpr int MaxJsonDepth = 32;
} // namespace cast

struct TCastFrame
{
    uint8_t Kind = cast::KindCommand;
    // Command frames: the command id.
    int32_t CommandId = 0;
    // Audio frames: level 0-100, speech and echo flags.
    uint16_t Level = 0;
    bool IsSpeech = false;
    bool Echo = false;
    std::vector<uint8_t> Payload;
};

// The bytes of a command frame; a JSON text travels with its terminating NUL.
std::vector<uint8_t> EncodeCommandFrame(int32_t commandId, const std::string& json);
std::vector<uint8_t> EncodeAudioFrame(std::span<const uint8_t> packet, uint16_t level, bool isSpeech,
                                      bool echo);

// The text of a command payload: up to its first NUL, or all of it.
std::string CommandText(std::span<const uint8_t> payload);

// Parses a command's JSON text without recursing, so that a payload full of brackets cannot
// exhaust the thread's stack. False, with the reason in `error`, for text that is not JSON or
// nests deeper than cast::MaxJsonDepth.
bool ParseCommandJson(std::string_view text, rapidjson::Document& document, std::string& error);

// Cuts frames out of a byte stream. A malformed header poisons the reader: the
// stream cannot be resynchronised, so the connection has to be closed.
class TCastFrameReader
{
public:
    using TOnFrame = std::function<void(const TCastFrame&)>;

    // Hands every whole frame to onFrame; false (with Error set) on a malformed header.
    bool Feed(std::span<const uint8_t> bytes, const TOnFrame& onFrame);
    const std::string& Error() const { return FError; }
    size_t Buffered() const { return FBuffer.size() - FStart; }

private:
    bool Fail(std::string error);

    std::vector<uint8_t> FBuffer;
    size_t FStart = 0;
    std::string FError;
};

} // namespace sonyx
