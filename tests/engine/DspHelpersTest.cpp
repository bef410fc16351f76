/*
 * Checks the signal helpers numerically: each test drives a follower or filter from a fresh
 * instance, or calls a static function of the processor, and compares the result with a closed
 * form, a hand-worked value or a second implementation. Exact comparisons are used where both
 * sides should round identically, tolerances where rounding may differ. The followers and filters
 * carry state between samples, so the order of process calls within a test is part of what it
 * expects.
 */
#include <gtest/gtest.h>

#include "engine/DspHelpers.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;
}

TEST (DspHelpers, FollowerHalvesAfterItsHalfLife)
{
    // The coefficient is single precision, so long half-lives halve less exactly.
    struct Case { float rate; float halfLife; int samples; double tolerance; };
    const Case cases[] = {
        { 48000.0f, 0.003f, 144, 1.0e-5 },
        { 96000.0f, 0.003f, 288, 2.0e-5 },
        { 44100.0f, 0.01f, 441, 3.0e-5 },
        { 48000.0f, 0.2f, 9600, 3.0e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.halfLife << " s");

        // Computed in float and widened afterwards, because the exact comparison below only holds
        // if both sides round the same way. At 48000 Hz and 0.003 s the exponent is 1/144, so 144
        // multiplications give one half.
        const double coefficient = (double) std::pow (0.5f, 1.0f / (c.rate * c.halfLife));
        EXPECT_EQ (halfLifeCoefficient (c.rate, c.halfLife), coefficient);

        PeakFollower follower;
        follower.releaseCoef = coefficient;
        // The default attack coefficient of 1.0 lets one sample lift the state to full level, so
        // the decay starts from exactly 1.
        EXPECT_EQ (follower.process (1.0), 1.0);

        for (int i = 0; i < c.samples; ++i)
            follower.process (0.0);

        // Checks the recursion against the coefficient actually in use, leaving that coefficient's
        // own rounding to the next check.
        EXPECT_NEAR (follower.state, std::pow (coefficient, c.samples), 1.0e-12);
        // Rounding error in the coefficient grows with the sample count: about 3e-8 per step over
        // 9600 steps, times 0.5, is roughly 1.4e-4, hence the wider tolerance for the 0.2 s case.
        EXPECT_NEAR (follower.state, 0.5, c.tolerance);
    }
}

TEST (DspHelpers, PeakFollowerEdges)
{
    PeakFollower instant;
    EXPECT_EQ (instant.attackCoef, 1.0);
    EXPECT_EQ (instant.releaseCoef, 0.0);
    EXPECT_EQ (instant.process (0.8), 0.8);
    EXPECT_EQ (instant.process (0.3), 0.0); // release 0 drops at once
    EXPECT_EQ (instant.process (0.3), 0.3); // then rises again
    EXPECT_EQ (instant.process (-0.5), 0.5); // magnitude
    EXPECT_EQ (instant.decay(), 0.0);

    // An attack coefficient of 0.9 keeps nine tenths of the remaining distance per sample, so the
    // state goes 0.1, 0.19, 0.271. The default 1.0 is not the limit of this behaviour: it jumps
    // straight to the input.
    PeakFollower smooth;
    smooth.attackCoef = 0.9;
    double distance = 1.0;
    for (int i = 0; i < 20; ++i)
    {
        smooth.process (1.0);
        distance *= 0.9;
        EXPECT_NEAR (1.0 - smooth.state, distance, 1.0e-12);
    }

    PeakFollower falling;
    falling.releaseCoef = 0.5;
    falling.process (1.0);
    EXPECT_EQ (falling.process (0.4), 0.5); // towards 0, not towards the input
    EXPECT_EQ (falling.process (0.4), 0.25);
    EXPECT_EQ (falling.process (0.4), 0.4); // fell below the input: the rise branch
    EXPECT_EQ (falling.decay(), 0.2);
}

TEST (DspHelpers, GradualRiseFollowsAsTheGeneralFollower)
{
    // A meter's ballistics on a signal that rises, falls, holds and changes sign.
    PeakFollower general, gradual;
    general.attackCoef = gradual.attackCoef = halfLifeCoefficient (48000.0f, 0.04f);
    general.releaseCoef = gradual.releaseCoef = halfLifeCoefficient (48000.0f, 0.005f);

    // Both followers see the same input, and the comparison is exact at each sample. Blocks of 500
    // samples alternate between a sine and a steady 0.25 with a -1 spike at multiples of 7. Only
    // an attack coefficient below 1 is covered here.
    for (int i = 0; i < 4000; ++i)
    {
        const auto x = (i / 500) % 2 == 0 ? 0.9 * std::sin (i * 0.01) : (i % 7 == 0 ? -1.0 : 0.25);
        ASSERT_EQ (gradual.processGradualRise (x), general.process (x)) << i;
    }
}

TEST (DspHelpers, OnePoleStepResponse)
{
    struct Case { double frequency; int rate; };
    const Case cases[] = { { 100.0, 48000 }, { 7.0, 96000 }, { 0.88, 44100 }, { 5000.0, 44100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz at " << c.rate);

        OnePoleFilter filter;
        filter.design (c.frequency, c.rate);

        // For 100 Hz at 48000 Hz the exponent is about -0.01309 and p about 0.9870. Since b is 1 -
        // p and a is -p, the gain for a constant input, b / (1 + a), is 1.
        const double p = std::exp (-twoPi * c.frequency / c.rate);
        EXPECT_NEAR (filter.pole, p, 1.0e-15);
        EXPECT_NEAR (filter.b, 1.0 - p, 1.0e-15);
        EXPECT_NEAR (filter.a, -p, 1.0e-15);

        // Unit step from rest: y[n] = 1 - p^(n + 1).
        for (int n = 0; n < 2000; ++n)
            ASSERT_NEAR (filter.process (1.0), 1.0 - std::pow (p, n + 1), 1.0e-12) << n;
    }

    // Until design has run, the filter outputs silence rather than passing its input through.
    OnePoleFilter undesigned;
    EXPECT_EQ (undesigned.pi, 3.141592653589793);
    EXPECT_EQ (undesigned.minusTwoPi, -6.283185307179586);
    for (double x : { 1.0, -3.0, 1.0e6 })
        EXPECT_EQ (undesigned.process (x), 0.0);
}

TEST (DspHelpers, ShelfSetup)
{
    // A gain of 0 dB or more halves the frequency and sets the high gain to 0.99; a cut doubles it
    // and sets 1.01. So 100 Hz becomes 50 or 200. From -100 dB down the low gain is exactly 0,
    // while -99 dB still gives 10^(-99/20), about 1.122e-5.
    struct Case { float frequency, gainDb; int rate; double corner, lowGain; float highGain; };
    const Case cases[] = {
        { 100.0f, 12.0f, 48000, 50.0, 3.981071705534972, 0.99f },
        { 99.5f, -12.0f, 48000, 199.0, 0.251188643150958, 1.01f },
        { 100.0f, 0.0f, 44100, 50.0, 1.0, 0.99f },
        { 100.0f, -100.0f, 48000, 200.0, 0.0, 1.01f },
        { 100.0f, -120.0f, 48000, 200.0, 0.0, 1.01f },
        { 100.0f, -99.0f, 48000, 200.0, 1.122018454301963e-5, 1.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, " << c.gainDb << " dB");

        ShelfFilter shelf;
        EXPECT_EQ (shelf.highGain, 1.0f);
        EXPECT_EQ (shelf.lowState, 0.0);

        shelf.setup (c.frequency, c.gainDb, c.rate);

        const double p = std::exp (-twoPi * c.corner / c.rate);
        EXPECT_NEAR (shelf.pole, p, 1.0e-15);
        EXPECT_NEAR (shelf.b, 1.0 - p, 1.0e-15);
        EXPECT_NEAR (shelf.a, -p, 1.0e-15);
        // The tolerance is relative, so it shrinks to zero for the muted cases and demands an
        // exact 0.
        EXPECT_NEAR (shelf.lowGain, c.lowGain, c.lowGain * 2.0e-6); // single-precision gain
        EXPECT_EQ (shelf.highGain, c.highGain);
    }
}

TEST (DspHelpers, HyggeShelfPairIsFlat)
{
    // The boost before the waveshaper and the cut after it must cancel.
    constexpr int rate = 48000;
    // The settings belong together: the cut's corner of 199 Hz is close to the boost's 50 Hz times
    // its low gain, 50 * 3.981 = 199.05. Changing one filter alone breaks that match.
    ShelfFilter boost, cut;
    boost.setup (100.0f, 12.0f, rate);
    cut.setup (99.5f, -12.0f, rate);

    std::vector<double> impulseResponse (16384);
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        impulseResponse[n] = cut.process (boost.process (n == 0 ? 1.0 : 0.0));

    // The sums below treat the response as complete, so a tail still ringing at the end would
    // falsify them. The slower pole, at 50 Hz, has shrunk to about e^-107 by then.
    ASSERT_LT (std::abs (impulseResponse.back()), 1.0e-15); // fully decayed

    double worstDb = 0.0;
    std::vector<double> frequencies { 0.0 };
    // Steps of 2 % space the points evenly on a logarithmic scale. Such a sweep can't reach 0 Hz
    // and stops short of 20 kHz, so both ends are added by hand.
    for (double f = 1.0; f <= 20000.0; f *= 1.02)
        frequencies.push_back (f);
    frequencies.push_back (20000.0);

    for (auto f : frequencies)
    {
        // Evaluates the Fourier sum of the impulse response at one frequency, turning the phasor
        // by a fixed angle per sample instead of calling sine and cosine each time.
        const auto step = std::polar (1.0, -twoPi * f / rate);
        std::complex<double> phasor (1.0, 0.0), sum (0.0, 0.0);

        for (auto h : impulseResponse)
        {
            sum += h * phasor;
            phasor *= step;
        }

        const auto db = 20.0 * std::log10 (std::abs (sum));
        // Exact flatness is not expected: the high gains alone multiply to 0.99 * 1.01 = 0.9999,
        // about -0.0009 dB.
        EXPECT_LE (std::abs (db), 0.003) << f << " Hz";
        worstDb = std::max (worstDb, std::abs (db));
    }

    RecordProperty ("worstDeviationDb", std::to_string (worstDb));
}

TEST (DspHelpers, FastTanh)
{
    // The expected values from 3 upwards belong to the approximation, not to tanh. At 3 the true
    // value is 0.9950548, which the 5e-8 tolerance would reject.
    struct Case { double x, expected, tolerance; };
    const Case cases[] = {
        { 0.0, 0.0, 0.0 },
        { 1.0, 0.76159416, 5.0e-9 },
        { 3.0, 0.9950557, 5.0e-8 },
        { 5.0, 1.00001, 5.0e-6 },
        { 10.0, 1.0092, 5.0e-5 },
        { 0.25, std::tanh (0.25), 1.0e-15 },
        { 1.0e4, 1.0e4 / 28.0, 1.0 }, // not bounded: grows like x / 28
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (SolvarAudioProcessor::fastTanh (c.x), c.expected, c.tolerance) << c.x;
        // Odd symmetry has to be exact, so positive and negative halves of a signal are shaped
        // alike.
        EXPECT_EQ (SolvarAudioProcessor::fastTanh (-c.x), -SolvarAudioProcessor::fastTanh (c.x)) << c.x;
    }

    EXPECT_NEAR (SolvarAudioProcessor::fastTanh (1.0), std::tanh (1.0), 1.0e-11);
    // The curve crosses 1 between 4.96 and 4.98, so callers can't rely on an output within -1 to 1
    // for larger inputs.
    EXPECT_LT (SolvarAudioProcessor::fastTanh (4.96), 1.0);
    EXPECT_GT (SolvarAudioProcessor::fastTanh (4.98), 1.0);
}

TEST (DspHelpers, ClampAndMaximum)
{
    // The reversed-limit rows fix the order of the tests: the lower limit is decided first, so 0
    // with limits 2 and 1 gives 2. std::clamp leaves such limits undefined.
    struct ClampCase { double x, lo, hi, expected; };
    const ClampCase clamps[] = {
        { 0.3, -1.0, 1.0, 0.3 },
        { -2.0, -1.0, 1.0, -1.0 },
        { 2.0, -1.0, 1.0, 1.0 },
        { 1.0, -1.0, 1.0, 1.0 },
        { 5.0, 2.0, 1.0, 1.0 }, // lo above hi: hi for x >= lo
        { 0.0, 2.0, 1.0, 2.0 },
    };
    for (const auto& c : clamps)
        EXPECT_EQ (SolvarAudioProcessor::clampValue (c.x, c.lo, c.hi), c.expected) << c.x << " " << c.lo << " " << c.hi;

    // The all-negative row would fail for a maximum that started from 0, and the last row covers a
    // tie for the largest value.
    struct MaxCase { double a, b, c, expected; };
    const MaxCase maxima[] = {
        { 1.0, 2.0, 3.0, 3.0 },
        { 3.0, 2.0, 1.0, 3.0 },
        { -1.0, -5.0, -3.0, -1.0 },
        { 0.0, 7.0, 7.0, 7.0 },
    };
    for (const auto& m : maxima)
        EXPECT_EQ (SolvarAudioProcessor::maxOfThree (m.a, m.b, m.c), m.expected);
}
