#include "engine/FastMath.h"

#include "engine/CpuDispatch.h"

#if SOLVAR_HAS_AVX2_PATHS
 #include <immintrin.h>
#endif

// The chunk passes stay out of line: on their own the loops keep their
// constants in registers, and the sample loop's register use is left as it was.
// On AVX2 machines they run four values at a time, with the same operations
// per lane in the same order as the two-lane forms, so the values are the same.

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
// The baseline versions stay functions of their own, compiled as they were
// before the dispatch: inlined into it, they would share its registers.
[[gnu::noinline]] void levelsDbBaseline (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    const auto scales = _mm_set1_pd (scale);
    auto anyOutsideNormals = _mm_setzero_pd();
    size_t i = 0;

    for (; i + 1 < n; i += 2)
    {
        __m128d outsideNormals;
        _mm_storeu_pd (levelsDb + i, levelDbOfNormals (_mm_mul_pd (scales, _mm_loadu_pd (values + i)), outsideNormals));
        anyOutsideNormals = _mm_or_pd (anyOutsideNormals, outsideNormals);
    }

    if (i < n)
        levelsDb[i] = levelDb (scale * values[i]);

    // Zero, negative, subnormal and non-finite values are rare: the loop
    // above stays free of calls, and they are done again here.
    if (_mm_movemask_pd (anyOutsideNormals) != 0)
        for (i = 0; i < n; ++i)
            levelsDb[i] = levelDb (scale * values[i]);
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

#if SOLVAR_HAS_AVX2_PATHS
// The forms above in four lanes. The comparisons take the predicates of the
// SSE2 comparisons they stand for.
namespace avx2
{
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d all (double value) noexcept { return _mm256_set1_pd (value); }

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

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d levelDbOfNormals (__m256d x, __m256d& outsideNormals) noexcept
{
    const auto twoPow52 = all (4503599627370496.0), one = all (1.0), bias = all (1023.0);

    const auto bits = _mm256_castpd_si256 (x);
    const auto biasedExponent = _mm256_sub_pd (_mm256_or_pd (_mm256_castsi256_pd (_mm256_srli_epi64 (bits, 52)), twoPow52),
                                               twoPow52);
    outsideNormals = _mm256_or_pd (_mm256_cmp_pd (biasedExponent, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                   _mm256_cmp_pd (biasedExponent, all (2047.0), _CMP_GE_OS));

    const auto mantissaBits = _mm256_srli_epi64 (_mm256_slli_epi64 (bits, 12), 12);
    const auto mOfOne = _mm256_or_pd (_mm256_castsi256_pd (mantissaBits), one);
    const auto upperHalf = _mm256_cmp_pd (mOfOne, all (1.4142135623730951), _CMP_GT_OS);
    const auto m = _mm256_sub_pd (mOfOne, _mm256_and_pd (upperHalf, _mm256_mul_pd (mOfOne, all (0.5))));
    const auto exponent = _mm256_add_pd (_mm256_sub_pd (biasedExponent, bias), _mm256_and_pd (upperHalf, one));

    const auto t = _mm256_div_pd (_mm256_sub_pd (m, one), _mm256_add_pd (m, one));
    const auto t2 = _mm256_mul_pd (t, t);
    const auto series = horner (t2, all (1.0 / 13.0), all (1.0 / 11.0), all (1.0 / 9.0),
                                all (1.0 / 7.0), all (1.0 / 5.0), all (1.0 / 3.0), one);

    const auto lnM = _mm256_mul_pd (_mm256_mul_pd (all (2.0), t), series);
    return _mm256_mul_pd (_mm256_add_pd (_mm256_mul_pd (exponent, all (0.6931471805599453)), lnM),
                          all (8.685889638065037));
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
} // namespace avx2

// The last n % 4 values take the scalar forms, which give what a lane gives.
SOLVAR_AVX2 void levelsDbAvx2 (const double* values, double scale, double* levelsDb, size_t n) noexcept
{
    const auto scales = avx2::all (scale);
    auto anyOutsideNormals = _mm256_setzero_pd();
    size_t i = 0;

    for (; i + 3 < n; i += 4)
    {
        __m256d outsideNormals;
        const auto levels = avx2::levelDbOfNormals (_mm256_mul_pd (scales, _mm256_loadu_pd (values + i)), outsideNormals);
        _mm256_storeu_pd (levelsDb + i, levels);
        anyOutsideNormals = _mm256_or_pd (anyOutsideNormals, outsideNormals);
    }

    for (; i < n; ++i)
        levelsDb[i] = levelDb (scale * values[i]);

    if (_mm256_movemask_pd (anyOutsideNormals) != 0)
        for (i = 0; i < n; ++i)
            levelsDb[i] = levelDb (scale * values[i]);
}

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

void exp (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return expAvx2 (values, factor1, factor2, results, n);
   #endif

    expBaseline (values, factor1, factor2, results, n);
}
} // namespace fast_math
