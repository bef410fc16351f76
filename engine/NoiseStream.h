#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

// The sample loop's small noises: juce::Random's generator and nextDouble on
// a local copy of its seed, the same sequence without a call and a memory
// round trip per draw.
struct NoiseStream
{
    juce::int64 seed;

    double nextDouble() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * multiplier + 11) & seedMask);
        const auto value = (int) (seed >> 16);
        return static_cast<juce::uint32> (value) / (std::numeric_limits<juce::uint32>::max() + 1.0);
    }

    // nextDouble() four times for each of n samples, in one pass: the
    // loop's two sidechain noises and two gain noises of each sample. The
    // seed runs unmasked, as the bits drawn from never depend on the ones
    // above bit 47; it is masked once at the end.
    void drawPerSample (std::array<double, 4>* draws, size_t n) noexcept
    {
        auto s = (std::uint64_t) seed;

        for (size_t i = 0; i < n; ++i)
            for (auto& draw : draws[i])
            {
                s = s * multiplier + 11;
                draw = (double) (std::uint32_t) (s >> 16) * (1.0 / 4294967296.0);
            }

        seed = (juce::int64) (s & seedMask);
    }

private:
    static constexpr std::uint64_t multiplier = 0x5deece66dull;
    static constexpr std::uint64_t seedMask = 0xffffffffffffull;
};
