#pragma once

#include "AudioBackend.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

namespace sonyx {

// An audio system without sound hardware, for tests and benchmarks: capture
// reads a source in real time (20 ms per frame) or takes frames handed in, and
// playback keeps every written frame with the time it arrived.
class FakeAudioBackend : public AudioBackend
{
public:
    // Fills the next capture frame.
    using TSource = std::function<void(std::span<int16_t> frame)>;

    struct TPlayedFrame
    {
        std::chrono::steady_clock::time_point At;
        std::vector<int16_t> Samples;
    };

    static TSource Tone(double frequency, int amplitude);
    // A 16-bit mono 48 kHz WAV file, repeated; throws when the file is not one.
    static TSource WavFile(const std::filesystem::path& path);

    FakeAudioBackend();
    ~FakeAudioBackend() override;

    void SetNotifications(TDevicesChanged devicesChanged, TVolumeChanged volumeChanged) override;
    std::vector<TAudioDevice> Devices(TAudioSide side) override;
    std::optional<double> DefaultVolume(TAudioSide side) override;
    void SetDefaultVolume(TAudioSide side, double scalar) override;
    std::unique_ptr<AudioCaptureStream> OpenCapture(int deviceId, TFrameHandler onFrame) override;
    std::unique_ptr<AudioPlaybackStream> OpenPlayback(int deviceId) override;

    // Changes as the system would make them; each notifies like the real one.
    void SetDevices(TAudioSide side, std::vector<TAudioDevice> devices);
    void ChangeVolumeElsewhere(TAudioSide side, double scalar);

    // Paced capture from the source while a capture stream is open; none stops pacing.
    void SetCaptureSource(TSource source);
    // Hands one frame to the open capture stream now; false when none is open.
    bool DeliverCaptureFrame(std::span<const int16_t> frame);

    bool IsCaptureOpen();
    int CaptureOpenCount();
    int PlaybackOpenCount();
    std::vector<TPlayedFrame> PlayedFrames();
    // Waits until at least `count` frames were played; false at the timeout.
    bool WaitForPlayed(size_t count, std::chrono::milliseconds timeout);

private:
    class TCapture;
    class TPlayback;

    void CaptureClosed(TCapture* capture);
    void Played(std::span<const int16_t> samples);

    std::mutex FLock;
    std::condition_variable FPlayedChanged;
    TDevicesChanged FDevicesChanged;
    TVolumeChanged FVolumeChanged;
    std::map<TAudioSide, std::vector<TAudioDevice>> FDevices;
    std::map<TAudioSide, double> FVolumes;
    TSource FSource;
    TCapture* FCapture = nullptr;
    int FCaptureOpenCount = 0;
    int FPlaybackOpenCount = 0;
    std::vector<TPlayedFrame> FPlayed;
};

} // namespace sonyx
