#pragma once

#include "AudioBackend.h"
#include "MessageManager.h"

#include <mutex>
#include <string>
#include <vector>

namespace sonyx {

// Keeps the capture and playback device lists and tells the message hub when
// either changed, a change of the default device included.
class TMyAudioDeviceMonitor
{
public:
    TMyAudioDeviceMonitor(AudioBackend& backend, TMyAudioMessageManager& messages);

    // While active, Poll reports changes; activation only reads the lists.
    void SetActive(bool active);
    // Reads both sides and sends the device notification when either changed.
    void Poll();

    std::vector<std::string> GetWaveInDeviceList();
    std::vector<std::string> GetWaveOutDeviceList();

private:
    struct TSide
    {
        std::vector<std::string> Names;
        // "%.2d:%s" per device, the default one marked, to notice any change.
        std::vector<std::string> Internal;
    };

    // True when the side differs from what was read before.
    bool ReadSide(TAudioSide side);

    AudioBackend& FBackend;
    TMyAudioMessageManager& FMessages;
    std::mutex FLock;
    bool FActive = false;
    TSide FIn;
    TSide FOut;
};

// The choice of one side's device: by id (a position in the device list, -1
// the default device) or by name, both kept.
class TDeviceSelection
{
public:
    TDeviceSelection(TMyAudioDeviceMonitor& monitor, TAudioSide side, std::string defaultEntry);

    // The side's devices after the default entry, which stands for id -1.
    std::vector<std::string> GetDeviceList();
    // -1 for the default entry or an unknown name.
    int GetDeviceId(const std::string& name);
    // "" when the id names no device.
    std::string GetDeviceName(int deviceId);

    int DeviceId();
    std::string DeviceName();
    // Both store the id and the name; true when the id changed.
    bool SetDeviceId(int deviceId);
    bool SetDeviceName(const std::string& name);

private:
    TMyAudioDeviceMonitor& FMonitor;
    TAudioSide FSide;
    std::string FDefaultEntry;
    std::mutex FLock;
    int FDeviceId = -1;
    std::string FDeviceName;
};

} // namespace sonyx
