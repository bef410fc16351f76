#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

namespace
{
struct Rig
{
    Rig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        buffer.clear();
    }

    void block() { processor.processBlock (buffer, midi); }

    void requestSwitchTo (int slot)
    {
        processor.activePreset = slot;
        processor.abSwitchRequested.store (true, std::memory_order_release);
    }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    SolvarAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};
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

TEST (ABSwitchWithLinkedParameters, SwitchIsDeferredAtMostOneBlock)
{
    Rig rig;
    rig.requestSwitchTo (1);

    for (int i = 0; i < 3; ++i)
    {
        // Automation touching a linked parameter in every block.
        testing_support::setParameterValue (rig.processor.apvts, "attackParam", 10.0f + (float) i);
        rig.block();
    }

    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
}
