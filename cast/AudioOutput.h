#pragma once

#include "AudioBackend.h"
#include "AudioFrame.h"
#include "AudioStream.h"

#include <functional>
#include <memory>
#include <mutex>

struct OpusDecoder;

namespace sonyx {

// Plays the room's audio: each received Opus packet (2.5 to 120 ms) is decoded,
// amplified and written to the playback device in 20 ms frames.
class TMyAudioOutput final : public TMyAudioStream
{
public:
    // The level of one played frame, from its packet's header.
    using TOnAudioOutput = std::function<void(uint8_t level)>;

    static constexpr const char* DefaultDeviceEntry = "기본 재생 장치";

    TMyAudioOutput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages);
    ~TMyAudioOutput() override;

    void SetOnAudioOutput(TOnAudioOutput onAudioOutput);

    bool Muted();
    void SetMuted(bool muted);
    int AmpVol();
    void SetAmpVol(int percent);

    // One received packet; dropped undecoded while inactive or muted.
    void AddEncodedData(std::span<const uint8_t> packet, const TAudioDataParam& param);

private:
    void Start() override;
    void Stop() override;

    AudioBackend& FBackend;
    std::unique_ptr<AudioPlaybackStream> FStream;
    bool FMuted = false;
    int FAmpVol = 100;
    std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> FDecoder;
    std::vector<int16_t> FPcm = std::vector<int16_t>(audio::MaxDecodedSamples);
    TOnAudioOutput FOnAudioOutput;
};

} // namespace sonyx
