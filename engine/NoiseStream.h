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

    // The draws of n samples in one pass, four per sample in the loop's
    // order: the two sidechain noises, 0.0006 * nextDouble() - 0.0003, as a
    // pair, then the two gain noises, 3e-6 * nextDouble() - 1.5e-6 with
    // single-precision constants. The same values as those calls: the seed
    // runs unmasked (the bits drawn from never depend on the ones above
    // bit 47) and each scale takes in the 2^-32 of nextDouble, which is exact.
    void drawSampleNoises (std::array<double, 2>* sidechain, double* gain1, double* gain2, size_t n) noexcept
    {
        constexpr double toUnit = 1.0 / 4294967296.0;
        constexpr double sidechainScale = 0.0006 * toUnit, sidechainOffset = 0.0003;
        constexpr double gainScale = (double) 3.0e-6f * toUnit, gainOffset = (double) 1.5e-6f;
        auto s = (std::uint64_t) seed;

        const auto draw = [&s]
        {
            s = s * multiplier + 11;
            return (double) (std::uint32_t) (s >> 16);
        };

        for (size_t i = 0; i < n; ++i)
        {
            const auto sidechain1 = draw() * sidechainScale - sidechainOffset;
            const auto sidechain2 = draw() * sidechainScale - sidechainOffset;
            sidechain[i] = { sidechain1, sidechain2 };
            gain1[i] = draw() * gainScale - gainOffset;
            gain2[i] = draw() * gainScale - gainOffset;
        }

        seed = (juce::int64) (s & seedMask);
    }

private:
    static constexpr std::uint64_t multiplier = 0x5deece66dull;
    static constexpr std::uint64_t seedMask = 0xffffffffffffull;
};
