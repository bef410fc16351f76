#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Faster forms of the level logarithms the engine takes for every sample.
namespace fast_math
{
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

    const auto t = (m - 1.0) / (m + 1.0);
    const auto t2 = t * t;
    const auto series = 1.0 + t2 * (1.0 / 3.0 + t2 * (1.0 / 5.0 + t2 * (1.0 / 7.0 + t2 * (1.0 / 9.0
                          + t2 * (1.0 / 11.0 + t2 * (1.0 / 13.0))))));
    const auto lnM = 2.0 * t * series;

    constexpr double ln2 = 0.6931471805599453;
    constexpr double dbPerNeper = 8.685889638065037; // 20 / ln (10)
    return ((double) exponent * ln2 + lnM) * dbPerNeper;
}
} // namespace fast_math
