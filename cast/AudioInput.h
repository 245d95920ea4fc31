#pragma once

#include "AudioBackend.h"
#include "AudioFrame.h"
#include "AudioStream.h"

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <functional>
#include <memory>
#include <mutex>

struct OpusEncoder;
struct SpeexPreprocessState_;

namespace sonyx {

struct TCaptureSettings
{
    bool Muted = false;
    bool AGCEnabled = true;
    int AGCLevel = 24000;
    bool DenoiseEnabled = true;
    int DenoiseLevel = -40; // dB
    bool DereverbEnabled = true;
    bool VADEnabled = false;
    int OutputBitrate = 64000; // bit/s
    int AmpVol = 100;          // percent
};

// The microphone as Opus packets: 20 ms frames cleaned by the Speex
// preprocessor, amplified, measured and encoded.
class TMyAudioInput final : public TMyAudioStream
{
public:
    using TOnAudioEncode = std::function<void(std::span<const uint8_t> packet, const TAudioDataParam& param)>;

    static constexpr const char* DefaultDeviceEntry = "기본 녹음 장치";
    // Voice detection lets this many silent frames through (as silence) before it stops sending.
    static constexpr int SilentFramesSent = 3;

    TMyAudioInput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages,
                  asio::io_context& timers);
    ~TMyAudioInput() override;

    // Set before capture starts; runs on the capture thread.
    void SetOnAudioEncode(TOnAudioEncode onAudioEncode);

    TCaptureSettings Settings();
    // Stores the settings and applies them to the running preprocessor and encoder.
    void Apply(const TCaptureSettings& settings);

    // One captured frame, on the capture thread.
    void HandleFrame(std::span<int16_t> frame);

private:
    struct TCodec;

    void Start() override;
    void Stop() override;
    // A reopened capture starts again after 200 ms.
    void Restart() override;
    void SetupCodec();
    void ApplyToCodec();

    AudioBackend& FBackend;
    asio::steady_timer FReopenTimer;
    // Held under FSwitchLock only: the frame handler never touches it.
    std::unique_ptr<AudioCaptureStream> FStream;

    TCaptureSettings FSettings;
    std::unique_ptr<TCodec> FCodec;
    int FSilentCount = 0;
    TAudioDataParam FLastDataParam;
    TOnAudioEncode FOnAudioEncode;
};

} // namespace sonyx
