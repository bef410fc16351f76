#include "engine/FastMath.h"

// The chunk passes stay out of line: on their own the loops keep their
// constants in registers, and the sample loop's register use is left as it was.

namespace fast_math
{
void levelsDb (const double* values, double scale, double* levelsDb, size_t n) noexcept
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

void exp (const double* values, double factor1, double factor2, double* results, size_t n) noexcept
{
    const auto factors1 = _mm_set1_pd (factor1);
    const auto factors2 = _mm_set1_pd (factor2);
    size_t i = 0;

    for (; i + 1 < n; i += 2)
        _mm_storeu_pd (results + i, exp (_mm_mul_pd (_mm_mul_pd (_mm_loadu_pd (values + i), factors1), factors2)));

    if (i < n)
        results[i] = exp (values[i] * factor1 * factor2);
}
} // namespace fast_math
