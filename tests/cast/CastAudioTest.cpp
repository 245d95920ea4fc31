// Capture, encoding, relay, decoding and playout between two clients in one
// process, with the fake audio backend and the cast test server.
#include "CastServerProcess.h"
#include "CastTestKit.h"
#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

#include <opus/opus.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

using namespace sonyx;
using namespace std::chrono_literals;

namespace {

// The samples must not be empty: zero divided by zero would give NaN, which fails every
// comparison.
double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (const int16_t sample : samples)
        sum += double(sample) * sample;
    return std::sqrt(sum / samples.size());
}

// Zero counts as positive, so pure silence has no changes. A sine changes sign twice per period.
int SignChanges(const std::vector<int16_t>& samples)
{
    int changes = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        changes += (samples[i - 1] < 0) != (samples[i] < 0);
    return changes;
}

class CastAudio : public testing::Test
{
protected:
    // Tests hand over microphone frames right after this, so it does not return successfully
    // before the host's capture is open.
    void SetUp() override
    {
        Listener.Join(Server.Port(), "listener", TUserType::User);
        Speaker.Join(Server.Port(), "speaker", TUserType::Host);
        ASSERT_TRUE(WaitUntil([&] { return Speaker.Audio.IsCaptureOpen(); }));
    }
    // Hands frames to the speaker's microphone, waits until the listener has
    // played `played` frames in all, then a while longer for any that should not come.
    void Speak(const std::vector<std::vector<int16_t>>& frames, size_t played)
    {
        // A failed ASSERT leaves only this function, so callers wrap Speak in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        for (const auto& frame : frames)
            ASSERT_TRUE(Speaker.Audio.DeliverCaptureFrame(frame));
        ASSERT_TRUE(Listener.Audio.WaitForPlayed(played, 30s)) << Listener.Audio.PlayedFrames().size();
        std::this_thread::sleep_for(150ms);
    }
    // Uniform noise from a fixed seed: two calls with the same arguments give identical frames,
    // which lets a test compare two runs. An amplitude of 0 gives pure silence. The amplitude must
    // fit int16_t, since the values are cast without clipping.
    static std::vector<std::vector<int16_t>> Frames(int count, int amplitude)
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> sample(-amplitude, amplitude);
        std::vector<std::vector<int16_t>> frames(count, std::vector<int16_t>(audio::FrameSamples));
        for (auto& frame : frames)
            for (int16_t& value : frame)
                value = static_cast<int16_t>(sample(random));
        return frames;
    }

    // Members are destroyed in reverse order, so both participants are gone before the server they
    // are connected to stops.
    TCastServerProcess Server;
    TParticipant Listener;
    TParticipant Speaker;
};

} // namespace

TEST_F(CastAudio, ToneFromTheHostIsPlayedByTheListenerWithItsLevels)
{
    // Without gain control, noise suppression and reverb removal the tone keeps its loudness.
    for (const int channel : {vcAGC, vcDenoise, vcDereverb})
        Speaker.Client.SetValueBool(channel, false);
    Speaker.Audio.SetCaptureSource(FakeAudioBackend::Tone(440, 8000));
    ASSERT_TRUE(Listener.Audio.WaitForPlayed(50, 30s));
    // Taking the source away lets both level lists come to rest, so that they can be compared for
    // equality below.
    Speaker.Audio.SetCaptureSource(nullptr);

    const auto played = Listener.Audio.PlayedFrames();
    // Frame 40 of at least 50 lies well past the start, where the codec's delay would still lower
    // the loudness.
    const std::vector<int16_t>& late = played[40].Samples;
    ASSERT_EQ(late.size(), size_t(audio::FrameSamples));
    // A sine with a peak of 8000 has an RMS of 8000 / sqrt(2), about 5657. The margin of 800
    // allows for lossy coding.
    EXPECT_NEAR(Rms(late), 8000 / std::sqrt(2.0), 800);
    // Two changes per period over 20 ms give 17.6, so whole counts from 16 to 19 pass.
    EXPECT_NEAR(SignChanges(late), 2 * 440 * 0.02, 2) << "a 440 Hz tone";

    // RMS 5657: round(100 * log10(5657 / 32)) / 3 = 75.
    ASSERT_TRUE(WaitUntil([&] { return Speaker.Levels("in").size() >= 45; }))
        << "frames of level 0 are left out";
    // Entry 40 exists because the wait above asked for at least 45. In numbers, log10(5657 / 32)
    // is about 2.247, which becomes 225 and then 75.
    EXPECT_NEAR(Speaker.Levels("in")[40], 75, 1);
    EXPECT_TRUE(WaitUntil([&] { return Listener.Levels("out") == Speaker.Levels("in"); }))
        << "every frame's level travels with it";
}

TEST_F(CastAudio, VoiceDetectionSendsThreeSilentFramesThenNothingUntilSpeech)
{
    Speaker.Client.SetValueBool(vcVAD, true);
    // Ten silent frames go in and three come out; the pause at the end of Speak would reveal a
    // fourth.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(10, 0), 3));
    const auto silent = Listener.Audio.PlayedFrames();
    ASSERT_EQ(silent.size(), 3u);
    for (const auto& frame : silent)
        EXPECT_LT(Rms(frame.Samples), 50) << "silence is sent as silence";

    // The target counts from the start of the test: the three silent frames plus at least one of
    // speech. How many of the ten speech frames get through is left open.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(10, 12000), 4));
    EXPECT_GT(Listener.Audio.PlayedFrames().size(), 3u) << "speech is sent again";
}

TEST_F(CastAudio, WithoutVoiceDetectionEveryFrameIsSent)
{
    // The same ten silent frames as in the voice detection test, so it is the detection and not
    // the silence that holds frames back.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(10, 0), 10));
    EXPECT_EQ(Listener.Audio.PlayedFrames().size(), 10u);
}

TEST_F(CastAudio, MutedCaptureKeepsTheDeviceButSendsNothing)
{
    Speaker.Client.SetValueBool(vcCaptureMuted, true);
    // With a target of 0 there is no frame to wait for, so the pause in Speak is what gives a
    // wrongly sent frame time to arrive.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(5, 8000), 0));
    EXPECT_TRUE(Speaker.Audio.IsCaptureOpen());
    EXPECT_TRUE(Listener.Audio.PlayedFrames().empty());
    EXPECT_TRUE(Speaker.Levels("in").empty());
    Speaker.Client.SetValueBool(vcCaptureMuted, false);
    // The total is 5 and not 10: frames captured while muted are dropped, not kept and sent after
    // unmuting.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(5, 8000), 5));
    EXPECT_EQ(Listener.Audio.PlayedFrames().size(), 5u);
}

TEST_F(CastAudio, MutedPlayoutDropsPacketsWithoutLevels)
{
    Listener.Client.SetValueBool(vcPlayoutMuted, true);
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(5, 8000), 0));
    EXPECT_TRUE(Listener.Audio.PlayedFrames().empty());
    EXPECT_TRUE(Listener.Levels("out").empty());
}

TEST_F(CastAudio, PlayoutGainAmplifiesWithClipping)
{
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(3, 4000), 3));
    // The baseline is measured after the codec, so the comparison below does not depend on how
    // much loudness coding costs.
    const double plain = Rms(Listener.Audio.PlayedFrames().back().Samples);
    Listener.Client.SetValueInt(vcPlayoutGain, 200);
    // Frames repeats the same noise, so only the gain differs between the two rounds. The total
    // rises from 3 to 6.
    ASSERT_NO_FATAL_FAILURE(Speak(Frames(3, 4000), 6));
    // Accepts a ratio between 1.7 and 2.3, since lossy coding does not reproduce the noise
    // exactly.
    EXPECT_NEAR(Rms(Listener.Audio.PlayedFrames().back().Samples), 2 * plain, 0.3 * plain);
}

TEST_F(CastAudio, OnlyAHostCapturesAndSwitchingTakesEffectAtOnce)
{
    EXPECT_EQ(Listener.Audio.CaptureOpenCount(), 0) << "a listener never opens the microphone";
    Listener.Client.SetUserType(TUserType::Host);
    EXPECT_TRUE(WaitUntil([&] { return Listener.Audio.IsCaptureOpen(); }));
    Speaker.Client.SetUserType(TUserType::User);
    EXPECT_TRUE(WaitUntil([&] { return !Speaker.Audio.IsCaptureOpen(); }));
}

TEST_F(CastAudio, TheLastOfQuickUserTypeSwitchesWinsAndCaptureFollowsIt)
{
    int leftCapturing = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        Listener.Client.SetUserType(TUserType::Host);
        Listener.Client.SetUserType(TUserType::User);
        // There is no wait here: when SetUserType(User) returns, the type must be set and capture
        // closed already. Each failing attempt adds one.
        leftCapturing += Listener.Client.UserType() != TUserType::User || Listener.Audio.IsCaptureOpen();
    }
    EXPECT_EQ(leftCapturing, 0) << "of 200 switches";
    // This wait is meant to time out. It catches a capture start left over from one of the Host
    // switches that would only run after the loop.
    EXPECT_FALSE(WaitUntil([&] { return Listener.Audio.IsCaptureOpen(); }, 300ms)) << "nor later";
    EXPECT_EQ(Listener.Client.UserType(), TUserType::User);
}

TEST_F(CastAudio, DeviceChangeRestartsCaptureAndReportsTheNewList)
{
    Speaker.Audio.SetDevices(TAudioSide::In, {{"USB Headset", true}, {"Fake Microphone", false}});
    // The first opening happened in SetUp, so a count of 2 means one restart. The second condition
    // makes sure the device is open again and was not just opened and lost.
    ASSERT_TRUE(
        WaitUntil([&] { return Speaker.Audio.CaptureOpenCount() == 2 && Speaker.Audio.IsCaptureOpen(); }));
    ASSERT_TRUE(WaitUntil([&] { return Speaker.Events.Count("indevices:기본 녹음 장치") == 1; }));
    for (const auto& event : Speaker.Events.All())
        if (event.Kind.starts_with("indevices:")) {
            // The id -1 belongs to the default entry. Listed devices are numbered from 0, so the
            // default can head the list without shifting their ids.
            EXPECT_EQ(event.Value, -1);
            EXPECT_EQ(event.List,
                      (std::vector<std::string>{"기본 녹음 장치", "USB Headset", "Fake Microphone"}));
        }
    EXPECT_EQ(Speaker.Events.Count("outdevices:기본 재생 장치"), 0u) << "only the changed side is reported";
}

// The parameter is the duration of one Opus packet in milliseconds.
class CastPlayoutOfOpusPacket : public testing::TestWithParam<int>
{
};

TEST_P(CastPlayoutOfOpusPacket, IsPlayedWholeInTwentyMillisecondFrames)
{
    const int milliseconds = GetParam();
    const int samples = audio::SampleRate / 1000 * milliseconds;
    std::vector<int16_t> tone(static_cast<size_t>(samples));
    FakeAudioBackend::Tone(440, 8000)(tone);
    int error = OPUS_OK;
    // The deleter frees the encoder on every way out, including a failed ASSERT.
    const std::unique_ptr<OpusEncoder, void (*)(OpusEncoder*)> encoder(
        opus_encoder_create(audio::SampleRate, 1, OPUS_APPLICATION_AUDIO, &error), opus_encoder_destroy);
    ASSERT_EQ(error, OPUS_OK);
    std::vector<uint8_t> packet(8 * audio::MaxPacketBytes);
    const opus_int32 size = opus_encode(encoder.get(), tone.data(), samples, packet.data(),
                                        static_cast<opus_int32>(packet.size()));
    // opus_encode returns a byte count or a negative error code, so this must hold before the size
    // is used for the resize.
    ASSERT_GT(size, 0);
    packet.resize(static_cast<size_t>(size));
    // Makes sure the packet itself holds the full duration, so that a short result below can only
    // come from playout.
    ASSERT_EQ(opus_packet_get_nb_samples(packet.data(), size, audio::SampleRate), samples);

    FakeAudioBackend audio;
    TMyAudioMessageManager messages;
    TMyAudioDeviceMonitor monitor(audio, messages);
    // The output is built on the three objects above and is declared after them, so it is
    // destroyed first.
    TMyAudioOutput output(audio, monitor, messages);
    std::vector<uint8_t> levels;
    output.SetOnAudioOutput([&](uint8_t level) { levels.push_back(level); });
    output.SetActive(true);
    // The 42 is the level that must come back through the callback exactly once, however many
    // frames the packet is split into.
    output.AddEncodedData(packet, {0, 42, true});

    // Nothing is waited for, so every frame must have reached the backend by the time
    // AddEncodedData returns.
    const auto played = audio.PlayedFrames();
    // A packet of 120 ms must give 6 frames, one of 20 ms a single frame.
    ASSERT_EQ(played.size(), static_cast<size_t>(milliseconds / 20));
    std::vector<int16_t> pcm;
    for (const auto& frame : played) {
        EXPECT_EQ(frame.Samples.size(), static_cast<size_t>(audio::FrameSamples));
        pcm.insert(pcm.end(), frame.Samples.begin(), frame.Samples.end());
    }
    opus_int32 lookahead = 0;
    opus_encoder_ctl(encoder.get(), OPUS_GET_LOOKAHEAD(&lookahead));
    // The first samples are the encoder's lookahead and carry little of the tone. Left in, they
    // would pull the RMS down, most of all for the 20 ms packet.
    pcm.erase(pcm.begin(), pcm.begin() + lookahead);
    EXPECT_NEAR(Rms(pcm), 8000 / std::sqrt(2.0), 800) << "the tone comes out after the codec's delay";
    EXPECT_EQ(levels, std::vector<uint8_t>{42}) << "one level for the packet";
}

// An Opus packet longer than 60 ms always holds several codec frames, so the last three values
// also cover packets of that form.
INSTANTIATE_TEST_SUITE_P(Milliseconds, CastPlayoutOfOpusPacket, testing::Values(20, 60, 80, 100, 120));

TEST(CastDevices, SelectionByIdStoresTheNameOnBothSides)
{
    FakeAudioBackend audio;
    audio.SetDevices(TAudioSide::In, {{"Mic A", true}, {"Mic B", false}});
    audio.SetDevices(TAudioSide::Out, {{"Speaker A", true}, {"Speaker B", false}});
    TClientMain client(audio);
    // Ids count from 0 in list order, so 1 selects the second microphone.
    client.AudioInput().SetDeviceId(1);
    client.AudioOutput().SetDeviceId(0);
    EXPECT_EQ(client.AudioInput().Device().DeviceName(), "Mic B");
    EXPECT_EQ(client.AudioOutput().Device().DeviceName(), "Speaker A");

    client.AudioInput().SetDeviceName("기본 녹음 장치");
    EXPECT_EQ(client.AudioInput().Device().DeviceId(), -1);
    client.AudioOutput().SetDeviceName("Speaker B");
    EXPECT_EQ(client.AudioOutput().Device().DeviceId(), 1);
    // An unknown name falls back to the default device, -1, and does not keep the earlier choice
    // of Speaker B.
    client.AudioOutput().SetDeviceName("No such speaker");
    EXPECT_EQ(client.AudioOutput().Device().DeviceId(), -1);
}

TEST(CastValues, ChannelsStartAtTheirDefaultsAndUnknownOnesAreIgnored)
{
    FakeAudioBackend audio;
    TClientMain client(audio);
    // Channel 999 stands for one that does not exist and reads as false here and as 0 below.
    const std::vector<std::pair<int, bool>> bools{
        {vcEcho, false}, {vcAGC, true},           {vcDenoise, true},       {vcDereverb, true},
        {vcVAD, false},  {vcCaptureMuted, false}, {vcPlayoutMuted, false}, {999, false}};
    for (const auto& [channel, value] : bools)
        EXPECT_EQ(client.GetValueBool(channel), value) << channel;
    const std::vector<std::pair<int, int>> ints{
        {vcAGCLevel, 24000},  {vcDenoiseLevel, -40}, {vcBitrate, 64000},       {vcCaptureGain, 100},
        {vcPlayoutGain, 100}, {vcSpeakerVolume, 50}, {vcMicrophoneVolume, 50}, {999, 0}};
    for (const auto& [channel, value] : ints)
        EXPECT_EQ(client.GetValueInt(channel), value) << channel;

    // Writing to an unknown channel must not create it: the reads below still give false and 0,
    // while the known channels take their new values.
    client.SetValueBool(999, true);
    client.SetValueInt(999, 5);
    client.SetValueInt(vcBitrate, 32000);
    client.SetValueBool(vcVAD, true);
    EXPECT_FALSE(client.GetValueBool(999));
    EXPECT_EQ(client.GetValueInt(999), 0);
    EXPECT_EQ(client.GetValueInt(vcBitrate), 32000);
    EXPECT_TRUE(client.GetValueBool(vcVAD));
}

TEST(FakeAudioBackend, WavFileIsReadAsItsSamples)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "sonyx-test-tone.wav";
    const std::vector<int16_t> samples{1, -2, 300, -32768, 32767};
    {
        // The inner scope closes and flushes the file before it is read back.
        std::ofstream file(path, std::ios::binary);
        const auto put32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
        const auto put16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
        file.write("RIFF", 4);
        // The RIFF size counts what follows this field: 36 bytes of headers and 10 bytes of
        // samples.
        put32(36 + 10);
        file.write("WAVEfmt ", 8);
        // A 16-byte format chunk follows: PCM, one channel, 48000 samples per second, 96000 bytes
        // per second, 2 bytes per sample block and 16 bits per sample.
        put32(16);
        put16(1);
        put16(1);
        put32(48000);
        put32(96000);
        put16(2);
        put16(16);
        file.write("data", 4);
        put32(10);
        file.write(reinterpret_cast<const char*>(samples.data()), 10);
    }
    const FakeAudioBackend::TSource source = FakeAudioBackend::WavFile(path);
    // Seven samples are asked of a file with five, so the read has to wrap round to the first two.
    std::vector<int16_t> frame(7);
    source(frame);
    EXPECT_EQ(frame, (std::vector<int16_t>{1, -2, 300, -32768, 32767, 1, -2})) << "the file repeats";
    std::filesystem::remove(path);
    // A missing file must be reported when the source is made, not when the first frame is read.
    EXPECT_THROW(FakeAudioBackend::WavFile(path), std::runtime_error);
}
