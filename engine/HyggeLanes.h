#pragma once

// Vectors of four or eight floats for the Hygge convolution's loops, which
// are written once as templates over the vector type. For its .cpp files
// only.
//
// The eight-lane vectors are used through plain vector arithmetic, not
// intrinsics, so the templates compile in any function; they become AVX code
// when inlined into the functions compiled for AVX2, the only callers of the
// eight-lane versions. Both widths do the same operations per lane in the
// same order, and the AVX2 target has no fused multiply-add, so they give the
// same bits.

#include "engine/CpuDispatch.h"

#include <immintrin.h>

// Every helper taking eight-lane vectors is inlined: no call passes them, so
// the warning about how calls would pass them does not apply.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace hygge_lanes
{
struct FourLanes
{
    using Vector = __m128;
    static constexpr int width = 4;

    static SOLVAR_ALWAYS_INLINE Vector load (const float* p) noexcept { return _mm_load_ps (p); }
    static SOLVAR_ALWAYS_INLINE Vector loadUnaligned (const float* p) noexcept { return _mm_loadu_ps (p); }
    static SOLVAR_ALWAYS_INLINE void store (float* p, Vector v) noexcept { _mm_store_ps (p, v); }
    static SOLVAR_ALWAYS_INLINE void storeUnaligned (float* p, Vector v) noexcept { _mm_storeu_ps (p, v); }
};

struct EightLanes
{
    using Vector = __m256;
    static constexpr int width = 8;

    static SOLVAR_ALWAYS_INLINE Vector load (const float* p) noexcept { return loadUnaligned (p); }
    static SOLVAR_ALWAYS_INLINE Vector loadUnaligned (const float* p) noexcept { return *reinterpret_cast<const __m256_u*> (p); }
    static SOLVAR_ALWAYS_INLINE void store (float* p, Vector v) noexcept { storeUnaligned (p, v); }
    static SOLVAR_ALWAYS_INLINE void storeUnaligned (float* p, Vector v) noexcept { *reinterpret_cast<__m256_u*> (p) = v; }
};

// The four-lane halves of an eight-lane vector, and back.
SOLVAR_ALWAYS_INLINE __m128 lowHalf (__m256 v) noexcept { return __builtin_shufflevector (v, v, 0, 1, 2, 3); }
SOLVAR_ALWAYS_INLINE __m128 highHalf (__m256 v) noexcept { return __builtin_shufflevector (v, v, 4, 5, 6, 7); }
SOLVAR_ALWAYS_INLINE __m256 joinHalves (__m128 low, __m128 high) noexcept { return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7); }

// Complex values, one per lane.
template <class Lanes>
struct Complex
{
    typename Lanes::Vector re, im;
};

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> load (const float* re, const float* im, int i) noexcept
{
    return { Lanes::load (re + i), Lanes::load (im + i) };
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE void store (float* re, float* im, int i, Complex<Lanes> v) noexcept
{
    Lanes::store (re + i, v.re);
    Lanes::store (im + i, v.im);
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> operator+ (Complex<Lanes> a, Complex<Lanes> b) noexcept
{
    return { a.re + b.re, a.im + b.im };
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> operator- (Complex<Lanes> a, Complex<Lanes> b) noexcept
{
    return { a.re - b.re, a.im - b.im };
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> multiply (Complex<Lanes> a, Complex<Lanes> w) noexcept
{
    return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> multiplyConjugate (Complex<Lanes> a, Complex<Lanes> w) noexcept
{
    return { a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im };
}

// As 0 - x, which gives +0 for +0 where -x would give -0.
template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> timesMinusI (Complex<Lanes> a) noexcept
{
    return { a.im, typename Lanes::Vector {} - a.re };
}

template <class Lanes>
SOLVAR_ALWAYS_INLINE Complex<Lanes> timesI (Complex<Lanes> a) noexcept
{
    return { typename Lanes::Vector {} - a.im, a.re };
}

// Four rows of four into columns (in each half of an eight-lane vector).
SOLVAR_ALWAYS_INLINE void transpose (__m128& r0, __m128& r1, __m128& r2, __m128& r3) noexcept
{
    _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
}

SOLVAR_ALWAYS_INLINE void transpose (__m256& r0, __m256& r1, __m256& r2, __m256& r3) noexcept
{
    const auto t0 = __builtin_shufflevector (r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const auto t1 = __builtin_shufflevector (r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const auto t2 = __builtin_shufflevector (r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    const auto t3 = __builtin_shufflevector (r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    r0 = __builtin_shufflevector (t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    r1 = __builtin_shufflevector (t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    r2 = __builtin_shufflevector (t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    r3 = __builtin_shufflevector (t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}
} // namespace hygge_lanes
