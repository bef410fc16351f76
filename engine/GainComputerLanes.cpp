// The lane helpers take and return vector values. Being always inlined into
// their chunk loops, they are never called with one target's conventions for
// passing them, which is all the compiler warns about. For the whole file and
// ahead of the includes: the compiler warns at the end of the file, where the
// templates are compiled, at the place of their source.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/GainComputer.h"
#include "engine/CpuDispatch.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The gain computer over a chunk: the samples carry nothing from one to the
// next, so they run side by side in single precision, four lanes in the
// baseline version and eight in the AVX2 one. Both do the same operations in
// the same order per lane, so they give the same values bit for bit; the
// chunk's last few samples run in lanes too, padded, for the same reason.
//
// Against computeReduction's double-precision formulas, for overshoots up to
// maxLaneOvershootDb: the knee's atan below is within 1.7e-7 of std::atan,
// which moves the knee by under 0.64 * 1.7e-7 * o; the float roundings of
// the overshoot, Relax's rational tanh, the ratio and the limits add a few
// units of 6e-8 relative (2.7e-7 of the overshoot at worst in the tests).
// Together the reduction stays within laneToleranceDb (GainComputer.h):
// 5e-7 of the overshoot, 5e-5 dB at a 100 dB overshoot, where the engine's
// sound may move by 1e-3 dB. A chunk with an overshoot beyond that range or
// NaN, which the envelope never gives, takes the scalar forms whole.

namespace gain_computer
{
namespace
{
template <bool linked>
void reduceSamples (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in, size_t n,
                    const ChunkOutputs& out) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        auto reduction1 = computeReduction (in.envelopeDb[0][i], curves[0], in.inverseRatio[0][i], in.grLimitDb[0],
                                            out.bentOvershootDb[0]);
        auto reduction2 = linked ? reduction1
                                 : computeReduction (in.envelopeDb[1][i], curves[1], in.inverseRatio[1][i],
                                                     in.grLimitDb[1], out.bentOvershootDb[1]);

        if (linkLimitOn)
            out.linkLimitActing = limitLinkDifference (reduction1, reduction2, in.linkLimitDb);

        out.reductionDb[0][i] = reduction1;
        out.reductionDb[1][i] = reduction2;
    }
}

// Declared apart from Lanes: GCC drops a vector size that depends on a
// template parameter from a typedef in the class that uses it.
template <int numLanes>
struct LaneTypes
{
    typedef float Floats __attribute__ ((vector_size (numLanes * sizeof (float))));
    typedef std::int32_t Masks __attribute__ ((vector_size (numLanes * sizeof (float))));
    typedef double Doubles __attribute__ ((vector_size (numLanes * sizeof (double))));
};

template <int numLanes>
struct Lanes
{
    using F = typename LaneTypes<numLanes>::Floats;
    using M = typename LaneTypes<numLanes>::Masks;
    using D = typename LaneTypes<numLanes>::Doubles;

    // x - 0 is x, -0 included.
    static SOLVAR_ALWAYS_INLINE F all (float x) noexcept { return x - F {}; }

    // Rounded to the nearest float, as the lanes compute in single precision.
    static SOLVAR_ALWAYS_INLINE F loadRounded (const double* p) noexcept
    {
        D d;
        std::memcpy (&d, p, sizeof (d));
        return __builtin_convertvector (d, F);
    }

    static SOLVAR_ALWAYS_INLINE F load (const float* p) noexcept
    {
        F f;
        std::memcpy (&f, p, sizeof (f));
        return f;
    }

    static SOLVAR_ALWAYS_INLINE void store (double* p, F f) noexcept
    {
        const auto d = __builtin_convertvector (f, D);
        std::memcpy (p, &d, sizeof (d));
    }

    static SOLVAR_ALWAYS_INLINE F select (M m, F ifSet, F otherwise) noexcept
    {
        // A blend where the target has one, three logic operations where not.
        return m ? ifSet : otherwise;
    }

    static SOLVAR_ALWAYS_INLINE M signBits() noexcept { return (M) all (-0.0f); }
    static SOLVAR_ALWAYS_INLINE F abs (F x) noexcept { return (F) ((M) x & ~signBits()); }

    // atan folded once, at 1: for |x| > 1, pi / 2 - atan (1 / |x|). On
    // [0, 1] a minimax polynomial, u + u z p (z) with z = u^2, within 4.5e-8
    // of atan; with the float roundings the result is within 1.7e-7 of
    // std::atan for every x. Infinity gives pi / 2, NaN stays NaN.
    static SOLVAR_ALWAYS_INLINE F atan (F x) noexcept
    {
        const auto a = abs (x);
        const M beyondOne = a > all (1.0f);
        const auto u = select (beyondOne, all (1.0f), a) / select (beyondOne, a, all (1.0f));
        const auto z = u * u;
        const auto z2 = z * z;
        const auto z4 = z2 * z2;
        // The polynomial by pairs (Estrin), so that its steps wait less on each other.
        const auto p01 = all (-0.333331018686294555664062f) + all (0.199926957488059997558594f) * z;
        const auto p23 = all (-0.142027363181114196777344f) + all (0.106347933411598205566406f) * z;
        const auto p45 = all (-0.0748900920152664184570312f) + all (0.0425049886107444763183594f) * z;
        const auto p67 = all (-0.0159569028764963150024414f) + all (0.00282363896258175373077393f) * z;
        const auto p = (p01 + p23 * z2) + (p45 + p67 * z2) * z4;
        const auto nearZero = u + u * (z * p);
        const auto magnitude = select (beyondOne, all (1.57079632679489661923f) - nearZero, nearZero);
        return (F) ((M) magnitude ^ ((M) x & signBits()));
    }

    // fastTanh's [7/6] rational form, its polynomials in s = x^2 by pairs.
    static SOLVAR_ALWAYS_INLINE F tanh (F x) noexcept
    {
        const auto s = x * x;
        const auto s2 = s * s;
        const auto numerator = x * ((s + all (378.0f)) * s2 + (all (17325.0f) * s + all (135135.0f)));
        const auto denominator = (all (28.0f) * s + all (3150.0f)) * s2 + (all (62370.0f) * s + all (135135.0f));
        return numerator / denominator;
    }

    // One channel's curve as lanes, taken before the loop: the outputs could
    // alias the curve for all the compiler knows.
    struct LaneCurve
    {
        bool kneeOn, relaxOn, limitOn;
        F inverseKnee, relax, inverseRelax, limitKneeDb, limitFloorDb;

        // 1 / knee and 1 / Relax are single-precision values held in doubles.
        LaneCurve (const Curve& c, float grLimitDb) noexcept
            : kneeOn (c.kneeDb > 0.0f), relaxOn (c.relax > 0.0f), limitOn (grLimitDb < 30.0f),
              inverseKnee (all ((float) c.inverseKnee)), relax (all (c.relax)), inverseRelax (all ((float) c.inverseRelax)),
              limitKneeDb (all (c.limitKneeDb)), limitFloorDb (all ((float) c.limitFloorDb))
        {
        }

        // Below the threshold the envelope rests at +0, which the knee and
        // Relax leave as it is (x / 1 of 0, times 0; 0 over a positive
        // denominator), as long as their inverses are finite: a chunk at rest
        // skips them.
        void skipBendsAtRest (const Curve& c, const double* envelopeDb, size_t n) noexcept
        {
            std::uint64_t bits = 0;
            for (size_t i = 0; i < n; ++i)
            {
                std::uint64_t b;
                std::memcpy (&b, envelopeDb + i, sizeof (b));
                bits |= b;
            }

            if (bits == 0 && bendLeavesRestAlone (c.kneeDb, c.inverseKnee) && bendLeavesRestAlone (c.relax, c.inverseRelax))
                kneeOn = relaxOn = false;
        }
    };

    // computeReduction of one channel's lanes; outOfRange collects the lanes
    // whose overshoot the single-precision form does not cover.
    static SOLVAR_ALWAYS_INLINE F reduction (const LaneCurve& curve, F envelopeDb, F inverseRatio, F& bent,
                                             M& outOfRange) noexcept
    {
        auto o = envelopeDb;
        outOfRange |= ~(abs (o) <= all (maxLaneOvershootDb));

        if (curve.kneeOn)
            o = atan (o * curve.inverseKnee) * all (0.64f) * o;

        if (curve.relaxOn)
            o = tanh (curve.relax * o) * curve.inverseRelax;

        bent = o;

        const auto r = (inverseRatio - all (1.0f)) * o;

        if (! curve.limitOn)
            return r;

        const auto over = r - curve.limitKneeDb;
        const auto lowered = r - over * all (0.5f);
        // std::max (floorDb, lowered): lowered where floorDb < lowered.
        const auto limited = select (curve.limitFloorDb < lowered, lowered, curve.limitFloorDb);
        return select (over < all (0.0f), limited, r);
    }

    // The lanes from i on: reductions, the last lane's bent overshoots and
    // whether the link limit acted there.
    template <bool linked>
    static SOLVAR_ALWAYS_INLINE void reduceLanes (const std::array<LaneCurve, 2>& curves, bool linkLimitOn, F limit,
                                                  const ChunkInputs& in, size_t i, const ChunkOutputs& out,
                                                  std::array<F, 2>& bent, M& acting, M& outOfRange) noexcept
    {
        auto reduction1 = reduction (curves[0], loadRounded (in.envelopeDb[0] + i), load (in.inverseRatio[0] + i),
                                     bent[0], outOfRange);
        auto reduction2 = reduction1;

        if constexpr (! linked)
            reduction2 = reduction (curves[1], loadRounded (in.envelopeDb[1] + i), load (in.inverseRatio[1] + i),
                                    bent[1], outOfRange);

        if (linkLimitOn)
        {
            const auto difference = abs (reduction1 - reduction2);
            // ! (limit >= difference), NaN included.
            acting = ~(limit >= difference);
            const auto lowered = difference - limit;
            const M firstHigher = reduction1 > reduction2;
            reduction1 = select (acting & firstHigher, reduction1 - lowered, reduction1);
            reduction2 = select (acting & ~firstHigher, reduction2 - lowered, reduction2);
        }

        store (out.reductionDb[0] + i, reduction1);
        store (out.reductionDb[1] + i, reduction2);
    }

    template <bool linked>
    static SOLVAR_ALWAYS_INLINE void reduceChunk (const std::array<Curve, 2>& curves, bool linkLimitOn,
                                                  const ChunkInputs& in, const ChunkOutputs& out, size_t n) noexcept
    {
        if (n == 0)
            return;

        std::array<LaneCurve, 2> laneCurves { { { curves[0], in.grLimitDb[0] }, { curves[1], in.grLimitDb[1] } } };

        for (size_t ch = 0; ch < (linked ? 1 : 2); ++ch)
            laneCurves[ch].skipBendsAtRest (curves[ch], in.envelopeDb[ch], n);

        const auto linkLimit = all (in.linkLimitDb);
        M outOfRange {}, acting {};
        std::array<F, 2> bent {};
        size_t i = 0;

        for (; i + numLanes <= n; i += numLanes)
            reduceLanes<linked> (laneCurves, linkLimitOn, linkLimit, in, i, out, bent, acting, outOfRange);

        // The rest padded with overshoots of 0 to a whole set of lanes.
        auto last = (size_t) numLanes - 1;

        if (i < n)
        {
            const auto rest = n - i;
            std::array<std::array<double, (size_t) numLanes>, 2> envelope {}, reduction {};
            std::array<std::array<float, (size_t) numLanes>, 2> inverseRatio {};

            for (size_t ch = 0; ch < (linked ? 1 : 2); ++ch)
            {
                std::copy_n (in.envelopeDb[ch] + i, rest, envelope[ch].begin());
                std::copy_n (in.inverseRatio[ch] + i, rest, inverseRatio[ch].begin());
            }

            const ChunkInputs padded { { { envelope[0].data(), envelope[1].data() } },
                                       { { inverseRatio[0].data(), inverseRatio[1].data() } }, in.grLimitDb,
                                       in.linkLimitDb };
            const ChunkOutputs paddedOut { { { reduction[0].data(), reduction[1].data() } }, out.bentOvershootDb,
                                           out.linkLimitActing };
            reduceLanes<linked> (laneCurves, linkLimitOn, linkLimit, padded, 0, paddedOut, bent, acting, outOfRange);

            for (size_t ch = 0; ch < 2; ++ch)
                std::copy_n (reduction[ch].begin(), rest, out.reductionDb[ch] + i);

            last = rest - 1;
        }

        M anyOutOfRange = outOfRange;
        for (int j = 1; j < numLanes; ++j)
            anyOutOfRange[0] |= outOfRange[j];

        if (anyOutOfRange[0] != 0)
            return reduceSamples<linked> (curves, linkLimitOn, in, n, out);

        out.bentOvershootDb[0] = (double) bent[0][last];
        if constexpr (! linked)
            out.bentOvershootDb[1] = (double) bent[1][last];
        if (linkLimitOn)
            out.linkLimitActing = acting[last] != 0;
    }
};

template <bool linked>
[[gnu::noinline]] void reduceChunkBaseline (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                            const ChunkOutputs& out, size_t n) noexcept
{
    Lanes<4>::reduceChunk<linked> (curves, linkLimitOn, in, out, n);
}

#if SOLVAR_HAS_AVX2_PATHS
template <bool linked>
SOLVAR_AVX2_FLATTENED void reduceChunkAvx2 (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                            const ChunkOutputs& out, size_t n) noexcept
{
    Lanes<8>::reduceChunk<linked> (curves, linkLimitOn, in, out, n);
}
#endif
} // namespace

template <bool linked>
void reduceChunk (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in, const ChunkOutputs& out,
                  size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return reduceChunkAvx2<linked> (curves, linkLimitOn, in, out, n);
   #endif

    reduceChunkBaseline<linked> (curves, linkLimitOn, in, out, n);
}

template void reduceChunk<true> (const std::array<Curve, 2>&, bool, const ChunkInputs&, const ChunkOutputs&, size_t) noexcept;
template void reduceChunk<false> (const std::array<Curve, 2>&, bool, const ChunkInputs&, const ChunkOutputs&, size_t) noexcept;
} // namespace gain_computer
