#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/Hygge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Both channels' stages as the engine sets them up for a rate.
struct Stages
{
    std::array<ShelfFilter, 2> inShelf, outShelf;
    hygge::Coefficients coefficients;
    std::array<double, 2> preLowpassState {};

    explicit Stages (int rate)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            inShelf[ch].setup (100.0f, 12.0f, rate);
            outShelf[ch].setup (99.5f, -12.0f, rate);
        }

        coefficients.preLowpass = { { OnePoleCoefficients::at (3.5, rate), OnePoleCoefficients::at (4.0, rate) } };
        preLowpassState = { { hyggeVoices[0].preLowpassStart, hyggeVoices[1].preLowpassStart } };
    }
};

// Each sample's pre-stage outputs of both channels.
using Outputs = std::vector<std::array<double, 2>>;
using Input = std::vector<std::array<float, 2>>;

// The scalar step, channel by channel.
Outputs runScalar (Stages s, const Input& input)
{
    Outputs out;

    for (const auto& x : input)
        out.push_back ({ { hygge::preStage (0, (double) x[0], s.inShelf, s.outShelf, s.coefficients, s.preLowpassState),
                           hygge::preStage (1, (double) x[1], s.inShelf, s.outShelf, s.coefficients, s.preLowpassState) } });

    return out;
}

// The run forms over runs of the lengths in runLengths, in turn: with lanes,
// on the schedule's even runs both channels in lanes and on its odd runs
// each channel by the scalar run, else every run by the scalar run; every
// third run ends through keepGoing rather than through its end. A run of
// length 1 is the step as the engine takes it when a switch moves on every
// sample.
SOLVAR_ALWAYS_INLINE Outputs runRunsBody (Stages s, const Input& input, const std::vector<size_t>& runLengths,
                                          bool lanesToo)
{
    const hygge::PreStageLanes lanes (s.coefficients, s.inShelf, s.outShelf);
    std::array<std::vector<float>, 2> in;
    std::array<std::vector<double>, 2> out;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (const auto& x : input)
            in[ch].push_back (x[ch]);

        out[ch].resize (input.size());
    }

    size_t runIndex = 0;

    for (size_t i = 0; i < input.size(); ++runIndex)
    {
        const auto runEnd = std::min (input.size(), i + runLengths[runIndex % runLengths.size()]);
        const auto byKeepGoing = runIndex % 3 == 2;
        const auto end = byKeepGoing ? input.size() : runEnd;

        const auto runFor = [&] (auto runOne)
        {
            // keepGoing is asked before each sample after the first.
            auto next = i;
            const auto stopped = runOne ([&] { return ++next < runEnd; });
            EXPECT_EQ (runEnd, stopped);
        };

        if (lanesToo && runIndex % 2 == 0)
            runFor ([&] (auto keepGoing)
            {
                return lanes.processRun (in[0].data(), in[1].data(), out[0].data(), out[1].data(), i, end, keepGoing,
                                         s.inShelf, s.outShelf, s.preLowpassState);
            });
        else
            for (size_t ch = 0; ch < 2; ++ch)
                runFor ([&] (auto keepGoing)
                {
                    return hygge::preStageRun (ch, in[ch].data(), out[ch].data(), i, end, keepGoing, s.inShelf,
                                               s.outShelf, s.coefficients, s.preLowpassState);
                });

        i = runEnd;
    }

    Outputs result;

    for (size_t i = 0; i < input.size(); ++i)
        result.push_back ({ { out[0][i], out[1][i] } });

    return result;
}

SOLVAR_FLATTENED Outputs runRunsBaseline (const Stages& s, const Input& input, const std::vector<size_t>& runLengths,
                                          bool lanesToo)
{
    return runRunsBody (s, input, runLengths, lanesToo);
}

#if SOLVAR_HAS_AVX2_PATHS
SOLVAR_AVX2_FLATTENED Outputs runRunsAvx2 (const Stages& s, const Input& input, const std::vector<size_t>& runLengths,
                                           bool lanesToo)
{
    return runRunsBody (s, input, runLengths, lanesToo);
}
#endif

// Random audio on two channels, quiet passages, loud ones that drive the
// pre-stage's clamp at both ends, and exact zeros.
Input randomAudio (std::mt19937_64& random, size_t length)
{
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    Input audio (length);
    const double scales[] = { 1.0e-9, 0.01, 0.5, 1.0, 4.0, 40.0, 0.0 };

    for (size_t i = 0; i < length; ++i)
    {
        const auto scale = scales[(i / 97) % std::size (scales)];
        audio[i] = { { (float) (scale * unit (random)), (float) (scale * 1.3 * unit (random)) } };
    }

    return audio;
}

void expectSameBits (const Outputs& expected, const Outputs& actual, const char* what)
{
    ASSERT_EQ (expected.size(), actual.size());

    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
            ASSERT_EQ (bitsOf (expected[i][k]), bitsOf (actual[i][k]))
                << what << ", sample " << i << ", channel " << k + 1 << ": " << expected[i][k] << " against " << actual[i][k];
}

// The lanes step their one-poles two samples at a time, so they follow the
// scalar step within their stated bound: 1e-11 of the largest finite value
// going in or coming out. Non-finite outputs match in kind: NaN for NaN, the
// same infinity.
void expectWithinTheLanesBound (const Outputs& expected, const Outputs& actual, const Input& input, const char* what)
{
    ASSERT_EQ (expected.size(), actual.size());
    double largest = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
            for (const auto v : { (double) input[i][k], expected[i][k] })
                if (std::isfinite (v))
                    largest = std::max (largest, std::abs (v));

    const auto bound = 1.0e-11 * largest;

    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t k = 0; k < 2; ++k)
        {
            const auto e = expected[i][k], a = actual[i][k];
            const auto close = std::isfinite (e) ? std::abs (a - e) <= bound
                                                 : std::isnan (e) ? std::isnan (a) : bitsOf (a) == bitsOf (e);
            ASSERT_TRUE (close) << what << ", sample " << i << ", channel " << k + 1 << ": " << e << " against " << a
                                << " (bound " << bound << ")";
        }
}

// The scalar runs alone in both compilations give the scalar step's bits;
// with the lanes between them, the runs stay within the lanes' bound, and
// the two compilations give the same bits.
void expectRunsFollowTheScalarStep (const Stages& stages, const Input& audio, const std::vector<size_t>& runLengths,
                                    const char* what)
{
    const auto scalar = runScalar (stages, audio);
    expectSameBits (scalar, runRunsBaseline (stages, audio, runLengths, false), what);
    const auto withLanes = runRunsBaseline (stages, audio, runLengths, true);
    expectWithinTheLanesBound (scalar, withLanes, audio, what);

#if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
    {
        expectSameBits (scalar, runRunsAvx2 (stages, audio, runLengths, false), what);
        expectSameBits (withLanes, runRunsAvx2 (stages, audio, runLengths, true), what);
    }
#endif
}
} // namespace

// Each lane runs its own channel's voicing and coefficients, within the
// lanes' bound of the scalar step over long runs (their states do not drift),
// at several rates, in both compilations; the scalar run gives the scalar
// step's bits; runs of both forms, of even and odd lengths, follow one
// another on the same states.
TEST (HyggeStage, PreStageRunsFollowTheScalarStep)
{
    std::mt19937_64 random (20261228);

    for (const auto rate : { 44100, 48000, 96000, 192000, 384000 })
    {
        const Stages stages (rate);
        const auto audio = randomAudio (random, 3000);

        for (const auto& runLengths : { std::vector<size_t> { 3000 }, std::vector<size_t> { 1 },
                                        std::vector<size_t> { 64, 1, 7, 2, 500, 13 } })
            expectRunsFollowTheScalarStep (stages, audio, runLengths, "random audio");
    }
}

// Infinite, NaN, huge and tiny samples go through both forms alike, and so
// do the states they leave behind.
TEST (HyggeStage, PreStageRunsFollowTheScalarStepForNonFiniteInput)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto special : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
    {
        Input audio (20, { { 0.25f, -0.5f } });
        audio[5] = { { special, 0.125f } };
        audio[9] = { { -0.75f, special } };
        const Stages stages (48000);
        expectRunsFollowTheScalarStep (stages, audio, { 20 }, "lanes");
        expectRunsFollowTheScalarStep (stages, audio, { 1, 19 }, "scalar");
        // Sample 5 past the saturation's last whole vector of a run, and the
        // special samples first and second of a pair of the lanes' steps.
        expectRunsFollowTheScalarStep (stages, audio, { 6, 14 }, "lanes, after the vectors");
        expectRunsFollowTheScalarStep (stages, audio, { 5, 15 }, "lanes, odd start");
    }
}
