#include <benchmark/benchmark.h>

#include "engine/FrequencyRatio.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

// The frequency-dependent ratio's chunk pass alone, in the sample loop's
// 64-sample chunks at 48 kHz, on band levels that wander over 80 dB as the
// detector's do. A steadier figure for this pass than the whole-engine rows,
// whose share of it is a few percent. Counter:
//   ns_per_sample  nanoseconds per stereo sample.
// Arguments: the speed (1: fixed per block; 6: following the bands, as in the
// heavy row) and linked (0 or 1). On an AVX2 machine --baseline-only times
// the baseline compilation instead.

namespace
{
constexpr size_t chunkSize = 64;
constexpr size_t numChunks = 16;

struct ChunkData
{
    std::array<std::array<std::array<double, 3>, chunkSize>, 2> bandLevels;
    std::array<std::array<double, chunkSize>, 2> levelSums;
    std::array<unsigned char, chunkSize> rmsWonBands;
};

std::vector<ChunkData> detectedLevels()
{
    juce::Random random (3);
    std::vector<ChunkData> chunks (numChunks);
    std::array<std::array<double, 3>, 2> levels {};
    unsigned char pattern = 0;

    for (auto& chunk : chunks)
    {
        for (size_t i = 0; i < chunkSize; ++i)
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                for (auto& level : levels[ch])
                    level = level == 0.0 || random.nextInt (97) == 0 ? std::pow (10.0, -4.0 * random.nextDouble())
                                                                      : level * (0.98 + 0.04 * random.nextDouble());

                chunk.bandLevels[ch][i] = levels[ch];
                chunk.levelSums[ch][i] = levels[ch][0] + levels[ch][1] + levels[ch][2];
            }

            if (random.nextInt (50) == 0)
                pattern = (unsigned char) random.nextInt (8);

            chunk.rmsWonBands[i] = pattern;
        }
    }

    return chunks;
}

void BM_FrequencyRatioChunk (benchmark::State& state)
{
    constexpr int rate = 48000;
    const auto speed = (float) state.range (0);
    const auto linked = state.range (1) != 0;
    const auto chunks = detectedLevels();
    const auto in = frequency_ratio::inputsFor ({ { 1.6f, 1.0f, 0.6f } }, { { 4.0f, 2.5f } }, speed, { { 10.0f, 10.0f, 10.0f } });

    auto smoother = OnePoleCoefficients::at (speed == 1.0f ? 3333.0 : 0.68, rate);
    OnePoleFilter speedSmoother;
    speedSmoother.design (100.0, rate);
    std::array<double, 2> ratioState { { 4.0, 2.5 } };
    std::array<float, 2> inverseRatio { { 0.25f, 0.4f } };
    auto tunedFrequency = std::numeric_limits<double>::quiet_NaN();
    const frequency_ratio::Carried carried { smoother, speedSmoother, ratioState, inverseRatio, tunedFrequency,
                                             -6.283185307179586 / (double) rate };
    std::array<std::array<float, chunkSize>, 2> inverses {};
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        for (const auto& chunk : chunks)
        {
            const frequency_ratio::ChunkLevels levels { { { chunk.bandLevels[0].data(), chunk.bandLevels[1].data() } },
                                                        { { chunk.levelSums[0].data(), chunk.levelSums[1].data() } },
                                                        chunk.rmsWonBands.data() };
            const std::array<float*, 2> inverseRatios { { inverses[0].data(), inverses[1].data() } };

            if (linked)
                frequency_ratio::processChunk<true> (in, levels, carried, inverseRatios, chunkSize);
            else
                frequency_ratio::processChunk<false> (in, levels, carried, inverseRatios, chunkSize);
        }

        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (inverses.data());
    }

    state.counters["ns_per_sample"] = benchmark::Counter (seconds * 1.0e9 / ((double) state.iterations() * numChunks * chunkSize));
}
} // namespace

BENCHMARK (BM_FrequencyRatioChunk)
    ->ArgNames ({ "speed", "linked" })
    ->Args ({ 6, 0 })
    ->Args ({ 6, 1 })
    ->Args ({ 1, 0 })
    ->Unit (benchmark::kMicrosecond);
