/*
 * Holds the switching logic that capture and playback share. Activation, a new device choice and a
 * change of the system default all end in the virtual Start and Stop, which do the device work and
 * set FActive. FLock is released before they are called, since they may lock it themselves.
 */
#include "AudioStream.h"

namespace sonyx {

TMyAudioStream::TMyAudioStream(TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages,
                               TAudioSide side, std::string defaultEntry)
    : FMessages(messages), FDevice(monitor, side, std::move(defaultEntry)), FSide(side)
{
}

bool TMyAudioStream::Active()
{
    const std::lock_guard guard(FLock);
    return FActive;
}

void TMyAudioStream::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active)
        Start();
    else
        Stop();
}

void TMyAudioStream::Reopen()
{
    // Read before Stop clears the flag. A stream that was idle stays idle and picks up the new
    // device at its next Start.
    const bool wasActive = Active();
    Stop();
    if (wasActive)
        Restart();
}

void TMyAudioStream::SetDeviceId(int deviceId)
{
    if (FDevice.SetDeviceId(deviceId))
        Reopen();
}

void TMyAudioStream::SetDeviceName(const std::string& name)
{
    if (FDevice.SetDeviceName(name))
        Reopen();
}

void TMyAudioStream::WatchDeviceChanges()
{
    FDeviceToken = FMessages.SubscribeDeviceChanged([this](const TMsgDefaultAudioDeviceChanged& message) {
        if (FSide == TAudioSide::In ? message.AudioInChanged : message.AudioOutChanged)
            Reopen();
    });
}

void TMyAudioStream::Close()
{
    FMessages.Unsubscribe(FDeviceToken);
    Stop();
}

} // namespace sonyx
