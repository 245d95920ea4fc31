#pragma once

#include "AudioMixerControls.h"
#include "MessageManager.h"

#include <functional>
#include <mutex>

namespace sonyx {

// Relays every master volume change as one of its two events; after a change
// of the devices it reports the current speaker, then microphone volume.
class TMyAudioVolume
{
public:
    using TVolumeEvent = std::function<void(unsigned volume)>;

    TMyAudioVolume(TAudioMixerControls& mixer, TMyAudioMessageManager& messages);
    ~TMyAudioVolume();
    TMyAudioVolume(const TMyAudioVolume&) = delete;
    TMyAudioVolume& operator=(const TMyAudioVolume&) = delete;

    void SetEvents(TVolumeEvent onAudioOutMasterVolumeChanged, TVolumeEvent onAudioInMasterVolumeChanged);

private:
    void Raise(TAudioSide side, unsigned volume);

    TAudioMixerControls& FMixer;
    TMyAudioMessageManager& FMessages;
    std::mutex FLock;
    TVolumeEvent FOnAudioOutMasterVolumeChanged;
    TVolumeEvent FOnAudioInMasterVolumeChanged;
    int FVolumeToken = 0;
    int FDeviceToken = 0;
};

} // namespace sonyx
