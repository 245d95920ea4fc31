/*
 * Turns received packets into sound: each is decoded into one shared buffer, amplified in place,
 * cut into device frames and written, after which its level is reported. FLock covers that whole
 * path, because the decoder and FPcm are shared by successive packets. Start and Stop open and
 * close the device under FSwitchLock and take FLock just long enough to swap the stream in or out.
 */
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
    // A null result leaves the object usable: AddEncodedData then drops its packets.
    return error == OPUS_OK ? decoder : nullptr;
}

} // namespace

TMyAudioOutput::TMyAudioOutput(AudioBackend& backend, TMyAudioDeviceMonitor& monitor,
                               TMyAudioMessageManager& messages)
    : TMyAudioStream(monitor, messages, TAudioSide::Out, DefaultDeviceEntry), FBackend(backend),
      FDecoder(CreateDecoder(), opus_decoder_destroy)
{
    WatchDeviceChanges();
}

TMyAudioOutput::~TMyAudioOutput()
{
    // Done here, not in the base destructor, because Stop is virtual and this class's version is
    // gone by then.
    Close();
}

void TMyAudioOutput::SetOnAudioOutput(TOnAudioOutput onAudioOutput)
{
    const std::lock_guard guard(FLock);
    FOnAudioOutput = std::move(onAudioOutput);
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
    // Amplified in place, before the cutting. A 60 ms packet then makes three writes, a 10 ms
    // packet one short write.
    AmplifyFrame(pcm, FAmpVol);
    // The device queues 20 ms frames; a longer packet goes in as several of them.
    if (FStream)
        for (size_t at = 0; at < pcm.size(); at += audio::FrameSamples)
            FStream->Write(pcm.subspan(at, std::min<size_t>(audio::FrameSamples, pcm.size() - at)));
    // Runs with FLock held, so the callback must not call methods of this object that lock it,
    // such as SetMuted.
    if (FOnAudioOutput)
        FOnAudioOutput(param.PeakVolume);
}

void TMyAudioOutput::Start()
{
    const std::lock_guard switching(FSwitchLock);
    std::unique_ptr<AudioPlaybackStream> stream = FBackend.OpenPlayback(Device().DeviceId());
    TMyDebug::DebugOutput(stream ? "[TMyAudioOutput.Start] Success" : "[TMyAudioOutput.Start] Failed");
    const std::lock_guard guard(FLock);
    // Set even when the device failed to open: packets are then still decoded and their levels
    // reported, just not written.
    FActive = true;
    FStream = std::move(stream);
}

void TMyAudioOutput::Stop()
{
    const std::lock_guard switching(FSwitchLock);
    // Declared outside the inner block so that the device closes after FLock is released but still
    // under FSwitchLock.
    std::unique_ptr<AudioPlaybackStream> stream;
    {
        const std::lock_guard guard(FLock);
        FActive = false;
        stream = std::move(FStream);
    }
}

} // namespace sonyx
