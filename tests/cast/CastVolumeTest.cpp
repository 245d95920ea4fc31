// System volumes of the default devices and their relay to the host.
#include "CastTestKit.h"
#include "FakeAudioBackend.h"

#include <gtest/gtest.h>

using namespace sonyx;

namespace {

// Audio and Events stand before Client because members are destroyed in reverse order: the client
// goes first, while the audio system it refers to and the recorder its callbacks write into still
// exist.
struct TVolumeClient
{
    TVolumeClient() : Client(Audio) { Client.SetEvents(Events.Bind()); }
    FakeAudioBackend Audio;
    TRecordedEvents Events;
    TClientMain Client;
};

} // namespace

TEST(CastVolume, WritesAboveOneHundredOrEqualToTheLastValueAreIgnored)
{
    TVolumeClient fixture;
    // 101 is dropped, not clamped: clamping would have moved the fake speaker from its starting
    // 0.5 to 1.0.
    fixture.Client.SetValueInt(vcSpeakerVolume, 101);
    EXPECT_EQ(fixture.Audio.DefaultVolume(TAudioSide::Out), 0.5);
    fixture.Client.SetValueInt(vcSpeakerVolume, 100);
    EXPECT_EQ(fixture.Audio.DefaultVolume(TAudioSide::Out), 1.0);

    // The stored value is what was read or written last, not what the system has now.
    EXPECT_EQ(fixture.Client.GetValueInt(vcMicrophoneVolume), 50);
    // The level moves to 0.2 without the client taking it over. It still holds 50, so writing 50
    // counts as no change and 0.2 stays, while 30 differs and goes through as 0.3.
    fixture.Audio.SetDefaultVolume(TAudioSide::In, 0.2);
    fixture.Client.SetValueInt(vcMicrophoneVolume, 50);
    EXPECT_EQ(fixture.Audio.DefaultVolume(TAudioSide::In), 0.2);
    fixture.Client.SetValueInt(vcMicrophoneVolume, 30);
    EXPECT_EQ(fixture.Audio.DefaultVolume(TAudioSide::In), 0.3);
}

TEST(CastVolume, WithoutAMicrophoneTheVolumeReadsZeroAndIgnoresWrites)
{
    TVolumeClient fixture;
    fixture.Audio.SetDevices(TAudioSide::In, {});
    EXPECT_EQ(fixture.Client.GetValueInt(vcMicrophoneVolume), 0);
    fixture.Client.SetValueInt(vcMicrophoneVolume, 80);
    EXPECT_EQ(fixture.Client.GetValueInt(vcMicrophoneVolume), 0);
}

TEST(CastVolume, ChangesMadeElsewhereReachTheHost)
{
    TVolumeClient fixture;
    // Both levels fall halfway between two percentages, and the half goes to the even one: 12.5
    // becomes 12 and 37.5 becomes 38.
    fixture.Audio.ChangeVolumeElsewhere(TAudioSide::Out, 0.125);
    fixture.Audio.ChangeVolumeElsewhere(TAudioSide::In, 0.375);
    EXPECT_EQ(fixture.Events.Values("outvolume"), std::vector<long>{12});
    EXPECT_EQ(fixture.Events.Values("involume"), std::vector<long>{38});
}

TEST(CastVolume, DefaultDeviceChangeReportsSpeakerThenMicrophoneAndKeepsReporting)
{
    TVolumeClient fixture;
    fixture.Audio.SetDefaultVolume(TAudioSide::Out, 0.7);
    fixture.Audio.SetDevices(TAudioSide::Out, {{"Fake Speaker", false}, {"Headphones", true}});
    // The microphone's report comes last, so once it is there the speaker's is recorded too and
    // the order can be compared.
    ASSERT_TRUE(WaitUntil([&] { return fixture.Events.Count("involume") == 1; }));
    std::vector<std::string> order;
    for (const auto& event : fixture.Events.All())
        if (event.Kind.ends_with("volume"))
            order.push_back(event.Kind + "=" + std::to_string(event.Value));
    EXPECT_EQ(order, (std::vector<std::string>{"outvolume=70", "involume=50"}));

    // The host's volume callbacks survive the change of device.
    fixture.Audio.ChangeVolumeElsewhere(TAudioSide::Out, 0.9);
    EXPECT_EQ(fixture.Events.Values("outvolume").back(), 90);
    EXPECT_EQ(fixture.Client.GetValueInt(vcSpeakerVolume), 90);
}
