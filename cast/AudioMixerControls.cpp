/*
 * Moves the default devices' volume between the backend's 0.0-1.0 scalar and whole percents. A
 * read asks the backend afresh and stores the result for its side under FLock; a write is first
 * compared with that stored value, so repeating it costs no backend change. A change notice is
 * answered with a fresh read, which is then broadcast.
 */
#include "AudioMixerControls.h"

#include <cfenv>
#include <cmath>

namespace sonyx {

TAudioMixerControls::TAudioMixerControls(AudioBackend& backend, TMyAudioMessageManager& messages)
    : FBackend(backend), FMessages(messages)
{
}

unsigned TAudioMixerControls::MicVolume()
{
    return ReadVolume(TAudioSide::In);
}

unsigned TAudioMixerControls::SpkVolume()
{
    return ReadVolume(TAudioSide::Out);
}

void TAudioMixerControls::SetMicVolume(unsigned volume)
{
    WriteVolume(TAudioSide::In, volume);
}

void TAudioMixerControls::SetSpkVolume(unsigned volume)
{
    WriteVolume(TAudioSide::Out, volume);
}

void TAudioMixerControls::VolumeNotified(TAudioSide side)
{
    const unsigned volume = ReadVolume(side);
    if (side == TAudioSide::In)
        FMessages.SendAudioInVolumeChanged(volume);
    else
        FMessages.SendAudioOutVolumeChanged(volume);
}

unsigned TAudioMixerControls::ScalarToVolume(double scalar)
{
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and then
    // put back. 0.125 gives 12.5 and so 12, 0.375 gives 37.5 and so 38.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double volume = std::nearbyint(scalar * 100);
    std::fesetround(mode);
    return static_cast<unsigned>(volume < 0 ? 0 : volume);
}

unsigned TAudioMixerControls::ReadVolume(TAudioSide side)
{
    const std::optional<double> scalar = FBackend.DefaultVolume(side);
    const unsigned volume = scalar ? ScalarToVolume(*scalar) : 0;
    const std::lock_guard guard(FLock);
    (side == TAudioSide::In ? FMicVolume : FSpkVolume) = volume;
    return volume;
}

void TAudioMixerControls::WriteVolume(TAudioSide side, unsigned volume)
{
    if (volume > 100 || !FBackend.DefaultVolume(side))
        return;
    {
        const std::lock_guard guard(FLock);
        unsigned& stored = side == TAudioSide::In ? FMicVolume : FSpkVolume;
        if (stored == volume)
            return;
        stored = volume;
    }
    // Called with FLock released, so a volume notice raised from inside this call can enter
    // ReadVolume without deadlock.
    FBackend.SetDefaultVolume(side, volume / 100.0);
}

} // namespace sonyx
