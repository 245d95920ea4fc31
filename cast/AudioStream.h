#pragma once

#include "AudioDeviceMonitor.h"
#include "MessageManager.h"

#include <mutex>
#include <string>

namespace sonyx {

// What capture and playback share: the chosen device, the active flag, and
// starting again on the current device when it or the system's default changes.
class TMyAudioStream
{
public:
    virtual ~TMyAudioStream() = default;
    TMyAudioStream(const TMyAudioStream&) = delete;
    TMyAudioStream& operator=(const TMyAudioStream&) = delete;

    bool Active();
    void SetActive(bool active);
    // Stops a running stream and has it start again (see Restart).
    void Reopen();

    TDeviceSelection& Device() { return FDevice; }
    void SetDeviceId(int deviceId);
    void SetDeviceName(const std::string& name);

protected:
    TMyAudioStream(TMyAudioDeviceMonitor& monitor, TMyAudioMessageManager& messages, TAudioSide side,
                   std::string defaultEntry);

    // A device change reopens from the sender's thread, which calls Start and Stop: so the
    // derived stream watches only once it is constructed, and stops watching before it stops.
    void WatchDeviceChanges();
    void Close();

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Starts again after Reopen stopped a running stream.
    virtual void Restart() { Start(); }

    // Serialises starting and stopping, which open and close the device.
    std::mutex FSwitchLock;
    // Guards FActive and the derived stream's own state.
    std::mutex FLock;
    bool FActive = false;

private:
    TMyAudioMessageManager& FMessages;
    TDeviceSelection FDevice;
    TAudioSide FSide;
    int FDeviceToken = 0;
};

} // namespace sonyx
