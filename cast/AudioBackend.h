#pragma once

#include "MessageManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonyx {

struct TAudioDevice
{
    std::string Name;
    bool IsDefault = false;
};

// An open capture device; closing is destruction.
class AudioCaptureStream
{
public:
    virtual ~AudioCaptureStream() = default;
};

class AudioPlaybackStream
{
public:
    virtual ~AudioPlaybackStream() = default;
    // Queues one frame; false when the device's queue is full and the frame was dropped.
    virtual bool Write(std::span<const int16_t> samples) = 0;
};

// What the library needs of the system's audio: device lists, the default
// devices' volume, and 48 kHz 16-bit mono streams in 960-sample frames.
// A device id is a position in Devices(); -1 is the system's default device.
class AudioBackend
{
public:
    using TFrameHandler = std::function<void(std::span<int16_t> frame)>;
    using TDevicesChanged = std::function<void()>;
    using TVolumeChanged = std::function<void(TAudioSide side)>;

    virtual ~AudioBackend() = default;

    // Set once before use; called on the backend's own thread.
    virtual void SetNotifications(TDevicesChanged devicesChanged, TVolumeChanged volumeChanged) = 0;
    virtual std::vector<TAudioDevice> Devices(TAudioSide side) = 0;
    // The default device's volume as 0.0-1.0; none without a device.
    virtual std::optional<double> DefaultVolume(TAudioSide side) = 0;
    virtual void SetDefaultVolume(TAudioSide side, double scalar) = 0;
    // The frame handler runs on the backend's capture thread. Null when the device cannot be opened.
    virtual std::unique_ptr<AudioCaptureStream> OpenCapture(int deviceId, TFrameHandler onFrame) = 0;
    virtual std::unique_ptr<AudioPlaybackStream> OpenPlayback(int deviceId) = 0;
};

} // namespace sonyx
