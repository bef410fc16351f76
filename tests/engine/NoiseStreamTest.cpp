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
            std::vector<std::array<double, 2>> sidechain (n);
            std::vector<double> gain1 (n), gain2 (n);
            stream.drawSampleNoises (sidechain.data(), gain1.data(), gain2.data(), n);

            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ (sidechain[i][0], 0.0006 * reference.nextDouble() - 0.0003) << seed << " " << i;
                ASSERT_EQ (sidechain[i][1], 0.0006 * reference.nextDouble() - 0.0003) << seed << " " << i;
                ASSERT_EQ (gain1[i], (double) 3.0e-6f * reference.nextDouble() - (double) 1.5e-6f) << seed << " " << i;
                ASSERT_EQ (gain2[i], (double) 3.0e-6f * reference.nextDouble() - (double) 1.5e-6f) << seed << " " << i;
            }

            // The seed handed back to the processor goes on with the same sequence.
            ASSERT_EQ (stream.seed, reference.getSeed()) << seed;
        }

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (stream.nextDouble(), reference.nextDouble());
    }
}
