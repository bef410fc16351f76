#include <gtest/gtest.h>

#include "engine/FastMath.h"

#include <cmath>
#include <limits>

// The knee takes atan (overshoot / knee) with overshoots up to 1000 dB and
// knees from 1 dB: a dense sweep over that range, both signs, against std::atan.
TEST (FastMath, AtanWithinItsBoundOverTheKneeRange)
{
    double worst = 0.0;

    for (double x = 0.0; x <= 1000.0; x += x < 8.0 ? 1.0e-4 : 0.01)
    {
        worst = std::max (worst, std::abs (fast_math::atan (x) - std::atan (x)));
        worst = std::max (worst, std::abs (fast_math::atan (-x) - std::atan (-x)));
    }

    EXPECT_LT (worst, 1.0e-12);
}

TEST (FastMath, AtanEdges)
{
    constexpr double halfPi = 1.5707963267948966;
    constexpr auto inf = std::numeric_limits<double>::infinity();

    // The borders between the reduction's ranges (where the series is
    // furthest from its centre), and the ends.
    for (const double x : { 0.2679491924311227, 1.0, 3.7320508075688772, 1.0e-300, 1.0e300 })
        EXPECT_NEAR (fast_math::atan (x), std::atan (x), 1.0e-12) << x;

    EXPECT_EQ (fast_math::atan (0.0), 0.0);
    EXPECT_TRUE (std::signbit (fast_math::atan (-0.0)));
    EXPECT_DOUBLE_EQ (fast_math::atan (inf), halfPi);
    EXPECT_DOUBLE_EQ (fast_math::atan (-inf), -halfPi);
    EXPECT_TRUE (std::isnan (fast_math::atan (std::numeric_limits<double>::quiet_NaN())));
}

// Levels from far below the noise floor to far above full scale.
TEST (FastMath, LevelDbWithinItsBound)
{
    double worst = 0.0;

    for (double x = 1.0e-30; x < 1.0e30; x *= 1.0007)
        worst = std::max (worst, std::abs (fast_math::levelDb (x) - 20.0 * std::log10 (x)));

    EXPECT_LT (worst, 1.0e-10);

    EXPECT_EQ (fast_math::levelDb (0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE (std::isnan (fast_math::levelDb (-1.0)));
    EXPECT_TRUE (std::isnan (fast_math::levelDb (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_NEAR (fast_math::levelDb (std::numeric_limits<double>::denorm_min()),
                 20.0 * std::log10 (std::numeric_limits<double>::denorm_min()), 1.0e-9);
}
