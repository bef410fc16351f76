// The lane helpers take and return vector values. Being always inlined into
// their chunk loops, they are never called with one target's conventions for
// passing them, which is all the compiler warns about. For the whole file and
// ahead of the includes: the compiler warns at the end of the file, where the
// templates are compiled, at the place of their source (fastTanh's in
// DspHelpers.h).
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/GainComputer.h"
#include "engine/CpuDispatch.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The gain computer over a chunk: the samples carry nothing from one to the
// next, so they run side by side, two lanes in the baseline version and four
// in the AVX2 one. Per lane these are computeReduction's and
// limitLinkDifference's operations in their order, the branches as selects
// that pick what the branch taken computes (a / 1 is a itself), so every
// version gives the scalar forms' values bit for bit. The last few samples,
// and a chunk with a non-finite knee input (std::atan's case), take the
// scalar forms.

namespace gain_computer
{
namespace
{
template <bool linked>
SOLVAR_ALWAYS_INLINE void reduceSample (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                        size_t i, const ChunkOutputs& out) noexcept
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

template <bool linked>
SOLVAR_ALWAYS_INLINE void reduceSamples (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                         size_t from, size_t n, const ChunkOutputs& out) noexcept
{
    for (size_t i = from; i < n; ++i)
        reduceSample<linked> (curves, linkLimitOn, in, i, out);
}

// Declared apart from Lanes: GCC drops a vector size that depends on a
// template parameter from a typedef in the class that uses it.
template <int numLanes>
struct LaneTypes
{
    typedef double Doubles __attribute__ ((vector_size (numLanes * sizeof (double))));
    typedef std::int64_t Masks __attribute__ ((vector_size (numLanes * sizeof (double))));
    typedef float Floats __attribute__ ((vector_size (numLanes * sizeof (float))));
};

template <int numLanes>
struct Lanes
{
    using V = typename LaneTypes<numLanes>::Doubles;
    using M = typename LaneTypes<numLanes>::Masks;
    using F = typename LaneTypes<numLanes>::Floats;

    static SOLVAR_ALWAYS_INLINE V all (double x) noexcept
    {
        V v;
        for (int j = 0; j < numLanes; ++j)
            v[j] = x;
        return v;
    }

    static SOLVAR_ALWAYS_INLINE V load (const double* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static SOLVAR_ALWAYS_INLINE F loadFloats (const float* p) noexcept
    {
        F f;
        std::memcpy (&f, p, sizeof (f));
        return f;
    }

    static SOLVAR_ALWAYS_INLINE void store (double* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    static SOLVAR_ALWAYS_INLINE V select (M m, V ifSet, V otherwise) noexcept
    {
        // A blend where the target has one, three logic operations where not.
        return m ? ifSet : otherwise;
    }

    static SOLVAR_ALWAYS_INLINE M signBits() noexcept { return (M) all (-0.0); }
    static SOLVAR_ALWAYS_INLINE V abs (V x) noexcept { return (V) ((M) x & ~signBits()); }

    // fast_math::atanForSteadyInput for finite x, its branches as selects.
    static SOLVAR_ALWAYS_INLINE V atan (V x) noexcept
    {
        constexpr double sqrtThree = 1.7320508075688772;
        const auto a = abs (x);
        const M beyond5PiOver12 = a > all (3.7320508075688772), beyondPiOver4 = a > all (1.0),
                beyondPiOver12 = a > all (0.2679491924311227);

        const auto numerator = select (beyond5PiOver12, all (-1.0),
                                       select (beyondPiOver4, a - all (sqrtThree),
                                               select (beyondPiOver12, a * all (sqrtThree) - all (1.0), a)));
        const auto denominator = select (beyond5PiOver12, a,
                                         select (beyondPiOver4, all (1.0) + a * all (sqrtThree),
                                                 select (beyondPiOver12, a + all (sqrtThree), all (1.0))));
        const auto base = select (beyond5PiOver12, all (1.5707963267948966),
                                  select (beyondPiOver4, all (1.0471975511965976),
                                          select (beyondPiOver12, all (0.5235987755982988), all (0.0))));

        const auto u = numerator / denominator;
        const auto z = u * u;
        const auto series = all (1.0) - z * (all (1.0 / 3.0) - z * (all (1.0 / 5.0) - z * (all (1.0 / 7.0)
                              - z * (all (1.0 / 9.0) - z * (all (1.0 / 11.0) - z * (all (1.0 / 13.0)
                              - z * all (1.0 / 15.0)))))));
        const auto magnitude = (M) (base + u * series) & ~signBits();
        return (V) (magnitude | ((M) x & signBits()));
    }

    // computeReduction of one channel's lanes; notFinite collects the lanes
    // whose knee input std::atan would take.
    static SOLVAR_ALWAYS_INLINE V reduction (const Curve& curve, V envelopeDb, F inverseRatio, float grLimitDb, V& bent,
                                             M& notFinite) noexcept
    {
        auto o = envelopeDb;

        if (curve.kneeDb > 0.0f)
        {
            const auto x = o * all (curve.inverseKnee);
            notFinite |= ~(abs (x) <= all (std::numeric_limits<double>::max()));
            o = atan (x) * all ((double) 0.64f) * o;
        }

        if (curve.relax > 0.0f)
            o = fastTanh (all ((double) curve.relax) * o) * all (curve.inverseRelax);

        bent = o;

        const auto r = __builtin_convertvector (inverseRatio - 1.0f, V) * o;

        const auto over = r - all ((double) curve.limitKneeDb);
        const auto lowered = r - over * all (0.5);
        const auto floorDb = all (curve.limitFloorDb);
        // std::max (floorDb, lowered): lowered where floorDb < lowered.
        const auto limited = select (floorDb < lowered, lowered, floorDb);
        return grLimitDb < 30.0f ? select (over < all (0.0), limited, r) : r;
    }

    template <bool linked>
    static SOLVAR_ALWAYS_INLINE void reduceChunk (const std::array<Curve, 2>& curves, bool linkLimitOn,
                                                  const ChunkInputs& in, const ChunkOutputs& out, size_t n) noexcept
    {
        M notFinite {};
        M acting {};
        std::array<V, 2> bent {};
        size_t i = 0;

        for (; i + numLanes <= n; i += numLanes)
        {
            auto reduction1 = reduction (curves[0], load (in.envelopeDb[0] + i), loadFloats (in.inverseRatio[0] + i),
                                         in.grLimitDb[0], bent[0], notFinite);
            auto reduction2 = reduction1;

            if constexpr (! linked)
                reduction2 = reduction (curves[1], load (in.envelopeDb[1] + i), loadFloats (in.inverseRatio[1] + i),
                                        in.grLimitDb[1], bent[1], notFinite);

            if (linkLimitOn)
            {
                const auto limit = all ((double) in.linkLimitDb);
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

        M anyNotFinite = notFinite;
        for (int j = 1; j < numLanes; ++j)
            anyNotFinite[0] |= notFinite[j];

        if (anyNotFinite[0] != 0)
            return reduceSamples<linked> (curves, linkLimitOn, in, 0, n, out);

        if (i > 0)
        {
            out.bentOvershootDb[0] = bent[0][numLanes - 1];
            if constexpr (! linked)
                out.bentOvershootDb[1] = bent[1][numLanes - 1];
            if (linkLimitOn)
                out.linkLimitActing = acting[numLanes - 1] != 0;
        }

        reduceSamples<linked> (curves, linkLimitOn, in, i, n, out);
    }
};

template <bool linked>
[[gnu::noinline]] void reduceChunkBaseline (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                            const ChunkOutputs& out, size_t n) noexcept
{
    Lanes<2>::reduceChunk<linked> (curves, linkLimitOn, in, out, n);
}

#if SOLVAR_HAS_AVX2_PATHS
template <bool linked>
SOLVAR_AVX2_FLATTENED void reduceChunkAvx2 (const std::array<Curve, 2>& curves, bool linkLimitOn, const ChunkInputs& in,
                                            const ChunkOutputs& out, size_t n) noexcept
{
    Lanes<4>::reduceChunk<linked> (curves, linkLimitOn, in, out, n);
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
