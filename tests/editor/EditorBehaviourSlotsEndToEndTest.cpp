/*
 * Runs the A/B slots with a real processBlock, so that the editor's half of a switch and the audio
 * side's half are tested together. A click flips the active slot and raises abSwitchRequested; the
 * parameters move only when runBlock processes the request, and pumpMessages then lets the
 * controls catch up. PreparedProcessor supplies a prepared processor, and most tests follow the
 * order edit, click, block, pump. The last test runs the blocks on a second thread while the main
 * thread keeps switching and copying.
 */
#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editor_testing;
using testing_support::pumpMessages;

namespace
{
// The host's audio callback: one block under the callback lock.
void runBlock (SolvarAudioProcessor& processor)
{
    // Two channels of silence, as long as the 256 samples announced in prepareToPlay.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    // Held for the whole block, so code that takes the callback lock elsewhere cannot run in the
    // middle of it.
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (buffer, midi);
}

void clickSwitch (SolvarAudioProcessorEditor& editor)
{
    // Flips whatever the switch shows now, so two calls in a row lead back to the start. The
    // notification is what triggers the editor's reaction.
    editor.abSwitch.setToggleState (! editor.abSwitch.getToggleState(), juce::sendNotification);
}

// Channels unlinked, so the channel-1 threshold is each slot's own value.
struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.prepareToPlay (48000.0, 256);
        set (processor, "paramLinkParam", 0.0f);
    }

    // The destructor body runs before the member is destroyed, so the processor is still alive
    // when it is released. In the tests the editor is declared later and therefore goes first.
    ~PreparedProcessor() { processor.releaseResources(); }
    SolvarAudioProcessor processor;
};

TEST (EditorBehaviourSlotsEndToEnd, SwitchingBackAndForthKeepsEachSlotsParameters)
{
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    OpenEditor editor (processor);

    set (processor, "thresholdParam", -10.0f);
    clickSwitch (*editor);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -10.0f); // not before the audio thread's block

    runBlock (processor);
    EXPECT_FALSE (processor.abSwitchRequested.load());
    // Slot B was never filled: the sound stays, slot A keeps what it had.
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -10.0f);
    ASSERT_TRUE (processor.presetA.isValid());

    // Slot B is active now, so -20 belongs to B and slot A still holds -10. The next switch has to
    // store the one and load the other.
    set (processor, "thresholdParam", -20.0f);
    clickSwitch (*editor);
    runBlock (processor);
    pumpMessages (20);
    EXPECT_EQ (processor.activePreset.load(), 0);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -10.0f);
    EXPECT_NEAR (editor->thresholdKnob.getValue(), -10.0, 1e-4);

    clickSwitch (*editor);
    runBlock (processor);
    pumpMessages (20);
    EXPECT_EQ (processor.activePreset.load(), 1);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -20.0f);
}

TEST (EditorBehaviourSlotsEndToEnd, AFoldedDoubleSwitchLeavesParametersAndSlotsAsTheyWere)
{
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    OpenEditor editor (processor);

    // Fill both slots: A at -10, B at -20, A active.
    set (processor, "thresholdParam", -20.0f);
    // The first switch stores -20 in A and leaves the sound alone, since B is empty. The second
    // stores -20 in B and returns to A, which is then moved to -10.
    clickSwitch (*editor);
    runBlock (processor);
    clickSwitch (*editor);
    runBlock (processor);
    set (processor, "thresholdParam", -10.0f);
    pumpMessages (20);
    ASSERT_EQ (processor.activePreset.load(), 0);

    // Both clicks come before any block, so they cancel out and the block must find nothing to
    // swap. The single switch at the end then proves that B still holds its -20.
    clickSwitch (*editor);
    clickSwitch (*editor);
    runBlock (processor);
    pumpMessages (20);

    EXPECT_EQ (processor.activePreset.load(), 0);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -10.0f);

    clickSwitch (*editor);
    runBlock (processor);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -20.0f);
}

TEST (EditorBehaviourSlotsEndToEnd, CopyThenSwitchLoadsTheCopy)
{
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    OpenEditor editor (processor);

    set (processor, "thresholdParam", -30.0f);
    set (processor, "ratioParam", 6.0f);
    // triggerClick delivers the click through the message queue, so the copy happens only once
    // messages are pumped.
    editor->abCopyButton.triggerClick();
    pumpMessages (20);

    // Changed after the copy, so the sound is at 0 while the copy holds -30. Loading -30 later
    // proves that the values came from slot B.
    set (processor, "thresholdParam", 0.0f);
    clickSwitch (*editor);
    runBlock (processor);

    EXPECT_EQ (processor.activePreset.load(), 1);
    EXPECT_FLOAT_EQ (get (processor, "thresholdParam"), -30.0f);
    EXPECT_FLOAT_EQ (get (processor, "ratioParam"), 6.0f);
    EXPECT_EQ (editor->presetLabel.getText(), processor.presetNameB);
}

TEST (EditorBehaviourSlotsEndToEnd, AutoGainButtonRequestsAMeasurement)
{
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    OpenEditor editor (processor);

    editor->autoGainButtonCh2.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (processor.autoGainRequested.load());
    EXPECT_TRUE (editor->autoGainButtonCh2.isBlinking());
}

TEST (EditorBehaviourSlotsEndToEnd, SwitchesAndCopiesWhileTheAudioThreadRuns)
{
    PreparedProcessor prepared;
    auto& processor = prepared.processor;
    OpenEditor editor (processor);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        while (running.load())
        {
            runBlock (processor);
            std::this_thread::yield();
        }
    });

    // No message loop here: the parameter tree's own timer writes the tree,
    // which the audio thread's swap replaces.
    for (int i = 0; i < 200; ++i)
    {
        // Every third step copies, at i = 2, 5, 8 and so on, which gives 66 copies among 134
        // switches. Copies therefore also land while a switch is still waiting for the audio
        // thread.
        if (i % 3 == 2)
            editor_behaviour::copyToInactiveSlot (*editor);
        else
            clickSwitch (*editor);
    }

    running = false;
    audio.join();
    // The last click may have come after the thread's final block. One more block handles such a
    // request, so the checks below look at a settled state.
    runBlock (processor);
    pumpMessages (20);

    EXPECT_FALSE (processor.abSwitchRequested.load());
    EXPECT_TRUE (processor.activePreset.load() == 0 || processor.activePreset.load() == 1);
    EXPECT_EQ (editor->abSwitch.getToggleState(), processor.activePreset.load() == 1);

    for (auto* slot : { &processor.presetA, &processor.presetB })
    {
        // Which slots are filled depends on the timing of the threads, so an empty one is
        // accepted; a filled one must have the type of the processor's own state tree.
        if (slot->isValid())
        {
            EXPECT_EQ (slot->getType(), processor.apvts.state.getType());
        }
    }
}
} // namespace
