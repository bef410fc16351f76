#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

// Faster forms of the level logarithms the engine takes for every sample.
namespace fast_math
{
// 20 log10 (2^exponent m) for m in [sqrt (1/2), sqrt (2)], by the series
// levelDb describes.
inline double levelDbOfSplit (int exponent, double m) noexcept
{
    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0
                          + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0))))));
    const auto lnM = 2.0 * t * series;

    constexpr double ln2 = 0.6931471805599453;
    constexpr double dbPerNeper = 8.685889638065037; // 20 / ln (10)
    return ((double) exponent * ln2 + lnM) * dbPerNeper;
}

// 20 log10 (x), the level of x in dB. For normal positive x: exponent split
// off, mantissa m in [sqrt (1/2), sqrt (2)), ln m = 2 atanh (t) with
// t = (m - 1) / (m + 1), |t| <= 0.1716, summed to the t^13 term. The first
// term left out is below 1.5e-12 of ln m, so the result is within 1e-10 dB
// of the exact level (and within a few units in the last place of
// 20 * std::log10 near 0 dB). Zero, negative, subnormal, infinite and NaN
// inputs take std::log10, so -inf, NaN and their consequences are unchanged.
inline double levelDb (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto biasedExponent = (int) (bits >> 52);

    // Sign bit set, or exponent all zeros (zero, subnormal) or all ones.
    if (biasedExponent == 0 || biasedExponent >= 0x7ff)
        return 20.0 * std::log10 (x);

    constexpr std::uint64_t mantissaMask = (1ull << 52) - 1;
    constexpr std::uint64_t sqrtTwoMantissa = 0x6a09e667f3bcdull; // mantissa bits of sqrt (2)
    const auto mantissa = bits & mantissaMask;
    const auto upperHalf = mantissa > sqrtTwoMantissa;
    const int exponent = biasedExponent - 1023 + (upperHalf ? 1 : 0);
    // m in [sqrt (1/2), sqrt (2)]: exponent field 1023, or 1022 for the upper half.
    const std::uint64_t mBits = mantissa | ((upperHalf ? 1022ull : 1023ull) << 52);
    double m;
    std::memcpy (&m, &mBits, sizeof (m));
    return levelDbOfSplit (exponent, m);
}

namespace detail
{
// The mantissa range [0.75, 1.5) of levelDbOfFloat in 128 buckets of 2^16
// float steps (1/256 wide below 1, 1/128 above): per bucket a reciprocal c
// of its centre, rounded to single precision, and -ln c. The two buckets
// that meet at 1 take c = 1, so values near 1 need no table term.
struct LogBuckets
{
    std::array<double, 128> reciprocal, minusLogReciprocal;
};

extern const LogBuckets logBuckets;
} // namespace detail

// The level of a single-precision x, for the release curve, whose chain
// from one sample to the next runs through it. x = 2^e m with m in
// [0.75, 1.5) (the exponent taken from the bits less those of 0.75, without
// a branch); m c - 1 = r is exact (24 by 24 significant bits) and at most
// 1/128 in size, so ln m = -ln c + ln (1 + r) with the series of ln (1 + r)
// to the r^6 term, in a short-latency order; the first term left out is
// below 2.5e-16. The result is within 3e-15 dB plus 5e-16 of itself of the
// exact level (a table read instead of levelDb's division and longer series);
// exactly 0 at 1. Zero, negative, subnormal, infinite and NaN inputs take
// std::log10 (a subnormal float is within 1e-10 dB of levelDb).
inline double levelDbOfFloat (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));

    // Below the smallest normal (wrapping round), or sign or exponent all ones.
    if (bits - 0x00800000u >= 0x7f000000u)
        return 20.0 * std::log10 ((double) x);

    constexpr std::uint32_t threeQuarters = 0x3f400000u;
    const auto exponent = (int) ((std::int32_t) (bits - threeQuarters) >> 23);
    const auto mBits = bits - ((std::uint32_t) exponent << 23);
    float m;
    std::memcpy (&m, &mBits, sizeof (m));
    const auto bucket = (mBits - threeQuarters) >> 16;

    const auto r = (double) m * detail::logBuckets.reciprocal[bucket] - 1.0;
    const auto r2 = r * r;
    const auto logOnePlusR = (r - r2 * 0.5) + r2 * r * ((1.0 / 3.0 - r * 0.25) + r2 * (0.2 - r * (1.0 / 6.0)));

    constexpr double ln2 = 0.6931471805599453;
    constexpr double dbPerNeper = 8.685889638065037; // 20 / ln (10)
    return ((double) exponent * ln2 + (detail::logBuckets.minusLogReciprocal[bucket] + logOnePlusR)) * dbPerNeper;
}
} // namespace fast_math

namespace fast_math
{
// A looser atan for the waveshaper's audio. |x| is folded by selects onto
// |u| <= tan (pi / 8) with one division (atan (a) = base + atan (u) for base
// 0, pi/4 or pi/2), then a polynomial of degree 6 in u^2 interpolates
// atan (u) / u at the Chebyshev points of [0, tan^2 (pi / 8)]. Within 1e-10
// of std::atan (the test checks it over the whole line); through the
// waveshaper's gain of about 4 that is below -180 dB of full scale. No test
// for finiteness: an infinite argument folds to pi / 2 - 0 and NaN passes
// through the selects and the division.
//
// Audio arguments nearly always lie in the unfolded range, which a branch
// takes straight to the polynomial in x itself: u = |x| there, and with the
// polynomial positive, base + u * p (base +0) with the sign of x is x * p,
// the same bits without the abs, the add and the sign copy on the
// waveshaper's feedback chain.
//
// The polynomial, atan (u) / u for |u| <= tan (pi / 8), is a template so that
// lanes of doubles (GCC vector types, such as __m128d) take it in the same
// order and get the same bits as a double.
template <typename Doubles>
inline Doubles atanForAudioSeries (Doubles u) noexcept
{
    const auto z = u * u;
    const auto z2 = z * z;
    const auto z4 = z2 * z2;
    return (0.9999999999783988 - z * 0.33333332097609175) + z2 * (0.19999883856536135 - z * 0.14281588772385556)
           + z4 * ((0.11040489225643989 - z * 0.08456192886253491) + z2 * 0.047073481541704675);
}

// The end of the unfolded range, tan (pi / 8).
inline constexpr double atanForAudioUnfolded = 0.41421356237309503;

inline double atanForAudio (double x) noexcept
{
    const auto a = std::abs (x);

    if (a <= atanForAudioUnfolded)
        return x * atanForAudioSeries (x);

    const auto beyondThreePiOver8 = a > 2.414213562373095;
    const auto numerator = beyondThreePiOver8 ? -1.0 : a - 1.0;
    const auto denominator = beyondThreePiOver8 ? a : a + 1.0;
    const auto base = beyondThreePiOver8 ? 1.5707963267948966 : 0.7853981633974483;
    const auto u = numerator / denominator;
    return std::copysign (base + u * atanForAudioSeries (u), x);
}

// A coarser atan for an argument that moves slowly from sample to sample,
// as the knee's does with the envelope. |x| is folded onto |u| <= tan (pi / 12)
// with one division (atan (a) = base + atan (u) for base 0, pi/6, pi/3 or
// pi/2), picked by branches, which then predict well, so only the chosen one
// is computed; the series
// in Horner's order and only to the u^15 term. The first term left out,
// u^17 / 17, is below 1.1e-11 for |u| <= tan (pi / 12), so the result is
// within 1.2e-11 of std::atan; in the knee that is under 1e-8 dB even at a
// 1000 dB overshoot. Non-finite inputs take std::atan.
inline double atanForSteadyInput (double x) noexcept
{
    if (! std::isfinite (x))
        return std::atan (x);

    constexpr double sqrtThree = 1.7320508075688772;
    const auto a = std::abs (x);
    double u, base;

    if (a > 3.7320508075688772) // tan (5 pi / 12)
    {
        u = -1.0 / a;
        base = 1.5707963267948966;
    }
    else if (a > 1.0)
    {
        u = (a - sqrtThree) / (1.0 + a * sqrtThree);
        base = 1.0471975511965976;
    }
    else if (a > 0.2679491924311227) // tan (pi / 12)
    {
        u = (a * sqrtThree - 1.0) / (a + sqrtThree);
        base = 0.5235987755982988;
    }
    else
    {
        u = a;
        base = 0.0;
    }

    const auto z = u * u;
    const auto series = 1.0 - z * (1.0 / 3.0 - z * (1.0 / 5.0 - z * (1.0 / 7.0 - z * (1.0 / 9.0 - z * (1.0 / 11.0
                          - z * (1.0 / 13.0 - z * (1.0 / 15.0)))))));
    return std::copysign (base + u * series, x);
}
} // namespace fast_math

// Two values at once in SSE2 lanes, for passes over a chunk of samples that
// carry no state from one sample to the next.
namespace fast_math
{
// A constant in both lanes, read whole from 16 bytes. GCC builds each
// _mm_set1_pd constant from 8 bytes with a second instruction, and inside a
// busy loop it does so again on every pass.
struct alignas (16) LaneConstant
{
    double lanes[2];

    constexpr LaneConstant (double value) noexcept : lanes { value, value } {}
    operator __m128d() const noexcept { return _mm_load_pd (lanes); }
};

// a * b + c.
inline __m128d multiplyAdd (__m128d a, __m128d b, __m128d c) noexcept { return _mm_add_pd (_mm_mul_pd (a, b), c); }

// A polynomial in x by Horner's rule, from its highest coefficient down to
// its constant term.
template <typename... Lower>
inline __m128d horner (__m128d x, __m128d highest, __m128d next, Lower... lower) noexcept
{
    const auto sum = multiplyAdd (x, highest, next);

    if constexpr (sizeof... (lower) == 0)
        return sum;
    else
        return horner (x, sum, lower...);
}

// e^x in both lanes. x = n ln 2 + r with n whole and |r| <= ln (2) / 2 (ln 2
// in two parts, so n ln 2 is exact), e^r by its Taylor series to the r^12
// term (the first term left out is below 3.5e-16 of e^r), and 2^n put
// together in the exponent bits. The result is within 1e-15 of std::exp
// relative to its value. Out of range as std::exp: +inf above 709.78, NaN
// stays NaN; below e^-708 (a gain of -6149 dB) the result is 0 where
// std::exp goes on into subnormals, which the engine flushes to zero anyway.
inline __m128d exp (__m128d x) noexcept
{
    // Beyond these n leaves the exponent's range; 710 still overflows to inf below.
    static constexpr LaneConstant lowest { -708.0 }, highest { 710.0 }, log2e { 1.4426950408889634 };
    // Adding 1.5 * 2^52 rounds to the whole n, which lands in the low mantissa bits.
    static constexpr LaneConstant shifter { 6755399441055744.0 };
    // ln 2 in two parts; the high part's low 32 bits are zero, so n times it is exact.
    static constexpr LaneConstant ln2High { 6.93147180369123816490e-01 }, ln2Low { 1.90821492927058770002e-10 };
    // Twice the Taylor coefficients 1 / k!.
    static constexpr LaneConstant c0 { 2.0 }, c1 { 2.0 }, c2 { 2.0 / 2.0 }, c3 { 2.0 / 6.0 }, c4 { 2.0 / 24.0 },
        c5 { 2.0 / 120.0 }, c6 { 2.0 / 720.0 }, c7 { 2.0 / 5040.0 }, c8 { 2.0 / 40320.0 }, c9 { 2.0 / 362880.0 },
        c10 { 2.0 / 3628800.0 }, c11 { 2.0 / 39916800.0 }, c12 { 2.0 / 479001600.0 };

    const auto clamped = _mm_min_pd (_mm_max_pd (x, lowest), highest); // NaN becomes -708 here
    const auto shifted = _mm_add_pd (_mm_mul_pd (clamped, log2e), shifter);
    const auto n = _mm_sub_pd (shifted, shifter);
    const auto r = _mm_sub_pd (_mm_sub_pd (clamped, _mm_mul_pd (n, ln2High)), _mm_mul_pd (n, ln2Low));

    // 2 e^r, so that 2^(n - 1) keeps n = 1024 in range (doubling each
    // coefficient is exact). Even and odd terms as two chains in r^2, for the latency.
    const auto r2 = _mm_mul_pd (r, r);
    const auto even = horner (r2, c12, c10, c8, c6, c4, c2, c0);
    const auto odd = horner (r2, c11, c9, c7, c5, c3, c1);
    const auto twiceExpR = multiplyAdd (r, odd, even);

    // n sits in the low bits of shifted as 2^51 + n; its low 12 bits plus 1022, moved up, are 2^(n - 1).
    const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (shifted),
                                                                         _mm_set_epi32 (0, 1022, 0, 1022)), 52));
    const auto result = _mm_andnot_pd (_mm_cmplt_pd (x, lowest), _mm_mul_pd (twiceExpR, scale));
    const auto isNaN = _mm_cmpunord_pd (x, x);
    return _mm_or_pd (_mm_and_pd (isNaN, x), _mm_andnot_pd (isNaN, result));
}

inline double exp (double x) noexcept { return _mm_cvtsd_f64 (exp (_mm_set_sd (x))); }

// levelsDb[i] = levelDb (scale * values[i]) for i < n (scale 1 is exact),
// to about single precision: within 2e-6 dB of the exact level, at any
// level. The detector's levels go on into the envelope, which passes an
// error on at its size, and into the gain, where 1e-3 dB is audible at the
// earliest. The exponent is taken from the double's bits; the mantissa, in
// [sqrt (1/2), sqrt (2)], is rounded to a float (5e-7 dB) and its level
// taken in float lanes, four or eight at a time (1e-6 dB), then added to
// the exponent's in double. Exactly 0 at 1. Zero, negative, subnormal,
// infinite and NaN inputs take levelDb, so -inf, NaN and their consequences
// stay as they were.
void levelsDb (const double* values, double scale, double* levelsDb, size_t n) noexcept;

// The detector's levels of a chunk in one pass: levelsDb (sums, 1, sumsDb, n)
// and, with peaks given (not null), levelsDb (peaks, peakScale, peaksDb, n)
// and crestsDb[i] = peaksDb[i] - the level of rmsMaxima[i] (scale 1). The
// same values as those calls and the subtraction; one setup, and the RMS
// maxima's levels never leave the registers.
void detectorLevelsDb (const double* sums, const double* peaks, const double* rmsMaxima, double peakScale,
                       double* sumsDb, double* peaksDb, double* crestsDb, size_t n) noexcept;

// results[i] = exp (values[i] * factor1 * factor2) for i < n, multiplied in that order.
void exp (const double* values, double factor1, double factor2, double* results, size_t n) noexcept;

// results[i] = e^(values[i] * factor) for i < n, for the poles of one-pole
// filters: where the exponent lies in [-0.75, 0] (frequencies up to 0.12 of
// the rate) by a polynomial without range reduction, within 3.5e-16 of the
// exact value relative to it; elsewhere, and for bad input, as exp above.
void expNearZero (const double* values, double factor, double* results, size_t n) noexcept;

// The same for the gains that multiply the audio (single precision), to about
// single precision: within 3e-7 of the exact value relative to it (3e-6 dB)
// wherever that is a normal double. x / ln 2 = n + f in double, with the
// factors multiplied first; 2^f by a polynomial in float lanes; 2^n put
// together in double. Out of range as exp: +inf above 709.78, 0 below -708
// (from -708.01 on), NaN stays NaN.
void expForGains (const double* values, double factor1, double factor2, double* results, size_t n) noexcept;
} // namespace fast_math
