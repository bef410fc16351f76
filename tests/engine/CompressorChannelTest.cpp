/*
 * Checks the arithmetic of CompressorChannel by stepping it with chosen levels and comparing its
 * state with formulas worked out again in the tests, or with a second channel or reference
 * filters. A typical test builds Tables for a sample rate, hands them over with Settings::applyTo,
 * presets state such as envelopeDb directly, and steps with processSample. The display atomics are
 * read after publishDisplayValues, since stepping alone is not expected to refresh them. Exact
 * comparisons stand where a test repeats the channel's own operations, tolerances where it uses a
 * closed form or a rounded constant. The last test runs the short step for resting chunks against
 * the full step and compares them bit for bit.
 */
#include <gtest/gtest.h>

#include "engine/CompressorChannel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace
{
// Turns a corner frequency into a one-pole's pole: p = exp (-twoPi * f / rate).
constexpr double twoPi = 6.283185307179586;

using Table = juce::dsp::LookupTableTransform<float>;

// The coefficient tables for one sample rate. setParameters takes them by address, so the tests
// keep a Tables alive while a channel steps with it, and build a new one and apply it again when
// the rate changes.
struct Tables
{
    // The release table is passed first. Both have the same type, so swapped arguments would
    // compile and give attacks the release curve.
    explicit Tables (int rate) { initialiseCoefficientTables (release, attack, rate); }
    Table release, attack;
};

// The inputs of setParameters, with every modifier neutral.
struct Settings
{
    // An envMix of -1 further down leaves only the first envelope in the mix, so the second one's
    // additions of 0 ms matter just to the tests that look at it.
    float attack = 25.0f, release = 350.0f, env2AttAdd = 0.0f, env2RelAdd = 0.0f;
    // Has to equal the rate the Tables were built for, because the channel gets its filter designs
    // from this number and its main coefficients from the tables.
    int rate = 48000;
    float memorySpeed = 0.0f, relCurve = 1.0f, envMix = -1.0f;
    // Loud and quiet limits of 1 pin the level factor to 1 whatever the range and gap are, so the
    // range of 4 has no effect until a test moves a limit.
    float xRelQuietRange = 4.0f, xRelLoud = 1.0f, xRelQuiet = 1.0f;
    float smoothingFrequency = 100.0f;
    float xAttQuietRange = 4.0f, xAttLoud = 1.0f, xAttQuiet = 1.0f;
    float xTransAtt = 0.0f, xTransRel = 0.0f;
    float useAttMod = 1.0f, useRelMod = 1.0f;
    float xMemAtt = 0.0f, xMemRel = 0.0f;

    // The arguments go by position and are nearly all floats, so a swapped pair would compile. The
    // release group with its table comes before the attack group, the reverse of the first two
    // arguments.
    void applyTo (CompressorChannel& channel, const Tables& tables) const
    {
        channel.setParameters (attack, release, env2AttAdd, env2RelAdd, rate, memorySpeed, relCurve, envMix,
                               xRelQuietRange, xRelLoud, xRelQuiet, &tables.release, smoothingFrequency,
                               xAttQuietRange, xAttLoud, xAttQuiet, &tables.attack, xTransAtt, xTransRel,
                               useAttMod, useRelMod, xMemAtt, xMemRel);
    }
};

// A quiet, non-transient detector reading at the given level above a 0 dB
// threshold, then the display values published, as the engine does after a block.
double feed (CompressorChannel& channel, double overshootDb, int samples = 1)
{
    // Returns the output of the last step, or 0 when samples is 0. A crest of 0 dB and a peak of
    // -100 dB lie below both transient conditions, so feed does not trigger a transient in any
    // test here.
    double out = 0.0;
    for (int i = 0; i < samples; ++i)
        out = channel.processSample (overshootDb, 0.0, 0.0, -100.0);
    channel.publishDisplayValues();
    return out;
}

float load (const std::atomic<float>& value) { return value.load(); }
} // namespace

// Pins the two time constants: an attack coefficient leaves 1/10 of the distance after the set
// time, a release coefficient 1/20. For 25 ms at 48000 Hz that is 1200 samples, and 10^(-1/1200)
// raised to 1200 is 0.1.
TEST (CompressorChannel, CoefficientFunctionsAndTables)
{
    struct Case { int rate; float ms; };
    const Case cases[] = { { 48000, 25.0f }, { 48000, 350.0f }, { 44100, 1.0f }, { 352800, 3000.0f }, { 96000, 0.7f } };

    for (const auto& c : cases)
    {
        // This is the sample count times 1000, which the -1000 in the exponents cancels. The
        // product is formed in float on purpose: the comparisons below are exact, and a double
        // product could round differently.
        const float samples = (float) c.rate * c.ms;
        EXPECT_EQ (attackCoefficientFromMs (c.rate, c.ms), (float) std::pow (10.0, -1000.0 / samples)) << c.ms;
        EXPECT_EQ (releaseCoefficientFromMs (c.rate, c.ms), (float) std::pow (20.0, -1000.0 / samples)) << c.ms;
    }

    // Instant at zero or below, stated, not by way of -inf.
    for (float ms : { 0.0f, -0.0f, -5.0f })
    {
        // By the formula a time of 0 would divide by zero, and a negative time would give a
        // coefficient above 1, with which an envelope would run away from its target.
        EXPECT_EQ (attackCoefficientFromMs (48000, ms), 0.0f);
        EXPECT_EQ (releaseCoefficientFromMs (48000, ms), 0.0f);
    }
    // A rate of 0 makes the product of rate and time 0 as well, so it has to take the same instant
    // path.
    EXPECT_EQ (attackCoefficientFromMs (0, 25.0f), 0.0f);

    // Tables: exact on their grid points, clamped to their end values outside.
    const Tables tables (48000);
    // The attack table spans 0 to 3000 ms, so a time that the memory has pushed below 0 still
    // reads as instant.
    EXPECT_EQ (tables.attack.processSample (0.0f), 0.0f);
    EXPECT_EQ (tables.attack.processSample (-10.0f), 0.0f);
    EXPECT_FLOAT_EQ (tables.attack.processSample (3000.0f), attackCoefficientFromMs (48000, 3000.0f));
    EXPECT_FLOAT_EQ (tables.attack.processSample (1.0e6f), attackCoefficientFromMs (48000, 3000.0f));
    // The release table starts at 0.5 ms, not at 0, so even a release time of 0.1 ms gets the
    // coefficient of 0.5 ms and no release read from it is instant. Its upper end is 26000 ms.
    EXPECT_FLOAT_EQ (tables.release.processSample (0.5f), releaseCoefficientFromMs (48000, 0.5f));
    EXPECT_FLOAT_EQ (tables.release.processSample (0.1f), releaseCoefficientFromMs (48000, 0.5f));
    EXPECT_FLOAT_EQ (tables.release.processSample (26000.0f), releaseCoefficientFromMs (48000, 26000.0f));
    EXPECT_FLOAT_EQ (tables.release.processSample (1.0e6f), releaseCoefficientFromMs (48000, 26000.0f));
    // The table interpolates linearly between its points, so a time that need not lie on one is
    // checked with a tolerance.
    EXPECT_NEAR (tables.release.processSample (350.0f), releaseCoefficientFromMs (48000, 350.0f), 1.0e-7);
}

TEST (CompressorChannel, EnvelopeTimes)
{
    // 90 % of a step in the attack time, 95 % in the release time.
    struct Case { bool attack; float ms; int rate; int samples; double reached; };
    const Case cases[] = {
        { true, 25.0f, 48000, 1200, 0.90 },
        { true, 5.0f, 96000, 480, 0.90 },
        { true, 400.0f, 44100, 17640, 0.90 },
        { false, 350.0f, 48000, 16800, 0.05 },
        { false, 1000.0f, 44100, 44100, 0.05 },
        { false, 50.0f, 96000, 4800, 0.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.attack ? "attack " : "release ") << c.ms << " ms at " << c.rate);

        const Tables tables (c.rate);
        Settings settings;
        settings.rate = c.rate;
        (c.attack ? settings.attack : settings.release) = c.ms;

        CompressorChannel channel;
        settings.applyTo (channel, tables);

        const double step = 12.0;
        const double start = c.attack ? 0.0 : step;
        const double target = c.attack ? step : 0.0;
        // Taken from the table, not from the exact function, because the channel steps with the
        // table's interpolated value. Over 17640 steps the small difference would grow past the
        // 1e-9 allowed below.
        const double coefficient = c.attack ? tables.attack.processSample (c.ms) : tables.release.processSample (c.ms);

        // Presetting the envelope lets a release begin at 12 dB without an attack first, which
        // would also have charged the memory.
        channel.envelopeDb = start;
        feed (channel, target, c.samples);

        // Each step does e = (e - target) * c + target, so n steps leave (start - target) * c^n.
        // For the attack to 12 dB that is 12 - 12 * 0.1 = 10.8, or 0.90 of the step; for the
        // release 12 * 0.05 = 0.6, or 0.05.
        const double expected = target + (start - target) * std::pow (coefficient, c.samples);
        EXPECT_NEAR (channel.envelopeDb, expected, 1.0e-9);
        // Wider than the check above because it compares with the nominal 90 % and 95 %, so it
        // also has to absorb the table's interpolation error.
        EXPECT_NEAR (channel.envelopeDb / step, c.reached, 2.0e-3);
        EXPECT_EQ (load (c.attack ? channel.attackTimeMs : channel.releaseTimeMs), c.ms);
    }
}

// With a coefficient of 0 the step (e - o) * 0 + o lands exactly on the overshoot, so the rising
// levels can be compared without a tolerance.
TEST (CompressorChannel, InstantAttackAndReleaseBelowThreshold)
{
    const Tables tables (48000);
    Settings settings;
    settings.attack = 0.0f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);

    for (double level : { 3.0, 7.5, 20.0 })
    {
        feed (channel, level);
        EXPECT_EQ (channel.envelopeDb, level);
    }

    // Below the threshold the overshoot is 0 and both envelopes fall towards it.
    channel.envelope2Db = 20.0;
    const double e1 = channel.envelopeDb, e2 = channel.envelope2Db;
    // The level is 20 dB under a threshold of -10 dB. If the overshoot were not limited to 0, the
    // envelopes would head for -20 instead.
    channel.processSample (-30.0, -10.0, 0.0, -100.0);
    // With a target of 0 the step shrinks to a single product, so the result has to match exactly.
    EXPECT_EQ (channel.envelopeDb, e1 * tables.release.processSample (350.0f));
    EXPECT_EQ (channel.envelope2Db, e2 * channel.envelope2ReleaseCoef);
    EXPECT_TRUE (std::isfinite (channel.memoryDb));
}

// Works out the release step again for several curve settings. relCurve 1 is the exponential fall,
// -1 the fall that is linear in dB, and values between mix the two results.
TEST (CompressorChannel, ReleaseCurve)
{
    const Tables tables (48000);
    const float releaseMs = 350.0f;
    const double exponentialCoefficient = tables.release.processSample (releaseMs);
    // The linear branch uses a release time longer by 0.333, here about 466.6 ms instead of 350.
    const double longerCoefficient = tables.release.processSample (releaseMs * 0.333f + releaseMs);
    // Multiplying a gain by a constant is a constant step in dB. The coefficient loses 20 * log10
    // (20), about 26 dB, over its 466.6 ms, which comes to roughly -0.00116 dB per sample at 48000
    // Hz.
    const double linearStepDb = 20.0 * std::log10 (longerCoefficient);
    const double ln10 = (double) std::log (10.0f); // single precision, as the channel uses it

    struct Case { float relCurve; double startDb, targetDb; };
    const Case cases[] = {
        { 1.0f, 20.0, 0.0 },  // exponential only
        { -1.0f, 20.0, 0.0 }, // linear in dB far from the target
        { -1.0f, 0.5, 0.0 },  // within 0.66 dB: pulled to the exponential
        { -1.0f, 0.63, 0.0 },
        { -1.0f, 0.67, 0.0 },
        { 0.0f, 20.0, 5.0 },  // half and half
        { -0.5f, 5.3, 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.relCurve << " from " << c.startDb << " to " << c.targetDb);

        Settings settings;
        settings.relCurve = c.relCurve;
        CompressorChannel channel;
        settings.applyTo (channel, tables);
        // One step from a preset envelope keeps the expected value a single formula, with no error
        // carried over from earlier steps.
        channel.envelopeDb = c.startDb;
        feed (channel, c.targetDb);

        const double e = c.startDb, o = c.targetDb;
        const double exponential = (e - o) * exponentialCoefficient + o;
        // Converts the envelope to a gain, since exp (e * 0.05 * ln10) is 10^(e / 20), applies the
        // coefficient there and goes back to dB. The detour through the gain makes the fall
        // independent of the distance to the target.
        double linear = 20.0 * std::log10 (std::exp (e * 0.05 * ln10) * longerCoefficient);
        // The linear fall does not slow down by itself and would run past the target, so its last
        // 0.66 dB are blended into the exponential. At a distance of 0.5 dB the exponential gets
        // 1.5 * -0.5 + 1 = 0.25, at 0.63 dB only 0.055, and at the target all of it. At 0.67 dB
        // the weight would turn negative, which the limit prevents.
        if (o - e > -0.66)
            linear = (exponential - linear) * (1.5 * (o - e) + 1.0) + linear;

        // Maps -1..1 to 0..1: a relCurve of 0 mixes half and half, -0.5 takes a quarter of the
        // exponential and three quarters of the linear result.
        const double expExpWeight = (c.relCurve + 1.0) / 2.0;
        const double expected = c.relCurve >= 1.0f ? exponential
                                                   : (1.0 - expExpWeight) * linear + expExpWeight * exponential;
        EXPECT_NEAR (channel.envelopeDb, expected, 1.0e-9);
    }

    // A whole linear release falls by the same dB every sample until near the end.
    Settings settings;
    settings.relCurve = -1.0f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);
    channel.envelopeDb = 30.0;
    double previous = channel.envelopeDb;
    // Stopping at 1 dB keeps the loop clear of the last 0.66 dB, where the blend makes the steps
    // uneven.
    for (int i = 0; i < 2000 && channel.envelopeDb > 1.0; ++i)
    {
        feed (channel, 0.0);
        ASSERT_NEAR (channel.envelopeDb - previous, linearStepDb, 1.0e-6) << i;
        previous = channel.envelopeDb;
    }
}

TEST (CompressorChannel, RestBelowTheThresholdAndTheReleaseAfterIt)
{
    // At rest (envelope 0, level at or below the threshold) the release step
    // gives +0 whatever its time and curve. The memory keeps moving the
    // release time meanwhile; the first release after the rest takes the
    // time as it stands then.
    const Tables tables (48000);

    // The three curves cover the exponential alone, the linear alone and a mix, since each reaches
    // the resting value by different arithmetic.
    for (float relCurve : { 1.0f, -1.0f, 0.3f })
        for (double restStart : { 0.0, -0.0 })
        {
            SCOPED_TRACE (testing::Message() << "curve " << relCurve << ", rest from " << restStart);

            Settings settings;
            settings.relCurve = relCurve;
            // 40 ms of release time for each dB of memory. The 3000 samples at 12 dB bring the
            // memory to about 5.3 dB, so the release time starts the rest more than 200 ms above
            // its 350 ms.
            settings.xMemRel = 40.0f;
            settings.memorySpeed = 2.0f;
            CompressorChannel channel;
            settings.applyTo (channel, tables);

            feed (channel, 12.0, 3000); // a memory of overshoot
            // Puts the envelope at rest at once and leaves the memory charged. Releasing from 12
            // dB would take far longer and drain the memory meanwhile.
            channel.envelopeDb = restStart;
            const float timeBefore = load (channel.releaseTimeMs);

            // Includes both signs of zero and a level far below the threshold, each held for 40
            // samples, so the rest lasts 200 samples.
            for (double level : { 0.0, -3.0, -0.0, -1000.0, 0.0 })
            {
                feed (channel, level, 40);
                ASSERT_EQ (channel.envelopeDb, 0.0) << level;
                // 0.0 == -0.0 holds, so the comparison above cannot tell them apart and the sign
                // has to be checked on its own.
                ASSERT_FALSE (std::signbit (channel.envelopeDb)) << level;
            }

            const float timeAfterRest = load (channel.releaseTimeMs);
            // Over the 200 samples the 1.5 Hz memory loses about 4 % of its 5.3 dB, which at 40 ms
            // per dB shortens the release by about 8 ms. A memory frozen during the rest would
            // fail here.
            EXPECT_LT (timeAfterRest, timeBefore - 1.0f);

            if (relCurve < 1.0f)
                continue;

            // The exponential release, one step from 6 dB to the threshold.
            channel.envelopeDb = 6.0;
            feed (channel, 0.0);
            const float time = load (channel.releaseTimeMs);
            // The releasing step moves the memory too, so its time is already a little shorter
            // than the last one read during the rest.
            EXPECT_LT (time, timeAfterRest);
            // The published time is the one the step used, so looking up its coefficient again
            // reproduces the envelope exactly.
            ASSERT_EQ (channel.envelopeDb, 6.0 * (double) tables.release.processSample (time));
        }
}

// The level factor multiplies the attack or release time according to the gap between envelope and
// overshoot, so small and large changes can run at different speeds. Both sides share the same
// rule and are tested with the same table.
TEST (CompressorChannel, LevelFactorOverTheGap)
{
    // factor is the expected ratio of the published time to the set one. A range of 4 with a gap
    // of 3 gives 4 / 3, a gap of 8 gives the loud limit of 0.5, and gaps of 2 and below give the
    // quiet limit of 2. In the inverted rows a gap of 9 is halfway through the crossfade, (9 - 4)
    // / 10 = 0.5, hence 0.5 + 1.5 * 0.5 = 1.25.
    struct Case { float range, loud, quiet; double gapDb; float factor; };
    const Case cases[] = {
        // Defaults: the ratio range / gap, limited to loud..quiet.
        { 4.0f, 0.5f, 2.0f, -3.0, 2.0f },
        { 4.0f, 0.5f, 2.0f, 0.0, 2.0f },
        { 4.0f, 0.5f, 2.0f, 2.0, 2.0f },
        { 4.0f, 0.5f, 2.0f, 3.0, 4.0f / 3.0f },
        { 4.0f, 0.5f, 2.0f, 4.0, 1.0f },
        { 4.0f, 0.5f, 2.0f, 8.0, 0.5f },
        { 4.0f, 0.5f, 2.0f, 40.0, 0.5f },
        // Inverted: a raised-cosine crossfade over the 10 dB above the crossover.
        { 4.0f, 2.0f, 0.5f, 2.0, 0.5f },
        { 4.0f, 2.0f, 0.5f, 4.0, 0.5f },
        { 4.0f, 2.0f, 0.5f, 9.0, 1.25f },
        { 4.0f, 2.0f, 0.5f, 14.0, 0.5f + 1.5f * 1.0000368f },
        { 4.0f, 2.0f, 0.5f, 30.0, 0.5f + 1.5f * 1.0000368f },
        // Quiet factor below 1 also blends.
        { 6.0f, 0.25f, 0.5f, 11.0, (0.5f + 6.0f / 11.0f) * 0.5f },
    };

    const Tables tables (48000);

    for (const auto& c : cases)
        for (bool attackSide : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (attackSide ? "attack" : "release") << ", range " << c.range << ", loud "
                                             << c.loud << ", quiet " << c.quiet << ", gap " << c.gapDb);

            Settings settings;
            (attackSide ? settings.xAttQuietRange : settings.xRelQuietRange) = c.range;
            (attackSide ? settings.xAttLoud : settings.xRelLoud) = c.loud;
            (attackSide ? settings.xAttQuiet : settings.xRelQuiet) = c.quiet;

            CompressorChannel channel;
            settings.applyTo (channel, tables);

            // Attack gap: overshoot above the envelope; release gap: below it.
            channel.envelopeDb = 50.0;
            // With a gap of -3 the envelope moves in the other direction, yet the tested side
            // still has to publish its time, with the quiet limit applied.
            feed (channel, attackSide ? 50.0 + c.gapDb : 50.0 - c.gapDb);

            const float base = attackSide ? settings.attack : settings.release;
            const float time = load (attackSide ? channel.attackTimeMs : channel.releaseTimeMs);
            EXPECT_NEAR (time / base, c.factor, 1.0e-5);
            EXPECT_EQ ((attackSide ? channel.attackGapDb : channel.releaseGapDb).load(), c.gapDb);
            // The current time is the one before the level factor, so it stays at the set value
            // while the effective time moves.
            EXPECT_EQ (load (attackSide ? channel.currentAttackMs : channel.currentReleaseMs), base);

            // The other side is unaffected.
            EXPECT_EQ (load (attackSide ? channel.releaseTimeMs : channel.attackTimeMs),
                       attackSide ? settings.release : settings.attack);
        }
}

// Drives the envelope over gaps packed around the points where the level factor changes its rule,
// and demands the exact coefficient of the published time at each.
TEST (CompressorChannel, StepUsesThePublishedTimeAtTheFactorBorders)
{
    // The step decides the level factor by products where it can and
    // publishes it from the quotient; both must give the same time, so the
    // envelope moves with exactly the coefficient of the published time.
    struct Case { float range, loud, quiet; };
    const Case cases[] = { { 4.0f, 0.5f, 2.0f }, { 6.3f, 0.37f, 1.7f }, { 0.1f, 0.1f, 10.0f }, { 20.0f, 1.0f, 1.0f },
                           { 3.3f, 0.7f, 3.0f } };

    const Tables tables (48000);

    for (const auto& c : cases)
        for (bool attackSide : { true, false })
        {
            SCOPED_TRACE (testing::Message() << (attackSide ? "attack" : "release") << ", range " << c.range << ", loud "
                                             << c.loud << ", quiet " << c.quiet);

            Settings settings;
            settings.xAttQuietRange = settings.xRelQuietRange = c.range;
            settings.xAttLoud = settings.xRelLoud = c.loud;
            settings.xAttQuiet = settings.xRelQuiet = c.quiet;
            // Short times: their coefficients resolve small changes of the time.
            settings.attack = 0.3f;
            settings.release = 1.0f;
            CompressorChannel channel;
            settings.applyTo (channel, tables);

            std::vector<double> gaps;
            // The three borders are where the ratio range / gap meets the loud limit, the quiet
            // limit and 1. For a range of 4 with limits 0.5 and 2 they lie at gaps of 8, 2 and 4.
            for (double border : { (double) c.range / (double) c.loud, (double) c.range / (double) c.quiet, (double) c.range })
            {
                double below = border, above = border;
                // Walks 40 neighbouring doubles to each side. A product test such as gap * loud >
                // range and the quotient can round to different sides within these few steps.
                for (int i = 0; i < 40; ++i)
                {
                    gaps.push_back (below);
                    gaps.push_back (above);
                    below = std::nextafter (below, 0.0);
                    above = std::nextafter (above, 1.0e9);
                }

                // And across some float steps, where a quotient starts to differ.
                for (int k = -100; k <= 100; ++k)
                    gaps.push_back (border * (1.0 + k * 1.0e-7));
            }
            // An even sweep for the stretches between the borders, where the factor follows the
            // ratio or sits on a limit.
            for (double g = 0.173; g < 30.0; g += 0.173)
                gaps.push_back (g);

            for (double gap : gaps)
            {
                // A zero start or target keeps the gap exact; every gap is above 0.
                channel.envelopeDb = attackSide ? 0.0 : gap;
                const double o = attackSide ? gap : 0.0;
                const double e = channel.envelopeDb;
                channel.processSample (o, 0.0, 0.0, -100.0);
                channel.publishDisplayValues();

                const float time = load (attackSide ? channel.attackTimeMs : channel.releaseTimeMs);
                const double coefficient = attackSide ? tables.attack.processSample (time)
                                                      : tables.release.processSample (time);
                // Written with the same operations in the same order as the exponential step. An
                // algebraically equal form could round differently and fail.
                ASSERT_EQ (channel.envelopeDb, (e - o) * coefficient + o) << "gap " << gap;
            }
        }
}

// Holds the channel to a contract the caller relies on: publishing is a pure read of the last
// step, so it may be done once per block without changing the sound or the values shown.
TEST (CompressorChannel, DisplayPublishedAfterARunShowsItsLastSample)
{
    // One channel publishes after every sample, its twin only after the run:
    // both must then show the same, whatever the modifiers do in between.
    struct Case { const char* name; float xTransAtt, xTransRel, xMemAtt, xMemRel, loud, quiet, useAttMod, useRelMod, relCurve; };
    const Case cases[] = {
        { "defaults", 0.0f, 0.0f, 0.0f, 15.0f, 0.5f, 2.0f, 1.0f, 1.0f, 0.0f },
        { "transients", 0.5f, -0.4f, 3.0f, 30.0f, 0.5f, 2.0f, 1.0f, 1.0f, -1.0f },
        { "inverted factors", 0.7f, 0.7f, -5.0f, -40.0f, 2.0f, 0.5f, 1.0f, 1.0f, 1.0f },
        { "release mods off", 0.5f, 0.5f, 2.0f, 20.0f, 0.3f, 3.0f, 1.0f, 0.0f, 0.5f },
    };

    const Tables tables (48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Settings settings;
        settings.xTransAtt = c.xTransAtt;
        settings.xTransRel = c.xTransRel;
        settings.xMemAtt = c.xMemAtt;
        settings.xMemRel = c.xMemRel;
        settings.xAttLoud = settings.xRelLoud = c.loud;
        settings.xAttQuiet = settings.xRelQuiet = c.quiet;
        settings.useAttMod = c.useAttMod;
        settings.useRelMod = c.useRelMod;
        settings.relCurve = c.relCurve;

        CompressorChannel everySample, atTheEnd;
        settings.applyTo (everySample, tables);
        settings.applyTo (atTheEnd, tables);

        // A fixed seed makes each case replay the same signal on every run, so a failing run
        // number can be reproduced.
        juce::Random random (3);

        for (int run = 0; run < 40; ++run)
        {
            // Runs of different lengths: bursts over the threshold, transients and quiet stretches.
            const int length = 1 + random.nextInt (700);

            for (int i = 0; i < length; ++i)
            {
                // One sample in ten jumps up to 20 dB over the threshold, the others stay within 3
                // dB of it, so the envelopes keep switching between attack and release.
                const double level = random.nextDouble() < 0.1 ? 20.0 * random.nextDouble() : 6.0 * random.nextDouble() - 3.0;
                const double crest = 12.0 * random.nextDouble();
                // Peaks from -25 to 0 dB lie on both sides of the trigger levels in use, such as
                // -15 dB for an amount of 0.5, so transients fire now and then.
                const double peak = -25.0 * random.nextDouble();
                everySample.processSample (level, 0.0, crest, peak);
                everySample.publishDisplayValues();
                // The three values are drawn once and given to both channels. Drawing again for
                // the twin would feed it a different signal.
                atTheEnd.processSample (level, 0.0, crest, peak);
            }

            atTheEnd.publishDisplayValues();

            // Compares the sound path first: if publishing had changed the state of the channel
            // that publishes every sample, the smoothed envelopes would part here.
            ASSERT_EQ (everySample.smoothedEnvelopeDb, atTheEnd.smoothedEnvelopeDb) << "run " << run;
            // Takes its arguments by reference because atomics cannot be copied, and is generic so
            // that it also serves the gaps.
            const auto same = [] (const auto& a, const auto& b) { return a.load() == b.load(); };
            ASSERT_TRUE (same (everySample.attackTimeMs, atTheEnd.attackTimeMs)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseTimeMs, atTheEnd.releaseTimeMs)) << "run " << run;
            ASSERT_TRUE (same (everySample.currentAttackMs, atTheEnd.currentAttackMs)) << "run " << run;
            ASSERT_TRUE (same (everySample.currentReleaseMs, atTheEnd.currentReleaseMs)) << "run " << run;
            ASSERT_TRUE (same (everySample.attackGapDb, atTheEnd.attackGapDb)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseGapDb, atTheEnd.releaseGapDb)) << "run " << run;
            ASSERT_TRUE (same (everySample.attackRangeFactor, atTheEnd.attackRangeFactor)) << "run " << run;
            ASSERT_TRUE (same (everySample.attackRangeFactorLimited, atTheEnd.attackRangeFactorLimited)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseRangeFactor, atTheEnd.releaseRangeFactor)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseRangeFactorLimited, atTheEnd.releaseRangeFactorLimited)) << "run " << run;
            ASSERT_TRUE (same (everySample.attackTransientHold, atTheEnd.attackTransientHold)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseTransientHold, atTheEnd.releaseTransientHold)) << "run " << run;
            ASSERT_TRUE (same (everySample.attackMemoryOffset, atTheEnd.attackMemoryOffset)) << "run " << run;
            ASSERT_TRUE (same (everySample.releaseMemoryOffset, atTheEnd.releaseMemoryOffset)) << "run " << run;
        }

        // The gap and factor follow the signal, so the runs have moved them.
        EXPECT_NE (atTheEnd.attackGapDb.load(), 0.0);
    }
}

// The blend runs from the first value to the second along (1 - cos (pi * t)) / 2, which gives
// 0.1464 at a quarter of the way.
TEST (CompressorChannel, RaisedCosineBlend)
{
    struct Case { float t; float weight; };
    // The weight at the end is slightly above 1, so a full blend passes its second value by a tiny
    // amount. The inverted rows of the level factor test carry the same 1.0000368, and a change to
    // the blend has to update both.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0000368f }, { 0.25f, 0.14644661f } };

    for (const auto& c : cases)
        EXPECT_NEAR (CompressorChannel::raisedCosineBlend (0.0f, 1.0f, c.t), c.weight, 2.0e-7) << c.t;

    // At t = 0 the first value has to come back exactly, so that a crossfade begins without a
    // jump.
    EXPECT_EQ (CompressorChannel::raisedCosineBlend (3.0f, 7.0f, 0.0f), 3.0f);
}

// Follows one transient from trigger to decay. The trigger sets a weight to 1 and replaces the
// attack or release time by a transient time; as the weight decays, the time glides back to the
// plain one.
TEST (CompressorChannel, TransientOverride)
{
    const Tables tables (48000);

    // The size of amount only sets the trigger level, -30 dB * |amount|, and its sign picks the
    // longer or shorter time: amounts of 0.5 and 1 both give 53.625 ms. fullTime is the time at a
    // weight of 1, or the plain time when nothing triggers. On the release side 350 ms becomes 350
    // + 1750 = 2100, or 25 ms for a negative amount.
    struct Case { bool attackSide; float amount; double peakDb, crestDb; bool triggers; float fullTime; };
    const Case cases[] = {
        { true, 0.5f, -10.0, 7.0, true, 53.625f },  // max (15, (25 + 7.5) * 1.65)
        { true, -0.5f, -10.0, 7.0, true, 0.5f },
        { true, 0.5f, -15.0, 7.0, false, 25.0f },   // trigger level -15 dB, strict
        { true, 0.5f, -10.0, 6.0, false, 25.0f },   // crest 6 dB, strict
        { true, 1.0f, -29.0, 12.0, true, 53.625f }, // trigger level -30 dB
        { false, 0.5f, -10.0, 7.0, true, 2100.0f },  // 1750 ms longer
        { false, -0.5f, -10.0, 7.0, true, 25.0f },
        { false, 0.5f, -20.0, 7.0, false, 350.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.attackSide ? "attack " : "release ") << c.amount << ", peak " << c.peakDb
                                         << ", crest " << c.crestDb);

        Settings settings;
        (c.attackSide ? settings.xTransAtt : settings.xTransRel) = c.amount;
        CompressorChannel channel;
        settings.applyTo (channel, tables);

        // These references pick one side's values once, so the checks below are written a single
        // time for attack and release.
        auto& time = c.attackSide ? channel.attackTimeMs : channel.releaseTimeMs;
        auto& current = c.attackSide ? channel.currentAttackMs : channel.currentReleaseMs;
        auto& weight = c.attackSide ? channel.attackTransientWeight : channel.releaseTransientWeight;
        auto& hold = c.attackSide ? channel.attackTransientHold : channel.releaseTransientHold;
        const float base = c.attackSide ? settings.attack : settings.release;

        // The condition is met again on each of the ten samples, so the weight is still 1 when the
        // values are published and the time shown is the full transient time.
        for (int i = 0; i < 10; ++i)
            channel.processSample (5.0, 0.0, c.crestDb, c.peakDb);
        channel.publishDisplayValues();

        EXPECT_NEAR (load (time), c.fullTime, 1.0e-4);
        EXPECT_EQ (load (hold), c.triggers ? 1.0f : 0.0f);

        if (! c.triggers)
            continue;

        EXPECT_NEAR (load (current), c.fullTime, 1.0e-4);

        // After the last trigger the weight decays as a one-pole; the time
        // blends back and returns to the plain time below the blend's start.
        const double p = std::exp (-twoPi * (c.attackSide ? 7.0 : 0.88) / 48000.0);
        // The cast keeps the rounding of the float constant, which is not the same number as the
        // double 0.0001; a weight right at the border is then judged the same way.
        const double blendStart = c.attackSide ? (double) 0.0001f : 0.25;
        const double blendFull = c.attackSide ? 0.95 : 0.88;
        // The span is full minus start, 0.95 - 0.0001 and 0.88 - 0.25. A release weight of 0.565
        // gives (0.565 - 0.25) / 0.63 = 0.5, so the time is halfway between 350 and 2100 ms, at
        // 1225.
        const double blendSpan = c.attackSide ? 0.9499 : 0.63;
        // The hold halves in 0.2 s, which is 9600 samples at this rate.
        const float holdCoefficient = std::pow (0.5f, 1.0f / (48000.0f * 0.2f));

        double w = 1.0;
        double expectedHold = 1.0;

        // Checks after each 97 samples, to keep the test quick, and goes on until the weight is
        // half the blend's start, so that the return to the plain time is covered as well. The
        // sample limit only stops a weight that fails to decay.
        for (int n = 1; n < 400000 && w >= blendStart * 0.5; n += 97)
        {
            for (int i = 0; i < 97; ++i)
            {
                channel.processSample (5.0, 0.0, 0.0, -100.0);
                w *= p;
                expectedHold *= holdCoefficient;
            }
            channel.publishDisplayValues();

            ASSERT_NEAR (weight.y, w, 1.0e-9);

            double expected = base;
            if (w >= blendStart)
            {
                const double u = w < blendFull ? (w - blendStart) / blendSpan : 1.0;
                expected = (1.0 - u) * base + u * c.fullTime;
                EXPECT_NEAR (load (current), c.fullTime, 1.0e-4);
            }
            else
            {
                // Below the start of the blend the transient time is dropped altogether, so the
                // current time returns to exactly the set value.
                EXPECT_EQ (load (current), base);
            }

            // The relative part of the tolerance covers float rounding of times up to 2100 ms, the
            // fixed part that of the short ones.
            ASSERT_NEAR (load (time), expected, std::abs (expected) * 2.0e-6 + 1.0e-4) << "weight " << w;
            ASSERT_NEAR (load (hold), expectedHold, 1.0e-4);
        }
    }
}

// The step resolves the weight's and the hold's filter steps for their
// inputs of 0 and 1; they must follow the filters' own steps bit for bit,
// over triggers, long decays, a rate change and a side switched off and on.
TEST (CompressorChannel, TransientWeightAndHoldFollowTheirFiltersExactly)
{
    struct Phase { int rate; float xTransAtt, xTransRel; int samples; };
    // One channel runs through all four phases with its state carried over: a start, a change of
    // rate and sign, the attack side switched off, then back on at another rate.
    const Phase phases[] = { { 48000, 0.5f, 0.7f, 30000 }, { 44100, -0.4f, 0.7f, 20000 },
                             { 44100, 0.0f, 0.7f, 5000 }, { 192000, 0.6f, -0.2f, 40000 } };

    CompressorChannel channel;
    // Declared outside the loop like the channel, so their state runs on over the phase changes
    // just as the channel's has to.
    OnePoleFilter attackWeight, releaseWeight;
    PeakFollower attackHold, releaseHold;
    std::uint32_t noise = 12345u;
    // A small congruential generator: the unsigned product wraps at 2^32 by definition, the shift
    // drops the weaker low bits, and the remaining 24 bits divided by 2^24 give a value from 0 up
    // to but not including 1.
    auto next = [&noise] { noise = noise * 1664525u + 1013904223u; return (double) (noise >> 8) / 16777216.0; };

    for (const auto& phase : phases)
    {
        const Tables tables (phase.rate);
        Settings settings;
        settings.rate = phase.rate;
        settings.xTransAtt = phase.xTransAtt;
        settings.xTransRel = phase.xTransRel;
        settings.applyTo (channel, tables);

        // The reference filters take the channel's design, keep their own state.
        const auto copyDesign = [] (OnePoleFilter& to, const OnePoleFilter& from)
        {
            // Copies only the design and leaves y alone. Copying the whole filter would take over
            // the channel's state and make the comparison prove nothing.
            to.pole = from.pole;
            to.b = from.b;
            to.a = from.a;
        };
        // Has to follow applyTo, which gives the channel the coefficients for the new rate.
        copyDesign (attackWeight, channel.attackTransientWeight);
        copyDesign (releaseWeight, channel.releaseTransientWeight);
        attackHold.releaseCoef = channel.attackTransientHoldFollower.releaseCoef;
        releaseHold.releaseCoef = channel.releaseTransientHoldFollower.releaseCoef;
        // An amount of 0 drops the weight at once instead of letting it decay, so the reference is
        // cleared too. The hold is not cleared: it stands still while the side is off and goes on
        // from there later.
        if (phase.xTransAtt == 0.0f)
            attackWeight.y = 0.0;

        for (int i = 0; i < phase.samples; ++i)
        {
            // Rare triggers, so the weights and holds decay far between them.
            const bool burst = next() < 0.0004;
            const double peakDb = burst ? -40.0 * next() : -60.0;
            const double crestDb = burst ? 12.0 * next() : 3.0;
            channel.processSample (6.0 * next(), 0.0, crestDb, peakDb);

            const auto follow = [&] (float amount, OnePoleFilter& weight, PeakFollower& hold)
            {
                if (amount == 0.0f)
                    return;
                // The product is formed in float before it is widened, because a double product of
                // an amount such as 0.7f could put the border elsewhere and trigger on a different
                // sample. Both comparisons are strict.
                const bool trigger = peakDb > (double) (-30.0f * std::abs (amount)) && crestDb > 6.0;
                // A trigger sets the weight straight to 1, whereas running the one-pole with an
                // input of 1 would only approach it.
                if (trigger)
                    weight.y = 1.0;
                else
                    weight.process (0.0);
                hold.process (trigger ? 1.0 : 0.0);
            };
            follow (phase.xTransAtt, attackWeight, attackHold);
            follow (phase.xTransRel, releaseWeight, releaseHold);

            ASSERT_EQ (channel.attackTransientWeight.y, attackWeight.y) << i;
            ASSERT_EQ (channel.releaseTransientWeight.y, releaseWeight.y) << i;
            // Equality would accept -0, so the sign is checked separately; a weight that decays to
            // zero has to end at +0.
            ASSERT_FALSE (std::signbit (channel.releaseTransientWeight.y));
            ASSERT_EQ (channel.attackTransientHoldFollower.state, attackHold.state) << i;
            ASSERT_EQ (channel.releaseTransientHoldFollower.state, releaseHold.state) << i;
        }
    }
}

// The transient attack target is the curve at the time the memory offset
// gives, sample by sample: with the memory on the time moves every sample,
// off it holds, and a new attack time moves it between runs.
TEST (CompressorChannel, TransientAttackTargetFollowsItsTime)
{
    const Tables tables (48000);
    struct Case { float attack, xMemAtt; };
    // The last row uses a memory amount of -0, which has to count as switched off just like +0.
    const Case cases[] = { { 25.0f, 0.0f }, { 25.0f, 8.0f }, { 60.0f, 8.0f }, { 60.0f, 0.0f }, { 3.0f, -0.0f } };

    CompressorChannel channel;
    // Counts the samples really compared, for the check at the end.
    int blended = 0;

    for (const auto& c : cases)
    {
        Settings settings;
        settings.attack = c.attack;
        settings.xMemAtt = c.xMemAtt;
        settings.xTransAtt = 0.5f;
        settings.applyTo (channel, tables);

        for (int i = 0; i < 3000; ++i)
        {
            // A trigger now and then; the overshoot keeps rising, so every
            // sample attacks.
            const bool burst = i % 700 == 0;
            channel.processSample (1.0 + 0.01 * i, 0.0, burst ? 12.0 : 0.0, burst ? -3.0 : -100.0);
            channel.publishDisplayValues();

            // Below this weight the current time is the plain one, not the transient target, so
            // there is nothing to compare.
            if (channel.attackTransientWeight.y < (double) 0.0001f)
                continue;

            ++blended;
            // The memory offset is added to the set time before the curve is read. Adding it
            // afterwards would give another result, because the curve scales its input.
            const float time = c.attack + load (channel.attackMemoryOffset);
            ASSERT_EQ (load (channel.currentAttackMs), channel.transientAttackCurve.processSample (time))
                << c.attack << ", memory " << c.xMemAtt << ", sample " << i;
        }
    }

    // Without this the loop could skip all of its samples and still pass. The five cases have
    // 15000 samples together.
    EXPECT_GT (blended, 10000);
}

// A crest of 9 dB and a peak of -3 dB meet the trigger condition in both steps, so only the change
// of the amount to 0 can explain the different outcome.
TEST (CompressorChannel, TransientOffDropsTheWeightAtOnce)
{
    const Tables tables (48000);
    Settings settings;
    settings.xTransAtt = 0.5f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);

    channel.processSample (5.0, 0.0, 9.0, -3.0);
    ASSERT_EQ (channel.attackTransientWeight.y, 1.0);

    settings.xTransAtt = 0.0f;
    settings.applyTo (channel, tables);
    channel.processSample (5.0, 0.0, 9.0, -3.0);
    channel.publishDisplayValues();
    EXPECT_EQ (channel.attackTransientWeight.y, 0.0);
    // The hold shown drops to 0 as soon as the side is off, even though the follower behind it
    // keeps its state.
    EXPECT_EQ (load (channel.attackTransientHold), 0.0f);
    EXPECT_EQ (load (channel.attackTimeMs), 25.0f);
}

// The curve is max (15, (ms + 7.5) * 1.65) over 0 to 250 ms. For 100 ms it gives 107.5 * 1.65 =
// 177.375; at 0 the product is 12.375, so the floor of 15 applies; 300 ms reads the end value of
// 250, 424.875.
TEST (CompressorChannel, TransientCurveIsTabulatedOnceAndClamped)
{
    struct Case { float ms, expected; };
    const Case cases[] = { { 25.0f, 53.625f }, { 0.0f, 15.0f }, { -10.0f, 15.0f }, { 250.0f, 424.875f },
                           { 300.0f, 424.875f }, { 100.0f, 177.375f } };

    // No setParameters call comes before the lookups: the curve has to be ready in a newly built
    // channel.
    CompressorChannel channel;
    for (const auto& c : cases)
    {
        EXPECT_NEAR (channel.transientAttackCurve.processSample (c.ms), c.expected, 1.0e-4) << c.ms;
    }
}

// The memory is a slow average of the overshoot. memorySpeed selects how slow it is, and the
// memory amounts turn its dB into milliseconds added to the attack or release time.
TEST (CompressorChannel, MemorySpeedAndAmount)
{
    const Tables tables (48000);

    struct SpeedCase { float speed; double frequency; };
    // Only exactly 1 and 2 select their own frequencies. Other values, here 3, -1 and 1.5, fall
    // back to the 0.45 Hz of setting 0, without interpolation.
    const SpeedCase speeds[] = { { 0.0f, 0.45 }, { 1.0f, 0.16 }, { 2.0f, 1.5 }, { 3.0f, 0.45 }, { -1.0f, 0.45 }, { 1.5f, 0.45 } };

    for (const auto& c : speeds)
    {
        Settings settings;
        settings.memorySpeed = c.speed;
        CompressorChannel channel;
        settings.applyTo (channel, tables);

        const double p = std::exp (-twoPi * c.frequency / 48000.0);
        EXPECT_NEAR (channel.memoryPole, p, 1.0e-15) << c.speed;
        // The coefficients belong to y = b * x - a * y. With b = 1 - p and a = -p a steady input
        // comes out at its own level.
        EXPECT_NEAR (channel.memoryB, 1.0 - p, 1.0e-15);
        EXPECT_NEAR (channel.memoryA, -p, 1.0e-15);

        // The memory is a one-pole average of the overshoot.
        feed (channel, 10.0, 1000);
        // From 0, n steps at a constant input leave 1 - p^n of it. At 0.45 Hz, 1000 samples bring
        // the memory to only about 0.57 dB out of 10.
        EXPECT_NEAR (channel.memoryDb, 10.0 * (1.0 - std::pow (p, 1000)), 1.0e-9) << c.speed;
    }

    // ms per dB of average overshoot; a time pushed below 0 is instant.
    struct AmountCase { bool attackSide; float amount; float time; };
    // time is the set time plus amount * 10 dB, so 25 + 2 * 10 = 45. The published value may be
    // negative, such as 25 - 150 = -125; only the table lookup turns it into an instant step.
    const AmountCase amounts[] = {
        { true, -15.0f, 25.0f - 150.0f },
        { true, 2.0f, 45.0f },
        { false, 30.0f, 650.0f },
        { false, -40.0f, 350.0f - 400.0f },
    };

    for (const auto& c : amounts)
    {
        SCOPED_TRACE (testing::Message() << (c.attackSide ? "attack " : "release ") << c.amount);

        Settings settings;
        (c.attackSide ? settings.xMemAtt : settings.xMemRel) = c.amount;
        CompressorChannel channel;
        settings.applyTo (channel, tables);
        channel.memoryDb = 10.0;
        // With the envelope at the input level as well, the gap is 0 and the step only shows the
        // effect of the memory.
        channel.envelopeDb = 10.0;
        feed (channel, 10.0); // keeps the memory at 10 dB

        EXPECT_NEAR (load (c.attackSide ? channel.attackMemoryOffset : channel.releaseMemoryOffset), c.amount * 10.0f, 1.0e-4);
        EXPECT_NEAR (load (c.attackSide ? channel.attackTimeMs : channel.releaseTimeMs), c.time, 1.0e-4);
    }

    // Below the attack table's range: an instant attack.
    Settings settings;
    settings.xMemAtt = -15.0f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);
    channel.memoryDb = 10.0;
    feed (channel, 10.0);
    // The envelope starts at 0 and reaches 10 dB in one step, because the time of -125 ms reads
    // the attack table at its lower end, a coefficient of 0.
    EXPECT_EQ (channel.envelopeDb, 10.0);
}

// The attack modifiers are all set to strong values and useAttMod alone switches them off, so any
// influence that leaks through would move the time away from 25 ms.
TEST (CompressorChannel, AttackModsOffUseThePlainTime)
{
    const Tables tables (48000);
    Settings settings;
    settings.useAttMod = 0.0f;
    settings.xTransAtt = 0.5f;
    settings.xMemAtt = 5.0f;
    settings.xAttLoud = 0.5f;
    settings.xAttQuiet = 2.0f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);

    // Marker values that the channel would not arrive at by itself here. If a step or the
    // publishing wrote to these atomics while the modifiers are off, the checks below would see
    // it.
    channel.attackTransientHold.store (0.7f);
    channel.attackMemoryOffset.store (3.0f);
    channel.attackRangeFactor.store (0.6f);

    for (int i = 0; i < 100; ++i)
        channel.processSample (12.0, 0.0, 9.0, -1.0);
    channel.publishDisplayValues();

    EXPECT_EQ (load (channel.attackTimeMs), 25.0f);
    EXPECT_EQ (load (channel.currentAttackMs), 25.0f);
    EXPECT_EQ (load (channel.attackTransientHold), 0.7f); // the LEDs keep their last values
    EXPECT_EQ (load (channel.attackMemoryOffset), 3.0f);
    EXPECT_EQ (load (channel.attackRangeFactor), 0.6f);
    // The samples meet the trigger condition, so a weight of 0 shows that the transient stage is
    // skipped, not just left out of the time.
    EXPECT_EQ (channel.attackTransientWeight.y, 0.0);
    EXPECT_GT (channel.memoryDb, 0.0); // the memory still follows the overshoot
}

// The second envelope runs with its own longer times, and envMix sets how much of each envelope
// reaches the smoother that gives the output.
TEST (CompressorChannel, SecondEnvelopeAndMix)
{
    struct CoefficientCase { float attack, attackAdd, release, releaseAdd; double attackMs, releaseMs; };
    // The attack addition is scaled by attack / 10 ms up to a factor of 1: 5 ms gets half of 375,
    // so 5 + 187.5 = 192.5, and 20 ms gets all of it, 395. An attack of 0 thereby stays instant.
    // The release addition is added in full.
    const CoefficientCase coefficients[] = {
        { 5.0f, 375.0f, 350.0f, 1000.0f, 192.5, 1350.0 }, // the addition scales up to 10 ms
        { 10.0f, 375.0f, 50.0f, 0.0f, 385.0, 50.0 },
        { 20.0f, 375.0f, 50.0f, 0.0f, 395.0, 50.0 },
        { 0.0f, 375.0f, 0.0f, 0.0f, 0.0, 0.0 },
    };

    const Tables tables (48000);

    for (const auto& c : coefficients)
    {
        Settings settings;
        settings.attack = c.attack;
        settings.env2AttAdd = c.attackAdd;
        settings.release = c.release;
        settings.env2RelAdd = c.releaseAdd;
        CompressorChannel channel;
        settings.applyTo (channel, tables);

        // The same 90 % and 95 % definitions as for the first envelope, with the instant case
        // written out because a time of 0 would divide by zero.
        const double attack = c.attackMs > 0.0 ? std::pow (10.0, -1000.0 / (c.attackMs * 48000.0)) : 0.0;
        const double release = c.releaseMs > 0.0 ? std::pow (20.0, -1000.0 / (c.releaseMs * 48000.0)) : 0.0;
        EXPECT_NEAR (channel.envelope2AttackCoef, attack, 1.0e-12) << c.attack;
        EXPECT_NEAR (channel.envelope2ReleaseCoef, release, 1.0e-12) << c.release;
    }

    struct MixCase { float envMix; float weight2, weight1; };
    // The second envelope's weight is (envMix + 1) / 2, so -0.7 gives 0.15, and the first envelope
    // gets the rest.
    const MixCase mixes[] = { { -1.0f, 0.0f, 1.0f }, { 1.0f, 1.0f, 0.0f }, { -0.7f, 0.15f, 0.85f }, { 0.0f, 0.5f, 0.5f } };

    for (const auto& c : mixes)
    {
        SCOPED_TRACE (testing::Message() << "envMix " << c.envMix);

        Settings settings;
        settings.envMix = c.envMix;
        // Differs from the default of 100 Hz, so a channel that ignored the parameter would fail
        // the pole check.
        settings.smoothingFrequency = 50.0f;
        CompressorChannel channel;
        settings.applyTo (channel, tables);
        EXPECT_NEAR (channel.envelope2Weight, c.weight2, 1.0e-7);
        EXPECT_NEAR (channel.envelope1Weight, c.weight1, 1.0e-7);

        // The result is the mix of both envelopes through the 50 Hz one-pole.
        const double p = std::exp (-twoPi * 50.0 / 48000.0);
        EXPECT_NEAR (channel.smootherPole, p, 1.0e-15);

        double smoothed = 0.0;
        for (int i = 0; i < 200; ++i)
        {
            const double out = feed (channel, 10.0);
            // Read after the step, because the output is made from the envelopes as that same step
            // has just updated them.
            const double mixed = c.weight2 * channel.envelope2Db + c.weight1 * channel.envelopeDb;
            smoothed = mixed * (1.0 - p) + p * smoothed;
            ASSERT_NEAR (out, smoothed, 1.0e-6) << i;
        }
    }
}

// One bad detector value must not stay in the recursive state, where a NaN or infinity would feed
// back into each later step.
TEST (CompressorChannel, BadInputKeepsTheStateFinite)
{
    const Tables tables (48000);
    Settings settings;
    settings.xTransAtt = 0.5f;
    settings.xMemAtt = 3.0f;
    // The linear curve takes an exponential of the envelope, which overflows a double for a value
    // like 1e300, so this setting exposes a missing limit better than the exponential one.
    settings.relCurve = -1.0f;
    CompressorChannel channel;
    settings.applyTo (channel, tables);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // All levels go through the same channel in turn, ending with an ordinary 6 dB, so damage left
    // behind by one value would show in the steps after it.
    for (double level : { nan, inf, -inf, 1.0e300, 6.0 })
    {
        const double out = channel.processSample (level, 0.0, nan, nan);
        EXPECT_TRUE (std::isfinite (out)) << level;
        EXPECT_TRUE (std::isfinite (channel.envelopeDb)) << level;
        EXPECT_TRUE (std::isfinite (channel.memoryDb)) << level;
    }

    // Without tables (never set up) the channel runs instantly instead of crashing.
    CompressorChannel bare;
    EXPECT_TRUE (std::isfinite (bare.processSample (10.0, 0.0, 0.0, -100.0)));
}

namespace
{
// Unlike ==, this tells +0 from -0 and accepts two NaNs with the same bits, so it is the stricter
// test for identical arithmetic.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (a)) == 0; }

// Every carried value, transient state and display value of two channels,
// bit for bit; where they differ, the first difference.
::testing::AssertionResult sameState (const CompressorChannel& a, const CompressorChannel& b)
{
    // The names travel with the pairs so that a failure can say which value differs and show both
    // sides.
    const std::pair<const char*, std::pair<double, double>> values[] = {
        { "envelope", { a.envelopeDb, b.envelopeDb } },
        { "envelope 2", { a.envelope2Db, b.envelope2Db } },
        { "smoothed", { a.smoothedEnvelopeDb, b.smoothedEnvelopeDb } },
        { "memory", { a.memoryDb, b.memoryDb } },
        { "gap", { a.lastAttackGapDb, b.lastAttackGapDb } },
        { "attack weight", { a.attackTransientWeight.y, b.attackTransientWeight.y } },
        { "release weight", { a.releaseTransientWeight.y, b.releaseTransientWeight.y } },
        { "attack hold", { a.attackTransientHoldFollower.state, b.attackTransientHoldFollower.state } },
        { "release hold", { a.releaseTransientHoldFollower.state, b.releaseTransientHoldFollower.state } },
        { "attack gap shown", { a.attackGapDb.load(), b.attackGapDb.load() } },
        { "release gap shown", { a.releaseGapDb.load(), b.releaseGapDb.load() } },
    };

    for (const auto& [name, pair] : values)
        if (! sameBits (pair.first, pair.second))
            return ::testing::AssertionFailure() << name << ": " << pair.first << " vs " << pair.second;

    // Kept as floats in a list of their own, so the bytes compared are those of the published
    // values and not of a conversion to double.
    const std::pair<const char*, std::pair<float, float>> shown[] = {
        { "release time", { load (a.releaseTimeMs), load (b.releaseTimeMs) } },
        { "attack time", { load (a.attackTimeMs), load (b.attackTimeMs) } },
        { "current release", { load (a.currentReleaseMs), load (b.currentReleaseMs) } },
        { "current attack", { load (a.currentAttackMs), load (b.currentAttackMs) } },
        { "attack factor", { load (a.attackRangeFactor), load (b.attackRangeFactor) } },
        { "release factor", { load (a.releaseRangeFactor), load (b.releaseRangeFactor) } },
        { "attack hold shown", { load (a.attackTransientHold), load (b.attackTransientHold) } },
        { "release hold shown", { load (a.releaseTransientHold), load (b.releaseTransientHold) } },
        { "attack memory shown", { load (a.attackMemoryOffset), load (b.attackMemoryOffset) } },
        { "release memory shown", { load (a.releaseMemoryOffset), load (b.releaseMemoryOffset) } },
    };

    for (const auto& [name, pair] : shown)
        if (std::memcmp (&pair.first, &pair.second, sizeof (float)) != 0)
            return ::testing::AssertionFailure() << name << ": " << pair.first << " vs " << pair.second;

    return ::testing::AssertionSuccess();
}

// The levels of one chunk of the programme below, around a threshold.
std::vector<double> chunkLevels (int kind, size_t n, double threshold, juce::Random& random)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> levels (n);

    for (size_t i = 0; i < n; ++i)
    {
        // Between 3 and 43 dB under the threshold. It is drawn for each sample even when the kind
        // does not use it, so the random sequence advances by the same amount for all kinds.
        const auto quiet = threshold - 3.0 - 40.0 * random.nextDouble();

        switch (kind)
        {
            case 0: levels[i] = quiet; break;
            case 1: levels[i] = threshold; break;                                          // overshoot +0
            case 2: levels[i] = std::nextafter (threshold, -inf); break;                    // just under
            // One just over: the smallest normal overshoot, or the smallest of all, which is subnormal at 0.
            case 3: levels[i] = i == n / 2 ? std::max (std::nextafter (threshold, inf), threshold + std::numeric_limits<double>::min()) : quiet; break;
            case 9: levels[i] = i == n / 2 ? std::nextafter (threshold, inf) : quiet; break;
            // Neither a NaN nor -inf counts as over the threshold, so such a chunk may still rest.
            case 4: levels[i] = i % 3 == 0 ? nan : i % 3 == 1 ? -inf : quiet; break;
            // At a threshold of 0 the overshoot is -0 - 0 = -0, which differs from the +0 of a
            // resting step only in its sign. It sits on the last sample, so a scan that stops
            // early would miss it.
            case 5: levels[i] = i == n - 1 ? -0.0 : quiet; break;                           // -0 at a threshold of 0
            case 6: levels[i] = threshold + 20.0 + random.nextDouble(); break;               // compressing
            case 7: levels[i] = i == n / 2 ? inf : quiet; break;
            default: levels[i] = -1.0e300; break;
        }
    }

    return levels;
}
} // namespace

// A chunk that restsThrough, stepped by processSampleAtRest, gives what
// processSample gives, bit for bit: every output, every carried value, the
// transients and the display. Levels at, just under and just over the
// threshold, NaN, infinities and a -0 overshoot; states at rest, just
// decayed to subnormals or to +0 after compressing, an envelope at -0; with
// and without transients, memory, second envelope and a bent release; with
// denormals kept and flushed.
TEST (CompressorChannel, StepsAtRestGiveTheFullStepsBits)
{
    const Tables tables (48000);
    const double denormMin = std::numeric_limits<double>::denorm_min();

    // Entry 0 stays neutral. The others switch on transients with memory, a mixed second envelope
    // with a bent release and a slow smoother, a disabled release side with only the second
    // envelope heard, and fast times.
    std::vector<Settings> settingsList (5);
    settingsList[1].xTransAtt = 0.5f;
    settingsList[1].xTransRel = -0.7f;
    settingsList[1].xMemAtt = 40.0f;
    settingsList[1].xMemRel = 30.0f;
    settingsList[1].memorySpeed = 2.0f;
    settingsList[2].env2AttAdd = 30.0f;
    settingsList[2].env2RelAdd = 200.0f;
    settingsList[2].envMix = 0.2f;
    settingsList[2].relCurve = 0.3f;
    settingsList[2].smoothingFrequency = 3.0f;
    settingsList[3].xTransAtt = -0.25f;
    settingsList[3].useRelMod = 0.0f;
    settingsList[3].smoothingFrequency = 20000.0f;
    settingsList[3].envMix = 1.0f;
    // Fast enough to come to rest again within the programme after compressing.
    settingsList[4].attack = settingsList[4].release = 1.0f;
    settingsList[4].smoothingFrequency = 1000.0f;

    struct Start { double envelope, envelope2, smoothed, memory; };
    // The tiny values stand for envelopes that have almost decayed: one already subnormal, one
    // still normal at 1e-300. The rows with -0 check that the sign of a zero state is carried
    // through as the full step would.
    const Start starts[] = { { 0.0, 0.0, 0.0, 0.0 }, { 0.0, denormMin, denormMin, 3.0 },
                             { 0.0, 0.0, 1.0e-300, 5.0 }, { -0.0, 0.0, 0.0, 0.0 }, { 0.0, -0.0, -0.0, 0.0 } };
    // Quiet chunks, long enough for the slowest start to settle; the kinds
    // that keep a rest between quiet ones; those that end it; compressing,
    // then quiet long enough for the fast settings to come to rest again.
    std::vector<int> programme (150, 0);
    programme.insert (programme.end(), { 1, 0, 2, 0, 4, 0, 8, 0, 3, 0, 9, 0, 5, 7, 6 });
    programme.insert (programme.end(), 600, 0);
    programme.insert (programme.end(), { 3, 0, 1, 0 });

    for (const auto flushDenormals : { false, true })
        for (size_t s = 0; s < settingsList.size(); ++s)
            for (const auto& start : starts)
                for (const double threshold : { 0.0, -20.3 })
                {
                    SCOPED_TRACE (testing::Message() << "flush " << flushDenormals << " settings " << s << " start "
                                                     << start.envelope << "/" << start.envelope2 << "/" << start.smoothed
                                                     << " threshold " << threshold);
                    // The flush mode lasts as long as the object lives. The optional creates it
                    // only when wanted, yet keeps it alive to the end of the loop body, which an
                    // object declared inside the if would not be.
                    std::optional<juce::ScopedNoDenormals> noDenormals;
                    if (flushDenormals)
                        noDenormals.emplace();

                    CompressorChannel full, atRest;
                    // Both channels get the same settings and the same preset state, so a later
                    // difference can only come from the short step.
                    for (auto* channel : { &full, &atRest })
                    {
                        settingsList[s].applyTo (*channel, tables);
                        channel->envelopeDb = start.envelope;
                        channel->envelope2Db = start.envelope2;
                        channel->smoothedEnvelopeDb = start.smoothed;
                        channel->memoryDb = start.memory;
                    }

                    juce::Random random (7);
                    int restingChunks = 0;

                    for (size_t k = 0; k < programme.size(); ++k)
                    {
                        // Varies the chunk length: k = 4 gives 1 sample, k = 6 gives 37 and k = 7
                        // gives 64, so single samples and odd lengths are covered.
                        const size_t n = k % 5 == 4 ? 1 : k % 3 == 0 ? 37 : 64;
                        const auto levels = chunkLevels (programme[k], n, threshold, random);
                        // Asked once before the chunk, with the state as it stands at that moment
                        // and all of its levels, because the answer has to hold for each step
                        // taken below.
                        const bool rests = atRest.restsThrough (atRest.carriedValues(), levels.data(), threshold, n);
                        restingChunks += rests ? 1 : 0;

                        const auto kind = programme[k];
                        // Each of these chunks holds at least one overshoot above 0, or the -0 of
                        // kind 5, so treating it as rest would give other bits. Kind 9 is left
                        // out, as its subnormal overshoot can count as 0 when denormals are
                        // flushed.
                        if (kind == 3 || kind == 6 || kind == 7 || (kind == 5 && threshold == 0.0))
                        {
                            ASSERT_FALSE (rests) << "chunk " << k;
                        }

                        for (size_t i = 0; i < n; ++i)
                        {
                            // Peaks and crests that trigger the transients now and then, some bad.
                            const auto peak = i == 9 ? std::numeric_limits<double>::quiet_NaN() : -40.0 + 45.0 * random.nextDouble();
                            const auto crest = i == 20 ? std::numeric_limits<double>::infinity() : 12.0 * random.nextDouble();
                            const auto expected = full.processSample (levels[i], threshold, crest, peak);
                            // The resting step gets no level at all: the answer of restsThrough
                            // stands in for it. Crest and peak are still passed because transients
                            // can trigger below the threshold.
                            const auto actual = rests ? atRest.processSampleAtRest (atRest.carriedValues(), crest, peak)
                                                      : atRest.processSample (levels[i], threshold, crest, peak);
                            ASSERT_TRUE (sameBits (expected, actual)) << "chunk " << k << " i " << i << ": " << expected
                                                                      << " vs " << actual;
                        }

                        full.publishDisplayValues();
                        atRest.publishDisplayValues();
                        // Compares the whole state after each chunk, so a carried value that
                        // drifts without yet reaching the output is caught near its cause.
                        ASSERT_TRUE (sameState (full, atRest)) << "chunk " << k;
                    }

                    // The quiet chunks at the start rest, but for a smoothed
                    // envelope that decays too slowly to settle within them.
                    // With denormals flushed, as the engine runs, the fast
                    // settings come to rest again after compressing (kept, a
                    // subnormal envelope stays as it is and never rests).
                    if (s == 4 && flushDenormals)
                        EXPECT_GT (restingChunks, 400);
                    else if (! (s == 2 && start.smoothed != 0.0))
                        EXPECT_GT (restingChunks, 50);
                }
}
