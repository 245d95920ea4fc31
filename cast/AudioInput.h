#pragma once

#include "AudioBackend.h"
#include "AudioDeviceMonitor.h"
#include "AudioFrame.h"
#include "MessageManager.h"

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
class TMyAudioInput
{
public:
    using TOnAudioEncode = std::function<void(std::span<const uint8_t> packet, const TAudioDataParam& param)>;

    static constexpr const char* DefaultDeviceEntry = "기본 녹음 장치";
    // Voice detection lets this many silent frames through (as silence) before it stops sending.
    static constexpr int SilentFramesSent = 3;

    TMyAudioInput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages,
                  asio::io_context& timers);
    ~TMyAudioInput();
    TMyAudioInput(const TMyAudioInput&) = delete;
    TMyAudioInput& operator=(const TMyAudioInput&) = delete;

    // Set before capture starts; runs on the capture thread.
    void SetOnAudioEncode(TOnAudioEncode onAudioEncode);

    bool Active();
    void SetActive(bool active);
    // Restarts a running capture after 200 ms on the current device.
    void Reopen();

    TDeviceSelection& Device() { return FDevice; }
    void SetDeviceId(int deviceId);
    void SetDeviceName(const std::string& name);

    TCaptureSettings Settings();
    // Stores the settings and applies them to the running preprocessor and encoder.
    void Apply(const TCaptureSettings& settings);

    // One captured frame, on the capture thread.
    void HandleFrame(std::span<int16_t> frame);

private:
    struct TCodec;

    void Start();
    void Stop();
    void SetupCodec();
    void ApplyToCodec();

    AudioBackend& FBackend;
    TMyAudioMessageManager& FMessages;
    TDeviceSelection FDevice;
    asio::steady_timer FReopenTimer;
    int FDeviceToken = 0;

    // Serialises starting and stopping, which open and close the device.
    std::mutex FSwitchLock;
    std::unique_ptr<AudioCaptureStream> FStream;

    std::mutex FLock;
    bool FActive = false;
    TCaptureSettings FSettings;
    std::unique_ptr<TCodec> FCodec;
    int FSilentCount = 0;
    TAudioDataParam FLastDataParam;
    TOnAudioEncode FOnAudioEncode;
};

} // namespace sonyx
