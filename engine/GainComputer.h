#pragma once

#include "engine/DspHelpers.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <emmintrin.h>
#include <limits>

// The compressor's static curve, from envelope overshoot (dB above the knee
// threshold) to gain reduction (dB, not positive). Pure functions, so each
// stage can be checked against its formula on its own.
namespace gain_computer
{
// Soft knee; kneeDb and inverseKnee come from the same per-block read, so a
// knee of 0 never reaches the infinite inverse. The envelope moves slowly,
// hence the atan for steady input; it is within 1.2e-11 of std::atan, so
// even at a 1000 dB overshoot the knee moves by under 1e-8 dB.
inline double applyKnee (double overshootDb, float kneeDb, double inverseKnee) noexcept
{
    if (kneeDb > 0.0f)
        return fast_math::atanForSteadyInput (overshootDb * inverseKnee) * (double) 0.64f * overshootDb;

    return overshootDb;
}

// "Relax": a tanh bend of the overshoot, scaled back by the inverse amount.
inline double applyRelax (double overshootDb, float relax, double inverseRelax) noexcept
{
    if (relax > 0.0f)
    {
        return fastTanh ((double) relax * overshootDb) * inverseRelax;
    }

    return overshootDb;
}

inline double reductionDb (double overshootDb, float inverseRatio) noexcept
{
    return (double) (inverseRatio - 1.0f) * overshootDb;
}

// Reduction beyond (limit - 1 dB) is halved, and the total never exceeds the
// limit. A limit of 30 dB or more is off.
inline double limitReduction (double reductionDb, float grLimitDb, double floorDb, float kneeDb) noexcept
{
    if (grLimitDb < 30.0f)
    {
        const auto over = reductionDb - (double) kneeDb;

        if (over < 0.0)
            reductionDb = std::max (floorDb, reductionDb - over * 0.5);
    }

    return reductionDb;
}

inline double limitFloorDb (float grLimitDb) noexcept { return -(double) grLimitDb; }
inline float limitKneeDb (float grLimitDb) noexcept { return (float) std::min (1.0 - (double) grLimitDb, 0.0); }

// One channel's per-block curve settings.
struct Curve
{
    float kneeDb;
    double inverseKnee;
    float relax;
    double inverseRelax;
    double limitFloorDb;
    float limitKneeDb;
};

// Knee, Relax, ratio and limit: the reduction in dB for an envelope overshoot.
// bentOvershootDb receives the overshoot after knee and Relax.
inline double computeReduction (double envelopeDb, const Curve& curve, float inverseRatio, float grLimitDb,
                                double& bentOvershootDb) noexcept
{
    auto o = applyKnee (envelopeDb, curve.kneeDb, curve.inverseKnee);
    o = applyRelax (o, curve.relax, curve.inverseRelax);
    bentOvershootDb = o;

    return limitReduction (reductionDb (o, inverseRatio), grLimitDb, curve.limitFloorDb, curve.limitKneeDb);
}

// Keeps the two channels' reductions within limitDb of each other by lowering
// the channel that reduces less. Returns true when it acted.
inline bool limitLinkDifference (double& reduction1Db, double& reduction2Db, float limitDb) noexcept
{
    const auto difference = std::abs (reduction1Db - reduction2Db);

    if ((double) limitDb >= difference)
        return false;

    const auto lowerBy = difference - (double) limitDb;

    if (reduction1Db > reduction2Db)
        reduction1Db -= lowerBy;
    else
        reduction2Db -= lowerBy;

    return true;
}

// A chunk of samples: per sample its envelope overshoot and inverse ratio per
// channel; the limits, as their raw values stood when the chunk's pass began.
struct ChunkInputs
{
    std::array<const double*, 2> envelopeDb;
    std::array<const float*, 2> inverseRatio;
    std::array<float, 2> grLimitDb;
    float linkLimitDb;
};

// reductionDb receives both channels' reductions; the bent overshoots and
// whether the link limit acted are those of the last sample.
struct ChunkOutputs
{
    std::array<double*, 2> reductionDb;
    std::array<double, 2>& bentOvershootDb;
    bool& linkLimitActing;
};

// The chunk form runs in single precision over overshoots up to
// maxLaneOvershootDb (the envelope stays below 1000 dB); a chunk with an
// overshoot beyond, or NaN, takes the scalar forms. Its reductions stay
// within laneToleranceDb of theirs (GainComputerLanes.cpp says why).
constexpr float maxLaneOvershootDb = 1.0e4f;

inline double laneToleranceDb (double overshootDb) noexcept
{
    return 5.0e-7 * std::abs (overshootDb) + 1.0e-9;
}

// The chunk form skips a knee or Relax on a chunk whose overshoots all rest at
// +0, which it leaves as it is, as long as the lanes take its inverse as finite.
inline bool bendLeavesRestAlone (float amount, double inverse) noexcept
{
    return ! (amount > 0.0f) || (float) inverse <= std::numeric_limits<float>::max();
}

// Whether reduceChunk would reduce nothing on this chunk: every overshoot it
// reads is +0, the bends leave it so, the inverse ratios are finite (so each
// reduction is a zero), the reduction limit's knee lies at or below 0 and
// the link limit at or above it (so neither acts on zeros). Then it sets the
// bent overshoots and the link limit as reduceChunk would leave them and
// returns true; the reductions, zeros of either sign, are left to the caller.
// Otherwise it returns false and touches nothing.
template <bool linked>
inline bool reducesNothing (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                            const ChunkOutputs& out, size_t n) noexcept
{
    constexpr size_t numChannels = linked ? 1 : 2;
    // Every bit of the overshoots, and of x - x for the inverse ratios (+0
    // where finite, NaN where not), gathered by or.
    auto envelopeBits = _mm_setzero_pd();
    auto ratioBits = _mm_setzero_ps();

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        size_t i = 0;

        for (; i + 4 <= n; i += 4)
        {
            envelopeBits = _mm_or_pd (envelopeBits, _mm_or_pd (_mm_loadu_pd (in.envelopeDb[ch] + i),
                                                               _mm_loadu_pd (in.envelopeDb[ch] + i + 2)));
            const auto ratios = _mm_loadu_ps (in.inverseRatio[ch] + i);
            ratioBits = _mm_or_ps (ratioBits, _mm_sub_ps (ratios, ratios));
        }

        for (; i < n; ++i)
        {
            envelopeBits = _mm_or_pd (envelopeBits, _mm_load_sd (in.envelopeDb[ch] + i));
            const auto ratio = _mm_load_ss (in.inverseRatio[ch] + i);
            ratioBits = _mm_or_ps (ratioBits, _mm_sub_ss (ratio, ratio));
        }
    }

    const auto allZero = [] (__m128i bits) { return _mm_movemask_epi8 (_mm_cmpeq_epi32 (bits, _mm_setzero_si128())) == 0xffff; };
    const bool envelopesAtZero = allZero (_mm_castpd_si128 (envelopeBits));
    const bool ratiosFinite = allZero (_mm_castps_si128 (ratioBits));

    if (n == 0 || ! envelopesAtZero || ! ratiosFinite || (linkLimitOn && ! (in.linkLimitDb >= 0.0f)))
        return false;

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        const auto& curve = curves[ch];

        if (! bendLeavesRestAlone (curve.kneeDb, curve.inverseKnee) || ! bendLeavesRestAlone (curve.relax, curve.inverseRelax)
            || (in.grLimitDb[ch] < 30.0f && curve.limitKneeDb > 0.0f))
            return false;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        out.bentOvershootDb[ch] = 0.0;

    if (linkLimitOn)
        out.linkLimitActing = false;

    return true;
}

// For each sample: computeReduction per channel (channel 2 takes channel
// 1's while linked), then, with linkLimitOn, limitLinkDifference; in single
// precision, as above.
template <bool linked>
void reduceChunk (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in, const ChunkOutputs& out,
                  size_t n) noexcept;
} // namespace gain_computer
