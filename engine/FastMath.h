#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Faster forms of the level logarithm and the knee's atan, taken for every sample.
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

// atan (x) for the knee. |x| is moved to t with |t| <= tan (pi/12) = 0.2679 by
// one tangent subtraction (centres 0, pi/6, pi/3, pi/2), and atan (t) is
// summed to the t^17 term. The first term left out, t^19 / 19, is below
// 7e-13, so the result is within 1e-12 rad of std::atan (the knee's output,
// at most 0.64 * 1000 dB times that, moves by under 1e-9 dB). Infinities
// give +-pi/2, NaN stays NaN.
inline double atan (double x) noexcept
{
    constexpr double sqrt3 = 1.7320508075688772;
    constexpr double tanPiOver12 = 0.2679491924311227;   // 2 - sqrt (3)
    constexpr double tanFivePiOver12 = 3.7320508075688772; // 2 + sqrt (3)
    constexpr double piOver6 = 0.5235987755982988;

    const double a = std::abs (x);
    double t, centre;

    if (a <= tanPiOver12)
    {
        t = a;
        centre = 0.0;
    }
    else if (a <= 1.0)
    {
        t = (a * sqrt3 - 1.0) / (a + sqrt3);
        centre = piOver6;
    }
    else if (a <= tanFivePiOver12)
    {
        t = (a - sqrt3) / (a * sqrt3 + 1.0);
        centre = 2.0 * piOver6;
    }
    else // also NaN, which stays NaN
    {
        t = -1.0 / a;
        centre = 3.0 * piOver6;
    }

    const double s = t * t;
    const double series = t + t * s * (-1.0 / 3.0 + s * (1.0 / 5.0 + s * (-1.0 / 7.0 + s * (1.0 / 9.0
                          + s * (-1.0 / 11.0 + s * (1.0 / 13.0 + s * (-1.0 / 15.0 + s * (1.0 / 17.0))))))));
    return std::copysign (centre + series, x);
}
} // namespace fast_math
