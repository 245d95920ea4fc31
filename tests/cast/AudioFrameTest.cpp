/*
 * Checks frame level, gain and volume conversion against fixed numbers. Level cases feed a signal
 * of constant magnitude, so its RMS is known exactly and only the level formula is under test.
 * Gain cases amplify a copy in place and compare every sample, clipped ones included.
 */
#include "AudioFrame.h"
#include "AudioMixerControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace sonyx;

namespace {

// A square wave of ±amplitude has the RMS `amplitude`.
std::vector<int16_t> SquareFrame(int amplitude)
{
    std::vector<int16_t> frame(audio::FrameSamples);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<int16_t>(i % 2 ? -amplitude : amplitude);
    return frame;
}

struct TLevelCase
{
    int Rms;
    int Level;
};

class FrameLevelOf : public testing::TestWithParam<TLevelCase>
{
};

} // namespace

TEST_P(FrameLevelOf, SquareWave)
{
    const std::vector<int16_t> frame = SquareFrame(GetParam().Rms);
    EXPECT_EQ(FrameLevel(frame), GetParam().Level);
}

// 100 * log10(R / 32) rounded, then divided by 3 without remainder.
INSTANTIATE_TEST_SUITE_P(Formula, FrameLevelOf,
                         testing::Values(TLevelCase{0, 0}, TLevelCase{31, 0}, TLevelCase{32, 0},
                                         TLevelCase{320, 33}, TLevelCase{1000, 49}, TLevelCase{32767, 100}));

TEST(FrameLevel, FullScaleIsOneHundred)
{
    // The RMS is 32768, so 100 * log10(1024) rounds to 301, and 301 / 3 gives exactly 100.
    std::vector<int16_t> frame(audio::FrameSamples, -32768);
    EXPECT_EQ(FrameLevel(frame), 100);
}

TEST(AmplifyFrame, GainAboveOneHundredScalesAndClips)
{
    struct TCase
    {
        int Percent;
        std::vector<int16_t> In;
        std::vector<int16_t> Out;
    };
    // Fractions are cut toward zero: -1001 at 150 percent is -1501.5 and becomes -1501. A gain of
    // 50 leaves the samples as they are, so gain never attenuates here.
    const std::vector<TCase> cases{
        {200, {1000, -1000, 20000, -20000}, {2000, -2000, 32767, -32768}},
        {150, {1000, -1001, 30000}, {1500, -1501, 32767}},
        {100, {1000, -32768}, {1000, -32768}},
        {50, {1000, -1000}, {1000, -1000}},
    };
    for (const TCase& c : cases) {
        std::vector<int16_t> samples = c.In;
        AmplifyFrame(samples, c.Percent);
        EXPECT_EQ(samples, c.Out) << "gain " << c.Percent;
    }
}

TEST(AudioMixerControls, ScalarsRoundHalvesToEven)
{
    // 12.5 and 37.5 are exact ties that go to 12 and 38; rounding halves up would give 13 for the
    // first.
    EXPECT_EQ(TAudioMixerControls::ScalarToVolume(0.125), 12u);
    EXPECT_EQ(TAudioMixerControls::ScalarToVolume(0.375), 38u);
    EXPECT_EQ(TAudioMixerControls::ScalarToVolume(1.0), 100u);
    EXPECT_EQ(TAudioMixerControls::ScalarToVolume(0.0), 0u);
}
