#include "AudioOutput.h"

#include "MyDebug.h"

#include <opus/opus.h>

#include <algorithm>

namespace sonyx {

namespace {

OpusDecoder* CreateDecoder()
{
    int error = OPUS_OK;
    OpusDecoder* decoder = opus_decoder_create(audio::SampleRate, 1, &error);
    return error == OPUS_OK ? decoder : nullptr;
}

} // namespace

TMyAudioOutput::TMyAudioOutput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor,
                               TMyAudioMessageManager& messages)
    : FBackend(backend), FMessages(messages), FDevice(monitor, TAudioSide::Out, DefaultDeviceEntry),
      FDecoder(CreateDecoder(), opus_decoder_destroy)
{
    FDeviceToken = FMessages.SubscribeDeviceChanged([this](const TMsgDefaultAudioDeviceChanged& message) {
        if (message.AudioOutChanged)
            Reopen();
    });
}

TMyAudioOutput::~TMyAudioOutput()
{
    FMessages.Unsubscribe(FDeviceToken);
    Stop();
}

void TMyAudioOutput::SetOnAudioOutput(TOnAudioOutput onAudioOutput)
{
    const std::lock_guard guard(FLock);
    FOnAudioOutput = std::move(onAudioOutput);
}

bool TMyAudioOutput::Active()
{
    const std::lock_guard guard(FLock);
    return FActive;
}

void TMyAudioOutput::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active)
        Start();
    else
        Stop();
}

void TMyAudioOutput::Reopen()
{
    const bool wasActive = Active();
    Stop();
    if (wasActive)
        Start();
}

void TMyAudioOutput::SetDeviceId(int deviceId)
{
    if (FDevice.SetDeviceId(deviceId))
        Reopen();
}

void TMyAudioOutput::SetDeviceName(const std::string& name)
{
    if (FDevice.SetDeviceName(name))
        Reopen();
}

bool TMyAudioOutput::Muted()
{
    const std::lock_guard guard(FLock);
    return FMuted;
}

void TMyAudioOutput::SetMuted(bool muted)
{
    const std::lock_guard guard(FLock);
    FMuted = muted;
}

int TMyAudioOutput::AmpVol()
{
    const std::lock_guard guard(FLock);
    return FAmpVol;
}

void TMyAudioOutput::SetAmpVol(int percent)
{
    const std::lock_guard guard(FLock);
    FAmpVol = percent;
}

void TMyAudioOutput::AddEncodedData(std::span<const uint8_t> packet, const TAudioDataParam& param)
{
    const std::lock_guard guard(FLock);
    if (!FActive || FMuted || !FDecoder || packet.empty())
        return;
    const int samples = opus_decode(FDecoder.get(), packet.data(), static_cast<opus_int32>(packet.size()),
                                    FPcm.data(), audio::MaxDecodedSamples, 0);
    if (samples <= 0)
        return;
    const std::span<int16_t> pcm(FPcm.data(), static_cast<size_t>(samples));
    AmplifyFrame(pcm, FAmpVol);
    // The device queues 20 ms frames; a longer packet goes in as several of them.
    if (FStream)
        for (size_t at = 0; at < pcm.size(); at += audio::FrameSamples)
            FStream->Write(pcm.subspan(at, std::min<size_t>(audio::FrameSamples, pcm.size() - at)));
    if (FOnAudioOutput)
        FOnAudioOutput(param.PeakVolume);
}

void TMyAudioOutput::Start()
{
    const std::lock_guard switching(FSwitchLock);
    std::unique_ptr<AudioPlaybackStream> stream = FBackend.OpenPlayback(FDevice.DeviceId());
    TMyDebug::DebugOutput(stream ? "[TMyAudioOutput.Start] Success" : "[TMyAudioOutput.Start] Failed");
    const std::lock_guard guard(FLock);
    FActive = true;
    FStream = std::move(stream);
}

void TMyAudioOutput::Stop()
{
    const std::lock_guard switching(FSwitchLock);
    std::unique_ptr<AudioPlaybackStream> stream;
    {
        const std::lock_guard guard(FLock);
        FActive = false;
        stream = std::move(FStream);
    }
}

} // namespace sonyx
