/*
 * Checks the gain computer's dB arithmetic at two levels: single values against small tables, then
 * whole chunks against references. The chunk tests build envelopes and inverse ratios from fixed
 * formulas, pass them through one runner that selects either the chunk form or a sample-by-sample
 * loop, and compare reductions, bent overshoots and the link limit flag. Accuracy is judged
 * against a long double rendering of the formulas, while agreement between code paths is judged
 * bit for bit. The output record starts with marker values, so an output that must stay unwritten
 * can be told from one that was computed. The CPU dispatch is state shared by the whole process,
 * so these tests force it before the calls that depend on it.
 */
#include <gtest/gtest.h>

#include "engine/GainComputer.h"
#include "support/DispatchTesting.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace gain_computer;

// Runs the stages in their working order: knee, then Relax, then ratio. The last step multiplies
// by the inverse ratio minus 1, so 12 dB over at an inverse ratio of 0.25 gives -0.75 * 12 = -9
// dB.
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
        // The caller supplies the inverses, and a knee or Relax of 0 makes them infinite. Both
        // stages must therefore be skipped at 0: the knee formula would bend 10 dB to about 10.05,
        // and the Relax formula would multiply 0 by infinity and give NaN.
        auto o = applyKnee (c.overshoot, c.knee, (double) (1.0f / c.knee));
        o = applyRelax (o, c.relax, (double) (1.0f / c.relax));
        EXPECT_NEAR (reductionDb (o, c.inverseRatio), c.expected, 1e-6) << c.overshoot << " " << c.knee << " " << c.relax;
        EXPECT_TRUE (std::isfinite (reductionDb (o, c.inverseRatio)));
    }
}

// The limit has a soft knee. For a limit of 10 it begins at -9: -9.5 is 0.5 past it and keeps half
// of that, giving -9.25, while -12 would come to -10.5 and is held at the floor of -10. For a
// limit of 0.5 the knee sits at 0, so -0.2 becomes -0.1.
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

// The channel that reduces less is pulled down until the two differ by the limit: -10 and -2 with
// a limit of 3 give -10 and -7. A difference equal to the limit does not act, as the pair of -5
// with a limit of 0 shows.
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
        // Copies, because limitLinkDifference changes both reductions in place and the table is
        // const.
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
    // The bent overshoots and the link limit flag are overwritten on each pass, so after the loop
    // they describe the last sample. With n at 0 they keep what the caller put there.
    for (size_t i = 0; i < n; ++i)
    {
        auto r1 = computeReduction (in.envelopeDb[0][i], curves[0], in.inverseRatio[0][i], in.grLimitDb[0],
                                    out.bentOvershootDb[0]);
        // Linked, channel 1 repeats channel 0's reduction: its own envelope, ratio and limit are
        // not read and its bent overshoot is not written.
        auto r2 = linked ? r1
                         : computeReduction (in.envelopeDb[1][i], curves[1], in.inverseRatio[1][i], in.grLimitDb[1],
                                             out.bentOvershootDb[1]);
        // With the link limit off the flag is left as it was, not set to false. This runs after
        // both reductions exist, since it may lower either of them.
        if (linkLimitOn)
            out.linkLimitActing = limitLinkDifference (r1, r2, in.linkLimitDb);

        out.reductionDb[0][i] = r1;
        out.reductionDb[1][i] = r2;
    }
}

// computeReduction's formulas in long double, with the exact atan.
long double exactReduction (long double o, const Curve& curve, float inverseRatio, float grLimitDb, long double& bent)
{
    // The curve's stored double inverse and the float constant 0.64f are used on purpose. Widening
    // them keeps their rounding, so a comparison measures the error of the arithmetic and not of
    // the constants.
    if (curve.kneeDb > 0.0f)
        o = std::atan (o * (long double) curve.inverseKnee) * (long double) 0.64f * o;

    if (curve.relax > 0.0f)
    {
        // The fraction below approximates tanh (x): 10 dB at a Relax of 0.02 gives x = 0.2, a
        // fraction of 0.19738 and a result of 9.869 dB. A true tanh would not serve as the
        // reference at large overshoots, because there the fraction grows about as x / 28 while
        // tanh levels off at 1.
        const auto x = (long double) curve.relax * o;
        const auto s = x * x;
        o = x * (((s + 378) * s + 17325) * s + 135135) / (((28 * s + 3150) * s + 62370) * s + 135135)
            * (long double) curve.inverseRelax;
    }

    // The bent overshoot is taken after the knee and Relax but before the ratio and the limit.
    bent = o;
    auto r = (long double) (inverseRatio - 1.0f) * o;

    // A limit of 30 dB or more switches the limiter off, and so does NaN, which fails the
    // comparison.
    if (grLimitDb < 30.0f)
    {
        // Past the knee the slope halves down to the floor. With the knee at -9 and r at -9.5,
        // over is -0.5 and r becomes -9.25. A NaN reduction fails the test below and passes
        // through unchanged.
        const auto over = r - (long double) curve.limitKneeDb;
        if (over < 0)
            r = std::max ((long double) curve.limitFloorDb, r - over * 0.5L);
    }

    return r;
}

// Unlike ==, this tells +0 from -0 and accepts two NaNs of the same pattern, which is what a claim
// of identical bits needs.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

Curve curveOf (float knee, float relax, float grLimit)
{
    // The inverses are divided in float and then widened, as in the first test. The floor and
    // limit knee come from this grLimit, whereas the limit passed with a chunk is a separate value
    // that the exact formulas use just to decide whether the limiter runs.
    return { knee, (double) (1.0f / knee), relax, (double) (1.0f / relax), limitFloorDb (grLimit), limitKneeDb (grLimit) };
}

// Longest chunk the tests use and the size of each channel's buffers, so every n and every index
// derived from it must stay within 64.
constexpr size_t maxLength = 64;
using ChunkOf = std::array<std::array<double, maxLength>, 2>;
using RatiosOf = std::array<std::array<float, maxLength>, 2>;

// The reduction limit is set per channel, the link limit once for the pair.
struct Limits { std::array<float, 2> grLimit; float linkLimit; };

// What reduceChunk (or the one-by-one forms) gave for a chunk.
struct Result
{
    ChunkOf reduction {};
    // Markers that the tests look for afterwards: linked runs must leave the second one at -2.
    // They differ from each other so that a swap of channels would show.
    std::array<double, 2> bent { { -1.0, -2.0 } };
    // Starts true so that a run with the link limit off, which must not write the flag, can be
    // told from one that clears it.
    bool acting = true;
};

// Whether two results agree value for value (reductions of the first n
// samples, bent overshoots, link limit) by same; where not, the first difference.
template <typename Same>
::testing::AssertionResult sameResults (const Result& expected, const Result& actual, size_t n, Same same)
{
    // Samples from n on are not compared, but both bent overshoots are, even for linked chunks, so
    // a marker overwritten on one side counts as a difference. With n at 0 just the bent
    // overshoots and the flag are compared.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t i = 0; i < n; ++i)
            if (! same (expected.reduction[ch][i], actual.reduction[ch][i]))
                return ::testing::AssertionFailure() << "reduction ch " << ch << " i " << i << ": "
                                                     << expected.reduction[ch][i] << " vs " << actual.reduction[ch][i];

        if (! same (expected.bent[ch], actual.bent[ch]))
            return ::testing::AssertionFailure() << "bent ch " << ch << ": " << expected.bent[ch] << " vs " << actual.bent[ch];
    }

    if (expected.acting != actual.acting)
        return ::testing::AssertionFailure() << "link limit acting " << expected.acting << " vs " << actual.acting;

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameResults (const Result& expected, const Result& actual, size_t n)
{
    return sameResults (expected, actual, n, sameBits);
}

// Gives both forms the same inputs and a fresh result, so that any difference comes from the form
// alone. The run-time linked flag is turned into the template argument here.
Result runChunk (bool oneByOne, bool linked, const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkOf& envelope,
                 const RatiosOf& inverseRatio, const Limits& limits, size_t n)
{
    Result r;
    const ChunkInputs in { { { envelope[0].data(), envelope[1].data() } },
                           { { inverseRatio[0].data(), inverseRatio[1].data() } }, limits.grLimit, limits.linkLimit };
    // The outputs refer to r's own storage, so what the call writes lands in the result returned
    // below.
    const ChunkOutputs out { { { r.reduction[0].data(), r.reduction[1].data() } }, r.bent, r.acting };

    if (oneByOne)
        linked ? reduceOneByOne<true> (curves, linkLimitOn, in, out, n) : reduceOneByOne<false> (curves, linkLimitOn, in, out, n);
    else
        linked ? reduceChunk<true> (curves, linkLimitOn, in, out, n) : reduceChunk<false> (curves, linkLimitOn, in, out, n);

    return r;
}

// Knees through both sides of the atan's fold (at 1 and 36 dB the fold lies
// at 1 and 36 dB of overshoot) and off, Relax amounts from the smallest to
// the largest and off, limits on, at 30 dB (off) and NaN, link limits the
// channels' difference exceeds and NaN.
const std::array<Curve, 2> curveSets[] = {
    { { curveOf (14.0f, 0.02f, 30.0f), curveOf (6.0f, 0.0666f, 12.0f) } },
    { { curveOf (0.0f, 0.0f, 1.0f), curveOf (36.0f, 0.0f, 30.0f) } },
    { { curveOf (1.0f, 0.001f, 0.0f), curveOf (0.0f, 0.05f, 3.0f) } },
    { { curveOf (36.0f, 0.0666f, 2.5f), curveOf (1.0f, 0.02f, 29.99f) } },
};

// NaN fails every ordered comparison, with opposite effects on the two limits: as a reduction
// limit it turns the limiter off, as a link limit it counts as exceeded.
constexpr auto nanLimit = std::numeric_limits<float>::quiet_NaN();
// 29.99 lies just inside the range where the limiter runs and 30 just outside. A link limit of 0
// acts on any difference at all.
const Limits limitSets[] = { { { { 30.0f, 30.0f } }, 6.0f }, { { { 2.5f, 12.0f } }, 0.0f },
                             { { { 0.0f, nanLimit } }, 1.5f }, { { { 29.99f, 4.0f } }, nanLimit } };

// Overshoots from 0 through denormals, fractions of a dB and the knees' folds
// to the largest the single-precision form covers; a few below 0.
ChunkOf sweepOfOvershoots (int seed)
{
    ChunkOf envelope;
    const double fixed[] = { 0.0, 4.9e-324, 1.0e-310, 1.0e-30, 1.0e-6, 0.25, 1.0, 3.73, 14.0, 36.0, 100.0, 999.0,
                             (double) maxLaneOvershootDb, -0.5, -40.0 };

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < maxLength; ++i)
        {
            // Each seed shifts the pattern by 7 samples and channel 1 runs 3 ahead of channel 0,
            // so the values meet different positions in the chunk. Where k is a multiple of 4 a
            // fixed value is used (k = 24 takes the seventh, 1.0); elsewhere the power spreads
            // values from 0.001 to just under 10000 dB, k = 1 giving about 0.0092.
            const auto k = (int) i + seed * 7 + (int) ch * 3;
            envelope[ch][i] = k % 4 == 0 ? fixed[(size_t) (k / 4) % std::size (fixed)]
                                         : 1.0e-3 * std::pow (1.0e7, std::fmod (0.1379 * k, 1.0));
        }

    return envelope;
}

RatiosOf someInverseRatios()
{
    RatiosOf inverseRatio;
    for (size_t i = 0; i < maxLength; ++i)
    {
        // Falls from 1 at the first sample through 0.77 at the second to about 0.05 at the last.
        inverseRatio[0][i] = 1.0f / (1.0f + 0.3f * (float) i);
        // Every fourth sample has an inverse ratio of exactly 1, which reduces nothing, so channel
        // 1 mixes such samples with compressed ones. The others rise from 0.063 to 0.869.
        inverseRatio[1][i] = i % 4 == 0 ? 1.0f : 0.05f + 0.013f * (float) i;
    }
    return inverseRatio;
}
} // namespace

// The chunk form computes in single precision: its reductions and bent
// overshoots stay within laneToleranceDb of the exact formulas, and whether
// the link limit acts agrees wherever the channels' difference is not within
// that tolerance of the limit.
TEST (GainComputer, ChunksStayWithinTheirBoundOfTheExactFormulas)
{
    // Declared first so that it outlives the loops: a failing ASSERT returns from the test at
    // once, possibly while the baseline is still forced.
    const testing_support::RestoreMachineDispatch restore;
    const auto inverseRatio = someInverseRatios();
    double worstRatio = 0.0;

    for (const auto forceBaseline : { true, false })
    {
        cpu_dispatch::forceBaseline (forceBaseline);

        for (int seed = 0; seed < 16; ++seed)
        {
            const auto envelope = sweepOfOvershoots (seed);

            for (const auto& curves : curveSets)
                for (const auto linked : { true, false })
                    for (const auto linkLimitOn : { false, true })
                        for (const auto& limits : limitSets)
                        {
                            // Seeds 0 to 7 give lengths 64 down to 57 and seeds 8 to 15 give 9 to
                            // 16, so both long and short chunks meet every remainder modulo 8.
                            const auto n = (size_t) (seed < 8 ? maxLength - (size_t) seed : 1 + (size_t) seed);
                            const auto actual = runChunk (false, linked, curves, linkLimitOn, envelope, inverseRatio,
                                                          limits, n);
                            const auto where = ::testing::Message() << "baseline " << forceBaseline << " seed " << seed
                                                                    << " knee " << curves[0].kneeDb << " linked "
                                                                    << linked << " link limit " << linkLimitOn
                                                                    << " limits " << limits.grLimit[0] << " "
                                                                    << limits.grLimit[1] << " " << limits.linkLimit;

                            for (size_t i = 0; i < n; ++i)
                            {
                                std::array<long double, 2> exact, bent;
                                for (size_t ch = 0; ch < 2; ++ch)
                                {
                                    // Linked, both channels are computed from channel 0's inputs
                                    // and curve, so the exact reductions are equal and their
                                    // difference is 0.
                                    const auto c = linked ? 0 : ch;
                                    exact[ch] = exactReduction (envelope[c][i], curves[c], inverseRatio[c][i],
                                                                limits.grLimit[c], bent[ch]);
                                }

                                // The larger overshoot of the two sets the tolerance, because the
                                // link limit can carry one channel's error into the other. Linked
                                // chunks do not read channel 1, so its overshoot must not widen
                                // the bound.
                                auto tolerance = laneToleranceDb (std::max (std::abs (envelope[0][i]),
                                                                            linked ? 0.0 : std::abs (envelope[1][i])));
                                const auto difference = std::abs (exact[0] - exact[1]);
                                // Written as a negated >= so that a NaN limit counts as acting,
                                // which a plain difference > limit would miss.
                                const auto acts = linkLimitOn && ! ((long double) limits.linkLimit >= difference);

                                if (acts)
                                {
                                    // The lowered channel follows the other one's error too.
                                    tolerance *= 2.0;
                                    // The greater value is the channel that reduces less. For -10
                                    // and -2 with a limit of 3 the difference is 8, so -2 drops by
                                    // 5 to -7. At the limit itself the drop is 0, so rounding that
                                    // tips the decision there hardly moves the values.
                                    exact[exact[0] > exact[1] ? 0 : 1] -= difference - (long double) limits.linkLimit;
                                }

                                // A NaN link limit lowers by NaN the channel that reduces
                                // less; which one is open where both reduce alike.
                                if (acts && std::isnan (limits.linkLimit) && ! (difference > tolerance))
                                {
                                    EXPECT_TRUE (std::isnan (actual.reduction[0][i]) || std::isnan (actual.reduction[1][i]));
                                    continue;
                                }

                                for (size_t ch = 0; ch < 2; ++ch)
                                {
                                    if (std::isnan (exact[ch]))
                                    {
                                        ASSERT_TRUE (std::isnan (actual.reduction[ch][i])) << where << " ch " << ch << " i " << i;
                                        continue;
                                    }

                                    const auto error = (double) std::abs ((long double) actual.reduction[ch][i] - exact[ch]);
                                    ASSERT_LE (error, tolerance) << where << " ch " << ch << " i " << i << " o "
                                                                 << envelope[linked ? 0 : ch][i] << ": "
                                                                 << actual.reduction[ch][i] << " vs " << (double) exact[ch];
                                    worstRatio = std::max (worstRatio, error / tolerance);
                                }

                                // A chunk reports one bent overshoot per channel and one flag,
                                // those of its last sample, so they can be checked at that index
                                // alone.
                                if (i + 1 == n)
                                {
                                    for (size_t ch = 0; ch < (linked ? 1u : 2u); ++ch)
                                        EXPECT_LE ((double) std::abs ((long double) actual.bent[ch] - bent[ch]),
                                                   laneToleranceDb (envelope[ch][i])) << where << " ch " << ch;

                                    if (! linkLimitOn)
                                    {
                                        // Still the initial true, since nothing may write the flag
                                        // with the link limit off.
                                        EXPECT_TRUE (actual.acting) << where;
                                    }
                                    else if (! (std::abs (difference - (long double) limits.linkLimit) <= tolerance))
                                    {
                                        EXPECT_EQ (actual.acting, acts) << where;
                                    }
                                }
                            }

                            if (linked)
                            {
                                EXPECT_EQ (actual.bent[1], -2.0) << where;
                            }
                        }
        }
    }

    // The bound is not so loose that it could hide a wrong coefficient.
    EXPECT_GT (worstRatio, 0.01);
}

// The AVX2 and the baseline versions give the same bits for every length,
// the chunk's last few samples included, so that a render repeats on any
// machine.
TEST (GainComputer, BothVersionsGiveTheSameBits)
{
    const testing_support::RestoreMachineDispatch restore;
    const auto inverseRatio = someInverseRatios();
    const auto envelope = sweepOfOvershoots (3);

    for (const auto& curves : curveSets)
        for (const auto linked : { true, false })
            for (const auto linkLimitOn : { false, true })
                for (const auto& limits : limitSets)
                    for (size_t n = 0; n <= maxLength; ++n)
                    {
                        // Both versions run in the same process, so the dispatch is switched
                        // before each call. Lengths start at 0, where the outputs must keep their
                        // markers in both.
                        cpu_dispatch::forceBaseline (true);
                        const auto baseline = runChunk (false, linked, curves, linkLimitOn, envelope, inverseRatio, limits, n);
                        cpu_dispatch::forceBaseline (false);
                        const auto machine = runChunk (false, linked, curves, linkLimitOn, envelope, inverseRatio, limits, n);
                        ASSERT_TRUE (sameResults (baseline, machine, n)) << "n " << n;
                    }
}

// An overshoot the single-precision form does not cover (NaN, infinite, or
// beyond its range, which the envelope never gives) sends its whole chunk
// to the sample forms: their values, bit for bit.
TEST (GainComputer, ChunksWithOvershootsBeyondTheLanesTakeTheSampleForms)
{
    const testing_support::RestoreMachineDispatch restore;
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const auto inverseRatio = someInverseRatios();
    // Covers values that are not finite, finite ones that a float can hold but that lie beyond the
    // range, and one too large for a float.
    const double badValues[] = { std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.0e5, -1.0e30,
                                 std::numeric_limits<double>::max() };

    for (const auto forceBaseline : { true, false })
    {
        cpu_dispatch::forceBaseline (forceBaseline);

        for (const auto& curves : curveSets)
            for (const auto linked : { true, false })
                for (const auto linkLimitOn : { false, true })
                    for (const auto& limits : limitSets)
                        for (size_t n = 1; n <= maxLength; n += (n < 10 ? 1 : 9))
                            for (const auto bad : badValues)
                            {
                                auto envelope = sweepOfOvershoots (5);
                                // Linked chunks read channel 0 alone, so the value has to go
                                // there. Otherwise it goes into channel 1, and channel 0, whose
                                // overshoots are all ordinary, must take the sample forms as well.
                                envelope[linked ? 0 : 1][n / 2] = bad;

                                const auto expected = runChunk (true, linked, curves, linkLimitOn, envelope, inverseRatio, limits, n);
                                const auto actual = runChunk (false, linked, curves, linkLimitOn, envelope, inverseRatio, limits, n);
                                ASSERT_TRUE (sameResults (expected, actual, n))
                                    << "baseline " << forceBaseline << " n " << n << " bad " << bad << " linked " << linked;
                            }
    }
}

// Below the threshold the envelope rests at +0 and the knee and Relax are
// skipped: the same bits as the lanes give where a chunk is not at rest (and
// as the sample forms give for +0), unless a knee or Relax so small that its
// inverse is infinite turns the +0 into NaN, which stays so.
TEST (GainComputer, ChunksAtRestGiveTheValuesOfChunksThatMove)
{
    const testing_support::RestoreMachineDispatch restore;
    const auto inverseRatio = someInverseRatios();
    // Different instruction orders may yield NaNs of different sign or payload, so any two NaNs
    // count as equal here, while zeros must still agree in sign.
    const auto sameOrBothNaN = [] (double a, double b) { return sameBits (a, b) || (std::isnan (a) && std::isnan (b)); };
    auto curves = std::vector<std::array<Curve, 2>> (std::begin (curveSets), std::end (curveSets));
    // 1.0e-45f rounds to the smallest positive float, so the stage counts as on although its
    // inverse overflows to infinity, and 0 times infinity is NaN. One channel has it as the knee,
    // the other as Relax.
    curves.push_back ({ { curveOf (1.0e-45f, 0.02f, 30.0f), curveOf (14.0f, 1.0e-45f, 30.0f) } });

    for (const auto forceBaseline : { true, false })
    {
        cpu_dispatch::forceBaseline (forceBaseline);

        for (const auto& curvePair : curves)
            for (const auto linked : { true, false })
                for (const auto linkLimitOn : { false, true })
                    for (const auto& limits : limitSets)
                        for (const size_t n : { size_t { 1 }, size_t { 7 }, size_t { 8 }, size_t { 13 }, size_t { 63 } })
                        {
                            ChunkOf atRest {};
                            auto moving = atRest;
                            // One sample past the compared ones is enough to keep the chunk from
                            // being at rest without touching the first n. This needs n below
                            // maxLength, which is why the longest length here is 63.
                            moving[0][n] = moving[1][n] = 3.0;

                            const auto rest = runChunk (false, linked, curvePair, linkLimitOn, atRest, inverseRatio, limits, n);
                            const auto move = runChunk (false, linked, curvePair, linkLimitOn, moving, inverseRatio, limits, n + 1);
                            const auto sample = runChunk (true, linked, curvePair, linkLimitOn, atRest, inverseRatio, limits, n);
                            const auto where = ::testing::Message() << "baseline " << forceBaseline << " knee "
                                                                    << curvePair[0].kneeDb << " linked " << linked
                                                                    << " n " << n;

                            // The moving chunk's bent overshoot and link limit are those of its extra sample.
                            for (size_t ch = 0; ch < 2; ++ch)
                                for (size_t i = 0; i < n; ++i)
                                    ASSERT_TRUE (sameOrBothNaN (rest.reduction[ch][i], move.reduction[ch][i]))
                                        << where << " ch " << ch << " i " << i;

                            ASSERT_TRUE (sameResults (sample, rest, n, sameOrBothNaN)) << where;
                        }
    }
}

// reducesNothing answers for reduceChunk and the gains after it: where it
// says a chunk reduces nothing, reduceChunk's reductions turn into gains of
// exactly 1 in both versions and its bent overshoots and link limit are what
// reducesNothing set; where it declines, it leaves the outputs alone. It
// takes the plain chunks at rest and declines -0 or subnormal overshoots,
// inverse ratios that are not finite, a knee or Relax whose inverse is
// infinite, a link limit below 0 or NaN and a limit knee above 0.
TEST (GainComputer, ChunksThatReduceNothingGiveGainsOfOne)
{
    const testing_support::RestoreMachineDispatch restore;
    constexpr float inf = std::numeric_limits<float>::infinity();

    auto curves = std::vector<std::array<Curve, 2>> (std::begin (curveSets), std::end (curveSets));
    curves.push_back ({ { curveOf (1.0e-45f, 0.02f, 30.0f), curveOf (14.0f, 1.0e-45f, 30.0f) } });
    auto kneeAboveZero = curveSets[0];
    // With a limit knee of 2 dB a reduction of 0 already lies past the knee: over is -2, half of
    // it is taken back, and the result is +1 dB, not a gain of 1.
    kneeAboveZero[0].limitKneeDb = kneeAboveZero[1].limitKneeDb = 2.0f;
    curves.push_back (kneeAboveZero);

    auto limits = std::vector<Limits> (std::begin (limitSets), std::end (limitSets));
    // A link limit of -1 is exceeded even by equal channels, whose difference is 0, so one of them
    // would be lowered by 1 dB.
    limits.push_back ({ { { 3.0f, 3.0f } }, -1.0f });

    // The rests field is the answer for a plain curve with an acceptable link limit. The ratio
    // field goes in as an inverse ratio, so an infinite one times the overshoot of 0 gives NaN,
    // while 2.5 still gives 0.
    struct Variant { const char* name; double envelope; float ratio; bool rests; };
    const Variant variants[] = {
        { "zeros", 0.0, 0.25f, true },           { "ratio of 1", 0.0, 1.0f, true },
        { "ratio below 1", 0.0, 2.5f, true },    { "-0", -0.0, 0.25f, false },
        { "subnormal", 4.9e-324, 0.25f, false }, { "infinite ratio", 0.0, inf, false },
        { "NaN ratio", 0.0, std::numeric_limits<float>::quiet_NaN(), false },
    };

    for (const auto forceBaseline : { true, false })
    {
        cpu_dispatch::forceBaseline (forceBaseline);

        for (size_t c = 0; c < curves.size(); ++c)
            for (const auto linked : { true, false })
                for (const auto linkLimitOn : { false, true })
                    for (const auto& limit : limits)
                        for (const auto& variant : variants)
                            for (const size_t n : { size_t { 1 }, size_t { 7 }, size_t { 8 }, size_t { 13 }, size_t { 64 } })
                            {
                                const auto where = ::testing::Message() << "baseline " << forceBaseline << " curves " << c
                                                                        << " linked " << linked << " link limit "
                                                                        << linkLimitOn << " " << limit.linkLimit << " "
                                                                        << variant.name << " n " << n;
                                ChunkOf envelope {};
                                auto inverseRatio = someInverseRatios();
                                // The variant in one sample of each channel, the rest plain zeros.
                                envelope[0][n / 2] = envelope[1][n - 1] = variant.envelope;
                                // The two channels carry the variant at different places, for n =
                                // 13 at samples 6 and 12, so the check has to look through the
                                // whole chunk, its last sample included.
                                inverseRatio[0][n / 2] = inverseRatio[1][n - 1] = variant.ratio;

                                auto expected = runChunk (false, linked, curves[c], linkLimitOn, envelope, inverseRatio, limit, n);
                                const size_t numChannels = linked ? 1 : 2;
                                // Turns dB into gains in place, 10 to the power of dB / 20, so a
                                // reduction of either +0 or -0 becomes 1. Linked chunks convert
                                // channel 0 alone.
                                for (size_t ch = 0; ch < numChannels; ++ch)
                                    fast_math::expForGains (expected.reduction[ch].data(), 0.05, std::log (10.0f),
                                                            expected.reduction[ch].data(), n);

                                Result actual;
                                // Taken before the call, to prove afterwards that a refusal wrote
                                // nothing.
                                const Result untouched = actual;
                                const ChunkInputs in { { { envelope[0].data(), envelope[1].data() } },
                                                       { { inverseRatio[0].data(), inverseRatio[1].data() } },
                                                       limit.grLimit, limit.linkLimit };
                                const ChunkOutputs out { { { actual.reduction[0].data(), actual.reduction[1].data() } },
                                                         actual.bent, actual.acting };
                                const auto rests = linked ? reducesNothing<true> (curves[c], linkLimitOn, in, out, n)
                                                          : reducesNothing<false> (curves[c], linkLimitOn, in, out, n);

                                // The limit knee above 0 (the last curves) matters where a limit is on.
                                const bool limitOn = limit.grLimit[0] < 30.0f || (! linked && limit.grLimit[1] < 30.0f);
                                // The pair with infinite inverses, second from the end, is never
                                // plain. The last pair is plain as long as no limit is on, because
                                // its raised limit knee is then not used.
                                const bool plainCurve = c < std::size (curveSets) || (c == curves.size() - 1 && ! limitOn);
                                const bool linkLimitFine = ! linkLimitOn || limit.linkLimit >= 0.0f;
                                ASSERT_EQ (rests, variant.rests && plainCurve && linkLimitFine) << where;

                                if (! rests)
                                {
                                    // Compares the full buffers and not just n samples, so a write
                                    // past the chunk's end would show too.
                                    ASSERT_TRUE (sameResults (untouched, actual, maxLength)) << where;
                                    continue;
                                }

                                for (size_t ch = 0; ch < numChannels; ++ch)
                                {
                                    // The gains come from reduceChunk's reductions, not from
                                    // reducesNothing: they show that skipping the work would have
                                    // been correct. What reducesNothing itself wrote is checked
                                    // through the bent overshoots and the flag.
                                    for (size_t i = 0; i < n; ++i)
                                        ASSERT_TRUE (sameBits (expected.reduction[ch][i], 1.0)) << where << " ch " << ch << " i " << i;

                                    ASSERT_TRUE (sameBits (expected.bent[ch], actual.bent[ch])) << where << " ch " << ch;
                                }

                                ASSERT_EQ (expected.acting, actual.acting) << where;
                            }
    }
}
