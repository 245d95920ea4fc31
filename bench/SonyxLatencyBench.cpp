// Mouth-to-ear latency of Sonyx: a host's fake microphone to a listener's fake
// speaker through the cast test server, which delays each frame by 0 to N ms
// (in order, as TCP would). Reports the median and 99th percentile per frame and
// the deepest delay queue. Target: median under 80 ms, no growing queue.
#include "CastServerProcess.h"
#include "ClientMain.h"
#include "FakeAudioBackend.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

using namespace sonyx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t FramesPerRun = 250; // 5 s of voice

double Milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!condition() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

void BM_MouthToEar(benchmark::State& state)
{
    const int jitter = static_cast<int>(state.range(0));
    for (auto _ : state) {
        TCastServerProcess server({"--jitter-ms", std::to_string(jitter)});
        FakeAudioBackend speakerAudio;
        FakeAudioBackend listenerAudio;
        TClientMain speaker(speakerAudio);
        TClientMain listener(listenerAudio);
        listener.Connect("127.0.0.1", server.Port(), "room", "listener", TUserType::User, false);
        speaker.Connect("127.0.0.1", server.Port(), "room", "speaker", TUserType::Host, false);
        if (!WaitFor([&] { return speaker.IsRegistered() && listener.IsRegistered(); }))
            return state.SkipWithError("the clients did not register");

        // Each captured frame's time; without voice detection every frame is sent, so the
        // listener's n-th played frame is the n-th captured one.
        std::mutex lock;
        std::vector<Clock::time_point> captured;
        const FakeAudioBackend::TSource tone = FakeAudioBackend::Tone(440, 8000);
        speakerAudio.SetCaptureSource([&](std::span<int16_t> frame) {
            {
                const std::lock_guard guard(lock);
                if (captured.size() >= FramesPerRun)
                    return std::fill(frame.begin(), frame.end(), int16_t{0});
                captured.push_back(Clock::now());
            }
            tone(frame);
        });
        if (!listenerAudio.WaitForPlayed(FramesPerRun, std::chrono::seconds(30)))
            return state.SkipWithError("frames were lost");
        speakerAudio.SetCaptureSource(nullptr);
        server.Command("stats");
        const std::string stats = server.ReadLine();

        const auto played = listenerAudio.PlayedFrames();
        std::vector<double> latencies;
        for (size_t i = 0; i < FramesPerRun; ++i)
            latencies.push_back(Milliseconds(played[i].At - captured[i]));
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
        state.counters["max_queue"] = std::stod(stats.substr(stats.find("maxqueue=") + 9));
    }
}

} // namespace

BENCHMARK(BM_MouthToEar)->Arg(0)->Arg(20)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
