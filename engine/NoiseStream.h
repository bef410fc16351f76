#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>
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
    // loop's two sidechain noises and two gain noises of each sample. Each of
    // the four draws of a sample runs in a stream of its own that jumps four
    // steps at a time, so the four multiplications do not wait on each other.
    // The seeds run unmasked, as the bits drawn from never depend on the ones
    // above bit 47; the last is masked once at the end.
    void drawPerSample (std::array<double, 4>* draws, size_t n) noexcept
    {
        auto s0 = (std::uint64_t) seed;

        if (n == 0)
        {
            seed = (juce::int64) (s0 & seedMask);
            return;
        }

        s0 = s0 * multiplier + 11;
        auto s1 = s0 * multiplier + 11;
        auto s2 = s1 * multiplier + 11;
        auto s3 = s2 * multiplier + 11;

        for (size_t i = 0;;)
        {
            _mm_storeu_pd (draws[i].data(), unitPair (s0, s1));
            _mm_storeu_pd (draws[i].data() + 2, unitPair (s2, s3));

            if (++i == n)
                break;

            s0 = s0 * multiplier4 + increment4;
            s1 = s1 * multiplier4 + increment4;
            s2 = s2 * multiplier4 + increment4;
            s3 = s3 * multiplier4 + increment4;
        }

        seed = (juce::int64) (s3 & seedMask);
    }

private:
    static constexpr std::uint64_t multiplier = 0x5deece66dull;
    static constexpr std::uint64_t seedMask = 0xffffffffffffull;

    // Four steps of s * multiplier + 11 as one (mod 2^64, so also mod 2^48).
    static constexpr std::uint64_t multiplier4 = multiplier * multiplier * multiplier * multiplier;
    static constexpr std::uint64_t increment4 = 11 * (1 + multiplier + multiplier * multiplier
                                                      + multiplier * multiplier * multiplier);

    // The draws of two seeds, (bits 16..47) / 2^32 each, exactly: the 32 bits
    // kept where they are become mantissa bits of 16, where bit 16 is worth
    // 2^-32, and taking 16 away leaves them as the fraction.
    static __m128d unitPair (std::uint64_t first, std::uint64_t second) noexcept
    {
        const auto seeds = _mm_set_epi64x ((long long) second, (long long) first);
        const auto bits = _mm_and_si128 (seeds, _mm_set1_epi64x (0x0000ffffffff0000ll));
        const auto sixteen = _mm_set1_epi64x (0x4030000000000000ll);
        return _mm_sub_pd (_mm_castsi128_pd (_mm_or_si128 (bits, sixteen)), _mm_castsi128_pd (sixteen));
    }
};
