#include <gtest/gtest.h>

#include "engine/NoiseStream.h"

#include <vector>

// The loop's noises must stay juce::Random's sequence, value for value.
TEST (NoiseStream, ChunkDrawsAreTheRandomSequence)
{
    for (const juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 987654321,
                                    (juce::int64) 0xffffffffffff, (juce::int64) -1, (juce::int64) 0x7fffffffffffffff })
    {
        juce::Random reference (seed);
        NoiseStream stream { seed };

        for (const size_t n : { 64u, 1u, 0u, 37u, 64u })
        {
            std::vector<std::array<double, 4>> draws (n);
            stream.drawPerSample (draws.data(), n);

            for (size_t i = 0; i < n; ++i)
                for (const auto draw : draws[i])
                    ASSERT_EQ (draw, reference.nextDouble()) << seed << " " << i;

            // The seed handed back to the processor goes on with the same sequence.
            ASSERT_EQ (stream.seed, reference.getSeed()) << seed;
        }

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (stream.nextDouble(), reference.nextDouble());
    }
}
