#pragma once

#include "AudioBackend.h"
#include "MessageManager.h"

#include <mutex>

namespace sonyx {

// The system volume 0-100 of the default microphone and speaker. It always
// addresses the current default devices, so it outlives changes of them.
class TAudioMixerControls
{
public:
    TAudioMixerControls(AudioBackend& backend, TMyAudioMessageManager& messages);

    // 0 when the side has no device.
    unsigned MicVolume();
    unsigned SpkVolume();
    // Ignored without a device, above 100, or equal to the value read or set last.
    void SetMicVolume(unsigned volume);
    void SetSpkVolume(unsigned volume);

    // The backend saw the default device's volume of `side` change: read and broadcast it.
    void VolumeNotified(TAudioSide side);

    // A scalar 0.0-1.0 as 0-100, halves to even.
    static unsigned ScalarToVolume(double scalar);

private:
    unsigned ReadVolume(TAudioSide side);
    void WriteVolume(TAudioSide side, unsigned volume);

    AudioBackend& FBackend;
    TMyAudioMessageManager& FMessages;
    std::mutex FLock;
    unsigned FMicVolume = 0;
    unsigned FSpkVolume = 0;
};

} // namespace sonyx
