#include <gtest/gtest.h>

#include "engine/FastMath.h"

#include <cmath>
#include <limits>

namespace
{
// Within 2e-15 plus 4 units in the last place of the exact value's magnitude.
::testing::AssertionResult atanAgrees (double x)
{
    const auto fast = fast_math::atan (x);
    const auto exact = std::atan (x);
    const auto allowed = 2.0e-15 + 4.0 * std::numeric_limits<double>::epsilon() * std::abs (exact);

    if (std::abs (fast - exact) <= allowed)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "atan (" << x << "): " << fast << " against " << exact;
}
} // namespace

TEST (FastMath, AtanAgreesWithTheStandardOverTheWaveshapersRange)
{
    // Linear steps through the fold points (tan (pi/12), 1, tan (5 pi/12)),
    // then geometric steps out to levels far past any audio.
    for (int i = -400000; i <= 400000; ++i)
        ASSERT_TRUE (atanAgrees (i * 1.0e-5));

    for (double a = 1.0e-300; a < 1.0e300; a *= 1.01)
    {
        ASSERT_TRUE (atanAgrees (a));
        ASSERT_TRUE (atanAgrees (-a));
    }

    for (const auto foldPoint : { 0.2679491924311227, 1.0, 3.7320508075688772 })
        for (const auto x : { std::nextafter (foldPoint, 0.0), foldPoint, std::nextafter (foldPoint, 10.0) })
        {
            ASSERT_TRUE (atanAgrees (x));
            ASSERT_TRUE (atanAgrees (-x));
        }
}

TEST (FastMath, AtanKeepsSignedZeroInfinitiesAndNaN)
{
    EXPECT_EQ (fast_math::atan (0.0), 0.0);
    EXPECT_TRUE (std::signbit (fast_math::atan (-0.0)));
    EXPECT_EQ (fast_math::atan (std::numeric_limits<double>::infinity()), std::atan (std::numeric_limits<double>::infinity()));
    EXPECT_EQ (fast_math::atan (-std::numeric_limits<double>::infinity()), -std::atan (std::numeric_limits<double>::infinity()));
    EXPECT_TRUE (std::isnan (fast_math::atan (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (fast_math::atan (std::numeric_limits<double>::denorm_min()), std::numeric_limits<double>::denorm_min());
}

TEST (FastMath, LevelDbAgreesWithTheStandard)
{
    for (double x = 1.0e-300; x < 1.0e300; x *= 1.003)
        ASSERT_NEAR (fast_math::levelDb (x), 20.0 * std::log10 (x), 1.0e-10) << x;

    EXPECT_EQ (fast_math::levelDb (1.0), 0.0);
    EXPECT_EQ (fast_math::levelDb (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (fast_math::levelDb (-1.0)));
    EXPECT_TRUE (std::isnan (fast_math::levelDb (std::numeric_limits<double>::quiet_NaN())));
}
