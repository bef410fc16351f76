#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/DspHelpers.h"
#include "engine/EngineFilterDesign.h"
#include "engine/SampleLoopState.h"

#include <array>

// The three-band detector: the band split of both sidechain signals, then per
// band an RMS one-pole and an instant-rise peak follower, the peak pulled
// towards the RMS, and the louder of the two weighted into the band level.
// Unlinked channels share their peaks and RMS energies by the link shares.
// The block sync designs the split sections and computes the coefficients;
// the sample loop runs the steps below.
namespace detector
{
// The band split of both channels, run section by section across the lanes
// of a four-float SIMD register (lane-wise IEEE arithmetic, nothing
// reordered). The first two sections of the low, high and mid paths
// of one channel run side by side (lanes 0, 1, 2; lane 3 idle), then the mid
// path's last two sections of both channels in lanes 0 and 1. Every lane
// does the scalar first-order step, so the bands are the same as filtering
// one section after the other.
struct BandSplitLanes
{
    using Vector = juce::dsp::SIMDRegister<float>;
    using Section = engine_filters::Section;
    static_assert (Vector::SIMDNumElements == 4, "three paths and an idle lane per register");

    struct Stage
    {
        Vector b0 = Vector::expand (0.0f), b1 = Vector::expand (0.0f), a1 = Vector::expand (0.0f),
               state = Vector::expand (0.0f);

        void set (size_t lane, const Section& section, const engine_filters::BiquadState& s) noexcept
        {
            b0.set (lane, section.b0);
            b1.set (lane, section.b1);
            a1.set (lane, section.a1);
            state.set (lane, s.s1);
        }

        Vector process (Vector x) noexcept
        {
            const auto y = b0 * x + state;
            state = b1 * x - a1 * y;
            return y;
        }
    };

    // Engine section order per channel: 0-1 low, 2-3 high, 4-5 and 6-7 mid.
    static constexpr std::array<size_t, 3> firstSection { { 0, 2, 4 } }, secondSection { { 1, 3, 5 } };

    std::array<Stage, 2> first, second; // per channel
    Stage third, fourth;                // lane = channel

    BandSplitLanes (const std::array<engine_filters::Section, 16>& sections, const std::array<engine_filters::BiquadState, 16>& states) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t path = 0; path < 3; ++path)
            {
                first[ch].set (path, sections[ch * 8 + firstSection[path]], states[ch * 8 + firstSection[path]]);
                second[ch].set (path, sections[ch * 8 + secondSection[path]], states[ch * 8 + secondSection[path]]);
            }

            third.set (ch, sections[ch * 8 + 6], states[ch * 8 + 6]);
            fourth.set (ch, sections[ch * 8 + 7], states[ch * 8 + 7]);
        }
    }

    void storeStates (std::array<engine_filters::BiquadState, 16>& states) const noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t path = 0; path < 3; ++path)
            {
                states[ch * 8 + firstSection[path]].s1 = first[ch].state.get (path);
                states[ch * 8 + secondSection[path]].s1 = second[ch].state.get (path);
            }

            states[ch * 8 + 6].s1 = third.state.get (ch);
            states[ch * 8 + 7].s1 = fourth.state.get (ch);
        }
    }

    // Splits the two sidechain signals into bands[channel] = { low, mid, high }.
    void process (float in1, float in2, std::array<std::array<double, 3>, 2>& bands) noexcept
    {
        // The idle lanes have zero coefficients; their results are never read.
        const auto z1 = second[0].process (first[0].process (Vector::expand (in1)));
        const auto z2 = second[1].process (first[1].process (Vector::expand (in2)));
        auto midIn = Vector::expand (z2.get (2));
        midIn.set (0, z1.get (2));
        const auto mid = fourth.process (third.process (midIn));

        bands[0] = { { (double) z1.get (0), (double) mid.get (0), (double) z1.get (1) } };
        bands[1] = { { (double) z2.get (0), (double) mid.get (1), (double) z2.get (1) } };
    }
};

// The detector's per-block coefficients, copied from the processor once per block.
struct Coefficients
{
    std::array<OnePoleCoefficients, 3> rms;
    std::array<double, 3> weight, peakScale, rmsLink, peakLink;
    std::array<double, 2> peakPullLimit, peakPullOffset; // per channel
};

inline double pullTowardsRms (const Coefficients& c, size_t ch, double peak, double rms) noexcept
{
    return peak + (rms - peak) * (clampValue (peak - rms, -1.0, c.peakPullLimit[ch]) - c.peakPullOffset[ch]) * 0.5;
}

// One sample of the three bands: writes the band RMS, pulled peak and band
// levels of the detecting channels (channel 1 only while linked) and
// channel 1's LED pairs, which tell whether the RMS path won. Returns bit b
// set when channel 1's LED peak slot of band b is 0: the RMS path won, or
// the peak won over an RMS that is 0 in single precision. The band peak
// followers rise instantly (their attack is never set from 1).
template <bool linked>
forcedinline unsigned detect (const Coefficients& c, std::array<PeakFollower, 6>& followers, SampleLoopState& state,
             const std::array<std::array<double, 3>, 2>& bands) noexcept
{
    // Channel 1's band level is the louder of RMS and peak; its LED pair shows which.
    unsigned peakSlotsAtZero = 0;

    const auto setChannel1Band = [&] (size_t band, double rms, double peak)
    {
        const auto rmsWins = rms > peak;
        const auto rmsLed = (float) rms;
        state.bandLevel[0][band] = (rmsWins ? rms : peak) * c.weight[band];
        state.ledLevels[band * 2] = rmsWins ? rmsLed : 0.0f;
        state.ledLevels[band * 2 + 1] = rmsWins ? 0.0f : rmsLed;
        peakSlotsAtZero |= (rmsWins || rmsLed == 0.0f) ? (1u << band) : 0u;
    };

    for (size_t band = 0; band < 3; ++band)
    {
        const auto b1 = bands[0][band];
        const auto b2 = bands[1][band];
        const auto& rmsCoefs = c.rms[band];
        auto& follower1 = followers[band];
        auto& follower2 = followers[3 + band];

        if constexpr (linked)
        {
            const auto rms = std::sqrt (rmsCoefs.step (b1 * b1 + b2 * b2, state.bandRmsState[0][band]));
            const auto p2 = follower2.processInstantRise (b2);
            auto peak = juce::jmax (p2, follower1.processInstantRise (b1)) * c.peakScale[band];
            peak = pullTowardsRms (c, 0, peak, rms);

            state.bandRmsLevel[0][band] = rms;
            state.bandPeakLevel[0][band] = peak;

            setChannel1Band (band, rms, peak);
        }
        else
        {
            const auto peakShare = c.peakLink[band];
            const auto rmsShare = c.rmsLink[band];
            const auto p1 = follower1.processInstantRise (b1);
            const auto p2 = follower2.processInstantRise (b2);
            const auto m = std::max (p1, p2);
            auto peak1 = ((1.0 - peakShare) * p1 + peakShare * m) * c.peakScale[band];
            auto peak2 = ((1.0 - peakShare) * p2 + peakShare * m) * c.peakScale[band];

            const auto e1 = (2.0 - rmsShare) * b1 * b1 + rmsShare * b2 * b2;
            const auto e2 = (2.0 - rmsShare) * b2 * b2 + rmsShare * b1 * b1;
            const auto rms1 = std::sqrt (rmsCoefs.step (e1, state.bandRmsState[0][band]));
            const auto rms2 = std::sqrt (rmsCoefs.step (e2, state.bandRmsState[1][band]));

            peak1 = pullTowardsRms (c, 0, peak1, rms1);
            peak2 = pullTowardsRms (c, 1, peak2, rms2);

            state.bandRmsLevel[0][band] = rms1;
            state.bandRmsLevel[1][band] = rms2;
            state.bandPeakLevel[0][band] = peak1;
            state.bandPeakLevel[1][band] = peak2;

            setChannel1Band (band, rms1, peak1);
            state.bandLevel[1][band] = (rms2 > peak2 ? rms2 : peak2) * c.weight[band];
        }
    }

    return peakSlotsAtZero;
}

} // namespace detector
