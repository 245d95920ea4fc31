/*
 * Measures a frame's loudness on a logarithmic scale and amplifies samples in place with clipping.
 */
#include "AudioFrame.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sonyx {

uint8_t FrameLevel(std::span<const int16_t> samples)
{
    if (samples.empty())
        return 0;
    double sumOfSquares = 0;
    for (const int16_t sample : samples)
        sumOfSquares += static_cast<double>(sample) * sample;
    const double rms = std::sqrt(sumOfSquares / static_cast<double>(samples.size()));
    if (rms < 32)
        return 0;
    if (rms >= 32768)
        return 100;
    // An RMS of 3200 is 100 times 32: 100 * 2 / 3 gives 66.
    return static_cast<uint8_t>(std::lround(100 * std::log10(rms / 32)) / 3);
}

void AmplifyFrame(std::span<int16_t> samples, int percent)
{
    if (percent <= 100)
        return;
    for (int16_t& sample : samples) {
        // At 200 percent, 20000 becomes 40000 and is clipped to 32767.
        const long scaled = static_cast<long>(sample) * percent / 100;
        sample = static_cast<int16_t>(std::clamp<long>(scaled, std::numeric_limits<int16_t>::min(),
                                                       std::numeric_limits<int16_t>::max()));
    }
}

} // namespace sonyx
