/*
 * Checks how the editor reacts when parameters, switches and loaded state change underneath it. A
 * test builds a processor, opens an editor on it, writes parameters through set or moves a
 * control, then reads the controls or the processor's name fields. For the modifier groups an
 * EnablementCase holds the inputs, expectGroups works out the expected state from them, and
 * lightAllModifierLeds makes a later reset to zero visible. Order matters: values written before
 * the editor opens test how it derives its first state, values written afterwards test its
 * listeners, and values stored silently test updateGuiState alone.
 */
#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"

#include <gtest/gtest.h>

#include <set>

using namespace editor_testing;
using testing_support::pumpMessages;

namespace
{
// Full alpha is the top of the eight-bit range and reads back as exactly 1.0, so this comparison
// needs no tolerance, unlike the one for the dimmed value.
bool isActive (juce::Component& c)
{
    return c.isEnabled() && c.getAlpha() == 1.0f;
}

// Components keep their alpha in eight bits.
bool isDimmed (juce::Component& c)
{
    // 0.68 * 255 is 173.4, which is kept as 173 and reads back as about 0.6784. That is 0.0016
    // away from 0.68 and inside the half step of about 0.00196 allowed here.
    return ! c.isEnabled() && std::abs (c.getAlpha() - 0.68f) < 0.5f / 255.0f;
}

// The inputs of one enablement check. Tests fill it by position, so { 1.0f, true, true, false }
// means envMix 1, both modifier switches on and the peak detectors not off; reordering the fields
// would silently change those cases.
struct EnablementCase
{
    float envMix;
    // peaksOff goes into the failure label only. expectGroups derives no expectation from it,
    // which is how the table shows that the detectors make no difference to the groups.
    bool useAttMod, useRelMod, peaksOff;
};

// All five knobs of a group are usable exactly while its switch is on and
// envMix leaves room for modifiers; the peak detectors being off changes
// nothing then, because the group rule runs after the transient rule.
void expectGroups (SolvarAudioProcessorEditor& e, const EnablementCase& c, const char* how)
{
    // The limit itself still counts as on: 0.99 and 0.999f pass, 1.0 does not. The same bound
    // applies to both groups, so a high envMix turns them off together whatever their switches
    // say.
    const auto attackOn = c.useAttMod && c.envMix <= 0.999f;
    const auto releaseOn = c.useRelMod && c.envMix <= 0.999f;
    // The same checks run for many combinations, so the label carries the inputs and the step that
    // led here; without it a failure could not be traced to its case.
    const auto label = juce::String (how) + " envMix " + juce::String (c.envMix) + " att " + juce::String ((int) c.useAttMod)
                     + " rel " + juce::String ((int) c.useRelMod) + " peaksOff " + juce::String ((int) c.peaksOff);

    // The editor's flags are compared first and the knobs afterwards, so a flag that changed
    // without its knobs following is caught as well.
    EXPECT_EQ (e.attackModsActive, attackOn) << label;
    EXPECT_EQ (e.releaseModsActive, releaseOn) << label;

    // Each branch looks at both the enabled state and the alpha, so a knob that was disabled but
    // not dimmed, or the reverse, fails in either direction.
    for (auto* knob : editor_behaviour::attackModifierKnobs (e))
        EXPECT_TRUE (attackOn ? isActive (*knob) : isDimmed (*knob)) << label;

    for (auto* knob : editor_behaviour::releaseModifierKnobs (e))
        EXPECT_TRUE (releaseOn ? isActive (*knob) : isDimmed (*knob)) << label;

    // LEDs are pinned to zero only for a group that is off. What they show in an active group is
    // left open here.
    if (! attackOn)
    {
        for (auto* led : editor_behaviour::attackModifierLeds (e))
            EXPECT_EQ (led->getValue(), 0.0) << label;
    }

    if (! releaseOn)
    {
        for (auto* led : editor_behaviour::releaseModifierLeds (e))
            EXPECT_EQ (led->getValue(), 0.0) << label;
    }
}

// Gives the modifier LEDs a value other than zero, so that a zero found later proves they were
// reset. The change is silent, so no slider listener runs because of it.
void lightAllModifierLeds (SolvarAudioProcessorEditor& e)
{
    for (auto* led : editor_behaviour::attackModifierLeds (e))
        led->setValue (0.5, juce::dontSendNotification);
    for (auto* led : editor_behaviour::releaseModifierLeds (e))
        led->setValue (0.5, juce::dontSendNotification);
}

TEST (EditorBehaviourEnablement, TableOverEnvMixSwitchesAndPeakDetectors)
{
    // Three envMix values and three switches make 3 * 2 * 2 * 2 = 24 cases. 0.99 and 1.0 lie on
    // either side of the 0.999 limit, while -0.7 is far from it. Each case gets its own processor
    // and editor, so nothing carries over.
    for (auto envMix : { -0.7f, 0.99f, 1.0f })
        for (auto useAtt : { false, true })
            for (auto useRel : { false, true })
                for (auto peaksOff : { false, true })
                {
                    const EnablementCase c { envMix, useAtt, useRel, peaksOff };

                    // Opening the editor derives the state from the parameters.
                    SolvarAudioProcessor processor;
                    set (processor, "envMixParam", envMix);
                    set (processor, "useAttModParam", useAtt ? 1.0f : 0.0f);
                    set (processor, "useRelModParam", useRel ? 1.0f : 0.0f);

                    // The three detectors move together, to -12 for the off case and to 0
                    // otherwise.
                    for (auto* id : { "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam" })
                        set (processor, id, peaksOff ? -12.0f : 0.0f);

                    // The editor is opened only after the parameters are set. Opened earlier, it
                    // would reach this state through its listeners and the first check would no
                    // longer cover the initial derivation.
                    OpenEditor editor (processor);
                    expectGroups (*editor, c, "open");

                    // The same state again after a load.
                    lightAllModifierLeds (*editor);
                    // The LEDs were lit again just before this call, so the zeros expected next
                    // have to come from updateGuiState and cannot be left over from opening.
                    editor->updateGuiState (false);
                    expectGroups (*editor, c, "updateGuiState");
                }
}

TEST (EditorBehaviourEnablement, EnvMixAboveTheLimitSwitchesEveryModifierOffAndBack)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    // The rest of the test relies on the modifiers being on by default; if they were off already,
    // seeing them off after the envMix change would prove nothing.
    ASSERT_TRUE (editor->attackModsActive);

    lightAllModifierLeds (*editor);
    // Both switches stay on here, so envMix alone has to turn off the two groups and clear their
    // LEDs.
    set (processor, "envMixParam", 1.0f);
    expectGroups (*editor, { 1.0f, true, true, false }, "envMix up");

    // The release switch goes off while envMix still blocks both groups. When envMix then drops to
    // 0, only the attack group may return, which shows that the switches are read again and not
    // just the earlier state restored.
    set (processor, "useRelModParam", 0.0f);
    set (processor, "envMixParam", 0.0f);
    expectGroups (*editor, { 0.0f, true, false, false }, "envMix down");
}

TEST (EditorBehaviourEnablement, ModifierSwitchesChangedElsewhereReachTheGroups)
{
    // A style or automation on the message thread: the control is updated
    // before the parameter's raw value.
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    set (processor, "useAttModParam", 0.0f);
    EXPECT_FALSE (editor->attackModsActive);
    EXPECT_TRUE (isDimmed (editor->xMemAttKnob));

    set (processor, "useAttModParam", 1.0f);
    EXPECT_TRUE (editor->attackModsActive);
    EXPECT_TRUE (isActive (editor->xMemAttKnob));

    // With the detectors at -12 and the release switch off, the transient release knob has to be
    // dimmed, and it must stay so after one more detector write.
    for (auto* id : { "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam" })
        set (processor, id, -12.0f);
    set (processor, "useRelModParam", 0.0f);
    set (processor, "det_peak_highParam", -12.0f);
    EXPECT_TRUE (isDimmed (editor->xTransRelKnob));
}

TEST (EditorBehaviourEnablement, EnvMixExactlyAtTheLimitAllowsModifiersButAModifierSwitchNeedsLess)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    // The knob is moved silently, so its listeners do not react and updateGuiState is the only
    // step that evaluates the limit. On this path 0.999 is still allowed.
    editor->envMixKnob.setValue (0.999, juce::dontSendNotification);
    editor->updateGuiState (false);
    EXPECT_TRUE (editor->attackModsActive);

    // Switching the attack modifiers off and on again at 0.999 leaves them off.
    editor->useAttModButton.setToggleState (false, juce::sendNotification);
    // This follows from the switch being off and holds for any envMix. The telling check is the
    // next one, after the switch is on again with the knob still at 0.999.
    EXPECT_FALSE (editor->attackModsActive);
    editor->useAttModButton.setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (editor->attackModsActive);
    EXPECT_TRUE (isDimmed (editor->xAttLoudKnob));

    // The same off and on sequence at 0.5 brings the group back, so the earlier refusal came from
    // envMix and not from the toggling.
    editor->envMixKnob.setValue (0.5, juce::dontSendNotification);
    editor->useAttModButton.setToggleState (false, juce::sendNotification);
    editor->useAttModButton.setToggleState (true, juce::sendNotification);
    EXPECT_TRUE (editor->attackModsActive);
    EXPECT_TRUE (isActive (editor->xAttLoudKnob));
}

TEST (EditorBehaviourEnablement, PeakDetectorsOffDisableTheTransientKnobsOfAnInactiveGroupOnly)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    for (auto* id : { "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam" })
        set (processor, id, -12.0f);

    // The modifier groups are on, so they bring the transient knobs back.
    EXPECT_TRUE (isActive (editor->xTransAttKnob));
    EXPECT_TRUE (isActive (editor->xTransRelKnob));

    // The attack group is now off and the release group still on. Moving the middle detector to 3
    // then makes the transient rule run again, and the two knobs must come out differently.
    set (processor, "useAttModParam", 0.0f);
    set (processor, "det_peak_midParam", 3.0f);
    EXPECT_TRUE (isDimmed (editor->xTransAttKnob)); // stays with its switched-off group
    EXPECT_TRUE (isActive (editor->xTransRelKnob));
}

TEST (EditorBehaviourListeners, BiasKnobFollowsTheLinkAmount)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    struct Case { float amount; bool enabled; };

    // The cases share one editor, so their order matters: 0.995 shows that the knob stays usable
    // just below full linking, 1.0 disables it, and the final 0.2 checks that it recovers from the
    // disabled state.
    for (auto c : { Case { 0.0f, true }, Case { 0.5f, true }, Case { 0.995f, true }, Case { 1.0f, false }, Case { 0.2f, true } })
    {
        set (processor, "channelLinkAmountParam", c.amount);
        EXPECT_NEAR (editor->channelLinkBiasKnob.linkAmount, c.amount, 1e-6f);
        EXPECT_TRUE (c.enabled ? isActive (editor->channelLinkBiasKnob) : isDimmed (editor->channelLinkBiasKnob)) << c.amount;
    }
}

TEST (EditorBehaviourListeners, MeterFloorFollowsZoomAndDimmerFollowsBypass)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    // The zooms run 0, 2, 1 on purpose for what follows: the loop leaves zoom at 1, and the check
    // after the load expects the -5 that belongs to it.
    for (auto [zoom, floor] : { std::pair { 0.0f, -20.0f }, std::pair { 2.0f, -2.5f }, std::pair { 1.0f, -5.0f } })
    {
        set (processor, "meterZoomParam", zoom);
        EXPECT_EQ (editor->meterLookAndFeel->getDecibelFloor(), floor);
    }

    set (processor, "bypassParam", 1.0f);
    EXPECT_TRUE (editor->meterDimmer.isVisible());
    set (processor, "bypassParam", 0.0f);
    EXPECT_FALSE (editor->meterDimmer.isVisible());

    // After a load the floor and the dimmer are derived again.
    editor->meterLookAndFeel->setDecibelFloor (-99.0f);
    // Storing into the raw value skips the parameter's notification, so no listener can show the
    // dimmer. Together with the floor of -99, which no zoom in this test gives, this leaves
    // updateGuiState as the only source of the expected result.
    processor.bypassParameter->store (1.0f);
    editor->updateGuiState (false);
    EXPECT_EQ (editor->meterLookAndFeel->getDecibelFloor(), -5.0f);
    EXPECT_TRUE (editor->meterDimmer.isVisible());
}

//==============================================================================
struct LinkCase
{
    // One linking scenario: source is the band that gets written and others are the remaining two
    // bands of its group. expectCopied says whether those two take over the source's value or keep
    // their own.
    bool linkOn, justLoaded;
    const char* source;
    const char* others[2];
    bool expectCopied;
};

TEST (EditorBehaviourListeners, BandLinkingCopiesWithinTheGroupOnlyWhenLinkedAndNotLoading)
{
    // The rows cover both groups with linking on, one with linking off, and both with linking on
    // while a load is flagged. The last two show that stateJustLoaded outranks the link switch.
    const LinkCase cases[] = {
        { true, false, "det_avg_midParam", { "det_avg_lowParam", "det_avg_highParam" }, true },
        { true, false, "det_peak_lowParam", { "det_peak_midParam", "det_peak_highParam" }, true },
        { false, false, "det_avg_midParam", { "det_avg_lowParam", "det_avg_highParam" }, false },
        { true, true, "det_avg_highParam", { "det_avg_lowParam", "det_avg_midParam" }, false },
        { true, true, "det_peak_midParam", { "det_peak_lowParam", "det_peak_highParam" }, false },
    };

    for (auto& c : cases)
    {
        SolvarAudioProcessor processor;
        set (processor, "rmsPeakLinkParam", c.linkOn ? 1.0f : 0.0f);
        OpenEditor editor (processor);
        // Taken after the editor has opened, so the comparison below covers only what the write to
        // the source band causes.
        const auto before = parameterValues (processor);

        processor.stateJustLoaded = c.justLoaded;
        // The two groups have different ranges, so each gets a value of its own: 100 for the
        // averaging bands and 6 for the peak bands.
        const auto value = juce::String (c.source).startsWith ("det_avg") ? 100.0f : 6.0f;
        set (processor, c.source, value);
        pumpMessages (30);

        // The tolerance scales with the value written: 0.1 for 100 and 0.006 for 6. That absorbs
        // rounding in the parameter's range conversion.
        for (auto* other : c.others)
            EXPECT_NEAR (get (processor, other), c.expectCopied ? value : before.at (other), 1e-3f * value) << c.source << " -> " << other;

        // The other group never moves.
        const auto avgSource = juce::String (c.source).startsWith ("det_avg");
        // Picks the three bands of the group that was not written. These are compared exactly,
        // since nothing should have touched them.
        for (auto* id : avgSource ? std::array<const char*, 3> { "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam" }
                                  : std::array<const char*, 3> { "det_avg_lowParam", "det_avg_midParam", "det_avg_highParam" })
            EXPECT_EQ (get (processor, id), before.at (id)) << id;

        processor.stateJustLoaded = false;
    }
}

TEST (EditorBehaviourListeners, OpeningTheEditorLinksNoBands)
{
    SolvarAudioProcessor processor;
    set (processor, "rmsPeakLinkParam", 1.0f);
    // The bands of a group are given unequal values, such as 3 and 50, so that a copy made while
    // the controls attach would change at least one of them and show in the comparison of the
    // whole map.
    set (processor, "det_avg_lowParam", 3.0f);
    set (processor, "det_avg_midParam", 50.0f);
    set (processor, "det_peak_highParam", 5.0f);
    const auto before = parameterValues (processor);

    OpenEditor editor (processor);
    pumpMessages (30);

    EXPECT_EQ (parameterValues (processor), before);
}

//==============================================================================
TEST (EditorBehaviourListeners, EditingAStyleControlMarksTheActiveSlotCustom)
{
    SolvarAudioProcessor processor;
    // The names are set before the editor opens, so the first check can show that attaching the
    // controls does not count as an edit.
    processor.styleNameA = "PUNCHY";
    processor.styleNameB = "GENTLE";
    OpenEditor editor (processor);
    EXPECT_EQ (processor.styleNameA, "PUNCHY"); // opening changes no name

    // There are two separate guards against renaming, and each is tested alone: stateJustLoaded
    // here and the label's styleJustChanged next. Each is cleared again before the following step,
    // otherwise the final edit would be suppressed too.
    processor.stateJustLoaded = true;
    set (processor, "det_freq1Param", 300.0f);
    EXPECT_EQ (processor.styleNameA, "PUNCHY");
    processor.stateJustLoaded = false;

    editor->styleLabel.styleJustChanged = true;
    set (processor, "env2AttAddParam", 100.0f);
    EXPECT_EQ (processor.styleNameA, "PUNCHY");
    editor->styleLabel.styleJustChanged = false;

    // Not a style control: the name stays.
    set (processor, "kneeParam", 6.0f);
    EXPECT_EQ (processor.styleNameA, "PUNCHY");

    // The first edit of a style control with neither guard set. It has to rename slot A and the
    // visible label while leaving slot B as it was.
    set (processor, "xMemAttParam", 5.0f);
    EXPECT_EQ (processor.styleNameA, "CUSTOM");
    EXPECT_EQ (processor.styleNameB, "GENTLE");
    EXPECT_EQ (editor->styleLabel.getText(), "CUSTOM");

    // Writing activePreset directly changes the slot without a switch, so the only thing under
    // test is which name the next edit goes to.
    processor.activePreset = 1;
    set (processor, "useAttModParam", 0.0f); // the modifier switches are style controls too
    EXPECT_EQ (processor.styleNameB, "CUSTOM");
}

TEST (EditorBehaviourListeners, PresetLabelTextGoesToTheActiveSlot)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    // The notification is what makes the label report its new text; a silent change would not show
    // whether the listener stores it.
    editor->presetLabel.setText ("Drums", juce::sendNotification);
    EXPECT_EQ (processor.presetNameA, "Drums");

    processor.activePreset = 1;
    editor->presetLabel.setText ("Bass", juce::sendNotification);
    EXPECT_EQ (processor.presetNameB, "Bass");
    EXPECT_EQ (processor.presetNameA, "Drums");
}

TEST (EditorBehaviourListeners, UpdateGuiStateShowsTheActiveSlotAndTooltipSetting)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    // The names and the active slot are changed behind the open editor's back, so the labels can
    // only catch up through updateGuiState.
    processor.presetNameB = "Vocal";
    processor.styleNameB = "SMOOTH";
    processor.activePreset = 1;
    set (processor, "showTooltipsParam", 1.0f);

    editor->updateGuiState (false);

    EXPECT_EQ (editor->presetLabel.getText(), "Vocal");
    EXPECT_EQ (editor->styleLabel.getText(), "SMOOTH");
    EXPECT_TRUE (editor->tooltipWindow->areTooltipsEnabledFor (editor->thresholdKnob));

    // Stored silently, so the tooltips can only be turned off by the refresh on the next line.
    processor.showTooltipsParameter->store (0.0f);
    editor->updateGuiState (false);
    EXPECT_FALSE (editor->tooltipWindow->areTooltipsEnabledFor (editor->thresholdKnob));
}

//==============================================================================
TEST (EditorBehaviourReferences, StoreTakesEachKnobsRawValue)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    const auto references = editor_behaviour::referenceKnobs (*editor);
    ASSERT_EQ (references.size(), 58u);

    // A set drops repeated pointers, so a size of 58 together with 58 entries proves that no knob
    // is listed twice.
    std::set<TextEntrySlider*> knobs;
    for (auto& r : references)
        knobs.insert (r.knob);
    EXPECT_EQ (knobs.size(), 58u);

    set (processor, "thresholdCh2Param", -33.0f);
    set (processor, "channelLinkLimitParam", 4.0f);
    set (processor, "xMemRelParam", -100.0f);
    editor->storeReferenceValues();

    // Exact equality is right here, because both sides come from the same float, widened to
    // double.
    for (auto& r : references)
        EXPECT_EQ (r.knob->snapshotValue, (double) r.rawValue->load());

    // The loop compares each knob with the raw value of its own entry, so an entry paired with the
    // wrong parameter would still pass it. These three named knobs are checked against the numbers
    // written above to catch that.
    EXPECT_NEAR (editor->thresholdCh2Knob.snapshotValue, -33.0, 1e-3);
    EXPECT_NEAR (editor->channelLinkLimitKnob.snapshotValue, 4.0, 1e-3);
    EXPECT_NEAR (editor->xMemRelKnob.snapshotValue, -100.0, 1e-3);
}

TEST (EditorBehaviourReferences, SwapExchangesAndTwiceIsIdentity)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    const auto references = editor_behaviour::referenceKnobs (*editor);

    for (size_t i = 0; i < references.size(); ++i)
    {
        // Each knob gets its own pair of numbers: knob 3 holds 3 and 1003 and must hold 1003 and 3
        // after one swap. Equal values everywhere would hide an exchange between different knobs.
        references[i].knob->snapshotValue = (double) i;
        references[i].knob->otherSnapshotValue = 1000.0 + (double) i;
    }

    editor->swapReferenceValues();

    for (size_t i = 0; i < references.size(); ++i)
    {
        EXPECT_EQ (references[i].knob->snapshotValue, 1000.0 + (double) i);
        EXPECT_EQ (references[i].knob->otherSnapshotValue, (double) i);
    }

    // The second swap has to restore the starting pairs exactly, which the A/B switch relies on
    // when a second click undoes the first.
    editor->swapReferenceValues();

    for (size_t i = 0; i < references.size(); ++i)
    {
        EXPECT_EQ (references[i].knob->snapshotValue, (double) i);
        EXPECT_EQ (references[i].knob->otherSnapshotValue, 1000.0 + (double) i);
    }
}
} // namespace
