#pragma once

#include "AudioBackend.h"

#include <mutex>

struct pa_context;
struct pa_threaded_mainloop;

namespace sonyx {

// The system's audio through PulseAudio's threaded main loop. Device lists,
// default devices and their volumes are kept in a snapshot that the server's
// change events refresh, so reading them never waits for the server.
// Without a server the lists are empty and nothing can be opened.
class PulseAudioBackend : public AudioBackend
{
public:
    PulseAudioBackend();
    ~PulseAudioBackend() override;

    void SetNotifications(TDevicesChanged devicesChanged, TVolumeChanged volumeChanged) override;
    std::vector<TAudioDevice> Devices(TAudioSide side) override;
    std::optional<double> DefaultVolume(TAudioSide side) override;
    void SetDefaultVolume(TAudioSide side, double scalar) override;
    std::unique_ptr<AudioCaptureStream> OpenCapture(int deviceId, TFrameHandler onFrame) override;
    std::unique_ptr<AudioPlaybackStream> OpenPlayback(int deviceId) override;

    struct TServerDevice
    {
        std::string Name;        // the server's name, used to open it
        std::string Description; // what users see
        uint8_t Channels = 1;
        uint32_t Volume = 0; // average, PA_VOLUME_NORM is 100 %
    };
    struct TSnapshot
    {
        std::string DefaultSink;
        std::string DefaultSource;
        std::vector<TServerDevice> Sinks;
        std::vector<TServerDevice> Sources;
    };

private:
    class TStream;
    class TCaptureStream;
    class TPlaybackStream;
    struct TRefresh;

    void Refresh();
    void Commit(TSnapshot next);
    // The server's name of a device id; empty for the default device or an unknown id.
    std::optional<std::string> DeviceName(TAudioSide side, int deviceId);

    pa_threaded_mainloop* FMainLoop = nullptr;
    pa_context* FContext = nullptr;
    bool FReady = false;
    // Guarded by the main loop's lock.
    std::unique_ptr<TRefresh> FRefresh;
    bool FRefreshing = false;
    bool FRefreshAgain = false;

    std::mutex FLock;
    TSnapshot FSnapshot;
    TDevicesChanged FDevicesChanged;
    TVolumeChanged FVolumeChanged;
};

} // namespace sonyx
