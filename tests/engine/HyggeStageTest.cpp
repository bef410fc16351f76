#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/Hygge.h"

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

// The lanes, except on the samples that scalarEvery picks, which run the
// scalar step (as a sample with channel 1's stage switched off and on again
// mixes the two forms).
SOLVAR_ALWAYS_INLINE Outputs runLanesBody (Stages s, const Input& input, size_t scalarEvery)
{
    const hygge::PreStageLanes lanes (s.coefficients, s.inShelf, s.outShelf);
    Outputs out;

    for (size_t i = 0; i < input.size(); ++i)
    {
        std::array<double, 2> o { { (double) input[i][0], (double) input[i][1] } };

        if (scalarEvery != 0 && i % scalarEvery == scalarEvery - 1)
            for (size_t ch = 0; ch < 2; ++ch)
                o[ch] = hygge::preStage (ch, o[ch], s.inShelf, s.outShelf, s.coefficients, s.preLowpassState);
        else
            lanes.process (input[i][0], input[i][1], o[0], o[1], s.inShelf, s.outShelf, s.preLowpassState);

        out.push_back (o);
    }

    return out;
}

SOLVAR_FLATTENED Outputs runLanesBaseline (const Stages& s, const Input& input, size_t scalarEvery)
{
    return runLanesBody (s, input, scalarEvery);
}

#if SOLVAR_HAS_AVX2_PATHS
SOLVAR_AVX2_FLATTENED Outputs runLanesAvx2 (const Stages& s, const Input& input, size_t scalarEvery)
{
    return runLanesBody (s, input, scalarEvery);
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
} // namespace

// Each lane runs its own channel's voicing and coefficients, bit for bit the
// scalar step, at several rates, in both compilations, mixed with the scalar
// step on some samples.
TEST (HyggeStage, PreStageLanesGiveTheScalarBits)
{
    std::mt19937_64 random (20261228);

    for (const auto rate : { 44100, 48000, 96000, 192000, 384000 })
    {
        const Stages stages (rate);
        const auto audio = randomAudio (random, 3000);
        const auto scalar = runScalar (stages, audio);

        for (const size_t scalarEvery : { (size_t) 0, (size_t) 2, (size_t) 7, (size_t) 500 })
        {
            expectSameBits (scalar, runLanesBaseline (stages, audio, scalarEvery), "baseline");

#if SOLVAR_HAS_AVX2_PATHS
            if (cpu_dispatch::hasAvx2())
                expectSameBits (scalar, runLanesAvx2 (stages, audio, scalarEvery), "AVX2");
#endif
        }
    }
}

// Infinite, NaN and huge samples go through both forms alike, and so do the
// states they leave behind.
TEST (HyggeStage, PreStageLanesGiveTheScalarBitsForNonFiniteInput)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();

    for (const auto special : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min() })
    {
        Input audio (20, { { 0.25f, -0.5f } });
        audio[5] = { { special, 0.125f } };
        audio[9] = { { -0.75f, special } };
        const Stages stages (48000);
        expectSameBits (runScalar (stages, audio), runLanesBaseline (stages, audio, 0), "baseline");
    }
}
