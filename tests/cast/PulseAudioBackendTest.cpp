// The PulseAudio backend against a private server with null devices.
#include "PulseAudioBackend.h"
#include "CastTestKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace sonyx;

namespace {

// A private PulseAudio with its own runtime folder, stopped by its pid.
class TPrivatePulseAudio
{
public:
    // The environment is set before the launch because the server and every later pactl inherit it
    // from this process; set afterwards, they would look for a server elsewhere. The variables
    // stay set after the object is gone.
    TPrivatePulseAudio()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array. If it
        // fails, FStarted stays false and the tests are skipped.
        char folder[] = "/tmp/sonyx-pulse-XXXXXX";
        if (!mkdtemp(folder))
            return;
        FFolder = folder;
        setenv("XDG_RUNTIME_DIR", folder, 1);
        setenv("PULSE_RUNTIME_PATH", (FFolder / "pulse").c_str(), 1);
        setenv("PULSE_STATE_PATH", (FFolder / "state").c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + (FFolder / "pulse" / "native").string()).c_str(), 1);
        Run("pulseaudio -n --daemonize --exit-idle-time=-1 -L module-native-protocol-unix -L "
            "module-null-sink "
            "--log-target=stderr 2>/dev/null");
        // Without a readable pid file FPid stays 0, which counts as not started. A pid alone is
        // not enough either: the server must also answer pactl.
        std::ifstream pidFile(FFolder / "pulse" / "pid");
        pidFile >> FPid;
        FStarted = FPid > 0 && WaitUntil([] { return Run("pactl info >/dev/null 2>&1"); });
    }
    ~TPrivatePulseAudio()
    {
        // The check matters: kill with pid 0 would signal the test's own process group.
        if (FPid > 0)
            kill(FPid, SIGTERM);
        // Signal 0 delivers nothing and only tells whether the process exists. The folder is
        // removed after the server has gone or the wait has run out.
        WaitUntil([this] { return FPid <= 0 || kill(FPid, 0) != 0; });
        // The overload with an error code reports a failed removal without throwing, as an
        // exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    bool Started() const { return FStarted; }
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

private:
    std::filesystem::path FFolder;
    pid_t FPid = 0;
    bool FStarted = false;
};

class PulseAudio : public testing::Test
{
protected:
    // A skip here also keeps the test body from running. The sink named null starts as the default
    // at 40%, the value the first test reads back.
    void SetUp() override
    {
        if (!Server.Started())
            GTEST_SKIP() << "a private PulseAudio server could not be started";
        ASSERT_TRUE(TPrivatePulseAudio::Run(
            "pactl load-module module-null-sink sink_name=second "
            "sink_properties=device.description=Second >/dev/null && "
            "pactl load-module module-null-source source_name=mic >/dev/null && "
            "pactl set-default-sink null && pactl set-default-source mic && pactl set-sink-volume null 40%"));
    }

    // googletest builds a new fixture for each test, so each has its own server and sees no
    // default or volume left by another.
    TPrivatePulseAudio Server;
};

// Marks the default device with a star, so one comparison covers name and default: "Second"
// becomes "Second*" once it is the default.
std::vector<std::string> Names(const std::vector<TAudioDevice>& devices)
{
    std::vector<std::string> names;
    for (const TAudioDevice& device : devices)
        names.push_back(device.Name + (device.IsDefault ? "*" : ""));
    return names;
}

} // namespace

TEST_F(PulseAudio, ListsDevicesAndFollowsDefaultAndVolumeChanges)
{
    PulseAudioBackend backend;
    const std::vector<std::string> sinks = Names(backend.Devices(TAudioSide::Out));
    ASSERT_EQ(sinks.size(), 2u);
    EXPECT_TRUE(sinks[0].ends_with("*")) << "the first null sink is the default";
    EXPECT_EQ(sinks[1], "Second");
    const std::vector<std::string> sources = Names(backend.Devices(TAudioSide::In));
    ASSERT_EQ(sources.size(), 1u) << "monitors of playback devices are no microphones";
    EXPECT_TRUE(sources[0].ends_with("*"));

    TRecordedEvents events;
    TClientMain client(backend);
    client.SetEvents(events.Bind());
    EXPECT_EQ(client.GetValueInt(vcSpeakerVolume), 40);

    ASSERT_TRUE(TPrivatePulseAudio::Run("pactl set-default-sink second && pactl set-sink-volume second 65%"));
    ASSERT_TRUE(WaitUntil([&] { return events.Count("outdevices:기본 재생 장치") >= 1; }));
    // The new device and its level are waited for separately, since the volume reported first
    // after the switch need not be 65 yet.
    ASSERT_TRUE(WaitUntil(
        [&] { return !events.Values("outvolume").empty() && events.Values("outvolume").back() == 65; }));
    EXPECT_EQ(Names(backend.Devices(TAudioSide::Out))[1], "Second*");
    EXPECT_EQ(client.GetValueInt(vcSpeakerVolume), 65);

    client.SetValueInt(vcSpeakerVolume, 25);
    // The pipeline's result is grep's, and the space before 25% keeps a reading such as 125% from
    // matching.
    EXPECT_TRUE(TPrivatePulseAudio::Run("pactl get-sink-volume second | grep -q ' 25%'"));
    ASSERT_TRUE(TPrivatePulseAudio::Run("pactl set-sink-volume second 80%"));
    EXPECT_TRUE(WaitUntil([&] { return events.Values("outvolume").back() == 80; }));
}

TEST_F(PulseAudio, StreamsOpenOnTheNullDevices)
{
    PulseAudioBackend backend;
    std::atomic<int> frames = 0;
    auto capture = backend.OpenCapture(-1, [&](std::span<int16_t> frame) {
        // 960 samples are 20 ms at 48 kHz in one channel; frames of another size are not counted,
        // so the wait below would time out on them. The counter is declared before the capture and
        // so outlives it.
        if (frame.size() == 960)
            ++frames;
    });
    ASSERT_NE(capture, nullptr);
    auto playback = backend.OpenPlayback(1);
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(playback->Write(std::vector<int16_t>(960, 1000)));
    EXPECT_TRUE(WaitUntil([&] { return frames >= 5; })) << "the null source delivers 20 ms frames";
    EXPECT_EQ(backend.OpenPlayback(7), nullptr) << "an unknown device id";
}
