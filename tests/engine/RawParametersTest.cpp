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

TEST (RawParameters, WatchedValuesAreTakenAgainOnlyAfterTheCountMoves)
{
    RawValueChanges changes;
    std::atomic<float> raw { 1.0f };
    int takes = 0;
    WatchedRawValues watched { changes, [&]
    {
        ++takes;
        return rawValueOf (&raw);
    } };

    EXPECT_EQ (takes, 1);
    EXPECT_EQ (watched.now(), 1.0f);
    EXPECT_EQ (takes, 1);

    // A value stored without a count keeps the copy (the next block's new copy
    // takes it).
    raw.store (2.0f);
    EXPECT_EQ (watched.now(), 1.0f);

    changes.bump();
    EXPECT_EQ (watched.now(), 2.0f);
    EXPECT_EQ (watched.now(), 2.0f);
    EXPECT_EQ (takes, 2);

    // Several changes between two samples: one new copy, with the last value.
    raw.store (3.0f);
    changes.bump();
    raw.store (4.0f);
    changes.bump();
    EXPECT_EQ (watched.now(), 4.0f);
    EXPECT_EQ (takes, 3);

    // unchanged() tells a run that the count moved, without taking the values;
    // the next now() takes them.
    EXPECT_TRUE (watched.unchanged());
    raw.store (5.0f);
    changes.bump();
    EXPECT_FALSE (watched.unchanged());
    EXPECT_FALSE (watched.unchanged());
    EXPECT_EQ (takes, 3);
    EXPECT_EQ (watched.now(), 5.0f);
    EXPECT_TRUE (watched.unchanged());
    EXPECT_EQ (takes, 4);
}
