#pragma once

#include "engine/CpuDispatch.h"
#include "engine/Detector.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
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

// As detector::lanes::followInstantRise, with one select for its mask and
// maximum. For followers that are not negative and not NaN and release
// coefficients in (0, 1], as the engine's are (the states start at 0 and take
// only magnitudes, which fail the comparison when NaN, or decay), both give
// the same bits: with state <= magnitude the decayed state is at most the
// magnitude, and when equal has its bits; otherwise the masked 0 is at most
// the decayed state.
SOLVAR_AVX2_INLINE __m256d followInstantRise (__m256d& state, __m256d x, __m256d releaseCoef) noexcept
{
    const auto magnitude = _mm256_and_pd (x, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff)));
    state = _mm256_blendv_pd (_mm256_mul_pd (state, releaseCoef), magnitude, _mm256_cmp_pd (state, magnitude, _CMP_LE_OS));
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

// Four samples' registers (low, mid, high, high) turned into a register per
// band with the four samples in its lanes.
struct FourSamples
{
    __m256d low, mid, high;
};

SOLVAR_AVX2_INLINE FourSamples bandsOfFour (__m256d s0, __m256d s1, __m256d s2, __m256d s3) noexcept
{
    const auto lowHigh01 = _mm256_unpacklo_pd (s0, s1); // l0 l1 h0 h1
    const auto mid01 = _mm256_unpackhi_pd (s0, s1);     // m0 m1 h0 h1
    const auto lowHigh23 = _mm256_unpacklo_pd (s2, s3);
    const auto mid23 = _mm256_unpackhi_pd (s2, s3);
    return { _mm256_permute2f128_pd (lowHigh01, lowHigh23, 0x20), _mm256_permute2f128_pd (mid01, mid23, 0x20),
             _mm256_permute2f128_pd (lowHigh01, lowHigh23, 0x31) };
}

// The other way: four samples' low, mid and high, one after the other, to
// out[0] to out[11] (four std::array<double, 3> side by side).
SOLVAR_AVX2_INLINE void storeBandsOfFour (const FourSamples& v, double* out) noexcept
{
    static_assert (sizeof (std::array<double, 3>) == 3 * sizeof (double));

    const auto lowMid02 = _mm256_unpacklo_pd (v.low, v.mid);  // l0 m0 l2 m2
    const auto lowMid13 = _mm256_unpackhi_pd (v.low, v.mid);  // l1 m1 l3 m3
    const auto highLow = _mm256_unpacklo_pd (v.high, lowMid13); // h0 l1 h2 l3
    const auto midHigh = _mm256_unpackhi_pd (lowMid13, v.high); // m1 h1 m3 h3
    _mm256_storeu_pd (out, _mm256_permute2f128_pd (lowMid02, highLow, 0x20));
    _mm256_storeu_pd (out + 4, _mm256_blend_pd (midHigh, lowMid02, 0xc));
    _mm256_storeu_pd (out + 8, _mm256_permute2f128_pd (highLow, midHigh, 0x31));
}

// rmsWonBits' test for one band of four samples: bit j set when sample j's RMS won or is 0 in single precision.
SOLVAR_AVX2_INLINE unsigned rmsWonMask (__m256d rms, __m256d peak) noexcept
{
    const auto won = (unsigned) _mm256_movemask_pd (_mm256_cmp_pd (peak, rms, _CMP_LT_OS));
    return won | (unsigned) _mm_movemask_ps (_mm_cmpeq_ps (_mm256_cvtpd_ps (rms), _mm_setzero_ps()));
}

// Four samples' rmsWonBits from the three bands' rmsWonMask: bit j of band
// b's mask to bit b of sample j's byte.
inline void storeRmsWonBytes (unsigned low, unsigned mid, unsigned high, unsigned char* out) noexcept
{
    // Bit j of m in byte j.
    static constexpr std::uint32_t spread[16] { 0x00000000, 0x00000001, 0x00000100, 0x00000101,
                                                0x00010000, 0x00010001, 0x00010100, 0x00010101,
                                                0x01000000, 0x01000001, 0x01000100, 0x01000101,
                                                0x01010000, 0x01010001, 0x01010100, 0x01010101 };
    const auto bytes = spread[low] | (spread[mid] << 1) | (spread[high] << 2);
    std::memcpy (out, &bytes, sizeof (bytes));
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

    // Per band, the same coefficients in every lane, for levelsAtOnce.
    struct BandCoefficients
    {
        __m256d ownPeakShare, peakShare, peakScale, weight;
    };

    BandCoefficients bandCoefficients[3];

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

        for (size_t band = 0; band < 3; ++band)
            bandCoefficients[band] = { _mm256_set1_pd (1.0 - c.peakLink[band]), _mm256_set1_pd (c.peakLink[band]),
                                       _mm256_set1_pd (c.peakScale[band]), _mm256_set1_pd (c.weight[band]) };
    }

    // levelsOfChunk takes levelsAtOnce four samples at a time.
    static constexpr size_t samplesAtOnce = 4;

    // The band values of snapshots[0] to [3], written at sample i of out:
    // levelsOf's arithmetic lane by lane, with a register per channel and band
    // holding the four samples, so no lane is spent on a repeated band (the
    // square roots take 1.5 registers per sample instead of 2) and the sums
    // and maxima are taken across registers instead of within them.
    template <bool maxima, bool rmsWonWanted>
    SOLVAR_AVX2_INLINE void levelsAtOnce (const CarriedLanes* snapshots, const ChunkLevels& out, size_t i) const noexcept
    {
        const auto& s = snapshots;
        const lanes::FourSamples followers[2] {
            lanes::bandsOfFour (s[0].follower[0], s[1].follower[0], s[2].follower[0], s[3].follower[0]),
            lanes::bandsOfFour (s[0].follower[1], s[1].follower[1], s[2].follower[1], s[3].follower[1]),
        };
        const lanes::FourSamples rmsStates[2] {
            lanes::bandsOfFour (s[0].rms[0], s[1].rms[0], s[2].rms[0], s[3].rms[0]),
            lanes::bandsOfFour (s[0].rms[1], s[1].rms[1], s[2].rms[1], s[3].rms[1]),
        };

        unsigned rmsWon[3] {};
        channelAtOnce<maxima, rmsWonWanted> (0, followers[0], followers[1], rmsStates[0], out, i, rmsWon);
        channelAtOnce<maxima, rmsWonWanted> (1, followers[1], followers[0], rmsStates[1], out, i, rmsWon);

        if constexpr (rmsWonWanted)
            lanes::storeRmsWonBytes (rmsWon[0], rmsWon[1], rmsWon[2], out.rmsWonBands + i);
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
    // levelsAtOnce for channel ch; channel 1's RMS-won masks (bit j for sample j) go to rmsWon.
    template <bool maxima, bool rmsWonWanted>
    SOLVAR_AVX2_INLINE void channelAtOnce (size_t ch, const lanes::FourSamples& own, const lanes::FourSamples& other,
                                           const lanes::FourSamples& rmsStates, const ChunkLevels& out, size_t i,
                                           unsigned (&rmsWon)[3]) const noexcept
    {
        lanes::FourSamples rms, peak, level;
        bandAtOnce (ch, bandCoefficients[0], own.low, other.low, rmsStates.low, rms.low, peak.low, level.low);
        bandAtOnce (ch, bandCoefficients[1], own.mid, other.mid, rmsStates.mid, rms.mid, peak.mid, level.mid);
        bandAtOnce (ch, bandCoefficients[2], own.high, other.high, rmsStates.high, rms.high, peak.high, level.high);

        if (rmsWonWanted && ch == 0)
        {
            rmsWon[0] = lanes::rmsWonMask (rms.low, peak.low);
            rmsWon[1] = lanes::rmsWonMask (rms.mid, peak.mid);
            rmsWon[2] = lanes::rmsWonMask (rms.high, peak.high);
        }

        lanes::storeBandsOfFour (level, out.bandLevels[ch][i].data());
        _mm256_storeu_pd (out.levelSum[ch] + i, _mm256_add_pd (_mm256_add_pd (level.low, level.mid), level.high));

        if constexpr (maxima)
        {
            _mm256_storeu_pd (out.peakMax[ch] + i, _mm256_max_pd (_mm256_max_pd (peak.low, peak.mid), peak.high));
            _mm256_storeu_pd (out.rmsMax[ch] + i, _mm256_max_pd (_mm256_max_pd (rms.low, rms.mid), rms.high));
        }
    }

    // levelsOfChannel's arithmetic for one band, lane = sample.
    SOLVAR_AVX2_INLINE void bandAtOnce (size_t ch, const BandCoefficients& k, __m256d own, __m256d other, __m256d rmsState,
                                        __m256d& rms, __m256d& peak, __m256d& level) const noexcept
    {
        const auto louder = _mm256_max_pd (own, other);
        const auto pk = _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (k.ownPeakShare, own), _mm256_mul_pd (k.peakShare, louder)),
                                       k.peakScale);
        rms = _mm256_sqrt_pd (rmsState);
        peak = lanes::pullTowardsRms (pk, rms, pullLimit[ch], pullOffset[ch]);
        level = lanes::bandLevel (rms, peak, k.weight);
    }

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

    // Per band, the same coefficients in every lane, for levelsAtOnce.
    __m256d bandPeakScale[3], bandWeight[3];

    SOLVAR_AVX2_INLINE LinkedLanes (const Coefficients& c, const std::array<PeakFollower, 6>& followers) noexcept
        : DetectorLanesBase (c, followers)
    {
        pullLimit = _mm256_set1_pd (c.peakPullLimit[0]);
        pullOffset = _mm256_set1_pd (c.peakPullOffset[0]);

        for (size_t band = 0; band < 3; ++band)
        {
            bandPeakScale[band] = _mm256_set1_pd (c.peakScale[band]);
            bandWeight[band] = _mm256_set1_pd (c.weight[band]);
        }
    }

    // levelsOfChunk takes levelsAtOnce four samples at a time.
    static constexpr size_t samplesAtOnce = 4;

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

    // What levelsOf reads: the louder of the two channels' followers and the
    // RMS states in use. The maximum is taken here, once per sample, so the
    // levels transpose one follower register per sample instead of two.
    struct Snapshot
    {
        __m256d louderFollower, rms;
    };

    SOLVAR_AVX2_INLINE static Snapshot snapshotOf (const CarriedLanes& carried) noexcept
    {
        return { _mm256_max_pd (carried.follower[0], carried.follower[1]), carried.rms[0] };
    }

    // As UnlinkedLanes::levelsAtOnce: levelsOf's arithmetic with a register
    // per band holding four samples (the square roots take 0.75 registers per
    // sample instead of 1).
    template <bool maxima, bool rmsWonWanted>
    SOLVAR_AVX2_INLINE void levelsAtOnce (const Snapshot* snapshots, const ChunkLevels& out, size_t i) const noexcept
    {
        const auto& s = snapshots;
        const auto louder = lanes::bandsOfFour (s[0].louderFollower, s[1].louderFollower, s[2].louderFollower,
                                                s[3].louderFollower);
        const auto rmsStates = lanes::bandsOfFour (s[0].rms, s[1].rms, s[2].rms, s[3].rms);

        lanes::FourSamples rms, peak, level;
        bandAtOnce (0, louder.low, rmsStates.low, rms.low, peak.low, level.low);
        bandAtOnce (1, louder.mid, rmsStates.mid, rms.mid, peak.mid, level.mid);
        bandAtOnce (2, louder.high, rmsStates.high, rms.high, peak.high, level.high);

        lanes::storeBandsOfFour (level, out.bandLevels[0][i].data());
        _mm256_storeu_pd (out.levelSum[0] + i, _mm256_add_pd (_mm256_add_pd (level.low, level.mid), level.high));

        if constexpr (maxima)
        {
            _mm256_storeu_pd (out.peakMax[0] + i, _mm256_max_pd (_mm256_max_pd (peak.low, peak.mid), peak.high));
            _mm256_storeu_pd (out.rmsMax[0] + i, _mm256_max_pd (_mm256_max_pd (rms.low, rms.mid), rms.high));
        }

        if constexpr (rmsWonWanted)
            lanes::storeRmsWonBytes (lanes::rmsWonMask (rms.low, peak.low), lanes::rmsWonMask (rms.mid, peak.mid),
                                     lanes::rmsWonMask (rms.high, peak.high), out.rmsWonBands + i);
    }

    SOLVAR_AVX2_INLINE LinkedLevels levelsOf (const Snapshot& carried) const noexcept
    {
        // The band's peak level from the louder of the two channels' followers.
        const auto pk = _mm256_mul_pd (carried.louderFollower, peakScale);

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

private:
    // levelsOf's arithmetic for one band, lane = sample.
    SOLVAR_AVX2_INLINE void bandAtOnce (size_t band, __m256d louderFollower, __m256d rmsState,
                                        __m256d& rms, __m256d& peak, __m256d& level) const noexcept
    {
        const auto pk = _mm256_mul_pd (louderFollower, bandPeakScale[band]);
        rms = _mm256_sqrt_pd (rmsState);
        peak = lanes::pullTowardsRms (pk, rms, pullLimit, pullOffset);
        level = lanes::bandLevel (rms, peak, bandWeight[band]);
    }
};

template <bool linked>
using Lanes = std::conditional_t<linked, LinkedLanes, UnlinkedLanes>;
} // namespace detector::wide
