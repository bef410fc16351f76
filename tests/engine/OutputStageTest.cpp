/*
 * Sends random chunks of audio, gains, noise draws and switches through a plain loop kept here as
 * the reference and through the engine's output_stage runs, then compares the outputs, the makeup
 * ramps and the meter states. A chunk is filled in a fixed order: random data first, then makeup
 * and meters, then any bad values, because setting the meters at rest overwrites the gains. Each
 * form works on its own copy of the chunk, so they start from the same ramps and meter states. Two
 * further tests take the meters and the flag comparison on their own, without audio.
 */
#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/OutputStage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The output stage's vector runs and meters against the sample-by-sample
// form they replace, bit for bit, in every compilation.

namespace
{
// Sizes the chunk's arrays and runForm's makeup buffers, so a tested length must not exceed it;
// the longest used with a chunk is 70.
constexpr size_t maxLength = 72;
const auto inf = std::numeric_limits<double>::infinity();
const auto notANumber = std::numeric_limits<double>::quiet_NaN();

// A gain meter as the processor sets one up at 48 kHz.
PeakFollower gainMeter()
{
    PeakFollower meter;
    meter.attackCoef = halfLifeCoefficient (48000.0f, 0.04f);
    meter.releaseCoef = halfLifeCoefficient (48000.0f, 0.005f);
    return meter;
}

// The state a meter settles at on a steady gain.
double restingState (const PeakFollower& follower, double gain)
{
    // The copy keeps the caller's follower as it was. Repeating one gain this often lets the state
    // settle where rounding stops it, which need not be the gain itself.
    auto f = follower;

    for (int i = 0; i < 100000; ++i)
        f.processGradualRise (gain);

    return f.state;
}

// A gain meter at rest on gains of 1.
PeakFollower restingMeter()
{
    // Settling takes 100000 steps, so it is done once, on the first call; callers get copies and
    // may change them freely.
    static const auto meter = []
    {
        auto m = gainMeter();
        m.state = restingState (m, 1.0);
        return m;
    }();

    return meter;
}

// One sample's switches, as the loop holds them.
struct SampleSwitches
{
    // The tests fill these by position, from bits 1, 2, 4 and 8 of a number, so the order of the
    // fields matters.
    bool mix = false, solo1 = false, solo2 = false, midSide = false;

    // Decides where runForm ends a run: a difference in any one switch starts a new one.
    bool operator== (const SampleSwitches& o) const
    {
        return mix == o.mix && solo1 == o.solo1 && solo2 == o.solo2 && midSide == o.midSide;
    }
};

// The input of one comparison together with the states it starts from. The forms take it by value
// or copy it on, so ramps and meters advanced by one form do not reach the next.
struct Chunk
{
    std::array<std::array<double, maxLength>, 2> audio {}, gain {};
    std::array<std::array<double, 4>, maxLength> noiseDraws {};
    std::array<SampleSwitches, maxLength> switches {};
    std::array<float, 2> wetWeight { { 0.65f, 0.8f } }, dryWeight { { 0.35f, 0.2f } };
    // Widened from a float, so it keeps the float's rounding; the same digits written as a double
    // would be another value and could change output bits.
    double k = (double) 0.70794576f;
    // When set, channel 0's gains serve both channels, for the audio and for the meters; gain[1]
    // is then not read.
    bool linked = false;
    bool mono = false; // left and right the same buffer
    std::array<juce::dsp::Gain<float>, 2> makeup;
    std::array<PeakFollower, 2> meters;
};

// What a form leaves behind: its samples, and the ramps and meters as they stand after the last
// sample.
struct Result
{
    std::vector<float> left, right;
    std::array<juce::dsp::Gain<float>, 2> makeup;
    std::array<PeakFollower, 2> meters;
};

// The sample-by-sample form, as the loop ran it before the runs.
// Silent outputs of n samples; with one channel, right is left's buffer.
struct Buffers
{
    // With one channel both pointers lead to left, so right keeps its zeros in each form and the
    // comparison of left carries the test.
    Result result;
    // These point into result's own vectors, so a copied Buffers would still write to the
    // original's samples. The forms return a copy of result alone.
    float* left;
    float* right;

    Buffers (size_t n, bool mono) : result { std::vector<float> (n), std::vector<float> (n), {}, {} }
    {
        left = result.left.data();
        right = mono ? left : result.right.data();
    }
};

// The reference for the other forms. Where it rounds to float and the order of its operations are
// part of the expected bits, so rearranging an expression here changes what the test demands.
Result plainForm (Chunk chunk, size_t n)
{
    Buffers buffers (n, chunk.mono);
    auto* left = buffers.left;
    auto* right = buffers.right;
    auto& makeupGains = chunk.makeup;
    const auto k = chunk.k;

    // Decided once for both channels: if either ramps, both go through processSample for the whole
    // chunk, even after a ramp ends. getGainLinear gives a ramp's target, so it stands for the
    // current gain only when nothing is smoothing.
    const auto makeupSteady = ! makeupGains[0].isSmoothing() && ! makeupGains[1].isSmoothing();
    const std::array<float, 2> steadyMakeup { { makeupGains[0].getGainLinear(), makeupGains[1].getGainLinear() } };

    for (size_t i = 0; i < n; ++i)
    {
        const auto& raw = chunk.switches[i];
        const auto x1 = chunk.audio[0][i];
        const auto x2 = chunk.audio[1][i];
        auto gain1 = chunk.gain[0][i];
        auto gain2 = chunk.linked ? gain1 : chunk.gain[1][i];

        // The meters follow the gains before the noise is added; moving these calls below it would
        // change their states.
        chunk.meters[0].processGradualRise (gain1);
        chunk.meters[1].processGradualRise (gain2);

        // A draw from 0 to 1 becomes an offset from -1.5e-6 to 1.5e-6; a draw of 0.5 adds about
        // nothing. Only draws 2 and 3 of a sample are used here.
        gain1 += (double) 3.0e-6f * chunk.noiseDraws[i][2] - (double) 1.5e-6f;
        gain2 += (double) 3.0e-6f * chunk.noiseDraws[i][3] - (double) 1.5e-6f;

        // The product is rounded to float before the makeup and widened again after it; both
        // branches round at the same places.
        const auto wet1 = (double) (makeupSteady ? (float) (x1 * gain1) * steadyMakeup[0]
                                                 : makeupGains[0].processSample ((float) (x1 * gain1)));
        const auto wet2 = (double) (makeupSteady ? (float) (x2 * gain2) * steadyMakeup[1]
                                                 : makeupGains[1].processSample ((float) (x2 * gain2)));
        auto out1 = wet1;
        auto out2 = wet2;

        if (raw.mix)
        {
            // The dry part is the input before gain and makeup. On channel 0, a wet value of 1 and
            // an input of 2 give 0.65 + 0.7 = 1.35.
            out1 = wet1 * (double) chunk.wetWeight[0] + x1 * (double) chunk.dryWeight[0];
            out2 = wet2 * (double) chunk.wetWeight[1] + x2 * (double) chunk.dryWeight[1];
        }

        double outLeft, outRight;

        // solo1 goes before solo2, and both before plain mid/side. Mid/side scales a soloed
        // channel 1 by k but leaves a soloed channel 2 as it is, so with all three switches set
        // both sides get k * out1.
        if (raw.solo1)
            outLeft = outRight = raw.midSide ? k * out1 : out1;
        else if (raw.solo2)
            outLeft = outRight = out2;
        else if (raw.midSide)
        {
            // Sum and difference: out1 = 1 and out2 = 0.5 give 1.5 * k on the left and 0.5 * k on
            // the right.
            outLeft = (out1 + out2) * k;
            outRight = (out1 - out2) * k;
        }
        else
        {
            outLeft = out1;
            outRight = out2;
        }

        // Right is written before left. In mono both are the same buffer, so left's value is the
        // one that stays; the other order would keep right's.
        right[i] = (float) outRight;
        left[i] = (float) outLeft;
    }

    buffers.result.makeup = makeupGains;
    buffers.result.meters = chunk.meters;
    return buffers.result;
}

// The runs as the sample loop makes them: up to each change of the switches.
template <typename Lanes>
Result runForm (Chunk chunk, size_t n)
{
    // Lanes selects the vector width. The chunk is cut into runs of equal switches, and one meters
    // object goes through them in turn.
    Buffers buffers (n, chunk.mono);
    std::array<std::array<float, maxLength>, 2> makeup;

    // The makeup of the n samples is written out before the first run, so where the switches
    // change has no influence on the ramps.
    for (size_t ch = 0; ch < 2; ++ch)
        output_stage::fillMakeup (chunk.makeup[ch], makeup[ch].data(), n);

    const std::array<const double*, 2> gains { { chunk.gain[0].data(),
                                                 chunk.linked ? chunk.gain[0].data() : chunk.gain[1].data() } };
    // The meters are given the whole chunk's gains at once, not run by run, so they can judge the
    // n samples before the first step.
    auto meters = output_stage::metersFor<Lanes> (chunk.meters, gains, n);
    const output_stage::Inputs in { { { chunk.audio[0].data(), chunk.audio[1].data() } },
                                    gains,
                                    chunk.noiseDraws.data(),
                                    { { makeup[0].data(), makeup[1].data() } },
                                    chunk.wetWeight,
                                    chunk.dryWeight,
                                    chunk.k };

    // With n = 0 no run is made, and the results are empty outputs with the states as they were
    // set up.
    for (size_t i = 0; i < n;)
    {
        auto end = i + 1;

        // The length is tested before the switches are read. Switches A, A, B with n = 3 give the
        // runs 0 to 2 and 2 to 3, ends excluded.
        while (end < n && chunk.switches[end] == chunk.switches[i])
            ++end;

        const auto& s = chunk.switches[i];
        // i and end count from the chunk's start, not the run's, since the inputs and outputs are
        // passed as whole buffers.
        output_stage::processRun<Lanes> (in, { s.mix, s.solo1, s.solo2, s.midSide }, meters, buffers.left,
                                          buffers.right, i, end);
        i = end;
    }

    buffers.result.makeup = chunk.makeup;
    buffers.result.meters = meters.followers;
    return buffers.result;
}

SOLVAR_FLATTENED Result runBaseline (const Chunk& chunk, size_t n) { return runForm<output_stage::Sse2Lanes> (chunk, n); }

SOLVAR_FLATTENED Result runOneByOne (const Chunk& chunk, size_t n) { return runForm<output_stage::ScalarLanes> (chunk, n); }

#if SOLVAR_HAS_AVX2_PATHS
// Compiled for AVX2, so it may be called only after hasAvx2 has said yes; elsewhere its
// instructions could stop the program.
SOLVAR_AVX2_FLATTENED Result runAvx2 (const Chunk& chunk, size_t n) { return runForm<output_stage::Avx2Lanes> (chunk, n); }
#endif

::testing::AssertionResult sameBits (const std::vector<float>& expected, const std::vector<float>& actual)
{
    // Bytes are compared because == would take 0.0 and -0.0 as equal and a NaN as different from
    // itself. Both vectors were made with the same n, so one size serves.
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp (&expected[i], &actual[i], sizeof (float)) != 0)
            return ::testing::AssertionFailure() << "sample " << i << ": " << expected[i] << " against " << actual[i];

    return ::testing::AssertionSuccess();
}

// The makeup ramps stand where they should: the next values agree.
::testing::AssertionResult sameMakeup (std::array<juce::dsp::Gain<float>, 2> expected,
                                       std::array<juce::dsp::Gain<float>, 2> actual)
{
    // The gains come by value, so drawing from them does not move the caller's ramps. Feeding 1.0
    // returns the gain itself, and 40 values go past the end of a 24-sample ramp wherever it
    // stood.
    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 40; ++i)
        {
            const auto e = expected[ch].processSample (1.0f);
            const auto a = actual[ch].processSample (1.0f);

            if (std::memcmp (&e, &a, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "makeup " << ch << " value " << i << ": " << e << " against " << a;
        }

    return ::testing::AssertionSuccess();
}

// The chunk stays const, so a test can call this for many lengths and each starts from the same
// states.
void expectAllFormsAgree (const Chunk& chunk, size_t n)
{
    const auto expected = plainForm (chunk, n);

    const auto check = [&] (const Result& actual, const char* form)
    {
        EXPECT_TRUE (sameBits (expected.left, actual.left)) << form << " left";
        EXPECT_TRUE (sameBits (expected.right, actual.right)) << form << " right";
        EXPECT_TRUE (sameMakeup (expected.makeup, actual.makeup)) << form;

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (&expected.meters[ch].state, &actual.meters[ch].state, sizeof (double)), 0)
                << form << " meter " << ch << ": " << expected.meters[ch].state << " against " << actual.meters[ch].state;
    };

    check (runBaseline (chunk, n), "baseline");
    check (runOneByOne (chunk, n), "one by one");

#if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        check (runAvx2 (chunk, n), "AVX2");
#endif
}

Chunk randomChunk (std::mt19937_64& random)
{
    // Makeup, meters and switches keep their defaults here; the tests set them afterwards.
    Chunk c;
    std::uniform_real_distribution<double> audio (-1.5, 1.5), gain (0.05, 1.0), draw (0.0, 1.0);

    for (size_t i = 0; i < maxLength; ++i)
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            c.audio[ch][i] = audio (random);
            c.gain[ch][i] = gain (random);
        }

        for (auto& d : c.noiseDraws[i])
            d = draw (random);
    }

    return c;
}

// Bad values in a third of the samples' audio or gains.
void spoil (Chunk& c, std::mt19937_64& random)
{
    // Values that strain the conversions: 1.0e300 is beyond a float's range, 3.0e38 fits but
    // overflows once multiplied by a makeup of 1.7, and 1.0e-310 is subnormal even as a double.
    const double bad[] = { notANumber, inf, -inf, 1.0e300, -1.0e300, 1.0e-310, -0.0, 0.0, 3.0e38, -3.0e38 };

    // At most one of a sample's four values is replaced, so bad values stand beside ordinary ones
    // in the same vector.
    for (size_t i = 0; i < maxLength; ++i)
        if (random() % 3 == 0)
            (random() % 2 == 0 ? c.audio : c.gain)[random() % 2][i] = bad[random() % std::size (bad)];
}

// Meters at rest on steady gains of 1, as below the threshold, or moving with random gains.
void metersFor (Chunk& c, bool atRest, std::mt19937_64& random)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        c.meters[ch] = gainMeter();

        // Replaces the random gains with 1.0, the gain restingMeter settled on. This has to come
        // after randomChunk and before spoil, or one would undo the other.
        if (atRest)
        {
            c.gain[ch].fill (1.0);
            c.meters[ch] = restingMeter();
        }
        else
        {
            c.meters[ch].state = std::uniform_real_distribution<double> (0.05, 1.0) (random);
        }
    }
}

void makeupFor (Chunk& c, bool ramping)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& g = c.makeup[ch];
        g.prepare ({ 48000.0, 512, 1 });
        // A ramp of 24 samples, so that one ends inside a chunk.
        g.setRampDurationSeconds (0.0005);
        // reset makes the gain jump to the target just set. Without it the first ramp could still
        // be under way in the steady case.
        g.setGainLinear (ch == 0 ? 1.7f : 0.45f);
        g.reset();

        // Set after reset, this starts a ramp from the settled gain: 1.7 down to 0.3 on the first
        // channel, 0.45 up to 2.5 on the second.
        if (ramping)
            g.setGainLinear (ch == 0 ? 0.3f : 2.5f);
    }
}
} // namespace

// Every switch set for a whole chunk, linked or not, mono or stereo, makeup
// steady or ramping, meters at rest or moving, at every length up to past a chunk.
TEST (OutputStage, RunsGiveTheSampleFormsBitsForEverySwitchSet)
{
    std::mt19937_64 random (614);

    // The bits of set are the switches: 1 is mix, 2 solo1, 4 solo2 and 8 midSide. Set 10 is
    // therefore solo1 with mid/side, where both sides get k * out1.
    for (int set = 0; set < 16; ++set)
        for (const auto linked : { false, true })
            for (const auto mono : { false, true })
                for (const auto ramping : { false, true })
                    for (const auto atRest : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << "switches " << set << (linked ? " linked" : "")
                                                     << (mono ? " mono" : "") << (ramping ? " ramping" : "")
                                                     << (atRest ? " at rest" : ""));
                    auto chunk = randomChunk (random);
                    chunk.linked = linked;
                    chunk.mono = mono;
                    makeupFor (chunk, ramping);
                    metersFor (chunk, atRest, random);
                    chunk.switches.fill ({ (set & 1) != 0, (set & 2) != 0, (set & 4) != 0, (set & 8) != 0 });

                    // Going through each length moves the end of the run over the possible
                    // remainders after the last whole vector, including no samples at all.
                    for (size_t n = 0; n <= 70; ++n)
                        expectAllFormsAgree (chunk, n);
                }
}

// Switches that change inside a chunk, at random places and as often as every
// sample, with bad values in the audio and the gains, with and without
// denormals flushed (as the processor runs).
TEST (OutputStage, RunsGiveTheSampleFormsBitsAcrossChangesAndBadValues)
{
    std::mt19937_64 random (2812);

    for (const auto flushDenormals : { false, true })
        for (int round = 0; round < 120; ++round)
        {
            SCOPED_TRACE (testing::Message() << "round " << round << (flushDenormals ? " flushed" : ""));
            // Held until the round ends, so the reference and the runs work under the same
            // denormal setting; flushing for only one of them would make their bits differ.
            std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

            if (flushDenormals)
                noDenormals = std::make_unique<juce::ScopedNoDenormals>();

            auto chunk = randomChunk (random);
            // The remainders of round vary the settings against each other. Round 9 is linked,
            // stereo, ramping and at rest, without bad values.
            chunk.linked = round % 3 == 0;
            chunk.mono = round % 5 == 0;
            makeupFor (chunk, round % 4 < 2);
            metersFor (chunk, round % 7 < 3, random);

            // Comes after metersFor, whose fill of 1.0 would wipe out bad gains. On meters at
            // rest, a spoiled gain breaks the steady stretch.
            if (round % 2 == 0)
                spoil (chunk, random);
            // Runs as short as one sample, or as long as half a chunk.
            const size_t longest = round % 6 == 0 ? 1 : 1 + (size_t) (random() % 32);

            for (size_t i = 0; i < maxLength;)
            {
                const auto bits = random();
                const SampleSwitches s { (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0 };
                const auto length = 1 + (size_t) (random() % longest);

                // The inner loop moves i, and the last stretch is cut off at maxLength.
                // Neighbouring stretches may draw the same switches, and runForm then joins them
                // into one run.
                for (size_t j = 0; j < length && i < maxLength; ++j)
                    chunk.switches[i++] = s;
            }

            for (const size_t n : std::initializer_list<size_t> { 1, 3, 4, 5, 17, 33, 63, 64, 70 })
                expectAllFormsAgree (chunk, n);
        }
}

namespace
{
// Entry i is the state after gains 0 to i, so the last entry is where the follower ends; no gains
// give an empty list.
std::vector<double> stepByStep (PeakFollower f, const std::vector<double>& gains)
{
    std::vector<double> states;

    for (const auto g : gains)
        states.push_back (f.processGradualRise (g));

    return states;
}

// The follower in one slot of the meters, the other at rest (so the
// follower decides whether they step), over every gain.
template <typename Lanes>
double followed (const PeakFollower& f, const std::vector<double>& gains, size_t slot)
{
    // The other slot gets a resting meter on gains of 1.0, which has no reason to step, so a
    // wrongly skipped step of the tested follower is not hidden by its neighbour.
    const std::vector<double> steady (gains.size(), 1.0);
    std::array<PeakFollower, 2> followers { { f, f } };
    std::array<const double*, 2> gainsOf { { gains.data(), gains.data() } };
    followers[1 - slot] = restingMeter();
    gainsOf[1 - slot] = steady.data();

    auto meters = output_stage::metersFor<Lanes> (followers, gainsOf, gains.size());

    // Called for each index in order, as a run would; whether a call changes anything is left to
    // the meters.
    for (size_t i = 0; i < gains.size(); ++i)
        meters.stepAt (i);

    return meters.followers[slot].state;
}

SOLVAR_FLATTENED double followedBaseline (const PeakFollower& f, const std::vector<double>& gains, size_t slot)
{
    return followed<output_stage::Sse2Lanes> (f, gains, slot);
}

#if SOLVAR_HAS_AVX2_PATHS
SOLVAR_AVX2_FLATTENED double followedAvx2 (const PeakFollower& f, const std::vector<double>& gains, size_t slot)
{
    return followed<output_stage::Avx2Lanes> (f, gains, slot);
}
#endif

// Bit for bit, so a NaN matches the same NaN and -0.0 does not match 0.0.
bool sameDouble (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }
} // namespace

// The meters skip their steps only while every step would leave the state as
// it is: at rest, a gain changing at any sample, a state not yet at rest,
// zero states of either sign, and non-finite gains and states.
TEST (OutputStage, MetersEndWhereTheirStepsEnd)
{
    const auto meter = gainMeter();
    const auto atRest = restingMeter().state;
    // The cases named as at rest rely on this, so the test stops here if the state settled on the
    // gain or above it.
    ASSERT_LT (atRest, 1.0); // just below the gain: its rounding's fixed point

    // A follower's starting state and a row of equal gains with at most one other gain among them.
    struct Case
    {
        const char* name;
        double state;
        double steadyGain;
        double otherGain; // at the changing sample
    };

    // A case starting at rest on its own gain can be moved only by the other gain; one that starts
    // elsewhere has to step from the first sample. The rise of 1.0e-9 and the fall to the next
    // double below 1 check that even the smallest changes are noticed.
    const Case cases[] = {
        { "at rest", atRest, 1.0, 0.5 },
        { "at rest, a rise", atRest, 1.0, 1.0 + 1.0e-9 },
        { "at rest, a fall of one step", atRest, 1.0, std::nextafter (1.0, 0.0) },
        { "at rest below", restingState (meter, 0.25), 0.25, 0.2 },
        { "rising", 0.5, 1.0, 0.7 },
        { "falling", 1.0, 0.5, 0.9 },
        { "zero state", 0.0, 0.0, 0.5 },
        { "negative zero state", -0.0, 0.0, -0.0 },
        { "negative zero gains", atRest, -0.0, 0.0 },
        { "a NaN gain", atRest, 1.0, notANumber },
        { "NaN gains", atRest, notANumber, 1.0 },
        { "a NaN state", notANumber, 1.0, 1.0 },
        { "an infinite gain", atRest, 1.0, inf },
        { "an infinite state", inf, 1.0, 2.0 },
        { "an infinite state on infinite gains", inf, inf, 1.0 },
        { "a negative gain", atRest, 1.0, -1.0 },
        { "subnormal", 1.0e-310, 1.0e-310, 2.0e-310 },
    };

    // The subnormal case depends on this setting: flushed, its state and gains count as zero in
    // the arithmetic.
    for (const auto flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;

        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        // Below 12 gains the change visits each place, and changeAt = n means no change. From 12
        // on it moves by 7: n = 14 gives 0, 7 and the unchanged row, while n = 20 gives 0, 7 and
        // 14, each with a change.
        for (const auto& c : cases)
            for (size_t n = 0; n <= 70; ++n)
                for (size_t changeAt = 0; changeAt <= n; changeAt += (n < 12 ? 1 : 7))
                {
                    SCOPED_TRACE (testing::Message() << c.name << ", " << n << " gains, change at " << changeAt
                                                     << (flushDenormals ? ", flushed" : ""));
                    std::vector<double> gains (n, c.steadyGain);

                    // Skipped when changeAt equals n, which also keeps an empty row from being
                    // written to.
                    if (changeAt < n)
                        gains[changeAt] = c.otherGain;

                    auto f = meter;
                    f.state = c.state;
                    const auto steps = stepByStep (f, gains);
                    // With no gains there is no last step, and the state must come back as it went
                    // in.
                    const auto expected = steps.empty() ? c.state : steps.back();

                    // Each slot in turn, since either follower alone must be enough to make the
                    // meters step.
                    for (const size_t slot : { 0u, 1u })
                    {
                        EXPECT_TRUE (sameDouble (expected, followedBaseline (f, gains, slot))) << "baseline " << slot;
                        EXPECT_TRUE (sameDouble (expected, followed<output_stage::ScalarLanes> (f, gains, slot)))
                            << "one by one " << slot;

#if SOLVAR_HAS_AVX2_PATHS
                        if (cpu_dispatch::hasAvx2())
                        {
                            EXPECT_TRUE (sameDouble (expected, followedAvx2 (f, gains, slot))) << "AVX2 " << slot;
                        }
#endif
                    }
                }
    }
}

// The mid/side flags' test, on every length and every place of a differing flag.
TEST (OutputStage, FlagsAreEqualOnlyWhenAllAre)
{
    // Starts at 1, so the answer for no flags is not pinned down here.
    for (size_t n = 1; n <= 70; ++n)
        for (size_t other = 0; other <= n; ++other)
            for (const unsigned char first : { 0, 1 })
            {
                std::vector<unsigned char> flags (n, first);

                // other = n leaves the flags alike.
                if (other < n)
                    flags[other] = (unsigned char) (1 - first);

                // A single flag equals itself even when flipped, hence the case of other = 0 with
                // n = 1. With n = 5 and other = 0 the first flag differs from the four after it,
                // and the answer must be false.
                EXPECT_EQ (output_stage::allFlagsEqual (flags.data(), n), other == n || (other == 0 && n == 1))
                    << n << " flags, other at " << other;
            }
}
