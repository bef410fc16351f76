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

namespace fast_math
{
// atan (x) for the waveshaper. |x| is folded onto |u| <= tan (pi / 12) with
// one division (atan (a) = base + atan (u) for base 0, pi/6, pi/3 or pi/2),
// then the odd Taylor series runs to the u^23 term. The first term left out
// is below 2.1e-16, so with rounding the result is within 2e-15 plus a few
// units in the last place of std::atan (the test checks 2e-15 plus 4 units).
// Non-finite inputs take std::atan, so NaN and +-inf behave as before.
inline double atan (double x) noexcept
{
    if (! std::isfinite (x))
        return std::atan (x);

    constexpr double sqrtThree = 1.7320508075688772;
    constexpr double tanPiOver12 = 0.2679491924311227;  // 2 - sqrt (3)
    constexpr double tanFivePiOver12 = 3.7320508075688772; // 2 + sqrt (3)
    constexpr double piOverSix = 0.5235987755982988;
    constexpr double piOverThree = 1.0471975511965976;
    constexpr double piOverTwo = 1.5707963267948966;

    const auto a = std::abs (x);
    double numerator = a, denominator = 1.0, base = 0.0;

    if (a > tanFivePiOver12)
    {
        numerator = -1.0;
        denominator = a;
        base = piOverTwo;
    }
    else if (a > 1.0)
    {
        numerator = a - sqrtThree;
        denominator = 1.0 + a * sqrtThree;
        base = piOverThree;
    }
    else if (a > tanPiOver12)
    {
        numerator = a * sqrtThree - 1.0;
        denominator = a + sqrtThree;
        base = piOverSix;
    }

    const auto u = numerator / denominator;
    const auto u2 = u * u;
    const auto series = 1.0 - u2 * (1.0 / 3.0 - u2 * (1.0 / 5.0 - u2 * (1.0 / 7.0 - u2 * (1.0 / 9.0 - u2 * (1.0 / 11.0
                          - u2 * (1.0 / 13.0 - u2 * (1.0 / 15.0 - u2 * (1.0 / 17.0 - u2 * (1.0 / 19.0
                          - u2 * (1.0 / 21.0 - u2 * (1.0 / 23.0)))))))))));
    const auto result = base + u * series;
    return std::copysign (result, x);
}
} // namespace fast_math
