/*
 * Tests the editor's side of the A/B slots without running a block, so a requested swap stays
 * pending and can be inspected. A click on the switch changes the active slot, the names shown and
 * the knobs' reference values at once, but leaves the parameters alone and only raises
 * abSwitchRequested. The copy button writes the current state and names into the other slot.
 * markReferences and referencesAre work as a pair: the first gives the knobs a known 1 and 2, the
 * second tells whether these have been exchanged.
 */
#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"

#include <gtest/gtest.h>

using namespace editor_testing;
using testing_support::pumpMessages;

namespace
{
void clickSwitch (SolvarAudioProcessorEditor& editor)
{
    editor.abSwitch.setToggleState (! editor.abSwitch.getToggleState(), juce::sendNotification);
}

// Gives the reference knobs the same unequal pair, so one exchange reads as 2 and 1, and two
// exchanges read as 1 and 2 again.
void markReferences (SolvarAudioProcessorEditor& editor)
{
    for (auto& r : editor_behaviour::referenceKnobs (editor))
    {
        r.knob->snapshotValue = 1.0;
        r.knob->otherSnapshotValue = 2.0;
    }
}

// Stops at the first knob that differs, so a true result means that the reference knobs agree on
// both values.
bool referencesAre (SolvarAudioProcessorEditor& editor, double snapshot, double other)
{
    for (auto& r : editor_behaviour::referenceKnobs (editor))
        if (r.knob->snapshotValue != snapshot || r.knob->otherSnapshotValue != other)
            return false;

    return true;
}

TEST (EditorBehaviourSlots, SwitchFlipsTheSlotRequestsTheSwapAndShowsTheNewNames)
{
    SolvarAudioProcessor processor;
    processor.presetNameA = "Drums";
    processor.styleNameA = "PUNCHY";
    OpenEditor editor (processor);
    markReferences (*editor);
    // Taken before the click, so the later comparison shows that the switch itself writes no
    // parameter.
    const auto before = parameterValues (processor);

    clickSwitch (*editor);

    EXPECT_EQ (processor.activePreset.load(), 1);
    EXPECT_TRUE (processor.abSwitchRequested.load());
    EXPECT_EQ (processor.styleNameB, "PUNCHY");            // an empty slot takes A's style name
    EXPECT_EQ (editor->presetLabel.getText(), "");
    EXPECT_EQ (editor->styleLabel.getText(), "PUNCHY");
    EXPECT_TRUE (editor->abSwitch.getToggleState());
    EXPECT_TRUE (referencesAre (*editor, 2.0, 1.0));
    EXPECT_EQ (parameterValues (processor), before);       // parameters move on the audio thread
    EXPECT_EQ (processor.presetNameA, "Drums");
}

TEST (EditorBehaviourSlots, SwitchBackShowsSlotAsNames)
{
    SolvarAudioProcessor processor;
    processor.presetNameA = "Drums";
    processor.styleNameA = "PUNCHY";
    processor.presetNameB = "Bass";
    processor.styleNameB = "GENTLE";
    // Set before the editor opens, so the session starts in slot B and a single click leads back
    // to A.
    processor.activePreset = 1;
    OpenEditor editor (processor);

    clickSwitch (*editor);

    EXPECT_EQ (processor.activePreset.load(), 0);
    EXPECT_TRUE (processor.abSwitchRequested.load());
    EXPECT_EQ (editor->presetLabel.getText(), "Drums");
    EXPECT_EQ (editor->styleLabel.getText(), "PUNCHY");
    EXPECT_EQ (processor.styleNameB, "GENTLE");
}

TEST (EditorBehaviourSlots, ASecondSwitchBeforeTheAudioThreadSwappedUndoesTheFirst)
{
    SolvarAudioProcessor processor;
    processor.presetNameA = "Drums";
    OpenEditor editor (processor);
    markReferences (*editor);

    // No block runs between the two clicks, so the first request is still pending when the second
    // arrives. The second must withdraw it and not raise another, or the audio thread would swap
    // parameters for a slot that did not change.
    clickSwitch (*editor);
    clickSwitch (*editor);

    EXPECT_EQ (processor.activePreset.load(), 0);
    EXPECT_FALSE (processor.abSwitchRequested.load());    // nothing left for the audio thread to do
    EXPECT_EQ (editor->presetLabel.getText(), "Drums");
    EXPECT_FALSE (editor->abSwitch.getToggleState());
    // The references were exchanged twice, so they are back at 1 and 2 along with the slot.
    EXPECT_TRUE (referencesAre (*editor, 1.0, 2.0));

    // A third click is a fresh switch again.
    clickSwitch (*editor);
    EXPECT_EQ (processor.activePreset.load(), 1);
    EXPECT_TRUE (processor.abSwitchRequested.load());
}

TEST (EditorBehaviourSlots, CopyWritesTheStateAndNamesIntoTheInactiveSlotOnly)
{
    // Runs once from each slot, so a copy that always wrote to B would fail in the second round.
    for (auto active : { 0, 1 })
    {
        SolvarAudioProcessor processor;
        processor.presetNameA = "Drums";
        processor.styleNameA = "PUNCHY";
        processor.presetNameB = "Bass";
        processor.styleNameB = "GENTLE";
        processor.activePreset = active;
        OpenEditor editor (processor);
        markReferences (*editor);
        set (processor, "thresholdParam", -17.0f);
        const auto labelBefore = editor->presetLabel.getText();
        // Read after the threshold edit and not taken from the names set above, because that edit
        // has already changed the active name.
        const auto name = active == 0 ? processor.presetNameA : processor.presetNameB; // now marked "*"
        // Copying a ValueTree copies a reference to the same tree, and == compares that identity.
        // The later check therefore shows that the slot was not given another tree.
        const auto untouchedBefore = active == 0 ? processor.presetA : processor.presetB;

        editor->abCopyButton.triggerClick();
        pumpMessages (20);

        auto& copied = active == 0 ? processor.presetB : processor.presetA;
        auto& untouched = active == 0 ? processor.presetA : processor.presetB;
        ASSERT_TRUE (copied.isValid());
        EXPECT_EQ (untouched, untouchedBefore);
        // copyState returns a new tree, so == would fail even for equal contents; isEquivalentTo
        // compares what the trees hold.
        EXPECT_TRUE (copied.isEquivalentTo (processor.apvts.copyState()));

        const auto* style = active == 0 ? "PUNCHY" : "GENTLE";
        // Both slots now carry the active slot's name and style, whichever slot was active, while
        // the active slot and its label stay as they were.
        EXPECT_EQ (processor.presetNameA, name);
        EXPECT_EQ (processor.presetNameB, name);
        EXPECT_EQ (processor.styleNameA, style);
        EXPECT_EQ (processor.styleNameB, style);

        EXPECT_EQ (processor.activePreset.load(), active);
        EXPECT_EQ (editor->presetLabel.getText(), labelBefore);
        EXPECT_TRUE (referencesAre (*editor, 1.0, 2.0));

        // The copy is a snapshot: later edits do not reach it.
        set (processor, "thresholdParam", -3.0f);
        EXPECT_FALSE (copied.isEquivalentTo (processor.apvts.copyState()));
    }
}

TEST (EditorBehaviourSlots, CopyWhileASwitchIsPendingCompletesTheSwitchFirst)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    clickSwitch (*editor);
    ASSERT_TRUE (processor.abSwitchRequested.load());

    // No block has run since the click, so the parameters have not moved yet although slot B is
    // already the active one. Copying must finish the switch first, otherwise the audio thread
    // would later swap against a slot the copy had just overwritten.
    editor_behaviour::copyToInactiveSlot (*editor);

    EXPECT_FALSE (processor.abSwitchRequested.load());
    EXPECT_EQ (processor.activePreset.load(), 1);
    // What the editor shows (slot B) went into slot A.
    ASSERT_TRUE (processor.presetA.isValid());
    // After the completed switch B is active, so A is the inactive slot and receives the copy.
    EXPECT_TRUE (processor.presetA.isEquivalentTo (processor.apvts.copyState()));
}
} // namespace
