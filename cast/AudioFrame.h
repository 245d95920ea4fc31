#pragma once

#include <cstdint>
#include <span>

namespace sonyx {

// Every audio frame of the library: 20 ms of 48 kHz 16-bit mono.
namespace audio {
constexpr int SampleRate = 48000;
constexpr int FrameSamples = 960;
// The longest Opus packet (120 ms).
constexpr int MaxDecodedSamples = 5760;
constexpr int MaxPacketBytes = 3828;
} // namespace audio

struct TAudioDataParam
{
    uint32_t TimeStamp = 0; // ms
    uint8_t PeakVolume = 0; // 0-100
    bool IsSpeach = false;
};

// The level 0-100 of a frame from its RMS R: 0 below 32, 100 from 32768, else round(100 * log10(R / 32)) / 3.
uint8_t FrameLevel(std::span<const int16_t> samples);

// Multiplies every sample by percent / 100 with clipping; 100 or less leaves them unchanged.
void AmplifyFrame(std::span<int16_t> samples, int percent);

} // namespace sonyx
