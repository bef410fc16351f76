#include <gtest/gtest.h>

#include "engine/GainComputer.h"
#include "support/DispatchTesting.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace gain_computer;

TEST (GainComputer, StaticCurveFromTheFormulas)
{
    struct Case { double overshoot; float knee, relax, inverseRatio; double expected; };
    const Case cases[] = {
        { 10.0, 0.0f, 0.0f, 0.5f, -5.0 },                                        // hard knee, ratio 2
        { 12.0, 0.0f, 0.0f, 0.25f, -9.0 },                                       // ratio 4
        { 10.0, 10.0f, 0.0f, 0.5f, -0.5 * std::atan (1.0) * (double) 0.64f * 10.0 }, // knee: atan (o / knee) * 0.64 * o
        { 0.0, 14.0f, 0.0f, 0.5f, 0.0 },
        { 10.0, 0.0f, 0.02f, 0.5f, -0.5 * std::tanh ((double) 0.02f * 10.0) / (double) 0.02f },
        { 10.0, 0.0f, 0.0f, 1.0f, 0.0 },                                         // ratio 1
    };

    for (auto& c : cases)
    {
        auto o = applyKnee (c.overshoot, c.knee, (double) (1.0f / c.knee));
        o = applyRelax (o, c.relax, (double) (1.0f / c.relax));
        EXPECT_NEAR (reductionDb (o, c.inverseRatio), c.expected, 1e-6) << c.overshoot << " " << c.knee << " " << c.relax;
        EXPECT_TRUE (std::isfinite (reductionDb (o, c.inverseRatio)));
    }
}

TEST (GainComputer, ReductionLimit)
{
    struct Case { float limit; double in, out; };
    const Case cases[] = {
        { 10.0f, -9.0, -9.0 }, { 10.0f, -9.5, -9.25 }, { 10.0f, -12.0, -10.0 }, { 10.0f, -3.0, -3.0 },
        { 0.5f, -0.2, -0.1 },  { 0.5f, -3.0, -0.5 },   { 30.0f, -40.0, -40.0 }, // 30 dB: off
    };

    for (auto& c : cases)
        EXPECT_NEAR (limitReduction (c.in, c.limit, limitFloorDb (c.limit), limitKneeDb (c.limit)), c.out, 1e-6)
            << c.limit << " " << c.in;
}

TEST (GainComputer, LinkLimit)
{
    struct Case { double gr1, gr2; float limit; double out1, out2; bool acts; };
    const Case cases[] = {
        { -10.0, -2.0, 3.0f, -10.0, -7.0, true },
        { -2.0, -10.0, 3.0f, -7.0, -10.0, true },
        { -10.0, -8.0, 3.0f, -10.0, -8.0, false },
        { -5.0, -5.0, 0.0f, -5.0, -5.0, false },
        { 0.0, -6.0, 0.0f, -6.0, -6.0, true },
    };

    for (auto& c : cases)
    {
        auto a = c.gr1, b = c.gr2;
        EXPECT_EQ (limitLinkDifference (a, b, c.limit), c.acts);
        EXPECT_NEAR (a, c.out1, 1e-12);
        EXPECT_NEAR (b, c.out2, 1e-12);
    }
}

namespace
{
// The per-sample forms over a chunk, as the sample loop ran them before it
// took chunks at once.
template <bool linked>
void reduceOneByOne (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in, const ChunkOutputs& out,
                     size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        auto r1 = computeReduction (in.envelopeDb[0][i], curves[0], in.inverseRatio[0][i], in.grLimitDb[0],
                                    out.bentOvershootDb[0]);
        auto r2 = linked ? r1
                         : computeReduction (in.envelopeDb[1][i], curves[1], in.inverseRatio[1][i], in.grLimitDb[1],
                                             out.bentOvershootDb[1]);
        if (linkLimitOn)
            out.linkLimitActing = limitLinkDifference (r1, r2, in.linkLimitDb);

        out.reductionDb[0][i] = r1;
        out.reductionDb[1][i] = r2;
    }
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

Curve curveOf (float knee, float relax, float grLimit)
{
    return { knee, (double) (1.0f / knee), relax, (double) (1.0f / relax), limitFloorDb (grLimit), limitKneeDb (grLimit) };
}
} // namespace

TEST (GainComputer, ChunksGiveTheSampleFormsValuesBitForBit)
{
    const testing_support::RestoreMachineDispatch restore;
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr size_t maxLength = 64;

    // Overshoots through every fold of the knee's atan (at 14 dB: 0.27, 1 and
    // 3.73 times the knee) and beyond; inverse ratios whose float difference
    // from 1 rounds; limits on, at 30 dB (off) and NaN, link limits the
    // channels' difference exceeds and NaN.
    std::array<std::array<double, maxLength>, 2> envelope;
    std::array<std::array<float, maxLength>, 2> inverseRatio;

    for (size_t i = 0; i < maxLength; ++i)
    {
        envelope[0][i] = 0.37 * (double) (i * i) * (i % 3 == 0 ? 1.0 : 0.11);
        envelope[1][i] = i % 5 == 0 ? 0.0 : 61.0 - 0.93 * (double) i;
        inverseRatio[0][i] = 1.0f / (1.0f + 0.3f * (float) i);
        inverseRatio[1][i] = i % 4 == 0 ? 1.0f : 0.05f + 0.013f * (float) i;
    }

    const std::array<Curve, 2> curveSets[] = {
        { { curveOf (14.0f, 0.02f, 30.0f), curveOf (6.0f, 0.0666f, 12.0f) } },
        { { curveOf (0.0f, 0.0f, 1.0f), curveOf (36.0f, 0.0f, 30.0f) } },
        { { curveOf (1.0e-30f, 0.001f, 0.0f), curveOf (0.0f, 0.05f, 3.0f) } },
    };

    constexpr auto nanLimit = std::numeric_limits<float>::quiet_NaN();
    struct Limits { std::array<float, 2> grLimit; float linkLimit; };
    const Limits limitSets[] = { { { { 30.0f, 30.0f } }, 6.0f }, { { { 2.5f, 12.0f } }, 0.0f },
                                 { { { 0.0f, nanLimit } }, 1.5f }, { { { 29.99f, 4.0f } }, nanLimit } };

    for (const auto forceBaseline : { true, false })
    {
        cpu_dispatch::forceBaseline (forceBaseline);

        for (const auto& curves : curveSets)
            for (const auto linked : { true, false })
                for (const auto linkLimitOn : { false, true })
                    for (const auto& limits : limitSets)
                    for (size_t n = 0; n <= maxLength; n += (n < 10 ? 1 : 9))
                        for (const double bad : { 0.0, nan, inf, -inf })
                        {
                            auto inputs = envelope;
                            if (bad != 0.0 && n > 0)
                                inputs[linked ? 0 : 1][n / 2] = bad;

                            const ChunkInputs in { { { inputs[0].data(), inputs[1].data() } },
                                                   { { inverseRatio[0].data(), inverseRatio[1].data() } },
                                                   limits.grLimit, limits.linkLimit };

                            std::array<std::array<double, maxLength>, 2> expected {}, actual {};
                            std::array<double, 2> expectedBent { { -1.0, -2.0 } }, actualBent = expectedBent;
                            bool expectedActing = true, actualActing = true;
                            const ChunkOutputs expectedOut { { { expected[0].data(), expected[1].data() } },
                                                             expectedBent, expectedActing };
                            const ChunkOutputs actualOut { { { actual[0].data(), actual[1].data() } }, actualBent,
                                                           actualActing };

                            if (linked)
                            {
                                reduceOneByOne<true> (curves, linkLimitOn, in, expectedOut, n);
                                reduceChunk<true> (curves, linkLimitOn, in, actualOut, n);
                            }
                            else
                            {
                                reduceOneByOne<false> (curves, linkLimitOn, in, expectedOut, n);
                                reduceChunk<false> (curves, linkLimitOn, in, actualOut, n);
                            }

                            const auto where = ::testing::Message() << "baseline " << forceBaseline << " knee "
                                                                    << curves[0].kneeDb << " linked " << linked
                                                                    << " link limit " << linkLimitOn << " limits "
                                                                    << limits.grLimit[0] << " " << limits.grLimit[1]
                                                                    << " " << limits.linkLimit << " n " << n
                                                                    << " bad " << bad;

                            for (size_t ch = 0; ch < 2; ++ch)
                            {
                                for (size_t i = 0; i < n; ++i)
                                    ASSERT_TRUE (sameBits (expected[ch][i], actual[ch][i]))
                                        << where << " ch " << ch << " i " << i << ": " << expected[ch][i] << " vs "
                                        << actual[ch][i];

                                ASSERT_TRUE (sameBits (expectedBent[ch], actualBent[ch])) << where << " ch " << ch;
                            }

                            ASSERT_EQ (expectedActing, actualActing) << where;
                        }
    }
}
