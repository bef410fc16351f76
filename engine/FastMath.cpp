#include "engine/FastMath.h"

#include "engine/CpuDispatch.h"

#include <algorithm>

#if SOLVAR_HAS_AVX2_PATHS
 #include <immintrin.h>
#endif

// The chunk passes stay out of line: on their own the loops keep their
// constants in registers, and the sample loop's register use is left as it was.
// On AVX2 machines they run twice as many values at a time, with the same
// operations per lane in the same order as the baseline forms, so the values
// are the same.

namespace fast_math
{
namespace detail
{
static LogBuckets makeLogBuckets() noexcept
{
    LogBuckets buckets;

    for (std::uint32_t i = 0; i < 128; ++i)
    {
        const auto lowBits = 0x3f400000u + (i << 16), highBits = lowBits + (1u << 16);
        float low, high;
        std::memcpy (&low, &lowBits, sizeof (low));
        std::memcpy (&high, &highBits, sizeof (high));

        const auto reciprocal = (i == 63 || i == 64) ? 1.0 : (double) (float) (2.0 / ((double) low + (double) high));
        buckets.reciprocal[i] = reciprocal;
        buckets.minusLogReciprocal[i] = -std::log (reciprocal);
    }

    return buckets;
}

const LogBuckets logBuckets = makeLogBuckets();
} // namespace detail

namespace
{
// Whether levelDb takes its series for x: not zero, subnormal, infinite, NaN or negative.
bool isPositiveNormal (double x) noexcept
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits >> 52) - 1 < 0x7fe;
}

// The lanes of the fast level forms that were not positive normal numbers
// are done again by levelDb. They are rare, so the loops stay free of calls.
void redoOutsideNormals (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
        if (const auto x = scale * values[i]; ! isPositiveNormal (x))
            levelsDb[i] = levelDb (x);
}

// The same for the crests: a peak or RMS maximum that is not a positive
// normal number takes levelDb, the other of the pair the chunk form of one
// value (levelOfOne), which gives what its lane gave.
template <typename LevelOfOne>
void redoCrestsOutsideNormals (const double* peaks, const double* rmsMaxima, double peakScale, double* peaksDb,
                               double* crestsDb, size_t n, LevelOfOne levelOfOne) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const auto peak = peakScale * peaks[i], rms = rmsMaxima[i];
        const auto peakOutside = ! isPositiveNormal (peak), rmsOutside = ! isPositiveNormal (rms);

        if (peakOutside || rmsOutside)
        {
            const auto peakDb = peakOutside ? levelDb (peak) : peaksDb[i];
            peaksDb[i] = peakDb;
            crestsDb[i] = peakDb - (rmsOutside ? levelDb (rms) : levelOfOne (rms));
        }
    }
}

// The single-precision polynomials of the fast chunk forms, highest
// coefficient first: Chebyshev fits within 2e-9 of their functions relative
// to them, well below a float's rounding. The level's is
// 20 log10 (m) = t P (t^2) with t = (m - 1) / (m + 1) and P near
// (40 / ln (10)) atanh (t) / t on |t| <= 3 - 2 sqrt (2); the exponential's is
// 2^(f + 1) on |f| <= 1/2.
constexpr float logCoefficients[] = { 2.5992116928100586f, 3.4721710681915283f, 5.7906060218811035f, 17.37177848815918f };
constexpr double dbPerOctave = 6.020599913279624; // 20 log10 (2)
constexpr float expCoefficients[] = { 0.00030922936275601387f, 0.002680090954527259f, 0.019236113876104355f,
                                      0.11100654304027557f, 0.4804530143737793f, 1.3862943649291992f, 2.0f };
constexpr float sqrtTwoFloat = 1.41421354f;

// The polynomials are summed in pairs of terms (Estrin's scheme): the
// chains are short, and the loops over a chunk are only a few steps long.
inline __m128 all4 (float value) noexcept { return _mm_set1_ps (value); }

// a x + b
inline __m128 linear4 (__m128 x, float a, float b) noexcept { return _mm_add_ps (_mm_mul_ps (x, all4 (a)), all4 (b)); }

inline __m128 logSeries4 (__m128 z) noexcept
{
    const auto& c = logCoefficients;
    return _mm_add_ps (linear4 (z, c[2], c[3]), _mm_mul_ps (_mm_mul_ps (z, z), linear4 (z, c[0], c[1])));
}

inline __m128 twicePowerOfTwo4 (__m128 f) noexcept
{
    const auto& c = expCoefficients;
    const auto f2 = _mm_mul_ps (f, f);
    const auto upper = _mm_add_ps (linear4 (f, c[1], c[2]), _mm_mul_ps (f2, all4 (c[0])));
    const auto lower = _mm_add_ps (linear4 (f, c[5], c[6]), _mm_mul_ps (f2, linear4 (f, c[3], c[4])));
    return _mm_add_ps (lower, _mm_mul_ps (_mm_mul_ps (f2, f2), upper));
}

struct FourLevels
{
    __m128d low, high;
};

// levelDb of values[0..3] times scale; the lanes that are not positive
// normal numbers are set in outsideNormals.
inline FourLevels levelsDbOfFour (const double* values, __m128d scales, __m128i& outsideNormals) noexcept
{
    const auto low = _mm_mul_pd (scales, _mm_loadu_pd (values));
    const auto high = _mm_mul_pd (scales, _mm_loadu_pd (values + 2));

    // The upper 32 bits of each: sign, exponent and the top of the mantissa.
    const auto upperWords = _mm_castps_si128 (_mm_shuffle_ps (_mm_castpd_ps (low), _mm_castpd_ps (high), _MM_SHUFFLE (3, 1, 3, 1)));
    outsideNormals = _mm_or_si128 (outsideNormals, _mm_or_si128 (_mm_cmplt_epi32 (upperWords, _mm_set1_epi32 (0x00100000)),
                                                                 _mm_cmpgt_epi32 (upperWords, _mm_set1_epi32 (0x7fefffff))));

    // The mantissa as a double in [1, 2), rounded to a float (which may make
    // it 2), halved when above sqrt (2).
    const auto mantissaMask = _mm_castsi128_pd (_mm_set1_epi64x (0x000fffffffffffff));
    const auto oneAbove = [&] (__m128d x) { return _mm_cvtpd_ps (_mm_or_pd (_mm_and_pd (x, mantissaMask), _mm_set1_pd (1.0))); };
    const auto mOfOne = _mm_movelh_ps (oneAbove (low), oneAbove (high));
    const auto upperHalf = _mm_cmpgt_ps (mOfOne, all4 (sqrtTwoFloat));
    const auto m = _mm_sub_ps (mOfOne, _mm_and_ps (upperHalf, _mm_mul_ps (mOfOne, all4 (0.5f))));
    const auto exponent = _mm_sub_epi32 (_mm_sub_epi32 (_mm_srli_epi32 (upperWords, 20), _mm_set1_epi32 (1023)),
                                         _mm_castps_si128 (upperHalf));

    const auto t = _mm_div_ps (_mm_sub_ps (m, all4 (1.0f)), _mm_add_ps (m, all4 (1.0f)));
    const auto mantissaDb = _mm_mul_ps (t, logSeries4 (_mm_mul_ps (t, t)));

    const auto inDb = [] (__m128i e, __m128 ofMantissa)
    {
        return _mm_add_pd (_mm_mul_pd (_mm_cvtepi32_pd (e), _mm_set1_pd (dbPerOctave)), _mm_cvtps_pd (ofMantissa));
    };
    return { inDb (exponent, mantissaDb), inDb (_mm_unpackhi_epi64 (exponent, exponent), _mm_movehl_ps (mantissaDb, mantissaDb)) };
}

inline void levelsDbOfFour (const double* values, __m128d scales, double* levelsDb, __m128i& outsideNormals) noexcept
{
    const auto levels = levelsDbOfFour (values, scales, outsideNormals);
    _mm_storeu_pd (levelsDb, levels.low);
    _mm_storeu_pd (levelsDb + 2, levels.high);
}

// The peaks' levels times peakScale, and the crests: the peaks' levels less
// the RMS maxima's (scale 1), four at a time.
inline void crestsDbOfFour (const double* peaks, const double* rmsMaxima, __m128d peakScales, double* peaksDb,
                            double* crestsDb, __m128i& outsideNormals) noexcept
{
    const auto peakLevels = levelsDbOfFour (peaks, peakScales, outsideNormals);
    const auto rmsLevels = levelsDbOfFour (rmsMaxima, _mm_set1_pd (1.0), outsideNormals);
    _mm_storeu_pd (peaksDb, peakLevels.low);
    _mm_storeu_pd (peaksDb + 2, peakLevels.high);
    _mm_storeu_pd (crestsDb, _mm_sub_pd (peakLevels.low, rmsLevels.low));
    _mm_storeu_pd (crestsDb + 2, _mm_sub_pd (peakLevels.high, rmsLevels.high));
}

// The gains' exponents y = x / ln 2 are clamped to where 2^(n - 1) is a
// normal double: the last finite results and, below the lowest, where the
// result is 0 (x = -708). NaN passes through the clamp (the second operand
// of a comparison that fails) and through everything after it.
constexpr double lowestExponent = -1021.429, highestExponent = 1024.3;

inline __m128d clampExponent (__m128d y) noexcept
{
    return _mm_min_pd (_mm_set1_pd (highestExponent), _mm_max_pd (_mm_set1_pd (lowestExponent), y));
}

// n = round (y) and f = y - n, exact; shifted holds n in its low bits.
inline __m128d splitExponent (__m128d y, __m128d& shifted) noexcept
{
    const auto shifter = _mm_set1_pd (6755399441055744.0);
    shifted = _mm_add_pd (y, shifter);
    return _mm_sub_pd (y, _mm_sub_pd (shifted, shifter));
}

// 2^(f + 1) times 2^(n - 1), and 0 below the lowest exponent.
inline __m128d powerOfTwoOfSplit (__m128d y, __m128d twicePowerOfF, __m128d shifted) noexcept
{
    const auto scale = _mm_castsi128_pd (_mm_slli_epi64 (_mm_add_epi64 (_mm_castpd_si128 (shifted), _mm_set1_epi64x (1022)), 52));
    return _mm_andnot_pd (_mm_cmplt_pd (y, _mm_set1_pd (lowestExponent)), _mm_mul_pd (twicePowerOfF, scale));
}

inline void expForGainsOfFour (const double* values, __m128d toExponents, double* results) noexcept
{
    const auto low = _mm_mul_pd (_mm_loadu_pd (values), toExponents);
    const auto high = _mm_mul_pd (_mm_loadu_pd (values + 2), toExponents);

    __m128d shiftedLow, shiftedHigh;
    const auto fLow = splitExponent (clampExponent (low), shiftedLow);
    const auto fHigh = splitExponent (clampExponent (high), shiftedHigh);
    const auto twicePowerOfF = twicePowerOfTwo4 (_mm_movelh_ps (_mm_cvtpd_ps (fLow), _mm_cvtpd_ps (fHigh)));

    _mm_storeu_pd (results, powerOfTwoOfSplit (low, _mm_cvtps_pd (twicePowerOfF), shiftedLow));
    _mm_storeu_pd (results + 2, powerOfTwoOfSplit (high, _mm_cvtps_pd (_mm_movehl_ps (twicePowerOfF, twicePowerOfF)), shiftedHigh));
}

// The factors and 1 / ln 2 in one, for e^x = 2^(x / ln 2).
inline double exponentFactor (double factor1, double factor2) noexcept { return factor1 * factor2 * 1.4426950408889634; }

// The baseline versions stay functions of their own: inlined into the
// dispatch, they would share its registers. The last n % 4 values go
// through the same four lanes, padded with ones.
[[gnu::noinline]] void levelsDbBaseline (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    const auto scales = _mm_set1_pd (scale);
    auto outsideNormals = _mm_setzero_si128();
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        levelsDbOfFour (values + i, scales, levelsDb + i, outsideNormals);

    if (i < n)
    {
        double in[4] = { 1.0, 1.0, 1.0, 1.0 }, out[4];
        std::copy (values + i, values + n, in);
        levelsDbOfFour (in, scales, out, outsideNormals);
        std::copy (out, out + (n - i), levelsDb + i);
    }

    if (_mm_movemask_epi8 (outsideNormals) != 0)
        redoOutsideNormals (values, scale, levelsDb, n);
}

[[gnu::noinline]] void detectorLevelsDbBaseline (const double* sums, const double* peaks, const double* rmsMaxima, double peakScale,
                                                 double* sumsDb, double* peaksDb, double* crestsDb, size_t n) noexcept
{
    levelsDbBaseline (sums, 1.0, sumsDb, n);

    if (peaks == nullptr)
        return;

    const auto peakScales = _mm_set1_pd (peakScale);
    auto outsideNormals = _mm_setzero_si128();
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        crestsDbOfFour (peaks + i, rmsMaxima + i, peakScales, peaksDb + i, crestsDb + i, outsideNormals);

    if (i < n)
    {
        double peaksIn[4] = { 1.0, 1.0, 1.0, 1.0 }, rmsIn[4] = { 1.0, 1.0, 1.0, 1.0 }, peaksOut[4], crestsOut[4];
        std::copy (peaks + i, peaks + n, peaksIn);
        std::copy (rmsMaxima + i, rmsMaxima + n, rmsIn);
        crestsDbOfFour (peaksIn, rmsIn, peakScales, peaksOut, crestsOut, outsideNormals);
        std::copy (peaksOut, peaksOut + (n - i), peaksDb + i);
        std::copy (crestsOut, crestsOut + (n - i), crestsDb + i);
    }

    if (_mm_movemask_epi8 (outsideNormals) != 0)
        redoCrestsOutsideNormals (peaks, rmsMaxima, peakScale, peaksDb, crestsDb, n, [] (double x)
        {
            double level;
            levelsDbBaseline (&x, 1.0, &level, 1);
            return level;
        });
}

[[gnu::noinline]] void expForGainsBaseline (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
    const auto toExponents = _mm_set1_pd (exponentFactor (factor1, factor2));
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        expForGainsOfFour (values + i, toExponents, results + i);

    if (i < n)
    {
        double in[4] = { 0.0, 0.0, 0.0, 0.0 }, out[4];
        std::copy (values + i, values + n, in);
        expForGainsOfFour (in, toExponents, out);
        std::copy (out, out + (n - i), results + i);
    }
}

[[gnu::noinline]] void expBaseline (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
    const auto factors1 = _mm_set1_pd (factor1);
    const auto factors2 = _mm_set1_pd (factor2);
    size_t i = 0;

    for (; i + 1 < n; i += 2)
        _mm_storeu_pd (results + i, exp (_mm_mul_pd (_mm_mul_pd (_mm_loadu_pd (values + i), factors1), factors2)));

    if (i < n)
        results[i] = exp (values[i] * factor1 * factor2);
}

// e^x for the exponents of one-pole filters' poles, x in [-0.75, 0]: with
// t = x + 0.375 in [-0.375, 0.375], e^-0.375 e^t by a polynomial of degree 11
// in t (a Chebyshev fit, within 1.2e-17 of it), taken as a0 + t P (t) with P
// in Estrin's scheme, so that its chain is short and its error small: within
// 3.5e-16 of the exact value relative to it. No range reduction, no scaling.
constexpr double nearZeroCentre = 0.375;
constexpr double nearZeroCoefficients[] = { 0.6872892787909722,     0.6872892787909722,     0.3436446393954889,
                                            0.11454821313182892,    0.02863705328272651,    0.005727410656573697,
                                            0.0009545684497629547,  0.00013636692093316666, 1.7045769101766208e-05,
                                            1.8939776267874683e-06, 1.9000470019591532e-07, 1.7264667238013326e-08 };

inline __m128d expNearZeroPolynomial (__m128d t) noexcept
{
    const auto& a = nearZeroCoefficients;
    static constexpr LaneConstant a0 { a[0] }, a1 { a[1] }, a2 { a[2] }, a3 { a[3] }, a4 { a[4] }, a5 { a[5] }, a6 { a[6] },
        a7 { a[7] }, a8 { a[8] }, a9 { a[9] }, a10 { a[10] }, a11 { a[11] };

    const auto t2 = _mm_mul_pd (t, t);
    const auto t4 = _mm_mul_pd (t2, t2);
    const auto t8 = _mm_mul_pd (t4, t4);
    const auto q0 = multiplyAdd (a2, t, a1), q1 = multiplyAdd (a4, t, a3), q2 = multiplyAdd (a6, t, a5),
               q3 = multiplyAdd (a8, t, a7), q4 = multiplyAdd (a10, t, a9);
    const auto r0 = multiplyAdd (q1, t2, q0), r1 = multiplyAdd (q3, t2, q2), r2 = multiplyAdd (a11, t2, q4);
    const auto p = multiplyAdd (r2, t8, multiplyAdd (r1, t4, r0));
    return multiplyAdd (t, p, a0);
}

// The polynomial where x lies in its range; elsewhere (NaN too) exp, lane by
// lane, so that each lane's result depends on its own x only.
inline __m128d expNearZero (__m128d x) noexcept
{
    static constexpr LaneConstant centre { nearZeroCentre }, signBit { -0.0 };
    const auto t = _mm_add_pd (x, centre);
    const auto inRange = _mm_cmple_pd (_mm_andnot_pd (signBit, t), centre);
    const auto nearZero = expNearZeroPolynomial (t);

    if (_mm_movemask_pd (inRange) == 0b11)
        return nearZero;

    return _mm_or_pd (_mm_and_pd (inRange, nearZero), _mm_andnot_pd (inRange, exp (x)));
}

// The last value goes through the pair form on its own, as its lane would.
inline void expNearZeroOfPairs (const double* values, double factor, double* results, size_t n) noexcept
{
    const auto factors = _mm_set1_pd (factor);
    size_t i = 0;

    for (; i + 1 < n; i += 2)
        _mm_storeu_pd (results + i, expNearZero (_mm_mul_pd (_mm_loadu_pd (values + i), factors)));

    if (i < n)
        results[i] = _mm_cvtsd_f64 (expNearZero (_mm_set_sd (values[i] * factor)));
}

[[gnu::noinline]] void expNearZeroBaseline (const double* values, double factor, double* results, size_t n) noexcept
{
    expNearZeroOfPairs (values, factor, results, n);
}

#if SOLVAR_HAS_AVX2_PATHS
// The forms above in wider lanes: the same operations on each value in the
// same order. The comparisons take the predicates of the SSE2 comparisons
// they stand for.
namespace avx2
{
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d all (double value) noexcept { return _mm256_set1_pd (value); }
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256 all8 (float value) noexcept { return _mm256_set1_ps (value); }

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d multiplyAdd (__m256d a, __m256d b, __m256d c) noexcept
{
    return _mm256_add_pd (_mm256_mul_pd (a, b), c);
}

template <typename... Lower>
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d horner (__m256d x, __m256d highest, __m256d next, Lower... lower) noexcept
{
    const auto sum = multiplyAdd (x, highest, next);

    if constexpr (sizeof... (lower) == 0)
        return sum;
    else
        return horner (x, sum, lower...);
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256 linear8 (__m256 x, float a, float b) noexcept
{
    return _mm256_add_ps (_mm256_mul_ps (x, all8 (a)), all8 (b));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256 logSeries8 (__m256 z) noexcept
{
    const auto& c = logCoefficients;
    return _mm256_add_ps (linear8 (z, c[2], c[3]), _mm256_mul_ps (_mm256_mul_ps (z, z), linear8 (z, c[0], c[1])));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256 twicePowerOfTwo8 (__m256 f) noexcept
{
    const auto& c = expCoefficients;
    const auto f2 = _mm256_mul_ps (f, f);
    const auto upper = _mm256_add_ps (linear8 (f, c[1], c[2]), _mm256_mul_ps (f2, all8 (c[0])));
    const auto lower = _mm256_add_ps (linear8 (f, c[5], c[6]), _mm256_mul_ps (f2, linear8 (f, c[3], c[4])));
    return _mm256_add_ps (lower, _mm256_mul_ps (_mm256_mul_ps (f2, f2), upper));
}

// Two sets of four doubles' values as eight floats, in order.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256 asFloats (__m256d low, __m256d high) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (low)), _mm256_cvtpd_ps (high), 1);
}

// The smallest and largest upper words seen, as signed integers: below the
// smallest normal's (sign set, zero, subnormal) or above the largest
// finite's (infinite, NaN) marks a value levelDb must redo.
struct UpperWordRange
{
    __m256i lowest, highest;

    SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE bool anyOutsideNormals() const noexcept
    {
        const auto outside = _mm256_or_si256 (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (0x00100000), lowest),
                                              _mm256_cmpgt_epi32 (highest, _mm256_set1_epi32 (0x7fefffff)));
        return ! _mm256_testz_si256 (outside, outside);
    }
};

struct EightLevels
{
    __m256d low, high;
};

// Scale 1 leaves every value as it is (a signalling NaN's lane is redone
// by levelDb), so its multiplications are left out.
template <bool scaled>
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE EightLevels levelsDbOfEight (const double* values, __m256d scales, UpperWordRange& range) noexcept
{
    const auto low = scaled ? _mm256_mul_pd (scales, _mm256_loadu_pd (values)) : _mm256_loadu_pd (values);
    const auto high = scaled ? _mm256_mul_pd (scales, _mm256_loadu_pd (values + 4)) : _mm256_loadu_pd (values + 4);

    // The shuffle works within 128-bit halves; the permutation puts the pairs in order.
    const auto upperWords = _mm256_permute4x64_epi64 (_mm256_castps_si256 (_mm256_shuffle_ps (_mm256_castpd_ps (low), _mm256_castpd_ps (high),
                                                                                            _MM_SHUFFLE (3, 1, 3, 1))),
                                                      _MM_SHUFFLE (3, 1, 2, 0));
    range.lowest = _mm256_min_epi32 (range.lowest, upperWords);
    range.highest = _mm256_max_epi32 (range.highest, upperWords);

    const auto mantissaMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x000fffffffffffff));
    const auto mOfOne = asFloats (_mm256_or_pd (_mm256_and_pd (low, mantissaMask), all (1.0)),
                                  _mm256_or_pd (_mm256_and_pd (high, mantissaMask), all (1.0)));
    const auto upperHalf = _mm256_cmp_ps (mOfOne, all8 (sqrtTwoFloat), _CMP_GT_OS);
    // The baseline's mOfOne - mOfOne / 2 in the upper half is exactly mOfOne / 2.
    const auto m = _mm256_blendv_ps (mOfOne, _mm256_mul_ps (mOfOne, all8 (0.5f)), upperHalf);
    const auto exponent = _mm256_sub_epi32 (_mm256_sub_epi32 (_mm256_srli_epi32 (upperWords, 20), _mm256_set1_epi32 (1023)),
                                            _mm256_castps_si256 (upperHalf));

    const auto t = _mm256_div_ps (_mm256_sub_ps (m, all8 (1.0f)), _mm256_add_ps (m, all8 (1.0f)));
    const auto mantissaDb = _mm256_mul_ps (t, logSeries8 (_mm256_mul_ps (t, t)));

    return { _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (_mm256_castsi256_si128 (exponent)), all (dbPerOctave)),
                            _mm256_cvtps_pd (_mm256_castps256_ps128 (mantissaDb))),
             _mm256_add_pd (_mm256_mul_pd (_mm256_cvtepi32_pd (_mm256_extracti128_si256 (exponent, 1)), all (dbPerOctave)),
                            _mm256_cvtps_pd (_mm256_extractf128_ps (mantissaDb, 1))) };
}

template <bool scaled>
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void levelsDbOfEight (const double* values, __m256d scales, double* levelsDb,
                                                       UpperWordRange& range) noexcept
{
    const auto levels = levelsDbOfEight<scaled> (values, scales, range);
    _mm256_storeu_pd (levelsDb, levels.low);
    _mm256_storeu_pd (levelsDb + 4, levels.high);
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void crestsDbOfEight (const double* peaks, const double* rmsMaxima, __m256d peakScales,
                                                       double* peaksDb, double* crestsDb, UpperWordRange& range) noexcept
{
    const auto peakLevels = levelsDbOfEight<true> (peaks, peakScales, range);
    const auto rmsLevels = levelsDbOfEight<false> (rmsMaxima, peakScales, range);
    _mm256_storeu_pd (peaksDb, peakLevels.low);
    _mm256_storeu_pd (peaksDb + 4, peakLevels.high);
    _mm256_storeu_pd (crestsDb, _mm256_sub_pd (peakLevels.low, rmsLevels.low));
    _mm256_storeu_pd (crestsDb + 4, _mm256_sub_pd (peakLevels.high, rmsLevels.high));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d clampExponent (__m256d y) noexcept
{
    return _mm256_min_pd (all (highestExponent), _mm256_max_pd (all (lowestExponent), y));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d splitExponent (__m256d y, __m256d& shifted) noexcept
{
    const auto shifter = all (6755399441055744.0);
    shifted = _mm256_add_pd (y, shifter);
    return _mm256_sub_pd (y, _mm256_sub_pd (shifted, shifter));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d powerOfTwoOfSplit (__m256d y, __m256d twicePowerOfF, __m256d shifted) noexcept
{
    const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (_mm256_castpd_si256 (shifted),
                                                                                  _mm256_set1_epi64x (1022)), 52));
    return _mm256_andnot_pd (_mm256_cmp_pd (y, all (lowestExponent), _CMP_LT_OS), _mm256_mul_pd (twicePowerOfF, scale));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void expForGainsOfEight (const double* values, __m256d toExponents, double* results) noexcept
{
    const auto low = _mm256_mul_pd (_mm256_loadu_pd (values), toExponents);
    const auto high = _mm256_mul_pd (_mm256_loadu_pd (values + 4), toExponents);

    __m256d shiftedLow, shiftedHigh;
    const auto fLow = splitExponent (clampExponent (low), shiftedLow);
    const auto fHigh = splitExponent (clampExponent (high), shiftedHigh);
    const auto twicePowerOfF = twicePowerOfTwo8 (asFloats (fLow, fHigh));

    _mm256_storeu_pd (results, powerOfTwoOfSplit (low, _mm256_cvtps_pd (_mm256_castps256_ps128 (twicePowerOfF)), shiftedLow));
    _mm256_storeu_pd (results + 4, powerOfTwoOfSplit (high, _mm256_cvtps_pd (_mm256_extractf128_ps (twicePowerOfF, 1)), shiftedHigh));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d exp (__m256d x) noexcept
{
    const auto lowest = all (-708.0), shifter = all (6755399441055744.0);

    const auto clamped = _mm256_min_pd (_mm256_max_pd (x, lowest), all (710.0));
    const auto shifted = _mm256_add_pd (_mm256_mul_pd (clamped, all (1.4426950408889634)), shifter);
    const auto n = _mm256_sub_pd (shifted, shifter);
    const auto r = _mm256_sub_pd (_mm256_sub_pd (clamped, _mm256_mul_pd (n, all (6.93147180369123816490e-01))),
                                  _mm256_mul_pd (n, all (1.90821492927058770002e-10)));

    const auto r2 = _mm256_mul_pd (r, r);
    const auto even = horner (r2, all (2.0 / 479001600.0), all (2.0 / 3628800.0), all (2.0 / 40320.0),
                              all (2.0 / 720.0), all (2.0 / 24.0), all (2.0 / 2.0), all (2.0));
    const auto odd = horner (r2, all (2.0 / 39916800.0), all (2.0 / 362880.0), all (2.0 / 5040.0), all (2.0 / 120.0),
                             all (2.0 / 6.0), all (2.0));
    const auto twiceExpR = multiplyAdd (r, odd, even);

    const auto scale = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_add_epi64 (_mm256_castpd_si256 (shifted),
                                                                                  _mm256_set1_epi64x (1022)), 52));
    const auto result = _mm256_andnot_pd (_mm256_cmp_pd (x, lowest, _CMP_LT_OS), _mm256_mul_pd (twiceExpR, scale));
    const auto isNaN = _mm256_cmp_pd (x, x, _CMP_UNORD_Q);
    return _mm256_or_pd (_mm256_and_pd (isNaN, x), _mm256_andnot_pd (isNaN, result));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d expNearZeroPolynomial (__m256d t) noexcept
{
    const auto& a = nearZeroCoefficients;
    const auto t2 = _mm256_mul_pd (t, t);
    const auto t4 = _mm256_mul_pd (t2, t2);
    const auto t8 = _mm256_mul_pd (t4, t4);
    const auto q0 = multiplyAdd (all (a[2]), t, all (a[1])), q1 = multiplyAdd (all (a[4]), t, all (a[3])),
               q2 = multiplyAdd (all (a[6]), t, all (a[5])), q3 = multiplyAdd (all (a[8]), t, all (a[7])),
               q4 = multiplyAdd (all (a[10]), t, all (a[9]));
    const auto r0 = multiplyAdd (q1, t2, q0), r1 = multiplyAdd (q3, t2, q2), r2 = multiplyAdd (all (a[11]), t2, q4);
    const auto p = multiplyAdd (r2, t8, multiplyAdd (r1, t4, r0));
    return multiplyAdd (t, p, all (a[0]));
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d expNearZero (__m256d x) noexcept
{
    const auto t = _mm256_add_pd (x, all (nearZeroCentre));
    const auto inRange = _mm256_cmp_pd (_mm256_andnot_pd (all (-0.0), t), all (nearZeroCentre), _CMP_LE_OS);
    const auto nearZero = expNearZeroPolynomial (t);

    if (_mm256_movemask_pd (inRange) == 0b1111)
        return nearZero;

    return _mm256_blendv_pd (exp (x), nearZero, inRange);
}
} // namespace avx2

template <bool scaled>
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void levelsDbAvx2Scaled (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    const auto scales = avx2::all (scale);
    avx2::UpperWordRange range { _mm256_set1_epi32 (0x7fffffff), _mm256_setzero_si256() };
    size_t i = 0;

    for (; i + 7 < n; i += 8)
        avx2::levelsDbOfEight<scaled> (values + i, scales, levelsDb + i, range);

    if (i < n)
    {
        double in[8] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 }, out[8];
        std::copy (values + i, values + n, in);
        avx2::levelsDbOfEight<scaled> (in, scales, out, range);
        std::copy (out, out + (n - i), levelsDb + i);
    }

    if (range.anyOutsideNormals())
        redoOutsideNormals (values, scale, levelsDb, n);
}

SOLVAR_AVX2 void levelsDbAvx2 (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    if (scale == 1.0)
        levelsDbAvx2Scaled<false> (values, scale, levelsDb, n);
    else
        levelsDbAvx2Scaled<true> (values, scale, levelsDb, n);
}

SOLVAR_AVX2 void detectorLevelsDbAvx2 (const double* sums, const double* peaks, const double* rmsMaxima, double peakScale,
                                       double* sumsDb, double* peaksDb, double* crestsDb, size_t n) noexcept
{
    levelsDbAvx2Scaled<false> (sums, 1.0, sumsDb, n);

    if (peaks == nullptr)
        return;

    const auto peakScales = avx2::all (peakScale);
    avx2::UpperWordRange range { _mm256_set1_epi32 (0x7fffffff), _mm256_setzero_si256() };
    size_t i = 0;

    for (; i + 7 < n; i += 8)
        avx2::crestsDbOfEight (peaks + i, rmsMaxima + i, peakScales, peaksDb + i, crestsDb + i, range);

    if (i < n)
    {
        double peaksIn[8] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 }, rmsIn[8] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 },
               peaksOut[8], crestsOut[8];
        std::copy (peaks + i, peaks + n, peaksIn);
        std::copy (rmsMaxima + i, rmsMaxima + n, rmsIn);
        avx2::crestsDbOfEight (peaksIn, rmsIn, peakScales, peaksOut, crestsOut, range);
        std::copy (peaksOut, peaksOut + (n - i), peaksDb + i);
        std::copy (crestsOut, crestsOut + (n - i), crestsDb + i);
    }

    if (range.anyOutsideNormals())
        redoCrestsOutsideNormals (peaks, rmsMaxima, peakScale, peaksDb, crestsDb, n, [] (double x)
        {
            double level;
            levelsDbAvx2 (&x, 1.0, &level, 1);
            return level;
        });
}

SOLVAR_AVX2 void expForGainsAvx2 (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
    const auto toExponents = avx2::all (exponentFactor (factor1, factor2));
    size_t i = 0;

    for (; i + 7 < n; i += 8)
        avx2::expForGainsOfEight (values + i, toExponents, results + i);

    if (i < n)
    {
        double in[8] = {}, out[8];
        std::copy (values + i, values + n, in);
        avx2::expForGainsOfEight (in, toExponents, out);
        std::copy (out, out + (n - i), results + i);
    }
}

// The last n % 4 values take the scalar form, which gives what a lane gives.
SOLVAR_AVX2 void expAvx2 (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
    const auto factors1 = avx2::all (factor1);
    const auto factors2 = avx2::all (factor2);
    size_t i = 0;

    for (; i + 3 < n; i += 4)
    {
        const auto exponents = _mm256_mul_pd (_mm256_mul_pd (_mm256_loadu_pd (values + i), factors1), factors2);
        _mm256_storeu_pd (results + i, avx2::exp (exponents));
    }

    for (; i < n; ++i)
        results[i] = fast_math::exp (values[i] * factor1 * factor2);
}

// The last n % 4 values take the pair form.
SOLVAR_AVX2 void expNearZeroAvx2 (const double* values, double factor, double* results, size_t n) noexcept
{
    const auto factors = avx2::all (factor);
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        _mm256_storeu_pd (results + i, avx2::expNearZero (_mm256_mul_pd (_mm256_loadu_pd (values + i), factors)));

    expNearZeroOfPairs (values + i, factor, results + i, n - i);
}
#endif
} // namespace

void levelsDb (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return levelsDbAvx2 (values, scale, levelsDb, n);
   #endif

    levelsDbBaseline (values, scale, levelsDb, n);
}

void detectorLevelsDb (const double* sums, const double* peaks, const double* rmsMaxima, double peakScale,
                       double* sumsDb, double* peaksDb, double* crestsDb, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return detectorLevelsDbAvx2 (sums, peaks, rmsMaxima, peakScale, sumsDb, peaksDb, crestsDb, n);
   #endif

    detectorLevelsDbBaseline (sums, peaks, rmsMaxima, peakScale, sumsDb, peaksDb, crestsDb, n);
}

void exp (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return expAvx2 (values, factor1, factor2, results, n);
   #endif

    expBaseline (values, factor1, factor2, results, n);
}

void expNearZero (const double* values, double factor, double* results, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return expNearZeroAvx2 (values, factor, results, n);
   #endif

    expNearZeroBaseline (values, factor, results, n);
}

void expForGains (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return expForGainsAvx2 (values, factor1, factor2, results, n);
   #endif

    expForGainsBaseline (values, factor1, factor2, results, n);
}
} // namespace fast_math
