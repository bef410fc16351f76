#pragma once

#include "engine/CpuDispatch.h"
#include "engine/DspHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The lanes' helpers take and return vectors, and are always inlined into
// the sample loop (or a test's wrapper) compiled for their instruction set:
// no call passes a vector with another target's conventions, which is all
// the compiler would warn about.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The end of the audio path, after the gains: the gain meters, then gain
// noise, makeup, mix, solo and mid/side decode. The meters carry a state from
// sample to sample; the rest carries none, so a run of samples with the same
// switches goes through in vectors, two samples per register in the baseline
// and four in the AVX2 version. Every lane does the operations of one sample
// in the order the sample-by-sample form does them, without fused
// multiply-adds, so all forms give the same bits.
namespace output_stage
{
// The switches of a run of samples.
struct Switches
{
    bool mix = false, solo1 = false, solo2 = false, midSide = false;
};

// What a run reads, per channel. While linked, both gains point at channel
// 1's; the makeup holds each sample's linear makeup gain.
struct Inputs
{
    std::array<const double*, 2> audio, gain;
    const std::array<double, 4>* noiseDraws; // the gain noises are draws 2 and 3
    std::array<const float*, 2> makeup;
    std::array<float, 2> wetWeight, dryWeight;
    double midSideGain;
};

// One sample at a time: the plain form, and the tails of the vector runs.
struct ScalarLanes
{
    using Doubles = double;
    static constexpr size_t width = 1;

    static double load (const double* p) noexcept { return *p; }
    static bool equal (const double* values, double x) noexcept { return *values == x; }
    static double broadcast (double x) noexcept { return x; }
    static double add (double a, double b) noexcept { return a + b; }
    static double sub (double a, double b) noexcept { return a - b; }
    static double mul (double a, double b) noexcept { return a * b; }

    static void gainDraws (const std::array<double, 4>* draws, double& first, double& second) noexcept
    {
        first = draws[0][2];
        second = draws[0][3];
    }

    // The product rounded to float, times the makeup in float, widened again.
    static double withMakeup (double x, const float* makeup) noexcept { return (double) ((float) x * *makeup); }

    static void store (float* p, double x) noexcept { *p = (float) x; }
};

// Two samples per register; SSE2 only, for the baseline.
struct Sse2Lanes
{
    using Doubles = __m128d;
    static constexpr size_t width = 2;

    static __m128d load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static __m128d broadcast (double x) noexcept { return _mm_set1_pd (x); }
    static __m128d add (__m128d a, __m128d b) noexcept { return _mm_add_pd (a, b); }
    static __m128d sub (__m128d a, __m128d b) noexcept { return _mm_sub_pd (a, b); }
    static __m128d mul (__m128d a, __m128d b) noexcept { return _mm_mul_pd (a, b); }

    static void gainDraws (const std::array<double, 4>* draws, __m128d& first, __m128d& second) noexcept
    {
        const auto a = _mm_loadu_pd (draws[0].data() + 2);
        const auto b = _mm_loadu_pd (draws[1].data() + 2);
        first = _mm_unpacklo_pd (a, b);
        second = _mm_unpackhi_pd (a, b);
    }

    static __m128d withMakeup (__m128d x, const float* makeup) noexcept
    {
        const auto gains = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (makeup)));
        return _mm_cvtps_pd (_mm_mul_ps (_mm_cvtpd_ps (x), gains));
    }

    static void store (float* p, __m128d x) noexcept
    {
        _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps (x)));
    }

    // Whether both values equal x.
    static bool equal (const double* values, double x) noexcept
    {
        return _mm_movemask_pd (_mm_cmpeq_pd (_mm_loadu_pd (values), _mm_set1_pd (x))) == 3;
    }
};

// Four samples per register, for the AVX2 version of the sample loop only.
// Written with the compiler's vector types rather than AVX intrinsics, so the
// helpers need no target of their own and can be always inlined: the loop
// templates that call them take no target either, and only the AVX2 loop
// they are inlined into gives them their instructions.
struct Avx2Lanes
{
    using Doubles = __m256d;
    static constexpr size_t width = 4;

    using Floats = float __attribute__ ((vector_size (16)));
    using UnalignedDoubles = double __attribute__ ((vector_size (32), aligned (1)));
    using UnalignedFloats = float __attribute__ ((vector_size (16), aligned (1)));
    using UnalignedPair = double __attribute__ ((vector_size (16), aligned (1)));

    SOLVAR_ALWAYS_INLINE static __m256d load (const double* p) noexcept { return *reinterpret_cast<const UnalignedDoubles*> (p); }
    SOLVAR_ALWAYS_INLINE static __m256d broadcast (double x) noexcept { return __m256d { x, x, x, x }; }
    SOLVAR_ALWAYS_INLINE static __m256d add (__m256d a, __m256d b) noexcept { return a + b; }
    SOLVAR_ALWAYS_INLINE static __m256d sub (__m256d a, __m256d b) noexcept { return a - b; }
    SOLVAR_ALWAYS_INLINE static __m256d mul (__m256d a, __m256d b) noexcept { return a * b; }

    SOLVAR_ALWAYS_INLINE static void gainDraws (const std::array<double, 4>* draws, __m256d& first, __m256d& second) noexcept
    {
        // Samples 0 and 2, then 1 and 3, so that the interleaves leave them in order.
        const auto pairAt = [draws] (int j) { return *reinterpret_cast<const UnalignedPair*> (draws[j].data() + 2); };
        const __m256d evens = __builtin_shufflevector (pairAt (0), pairAt (2), 0, 1, 2, 3);
        const __m256d odds = __builtin_shufflevector (pairAt (1), pairAt (3), 0, 1, 2, 3);
        first = __builtin_shufflevector (evens, odds, 0, 4, 2, 6);
        second = __builtin_shufflevector (evens, odds, 1, 5, 3, 7);
    }

    SOLVAR_ALWAYS_INLINE static __m256d withMakeup (__m256d x, const float* makeup) noexcept
    {
        const auto rounded = __builtin_convertvector (x, Floats) * *reinterpret_cast<const UnalignedFloats*> (makeup);
        return __builtin_convertvector (rounded, __m256d);
    }

    SOLVAR_ALWAYS_INLINE static void store (float* p, __m256d x) noexcept
    {
        *reinterpret_cast<UnalignedFloats*> (p) = __builtin_convertvector (x, Floats);
    }

    SOLVAR_ALWAYS_INLINE static bool equal (const double* values, double x) noexcept
    {
        const auto same = load (values) == broadcast (x);
        return (same[0] & same[1] & same[2] & same[3]) != 0;
    }
};

// Where the two channels go: each its own way (decoded from mid/side or
// not), or one of them to both sides.
enum class Routing
{
    stereo,
    midSide,
    solo1,
    solo1MidSide,
    solo2
};

inline Routing routingOf (const Switches& switches) noexcept
{
    if (switches.solo1)
        return switches.midSide ? Routing::solo1MidSide : Routing::solo1;

    if (switches.solo2)
        return Routing::solo2;

    return switches.midSide ? Routing::midSide : Routing::stereo;
}

// Lanes samples from i on. The switches are template arguments, so that a
// run's loop tests none of them.
template <typename Lanes, bool mix, Routing routing>
inline void processSamplesAt (const Inputs& in, float* left, float* right, size_t i) noexcept
{
    using L = Lanes;
    typename L::Doubles draw1, draw2;
    L::gainDraws (in.noiseDraws + i, draw1, draw2);

    // The gain noise, 3e-6 * n - 1.5e-6 per channel.
    const auto noiseScale = L::broadcast ((double) 3.0e-6f);
    const auto noiseOffset = L::broadcast ((double) 1.5e-6f);
    const auto gain1 = L::add (L::load (in.gain[0] + i), L::sub (L::mul (noiseScale, draw1), noiseOffset));
    const auto gain2 = L::add (L::load (in.gain[1] + i), L::sub (L::mul (noiseScale, draw2), noiseOffset));

    const auto x1 = L::load (in.audio[0] + i);
    const auto x2 = L::load (in.audio[1] + i);
    const auto wet1 = L::withMakeup (L::mul (x1, gain1), in.makeup[0] + i);
    const auto wet2 = L::withMakeup (L::mul (x2, gain2), in.makeup[1] + i);

    auto out1 = wet1;
    auto out2 = wet2;

    if constexpr (mix)
    {
        out1 = L::add (L::mul (wet1, L::broadcast ((double) in.wetWeight[0])),
                       L::mul (x1, L::broadcast ((double) in.dryWeight[0])));
        out2 = L::add (L::mul (wet2, L::broadcast ((double) in.wetWeight[1])),
                       L::mul (x2, L::broadcast ((double) in.dryWeight[1])));
    }

    const auto k = L::broadcast (in.midSideGain);
    typename L::Doubles outLeft, outRight;

    if constexpr (routing == Routing::solo1)
        outLeft = outRight = out1;
    else if constexpr (routing == Routing::solo1MidSide)
        outLeft = outRight = L::mul (k, out1);
    else if constexpr (routing == Routing::solo2)
        outLeft = outRight = out2;
    else if constexpr (routing == Routing::midSide)
    {
        outLeft = L::mul (L::add (out1, out2), k);
        outRight = L::mul (L::sub (out1, out2), k);
    }
    else
    {
        outLeft = out1;
        outRight = out2;
    }

    // Right first: with one channel, left and right are the same buffer, and left's output stays.
    L::store (right + i, outRight);
    L::store (left + i, outLeft);
}

// Whether all n values equal x.
template <typename Lanes>
inline bool allEqual (const double* values, size_t n, double x) noexcept
{
    size_t i = 0;

    for (; i + Lanes::width <= n; i += Lanes::width)
        if (! Lanes::equal (values + i, x))
            return false;

    for (; i < n; ++i)
        if (values[i] != x)
            return false;

    return true;
}

// Whether stepping the follower over the n gains (n > 0) leaves its state as
// it is: a meter at rest on a steady gain, its state at its rounding's fixed
// point just below the gain. When the first gain leaves the state where it
// stands, so does every gain equal to it, as equal gains have the same
// magnitude bit for bit. A zero state is left to the steps, as a step may
// change its sign.
template <typename Lanes>
inline bool restsOn (const PeakFollower& follower, const double* gains, size_t n) noexcept
{
    auto stepped = follower;
    stepped.processGradualRise (gains[0]);
    return follower.state != 0.0 && stepped.state == follower.state && allEqual<Lanes> (gains, n, gains[0]);
}

// Both gain meters over a chunk, stepped sample by sample beside the runs,
// so that their chains wait while the runs' vectors go on. While both rest,
// their steps are skipped.
struct Meters
{
    std::array<PeakFollower, 2> followers;
    std::array<const double*, 2> gains;
    bool stepping;

    void stepAt (size_t i) noexcept
    {
        if (stepping)
        {
            followers[0].processGradualRise (gains[0][i]);
            followers[1].processGradualRise (gains[1][i]);
        }
    }
};

template <typename Lanes>
inline Meters metersFor (const std::array<PeakFollower, 2>& followers, std::array<const double*, 2> gains,
                         size_t n) noexcept
{
    const auto resting = n == 0 || (restsOn<Lanes> (followers[0], gains[0], n) && restsOn<Lanes> (followers[1], gains[1], n));
    return { followers, gains, ! resting };
}

// Samples begin to end: in vectors, the tail one by one; the meters step beside them.
template <typename Lanes, bool mix, Routing routing>
inline void processRunAs (const Inputs& in, Meters& meters, float* left, float* right, size_t begin, size_t end) noexcept
{
    auto i = begin;

    for (; i + Lanes::width <= end; i += Lanes::width)
    {
        for (size_t j = 0; j < Lanes::width; ++j)
            meters.stepAt (i + j);

        processSamplesAt<Lanes, mix, routing> (in, left, right, i);
    }

    for (; i < end; ++i)
    {
        meters.stepAt (i);
        processSamplesAt<ScalarLanes, mix, routing> (in, left, right, i);
    }
}

template <typename Lanes, bool mix>
inline void processRunMixed (const Inputs& in, Routing routing, Meters& meters, float* left, float* right,
                             size_t begin, size_t end) noexcept
{
    switch (routing)
    {
        case Routing::stereo:       processRunAs<Lanes, mix, Routing::stereo> (in, meters, left, right, begin, end); break;
        case Routing::midSide:      processRunAs<Lanes, mix, Routing::midSide> (in, meters, left, right, begin, end); break;
        case Routing::solo1:        processRunAs<Lanes, mix, Routing::solo1> (in, meters, left, right, begin, end); break;
        case Routing::solo1MidSide: processRunAs<Lanes, mix, Routing::solo1MidSide> (in, meters, left, right, begin, end); break;
        case Routing::solo2:        processRunAs<Lanes, mix, Routing::solo2> (in, meters, left, right, begin, end); break;
    }
}

// Samples begin to end, all with the same switches.
template <typename Lanes>
inline void processRun (const Inputs& in, const Switches& switches, Meters& meters, float* left, float* right,
                        size_t begin, size_t end) noexcept
{
    if (switches.mix)
        processRunMixed<Lanes, true> (in, routingOf (switches), meters, left, right, begin, end);
    else
        processRunMixed<Lanes, false> (in, routingOf (switches), meters, left, right, begin, end);
}

// Whether the n flags are all the same (n > 0), eight at a time.
inline bool allFlagsEqual (const unsigned char* flags, size_t n) noexcept
{
    const auto first = flags[0];
    const auto eight = 0x0101010101010101ull * first;
    size_t i = 0;

    for (; i + 8 <= n; i += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, flags + i, sizeof (word));

        if (word != eight)
            return false;
    }

    for (; i < n; ++i)
        if (flags[i] != first)
            return false;

    return true;
}

// Each sample's makeup gain, as the gain's processSample applies it: the
// ramp's next value while it ramps (one times it is the value itself), else
// its target.
inline void fillMakeup (juce::dsp::Gain<float>& gain, float* makeup, size_t n) noexcept
{
    if (gain.isSmoothing())
        for (size_t i = 0; i < n; ++i)
            makeup[i] = gain.processSample (1.0f);
    else
        std::fill_n (makeup, n, gain.getGainLinear());
}

} // namespace output_stage
