/*
 * Checks colour arithmetic on integers that hold red in the low byte, then green, then blue, with
 * hue, saturation and lightness as whole steps. Expected values include the rounding loss of a
 * round trip.
 */
#include "VqRGBHSLUtils.h"

#include <gtest/gtest.h>

TEST(VqRGBHSLUtils, ColorDistanceSumsChannelDifferences)
{
    // Three channels differ by 255 each, giving 765; the next pair differs by 0x20 in two
    // channels, giving 64.
    EXPECT_EQ(ColorDistance(0x000000, 0xFFFFFF), 765);
    EXPECT_EQ(ColorDistance(0x102030, 0x302010), 64);
    EXPECT_EQ(ColorDistance(0xFF123456, 0x00123456), 0); // the top byte is no channel
}

TEST(VqRGBHSLUtils, RgbToModelAndBack)
{
    struct Case
    {
        quint32 color;
        THSLRange hsl;
        quint32 back;
    };
    // Hue has 240 steps, so pure green and blue come back one step off.
    const Case cases[] = {
        {0xFFFFFF, {0, 0, 240}, 0xFFFFFF},     {0x000000, {0, 0, 0}, 0x000000},
        {0x0000FF, {0, 240, 120}, 0x0000FF},   {0x00FF00, {80, 240, 120}, 0x02FF00},
        {0xFF0000, {159, 240, 120}, 0xFF0200}, {0x808080, {0, 0, 120}, 0x808080},
        {0x3366CC, {13, 144, 120}, 0x3365CC},  {0x1E90FF, {20, 240, 134}, 0x1E8FFF},
    };
    for (const Case& c : cases) {
        const THSLRange hsl = RGBToHSLRange(c.color);
        EXPECT_EQ(hsl, c.hsl) << std::hex << c.color;
        EXPECT_EQ(HSLRangeToRGB(hsl.Hue, hsl.Saturation, hsl.Lightness), c.back) << std::hex << c.color;
    }
}

TEST(VqRGBHSLUtils, ModelToRgbRoundsHalfToEvenAndClamps)
{
    EXPECT_EQ(HSLRangeToRGB(0, 0, 8), 0x080808u); // 8.5 rounds to 8
    EXPECT_EQ(HSLRangeToRGB(0, 0, 300), 0xFFFFFFu);
    EXPECT_EQ(HSLRangeToRGB(0, -20, -5), 0x000000u);
    EXPECT_EQ(HSLRangeToRGB(0, 500, 120), 0x0000FFu);
}

TEST(VqRGBHSLUtils, ShiftLightnessOnlyForNearColours)
{
    EXPECT_EQ(ShiftLightness(0x808080, 120), 0xFFFFFFu);
    // Lightness 120 - 10 = 110, and 110 / 240 * 255 = 116.9, which rounds to 117, or 0x75.
    EXPECT_EQ(ShiftLightness(0x808080, -10), 0x757575u);
    // Distance 80 is far: unchanged; 79 is near: shifted.
    EXPECT_EQ(ShiftLightnessIfNear(0x808080 + 80, 0x808080, -10), 0x808080u);
    // Adding 79 touches only the low byte, 128 + 79 = 207, without a carry. The second argument is
    // the colour returned, shifted or not.
    EXPECT_EQ(ShiftLightnessIfNear(0x808080 + 79, 0x808080, -10), 0x757575u);
}
