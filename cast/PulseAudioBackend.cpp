/*
 * Mirrors a PulseAudio server's sinks and sources in a snapshot and opens 16-bit mono streams on
 * them. A server event leads to Refresh, whose three replies fill a TRefresh; the last reply
 * passes the result to Commit, which replaces the snapshot and notifies. The main loop's lock
 * covers libpulse objects and the refresh state, while FLock covers the snapshot and the
 * callbacks. Commit takes FLock with the loop's lock held, so no thread may wait for the loop's
 * lock while holding FLock. Streams refer to the backend and must be destroyed before it.
 */
#include "PulseAudioBackend.h"

#include "AudioFrame.h"
#include "MyDebug.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

namespace sonyx {

namespace {

constexpr size_t FrameBytes = audio::FrameSamples * sizeof(int16_t);
// The playback queue holds at most 15 frames; it starts playing after two.
constexpr uint32_t PlaybackQueueFrames = 15;
constexpr uint32_t PlaybackStartFrames = 2;

// Takes the main loop's lock unless the caller is the main loop's own thread.
class TMainLoopLock
{
public:
    // libpulse runs its callbacks with the lock held and forbids locking from the loop's thread,
    // so FLocked is settled first and the destructor releases only what this object took.
    explicit TMainLoopLock(pa_threaded_mainloop* mainLoop)
        : FMainLoop(mainLoop), FLocked(!pa_threaded_mainloop_in_thread(mainLoop))
    {
        if (FLocked)
            pa_threaded_mainloop_lock(FMainLoop);
    }
    ~TMainLoopLock()
    {
        if (FLocked)
            pa_threaded_mainloop_unlock(FMainLoop);
    }
    TMainLoopLock(const TMainLoopLock&) = delete;
    TMainLoopLock& operator=(const TMainLoopLock&) = delete;
    // When true, the caller must not wait: pa_threaded_mainloop_wait would block the very thread
    // that has to deliver the awaited event.
    bool OwnThread() const { return !FLocked; }

private:
    pa_threaded_mainloop* FMainLoop;
    bool FLocked;
};

void SignalMainLoop(void* mainLoop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainLoop), 0);
}

// Order counts, because a device id is a position in the list. Volume and channel count are left
// out, so a mere volume change is not taken for a device change.
bool SameDevices(const std::vector<PulseAudioBackend::TServerDevice>& a,
                 const std::vector<PulseAudioBackend::TServerDevice>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Name == y.Name && x.Description == y.Description;
    });
}

// Gives no value when the name is not listed, which also covers an empty list.
std::optional<uint32_t> VolumeOf(const std::vector<PulseAudioBackend::TServerDevice>& devices,
                                 const std::string& name)
{
    for (const auto& device : devices)
        if (device.Name == name)
            return device.Volume;
    return std::nullopt;
}

} // namespace

// One stream of the server, connected on creation and disconnected on destruction.
class PulseAudioBackend::TStream
{
public:
    // Must run with the main loop locked, as OpenCapture and OpenPlayback do. A failed
    // pa_stream_new leaves FStream null, which Connect turns into a failure and the destructor
    // skips.
    TStream(PulseAudioBackend& owner, const char* name) : FOwner(owner)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, audio::SampleRate, 1};
        FStream = pa_stream_new(owner.FContext, name, &spec, nullptr);
        if (FStream)
            pa_stream_set_state_callback(
                FStream, [](pa_stream*, void* mainLoop) { SignalMainLoop(mainLoop); }, owner.FMainLoop);
    }
    virtual ~TStream()
    {
        if (!FStream)
            return;
        // When opening fails, the caller still holds this lock; that works because the threaded
        // main loop's lock is recursive.
        const TMainLoopLock lock(FOwner.FMainLoop);
        pa_stream_set_state_callback(FStream, nullptr, nullptr);
        pa_stream_set_read_callback(FStream, nullptr, nullptr);
        pa_stream_disconnect(FStream);
        pa_stream_unref(FStream);
    }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

protected:
    // Called with the main loop locked after connecting; true once the stream is ready.
    bool WaitReady(int connectResult)
    {
        if (connectResult < 0)
            return false;
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(FStream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            // The wait releases the lock while it sleeps, and the state callback wakes it. Other
            // signals on the same loop wake it too, so the state is read again each time.
            pa_threaded_mainloop_wait(FOwner.FMainLoop);
        }
    }

    PulseAudioBackend& FOwner;
    pa_stream* FStream = nullptr;
};

class PulseAudioBackend::TCaptureStream : public AudioCaptureStream, public TStream
{
public:
    TCaptureStream(PulseAudioBackend& owner, TFrameHandler onFrame)
        : TStream(owner, "Sonyx capture"), FOnFrame(std::move(onFrame))
    {
    }
    // No device name means a null pointer, with which the server picks its default source. The
    // read callback is set before connecting, so data is handled from the first fragment on.
    bool Connect(const std::optional<std::string>& device)
    {
        if (!FStream)
            return false;
        pa_stream_set_read_callback(
            FStream, [](pa_stream*, size_t, void* self) { static_cast<TCaptureStream*>(self)->Read(); },
            this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        // Together with PA_STREAM_ADJUST_LATENCY this asks for data in pieces of about one frame,
        // instead of large and late ones. The server may still deliver other sizes, which Read
        // evens out.
        attributes.fragsize = FrameBytes;
        return WaitReady(pa_stream_connect_record(FStream, device ? device->c_str() : nullptr, &attributes,
                                                  PA_STREAM_ADJUST_LATENCY));
    }

private:
    // Gathers what the server has into FPending and passes on whole frames, keeping the rest for
    // the next call. With 960-sample frames, 2000 pending samples make two frames and leave 80. It
    // runs on the loop's thread with its lock held, so a slow FOnFrame holds up all other work of
    // that loop. The span points into FPending and is valid only during the call.
    void Read()
    {
        // An error is reported as the largest size_t and passes this test; the failing peek below
        // then ends the loop.
        while (pa_stream_readable_size(FStream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(FStream, &data, &bytes) < 0 || bytes == 0)
                return;
            const size_t samples = bytes / sizeof(int16_t);
            if (data) {
                const auto* first = static_cast<const int16_t*>(data);
                FPending.insert(FPending.end(), first, first + samples);
            } else {
                // A null pointer with a size marks missing data. Silence of the same length keeps
                // later samples at their right time, and the fragment must still be dropped.
                FPending.insert(FPending.end(), samples, 0); // a hole in the recording
            }
            pa_stream_drop(FStream);
        }
        size_t at = 0;
        for (; FPending.size() - at >= audio::FrameSamples; at += audio::FrameSamples)
            FOnFrame(std::span<int16_t>(FPending.data() + at, audio::FrameSamples));
        FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(at));
    }

    TFrameHandler FOnFrame;
    std::vector<int16_t> FPending;
};

class PulseAudioBackend::TPlaybackStream : public AudioPlaybackStream, public TStream
{
public:
    explicit TPlaybackStream(PulseAudioBackend& owner) : TStream(owner, "Sonyx playout") {}
    bool Connect(const std::optional<std::string>& device)
    {
        if (!FStream)
            return false;
        pa_buffer_attr attributes{};
        // With 960-sample frames of 1920 bytes, the queue holds 28800 bytes, or 300 ms at 48 kHz,
        // and playing starts at 3840 bytes, or 40 ms.
        attributes.maxlength = PlaybackQueueFrames * FrameBytes;
        attributes.tlength = PlaybackQueueFrames * FrameBytes;
        attributes.prebuf = PlaybackStartFrames * FrameBytes;
        attributes.minreq = static_cast<uint32_t>(-1);
        return WaitReady(pa_stream_connect_playback(FStream, device ? device->c_str() : nullptr, &attributes,
                                                    PA_STREAM_ADJUST_LATENCY, nullptr, nullptr));
    }
    // Takes the samples whole or not at all: when the queue lacks room it returns false at once
    // instead of waiting, so a late reader cannot stall the caller. Without a free callback,
    // pa_stream_write copies the data, and the caller may reuse its buffer.
    bool Write(std::span<const int16_t> samples) override
    {
        const TMainLoopLock lock(FOwner.FMainLoop);
        const size_t bytes = samples.size_bytes();
        // On an error the size is the largest size_t, which passes this test, and the write itself
        // then fails.
        if (pa_stream_writable_size(FStream) < bytes)
            return false;
        return pa_stream_write(FStream, samples.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0;
    }
};

// Blocks until the server answers or the connection fails, then until the first snapshot is in, so
// the lists can be read right after construction. No notifications can be set yet, so this first
// commit calls nobody.
PulseAudioBackend::PulseAudioBackend()
{
    FMainLoop = pa_threaded_mainloop_new();
    FContext = pa_context_new(pa_threaded_mainloop_get_api(FMainLoop), "Sonyx");
    pa_context_set_state_callback(
        FContext, [](pa_context*, void* mainLoop) { SignalMainLoop(mainLoop); }, FMainLoop);
    pa_threaded_mainloop_start(FMainLoop);
    const TMainLoopLock lock(FMainLoop);
    if (pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(FContext);
            if (state == PA_CONTEXT_READY) {
                // FReady is written only in this constructor, which is why the open methods read
                // it without a lock.
                FReady = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            pa_threaded_mainloop_wait(FMainLoop);
        }
    }
    if (!FReady) {
        TMyDebug::DebugOutput("[PulseAudioBackend] no audio server", TMyLogLevel::lvError);
        return;
    }
    pa_context_set_subscribe_callback(
        FContext,
        [](pa_context*, pa_subscription_event_type_t, uint32_t, void* self) {
            // The event's kind and index are ignored; whatever changed, the whole state is read
            // again.
            static_cast<PulseAudioBackend*>(self)->Refresh();
        },
        this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    pa_operation_unref(pa_context_subscribe(FContext, mask, nullptr, nullptr));
    Refresh();
    // FRefreshing is cleared by Commit after the snapshot is stored. If an event arrived
    // meanwhile, Commit starts another reading before giving up the lock, and this loop waits for
    // that one as well.
    while (FRefreshing)
        pa_threaded_mainloop_wait(FMainLoop);
}

PulseAudioBackend::~PulseAudioBackend()
{
    {
        const TMainLoopLock lock(FMainLoop);
        pa_context_set_subscribe_callback(FContext, nullptr, nullptr);
        pa_context_set_state_callback(FContext, nullptr, nullptr);
        pa_context_disconnect(FContext);
        pa_context_unref(FContext);
    }
    // Stopping joins the loop's thread, which needs the lock to finish, so the block above must
    // have released it first.
    pa_threaded_mainloop_stop(FMainLoop);
    pa_threaded_mainloop_free(FMainLoop);
}

void PulseAudioBackend::SetNotifications(TDevicesChanged devicesChanged, TVolumeChanged volumeChanged)
{
    const std::lock_guard guard(FLock);
    FDevicesChanged = std::move(devicesChanged);
    FVolumeChanged = std::move(volumeChanged);
}

// The position of an entry is the device id that DeviceName looks up, so an id holds only until a
// refresh changes the list. The default is matched by server name, as descriptions may repeat.
std::vector<TAudioDevice> PulseAudioBackend::Devices(TAudioSide side)
{
    const std::lock_guard guard(FLock);
    const auto& devices = side == TAudioSide::In ? FSnapshot.Sources : FSnapshot.Sinks;
    const std::string& defaultName = side == TAudioSide::In ? FSnapshot.DefaultSource : FSnapshot.DefaultSink;
    std::vector<TAudioDevice> result;
    for (const auto& device : devices)
        result.push_back({device.Description, device.Name == defaultName});
    return result;
}

// Gives 1.0 for 100 %, so a stored 32768 reads as 0.5; amplified devices can exceed 1.0. There is
// no value when the default device is not listed, for example when the default source is a
// monitor, which Refresh leaves out.
std::optional<double> PulseAudioBackend::DefaultVolume(TAudioSide side)
{
    const std::lock_guard guard(FLock);
    const std::optional<uint32_t> volume = side == TAudioSide::In
                                               ? VolumeOf(FSnapshot.Sources, FSnapshot.DefaultSource)
                                               : VolumeOf(FSnapshot.Sinks, FSnapshot.DefaultSink);
    if (!volume)
        return std::nullopt;
    return static_cast<double>(*volume) / PA_VOLUME_NORM;
}

void PulseAudioBackend::SetDefaultVolume(TAudioSide side, double scalar)
{
    std::string name;
    pa_cvolume volume;
    {
        const std::lock_guard guard(FLock);
        auto& devices = side == TAudioSide::In ? FSnapshot.Sources : FSnapshot.Sinks;
        name = side == TAudioSide::In ? FSnapshot.DefaultSource : FSnapshot.DefaultSink;
        const auto device =
            std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.Name == name; });
        // Without a server the snapshot is empty, so the method ends here before it uses the
        // context.
        if (device == devices.end())
            return;
        // The snapshot is changed before the server is asked. When the server later reports the
        // same volume, Commit finds no difference and sends no notification for the client's own
        // change. A scalar of 0.5 becomes 32768.
        device->Volume = static_cast<pa_volume_t>(std::lround(scalar * PA_VOLUME_NORM));
        // Every channel gets the same volume, so a difference between left and right is not kept.
        pa_cvolume_set(&volume, device->Channels, device->Volume);
    }
    const TMainLoopLock lock(FMainLoop);
    const auto done = [](pa_context*, int, void* mainLoop) { SignalMainLoop(mainLoop); };
    pa_operation* operation =
        side == TAudioSide::In
            ? pa_context_set_source_volume_by_name(FContext, name.c_str(), &volume, done, FMainLoop)
            : pa_context_set_sink_volume_by_name(FContext, name.c_str(), &volume, done, FMainLoop);
    if (!operation)
        return;
    // On the loop's thread the request is only queued and the method returns at once;
    // unreferencing the operation does not cancel it. Elsewhere the done callback's signal ends
    // the wait, whether or not the server accepted the volume.
    while (!lock.OwnThread() && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(FMainLoop);
    pa_operation_unref(operation);
}

std::unique_ptr<AudioCaptureStream> PulseAudioBackend::OpenCapture(int deviceId, TFrameHandler onFrame)
{
    const std::optional<std::string> device = DeviceName(TAudioSide::In, deviceId);
    // DeviceName gives no value both for a negative id, which means the default device, and for an
    // unknown one. Only the latter is refused: with three devices, -1 goes on and 5 returns null.
    if (!FReady || (deviceId >= 0 && !device))
        return nullptr;
    const TMainLoopLock lock(FMainLoop);
    auto stream = std::make_unique<TCaptureStream>(*this, std::move(onFrame));
    // Connect waits for the loop's thread, so a notification callback, which runs on that thread,
    // gets null here.
    if (lock.OwnThread() || !stream->Connect(device))
        return nullptr;
    return stream;
}

std::unique_ptr<AudioPlaybackStream> PulseAudioBackend::OpenPlayback(int deviceId)
{
    const std::optional<std::string> device = DeviceName(TAudioSide::Out, deviceId);
    if (!FReady || (deviceId >= 0 && !device))
        return nullptr;
    // DeviceName has released FLock by now, which keeps to the lock order that Commit needs.
    const TMainLoopLock lock(FMainLoop);
    auto stream = std::make_unique<TPlaybackStream>(*this);
    if (lock.OwnThread() || !stream->Connect(device))
        return nullptr;
    return stream;
}

std::optional<std::string> PulseAudioBackend::DeviceName(TAudioSide side, int deviceId)
{
    const std::lock_guard guard(FLock);
    const auto& devices = side == TAudioSide::In ? FSnapshot.Sources : FSnapshot.Sinks;
    if (deviceId < 0 || deviceId >= static_cast<int>(devices.size()))
        return std::nullopt;
    return devices[static_cast<size_t>(deviceId)].Name;
}

// One reading of the server: its defaults and both device lists, committed as a whole.
struct PulseAudioBackend::TRefresh
{
    PulseAudioBackend& Owner;
    TSnapshot Next;
    int Pending = 3;

    // Called once per request, three times in all, on the loop's thread; replies may end in any
    // order.
    void Done()
    {
        if (--Pending > 0)
            return;
        PulseAudioBackend& owner = Owner;
        TSnapshot next = std::move(Next);
        // FRefresh must be empty before Commit runs, or the follow-up Refresh there would only set
        // FRefreshAgain and never start. As this object dies here, owner and next are moved to
        // locals first.
        owner.FRefresh.reset(); // destroys this
        owner.Commit(std::move(next));
    }
    static TServerDevice DeviceOf(const char* name, const char* description, const pa_cvolume& volume)
    {
        // The average stands for all channels: 65536 and 32768 are kept as 49152.
        return {name ? name : "", description ? description : "", volume.channels, pa_cvolume_avg(&volume)};
    }
};

// Needs the main loop's lock. A non-null FRefresh marks a reading under way; any number of events
// during it are folded into one further reading. The replies arrive later on the loop's thread, so
// none can finish the TRefresh while the requests are still being made.
void PulseAudioBackend::Refresh()
{
    if (FRefresh) {
        FRefreshAgain = true;
        return;
    }
    FRefreshing = true;
    FRefresh = std::make_unique<TRefresh>(TRefresh{*this, {}, 3});
    pa_operation_unref(pa_context_get_server_info(
        FContext,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* refresh = static_cast<TRefresh*>(data);
            if (info) {
                refresh->Next.DefaultSink = info->default_sink_name ? info->default_sink_name : "";
                refresh->Next.DefaultSource = info->default_source_name ? info->default_source_name : "";
            }
            refresh->Done();
        },
        FRefresh.get()));
    pa_operation_unref(pa_context_get_sink_info_list(
        FContext,
        [](pa_context*, const pa_sink_info* info, int last, void* data) {
            auto* refresh = static_cast<TRefresh*>(data);
            // The list callback runs once per device and then once with a nonzero last and no
            // info. An error also ends this way, so the count still comes down.
            if (last)
                return refresh->Done();
            refresh->Next.Sinks.push_back(TRefresh::DeviceOf(info->name, info->description, info->volume));
        },
        FRefresh.get()));
    pa_operation_unref(pa_context_get_source_info_list(
        FContext,
        [](pa_context*, const pa_source_info* info, int last, void* data) {
            auto* refresh = static_cast<TRefresh*>(data);
            if (last)
                return refresh->Done();
            // Monitors of playback devices are no microphones.
            if (info->monitor_of_sink == PA_INVALID_INDEX)
                refresh->Next.Sources.push_back(
                    TRefresh::DeviceOf(info->name, info->description, info->volume));
        },
        FRefresh.get()));
}

// Runs on the loop's thread. The comparisons must precede the move into FSnapshot, and the
// callbacks are copied so that they can run without FLock and call Devices or DefaultVolume
// themselves.
void PulseAudioBackend::Commit(TSnapshot next)
{
    bool devicesChanged = false;
    bool inVolumeChanged = false;
    bool outVolumeChanged = false;
    TDevicesChanged notifyDevices;
    TVolumeChanged notifyVolume;
    {
        const std::lock_guard guard(FLock);
        devicesChanged =
            next.DefaultSink != FSnapshot.DefaultSink || next.DefaultSource != FSnapshot.DefaultSource ||
            !SameDevices(next.Sinks, FSnapshot.Sinks) || !SameDevices(next.Sources, FSnapshot.Sources);
        inVolumeChanged = VolumeOf(next.Sources, next.DefaultSource) !=
                          VolumeOf(FSnapshot.Sources, FSnapshot.DefaultSource);
        outVolumeChanged =
            VolumeOf(next.Sinks, next.DefaultSink) != VolumeOf(FSnapshot.Sinks, FSnapshot.DefaultSink);
        FSnapshot = std::move(next);
        notifyDevices = FDevicesChanged;
        notifyVolume = FVolumeChanged;
    }
    FRefreshing = false;
    pa_threaded_mainloop_signal(FMainLoop, 0);
    if (devicesChanged && notifyDevices)
        notifyDevices();
    // A device change stands for the whole commit: volume notifications are left out then, even if
    // the default volume differs too.
    if (!devicesChanged && notifyVolume) {
        if (outVolumeChanged)
            notifyVolume(TAudioSide::Out);
        if (inVolumeChanged)
            notifyVolume(TAudioSide::In);
    }
    if (FRefreshAgain) {
        FRefreshAgain = false;
        Refresh();
    }
}

} // namespace sonyx
