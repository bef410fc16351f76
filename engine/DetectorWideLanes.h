#pragma once

#include "engine/CpuDispatch.h"
#include "engine/Detector.h"

#include <immintrin.h>

#include <array>
#include <type_traits>

// The three-band detector in 256-bit lanes, for the sample loop's AVX2
// version: a register per channel with its low, mid and high band in lanes 0
// to 2 (lane 3 repeats the high band and is never read out). Every lane runs
// the operations of the SSE2 lanes in Detector.h in their order, with no fused
// multiply-add, so both give the same bits; the wider lanes only take fewer
// instructions. The channels' shares and the linked detector's louder
// follower become operations between the two channel registers instead of
// shuffles within a band's register.
//
// Everything here is compiled for AVX2 and inlined into the AVX2 sample loop
// only; the baseline loop keeps Detector.h's lanes.
namespace detector::wide
{
// Per channel a register: low, mid, high, high.
struct ChannelBands
{
    __m256d channel[2];
};

namespace lanes
{
SOLVAR_AVX2_INLINE __m256d bands (double low, double mid, double high) noexcept
{
    return _mm256_setr_pd (low, mid, high, high);
}

SOLVAR_AVX2_INLINE __m256d bands (const std::array<double, 3>& v) noexcept { return bands (v[0], v[1], v[2]); }

SOLVAR_AVX2_INLINE __m256d bands (const std::array<PeakFollower, 6>& followers, size_t channel,
                                  double PeakFollower::*value) noexcept
{
    const auto* f = followers.data() + 3 * channel;
    return bands (f[0].*value, f[1].*value, f[2].*value);
}

SOLVAR_AVX2_INLINE void storeBands (__m256d v, std::array<double, 3>& out) noexcept
{
    _mm_storeu_pd (out.data(), _mm256_castpd256_pd128 (v));
    _mm_store_sd (out.data() + 2, _mm256_extractf128_pd (v, 1));
}

SOLVAR_AVX2_INLINE void storeBands (__m256d v, std::array<PeakFollower, 6>& followers, size_t channel) noexcept
{
    std::array<double, 3> values;
    storeBands (v, values);

    for (size_t band = 0; band < 3; ++band)
        followers[3 * channel + band].state = values[band];
}

// The band split's floats rearranged per channel, then widened (exactly) to double.
SOLVAR_AVX2_INLINE ChannelBands channelBandsOf (const BandSplitOutput& split) noexcept
{
    const auto& out = split.midAndHigh;
    const auto lowAndMid = _mm_shuffle_ps (split.lowPath, out, _MM_SHUFFLE (1, 0, 3, 2)); // l1 l2 m1 m2
    const auto channel1 = _mm_shuffle_ps (lowAndMid, out, _MM_SHUFFLE (2, 2, 2, 0));        // l1 m1 h1 h1
    const auto channel2 = _mm_shuffle_ps (lowAndMid, out, _MM_SHUFFLE (3, 3, 3, 1));        // l2 m2 h2 h2
    return { { _mm256_cvtps_pd (channel1), _mm256_cvtps_pd (channel2) } };
}

// Both channels' values per band, lane 0 channel 1 and lane 1 channel 2, as
// the SSE2 lanes hold them.
struct BandPairs
{
    __m128d low, mid, high;
};

SOLVAR_AVX2_INLINE BandPairs bandPairs (__m256d channel1, __m256d channel2) noexcept
{
    const auto lowAndHigh = _mm256_unpacklo_pd (channel1, channel2);
    return { _mm256_castpd256_pd128 (lowAndHigh), _mm256_castpd256_pd128 (_mm256_unpackhi_pd (channel1, channel2)),
             _mm256_extractf128_pd (lowAndHigh, 1) };
}

// As detector::lanes::followInstantRise.
SOLVAR_AVX2_INLINE __m256d followInstantRise (__m256d& state, __m256d x, __m256d releaseCoef) noexcept
{
    const auto magnitude = _mm256_and_pd (x, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff)));
    const auto rising = _mm256_and_pd (_mm256_cmp_pd (state, magnitude, _CMP_LE_OS), magnitude);
    state = _mm256_max_pd (rising, _mm256_mul_pd (state, releaseCoef));
    return state;
}

// As detector::lanes::pullTowardsRms.
SOLVAR_AVX2_INLINE __m256d pullTowardsRms (__m256d peak, __m256d rms, __m256d limit, __m256d offset) noexcept
{
    const auto d = _mm256_sub_pd (peak, rms);
    const auto clamped = _mm256_max_pd (_mm256_min_pd (d, limit), _mm256_set1_pd (-1.0));
    const auto halfFactor = _mm256_mul_pd (_mm256_sub_pd (clamped, offset), _mm256_set1_pd (0.5));
    return _mm256_sub_pd (peak, _mm256_mul_pd (d, halfFactor));
}

// As detector::lanes::bandLevel.
SOLVAR_AVX2_INLINE __m256d bandLevel (__m256d rms, __m256d peak, __m256d weight) noexcept
{
    return _mm256_mul_pd (_mm256_max_pd (rms, peak), weight);
}

// As detector::lanes::rmsWonBits, from channel 1's registers.
SOLVAR_AVX2_INLINE unsigned rmsWonBits (__m256d rms, __m256d peak) noexcept
{
    const auto won = (unsigned) _mm256_movemask_pd (_mm256_cmp_pd (peak, rms, _CMP_LT_OS));
    const auto silent = (unsigned) _mm_movemask_ps (_mm_cmpeq_ps (_mm256_cvtpd_ps (rms), _mm_setzero_ps()));
    return (won | silent) & 7u;
}
} // namespace lanes

// What the detector carries from sample to sample, per channel: the band
// peak followers and the RMS states (the linked detector uses rms[0] only).
// Indexed with constants only, written out per channel: with a loop index GCC
// keeps a copy in memory and stores every value on every sample.
struct CarriedLanes
{
    __m256d follower[2], rms[2];
};

// A sample's band values, a register per channel.
struct UnlinkedLevels
{
    __m256d rms[2], peak[2], level[2];

    // Per channel: low + mid + high, in that order.
    SOLVAR_AVX2_INLINE __m128d sums() const noexcept
    {
        const auto b = lanes::bandPairs (level[0], level[1]);
        return _mm_add_pd (_mm_add_pd (b.low, b.mid), b.high);
    }

    SOLVAR_AVX2_INLINE __m128d peakMaxima() const noexcept { return maxima (peak); }
    SOLVAR_AVX2_INLINE __m128d rmsMaxima() const noexcept { return maxima (rms); }
    SOLVAR_AVX2_INLINE unsigned rmsWonBands() const noexcept { return lanes::rmsWonBits (rms[0], peak[0]); }

    SOLVAR_AVX2_INLINE void copyBandLevels (std::array<double, 3>& channel1, std::array<double, 3>& channel2) const noexcept
    {
        lanes::storeBands (level[0], channel1);
        lanes::storeBands (level[1], channel2);
    }

    SOLVAR_AVX2_INLINE void storeTo (SampleLoopState& state) const noexcept
    {
        storeChannel (0, state);
        storeChannel (1, state);
    }

private:
    SOLVAR_AVX2_INLINE void storeChannel (size_t ch, SampleLoopState& state) const noexcept
    {
        lanes::storeBands (rms[ch], state.bandRmsLevel[ch]);
        lanes::storeBands (peak[ch], state.bandPeakLevel[ch]);
        lanes::storeBands (level[ch], state.bandLevel[ch]);
    }

    SOLVAR_AVX2_INLINE static __m128d maxima (const __m256d (&v)[2]) noexcept
    {
        const auto b = lanes::bandPairs (v[0], v[1]);
        return _mm_max_pd (_mm_max_pd (b.low, b.mid), b.high);
    }
};

// Channel 1's band values.
struct LinkedLevels
{
    __m256d rms, peak, level;

    // Lane 0: low + mid + high, in that order.
    SOLVAR_AVX2_INLINE __m128d sums() const noexcept
    {
        const auto lowMid = _mm256_castpd256_pd128 (level);
        return _mm_add_pd (_mm_add_pd (lowMid, detector::lanes::swapped (lowMid)), _mm256_extractf128_pd (level, 1));
    }

    SOLVAR_AVX2_INLINE __m128d peakMaxima() const noexcept { return maximum (peak); }
    SOLVAR_AVX2_INLINE __m128d rmsMaxima() const noexcept { return maximum (rms); }
    SOLVAR_AVX2_INLINE unsigned rmsWonBands() const noexcept { return lanes::rmsWonBits (rms, peak); }

    SOLVAR_AVX2_INLINE void copyBandLevels (std::array<double, 3>& channel1) const noexcept
    {
        lanes::storeBands (level, channel1);
    }

    SOLVAR_AVX2_INLINE void storeTo (SampleLoopState& state) const noexcept
    {
        lanes::storeBands (rms, state.bandRmsLevel[0]);
        lanes::storeBands (peak, state.bandPeakLevel[0]);
        lanes::storeBands (level, state.bandLevel[0]);
    }

private:
    SOLVAR_AVX2_INLINE static __m128d maximum (__m256d v) noexcept
    {
        const auto lowMid = _mm256_castpd256_pd128 (v);
        return _mm_max_pd (_mm_max_pd (lowMid, detector::lanes::swapped (lowMid)), _mm256_extractf128_pd (v, 1));
    }
};

// What both detectors share, as detector::DetectorLanesBase, and the per-band
// coefficients both use.
template <typename Detector>
struct DetectorLanesBase
{
    __m256d release[2];                    // per channel
    __m256d rmsB, rmsA, peakScale, weight; // per band

    SOLVAR_AVX2_INLINE DetectorLanesBase (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
    {
        release[0] = lanes::bands (followers, 0, &PeakFollower::releaseCoef);
        release[1] = lanes::bands (followers, 1, &PeakFollower::releaseCoef);
        rmsB = lanes::bands (c.rms[0].b, c.rms[1].b, c.rms[2].b);
        rmsA = lanes::bands (c.rms[0].a, c.rms[1].a, c.rms[2].a);
        peakScale = lanes::bands (c.peakScale);
        weight = lanes::bands (c.weight);
    }

    SOLVAR_AVX2_INLINE void follow (CarriedLanes& carried, const ChannelBands& x) const noexcept
    {
        lanes::followInstantRise (carried.follower[0], x.channel[0], release[0]);
        lanes::followInstantRise (carried.follower[1], x.channel[1], release[1]);
    }

    // The RMS one-pole: energy * b - a * state.
    SOLVAR_AVX2_INLINE void stepRms (__m256d& state, __m256d energy) const noexcept
    {
        state = _mm256_sub_pd (_mm256_mul_pd (energy, rmsB), _mm256_mul_pd (rmsA, state));
    }

    SOLVAR_AVX2_INLINE static void loadFollowers (CarriedLanes& carried, const std::array<PeakFollower, 6>& followers) noexcept
    {
        carried.follower[0] = lanes::bands (followers, 0, &PeakFollower::state);
        carried.follower[1] = lanes::bands (followers, 1, &PeakFollower::state);
    }

    // As detector::DetectorLanesBase::step.
    template <typename Signals>
    SOLVAR_AVX2_INLINE auto step (CarriedLanes& carried, const Signals& x) const noexcept
    {
        const auto& detector = static_cast<const Detector&> (*this);
        detector.advance (carried, x);
        return detector.levelsOf (Detector::snapshotOf (carried));
    }

    SOLVAR_AVX2_INLINE void store (const CarriedLanes& carried, std::array<PeakFollower, 6>& followers,
                                   SampleLoopState& state, bool anySample) const noexcept
    {
        lanes::storeBands (carried.follower[0], followers, 0);
        lanes::storeBands (carried.follower[1], followers, 1);

        Detector::storeRmsStates (carried, state);

        if (anySample)
        {
            static_cast<const Detector&> (*this).levelsOf (Detector::snapshotOf (carried)).storeTo (state);
            setLeds (state);
        }
    }
};

// As detector::UnlinkedLanes.
struct UnlinkedLanes : DetectorLanesBase<UnlinkedLanes>
{
    __m256d ownPeakShare, peakShare, ownRmsShare, rmsShare; // per band
    __m256d pullLimit[2], pullOffset[2];                     // per channel

    SOLVAR_AVX2_INLINE UnlinkedLanes (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
        : DetectorLanesBase (c, followers)
    {
        using lanes::bands;
        ownPeakShare = bands (1.0 - c.peakLink[0], 1.0 - c.peakLink[1], 1.0 - c.peakLink[2]);
        peakShare = bands (c.peakLink);
        ownRmsShare = bands (2.0 - c.rmsLink[0], 2.0 - c.rmsLink[1], 2.0 - c.rmsLink[2]);
        rmsShare = bands (c.rmsLink);

        pullLimit[0] = _mm256_set1_pd (c.peakPullLimit[0]);
        pullLimit[1] = _mm256_set1_pd (c.peakPullLimit[1]);
        pullOffset[0] = _mm256_set1_pd (c.peakPullOffset[0]);
        pullOffset[1] = _mm256_set1_pd (c.peakPullOffset[1]);
    }

    SOLVAR_AVX2_INLINE static CarriedLanes load (const std::array<PeakFollower, 6>& followers,
                                                 const SampleLoopState& state) noexcept
    {
        CarriedLanes carried;
        loadFollowers (carried, followers);

        carried.rms[0] = lanes::bands (state.bandRmsState[0]);
        carried.rms[1] = lanes::bands (state.bandRmsState[1]);
        return carried;
    }

    SOLVAR_AVX2_INLINE static void storeRmsStates (const CarriedLanes& carried, SampleLoopState& state) noexcept
    {
        lanes::storeBands (carried.rms[0], state.bandRmsState[0]);
        lanes::storeBands (carried.rms[1], state.bandRmsState[1]);
    }

    using Snapshot = CarriedLanes;

    SOLVAR_AVX2_INLINE static Snapshot snapshotOf (const CarriedLanes& carried) noexcept { return carried; }

    SOLVAR_AVX2_INLINE UnlinkedLevels levelsOf (const Snapshot& carried) const noexcept
    {
        UnlinkedLevels v;
        const auto& p = carried.follower;
        levelsOfChannel (p[0], p[1], carried.rms[0], pullLimit[0], pullOffset[0], v.rms[0], v.peak[0], v.level[0]);
        levelsOfChannel (p[1], p[0], carried.rms[1], pullLimit[1], pullOffset[1], v.rms[1], v.peak[1], v.level[1]);
        return v;
    }

    SOLVAR_AVX2_INLINE void advance (CarriedLanes& carried, const ChannelBands& x) const noexcept
    {
        follow (carried, x);

        // (2 - share) * own * own + share * other * other
        const auto& b = x.channel;
        const auto ownEnergy1 = _mm256_mul_pd (_mm256_mul_pd (ownRmsShare, b[0]), b[0]);
        const auto ownEnergy2 = _mm256_mul_pd (_mm256_mul_pd (ownRmsShare, b[1]), b[1]);
        const auto sharedEnergy1 = _mm256_mul_pd (_mm256_mul_pd (rmsShare, b[0]), b[0]);
        const auto sharedEnergy2 = _mm256_mul_pd (_mm256_mul_pd (rmsShare, b[1]), b[1]);
        stepRms (carried.rms[0], _mm256_add_pd (ownEnergy1, sharedEnergy2));
        stepRms (carried.rms[1], _mm256_add_pd (ownEnergy2, sharedEnergy1));
    }

    SOLVAR_AVX2_INLINE void advance (CarriedLanes& carried, const BandSplitOutput& split) const noexcept
    {
        advance (carried, lanes::channelBandsOf (split));
    }

private:
    SOLVAR_AVX2_INLINE void levelsOfChannel (__m256d own, __m256d other, __m256d rmsState, __m256d limit, __m256d offset,
                                             __m256d& rms, __m256d& peak, __m256d& level) const noexcept
    {
        // ((1 - share) * own + share * max (own, other)) * scale
        const auto louder = _mm256_max_pd (own, other);
        const auto pk = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (ownPeakShare, own), _mm256_mul_pd (peakShare, louder)),
                                       peakScale);
        rms = _mm256_sqrt_pd (rmsState);
        peak = lanes::pullTowardsRms (pk, rms, limit, offset);
        level = lanes::bandLevel (rms, peak, weight);
    }
};

// As detector::LinkedLanes: one RMS and one peak per band, in channel 1's register.
struct LinkedLanes : DetectorLanesBase<LinkedLanes>
{
    __m256d pullLimit, pullOffset;

    SOLVAR_AVX2_INLINE LinkedLanes (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
        : DetectorLanesBase (c, followers)
    {
        pullLimit = _mm256_set1_pd (c.peakPullLimit[0]);
        pullOffset = _mm256_set1_pd (c.peakPullOffset[0]);
    }

    SOLVAR_AVX2_INLINE static CarriedLanes load (const std::array<PeakFollower, 6>& followers,
                                                 const SampleLoopState& state) noexcept
    {
        CarriedLanes carried;
        loadFollowers (carried, followers);
        carried.rms[0] = lanes::bands (state.bandRmsState[0]);
        carried.rms[1] = _mm256_setzero_pd(); // unused
        return carried;
    }

    SOLVAR_AVX2_INLINE static void storeRmsStates (const CarriedLanes& carried, SampleLoopState& state) noexcept
    {
        lanes::storeBands (carried.rms[0], state.bandRmsState[0]);
    }

    // What levelsOf reads: the followers and the RMS states in use.
    struct Snapshot
    {
        __m256d follower[2], rms;
    };

    SOLVAR_AVX2_INLINE static Snapshot snapshotOf (const CarriedLanes& carried) noexcept
    {
        return { { carried.follower[0], carried.follower[1] }, carried.rms[0] };
    }

    SOLVAR_AVX2_INLINE LinkedLevels levelsOf (const Snapshot& carried) const noexcept
    {
        // The louder of the two channels' followers, then the band's peak level.
        const auto pk = _mm256_mul_pd (_mm256_max_pd (carried.follower[0], carried.follower[1]), peakScale);

        LinkedLevels v;
        v.rms = _mm256_sqrt_pd (carried.rms);
        v.peak = lanes::pullTowardsRms (pk, v.rms, pullLimit, pullOffset);
        v.level = lanes::bandLevel (v.rms, v.peak, weight);
        return v;
    }

    SOLVAR_AVX2_INLINE void advance (CarriedLanes& carried, const ChannelBands& x) const noexcept
    {
        follow (carried, x);

        // b1 * b1 + b2 * b2
        const auto energy = _mm256_add_pd (_mm256_mul_pd (x.channel[0], x.channel[0]),
                                           _mm256_mul_pd (x.channel[1], x.channel[1]));
        stepRms (carried.rms[0], energy);
    }

    SOLVAR_AVX2_INLINE void advance (CarriedLanes& carried, const BandSplitOutput& split) const noexcept
    {
        advance (carried, lanes::channelBandsOf (split));
    }
};

template <bool linked>
using Lanes = std::conditional_t<linked, LinkedLanes, UnlinkedLanes>;
} // namespace detector::wide
