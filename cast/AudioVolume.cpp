/*
 * Forwards volume messages to whichever of two handlers belongs to the side. A device change
 * carries no volume, so the mixer is asked for both, which also refreshes its stored values. The
 * subscriptions capture this object and are dropped in the destructor.
 */
#include "AudioVolume.h"

namespace sonyx {

TMyAudioVolume::TMyAudioVolume(TAudioMixerControls& mixer, TMyAudioMessageManager& messages)
    : FMixer(mixer), FMessages(messages)
{
    FVolumeToken =
        FMessages.SubscribeVolumeChanged([this](TAudioSide side, unsigned volume) { Raise(side, volume); });
    FDeviceToken = FMessages.SubscribeDeviceChanged([this](const TMsgDefaultAudioDeviceChanged&) {
        Raise(TAudioSide::Out, FMixer.SpkVolume());
        Raise(TAudioSide::In, FMixer.MicVolume());
    });
}

TMyAudioVolume::~TMyAudioVolume()
{
    FMessages.Unsubscribe(FVolumeToken);
    FMessages.Unsubscribe(FDeviceToken);
}

void TMyAudioVolume::SetEvents(TVolumeEvent onAudioOutMasterVolumeChanged,
                               TVolumeEvent onAudioInMasterVolumeChanged)
{
    const std::lock_guard guard(FLock);
    FOnAudioOutMasterVolumeChanged = std::move(onAudioOutMasterVolumeChanged);
    FOnAudioInMasterVolumeChanged = std::move(onAudioInMasterVolumeChanged);
}

void TMyAudioVolume::Raise(TAudioSide side, unsigned volume)
{
    TVolumeEvent event;
    {
        const std::lock_guard guard(FLock);
        // The handler is copied under the lock and called outside it, so it may call SetEvents
        // without deadlock.
        event = side == TAudioSide::In ? FOnAudioInMasterVolumeChanged : FOnAudioOutMasterVolumeChanged;
    }
    if (event)
        event(volume);
}

} // namespace sonyx
