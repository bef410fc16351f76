#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/Hygge.h"

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace
{
hygge::Coefficients coefficientsAt (int rate)
{
    hygge::Coefficients c;
    c.shaperFeedback = { { OnePoleCoefficients::at (20.0, rate), OnePoleCoefficients::at (31.0, rate) } };
    c.shaperHighpass = c.shaperFeedback;
    return c;
}

// The waveshaper as its formula reads: feedback state q, high-pass state h.
struct Formula
{
    hygge::Coefficients c;
    std::array<double, 2> q, h;

    double process (size_t ch, double x)
    {
        const auto& voice = hyggeVoices[ch];
        const auto y = fast_math::atanForAudio (((q[ch] * voice.feedback - voice.offset) + x) * 0.25) * 4.08198815046;
        q[ch] = y * c.shaperFeedback[ch].b - c.shaperFeedback[ch].a * q[ch];
        h[ch] = y * c.shaperHighpass[ch].b - c.shaperHighpass[ch].a * h[ch];
        return y - h[ch];
    }
};

using Outputs = std::vector<std::array<double, 2>>;
using Input = std::vector<std::array<double, 2>>;

// Noise in passages from 1e-5 to 100 (the louder ones take the atan beyond
// its unfolded range), exact zeros, and now and then a DC offset.
Input randomAudio (std::mt19937_64& random, size_t length)
{
    std::normal_distribution<double> noise;
    Input audio (length);

    for (size_t i = 0; i < length; ++i)
    {
        const auto passage = (i / 97) % 8;
        const auto scale = passage == 7 ? 0.0 : std::pow (10.0, (double) passage - 5.0);
        const auto offset = i % 1000 < 50 ? 0.3 : 0.0;
        audio[i] = { { scale * noise (random) + offset, -0.7 * scale * noise (random) } };
    }

    return audio;
}

// The formula's outputs; f keeps the states it ends with.
Outputs runFormula (Formula& f, const Input& input)
{
    Outputs out;

    for (const auto& x : input)
        out.push_back ({ { f.process (0, x[0]), f.process (1, x[1]) } });

    return out;
}

// The pair, in both compilations, with the states in and out as the loop keeps them.
SOLVAR_ALWAYS_INLINE Outputs runPairBody (const hygge::Coefficients& c, std::array<double, 2> q, const Input& input,
                                          std::array<double, 2>& qAfter, std::array<double, 2>& hAfter)
{
    hygge::WaveshaperPair pair (c, q);
    Outputs out;

    for (auto x : input)
    {
        pair.process (x[0], x[1]);
        out.push_back (x);
    }

    pair.store (qAfter, hAfter);
    return out;
}

SOLVAR_FLATTENED Outputs runPairBaseline (const hygge::Coefficients& c, std::array<double, 2> q, const Input& input,
                                          std::array<double, 2>& qAfter, std::array<double, 2>& hAfter)
{
    return runPairBody (c, q, input, qAfter, hAfter);
}

#if SOLVAR_HAS_AVX2_PATHS
SOLVAR_AVX2_FLATTENED Outputs runPairAvx2 (const hygge::Coefficients& c, std::array<double, 2> q, const Input& input,
                                           std::array<double, 2>& qAfter, std::array<double, 2>& hAfter)
{
    return runPairBody (c, q, input, qAfter, hAfter);
}
#endif

// Whole runs (or a single pair of states) compared bit for bit, naming the first difference.
::testing::AssertionResult sameBits (const Outputs& expected, const Outputs& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " samples against " << actual.size();

    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (expected[i].data(), actual[i].data(), sizeof (expected[i])) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << expected[i][0] << ", " << expected[i][1]
                                                 << " against " << actual[i][0] << ", " << actual[i][1];

    return ::testing::AssertionSuccess();
}

// The bound the rearranged forms keep to the formula, outputs and states.
constexpr double formulaBound = 1.0e-12;

// Whole runs within formulaBound of the formula's; a NaN only where the
// formula has one, infinities equal.
::testing::AssertionResult nearFormula (const Outputs& expected, const Outputs& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " samples against " << actual.size();

    for (size_t i = 0; i < expected.size(); ++i)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto e = expected[i][ch], a = actual[i][ch];
            const auto near = std::isnan (e) ? std::isnan (a) : (e == a || std::abs (e - a) <= formulaBound);

            if (! near)
                return ::testing::AssertionFailure() << "sample " << i << ", channel " << ch << ": "
                                                     << std::setprecision (17) << e << " against " << a;
        }

    return ::testing::AssertionSuccess();
}

// The scalar forms over both channels from states q and h, with the states they end with.
Outputs runScalar (const hygge::Coefficients& c, const std::array<double, 2>& q, const std::array<double, 2>& h,
                   const Input& input, std::array<double, 2>& qAfter, std::array<double, 2>& hAfter)
{
    std::array<hygge::Waveshaper, 2> shapers { { { 0, c, q, h }, { 1, c, q, h } } };
    Outputs out;

    for (const auto& x : input)
        out.push_back ({ { shapers[0].process (x[0]), shapers[1].process (x[1]) } });

    shapers[0].store (0, qAfter, hAfter);
    shapers[1].store (1, qAfter, hAfter);
    return out;
}

const std::array<double, 2> silenceStates { { hyggeVoices[0].shaperStart, hyggeVoices[1].shaperStart } };
} // namespace

// The scalar form keeps to the formula, with the high-pass taken from the
// feedback state while the two agree and on its own when they do not
// (other coefficients, or other states).
TEST (HyggeWaveshaper, ScalarFormKeepsToTheFormula)
{
    std::mt19937_64 random (1228);
    const auto audio = randomAudio (random, 4000);

    for (const auto rate : { 44100, 48000, 192000, 384000 })
        for (const int variant : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, variant " << variant);
            Formula f { coefficientsAt (rate), silenceStates, silenceStates };

            if (variant == 1)
                f.c.shaperHighpass[1] = OnePoleCoefficients::at (40.0, rate);
            else if (variant == 2)
                f.h[0] = 0.01;

            std::array<hygge::Waveshaper, 2> shapers { { { 0, f.c, f.q, f.h }, { 1, f.c, f.q, f.h } } };
            EXPECT_EQ (shapers[0].takesHighpassFromFeedback(), variant != 2);
            EXPECT_EQ (shapers[1].takesHighpassFromFeedback(), variant != 1);

            std::array<double, 2> q {}, h {};
            const auto out = runScalar (f.c, f.q, f.h, audio, q, h);
            auto after = f;
            EXPECT_TRUE (nearFormula (runFormula (after, audio), out)) << "scalar";
            EXPECT_TRUE (nearFormula ({ after.q }, { q })) << "feedback states";
            EXPECT_TRUE (nearFormula ({ after.h }, { h })) << "high-pass states";
        }
}

// The lanes give the scalar form's bits in both compilations, through the
// unfolded range and beyond it (one lane or both), end on its states, and so
// keep to the formula.
TEST (HyggeWaveshaper, PairGivesTheScalarFormsBits)
{
    std::mt19937_64 random (2812);

    for (const auto rate : { 44100, 48000, 96000, 384000 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto c = coefficientsAt (rate);
        ASSERT_TRUE (hygge::WaveshaperPair::fits (c, silenceStates, silenceStates));

        const auto audio = randomAudio (random, 4000);
        std::array<double, 2> scalarQ {}, scalarH {};
        const auto expected = runScalar (c, silenceStates, silenceStates, audio, scalarQ, scalarH);

        std::array<double, 2> q {}, h {};
        EXPECT_TRUE (sameBits (expected, runPairBaseline (c, silenceStates, audio, q, h))) << "baseline";
        EXPECT_TRUE (sameBits ({ scalarQ }, { q })) << "feedback states";
        EXPECT_TRUE (sameBits ({ scalarH }, { h })) << "high-pass states";

        Formula f { c, silenceStates, silenceStates };
        EXPECT_TRUE (nearFormula (runFormula (f, audio), expected)) << "formula";

#if SOLVAR_HAS_AVX2_PATHS
        if (cpu_dispatch::hasAvx2())
        {
            std::array<double, 2> qAvx2 {}, hAvx2 {};
            EXPECT_TRUE (sameBits (expected, runPairAvx2 (c, silenceStates, audio, qAvx2, hAvx2))) << "AVX2";
            EXPECT_TRUE (sameBits ({ q }, { qAvx2 })) << "AVX2 states";
        }
#endif
    }
}

// The pair applies only where both high-passes can be taken from the feedback states.
TEST (HyggeWaveshaper, PairFitsOnlyMatchingHighpasses)
{
    const auto c = coefficientsAt (48000);
    EXPECT_TRUE (hygge::WaveshaperPair::fits (c, silenceStates, silenceStates));

    auto otherHighpass = c;
    otherHighpass.shaperHighpass[0] = OnePoleCoefficients::at (25.0, 48000);
    EXPECT_FALSE (hygge::WaveshaperPair::fits (otherHighpass, silenceStates, silenceStates));

    auto otherState = silenceStates;
    otherState[1] = -0.0;
    EXPECT_FALSE (hygge::WaveshaperPair::fits (c, silenceStates, otherState));

    // A zero's sign counts: the states must agree bit for bit.
    EXPECT_FALSE (hygge::WaveshaperPair::fits (c, { { 0.0, 0.0 } }, { { -0.0, 0.0 } }));

    // A NaN state equals itself bit for bit, and stays NaN in either form.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE (hygge::WaveshaperPair::fits (c, { { nan, 0.0 } }, { { nan, 0.0 } }));
}

// Infinite, NaN, huge and subnormal samples in either lane go through the
// pair as through the scalar form, bit for bit, and as through the formula:
// NaN where it gives NaN, otherwise within the bound, states included.
TEST (HyggeWaveshaper, NonFiniteInputGoesAsThroughTheFormula)
{
    const auto c = coefficientsAt (48000);
    constexpr auto inf = std::numeric_limits<double>::infinity();

    for (const auto special : { inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1.0e300, -1.0e300,
                                std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::min() })
        for (size_t lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE (testing::Message() << special << " in lane " << lane);
            Input audio (20, { { 0.25, -0.5 } });
            audio[5][lane] = special;

            std::array<double, 2> scalarQ {}, scalarH {};
            const auto scalar = runScalar (c, silenceStates, silenceStates, audio, scalarQ, scalarH);

            std::array<double, 2> q {}, h {};
            EXPECT_TRUE (sameBits (scalar, runPairBaseline (c, silenceStates, audio, q, h))) << "baseline";
            EXPECT_TRUE (sameBits ({ scalarQ }, { q })) << "feedback states";

            Formula f { c, silenceStates, silenceStates };
            EXPECT_TRUE (nearFormula (runFormula (f, audio), scalar)) << "formula";
            EXPECT_TRUE (nearFormula ({ f.q }, { q })) << "formula's feedback states";
            EXPECT_EQ (std::isfinite (q[lane]), std::isfinite (f.q[lane]));
        }
}
