/*
 * Keeps snapshots of the system's device lists and maps between a device's position and its name.
 * ReadSide takes a new snapshot, compares it with the stored one and replaces it; Poll turns the
 * differences into one message to the hub. The selection class reads those stored lists through
 * the monitor and puts the default entry in front, so a list position is the device id plus one.
 * Monitor and selection each guard their own state with their own lock.
 */
#include "AudioDeviceMonitor.h"

#include "MyDebug.h"

#include <algorithm>
#include <cstdio>

namespace sonyx {

TMyAudioDeviceMonitor::TMyAudioDeviceMonitor(AudioBackend& backend, TMyAudioMessageManager& messages)
    : FBackend(backend), FMessages(messages)
{
    // This first reading is the baseline; without it the first active Poll would report the
    // devices already present as a change.
    ReadSide(TAudioSide::In);
    ReadSide(TAudioSide::Out);
}

void TMyAudioDeviceMonitor::SetActive(bool active)
{
    // Reading again before the flag is set absorbs changes made while inactive, so they are not
    // reported later.
    if (active) {
        ReadSide(TAudioSide::In);
        ReadSide(TAudioSide::Out);
    }
    const std::lock_guard guard(FLock);
    FActive = active;
}

void TMyAudioDeviceMonitor::Poll()
{
    // Both sides are read into variables first, even while inactive: testing them directly with ||
    // would skip the second side whenever the first had changed.
    const bool inChanged = ReadSide(TAudioSide::In);
    const bool outChanged = ReadSide(TAudioSide::Out);
    {
        // The lock ends before the hub is told, so a listener may ask for the device lists without
        // blocking on it.
        const std::lock_guard guard(FLock);
        if (!FActive)
            return;
        if (inChanged)
            TMyDebug::DebugOutput("DoWaveInDeviceChanged: DeviceID=0, DeviceName=" +
                                  (FIn.Names.empty() ? std::string() : FIn.Names.front()));
        if (outChanged)
            TMyDebug::DebugOutput("DoWaveOutDeviceChanged: DeviceID=0, DeviceName=" +
                                  (FOut.Names.empty() ? std::string() : FOut.Names.front()));
    }
    if (inChanged || outChanged)
        FMessages.SendDefeaultAudioDeviceChanged(inChanged, outChanged);
}

std::vector<std::string> TMyAudioDeviceMonitor::GetWaveInDeviceList()
{
    const std::lock_guard guard(FLock);
    return FIn.Names;
}

std::vector<std::string> TMyAudioDeviceMonitor::GetWaveOutDeviceList()
{
    const std::lock_guard guard(FLock);
    return FOut.Names;
}

bool TMyAudioDeviceMonitor::ReadSide(TAudioSide side)
{
    TSide next;
    // The backend is asked before the lock is taken, so a slow answer does not hold up readers of
    // the lists.
    const std::vector<TAudioDevice> devices = FBackend.Devices(side);
    for (size_t index = 0; index < devices.size(); ++index) {
        char position[24];
        std::snprintf(position, sizeof position, "%.2zu:", index);
        next.Names.push_back(devices[index].Name);
        // A default device "USB Mic" at position 1 becomes "01:USB Mic*". Moving the default
        // alters these strings even when the names stay the same.
        next.Internal.push_back(position + devices[index].Name + (devices[index].IsDefault ? "*" : ""));
    }
    const std::lock_guard guard(FLock);
    TSide& current = side == TAudioSide::In ? FIn : FOut;
    const bool changed = next.Internal != current.Internal;
    current = std::move(next);
    return changed;
}

TDeviceSelection::TDeviceSelection(TMyAudioDeviceMonitor& monitor, TAudioSide side, std::string defaultEntry)
    : FMonitor(monitor), FSide(side), FDefaultEntry(std::move(defaultEntry))
{
}

std::vector<std::string> TDeviceSelection::GetDeviceList()
{
    std::vector<std::string> list =
        FSide == TAudioSide::In ? FMonitor.GetWaveInDeviceList() : FMonitor.GetWaveOutDeviceList();
    // An empty list stays empty, without a default entry.
    if (!list.empty() && list.front() != FDefaultEntry)
        list.insert(list.begin(), FDefaultEntry);
    return list;
}

int TDeviceSelection::GetDeviceId(const std::string& name)
{
    if (name == FDefaultEntry)
        return -1;
    const std::vector<std::string> list = GetDeviceList();
    const auto found = std::find(list.begin(), list.end(), name);
    if (found == list.end() || found == list.begin())
        return -1;
    return static_cast<int>(found - list.begin()) - 1;
}

std::string TDeviceSelection::GetDeviceName(int deviceId)
{
    if (deviceId == -1)
        return FDefaultEntry;
    const std::vector<std::string> list = GetDeviceList();
    // Ids below -1 are rejected before the cast. With two devices the list has three entries: id 1
    // reads entry 2, and id 2 gives "".
    if (deviceId < -1 || static_cast<size_t>(deviceId) + 1 >= list.size())
        return {};
    return list[static_cast<size_t>(deviceId) + 1];
}

int TDeviceSelection::DeviceId()
{
    const std::lock_guard guard(FLock);
    return FDeviceId;
}

std::string TDeviceSelection::DeviceName()
{
    const std::lock_guard guard(FLock);
    return FDeviceName;
}

bool TDeviceSelection::SetDeviceId(int deviceId)
{
    // Looked up before locking, so this lock and the monitor's are never held together.
    const std::string name = GetDeviceName(deviceId);
    const std::lock_guard guard(FLock);
    if (deviceId == FDeviceId)
        return false;
    FDeviceId = deviceId;
    FDeviceName = name;
    return true;
}

bool TDeviceSelection::SetDeviceName(const std::string& name)
{
    const int deviceId = GetDeviceId(name);
    const std::lock_guard guard(FLock);
    if (name == FDeviceName)
        return false;
    FDeviceName = name;
    // An unknown name is stored as given with id -1, so changing from the default device to such a
    // name returns false.
    const bool changed = deviceId != FDeviceId;
    FDeviceId = deviceId;
    return changed;
}

} // namespace sonyx
