#include <gtest/gtest.h>

#include "engine/RawParameters.h"

#include <limits>

TEST (RawParameters, SwitchIsOnForNonZeroFiniteValuesOnly)
{
    using limits = std::numeric_limits<float>;
    struct Case { float value; bool on; };
    const Case cases[] = {
        { 0.0f, false }, { -0.0f, false }, { 1.0f, true }, { 0.5f, true }, { -1.0f, true },
        { limits::denorm_min(), true }, { -limits::denorm_min(), true }, { limits::max(), true },
        { limits::lowest(), true }, { limits::infinity(), false }, { -limits::infinity(), false },
        { limits::quiet_NaN(), false }, { -limits::quiet_NaN(), false }, { limits::signaling_NaN(), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (isSwitchOn (c.value), c.on) << c.value;

        const std::atomic<float> raw { c.value };
        EXPECT_EQ (isSwitchOn (&raw), c.on) << c.value;
    }
}
