#pragma once

#include <QtGlobal>

// Colours are 0x00BBGGRR (red in the low byte). Hue runs 0..239, saturation
// and lightness 0..240.
struct THSLRange
{
    int Hue = 0;
    int Saturation = 0;
    int Lightness = 0;

    bool operator==(const THSLRange&) const = default;
};

// Sum of the absolute differences of red, green and blue.
int ColorDistance(quint32 color1, quint32 color2);
THSLRange RGBToHSLRange(quint32 color);
// Saturation and lightness are clamped to 0..240 first.
quint32 HSLRangeToRGB(int hue, int saturation, int lightness);
quint32 ShiftLightness(quint32 color, int delta);
// The colour unchanged when it is further than 79 from the reference.
quint32 ShiftLightnessIfNear(quint32 referenceColor, quint32 color, int delta);
