#pragma once

#include "engine/CpuDispatch.h"
#include "engine/DspHelpers.h"
#include "engine/EngineFilterDesign.h"
#include "engine/SampleLoopState.h"

#include <emmintrin.h>

#include <array>
#include <type_traits>
#include <utility>

// The three-band detector: the band split of both sidechain signals, then per
// band an RMS one-pole and an instant-rise peak follower, the peak pulled
// towards the RMS, and the louder of the two weighted into the band level.
// Unlinked channels share their peaks and RMS energies by the link shares.
// The block sync designs the split sections and computes the coefficients;
// the sample loop runs the steps below.
//
// Both run in SSE2 lanes with the scalar formulas' operations in their order,
// lane by lane, so every value is the one the scalar steps give (bit for bit,
// for signals without NaNs).
namespace detector
{
// The six band signals of one sample, per band (low, mid, high) a register
// with channel 1 in lane 0 and channel 2 in lane 1.
struct BandSignals
{
    __m128d band[3];
};

// The band split's float registers: lanes 2 and 3 of the low path hold the
// low band of channels 1 and 2; the mid-and-high register holds the mid band
// in lanes 0 and 1 and the high band in lanes 2 and 3.
struct BandSplitOutput
{
    __m128 lowPath, midAndHigh;
};

// The band split's input: both channels' signals rounded to float, in lanes 0 and 1.
struct BandSplitInput
{
    __m128 signals;
};

inline BandSignals bandSignalsOf (const BandSplitOutput& split) noexcept
{
    const auto& low = split.lowPath;
    const auto& out = split.midAndHigh;
    return { { _mm_cvtps_pd (_mm_movehl_ps (low, low)), _mm_cvtps_pd (out), _mm_cvtps_pd (_mm_movehl_ps (out, out)) } };
}

namespace lanes
{
inline __m128d pair (double lane0, double lane1) noexcept { return _mm_set_pd (lane1, lane0); }
inline __m128d swapped (__m128d v) noexcept { return _mm_shuffle_pd (v, v, 1); }
inline double lane0 (__m128d v) noexcept { return _mm_cvtsd_f64 (v); }
inline double lane1 (__m128d v) noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

// Calls f (0) ... f (n - 1) with constant indices. The carried registers are
// only indexed this way, so the compiler keeps them in registers instead of
// in memory (an array indexed in a loop stays in memory).
template <typename F, size_t... index>
forcedinline void forEachIndex (F&& f, std::index_sequence<index...>) noexcept
{
    (f (std::integral_constant<size_t, index>()), ...);
}

template <size_t n, typename F>
forcedinline void forEachIndex (F&& f) noexcept
{
    forEachIndex (f, std::make_index_sequence<n>());
}

// A peak follower that rises at once, in each lane: a >= state ? a : state * release.
// As a maximum: with a and state not negative and release below 1, the
// decayed state is at most a when a >= state, and otherwise the masked a (0)
// is at most the decayed state.
inline __m128d followInstantRise (__m128d& state, __m128d x, __m128d releaseCoef) noexcept
{
    const auto magnitude = _mm_and_pd (x, _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff)));
    const auto rising = _mm_and_pd (_mm_cmple_pd (state, magnitude), magnitude);
    state = _mm_max_pd (rising, _mm_mul_pd (state, releaseCoef));
    return state;
}

// The pull of the peak towards the RMS in each lane:
// peak + (rms - peak) * (clampValue (peak - rms, -1, limit) - offset) * 0.5,
// computed as peak - d * ((clamp (d) - offset) * 0.5) with d = peak - rms,
// which is the same in IEEE arithmetic (rms - peak is -d, and halving is
// exact above the denormal range, which the engine flushes). The clamp is a min and a max, the same as clampValue while
// limit >= -1: the limit is 1.25 * min (1, attack) - 1 and attack times are
// not negative.
inline __m128d pullTowardsRms (__m128d peak, __m128d rms, __m128d limit, __m128d offset) noexcept
{
    const auto d = _mm_sub_pd (peak, rms);
    const auto clamped = _mm_max_pd (_mm_min_pd (d, limit), _mm_set1_pd (-1.0));
    const auto halfFactor = _mm_mul_pd (_mm_sub_pd (clamped, offset), _mm_set1_pd (0.5));
    return _mm_sub_pd (peak, _mm_mul_pd (d, halfFactor));
}

// The louder of RMS and peak (rms > peak ? rms : peak), weighted.
inline __m128d bandLevel (__m128d rms, __m128d peak, __m128d weight) noexcept
{
    return _mm_mul_pd (_mm_max_pd (rms, peak), weight);
}

// Bit b set when channel 1's band b has its LED peak slot at 0: the RMS won,
// or the peak won over an RMS that is 0 in single precision. The arguments
// hold channel 1's values of bands 0 and 1 in their lanes, and of band 2 in
// lane 0.
inline unsigned rmsWonBits (__m128d rms01, __m128d peak01, __m128d rms2, __m128d peak2) noexcept
{
    // The double lanes' masks narrowed to float lanes 0 to 2, beside the RMS values in float.
    const auto won = _mm_shuffle_ps (_mm_castpd_ps (_mm_cmplt_pd (peak01, rms01)),
                                     _mm_castpd_ps (_mm_cmplt_pd (peak2, rms2)), _MM_SHUFFLE (2, 0, 2, 0));
    const auto rmsAsFloat = _mm_movelh_ps (_mm_cvtpd_ps (rms01), _mm_cvtpd_ps (rms2));
    const auto silent = _mm_cmpeq_ps (rmsAsFloat, _mm_setzero_ps());
    return (unsigned) _mm_movemask_ps (_mm_or_ps (won, silent)) & 7u;
}
} // namespace lanes

// The band split of both channels in the four lanes of a float register
// (lane-wise IEEE arithmetic, nothing reordered). Stage k runs the mid path's
// section k of both channels in lanes 0 and 1, and in lanes 2 and 3 the low
// path's sections (stages 0 and 1) or the high path's (stages 2 and 3). Every
// lane does the scalar first-order step, so the bands are the same as
// filtering one section after the other. The coefficients stay for the block;
// the loop carries the section states in States.
struct BandSplitLanes
{
    using Section = engine_filters::Section;
    using SectionStates = std::array<engine_filters::BiquadState, 16>;

    struct Stage
    {
        __m128 b0, b1, a1;
    };

    struct States
    {
        __m128 stage[4];
    };

    // Engine section order per channel: 0-1 low, 2-3 high, 4-5 and 6-7 mid.
    static constexpr size_t sectionOf (size_t stage, size_t lane) noexcept
    {
        return (lane & 1) * 8 + (lane < 2 ? 4 + stage : stage);
    }

    std::array<Stage, 4> stages;

    explicit BandSplitLanes (const std::array<Section, 16>& sections) noexcept
    {
        for (size_t k = 0; k < stages.size(); ++k)
        {
            alignas (16) float b0[4], b1[4], a1[4];

            for (size_t lane = 0; lane < 4; ++lane)
            {
                const auto& section = sections[sectionOf (k, lane)];
                b0[lane] = section.b0;
                b1[lane] = section.b1;
                a1[lane] = section.a1;
            }

            stages[k] = { _mm_load_ps (b0), _mm_load_ps (b1), _mm_load_ps (a1) };
        }
    }

    static States load (const SectionStates& states) noexcept
    {
        States lanesOfStates;

        lanes::forEachIndex<4> ([&] (size_t k)
        {
            alignas (16) float s1[4];

            for (size_t lane = 0; lane < 4; ++lane)
                s1[lane] = states[sectionOf (k, lane)].s1;

            lanesOfStates.stage[k] = _mm_load_ps (s1);
        });

        return lanesOfStates;
    }

    static void store (const States& lanesOfStates, SectionStates& states) noexcept
    {
        lanes::forEachIndex<4> ([&] (size_t k)
        {
            alignas (16) float s1[4];
            _mm_store_ps (s1, lanesOfStates.stage[k]);

            for (size_t lane = 0; lane < 4; ++lane)
                states[sectionOf (k, lane)].s1 = s1[lane];
        });
    }

    // Splits the two sidechain signals (lane = channel, rounded to float) into their bands.
    BandSignals process (States& states, __m128d signals) const noexcept { return bandSignalsOf (split (states, signals)); }

    BandSplitOutput split (States& states, __m128d signals) const noexcept
    {
        return split (states, BandSplitInput { _mm_cvtpd_ps (signals) });
    }

    BandSplitOutput split (States& states, BandSplitInput input) const noexcept
    {
        const auto step = [&] (size_t k, __m128 x)
        {
            const auto& c = stages[k];
            const auto y = _mm_add_ps (_mm_mul_ps (c.b0, x), states.stage[k]);
            states.stage[k] = _mm_sub_ps (_mm_mul_ps (c.b1, x), _mm_mul_ps (c.a1, y));
            return y;
        };

        const auto both = _mm_movelh_ps (input.signals, input.signals);
        const auto lowDone = step (1, step (0, both));
        return { lowDone, step (3, step (2, _mm_movelh_ps (lowDone, both))) };
    }
};

// The detector's per-block coefficients, copied from the processor once per block.
struct Coefficients
{
    std::array<OnePoleCoefficients, 3> rms;
    std::array<double, 3> weight, peakScale, rmsLink, peakLink;
    std::array<double, 2> peakPullLimit, peakPullOffset; // per channel
};

// Channel 1's LED pairs from its band RMS and pulled peak: the RMS value in
// the RMS slot when the RMS won, otherwise in the peak slot; the other slot 0.
inline void setLeds (SampleLoopState& state) noexcept
{
    for (size_t band = 0; band < 3; ++band)
    {
        const auto rms = state.bandRmsLevel[0][band];
        const auto rmsWins = rms > state.bandPeakLevel[0][band];
        const auto led = (float) rms;
        state.ledLevels[band * 2] = rmsWins ? led : 0.0f;
        state.ledLevels[band * 2 + 1] = rmsWins ? 0.0f : led;
    }
}

// What the detector carries from sample to sample: per band the two
// channels' peak followers and the RMS one-pole states. The unlinked detector
// has a state per band and channel (lane = channel); the linked one bands 0
// and 1 in rms[0] and band 2 in both lanes of rms[1].
struct CarriedLanes
{
    __m128d follower[3], rms[3];
};

// A sample's band values, per band a register (lane = channel) unless stated.
struct UnlinkedLevels
{
    __m128d rms[3], peak[3], level[3];

    // Per channel: low + mid + high, in that order.
    __m128d sums() const noexcept { return _mm_add_pd (_mm_add_pd (level[0], level[1]), level[2]); }
    __m128d peakMaxima() const noexcept { return _mm_max_pd (_mm_max_pd (peak[0], peak[1]), peak[2]); }
    __m128d rmsMaxima() const noexcept { return _mm_max_pd (_mm_max_pd (rms[0], rms[1]), rms[2]); }

    unsigned rmsWonBands() const noexcept
    {
        return lanes::rmsWonBits (_mm_unpacklo_pd (rms[0], rms[1]), _mm_unpacklo_pd (peak[0], peak[1]), rms[2], peak[2]);
    }

    void copyBandLevels (std::array<double, 3>& channel1, std::array<double, 3>& channel2) const noexcept
    {
        _mm_storeu_pd (channel1.data(), _mm_unpacklo_pd (level[0], level[1]));
        _mm_store_sd (channel1.data() + 2, level[2]);
        _mm_storeu_pd (channel2.data(), _mm_unpackhi_pd (level[0], level[1]));
        _mm_storeh_pd (channel2.data() + 2, level[2]);
    }

    void storeTo (SampleLoopState& state) const noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            state.bandRmsLevel[0][band] = lanes::lane0 (rms[band]);
            state.bandRmsLevel[1][band] = lanes::lane1 (rms[band]);
            state.bandPeakLevel[0][band] = lanes::lane0 (peak[band]);
            state.bandPeakLevel[1][band] = lanes::lane1 (peak[band]);
            state.bandLevel[0][band] = lanes::lane0 (level[band]);
            state.bandLevel[1][band] = lanes::lane1 (level[band]);
        });
    }
};

// Channel 1's band values: bands 0 and 1 in the lanes of the first
// registers, band 2 in lane 0 of the second ones.
struct LinkedLevels
{
    __m128d rms01, rms2, peak01, peak2, level01, level2;

    __m128d sums() const noexcept { return _mm_add_pd (_mm_add_pd (level01, lanes::swapped (level01)), level2); }
    __m128d peakMaxima() const noexcept { return _mm_max_pd (_mm_max_pd (peak01, lanes::swapped (peak01)), peak2); }
    __m128d rmsMaxima() const noexcept { return _mm_max_pd (_mm_max_pd (rms01, lanes::swapped (rms01)), rms2); }
    unsigned rmsWonBands() const noexcept { return lanes::rmsWonBits (rms01, peak01, rms2, peak2); }

    void copyBandLevels (std::array<double, 3>& channel1) const noexcept
    {
        _mm_storeu_pd (channel1.data(), level01);
        _mm_store_sd (channel1.data() + 2, level2);
    }

    void storeTo (SampleLoopState& state) const noexcept
    {
        const auto put = [] (std::array<double, 3>& v, __m128d first2, __m128d third)
        {
            v = { { lanes::lane0 (first2), lanes::lane1 (first2), lanes::lane0 (third) } };
        };

        put (state.bandRmsLevel[0], rms01, rms2);
        put (state.bandPeakLevel[0], peak01, peak2);
        put (state.bandLevel[0], level01, level2);
    }
};

// What both detectors share: the band peak followers' coefficients, loading
// and storing the carried state, and the end of a block.
template <typename Detector>
struct DetectorLanesBase
{
    __m128d release[3]; // per band, lane = channel

    explicit DetectorLanesBase (const std::array<PeakFollower, 6>& followers) noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            release[band] = lanes::pair (followers[band].releaseCoef, followers[3 + band].releaseCoef);
        });
    }

    __m128d follow (CarriedLanes& carried, size_t band, __m128d x) const noexcept
    {
        return lanes::followInstantRise (carried.follower[band], x, release[band]);
    }

    static void loadFollowers (CarriedLanes& carried, const std::array<PeakFollower, 6>& followers) noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            carried.follower[band] = lanes::pair (followers[band].state, followers[3 + band].state);
        });
    }

    // One sample: the carried steps, then the band values that follow from them.
    auto step (CarriedLanes& carried, const BandSignals& x) const noexcept { return stepWith (carried, x); }
    auto step (CarriedLanes& carried, const BandSplitOutput& split) const noexcept { return stepWith (carried, split); }

    // Writes back the carried state and, after at least one sample, the last
    // sample's working values and LEDs, which follow from the carried state.
    void store (const CarriedLanes& carried, std::array<PeakFollower, 6>& followers, SampleLoopState& state,
                bool anySample) const noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            followers[band].state = lanes::lane0 (carried.follower[band]);
            followers[3 + band].state = lanes::lane1 (carried.follower[band]);
        });

        Detector::storeRmsStates (carried, state);

        if (anySample)
        {
            static_cast<const Detector&> (*this).levelsOf (Detector::snapshotOf (carried)).storeTo (state);
            setLeds (state);
        }
    }

private:
    template <typename Signals>
    auto stepWith (CarriedLanes& carried, const Signals& x) const noexcept
    {
        const auto& detector = static_cast<const Detector&> (*this);
        detector.advance (carried, x);
        return detector.levelsOf (Detector::snapshotOf (carried));
    }
};

// The unlinked detector: each channel's RMS energy takes the other's by the
// RMS share, its peak the louder channel's by the peak share.
struct UnlinkedLanes : DetectorLanesBase<UnlinkedLanes>
{
    __m128d rmsB[3], rmsA[3], peakScale[3], weight[3];             // per band
    __m128d ownPeakShare[3], peakShare[3], ownRmsShare[3], rmsShare[3];
    __m128d pullLimit, pullOffset;                                 // per channel

    UnlinkedLanes (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
        : DetectorLanesBase (followers)
    {
        using lanes::pair;
        pullLimit = pair (c.peakPullLimit[0], c.peakPullLimit[1]);
        pullOffset = pair (c.peakPullOffset[0], c.peakPullOffset[1]);

        lanes::forEachIndex<3> ([&] (size_t band)
        {
            rmsB[band] = _mm_set1_pd (c.rms[band].b);
            rmsA[band] = _mm_set1_pd (c.rms[band].a);
            peakScale[band] = _mm_set1_pd (c.peakScale[band]);
            weight[band] = _mm_set1_pd (c.weight[band]);
            ownPeakShare[band] = _mm_set1_pd (1.0 - c.peakLink[band]);
            peakShare[band] = _mm_set1_pd (c.peakLink[band]);
            ownRmsShare[band] = _mm_set1_pd (2.0 - c.rmsLink[band]);
            rmsShare[band] = _mm_set1_pd (c.rmsLink[band]);
        });
    }

    static CarriedLanes load (const std::array<PeakFollower, 6>& followers, const SampleLoopState& state) noexcept
    {
        CarriedLanes carried;
        loadFollowers (carried, followers);

        lanes::forEachIndex<3> ([&] (size_t band)
        {
            carried.rms[band] = lanes::pair (state.bandRmsState[0][band], state.bandRmsState[1][band]);
        });

        return carried;
    }

    static void storeRmsStates (const CarriedLanes& carried, SampleLoopState& state) noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            state.bandRmsState[0][band] = lanes::lane0 (carried.rms[band]);
            state.bandRmsState[1][band] = lanes::lane1 (carried.rms[band]);
        });
    }

    // What levelsOf reads: all of the carried state.
    using Snapshot = CarriedLanes;

    static Snapshot snapshotOf (const CarriedLanes& carried) noexcept { return carried; }

    // The band values that follow from the followers and RMS states.
    UnlinkedLevels levelsOf (const Snapshot& carried) const noexcept
    {
        UnlinkedLevels v;

        lanes::forEachIndex<3> ([&] (size_t band)
        {
            // ((1 - share) * own + share * max (own, other)) * scale
            const auto p = carried.follower[band];
            const auto louder = _mm_max_pd (p, lanes::swapped (p));
            const auto pk = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (ownPeakShare[band], p), _mm_mul_pd (peakShare[band], louder)),
                                        peakScale[band]);
            const auto r = _mm_sqrt_pd (carried.rms[band]);

            v.rms[band] = r;
            v.peak[band] = lanes::pullTowardsRms (pk, r, pullLimit, pullOffset);
            v.level[band] = lanes::bandLevel (r, v.peak[band], weight[band]);
        });

        return v;
    }

    // The carried steps of one sample: the followers and the RMS one-poles.
    void advance (CarriedLanes& carried, const BandSignals& x) const noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band)
        {
            const auto b = x.band[band];
            follow (carried, band, b);

            // (2 - share) * own * own + share * other * other
            const auto ownEnergy = _mm_mul_pd (_mm_mul_pd (ownRmsShare[band], b), b);
            const auto sharedEnergy = _mm_mul_pd (_mm_mul_pd (rmsShare[band], b), b);
            const auto energy = _mm_add_pd (ownEnergy, lanes::swapped (sharedEnergy));
            carried.rms[band] = _mm_sub_pd (_mm_mul_pd (energy, rmsB[band]), _mm_mul_pd (rmsA[band], carried.rms[band]));
        });
    }

    void advance (CarriedLanes& carried, const BandSplitOutput& split) const noexcept
    {
        advance (carried, bandSignalsOf (split));
    }
};

// The linked detector: one RMS and one peak per band from both channels'
// signals (the louder follower), channel 1's pull. After the followers,
// bands 0 and 1 share a register and band 2 has one (lane 1 a copy of lane 0).
// Channel 2's RMS states stay.
struct LinkedLanes : DetectorLanesBase<LinkedLanes>
{
    __m128d rmsB01, rmsB2, rmsA01, rmsA2, peakScale01, peakScale2, weight01, weight2;
    __m128d pullLimit, pullOffset;

    LinkedLanes (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
        : DetectorLanesBase (followers)
    {
        const auto firstTwo = [] (const std::array<double, 3>& v) { return lanes::pair (v[0], v[1]); };
        const auto third = [] (const std::array<double, 3>& v) { return _mm_set1_pd (v[2]); };

        rmsB01 = lanes::pair (c.rms[0].b, c.rms[1].b);
        rmsB2 = _mm_set1_pd (c.rms[2].b);
        rmsA01 = lanes::pair (c.rms[0].a, c.rms[1].a);
        rmsA2 = _mm_set1_pd (c.rms[2].a);
        peakScale01 = firstTwo (c.peakScale);
        peakScale2 = third (c.peakScale);
        weight01 = firstTwo (c.weight);
        weight2 = third (c.weight);
        pullLimit = _mm_set1_pd (c.peakPullLimit[0]);
        pullOffset = _mm_set1_pd (c.peakPullOffset[0]);
    }

    static CarriedLanes load (const std::array<PeakFollower, 6>& followers, const SampleLoopState& state) noexcept
    {
        CarriedLanes carried;
        loadFollowers (carried, followers);
        const auto& rms = state.bandRmsState[0];
        carried.rms[0] = lanes::pair (rms[0], rms[1]);
        carried.rms[1] = _mm_set1_pd (rms[2]);
        carried.rms[2] = _mm_setzero_pd(); // unused
        return carried;
    }

    static void storeRmsStates (const CarriedLanes& carried, SampleLoopState& state) noexcept
    {
        state.bandRmsState[0] = { { lanes::lane0 (carried.rms[0]), lanes::lane1 (carried.rms[0]), lanes::lane0 (carried.rms[1]) } };
    }

    // What levelsOf reads: the followers and the RMS states in use.
    struct Snapshot
    {
        __m128d follower[3], rms01, rms2;
    };

    static Snapshot snapshotOf (const CarriedLanes& carried) noexcept
    {
        return { { carried.follower[0], carried.follower[1], carried.follower[2] }, carried.rms[0], carried.rms[1] };
    }

    LinkedLevels levelsOf (const Snapshot& carried) const noexcept
    {
        const auto& p = carried.follower;

        // The louder of the two channels' followers, then the band's peak level.
        const auto pk01 = _mm_mul_pd (_mm_max_pd (_mm_unpacklo_pd (p[0], p[1]), _mm_unpackhi_pd (p[0], p[1])), peakScale01);
        const auto pk2 = _mm_mul_pd (_mm_max_pd (p[2], lanes::swapped (p[2])), peakScale2);

        LinkedLevels v;
        v.rms01 = _mm_sqrt_pd (carried.rms01);
        v.rms2 = _mm_sqrt_pd (carried.rms2);
        v.peak01 = lanes::pullTowardsRms (pk01, v.rms01, pullLimit, pullOffset);
        v.peak2 = lanes::pullTowardsRms (pk2, v.rms2, pullLimit, pullOffset);
        v.level01 = lanes::bandLevel (v.rms01, v.peak01, weight01);
        v.level2 = lanes::bandLevel (v.rms2, v.peak2, weight2);
        return v;
    }

    // The carried steps of one sample: the followers and the RMS one-poles.
    void advance (CarriedLanes& carried, const BandSignals& x) const noexcept
    {
        lanes::forEachIndex<3> ([&] (size_t band) { follow (carried, band, x.band[band]); });

        // b1 * b1 + b2 * b2
        const auto square0 = _mm_mul_pd (x.band[0], x.band[0]);
        const auto square1 = _mm_mul_pd (x.band[1], x.band[1]);
        const auto square2 = _mm_mul_pd (x.band[2], x.band[2]);
        const auto energy01 = _mm_add_pd (_mm_unpacklo_pd (square0, square1), _mm_unpackhi_pd (square0, square1));
        const auto energy2 = _mm_add_pd (square2, lanes::swapped (square2));

        carried.rms[0] = _mm_sub_pd (_mm_mul_pd (energy01, rmsB01), _mm_mul_pd (rmsA01, carried.rms[0]));
        carried.rms[1] = _mm_sub_pd (_mm_mul_pd (energy2, rmsB2), _mm_mul_pd (rmsA2, carried.rms[1]));
    }

    void advance (CarriedLanes& carried, const BandSplitOutput& split) const noexcept
    {
        advance (carried, bandSignalsOf (split));
    }
};

template <bool linked>
using Lanes = std::conditional_t<linked, LinkedLanes, UnlinkedLanes>;

// Lane 0 to channel1, lane 1 to channel2.
inline void storeLanes (__m128d v, double& channel1, double& channel2) noexcept
{
    _mm_store_sd (&channel1, v);
    _mm_storeh_pd (&channel2, v);
}

// A chunk's detector values, per sample, as the later passes read them; the
// maxima only when asked for (the transient modifiers' inputs), and the
// RMS-won bands too (the band-following ratio speeds' input).
struct ChunkLevels
{
    std::array<std::array<double, 3>*, 2> bandLevels;
    std::array<double*, 2> levelSum, peakMax, rmsMax;
    unsigned char* rmsWonBands;
    bool maxima, rmsWon;
};

// The band values of a chunk's samples from the snapshots the carried steps
// left after each. Nothing passes from one sample to the next here, so the
// samples' square roots overlap instead of holding up the carried steps.
// DetectorLanes: Lanes<linked> or, in the AVX2 version, wide::Lanes<linked>.
template <typename DetectorLanes, typename = void>
struct SamplesAtOnce : std::integral_constant<size_t, 1>
{
};

// Lanes that compute several samples' levels at once say how many.
template <typename DetectorLanes>
struct SamplesAtOnce<DetectorLanes, std::void_t<decltype (DetectorLanes::samplesAtOnce)>>
    : std::integral_constant<size_t, DetectorLanes::samplesAtOnce>
{
};

template <bool linked, bool maxima, bool rmsWon, typename DetectorLanes>
SOLVAR_ALWAYS_INLINE void levelsOfChunk (const DetectorLanes& detectorLanes,
                                         const typename DetectorLanes::Snapshot* snapshots, const ChunkLevels& out,
                                         size_t n) noexcept
{
    size_t i = 0;
    constexpr auto atOnce = SamplesAtOnce<DetectorLanes>::value;

    if constexpr (atOnce > 1)
        for (; i + atOnce <= n; i += atOnce)
            detectorLanes.template levelsAtOnce<maxima, rmsWon> (snapshots + i, out, i);

    for (; i < n; ++i)
    {
        const auto levels = detectorLanes.levelsOf (snapshots[i]);

        if constexpr (rmsWon)
            out.rmsWonBands[i] = (unsigned char) levels.rmsWonBands();

        if constexpr (linked)
        {
            levels.copyBandLevels (out.bandLevels[0][i]);
            _mm_store_sd (out.levelSum[0] + i, levels.sums());

            if constexpr (maxima)
            {
                _mm_store_sd (out.peakMax[0] + i, levels.peakMaxima());
                _mm_store_sd (out.rmsMax[0] + i, levels.rmsMaxima());
            }
        }
        else
        {
            levels.copyBandLevels (out.bandLevels[0][i], out.bandLevels[1][i]);
            storeLanes (levels.sums(), out.levelSum[0][i], out.levelSum[1][i]);

            if constexpr (maxima)
            {
                storeLanes (levels.peakMaxima(), out.peakMax[0][i], out.peakMax[1][i]);
                storeLanes (levels.rmsMaxima(), out.rmsMax[0][i], out.rmsMax[1][i]);
            }
        }
    }
}

template <bool linked, typename DetectorLanes>
SOLVAR_ALWAYS_INLINE void levelsOfChunk (const DetectorLanes& detectorLanes,
                                         const typename DetectorLanes::Snapshot* snapshots, const ChunkLevels& out,
                                         size_t n) noexcept
{
    if (out.maxima && out.rmsWon)
        levelsOfChunk<linked, true, true> (detectorLanes, snapshots, out, n);
    else if (out.maxima)
        levelsOfChunk<linked, true, false> (detectorLanes, snapshots, out, n);
    else if (out.rmsWon)
        levelsOfChunk<linked, false, true> (detectorLanes, snapshots, out, n);
    else
        levelsOfChunk<linked, false, false> (detectorLanes, snapshots, out, n);
}
} // namespace detector
