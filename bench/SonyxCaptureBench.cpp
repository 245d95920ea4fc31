// One 20 ms capture frame through Sonyx's capture chain (Speex preprocessing with
// the library's defaults, level, Opus at 64 kbit/s) beside the bare speexdsp and
// libopus calls on the same frames. Target: the chain within 1.1 times the baseline.
#include "AudioDeviceMonitor.h"
#include "AudioInput.h"
#include "FakeAudioBackend.h"
#include "MessageManager.h"

#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace sonyx;

namespace {

// A second of voice-like input: two tones and noise.
const std::vector<std::vector<int16_t>>& Frames()
{
    // Built once, on the first call, from a fixed seed, so both benchmarks read identical samples
    // and their times can be compared. 50 frames of 20 ms make the second.
    static const auto frames = [] {
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0, 600);
        std::vector<std::vector<int16_t>> result(50, std::vector<int16_t>(audio::FrameSamples));
        int n = 0;
        for (auto& frame : result)
            for (int16_t& sample : frame) {
                // The sample count runs on across frames, so the tones have no phase jump at a
                // frame edge. Both frequencies are whole numbers of hertz, so going from the last
                // frame back to the first keeps the phase too.
                const double t = double(n++) / audio::SampleRate;
                // The tones peak at 7500 at most; with a noise deviation of 600, reaching the
                // 16-bit limit of 32767 would take over 42 deviations, so the cast has ample room.
                sample = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 220 * t) +
                                              2500 * std::sin(2 * M_PI * 1330 * t) + noise(random));
            }
        return result;
    }();
    return frames;
}

void BM_RawSpeexOpus(benchmark::State& state)
{
    SpeexPreprocessState* preprocessor = speex_preprocess_state_init(audio::FrameSamples, audio::SampleRate);
    int on = 1;
    int denoise = -40;
    // The control call takes an untyped pointer, so the variable's type must be the one the
    // request reads: float for this level, int for the others.
    float agcLevel = 24000;
    int probStart = 60;
    int probContinue = 30;
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DEREVERB, &on);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_AGC_LEVEL, &agcLevel);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &denoise);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_PROB_START, &probStart);
    speex_preprocess_ctl(preprocessor, SPEEX_PREPROCESS_SET_PROB_CONTINUE, &probContinue);
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(audio::SampleRate, 1, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(64000));
    std::vector<int16_t> frame(audio::FrameSamples);
    std::vector<uint8_t> packet(audio::MaxPacketBytes);
    size_t at = 0;
    for (auto _ : state) {
        // The preprocessor rewrites the samples in place, so each pass works on a copy and the
        // shared frames stay as generated. The sizes match, so the assignment reuses the buffer.
        frame = Frames()[at++ % Frames().size()];
        speex_preprocess_run(preprocessor, frame.data());
        benchmark::DoNotOptimize(
            opus_encode(encoder, frame.data(), audio::FrameSamples, packet.data(), int(packet.size())));
    }
    opus_encoder_destroy(encoder);
    speex_preprocess_state_destroy(preprocessor);
}

void BM_CapturePipeline(benchmark::State& state)
{
    FakeAudioBackend backend;
    TMyAudioMessageManager messages;
    TMyAudioDeviceMonitor monitor(backend, messages);
    asio::io_context timers;
    TMyAudioInput input(backend, monitor, messages, timers);
    size_t bytes = 0;
    input.SetOnAudioEncode(
        [&](std::span<const uint8_t> packet, const TAudioDataParam&) { bytes += packet.size(); });
    // Set-up and activation stay outside the loop, so only the delivery of frames is timed.
    input.SetActive(true);
    size_t at = 0;
    for (auto _ : state)
        backend.DeliverCaptureFrame(Frames()[at++ % Frames().size()]);
    benchmark::DoNotOptimize(bytes);
    input.SetActive(false);
}

// Runs the benchmarks and prints how the measured one compares with its baseline.
class TSonyxRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The function name leaves out suffixes such as the minimum time, so the plain name finds
        // the entry. A later run of the same function overwrites the earlier one.
        for (const Run& run : runs)
            Times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

inline int RunWithRatio(int argc, char** argv, const std::string& measured, const std::string& baseline,
                        double limit)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TSonyxRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark filter can leave either one out; without this check the lookup would insert a
    // zero and the ratio would mean nothing.
    if (reporter.Times.count(measured) && reporter.Times.count(baseline)) {
        // Both times must be in the same unit, as registered below. For example, 105 against 100
        // gives 1.050 and "within" for a limit of 1.1, while 120 gives 1.200 and "OVER".
        const double ratio = reporter.Times[measured] / reporter.Times[baseline];
        std::printf("%s / %s = %.3f (limit %.2f): %s\n", measured.c_str(), baseline.c_str(), ratio, limit,
                    ratio <= limit ? "within" : "OVER");
    }
    // The verdict is only printed; the exit code is 0 on either side of the limit.
    return 0;
}

} // namespace

BENCHMARK(BM_RawSpeexOpus)->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(BM_CapturePipeline)->Unit(benchmark::kMicrosecond)->MinTime(2);

int main(int argc, char** argv)
{
    // These strings must equal the registered function names, or no ratio is printed.
    return RunWithRatio(argc, argv, "BM_CapturePipeline", "BM_RawSpeexOpus", 1.1);
}
