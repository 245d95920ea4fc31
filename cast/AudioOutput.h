#pragma once

#include "AudioBackend.h"
#include "AudioDeviceMonitor.h"
#include "AudioFrame.h"
#include "MessageManager.h"

#include <functional>
#include <memory>
#include <mutex>

struct OpusDecoder;

namespace sonyx {

// Plays the room's audio: each received Opus packet (2.5 to 120 ms) is decoded,
// amplified and written to the playback device in 20 ms frames.
class TMyAudioOutput
{
public:
    // The level of one played frame, from its packet's header.
    using TOnAudioOutput = std::function<void(uint8_t level)>;

    static constexpr const char* DefaultDeviceEntry = "기본 재생 장치";

    TMyAudioOutput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages);
    ~TMyAudioOutput();
    TMyAudioOutput(const TMyAudioOutput&) = delete;
    TMyAudioOutput& operator=(const TMyAudioOutput&) = delete;

    void SetOnAudioOutput(TOnAudioOutput onAudioOutput);

    bool Active();
    void SetActive(bool active);
    // Restarts a running playout at once on the current device.
    void Reopen();

    TDeviceSelection& Device() { return FDevice; }
    void SetDeviceId(int deviceId);
    void SetDeviceName(const std::string& name);

    bool Muted();
    void SetMuted(bool muted);
    int AmpVol();
    void SetAmpVol(int percent);

    // One received packet; dropped undecoded while inactive or muted.
    void AddEncodedData(std::span<const uint8_t> packet, const TAudioDataParam& param);

private:
    void Start();
    void Stop();

    AudioBackend& FBackend;
    TMyAudioMessageManager& FMessages;
    TDeviceSelection FDevice;
    int FDeviceToken = 0;

    std::mutex FSwitchLock;
    std::mutex FLock;
    std::unique_ptr<AudioPlaybackStream> FStream;
    bool FActive = false;
    bool FMuted = false;
    int FAmpVol = 100;
    std::unique_ptr<OpusDecoder, void (*)(OpusDecoder*)> FDecoder;
    std::vector<int16_t> FPcm = std::vector<int16_t>(audio::MaxDecodedSamples);
    TOnAudioOutput FOnAudioOutput;
};

} // namespace sonyx
