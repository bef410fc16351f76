#include <gtest/gtest.h>

#include "engine/GainComputer.h"

#include <cmath>

using namespace gain_computer;

TEST (GainComputer, StaticCurveFromTheFormulas)
{
    struct Case { double overshoot; float knee, relax, inverseRatio; double expected; };
    const Case cases[] = {
        { 10.0, 0.0f, 0.0f, 0.5f, -5.0 },                                        // hard knee, ratio 2
        { 12.0, 0.0f, 0.0f, 0.25f, -9.0 },                                       // ratio 4
        { 10.0, 10.0f, 0.0f, 0.5f, -0.5 * std::atan (1.0) * (double) 0.64f * 10.0 }, // knee: atan (o / knee) * 0.64 * o
        { 0.0, 14.0f, 0.0f, 0.5f, 0.0 },
        { 10.0, 0.0f, 0.02f, 0.5f, -0.5 * std::tanh ((double) 0.02f * 10.0) / (double) 0.02f },
        { 10.0, 0.0f, 0.0f, 1.0f, 0.0 },                                         // ratio 1
    };

    for (auto& c : cases)
    {
        auto o = applyKnee (c.overshoot, c.knee, (double) (1.0f / c.knee));
        o = applyRelax (o, c.relax, (double) (1.0f / c.relax));
        EXPECT_NEAR (reductionDb (o, c.inverseRatio), c.expected, 1e-6) << c.overshoot << " " << c.knee << " " << c.relax;
        EXPECT_TRUE (std::isfinite (reductionDb (o, c.inverseRatio)));
    }
}

TEST (GainComputer, ReductionLimit)
{
    struct Case { float limit; double in, out; };
    const Case cases[] = {
        { 10.0f, -9.0, -9.0 }, { 10.0f, -9.5, -9.25 }, { 10.0f, -12.0, -10.0 }, { 10.0f, -3.0, -3.0 },
        { 0.5f, -0.2, -0.1 },  { 0.5f, -3.0, -0.5 },   { 30.0f, -40.0, -40.0 }, // 30 dB: off
    };

    for (auto& c : cases)
        EXPECT_NEAR (limitReduction (c.in, c.limit, limitFloorDb (c.limit), limitKneeDb (c.limit)), c.out, 1e-6)
            << c.limit << " " << c.in;
}

TEST (GainComputer, LinkLimit)
{
    struct Case { double gr1, gr2; float limit; double out1, out2; bool acts; };
    const Case cases[] = {
        { -10.0, -2.0, 3.0f, -10.0, -7.0, true },
        { -2.0, -10.0, 3.0f, -7.0, -10.0, true },
        { -10.0, -8.0, 3.0f, -10.0, -8.0, false },
        { -5.0, -5.0, 0.0f, -5.0, -5.0, false },
        { 0.0, -6.0, 0.0f, -6.0, -6.0, true },
    };

    for (auto& c : cases)
    {
        auto a = c.gr1, b = c.gr2;
        EXPECT_EQ (limitLinkDifference (a, b, c.limit), c.acts);
        EXPECT_NEAR (a, c.out1, 1e-12);
        EXPECT_NEAR (b, c.out2, 1e-12);
    }
}
