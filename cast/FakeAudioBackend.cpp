/*
 * Stands in for audio hardware, with device lists and volumes held in memory. Sound enters through
 * a capture stream, fed by a timed source or by DeliverCaptureFrame, and leaves through playback
 * streams that append each write to FPlayed. FLock guards this shared state; sources, frame
 * handlers and notifications are called after it is released, so they can call the backend
 * themselves. A stream keeps a reference to the backend, which must therefore outlive it.
 */
#include "FakeAudioBackend.h"

#include "AudioFrame.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <thread>

namespace sonyx {

class FakeAudioBackend::TCapture : public AudioCaptureStream
{
public:
    TCapture(FakeAudioBackend& owner, TFrameHandler onFrame)
        : FOwner(owner), FOnFrame(std::make_shared<TFrameHandler>(std::move(onFrame))),
          FPacer([this](std::stop_token stop) { Pace(stop); })
    {
    }
    ~TCapture() override
    {
        // The pacer is joined before the backend forgets the stream, so it makes no handler call
        // afterwards. This must not run on the pacer thread, which would then join itself.
        FPacer.request_stop();
        FPacer.join();
        FOwner.CaptureClosed(this);
    }
    std::shared_ptr<TFrameHandler> Handler() const { return FOnFrame; }

private:
    void Pace(std::stop_token stop)
    {
        std::vector<int16_t> frame(audio::FrameSamples);
        auto next = std::chrono::steady_clock::now();
        while (!stop.stop_requested()) {
            // Deadlines are added up from the start, 20, 40, 60 ms, so a slow handler delays a
            // frame but the rhythm does not drift.
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
            TSource source;
            {
                const std::lock_guard guard(FOwner.FLock);
                source = FOwner.FSource;
            }
            // With no source the clock runs on without frames; the second check keeps a frame from
            // starting when a stop was requested during the sleep.
            if (!source || stop.stop_requested())
                continue;
            source(frame);
            (*FOnFrame)(frame);
        }
    }

    FakeAudioBackend& FOwner;
    std::shared_ptr<TFrameHandler> FOnFrame;
    std::jthread FPacer;
};

class FakeAudioBackend::TPlayback : public AudioPlaybackStream
{
public:
    explicit TPlayback(FakeAudioBackend& owner) : FOwner(owner) {}
    bool Write(std::span<const int16_t> samples) override
    {
        FOwner.Played(samples);
        return true;
    }

private:
    FakeAudioBackend& FOwner;
};

FakeAudioBackend::TSource FakeAudioBackend::Tone(double frequency, int amplitude)
{
    // The phase lives behind a shared pointer because Pace copies the source for every frame; a
    // phase held by value would start again at 0 each time.
    auto phase = std::make_shared<double>(0.0);
    return [=](std::span<int16_t> frame) {
        // At 48 kHz, a 480 Hz tone gives a step of 2 pi / 100, one period in 100 samples.
        const double step = 2 * std::numbers::pi * frequency / audio::SampleRate;
        for (int16_t& sample : frame) {
            sample = static_cast<int16_t>(std::lround(amplitude * std::sin(*phase)));
            *phase = std::fmod(*phase + step, 2 * std::numbers::pi);
        }
    };
}

FakeAudioBackend::TSource FakeAudioBackend::WavFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto read16 = [&](size_t at) {
        // Low byte first: 34 12 reads as 0x1234. The cast to uint8_t keeps a negative char from
        // setting the high bits.
        return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    const auto read32 = [&](size_t at) { return static_cast<uint32_t>(read16(at) | read16(at + 2) << 16); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(&bytes[8], "WAVE", 4) != 0)
        throw std::runtime_error("not a WAV file: " + path.string());
    bool formatFits = false;
    auto samples = std::make_shared<std::vector<int16_t>>();
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = read32(at + 4);
        const size_t body = at + 8;
        // A chunk longer than the rest of the file ends the walk; what was read before it still
        // counts.
        if (size > bytes.size() - body)
            break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
            formatFits = read16(body) == 1 && read16(body + 2) == 1 &&
                         read32(body + 4) == audio::SampleRate && read16(body + 14) == 16;
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            samples->resize(size / 2);
            for (size_t i = 0; i < samples->size(); ++i)
                (*samples)[i] = static_cast<int16_t>(read16(body + 2 * i));
        }
        // Chunks of odd size carry a pad byte: size 5 at 12 has its body at 20 and the next chunk
        // at 26.
        at = body + size + (size & 1);
    }
    if (!formatFits || samples->empty())
        throw std::runtime_error("not a 16-bit mono 48 kHz WAV file: " + path.string());
    // The file loops: three samples fill a frame of five as 0, 1, 2, 0, 1. The check above rules
    // out an empty list, so the remainder is never taken by zero.
    auto position = std::make_shared<size_t>(0);
    return [=](std::span<int16_t> frame) {
        for (int16_t& sample : frame) {
            sample = (*samples)[*position];
            *position = (*position + 1) % samples->size();
        }
    };
}

FakeAudioBackend::FakeAudioBackend()
{
    FDevices[TAudioSide::In] = {{"Fake Microphone", true}};
    FDevices[TAudioSide::Out] = {{"Fake Speaker", true}};
    FVolumes[TAudioSide::In] = 0.5;
    FVolumes[TAudioSide::Out] = 0.5;
}

FakeAudioBackend::~FakeAudioBackend() = default;

void FakeAudioBackend::SetNotifications(TDevicesChanged devicesChanged, TVolumeChanged volumeChanged)
{
    const std::lock_guard guard(FLock);
    FDevicesChanged = std::move(devicesChanged);
    FVolumeChanged = std::move(volumeChanged);
}

std::vector<TAudioDevice> FakeAudioBackend::Devices(TAudioSide side)
{
    const std::lock_guard guard(FLock);
    return FDevices[side];
}

std::optional<double> FakeAudioBackend::DefaultVolume(TAudioSide side)
{
    const std::lock_guard guard(FLock);
    if (FDevices[side].empty())
        return std::nullopt;
    return FVolumes[side];
}

void FakeAudioBackend::SetDefaultVolume(TAudioSide side, double scalar)
{
    // No notification is sent here, unlike in ChangeVolumeElsewhere.
    const std::lock_guard guard(FLock);
    FVolumes[side] = scalar;
}

std::unique_ptr<AudioCaptureStream> FakeAudioBackend::OpenCapture(int deviceId, TFrameHandler onFrame)
{
    {
        const std::lock_guard guard(FLock);
        // One capture stream at a time. With one device, id 0 opens and 1 gives null; a negative
        // id passes the test too.
        if (FCapture || deviceId >= static_cast<int>(FDevices[TAudioSide::In].size()))
            return nullptr;
        ++FCaptureOpenCount;
    }
    auto capture = std::make_unique<TCapture>(*this, std::move(onFrame));
    const std::lock_guard guard(FLock);
    // A plain pointer: the caller owns the stream, and its destructor clears this through
    // CaptureClosed.
    FCapture = capture.get();
    return capture;
}

std::unique_ptr<AudioPlaybackStream> FakeAudioBackend::OpenPlayback(int deviceId)
{
    const std::lock_guard guard(FLock);
    if (deviceId >= static_cast<int>(FDevices[TAudioSide::Out].size()))
        return nullptr;
    ++FPlaybackOpenCount;
    return std::make_unique<TPlayback>(*this);
}

void FakeAudioBackend::SetDevices(TAudioSide side, std::vector<TAudioDevice> devices)
{
    TDevicesChanged notify;
    {
        const std::lock_guard guard(FLock);
        FDevices[side] = std::move(devices);
        notify = FDevicesChanged;
    }
    if (notify)
        notify();
}

void FakeAudioBackend::ChangeVolumeElsewhere(TAudioSide side, double scalar)
{
    TVolumeChanged notify;
    {
        const std::lock_guard guard(FLock);
        FVolumes[side] = scalar;
        notify = FVolumeChanged;
    }
    if (notify)
        notify(side);
}

void FakeAudioBackend::SetCaptureSource(TSource source)
{
    const std::lock_guard guard(FLock);
    FSource = std::move(source);
}

bool FakeAudioBackend::DeliverCaptureFrame(std::span<const int16_t> frame)
{
    std::shared_ptr<TFrameHandler> handler;
    {
        const std::lock_guard guard(FLock);
        if (!FCapture)
            return false;
        // Holding the shared handler keeps it alive even if the stream is closed during the call.
        handler = FCapture->Handler();
    }
    std::vector<int16_t> copy(frame.begin(), frame.end());
    (*handler)(copy);
    return true;
}

bool FakeAudioBackend::IsCaptureOpen()
{
    const std::lock_guard guard(FLock);
    return FCapture != nullptr;
}

int FakeAudioBackend::CaptureOpenCount()
{
    const std::lock_guard guard(FLock);
    return FCaptureOpenCount;
}

int FakeAudioBackend::PlaybackOpenCount()
{
    const std::lock_guard guard(FLock);
    return FPlaybackOpenCount;
}

std::vector<FakeAudioBackend::TPlayedFrame> FakeAudioBackend::PlayedFrames()
{
    const std::lock_guard guard(FLock);
    return FPlayed;
}

bool FakeAudioBackend::WaitForPlayed(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FLock);
    // Counts all frames recorded so far, not just new ones: after 3 frames, a count of 5 waits for
    // two more. False on timeout.
    return FPlayedChanged.wait_for(lock, timeout, [&] { return FPlayed.size() >= count; });
}

void FakeAudioBackend::CaptureClosed(TCapture* capture)
{
    const std::lock_guard guard(FLock);
    if (FCapture == capture)
        FCapture = nullptr;
}

void FakeAudioBackend::Played(std::span<const int16_t> samples)
{
    {
        const std::lock_guard guard(FLock);
        FPlayed.push_back({std::chrono::steady_clock::now(), {samples.begin(), samples.end()}});
    }
    FPlayedChanged.notify_all();
}

} // namespace sonyx
