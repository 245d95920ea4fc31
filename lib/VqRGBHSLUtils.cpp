/*
 * Converts packed colours to whole-number hue, saturation and lightness and back, and builds
 * lightness shifts on that round trip. Because the HSL values are rounded, the trip can change a
 * colour slightly even with a delta of 0.
 */
#include "VqRGBHSLUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double HueMax = 239;
constexpr double RangeMax = 240;

int Channel(quint32 color, int shift)
{
    return static_cast<int>((color >> shift) & 0xff);
}

// Half to even under the default rounding mode.
int RoundEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

double HueToChannel(double p, double q, double t)
{
    // Wraps t into 0..1, so the callers may pass a hue plus or minus a third: -0.1 becomes 0.9.
    t -= std::floor(t);
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 1.0 / 2)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

quint32 MakeColor(double red, double green, double blue)
{
    const auto byte = [](double value) { return static_cast<quint32>(RoundEven(255 * value)); };
    return byte(red) | byte(green) << 8 | byte(blue) << 16;
}

} // namespace

int ColorDistance(quint32 color1, quint32 color2)
{
    int distance = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        distance += std::abs(Channel(color1, shift) - Channel(color2, shift));
    return distance;
}

THSLRange RGBToHSLRange(quint32 color)
{
    const double r = Channel(color, 0) / 255.0;
    const double g = Channel(color, 8) / 255.0;
    const double b = Channel(color, 16) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double l = (max + min) / 2;
    // Greys leave here, before the divisions by the spread of the channels, which is 0 for them.
    if (max == min)
        return {0, 0, RoundEven(RangeMax * l)};
    const double d = max - min;
    const double s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
    double h = 0;
    // The largest channel picks the sector of the colour circle. Pure blue gives (0 - 0) / 1 + 4 =
    // 4, then 4 / 6 of 239, rounded to 159.
    if (r == max)
        h = (g - b) / d;
    else if (g == max)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h /= 6;
    // Negative when red is largest and blue exceeds green.
    if (h < 0)
        h += 1;
    return {RoundEven(HueMax * h), RoundEven(RangeMax * s), RoundEven(RangeMax * l)};
}

quint32 HSLRangeToRGB(int hue, int saturation, int lightness)
{
    // Hue is not clamped, as HueToChannel wraps it; 239 gives 1.0, the same red as 0.
    const double h = hue / HueMax;
    const double s = std::clamp(saturation, 0, 240) / RangeMax;
    const double l = std::clamp(lightness, 0, 240) / RangeMax;
    if (s == 0)
        return MakeColor(l, l, l);
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return MakeColor(HueToChannel(p, q, h + 1.0 / 3), HueToChannel(p, q, h), HueToChannel(p, q, h - 1.0 / 3));
}

quint32 ShiftLightness(quint32 color, int delta)
{
    const THSLRange hsl = RGBToHSLRange(color);
    // The sum may leave 0..240; HSLRangeToRGB clamps it, so a large delta ends at black or white.
    return HSLRangeToRGB(hsl.Hue, hsl.Saturation, hsl.Lightness + delta);
}

quint32 ShiftLightnessIfNear(quint32 referenceColor, quint32 color, int delta)
{
    return ColorDistance(referenceColor, color) > 79 ? color : ShiftLightness(color, delta);
}
