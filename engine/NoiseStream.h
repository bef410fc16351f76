#pragma once

#include <juce_dsp/juce_dsp.h>

#include <limits>

// The sample loop's small noises: juce::Random's generator and nextDouble on
// a local copy of its seed, the same sequence without a call and a memory
// round trip per draw.
struct NoiseStream
{
    juce::int64 seed;

    double nextDouble() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
        const auto value = (int) (seed >> 16);
        return static_cast<juce::uint32> (value) / (std::numeric_limits<juce::uint32>::max() + 1.0);
    }
};
