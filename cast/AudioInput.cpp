/*
 * Turns microphone frames into Opus packets. Start prepares the codec and opens the capture
 * stream, whose thread then calls HandleFrame; there each frame is cleaned by speexdsp, amplified,
 * checked for silence, encoded and handed to the callback. FLock guards the settings, codec,
 * callback and active flag and is held for the whole of HandleFrame. FSwitchLock keeps Start and
 * Stop apart and is taken before FLock.
 */
#include "AudioInput.h"

#include "MyDebug.h"

#include <asio/post.hpp>
#include <opus/opus.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <chrono>

namespace sonyx {

namespace {

// Counts from the first call, not from program start, and wraps to 0 after about 49.7 days.
uint32_t MillisecondsSinceStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

} // namespace

struct TMyAudioInput::TCodec
{
    SpeexPreprocessState* Preprocessor = nullptr;
    OpusEncoder* Encoder = nullptr;
    std::vector<uint8_t> Packet = std::vector<uint8_t>(audio::MaxPacketBytes);

    TCodec()
    {
        Preprocessor = speex_preprocess_state_init(audio::FrameSamples, audio::SampleRate);
        int error = OPUS_OK;
        Encoder = opus_encoder_create(audio::SampleRate, 1, OPUS_APPLICATION_AUDIO, &error);
        // Without an encoder the object stays usable: frames are still cleaned and measured, but
        // no packets are made.
        if (error != OPUS_OK)
            Encoder = nullptr;
        // Speech must reach a probability of 60 percent to begin but only 30 to continue, so the
        // detection does not flicker within a sentence.
        int probability = 60;
        speex_preprocess_ctl(Preprocessor, SPEEX_PREPROCESS_SET_PROB_START, &probability);
        probability = 30;
        speex_preprocess_ctl(Preprocessor, SPEEX_PREPROCESS_SET_PROB_CONTINUE, &probability);
    }
    ~TCodec()
    {
        if (Encoder)
            opus_encoder_destroy(Encoder);
        speex_preprocess_state_destroy(Preprocessor);
    }
    TCodec(const TCodec&) = delete;
    TCodec& operator=(const TCodec&) = delete;

    void Switch(int request, bool on)
    {
        int value = on ? 1 : 0;
        speex_preprocess_ctl(Preprocessor, request, &value);
    }
};

TMyAudioInput::TMyAudioInput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor,
                             TMyAudioMessageManager& messages, asio::io_context& timers)
    : TMyAudioStream(monitor, messages, TAudioSide::In, DefaultDeviceEntry), FBackend(backend),
      FReopenTimer(timers)
{
    WatchDeviceChanges();
}

TMyAudioInput::~TMyAudioInput()
{
    Close();
}

void TMyAudioInput::SetOnAudioEncode(TOnAudioEncode onAudioEncode)
{
    // Waits for a frame in progress, so the old callback is no longer running once this returns.
    const std::lock_guard guard(FLock);
    FOnAudioEncode = std::move(onAudioEncode);
}

void TMyAudioInput::Restart()
{
    // The timer belongs to the network thread.
    asio::post(FReopenTimer.get_executor(), [this] {
        // Setting a new expiry cancels a pending wait, whose handler then gets an error and does
        // nothing. Several calls within 200 ms therefore lead to a single Start.
        FReopenTimer.expires_after(std::chrono::milliseconds(200));
        FReopenTimer.async_wait([this](const std::error_code& error) {
            if (!error)
                Start();
        });
    });
}

TCaptureSettings TMyAudioInput::Settings()
{
    const std::lock_guard guard(FLock);
    return FSettings;
}

void TMyAudioInput::Apply(const TCaptureSettings& settings)
{
    const std::lock_guard guard(FLock);
    FSettings = settings;
    // Before the first Start there is no codec; the stored settings are then applied when it is
    // created.
    if (FCodec)
        ApplyToCodec();
}

void TMyAudioInput::Start()
{
    const std::lock_guard switching(FSwitchLock);
    {
        // The flag and the codec are ready before the device opens, so its first frame can already
        // be processed.
        const std::lock_guard guard(FLock);
        FActive = true;
        SetupCodec();
    }
    // A stream already open is kept, so a repeated Start only applies the settings again. After a
    // failed opening FStream is null and the next Start tries once more.
    if (!FStream)
        FStream = FBackend.OpenCapture(Device().DeviceId(),
                                       [this](std::span<int16_t> frame) { HandleFrame(frame); });
    TMyDebug::DebugOutput(FStream ? "[TMyAudioInput.Start] Success..." : "[TMyAudioInput.Start] Failed...");
}

void TMyAudioInput::Stop()
{
    const std::lock_guard switching(FSwitchLock);
    {
        // Cleared first, so frames arriving while the device closes are dropped.
        const std::lock_guard guard(FLock);
        FActive = false;
    }
    // Closed outside FLock: closing waits for a frame handler that may be waiting for it.
    FStream.reset();
}

void TMyAudioInput::SetupCodec()
{
    if (!FCodec)
        FCodec = std::make_unique<TCodec>();
    ApplyToCodec();
}

void TMyAudioInput::ApplyToCodec()
{
    // speexdsp warns on every switch of its voice detection, so it is switched only on a change.
    int vad = 0;
    speex_preprocess_ctl(FCodec->Preprocessor, SPEEX_PREPROCESS_GET_VAD, &vad);
    if ((vad != 0) != FSettings.VADEnabled)
        FCodec->Switch(SPEEX_PREPROCESS_SET_VAD, FSettings.VADEnabled);
    FCodec->Switch(SPEEX_PREPROCESS_SET_DEREVERB, FSettings.DereverbEnabled);
    FCodec->Switch(SPEEX_PREPROCESS_SET_DENOISE, FSettings.DenoiseEnabled);
    FCodec->Switch(SPEEX_PREPROCESS_SET_AGC, FSettings.AGCEnabled);
    // speexdsp reads this level through a float pointer, unlike the integer switches above.
    float agcLevel = static_cast<float>(FSettings.AGCLevel);
    speex_preprocess_ctl(FCodec->Preprocessor, SPEEX_PREPROCESS_SET_AGC_LEVEL, &agcLevel);
    int denoiseLevel = 0;
    speex_preprocess_ctl(FCodec->Preprocessor, SPEEX_PREPROCESS_GET_NOISE_SUPPRESS, &denoiseLevel);
    if (denoiseLevel != FSettings.DenoiseLevel) {
        denoiseLevel = FSettings.DenoiseLevel;
        speex_preprocess_ctl(FCodec->Preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &denoiseLevel);
    }
    if (FCodec->Encoder)
        opus_encoder_ctl(FCodec->Encoder, OPUS_SET_BITRATE(FSettings.OutputBitrate));
}

void TMyAudioInput::HandleFrame(std::span<int16_t> frame)
{
    const std::lock_guard guard(FLock);
    // The preprocessor and encoder work on exactly 960 samples, so frames of another length are
    // dropped.
    if (!FActive || !FCodec || frame.size() != audio::FrameSamples)
        return;
    const uint32_t timeStamp = MillisecondsSinceStart();
    // Cleans the samples in place and returns the speech decision. It runs before amplification,
    // so the gain does not affect the detection.
    const bool isSpeech = speex_preprocess_run(FCodec->Preprocessor, frame.data()) != 0;
    AmplifyFrame(frame, FSettings.AmpVol);
    if (FSettings.VADEnabled && !isSpeech) {
        // After speech ends, the first SilentFramesSent frames still go out, filled with zeros,
        // and later ones are held back. A speech frame resets the count.
        if (++FSilentCount > SilentFramesSent)
            return;
        std::fill(frame.begin(), frame.end(), int16_t{0});
    } else {
        FSilentCount = 0;
    }
    // Recorded before the mute check, so the level keeps following the microphone while muted. A
    // zeroed frame has level 0.
    FLastDataParam = {timeStamp, FrameLevel(frame), isSpeech};
    if (FSettings.Muted || !FCodec->Encoder)
        return;
    const opus_int32 size =
        opus_encode(FCodec->Encoder, frame.data(), audio::FrameSamples, FCodec->Packet.data(),
                    static_cast<opus_int32>(FCodec->Packet.size()));
    // A negative size is an Opus error and sends nothing. The span points into the reused packet
    // buffer, so its bytes hold only until the next frame is encoded.
    if (size > 0 && FOnAudioEncode)
        FOnAudioEncode(std::span<const uint8_t>(FCodec->Packet.data(), static_cast<size_t>(size)),
                       FLastDataParam);
}

} // namespace sonyx
