/*
 * Encodes and decodes the frames of the cast connection and parses the JSON in command payloads.
 * Encoders build a zeroed header plus payload and then fill bytes 8 to 11 according to the kind.
 * The reader gathers stream bytes until a whole frame is there, copies it out and passes it on,
 * and refuses further input after a bad header. JSON events pass through a depth counter on their
 * way into the document.
 */
#include "CastFrame.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <algorithm>

namespace sonyx {

namespace {

// Shifts work on the unsigned bits, so the byte order does not depend on the host and negative
// values survive. 300 is stored as 2C 01 00 00.
void PutInt32(uint8_t* at, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt32(const uint8_t* at)
{
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    return static_cast<int32_t>(bits);
}

std::vector<uint8_t> Header(uint8_t kind, size_t payloadSize)
{
    // Zero-filling matters: byte 3 is not written afterwards, and a command's terminating NUL is
    // simply the last payload byte left untouched.
    std::vector<uint8_t> frame(cast::HeaderSize + payloadSize, 0);
    frame[0] = cast::Magic;
    frame[1] = kind;
    frame[2] = cast::HeaderSize;
    PutInt32(&frame[4], static_cast<int32_t>(payloadSize));
    return frame;
}

// Builds the document and stops the parse once the nesting passes the limit.
class TDepthLimitedHandler
{
public:
    // Holds a reference, so the document must outlive the handler. The forwarding methods return
    // the document's own result, and a false from any of them stops the reader.
    explicit TDepthLimitedHandler(rapidjson::Document& document) : FDocument(document) {}

    bool Null() { return FDocument.Null(); }
    bool Bool(bool value) { return FDocument.Bool(value); }
    bool Int(int value) { return FDocument.Int(value); }
    bool Uint(unsigned value) { return FDocument.Uint(value); }
    bool Int64(int64_t value) { return FDocument.Int64(value); }
    bool Uint64(uint64_t value) { return FDocument.Uint64(value); }
    bool Double(double value) { return FDocument.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.String(text, length, copy);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return FDocument.Key(text, length, copy);
    }
    bool StartObject() { return Enter() && FDocument.StartObject(); }
    bool EndObject(rapidjson::SizeType members)
    {
        --FDepth;
        return FDocument.EndObject(members);
    }
    bool StartArray() { return Enter() && FDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType elements)
    {
        --FDepth;
        return FDocument.EndArray(elements);
    }

    bool TooDeep() const { return FTooDeep; }

private:
    bool Enter()
    {
        // Counted before the document sees the bracket. Level 32 is accepted; opening level 33
        // returns false and ends the parse.
        FTooDeep = ++FDepth > cast::MaxJsonDepth;
        return !FTooDeep;
    }

    rapidjson::Document& FDocument;
    int FDepth = 0;
    bool FTooDeep = false;
};

} // namespace

std::vector<uint8_t> EncodeCommandFrame(int32_t commandId, const std::string& json)
{
    // "{}" makes a payload of 3 bytes, while an empty text makes none, not even the NUL.
    const size_t payloadSize = json.empty() ? 0 : json.size() + 1;
    std::vector<uint8_t> frame = Header(cast::KindCommand, payloadSize);
    PutInt32(&frame[8], commandId);
    std::copy(json.begin(), json.end(), frame.begin() + cast::HeaderSize);
    return frame;
}

std::vector<uint8_t> EncodeAudioFrame(std::span<const uint8_t> packet, uint16_t level, bool isSpeech,
                                      bool echo)
{
    std::vector<uint8_t> frame = Header(cast::KindAudio, packet.size());
    frame[8] = static_cast<uint8_t>(level);
    frame[9] = static_cast<uint8_t>(level >> 8);
    frame[10] = isSpeech ? 0xFF : 0;
    frame[11] = echo ? 1 : 0;
    std::copy(packet.begin(), packet.end(), frame.begin() + cast::HeaderSize);
    return frame;
}

std::string CommandText(std::span<const uint8_t> payload)
{
    const auto end = std::find(payload.begin(), payload.end(), uint8_t{0});
    return std::string(payload.begin(), end);
}

bool ParseCommandJson(std::string_view text, rapidjson::Document& document, std::string& error)
{
    // Bounded by its length, so the text needs no NUL behind it. The encoded stream on top skips a
    // UTF-8 byte order mark.
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    rapidjson::Reader reader;
    TDepthLimitedHandler handler(document);
    auto parse = [&](rapidjson::Document&) {
        return !reader.Parse<rapidjson::kParseDefaultFlags | rapidjson::kParseIterativeFlag>(stream, handler)
                    .IsError();
    };
    // The handler calls leave the root value on the document's internal stack; Populate moves it
    // into the document once the parse succeeds.
    document.Populate(parse);
    if (!reader.HasParseError())
        return true;
    // Tested first because a refusal by the handler reaches the reader as a plain termination
    // error, which would hide the reason.
    if (handler.TooDeep())
        error = "JSON nested deeper than " + std::to_string(cast::MaxJsonDepth) + " levels";
    else
        error = std::string("JSON ") + rapidjson::GetParseError_En(reader.GetParseErrorCode()) + " at byte " +
                std::to_string(reader.GetErrorOffset());
    return false;
}

bool TCastFrameReader::Feed(std::span<const uint8_t> bytes, const TOnFrame& onFrame)
{
    // A non-empty FError is what marks the reader as poisoned, so every message given to Fail must
    // have text.
    if (!FError.empty())
        return false;
    FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
    while (Buffered() >= cast::HeaderSize) {
        const uint8_t* header = FBuffer.data() + FStart;
        if (header[0] != cast::Magic)
            return Fail("Magic Number mismatch....");
        if (header[2] != cast::HeaderSize)
            return Fail("Header length is not 12....");
        const int32_t payloadSize = GetInt32(header + 4);
        // The size is signed on the wire. A negative one has to be refused before the cast to
        // size_t below would make it huge.
        if (payloadSize < 0 || payloadSize > cast::MaxPayload)
            return Fail("PacketSize is tool large...");
        if (header[1] != cast::KindCommand && header[1] != cast::KindAudio)
            return Fail("Unknown frame kind....");
        // The header was checked before this wait, so a bad one fails at once instead of after its
        // payload. The partial frame stays buffered for the next Feed.
        if (Buffered() < cast::HeaderSize + static_cast<size_t>(payloadSize))
            break;
        TCastFrame frame;
        frame.Kind = header[1];
        if (frame.Kind == cast::KindCommand) {
            frame.CommandId = GetInt32(header + 8);
        } else {
            frame.Level = static_cast<uint16_t>(header[8] | header[9] << 8);
            frame.IsSpeech = header[10] != 0;
            frame.Echo = header[11] != 0;
        }
        const uint8_t* payload = header + cast::HeaderSize;
        frame.Payload.assign(payload, payload + payloadSize);
        // Moved on before the callback, and the frame owns its copy of the payload, so a callback
        // that replaces this reader leaves the loop with an empty buffer and no dangling data.
        FStart += cast::HeaderSize + payloadSize;
        onFrame(frame);
    }
    // Keep the buffer small: drop what was consumed once it is most of it.
    if (FStart > 0 && FStart * 2 >= FBuffer.size()) {
        // The bytes moved are at most as many as those dropped. With 100 bytes held and 60
        // consumed, 40 move; with 30 consumed, nothing does yet.
        FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(FStart));
        FStart = 0;
    }
    return true;
}

bool TCastFrameReader::Fail(std::string error)
{
    FError = std::move(error);
    FBuffer.clear();
    FStart = 0;
    return false;
}

} // namespace sonyx
