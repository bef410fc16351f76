/*
 * Three comparisons build on each other here. A plain scalar model is stepped beside the SSE2
 * lanes. The SSE2 lanes, run one step per sample, then become the reference for the AVX2 lanes and
 * for the chunked path. For those later comparisons randomRunInput makes the coefficients, start
 * state and band signals, and runDetector takes them through load, step (or advance, snapshotOf
 * and levelsOfChunk) and store. What comes out is gathered in a DetectorRun, which expectSameBits
 * compares byte by byte. Code that runs the wide lanes must first ask cpu_dispatch::hasAvx2.
 */
#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/Detector.h"
#include "engine/DetectorWideLanes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The detector's SSE2 lanes against the scalar formulas, sample by sample and
// bit for bit: the band split section after section, and per band the RMS
// one-pole, the instant-rise peak followers, the link shares, the pull towards
// the RMS and the louder-of-two band level. Then the AVX2 version's wider
// lanes against the SSE2 lanes, bit for bit.

namespace
{
using engine_filters::BiquadState;
using engine_filters::Section;
using Bands = std::array<std::array<double, 3>, 2>; // [channel][low, mid, high]

// Dividing by c[3] normalises the filter, so a section needs no division per sample. The third and
// fifth slots are set to 0, which is right only for first-order filters; a second-order one would
// lose terms here.
Section sectionOf (const engine_filters::Biquad& c)
{
    return { c[0] / c[3], c[1] / c[3], 0.0f, c[4] / c[3], 0.0f };
}

// A signal with silence, loud and quiet bursts and decays, different per channel.
double testSignal (int i, int channel)
{
    // Exact zeros, not merely small values: a detector starting from rest then has an RMS of
    // exactly 0, the special case in the RMS-won bits.
    if (i < 40)
        return 0.0;

    // The level changes every 300 samples. Channel 0 goes 0.9, 0.004, 0.05 and channel 1 goes
    // 0.05, 0.004, 0.9, so the louder channel swaps over, which exercises the link shares in both
    // directions.
    const auto burst = (i / 300 + channel) % 3 == 0 ? 0.9 : (i / 300) % 3 == 1 ? 0.004 : 0.05;
    const auto tone = std::sin (0.037 * i * (1 + channel)) + 0.3 * std::sin (1.9 * i + channel);
    // Each burst decays to about 0.3 of its level (exp (-1.196) at its last sample) before the
    // next one starts.
    return burst * tone * std::exp (-0.004 * (i % 300));
}

// The scalar model the lanes must match. As the comparison is for equal bits, the order of the
// additions and multiplications below is part of the expected result: an algebraically equal
// rewrite may round differently and fail the test.
struct ReferenceDetector
{
    detector::Coefficients c;
    // Indices 0 to 2 are channel 1's low, mid and high bands, 3 to 5 channel 2's.
    std::array<PeakFollower, 6> followers;
    SampleLoopState state;

    // Moves the peak towards the RMS by a fraction that grows with their distance until the limit
    // stops it. With limit 0.25 and offset -0.667, a peak of 0.5 over an RMS of 0.3 gives the
    // fraction (0.2 + 0.667) * 0.5 = 0.4335, so the result is 0.5 - 0.2 * 0.4335 = 0.4133. With
    // limit and offset both -1 the fraction is 0 and the peak stays as it is.
    double pull (size_t ch, double peak, double rms) const
    {
        return peak + (rms - peak) * (clampValue (peak - rms, -1.0, c.peakPullLimit[ch]) - c.peakPullOffset[ch]) * 0.5;
    }

    // Advances the model by one sample and returns one bit per band, bit 0 for the low band. The
    // levels of the sample are left in state for the test to read.
    unsigned step (bool linked, const Bands& b)
    {
        unsigned rmsWon = 0;

        for (size_t band = 0; band < 3; ++band)
        {
            const auto b1 = b[0][band], b2 = b[1][band];
            // Both channels' followers advance even when linked, since the linked peak is the
            // larger of the two.
            const auto p1 = followers[band].process (b1);
            const auto p2 = followers[3 + band].process (b2);
            // Linked, only slot 0 is computed and stored; channel 2's levels and RMS state keep
            // their earlier values.
            const size_t numChannels = linked ? 1 : 2;
            std::array<double, 2> rms {}, peak {};

            if (linked)
            {
                // The channels' energies are added before the one-pole: 0.3 and 0.4 feed it 0.09 +
                // 0.16 = 0.25. One filter state, slot 0, serves both channels.
                rms[0] = std::sqrt (c.rms[band].step (b1 * b1 + b2 * b2, state.bandRmsState[0][band]));
                peak[0] = pull (0, juce::jmax (p2, p1) * c.peakScale[band], rms[0]);
            }
            else
            {
                const auto cP = c.peakLink[band], cR = c.rmsLink[band];
                // The peak share blends a channel's own peak with the louder one: at a share of
                // 0.8, peaks of 0.2 and 0.7 give the first channel 0.2 * 0.2 + 0.8 * 0.7 = 0.6.
                const auto m = std::max (p1, p2);
                const std::array<double, 2> p { { p1, p2 } };
                const std::array<double, 2> own { { b1, b2 } }, other { { b2, b1 } };

                for (size_t ch = 0; ch < 2; ++ch)
                {
                    // The two weights add up to 2 whatever the share. A share of 0 gives twice the
                    // channel's own energy, 1 gives the plain sum of both as when linked, and 2
                    // gives twice the other channel's.
                    const auto e = (2.0 - cR) * own[ch] * own[ch] + cR * other[ch] * other[ch];
                    rms[ch] = std::sqrt (c.rms[band].step (e, state.bandRmsState[ch][band]));
                    peak[ch] = pull (ch, ((1.0 - cP) * p[ch] + cP * m) * c.peakScale[band], rms[ch]);
                }
            }

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                // The RMS and peak levels are kept without the band weight; only bandLevel has it,
                // applied after the louder one is chosen. On a tie the peak is taken.
                state.bandRmsLevel[ch][band] = rms[ch];
                state.bandPeakLevel[ch][band] = peak[ch];
                state.bandLevel[ch][band] = (rms[ch] > peak[ch] ? rms[ch] : peak[ch]) * c.weight[band];
            }

            // The bits and the LED levels follow slot 0 alone, so unlinked they say nothing about
            // channel 2.
            const auto rmsWins = rms[0] > peak[0];
            const auto led = (float) rms[0];
            // Each band has an RMS slot and a peak slot. The winner's slot gets the RMS level,
            // also when the peak wins, and the other slot gets 0.
            state.ledLevels[band * 2] = rmsWins ? led : 0.0f;
            state.ledLevels[band * 2 + 1] = rmsWins ? 0.0f : led;
            // The zero test is on the float value, so an RMS too small for a float counts as
            // silence too. The bit is then set although the RMS did not exceed the peak.
            rmsWon |= (rmsWins || led == 0.0f) ? (1u << band) : 0u;
        }

        return rmsWon;
    }
};

std::array<double, 2> lanesOf (__m128d v) { return { { detector::lanes::lane0 (v), detector::lanes::lane1 (v) } }; }
} // namespace

// Runs the packed band split beside the same 16 sections called one after another. The channels
// have different crossover frequencies, so swapped channel lanes would give different values.
TEST (Detector, BandSplitLanesFilterLikeTheSectionsInSeries)
{
    const auto rate = 96000.0;
    std::array<Section, 16> sections;

    // Each channel owns eight sections: 0 and 1 low-pass the low band, 2 and 3 high-pass the high
    // band, and 4 to 7 make the mid band, first the low-pass pair at the upper frequency, then the
    // high-pass pair at the lower one.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto freq1 = ch == 0 ? 180.0f : 95.0f, freq2 = ch == 0 ? 2500.0f : 7100.0f;

        for (size_t i = 0; i < 2; ++i)
        {
            sections[ch * 8 + 0 + i] = sectionOf (engine_filters::firstOrderLowPass (rate, freq1));
            sections[ch * 8 + 2 + i] = sectionOf (engine_filters::firstOrderHighPass (rate, freq2));
            sections[ch * 8 + 4 + i] = sectionOf (engine_filters::firstOrderLowPass (rate, freq2));
            sections[ch * 8 + 6 + i] = sectionOf (engine_filters::firstOrderHighPass (rate, freq1));
        }
    }

    std::array<BiquadState, 16> states {};
    // The start values differ from section to section, from -0.07 up to 0.08, so a state loaded
    // into or stored from the wrong lane shows up.
    for (size_t i = 0; i < states.size(); ++i)
        states[i].s1 = 0.01f * (float) i - 0.07f;

    const detector::BandSplitLanes lanes (sections);
    auto laneStates = detector::BandSplitLanes::load (states);
    auto reference = states;

    for (int i = 0; i < 3000; ++i)
    {
        // Small offsets of opposite sign keep the filters fed while the test signal is silent.
        const std::array<double, 2> in { { testSignal (i, 0) + 1.0e-4, testSignal (i, 1) - 3.0e-4 } };
        const auto bands = lanes.process (laneStates, detector::lanes::pair (in[0], in[1]));

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // The sections work in float, so the input is narrowed first; the lanes' doubles are
            // compared with the float results widened again.
            const auto x = (float) in[ch];
            auto* s = reference.data() + ch * 8;
            const auto* f = sections.data() + ch * 8;
            // The innermost call runs first. The order matters for the bits, since each section
            // rounds its output before the next one takes it.
            const auto low = f[1].firstOrder (s[1], f[0].firstOrder (s[0], x));
            const auto high = f[3].firstOrder (s[3], f[2].firstOrder (s[2], x));
            const auto mid = f[7].firstOrder (s[7], f[6].firstOrder (s[6], f[5].firstOrder (s[5], f[4].firstOrder (s[4], x))));

            ASSERT_EQ (lanesOf (bands.band[0])[ch], (double) low) << "sample " << i << ", channel " << ch;
            ASSERT_EQ (lanesOf (bands.band[1])[ch], (double) mid) << "sample " << i << ", channel " << ch;
            ASSERT_EQ (lanesOf (bands.band[2])[ch], (double) high) << "sample " << i << ", channel " << ch;
        }
    }

    std::array<BiquadState, 16> stored {};
    detector::BandSplitLanes::store (laneStates, stored);

    // A first-order section carries a single value from sample to sample, so s1 is what has to
    // survive the trip through the lanes.
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ (stored[i].s1, reference[i].s1) << "section " << i;
}

// For each case the model and the lanes start from the same coefficients, followers and state,
// take 2500 samples side by side, and must agree after each sample and again in the stored state.
TEST (Detector, LanesGiveTheScalarFormulasValues)
{
    struct Case
    {
        bool linked;
        // The low and mid bands use the shares as given, the high band half of them.
        double rmsShare, peakShare;
        std::array<float, 2> attackMs; // sets the pull towards the RMS
        double peakScale;              // 0: the peak path is off
    };

    // The attacks lie on both sides of the 1 ms cap, the peak scales below, at and above 1 and at
    // 0, and the unlinked RMS shares run from 0 to 1.4, past the plain sum at 1.
    const Case cases[] = {
        { true, 1.0, 1.0, { { 25.0f, 25.0f } }, 0.7079457843841379 },
        { true, 1.0, 1.0, { { 0.0f, 3.0f } }, 1.4125375446227544 },
        { true, 1.0, 1.0, { { 0.4f, 0.4f } }, 0.0 },
        { false, 0.0, 0.0, { { 25.0f, 0.0f } }, 0.7079457843841379 },
        { false, 0.35, 0.8, { { 0.5f, 120.0f } }, 1.0 },
        { false, 1.4, 0.5, { { 0.0f, 0.0f } }, 0.0 },
        { false, 1.0, 1.0, { { 2.0f, 0.25f } }, 0.501187 },
    };

    for (const auto& t : cases)
    {
        SCOPED_TRACE (testing::Message() << (t.linked ? "linked" : "unlinked") << ", shares " << t.rmsShare << "/"
                                         << t.peakShare << ", peak scale " << t.peakScale);

        ReferenceDetector reference;
        auto& c = reference.c;
        // The one-poles, weights and scales differ between the bands, so a mix-up of bands cannot
        // pass unnoticed.
        c.rms = { { OnePoleCoefficients::at (10.0, 48000), OnePoleCoefficients::at (0.5, 48000),
                    OnePoleCoefficients::at (900.0, 48000) } };
        c.weight = { { 0.7943282347242815, 1.0, 0.6309573444801932 } };
        c.peakScale = { { t.peakScale, t.peakScale * 0.9, t.peakScale * 1.1 } };
        c.rmsLink = { { t.rmsShare, t.rmsShare, t.rmsShare * 0.5 } };
        c.peakLink = { { t.peakShare, t.peakShare, t.peakShare * 0.5 } };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // Attacks of 1 ms and more count as 1, giving limit 0.25 and offset -0.667. An attack
            // of 0.4 ms gives -0.5 and about -0.867, and 0 ms gives -1 for both, which switches
            // the pull off. The offset is worked out in float and then widened, which fixes its
            // last bits.
            const auto m = std::min (1.0f, t.attackMs[ch]);
            c.peakPullLimit[ch] = (double) m * 1.25 - 1.0;
            c.peakPullOffset[ch] = (double) (m * 0.333f - 1.0f);
        }

        for (size_t i = 0; i < 6; ++i)
        {
            // Multiplied by this once per sample, a value halves in 144 samples, 3 ms at 48 kHz.
            reference.followers[i].releaseCoef = std::pow (0.5, 1.0 / (48000.0 * 0.003));
            // One follower, channel 1's high band, starts above 0, so load has to carry over a
            // running peak.
            reference.followers[i].state = i == 2 ? 0.3 : 0.0;
        }

        reference.state.bandRmsState[1] = { { 0.25, 0.5, 0.75 } }; // channel 2's, kept while linked

        // These copies are taken after the whole setup, so both sides start alike but share
        // nothing once the steps begin.
        auto followers = reference.followers;
        auto state = reference.state;
        const detector::Lanes<true> linkedLanes (c, followers);
        const detector::Lanes<false> unlinkedLanes (c, followers);
        auto carried = t.linked ? linkedLanes.load (followers, state) : unlinkedLanes.load (followers, state);

        for (int i = 0; i < 2500; ++i)
        {
            Bands b;
            // The bands read the signal 97 samples apart and at gains of 1, 2 and 3, so they
            // differ at most samples. The values are rounded to float because the band split's
            // outputs are floats widened to double.
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t band = 0; band < 3; ++band)
                    b[ch][band] = (double) (float) (testSignal (i + 97 * (int) band, (int) ch) * (1.0 + (double) band));

            // One vector per band, with channel 1 in lane 0 and channel 2 in lane 1.
            const detector::BandSignals x { { detector::lanes::pair (b[0][0], b[1][0]), detector::lanes::pair (b[0][1], b[1][1]),
                                              detector::lanes::pair (b[0][2], b[1][2]) } };
            const auto rmsWon = reference.step (t.linked, b);
            const auto& s = reference.state;
            std::array<std::array<double, 3>, 2> levels {};
            unsigned lanesRmsWon;
            std::array<double, 2> sums, peakMaxima, rmsMaxima;

            // A generic lambda, so it can take the result of either lanes type; only
            // copyBandLevels is called differently for the two.
            const auto read = [&] (const auto& v)
            {
                lanesRmsWon = v.rmsWonBands();
                sums = lanesOf (v.sums());
                peakMaxima = lanesOf (v.peakMaxima());
                rmsMaxima = lanesOf (v.rmsMaxima());
            };

            if (t.linked)
            {
                const auto v = linkedLanes.step (carried, x);
                v.copyBandLevels (levels[0]);
                read (v);
            }
            else
            {
                const auto v = unlinkedLanes.step (carried, x);
                v.copyBandLevels (levels[0], levels[1]);
                read (v);
            }

            ASSERT_EQ (lanesRmsWon, rmsWon) << "sample " << i;

            // Linked, only lane 0 has a defined meaning to compare; lane 1 is left out.
            for (size_t ch = 0; ch < (t.linked ? 1u : 2u); ++ch)
            {
                const auto& l = s.bandLevel[ch];
                ASSERT_EQ (levels[ch], l) << "sample " << i << ", channel " << ch;
                // The scalar sum adds low and mid first, then high. The lanes have to add in an
                // order that rounds the same.
                ASSERT_EQ (sums[ch], l[0] + l[1] + l[2]) << "sample " << i << ", channel " << ch;
                ASSERT_EQ (peakMaxima[ch], maxOfThree (s.bandPeakLevel[ch][0], s.bandPeakLevel[ch][1], s.bandPeakLevel[ch][2]));
                ASSERT_EQ (rmsMaxima[ch], maxOfThree (s.bandRmsLevel[ch][0], s.bandRmsLevel[ch][1], s.bandRmsLevel[ch][2]));
            }
        }

        // The last argument says that steps have run since load, so the levels of the final sample
        // are written as well as the carried state.
        if (t.linked)
            linkedLanes.store (carried, followers, state, true);
        else
            unlinkedLanes.store (carried, followers, state, true);

        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (followers[i].state, reference.followers[i].state) << "follower " << i;

        EXPECT_EQ (state.bandRmsState, reference.state.bandRmsState);
        EXPECT_EQ (state.bandRmsLevel, reference.state.bandRmsLevel);
        EXPECT_EQ (state.bandPeakLevel, reference.state.bandPeakLevel);
        EXPECT_EQ (state.bandLevel, reference.state.bandLevel);
        EXPECT_EQ (state.ledLevels, reference.state.ledLevels);

        if (t.linked)
        {
            // The comparison with the model would also pass if both had changed these values
            // alike, so they are checked against the numbers set at the start.
            EXPECT_EQ (state.bandRmsState[1], (std::array<double, 3> { { 0.25, 0.5, 0.75 } })) << "channel 2's, kept";
        }
    }
}

// Two edge cases of the unlinked lanes: a first sample of pure silence, and a load followed
// straight by a store with no step between, as in a block without samples.
TEST (Detector, SilenceFromRestSetsTheRmsBitsAndEmptyBlocksKeepTheLastValues)
{
    detector::Coefficients c {};
    c.rms.fill (OnePoleCoefficients::at (10.0, 48000));
    c.weight.fill (1.0);
    c.peakScale.fill (1.0);
    c.rmsLink.fill (1.0);
    c.peakLink.fill (1.0);
    c.peakPullLimit.fill (0.25);
    c.peakPullOffset.fill ((double) (0.333f - 1.0f));

    std::array<PeakFollower, 6> followers {};
    SampleLoopState state;
    const auto zero = _mm_setzero_pd();

    const detector::Lanes<false> lanes (c, followers);
    auto carried = lanes.load (followers, state);
    EXPECT_EQ (lanes.step (carried, { { zero, zero, zero } }).rmsWonBands(), 7u); // RMS 0: the peak slot stays 0

    // These values are put in after the first step, whose carried state is never stored. They are
    // distinct and not 0, so a slot overwritten or cleared by the store would be noticed.
    state.ledLevels = { { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f } };
    state.bandLevel[1] = { { 0.5, 0.25, 0.125 } };
    const auto before = state;
    // With false the store has no new levels to write: the LED and band levels must stay, and the
    // RMS states must come back as they were loaded.
    lanes.store (lanes.load (followers, state), followers, state, false);

    EXPECT_EQ (state.ledLevels, before.ledLevels);
    EXPECT_EQ (state.bandLevel, before.bandLevel);
    EXPECT_EQ (state.bandRmsState, before.bandRmsState);
}

namespace
{
// Everything a run of the detector gives the sample loop: per sample the
// RMS-won bits, the band levels and channel 1's (and unlinked, channel 2's)
// sums and maxima; at the end the stored followers and state.
struct DetectorRun
{
    std::vector<unsigned> rmsWon;
    // Flat, in a fixed order per sample: six band levels, the sums, then the peak and RMS maxima
    // if wanted. With maxima a sample takes 9 values linked and 12 unlinked, so a linked
    // difference at value 20 lies in sample 2, at channel 1's high band.
    std::vector<double> values;
    std::array<PeakFollower, 6> followers;
    SampleLoopState state;
};

struct DetectorRunInput
{
    detector::Coefficients coefficients;
    std::array<PeakFollower, 6> followers;
    SampleLoopState state;
    std::vector<detector::BandSplitOutput> signals;
    // Must be at least 1, or the loop over the blocks would not move on.
    size_t blockSize = 1; // the state is stored and loaded again between blocks, as between host blocks
    // At most largestChunk, the fixed size of the arrays a chunk is written to.
    size_t chunkSize = 0; // 0: a step per sample; otherwise the carried steps, then levelsOfChunk, per chunk of a block
    bool maxima = true;   // without, the run has no maxima
    bool rmsWon = true;   // without, the run has no RMS-won bits, and the chunks must leave theirs unwritten
};

// Also the length that is searched for stray writes, so a chunk shorter than this leaves marked
// room behind it.
constexpr size_t largestChunk = 64;

// Marks where nothing may be written (linked: channel 2's band levels).
constexpr auto unwrittenLevel = -12345.0;
// Outside 0 to 7, the values three band bits can take, so it cannot be mistaken for a result.
constexpr unsigned char unwrittenBits = 0xa5;
constexpr std::array<double, 3> unwrittenLevels { { unwrittenLevel, unwrittenLevel, unwrittenLevel } };

// One body drives both versions; the Lanes type decides between them. It therefore uses only what
// both offer: load, step, advance, snapshotOf and store.
template <bool linked, typename Lanes>
SOLVAR_ALWAYS_INLINE DetectorRun runDetector (const DetectorRunInput& in)
{
    // The run works on its own copies of the followers and the state, so the same input can be
    // used again for the run it is compared with.
    DetectorRun run { {}, {}, in.followers, in.state };
    const Lanes lanes (in.coefficients, run.followers);
    auto carried = lanes.load (run.followers, run.state);

    // Linked, the second value is dropped: it has no meaning there and could differ between
    // versions that are both right.
    const auto put = [&run] (double channel1, double channel2)
    {
        run.values.push_back (channel1);

        if (! linked)
            run.values.push_back (channel2);
    };

    // _mm_store_pd needs a 16-byte aligned target, hence the alignas.
    const auto putLanes = [&put] (__m128d v)
    {
        alignas (16) double lane[2];
        _mm_store_pd (lane, v);
        put (lane[0], lane[1]);
    };

    // Channel 2's levels are recorded even when linked. They must then still hold the mark, which
    // makes an unwanted write show up as a difference.
    const auto putBandLevels = [&run] (const std::array<std::array<double, 3>, 2>& bandLevels)
    {
        for (const auto& channel : bandLevels)
            run.values.insert (run.values.end(), channel.begin(), channel.end());
    };

    for (size_t blockStart = 0; blockStart < in.signals.size(); blockStart += in.blockSize)
    {
        // The last block may be shorter: 700 samples in blocks of 80 make eight full blocks and
        // one of 60.
        const auto blockEnd = std::min (in.signals.size(), blockStart + in.blockSize);

        if (in.chunkSize == 0)
        {
            for (size_t i = blockStart; i < blockEnd; ++i)
            {
                const auto levels = lanes.step (carried, in.signals[i]);

                if (in.rmsWon)
                    run.rmsWon.push_back (levels.rmsWonBands());

                std::array<std::array<double, 3>, 2> bandLevels { { unwrittenLevels, unwrittenLevels } };

                if constexpr (linked)
                    levels.copyBandLevels (bandLevels[0]);
                else
                    levels.copyBandLevels (bandLevels[0], bandLevels[1]);

                putBandLevels (bandLevels);

                putLanes (levels.sums());

                if (in.maxima)
                {
                    putLanes (levels.peakMaxima());
                    putLanes (levels.rmsMaxima());
                }
            }
        }
        else
        {
            for (size_t chunkStart = blockStart; chunkStart < blockEnd; chunkStart += in.chunkSize)
            {
                // A chunk ends with its block at the latest, because the state is stored there: a
                // block of 80 in chunks of 64 gives 64 and then 16.
                const auto n = std::min (in.chunkSize, blockEnd - chunkStart);
                std::array<typename Lanes::Snapshot, largestChunk> snapshots;
                std::array<std::array<std::array<double, 3>, largestChunk>, 2> bandLevels;
                std::array<std::array<double, largestChunk>, 2> sums {}, peakMaxima {}, rmsMaxima {};
                std::array<unsigned char, largestChunk> rmsWon;

                for (auto& channel : bandLevels)
                    channel.fill (unwrittenLevels);

                rmsWon.fill (unwrittenBits);

                // This part has to go sample by sample, as each step needs the state left by the
                // one before. The snapshot keeps what the levels are worked out from, so that can
                // wait until the whole chunk has been advanced.
                for (size_t i = 0; i < n; ++i)
                {
                    lanes.advance (carried, in.signals[chunkStart + i]);
                    snapshots[i] = Lanes::snapshotOf (carried);
                }

                // The fields are given by position. The last two are both bools, maxima first and
                // RMS-won bits second, so swapping them would still compile.
                detector::levelsOfChunk<linked> (lanes, snapshots.data(),
                                                 { { { bandLevels[0].data(), bandLevels[1].data() } },
                                                   { { sums[0].data(), sums[1].data() } },
                                                   { { peakMaxima[0].data(), peakMaxima[1].data() } },
                                                   { { rmsMaxima[0].data(), rmsMaxima[1].data() } },
                                                   rmsWon.data(),
                                                   in.maxima,
                                                   in.rmsWon },
                                                 n);

                for (size_t i = 0; i < n; ++i)
                {
                    if (in.rmsWon)
                        run.rmsWon.push_back (rmsWon[i]);

                    // The order must match the branch with a step per sample, or equal results
                    // would land at different places in values.
                    putBandLevels ({ { bandLevels[0][i], bandLevels[1][i] } });
                    put (sums[0][i], sums[1][i]);

                    if (in.maxima)
                    {
                        put (peakMaxima[0][i], peakMaxima[1][i]);
                        put (rmsMaxima[0][i], rmsMaxima[1][i]);
                    }
                }

                // Past n, and linked for channel 2, nothing; without RMS-won bits none of them.
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = ch == 0 || ! linked ? n : 0; i < largestChunk; ++i)
                        if (bandLevels[ch][i] != unwrittenLevels)
                            ADD_FAILURE() << "band levels written at channel " << ch << ", sample " << i;

                // ADD_FAILURE records the failure and goes on. The ASSERT macros return without a
                // value, so they cannot be used in a function that returns a run.
                for (size_t i = in.rmsWon ? n : 0; i < largestChunk; ++i)
                    if (rmsWon[i] != unwrittenBits)
                        ADD_FAILURE() << "RMS-won bits written at sample " << i;
            }
        }

        // Only between blocks; the store after the loop handles the last one. The flag is true
        // here because a block that gets this far has at least one sample.
        if (blockEnd < in.signals.size())
        {
            lanes.store (carried, run.followers, run.state, true);
            carried = lanes.load (run.followers, run.state);
        }
    }

    // Without signals the loop never ran and there are no new levels, so the flag is false and the
    // old ones stay.
    lanes.store (carried, run.followers, run.state, ! in.signals.empty());
    return run;
}

template <bool linked>
DetectorRun runSseLanes (const DetectorRunInput& in)
{
    return runDetector<linked, detector::Lanes<linked>> (in);
}

// Runs AVX2 code, so call it only after hasAvx2 has returned true.
template <bool linked>
SOLVAR_AVX2_FLATTENED DetectorRun runWideLanes (const DetectorRunInput& in)
{
    return runDetector<linked, detector::wide::Lanes<linked>> (in);
}

// Turns the run-time flag into the template argument.
DetectorRun runSseLanes (bool linked, const DetectorRunInput& in)
{
    return linked ? runSseLanes<true> (in) : runSseLanes<false> (in);
}

DetectorRun runWideLanes (bool linked, const DetectorRunInput& in)
{
    return linked ? runWideLanes<true> (in) : runWideLanes<false> (in);
}

// Stricter than == for doubles: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
// same bits. Use it only for types without padding, whose bytes could differ for equal values.
template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

// Without this overload the general one would compare the vector objects themselves, with their
// pointers, instead of their elements. The sizes are compared first so that memcmp stays within
// both.
template <typename T>
bool sameBits (const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (T)) == 0;
}

// If one list is the start of the other, or they are equal, the result is the shorter length, one
// past the last common value.
size_t firstDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (! sameBits (a[i], b[i]))
            return i;

    return std::min (a.size(), b.size());
}

// Uses EXPECT throughout, so one failing trial reports each part that differs: bits, values,
// followers and state.
void expectSameBits (const DetectorRun& actual, const DetectorRun& expected)
{
    EXPECT_EQ (actual.rmsWon, expected.rmsWon);
    EXPECT_TRUE (sameBits (actual.values, expected.values))
        << "first difference at value " << firstDifference (actual.values, expected.values);

    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE (sameBits (actual.followers[i].state, expected.followers[i].state)) << "follower " << i;

    const auto& a = actual.state;
    const auto& b = expected.state;
    EXPECT_TRUE (sameBits (a.bandRmsState, b.bandRmsState));
    EXPECT_TRUE (sameBits (a.bandRmsLevel, b.bandRmsLevel));
    EXPECT_TRUE (sameBits (a.bandPeakLevel, b.bandPeakLevel));
    EXPECT_TRUE (sameBits (a.bandLevel, b.bandLevel));
    EXPECT_TRUE (sameBits (a.ledLevels, b.ledLevels));
}

// Random coefficients, followers, RMS states and band signals, with silences,
// held values, ties, zero shares and bad samples, split into random blocks.
DetectorRunInput randomRunInput (std::mt19937& random, int trial)
{
    // Each draw advances the shared generator, so adding or removing one changes the values and
    // trials that follow.
    const auto uniform = [&random] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    const auto chance = [&] (double p) { return uniform (0.0, 1.0) < p; };

    // A share is 0, 1, its largest value or anything between.
    const auto share = [&] (double largest)
    {
        const auto pick = std::uniform_int_distribution<int> (0, 3) (random);
        return pick == 0 ? 0.0 : pick == 1 ? 1.0 : pick == 2 ? largest : uniform (0.0, largest);
    };

    // Some trials have infinite samples among the others (with the engine's
    // release coefficients, above 0).
    const auto bad = trial % 8 == 5;

    // Silence, or a level anywhere from -140 dB to +10 dB, either sign.
    const auto sample = [&]
    {
        if (chance (0.15))
            return 0.0f;

        if (bad && chance (0.03))
            return (chance (0.5) ? -1.0f : 1.0f) * std::numeric_limits<float>::infinity();

        return (float) ((chance (0.5) ? -1.0 : 1.0) * std::pow (10.0, uniform (-7.0, 0.5)));
    };

    // Some trials hold the RMS and the peaks at 0.5 (a one-pole at 0 Hz,
    // followers without release, quiet signals): the peak ties the RMS.
    const auto held = trial % 8 == 1;
    DetectorRunInput in;
    auto& c = in.coefficients;

    for (size_t band = 0; band < 3; ++band)
    {
        c.rms[band] = OnePoleCoefficients::at (held ? 0.0 : uniform (0.05, 2000.0), 48000);
        c.weight[band] = uniform (0.1, 2.0);
        c.peakScale[band] = held ? 1.0 : chance (0.2) ? 0.0 : uniform (0.3, 1.5);
        c.rmsLink[band] = share (2.0);
        c.peakLink[band] = share (1.0);
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto attack = chance (0.25) ? 0.0f : (float) uniform (0.0, 3.0);
        const auto m = std::min (1.0f, attack);
        c.peakPullLimit[ch] = (double) m * 1.25 - 1.0;
        c.peakPullOffset[ch] = (double) (m * 0.333f - 1.0f);
    }

    for (auto& f : in.followers)
    {
        // An infinite peak times a coefficient of 0 would be NaN, a state the followers are not
        // meant to reach, so the trials with infinite samples use 1 instead.
        f.releaseCoef = chance (0.1) ? (bad ? 1.0 : 0.0) : std::pow (0.5, 1.0 / (48000.0 * uniform (0.0001, 2.0)));
        f.state = chance (0.3) ? 0.0 : uniform (0.0, 2.0);

        // Held trials scale the samples by 0.1, to at most about 0.32, so they never rise above
        // the held peak of 0.5. The RMS state below is 0.25, whose square root is 0.5 too.
        if (held)
            f = { 0.5, 1.0, 1.0 };
    }

    for (auto& channel : in.state.bandRmsState)
        for (auto& s : channel)
            s = held ? 0.25 : chance (0.3) ? 0.0 : uniform (0.0, 1.5);

    // The latest start is 600, so the 40 silent samples always fit within the 700, with sound
    // after them to show the recovery.
    const auto silentFrom = std::uniform_int_distribution<size_t> (0, 600) (random);

    for (size_t i = 0; i < 700; ++i)
    {
        // Lanes 0 and 1 of the low path are the mid path's first sections, which the detector ignores.
        const auto x = [&] { return i >= silentFrom && i < silentFrom + 40 ? 0.0f : sample() * (held ? 0.1f : 1.0f); };
        in.signals.push_back ({ _mm_setr_ps (x(), x(), x(), x()), _mm_setr_ps (x(), x(), x(), x()) });
    }

    // A size of 1 stores and reloads the state around each sample. Sizes above 64 make blocks that
    // need more than one of the largest chunks.
    in.blockSize = trial % 5 == 2 ? 1 : std::uniform_int_distribution<size_t> (2, 80) (random);

    if (trial == 0)
        in.signals.clear(); // an empty block keeps the last values

    return in;
}
} // namespace

// Kept out of the test body so that the AVX2 instructions stay in a function called only after the
// check. The unaligned loads and stores are needed because a std::array of doubles need not be
// 32-byte aligned.
SOLVAR_AVX2_FLATTENED void followFourWide (std::array<double, 4>& states, const std::array<double, 4>& x,
                                           const std::array<double, 4>& release)
{
    auto state = _mm256_loadu_pd (states.data());
    detector::wide::lanes::followInstantRise (state, _mm256_loadu_pd (x.data()), _mm256_loadu_pd (release.data()));
    _mm256_storeu_pd (states.data(), state);
}

// The wide lanes' follower step selects where the SSE2 lanes' takes a
// maximum: the same bits for every state the followers can reach (not
// negative, not NaN) and release coefficient in (0, 1], whatever the input.
TEST (Detector, WideFollowerStepGivesTheSseStepsBitsForAnyInput)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "this machine runs the baseline versions only";

    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // With the coefficients below, several states decay to exactly 0.5 (1.0 * 0.5, 0.5 * 1.0),
    // which ties with the input 0.5 and lies just above 0.4999999999999999.
    const double states[] { 0.0, 1e-310, 0.25, 0.5, 1.0, 3.0, inf };
    // Signed zeros and NaN are where a select and a maximum can part. The inputs are taken in
    // pairs, so their number has to stay even.
    const double inputs[] { 0.0, -0.0, 1e-310, -1e-310, 0.25, 0.5, -0.5, 0.4999999999999999, 1.0, -3.0, inf, -inf, nan, -nan };
    const double releases[] { 1e-12, 0.5, 0.9999, 1.0 };

    for (const auto release : releases)
        for (const auto state : states)
            for (size_t i = 0; i < std::size (inputs); i += 2)
            {
                std::array<double, 4> wide { { state, state, state, state } };
                // The pair of inputs fills the four lanes twice, so lanes 0 and 2 answer to SSE2
                // lane 0, and lanes 1 and 3 to lane 1.
                followFourWide (wide, { { inputs[i], inputs[i + 1], inputs[i], inputs[i + 1] } }, { { release, release, release, release } });

                auto sse = detector::lanes::pair (state, state);
                detector::lanes::followInstantRise (sse, detector::lanes::pair (inputs[i], inputs[i + 1]),
                                                    detector::lanes::pair (release, release));
                const double expected[] { detector::lanes::lane0 (sse), detector::lanes::lane1 (sse) };

                for (size_t lane = 0; lane < 4; ++lane)
                    EXPECT_TRUE (sameBits (wide[lane], expected[lane % 2]))
                        << "state " << state << ", input " << inputs[i + lane % 2] << ", release " << release << ": "
                        << wide[lane] << " instead of " << expected[lane % 2];
            }
}

// Forty trials are enough to meet the held and the infinite-sample kinds five times each, in both
// link modes.
TEST (Detector, WideLanesGiveTheSseLanesBitsLinkedAndUnlinked)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "this machine runs the baseline versions only";

    // The fixed seed repeats the same trials from run to run, so the trial number in a failure
    // message is enough to find the input again.
    std::mt19937 random (20261228);

    for (int trial = 0; trial < 40; ++trial)
    {
        const auto in = randomRunInput (random, trial);

        for (const auto linked : { true, false })
        {
            SCOPED_TRACE (testing::Message() << "trial " << trial << (linked ? ", linked" : ", unlinked") << ", blocks of "
                                             << in.blockSize);
            expectSameBits (runWideLanes (linked, in), runSseLanes (linked, in));
        }
    }
}

// The sample loop runs the carried steps over a chunk, then the band values
// of the whole chunk: in either version, whatever the chunk and block sizes,
// with or without the maxima or the RMS-won bits, every value asked for is
// the one the step per sample gives, and nothing else is written.
TEST (Detector, ChunksGiveTheStepsValuesBitForBitBothVersions)
{
    std::mt19937 random (20261229);

    for (int trial = 0; trial < 40; ++trial)
    {
        auto in = randomRunInput (random, trial);
        // The two switches have different periods, so they meet in each combination: both on in
        // trial 0, no maxima in 1, no bits in 2, and neither in 10.
        in.maxima = trial % 3 != 1;
        in.rmsWon = trial % 4 != 2;

        for (const auto linked : { true, false })
        {
            // The reference for both versions is the SSE2 run with a step per sample, which needs
            // chunkSize to be 0 at this point.
            const auto stepped = runSseLanes (linked, in);

            // 1 makes each sample its own chunk, 3 and 7 split blocks unevenly, and the largest
            // size takes a block of up to 64 samples whole.
            for (const size_t chunkSize : { (size_t) 1, (size_t) 3, (size_t) 7, largestChunk })
            {
                SCOPED_TRACE (testing::Message() << "trial " << trial << (linked ? ", linked" : ", unlinked")
                                                 << ", blocks of " << in.blockSize << ", chunks of " << chunkSize
                                                 << (in.maxima ? "" : ", no maxima")
                                                 << (in.rmsWon ? "" : ", no RMS-won bits"));
                in.chunkSize = chunkSize;
                expectSameBits (runSseLanes (linked, in), stepped);

                // Not a skip: the SSE2 chunks are worth checking on a machine without AVX2 as
                // well.
                if (cpu_dispatch::hasAvx2())
                    expectSameBits (runWideLanes (linked, in), stepped);

                // Back to a step per sample. Otherwise the unlinked pass would build its reference
                // from chunks and compare chunks with chunks.
                in.chunkSize = 0;
            }
        }
    }
}
