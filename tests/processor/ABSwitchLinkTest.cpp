#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/TestHelpers.h"

namespace
{
using Rig = testing_support::PreparedProcessor;
} // namespace

// With "Link Parameters" on, a change made just before an A/B switch must
// reach the slot with its twin: switching away and back restores both.
TEST (ABSwitchWithLinkedParameters, SwitchRightAfterAChangeKeepsBothChannels)
{
    Rig rig;
    ASSERT_NE (rig.value ("paramLinkParam"), 0.0f);

    testing_support::setParameterValue (rig.processor.apvts, "thresholdParam", -10.0f);
    rig.requestSwitchTo (1); // before any block copied the change
    rig.block();
    rig.block();
    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
    ASSERT_TRUE (rig.processor.presetA.isValid());

    testing_support::setParameterValue (rig.processor.apvts, "thresholdParam", -20.0f);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -20.0f);

    rig.requestSwitchTo (0);
    rig.block();
    rig.block();
    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -10.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -10.0f);

    // And slot B kept its own pair.
    rig.processor.timerCallback();
    rig.requestSwitchTo (1);
    rig.block();
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -20.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -20.0f);
}

// The pending copy is completed with the switch itself: the switch is made
// in the very block it was asked for, even while automation keeps touching a
// linked parameter.
TEST (ABSwitchWithLinkedParameters, SwitchIsMadeInTheNextBlock)
{
    Rig rig;
    testing_support::setParameterValue (rig.processor.apvts, "attackParam", 10.0f);
    rig.requestSwitchTo (1);
    rig.block();

    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
    ASSERT_TRUE (rig.processor.presetA.isValid());

    for (const auto& child : rig.processor.presetA)
    {
        if (child["id"].toString().startsWith ("attack"))
        {
            EXPECT_FLOAT_EQ ((float) child["value"], 10.0f) << child["id"].toString();
        }
    }
}
