#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/TestHelpers.h"

#include <map>
#include <utility>

// The processor's message-thread work: reporting what the audio thread
// changed, settling loaded values and completing a stalled A/B switch.

namespace
{
using testing_support::setParameterValue;

using Rig = testing_support::PreparedProcessor;

// What a host's wrapper hears, in order: "begin 20", "value 20", "end 20".
struct HostRecorder : juce::AudioProcessorListener
{
    explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add ("value " + juce::String (index));
        lastValues[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }

    juce::AudioProcessor& processor;
    juce::StringArray events;
    std::map<int, float> lastValues;
};

// A linked state whose thresholds differ (-10 and -20), as a host saved it.
juce::MemoryBlock linkedStateWithUnequalThresholds()
{
    Rig source;
    setParameterValue (source.processor.apvts, "paramLinkParam", 0.0f);
    setParameterValue (source.processor.apvts, "thresholdParam", -10.0f);
    setParameterValue (source.processor.apvts, "thresholdCh2Param", -20.0f);
    source.block();
    setParameterValue (source.processor.apvts, "paramLinkParam", 1.0f);
    source.block();

    juce::MemoryBlock state;
    source.processor.getStateInformation (state);
    return state;
}
} // namespace

TEST (HostReport, LinkCopyIsReportedOnceAsAGesture)
{
    Rig rig;
    HostRecorder host (rig.processor);

    setParameterValue (rig.processor.apvts, "thresholdParam", -23.5f);
    rig.block();
    ASSERT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -23.5f);

    host.events.clear();
    rig.processor.reportParametersToHost();

    const auto twin = juce::String (rig.indexOf ("thresholdCh2Param"));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + twin + ", value " + twin + ", end " + twin);

    host.events.clear();
    rig.processor.reportParametersToHost();
    rig.block();
    rig.processor.reportParametersToHost();
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
}

// The host's own control moves a copied twin while the report of the copies
// is under way (a host delivers its edits on the audio thread): the report
// tells the host the value the plug-in holds when it is sent, and never
// writes back the value of the copy.
TEST (HostReport, AnEditArrivingDuringTheReportIsNeitherUndoneNorReportedStale)
{
    Rig rig;
    setParameterValue (rig.processor.apvts, "thresholdParam", -23.5f);
    setParameterValue (rig.processor.apvts, "ratioParam", 6.0f);
    rig.block();
    ASSERT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -23.5f);
    ASSERT_FLOAT_EQ (rig.value ("ratioCh2Param"), 6.0f);

    struct HostEditsMidReport : HostRecorder
    {
        using HostRecorder::HostRecorder;

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
        {
            HostRecorder::audioProcessorParameterChangeGestureBegin (p, index);

            if (std::exchange (editPending, false))
                setParameterValue (static_cast<SolvarAudioProcessor&> (processor).apvts, "ratioCh2Param", 3.0f);
        }

        bool editPending = true;
    };

    HostEditsMidReport host (rig.processor);
    rig.processor.reportParametersToHost();

    EXPECT_FLOAT_EQ (rig.value ("ratioCh2Param"), 3.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -23.5f);

    // What the host was last told of the twin is what the plug-in holds.
    const auto ratioCh2 = rig.processor.apvts.getParameter ("ratioCh2Param");
    EXPECT_FLOAT_EQ (host.lastValues[ratioCh2->getParameterIndex()], ratioCh2->getValue());
}

TEST (HostReport, NothingIsReportedWithLinkOff)
{
    Rig rig;
    setParameterValue (rig.processor.apvts, "paramLinkParam", 0.0f);
    rig.block();
    rig.processor.reportParametersToHost();

    HostRecorder host (rig.processor);
    setParameterValue (rig.processor.apvts, "thresholdParam", -23.5f);
    setParameterValue (rig.processor.apvts, "attackParam", 3.0f);
    rig.block();
    host.events.clear();
    rig.processor.reportParametersToHost();

    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), 0.0f);
}

TEST (HostReport, SwitchReportsTheValuesThatChanged)
{
    Rig rig;
    rig.requestSwitchTo (1); // B starts as a copy of A
    rig.block();
    rig.processor.timerCallback();
    setParameterValue (rig.processor.apvts, "ratioParam", 6.0f);
    rig.block();
    rig.processor.reportParametersToHost();

    HostRecorder host (rig.processor);
    rig.requestSwitchTo (0);
    rig.block();
    host.events.clear();
    rig.processor.reportParametersToHost();

    // Only the ratio pair differs between the slots.
    const auto ratio1 = juce::String (rig.indexOf ("ratioParam"));
    const auto ratio2 = juce::String (rig.indexOf ("ratioCh2Param"));
    EXPECT_EQ (host.events.joinIntoString (", "), "begin " + ratio1 + ", value " + ratio1 + ", end " + ratio1 + ", begin "
                                                      + ratio2 + ", value " + ratio2 + ", end " + ratio2);
}

// However long the post-load window was, the first pass after a load copies
// nothing, and edits after it are still copied.
TEST (LoadedValues, FirstPassAfterALoadCopiesNothing)
{
    const auto state = linkedStateWithUnequalThresholds();
    Rig rig;
    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    rig.processor.timerCallback(); // the window closes before any block

    setParameterValue (rig.processor.apvts, "attackParam", 3.0f);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -10.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -20.0f);

    setParameterValue (rig.processor.apvts, "thresholdParam", -12.0f);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -12.0f);
}

TEST (LoadedValues, SettledOnTheMessageThreadAnEditAfterTheLoadIsCopied)
{
    const auto state = linkedStateWithUnequalThresholds();
    Rig rig;
    rig.processor.setStateInformation (state.getData(), (int) state.getSize());
    rig.processor.settleLoadedValues();
    rig.processor.timerCallback();

    setParameterValue (rig.processor.apvts, "attackParam", 3.0f);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("attackCh2Param"), 3.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -10.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdCh2Param"), -20.0f);
}

TEST (StalledSwitch, EditAfterASwitchWithoutBlocksLandsInTheActiveSlot)
{
    Rig rig;
    setParameterValue (rig.processor.apvts, "thresholdParam", -10.0f);
    rig.block();
    rig.requestSwitchTo (1);
    rig.block();
    rig.processor.timerCallback();
    setParameterValue (rig.processor.apvts, "thresholdParam", -20.0f); // B's own value
    rig.block();
    rig.requestSwitchTo (0);
    rig.block();
    rig.processor.timerCallback();
    ASSERT_FLOAT_EQ (rig.value ("thresholdParam"), -10.0f);

    // The transport stops; the user switches to B, then moves "Ratio".
    rig.processor.completeStalledSwitch();
    rig.requestSwitchTo (1);
    rig.processor.completeStalledSwitch();
    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -20.0f);

    rig.processor.timerCallback();
    setParameterValue (rig.processor.apvts, "ratioParam", 5.0f);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("ratioParam"), 5.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -20.0f);

    // A kept its own ratio.
    rig.requestSwitchTo (0);
    rig.block();
    EXPECT_FLOAT_EQ (rig.value ("ratioParam"), 2.0f);
    EXPECT_FLOAT_EQ (rig.value ("thresholdParam"), -10.0f);
}

TEST (StalledSwitch, WhileBlocksRunTheSwitchIsTheAudioThreads)
{
    Rig rig;
    rig.processor.completeStalledSwitch();
    rig.block();
    rig.requestSwitchTo (1);
    rig.processor.completeStalledSwitch();
    EXPECT_TRUE (rig.processor.abSwitchRequested.load());

    rig.block();
    EXPECT_FALSE (rig.processor.abSwitchRequested.load());
    EXPECT_TRUE (rig.processor.presetA.isValid());
}
