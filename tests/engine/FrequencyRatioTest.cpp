/*
 * Checks frequency_ratio::processChunk twice: against a plain per-sample calculation, and its AVX2
 * version against its baseline version. Pseudo-random band levels go through perSample for the
 * expected values and through inChunks, which cuts the same levels into chunks and carries the
 * state from one to the next. Both have to start from identical smoother, state and inverse
 * values, or the results can't be compared. The first test allows small rounding differences; the
 * second demands equal bits and adds silent, subnormal and infinite levels.
 */
#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "support/DispatchTesting.h"
#include "engine/FrequencyRatio.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

// The chunk passes of the frequency-dependent ratio against the per-sample
// formulas, one sample and channel after the other.

namespace
{
constexpr int rate = 96000;

struct Detected
{
    std::vector<std::array<std::array<double, 3>, 2>> bandLevels; // [sample][channel]
    // One bit per band, bit 0 for the first, so a pattern runs from 0 to 7.
    std::vector<unsigned char> rmsWonBands;
};

// Band levels that wander over 80 dB, and a new pattern of RMS-won bands now and then.
Detected detectedLevels (size_t numSamples)
{
    // The fixed seed gives the same levels in every run, so a failing sample index can be
    // reproduced.
    juce::Random random (3);
    Detected d;
    std::array<std::array<double, 3>, 2> levels {};
    unsigned char pattern = 0;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // Every 97 samples each level jumps to a fresh value between 0.0001 and 1, which is the 80
        // dB. In between it drifts by at most 2 % per sample. No level is ever zero here, so the
        // shares can be divided by their sum.
        for (auto& channel : levels)
            for (auto& level : channel)
                level = i % 97 == 0 || level == 0.0 ? std::pow (10.0, -4.0 * random.nextDouble()) : level * (0.98 + 0.04 * random.nextDouble());

        if (random.nextInt (50) == 0)
            pattern = (unsigned char) random.nextInt (8);

        d.bandLevels.push_back (levels);
        d.rmsWonBands.push_back (pattern);
    }

    return d;
}

struct Result
{
    // perSample stores the true state of each sample. inChunks repeats the state from the end of a
    // chunk for all of its samples, so only the entries listed in chunkEnds can be compared.
    std::vector<std::array<double, 2>> ratioState;
    std::vector<std::array<float, 2>> inverseRatio;
    OnePoleCoefficients smoother;
    std::vector<size_t> chunkEnds; // the samples after which ratioState holds
    std::vector<double> speedState; // the speed smoother's state after each sample (chunk end)
};

// The formulas, sample by sample: shares, target, the band-following speed
// through the speed smoother, the smoother retuned, the one-pole, its inverse.
Result perSample (const Detected& d, const std::array<float, 3>& xRatio, const std::array<float, 2>& ratio, float speed,
                  const std::array<float, 3>& averages, bool linked, OnePoleCoefficients smoother, OnePoleFilter speedSmoother)
{
    Result r;
    // These starting values must match those in inChunks. The inverses belong to the states, 1 / 2
    // and 1 / 3, so a channel that is never processed still holds a consistent pair.
    std::array<double, 2> state { { 2.0, 3.0 } };
    std::array<float, 2> inverse { { 0.5f, 1.0f / 3.0f } };

    for (size_t i = 0; i < d.bandLevels.size(); ++i)
    {
        // Linked runs compute channel 1 only, and channel 2 keeps its starting state and inverse.
        for (size_t ch = 0; ch < (linked ? 1u : 2u); ++ch)
        {
            const auto& l = d.bandLevels[i][ch];
            const auto sum = l[0] + l[1] + l[2];
            const std::array<double, 3> shares { { l[0] / sum, l[1] / sum, l[2] / sum } };
            // The band ratios are averaged by share, scaled by the channel's ratio and held at 1
            // or more. With xRatio 0.3, 0.5, 0.2 and equal shares the average is 1/3: ratio 4
            // gives 1.33, while ratio 2.5 gives 0.83 and becomes 1.
            const auto target = std::max (1.0, (double) ratio[ch] * ((double) xRatio[0] * shares[0] + (double) xRatio[1] * shares[1]
                                                                     + (double) xRatio[2] * shares[2]));

            // Channel 1 alone sets the speed. It comes first in the loop, so channel 2 of the same
            // sample already runs with the retuned smoother.
            if (ch == 0 && (speed == 4.0f || speed == 5.0f || speed == 6.0f))
            {
                double frequency = 0.0;

                for (size_t band = 0; band < 3; ++band)
                {
                    const auto rmsWon = ((d.rmsWonBands[i] >> band) & 1u) != 0;
                    // Speed 4 picks one of two fixed frequencies per band, speed 5 takes the
                    // band's average, and speed 6 takes the average only where RMS won. For speed
                    // 6 with shares 0.5, 0.25, 0.25, pattern 1 and a first average of 12, the sum
                    // is 6 + 833.25 + 833.25 = 1672.5.
                    const auto bandFrequency = speed == 4.0f ? (rmsWon ? 0.68 : 3333.0)
                                             : speed == 5.0f ? (double) averages[band]
                                                             : (rmsWon ? (double) averages[band] : 3333.0);
                    frequency += shares[band] * bandFrequency;
                }

                // Rounding to float is part of the formula. It also removes tiny errors in the
                // shares: with three averages of 40 the result is exactly 40 whatever the levels
                // are.
                frequency = (double) (float) frequency;

                // Speed 5 uses the weighted frequency directly and leaves the speed smoother at
                // its starting state.
                if (speed != 5.0f)
                    frequency = (double) (float) speedSmoother.process (frequency);

                r.speedState.push_back (speedSmoother.y);

                smoother = OnePoleCoefficients::at (frequency, rate);
            }

            smoother.step (target, state[ch]);
            inverse[ch] = (float) (1.0 / state[ch]);
        }

        r.ratioState.push_back (state);
        r.inverseRatio.push_back (inverse);
    }

    r.smoother = smoother;
    return r;
}

// The same through processChunk, in chunks of the given sizes in turn.
Result inChunks (const Detected& d, const std::array<float, 3>& xRatio, const std::array<float, 2>& ratio, float speed,
                 const std::array<float, 3>& averages, bool linked, OnePoleCoefficients smoother, OnePoleFilter speedSmoother,
                 const std::vector<size_t>& chunkSizes)
{
    Result r;
    std::array<double, 2> state { { 2.0, 3.0 } };
    std::array<float, 2> inverse { { 0.5f, 1.0f / 3.0f } };
    // NaN compares unequal to every frequency, so the first chunk can't take the smoother for
    // already tuned.
    auto tunedFrequency = std::numeric_limits<double>::quiet_NaN();
    // The locals passed here are read again after every chunk, so Carried has to refer to them and
    // not hold copies. The last value is minus two pi divided by the sample rate.
    const frequency_ratio::Carried carried { smoother, speedSmoother, state, inverse, tunedFrequency,
                                             -6.283185307179586 / (double) rate };
    const auto in = frequency_ratio::inputsFor (xRatio, ratio, speed, averages);

    size_t start = 0;

    for (size_t k = 0; start < d.bandLevels.size(); ++k)
    {
        // The sizes are used in rotation and the last chunk takes what is left: 3000 samples in
        // chunks of 64 end with one of 56. Each size must lie between 1 and maxChunkSize, because
        // the buffers hold no more and the checks below read element n - 1.
        const auto n = std::min (chunkSizes[k % chunkSizes.size()], d.bandLevels.size() - start);
        std::array<std::array<std::array<double, 3>, frequency_ratio::maxChunkSize>, 2> levels {};
        std::array<std::array<double, frequency_ratio::maxChunkSize>, 2> sums {};
        std::array<std::array<float, frequency_ratio::maxChunkSize>, 2> inverses {};

        for (size_t i = 0; i < n; ++i)
            for (size_t ch = 0; ch < 2; ++ch)
            {
                // The levels are regrouped from sample-first to channel-first order. The sums add
                // the bands in the same order as perSample, so they round alike.
                const auto& l = d.bandLevels[start + i][ch];
                levels[ch][i] = l;
                sums[ch][i] = l[0] + l[1] + l[2];
            }

        const frequency_ratio::ChunkLevels chunk { { { levels[0].data(), levels[1].data() } },
                                                   { { sums[0].data(), sums[1].data() } },
                                                   d.rmsWonBands.data() + start };
        const std::array<float*, 2> inverseRatios { { inverses[0].data(), inverses[1].data() } };

        if (linked)
            frequency_ratio::processChunk<true> (in, chunk, carried, inverseRatios, n);
        else
            frequency_ratio::processChunk<false> (in, chunk, carried, inverseRatios, n);

        // A chunk hands back its last state only, and every sample's inverse.
        for (size_t i = 0; i < n; ++i)
        {
            r.ratioState.push_back (state);
            r.inverseRatio.push_back ({ { inverses[0][i], inverses[1][i] } });
        }

        // Sizes 1, 7, 64, 2, for example, give the ends 0, 7, 71 and 73.
        r.chunkEnds.push_back (start + n - 1);
        r.speedState.push_back (speedSmoother.y);

        // The carried inverse must be the last one written, bit for bit. For channel 2 in a linked
        // run this means the held value has to be written out too, since the buffers start at
        // zero.
        EXPECT_EQ (std::memcmp (&inverse[0], &inverses[0][n - 1], sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (&inverse[1], &inverses[1][n - 1], sizeof (float)), 0);
        start += n;
    }

    r.smoother = smoother;
    return r;
}

bool withinUlps (float a, float b, int ulps)
{
    // One unit is the step from b to the next float above it, about 6e-8 at 0.5. The direction 2b
    // + 1 lies above b for any b over -1, which covers inverse ratios. A NaN on either side makes
    // the comparison false.
    return std::abs (a - b) <= (float) ulps * std::abs (std::nextafter (b, 2.0f * b + 1.0f) - b);
}
} // namespace

namespace
{
struct Case { float speed; bool linked; std::array<float, 3> xRatio; std::array<float, 3> averages; };

// Speeds fixed per block and following the bands, linked and not.
std::vector<Case> cases()
{
    const std::array<float, 3> averages { { 12.0f, 40.0f, 150.0f } };
    const std::array<float, 3> sameAverages { { 40.0f, 40.0f, 40.0f } }; // the speed stays put
    return {
        { 0.0f, true, { { 0.66f, 1.0f, 1.33f } }, averages },  { 0.0f, false, { { 0.66f, 1.0f, 1.33f } }, averages },
        { 1.0f, false, { { 1.6f, 1.0f, 0.6f } }, averages },   { 2.0f, true, { { 1.6f, 1.0f, 0.6f } }, averages },
        { 3.0f, true, { { 0.1f, 10.0f, 2.0f } }, averages },
        { 4.0f, true, { { 1.6f, 1.0f, 0.6f } }, averages },    { 4.0f, false, { { 0.66f, 1.0f, 1.33f } }, averages },
        { 5.0f, false, { { 1.6f, 1.0f, 0.6f } }, averages },   { 5.0f, true, { { 1.6f, 1.0f, 0.6f } }, sameAverages },
        { 6.0f, true, { { 0.66f, 1.0f, 1.33f } }, averages },
        { 6.0f, false, { { 0.3f, 0.5f, 0.2f } }, averages }, // targets below 1 stay at 1
    };
}

const std::array<float, 2> ratio { { 4.0f, 2.5f } };

OnePoleFilter speedSmootherAt500()
{
    OnePoleFilter speedSmoother;
    const auto speedCoefficients = OnePoleCoefficients::at (100.0, rate);
    speedSmoother.pole = speedCoefficients.pole;
    speedSmoother.b = speedCoefficients.b;
    speedSmoother.a = speedCoefficients.a;
    // The smoother is tuned to 100 but starts from 500, so it is already in motion when the first
    // frequency arrives.
    speedSmoother.y = 500.0;
    return speedSmoother;
}

// The ratio smoother a block starts with.
OnePoleCoefficients smootherFor (const Case& c)
{
    // Speeds 0 to 3 index this table and keep that frequency for the whole run. For the
    // band-following speeds 0.68 is only a start, which perSample replaces at the first sample.
    const double blockFrequency[] = { 0.68, 3333.0, 2.5, 30.0 };
    return OnePoleCoefficients::at (c.speed < 4.0f ? blockFrequency[(int) c.speed] : 0.68, rate);
}
} // namespace

TEST (FrequencyRatio, ChunksFollowTheFormulasSampleBySample)
{
    const auto detected = detectedLevels (3000);
    const auto speedSmoother = speedSmootherAt500();

    for (const auto& c : cases())
    {
        const auto smoother = smootherFor (c);
        const auto expected = perSample (detected, c.xRatio, ratio, c.speed, c.averages, c.linked, smoother, speedSmoother);

        // The mixed sizes include chunks shorter than a step of four samples (1 and 2) and ones
        // that leave a remainder (7, 63 and 33), so state is carried over at uneven places.
        for (const auto& chunkSizes : { std::vector<size_t> { 64 }, std::vector<size_t> { 1, 7, 64, 2, 63, 33 } })
        {
            SCOPED_TRACE (testing::Message() << "speed " << c.speed << (c.linked ? " linked" : " unlinked")
                                             << ", chunks from " << chunkSizes.size() << " sizes");
            const auto actual = inChunks (detected, c.xRatio, ratio, c.speed, c.averages, c.linked, smoother, speedSmoother, chunkSizes);

            for (size_t i = 0; i < detected.bandLevels.size(); ++i)
            {
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    if (c.linked && ch == 1)
                    {
                        // Channel 2 keeps its state and inverse while linked.
                        ASSERT_EQ (actual.ratioState[i][1], 3.0);
                        ASSERT_EQ (actual.inverseRatio[i][1], 1.0f / 3.0f);
                        continue;
                    }

                    ASSERT_TRUE (withinUlps (actual.inverseRatio[i][ch], expected.inverseRatio[i][ch], 1))
                        << "sample " << i << " channel " << ch << ": " << actual.inverseRatio[i][ch] << " against "
                        << expected.inverseRatio[i][ch];
                }
            }

            // The state after every chunk, and the smoother as the last sample tuned it.
            for (const auto end : actual.chunkEnds)
                for (size_t ch = 0; ch < 2; ++ch)
                    ASSERT_NEAR (actual.ratioState[end][ch], expected.ratioState[end][ch], 1.0e-12 * expected.ratioState[end][ch])
                        << "after sample " << end << " channel " << ch;

            // The speed smoother, four samples per step, stays within its
            // bound of the sample-by-sample run.
            if (c.speed == 4.0f || c.speed == 6.0f)
            {
                // Only speeds 4 and 6 feed the speed smoother. Below 4 expected.speedState is
                // empty and must not be indexed. The actual list has one entry per chunk and the
                // expected one per sample, hence the two indices.
                for (size_t k = 0; k < actual.chunkEnds.size(); ++k)
                {
                    ASSERT_NEAR (actual.speedState[k], expected.speedState[actual.chunkEnds[k]],
                                 1.0e-13 * expected.speedState[actual.chunkEnds[k]])
                        << "after sample " << actual.chunkEnds[k];
                }
            }

            EXPECT_NEAR (actual.smoother.pole, expected.smoother.pole, 2.0e-15);
            EXPECT_NEAR (actual.smoother.b, expected.smoother.b, 2.0e-15);
            // These two are exact, unlike the comparisons above: a and b must be derived from the
            // very pole that the chunk pass ended with.
            EXPECT_EQ (actual.smoother.a, -actual.smoother.pole);
            EXPECT_EQ (actual.smoother.b, 1.0 - actual.smoother.pole);
        }
    }
}

namespace
{
template <typename Value>
::testing::AssertionResult sameBits (const char* what, const Value& baseline, const Value& avx2)
{
    // Comparing bytes lets identical NaNs pass, which == would reject, and tells 0.0 from -0.0.
    // Value must have no padding, as padding bytes would be compared too.
    if (std::memcmp (&baseline, &avx2, sizeof (Value)) == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << what << " differs";
}
} // namespace

TEST (FrequencyRatio, AvxAndBaselineVersionsGiveTheSameBits)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "this machine runs the baseline versions only";

    // Declared before the first forceBaseline call and alive to the end of the test, so its
    // destructor also runs when a failed ASSERT returns early.
    const testing_support::RestoreMachineDispatch restore;

    // Silence (the shares 0 / 0, targets of 1) and an infinite level in
    // channel 2, silence in one band and a subnormal level in channel 1, and
    // at the very end silence in channel 1, which the band-following speeds
    // carry on as NaN.
    auto detected = detectedLevels (3000);

    for (size_t i = 2600; i < 2700; ++i)
    {
        detected.bandLevels[i][1] = {};
        detected.bandLevels[i][0][1] = 0.0;
    }

    detected.bandLevels[2750][0][2] = std::numeric_limits<double>::denorm_min();
    detected.bandLevels[2800][1][0] = std::numeric_limits<double>::infinity();

    // This comes last because a NaN in the smoother or the state never decays. Placed earlier, it
    // would leave only NaN to compare in all later samples.
    for (size_t i = 2960; i < 3000; ++i)
        detected.bandLevels[i][0] = {};

    // Sizes 1, 2, 3 and so on up to maxChunkSize, so that every remainder after the full vector
    // steps occurs.
    std::vector<size_t> everySize (frequency_ratio::maxChunkSize);
    std::iota (everySize.begin(), everySize.end(), (size_t) 1);
    const auto speedSmoother = speedSmootherAt500();

    for (const auto& c : cases())
    {
        for (const auto& chunkSizes : { std::vector<size_t> { 64 }, everySize, std::vector<size_t> { 3, 1, 2, 63, 5 } })
        {
            SCOPED_TRACE (testing::Message() << "speed " << c.speed << (c.linked ? " linked" : " unlinked")
                                             << ", chunks from " << chunkSizes.size() << " sizes");
            const auto run = [&] (bool baselineOnly)
            {
                // Dispatch is set before each run, and inChunks takes its smoothers by value, so
                // both runs start from the same state and differ only in the version used.
                cpu_dispatch::forceBaseline (baselineOnly);
                return inChunks (detected, c.xRatio, ratio, c.speed, c.averages, c.linked, smootherFor (c), speedSmoother,
                                 chunkSizes);
            };
            const auto baseline = run (true);
            const auto avx2 = run (false);

            for (size_t i = 0; i < detected.bandLevels.size(); ++i)
            {
                ASSERT_TRUE (sameBits ("state", baseline.ratioState[i], avx2.ratioState[i])) << "sample " << i;
                ASSERT_TRUE (sameBits ("inverse", baseline.inverseRatio[i], avx2.inverseRatio[i])) << "sample " << i;
            }

            EXPECT_TRUE (sameBits ("smoother", baseline.smoother, avx2.smoother));
        }
    }
}
