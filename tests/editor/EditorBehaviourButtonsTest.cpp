/*
 * Drives the editor's buttons and menus as a user would and checks which parameters, style names
 * and child components change. A click flips a toggle, its attachment writes the parameter, and
 * the editor's handler then adjusts related controls, such as the other solo switch or a linked
 * twin. Menus are tested in two halves: their items and ids, and the functions that turn a result
 * id into a parameter value. Starting values are mostly set before the editor opens, so that the
 * controls begin in step with the processor.
 */
#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"

#include <gtest/gtest.h>

using namespace editor_testing;
using testing_support::pumpMessages;

namespace
{
// A user's click on a bound toggle: its attachment writes the parameter,
// then the editor's handler runs.
void click (juce::Button& toggle)
{
    // The notification is delivered inside this call, so callers can check parameters right after
    // it without pumping messages.
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotification);
}

// Gives null both for an id that no control is bound to and for a control that is not a button, so
// callers must check the result before they click.
juce::Button* boundButton (SolvarAudioProcessorEditor& editor, const char* parameterId)
{
    for (auto& control : editor.getParameterControls())
        if (control.parameterId == parameterId)
            return dynamic_cast<juce::Button*> (control.control);

    return nullptr;
}

// One row of the solo table: the state before, which switch is clicked, and the state after. In
// the third row channel 2 is soloed and channel 1 is clicked, so the solo moves from 2 to 1.
struct SoloCase
{
    bool solo1Before, solo2Before;
    bool clickChannel2;
    bool solo1After, solo2After;
};

TEST (EditorBehaviourButtons, SoloSwitchesExcludeEachOther)
{
    const SoloCase cases[] = {
        { false, false, false, true, false },
        { false, false, true, false, true },
        { false, true, false, true, false },  // turning one on turns the other off
        { true, false, true, false, true },
        { true, false, false, false, false }, // turning one off leaves the other alone
        { false, true, true, false, false },
    };

    for (auto& c : cases)
    {
        // A new processor and editor for each row keep one row's clicks from becoming the next
        // row's starting state.
        SolvarAudioProcessor processor;
        set (processor, "soloParam", c.solo1Before ? 1.0f : 0.0f);
        set (processor, "soloCh2Param", c.solo2Before ? 1.0f : 0.0f);
        OpenEditor editor (processor);

        click (c.clickChannel2 ? editor->soloCh2Button : editor->soloButton);

        EXPECT_EQ (get (processor, "soloParam"), c.solo1After ? 1.0f : 0.0f);
        EXPECT_EQ (get (processor, "soloCh2Param"), c.solo2After ? 1.0f : 0.0f);
        EXPECT_EQ (editor->soloButton.getToggleState(), c.solo1After);
        EXPECT_EQ (editor->soloCh2Button.getToggleState(), c.solo2After);
    }
}

TEST (EditorBehaviourButtons, HyggeAndSoftMirrorOnlyWhileParametersAreLinked)
{
    struct Pair { const char* id; const char* twinId; int channel; bool soft; };
    const Pair pairs[] = {
        { "warmParam", "warmCh2Param", 0, false },
        { "warmCh2Param", "warmParam", 1, false },
        { "sc_peak_softParam", "sc_peak_softCh2Param", 0, true },
        { "sc_peak_softCh2Param", "sc_peak_softParam", 1, true },
    };

    // Four buttons, linked or not, turned on or off: sixteen runs. Both directions of each pair
    // are listed, so mirroring that worked only from channel 1 to channel 2 would fail.
    for (auto& pair : pairs)
        for (auto linked : { false, true })
            for (auto turnOn : { true, false })
            {
                SolvarAudioProcessor processor;
                set (processor, "paramLinkParam", linked ? 1.0f : 0.0f);
                // Both twins start at the opposite of what the click will produce. A twin that
                // follows and a twin that stays put therefore end with different values.
                set (processor, pair.id, turnOn ? 0.0f : 1.0f);
                set (processor, pair.twinId, turnOn ? 0.0f : 1.0f);
                OpenEditor editor (processor);
                // Set after the editor is open, so that a change found below comes from the click
                // and not from the opening.
                processor.lastEmphasisChoice[0] = 3.0;
                processor.lastEmphasisChoice[1] = 3.0;

                auto* button = boundButton (*editor, pair.id);
                ASSERT_NE (button, nullptr);

                click (*button);

                const auto label = juce::String (pair.id) + (linked ? " linked" : " unlinked") + (turnOn ? " on" : " off");
                EXPECT_EQ (get (processor, pair.id), turnOn ? 1.0f : 0.0f) << label;
                // The comparison covers four outcomes. Linked, the twin follows: on gives 1, off
                // gives 0. Unlinked, it keeps its start value, which is the opposite of the click:
                // on leaves 0, off leaves 1. So it is 1 exactly when linked and turnOn are equal.
                EXPECT_EQ (get (processor, pair.twinId), linked == turnOn ? 1.0f : 0.0f) << label;

                if (pair.soft)
                {
                    // The soft switch resets the remembered choice to -1 whether it is turned on
                    // or off. The other channel's choice is reset only when the parameters are
                    // linked, and otherwise keeps its 3.
                    EXPECT_EQ (processor.lastEmphasisChoice[(size_t) pair.channel].load(), -1.0) << label;
                    EXPECT_EQ (processor.lastEmphasisChoice[(size_t) (1 - pair.channel)].load(), linked ? -1.0 : 3.0) << label;
                }
            }
}

TEST (EditorBehaviourButtons, OpeningTheEditorChangesNoParameter)
{
    SolvarAudioProcessor processor;
    set (processor, "paramLinkParam", 1.0f);
    // Both solos on is a state that no click in the solo table leaves behind. Opening the editor
    // must still not correct it, or merely looking at a session would alter it.
    set (processor, "soloParam", 1.0f);
    set (processor, "soloCh2Param", 1.0f);
    set (processor, "warmParam", 1.0f);
    set (processor, "sc_peak_softCh2Param", 1.0f);
    set (processor, "showStyleEditorParam", 0.0f);
    const auto before = parameterValues (processor);

    OpenEditor editor (processor);
    // Gives updates posted during opening time to arrive; without this a late parameter write
    // would be missed by the comparison.
    pumpMessages (30);

    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_FALSE (editor->resizePending);
}

TEST (EditorBehaviourButtons, TooltipsToggleAndBypassDimmer)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    editor->showTooltipsButton.setToggleState (true, juce::sendNotification);
    // The question is asked about a knob inside the editor, so it also shows that the editor's
    // choice reaches its children.
    EXPECT_TRUE (editor->tooltipWindow->areTooltipsEnabledFor (editor->ratioKnob));
    editor->showTooltipsButton.setToggleState (false, juce::sendNotification);
    EXPECT_FALSE (editor->tooltipWindow->areTooltipsEnabledFor (editor->ratioKnob));

    // Automation reaches the same branches through the attachments.
    set (processor, "bypassParam", 1.0f);
    EXPECT_TRUE (editor->meterDimmer.isVisible());
    // The attachment has already turned the toggle on to match the parameter, so this click turns
    // bypass off again.
    click (editor->bypassButton);
    EXPECT_FALSE (editor->meterDimmer.isVisible());
}

TEST (EditorBehaviourButtons, AutoGainStartsItsChannelAndBlinksTheLinkedTwin)
{
    for (auto linked : { false, true })
    {
        SolvarAudioProcessor processor;
        set (processor, "paramLinkParam", linked ? 1.0f : 0.0f);
        OpenEditor editor (processor);

        // triggerClick only posts the click, so nothing has happened until the messages are
        // pumped. Clicking channel 2 tests the link in the direction from the second channel to
        // the first.
        editor->autoGainButtonCh2.triggerClick();
        pumpMessages (20);

        EXPECT_TRUE (editor->autoGainButtonCh2.isBlinking());
        EXPECT_EQ (editor->autoGainButton.isBlinking(), linked);
    }
}

TEST (EditorBehaviourButtons, PresetArrowsDimWithNothingToStepToAndDoNothingThere)
{
    SolvarAudioProcessor processor;
    processor.presetNameA = "Drums";
    OpenEditor editor (processor);
    const auto before = parameterValues (processor);

    editor_behaviour::showPresetArrows (*editor);
    EXPECT_TRUE (editor->presetNextButton.isVisible());
    EXPECT_TRUE (editor->presetPrevButton.isVisible());
    // Half of 255 is 127.5, so the stored alpha is a whole step just above or below it, and one
    // step of 1/255 is enough tolerance.
    EXPECT_NEAR (editor->presetNextButton.getAlpha(), 0.5f, 1.0f / 255.0f); // alpha is kept in eight bits

    editor->presetNextButton.triggerClick();
    editor->presetPrevButton.triggerClick();
    // The posted clicks have to run before the comparison; without pumping, the test would pass
    // even if the arrows changed something.
    pumpMessages (20);
    EXPECT_EQ (parameterValues (processor), before);
    EXPECT_EQ (editor->presetLabel.getText(), "Drums");

    editor_behaviour::hidePresetArrows (*editor);
    EXPECT_FALSE (editor->presetNextButton.isVisible());
    EXPECT_FALSE (editor->presetPrevButton.isVisible());
}

//==============================================================================
struct MenuItem
{
    int id;
    juce::String text;
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are listed as -1, so the expected lists can state their position and they
        // cannot be mistaken for a selectable item.
        items.push_back ({ item.isSeparator ? -1 : item.itemID, item.text });
        EXPECT_TRUE (item.isSeparator || (item.isEnabled && ! item.isTicked));
    }

    return items;
}

void expectItems (const juce::PopupMenu& menu, const std::vector<MenuItem>& expected)
{
    const auto items = itemsOf (menu);
    // Stops before the loop can index past the shorter list. It leaves only this helper, so the
    // calling test goes on with its next menu.
    ASSERT_EQ (items.size(), expected.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, expected[i].id) << i;
        EXPECT_EQ (items[i].text, expected[i].text) << i;
    }
}

TEST (EditorBehaviourMenus, ItemsAndIdsInMenuOrder)
{
    expectItems (editor_behaviour::createScTypeMenu(), { { 1, "SC Emphasis" }, { 2, "SC Dip" }, { 3, "SC Lowpass" } });
    // Ids follow the stored values, not the position: a result sets the parameter to id - 1.
    // "Fast" is fourth in the menu but has id 2, which means value 1. Numbering the items by
    // position would make it 4 and select value 3, so items may move but must keep their ids.
    expectItems (editor_behaviour::createRatioSpeedMenu(),
                 { { 1, "Slow (default)" }, { 3, "Medium Slow" }, { 4, "Medium Fast" }, { 2, "Fast" }, { -1, "" },
                   { 5, "Slow + Peak" }, { 6, "Adaptive RMS" }, { 7, "Adaptive RMS + Peak" } });
    expectItems (editor_behaviour::createMemSpeedMenu(), { { 2, "Slow" }, { 1, "Medium (default)" }, { 3, "Fast" } });
}

struct MenuCase
{
    int result;
    float expected; // the parameter after the choice
};

TEST (EditorBehaviourMenus, SidechainTypeResultSetsThatChannelsParameter)
{
    for (auto channel : { 0, 1 })
    {
        SolvarAudioProcessor processor;
        set (processor, "sc_eq_typeParam", 1.0f);
        set (processor, "sc_eq_typeCh2Param", 1.0f);
        OpenEditor editor (processor);
        const auto* id = channel == 0 ? "sc_eq_typeParam" : "sc_eq_typeCh2Param";
        const auto* otherId = channel == 0 ? "sc_eq_typeCh2Param" : "sc_eq_typeParam";

        // The rows run in order on one editor, so an ignored result must leave what the row before
        // it set. 0 keeps the starting 1, 3 gives 2, then 4 and -1 keep that 2. The last row must
        // stay at 3, because the visibility checks below rely on the low-pass type being selected.
        for (auto c : { MenuCase { 0, 1.0f }, MenuCase { 3, 2.0f }, MenuCase { 4, 2.0f }, MenuCase { -1, 2.0f },
                        MenuCase { 1, 0.0f }, MenuCase { 2, 1.0f }, MenuCase { 3, 2.0f } })
        {
            editor_behaviour::applyScTypeChoice (*editor, channel, c.result);
            EXPECT_EQ (get (processor, id), c.expected) << channel << " result " << c.result;
            EXPECT_EQ (get (processor, otherId), 1.0f);
        }

        // The low-pass choice shows that channel's low-pass knob instead of the emphasis controls.
        auto& lowPass = channel == 0 ? editor->sc_lp_freqKnob : editor->sc_lp_freqCh2Knob;
        auto& emphasis = channel == 0 ? editor->sc_peak_choiceKnob : editor->sc_peak_choiceCh2Knob;
        EXPECT_TRUE (lowPass.isVisible());
        EXPECT_FALSE (emphasis.isVisible());
    }
}

TEST (EditorBehaviourMenus, SpeedResultsSetTheParameterAndMarkTheStyleOnlyOnChange)
{
    struct Speed
    {
        const char* id;
        void (*apply) (SolvarAudioProcessorEditor&, int);
        std::vector<MenuCase> cases;
    };

    // As above, each row starts from the value the previous one left. Result 1 is a valid choice
    // but equals the current 0, so it counts as no change, just like 0 for a dismissed menu.
    // Results past the last id, such as 8, leave the parameter at 6.
    const Speed speeds[] = {
        { "xRatioAltSpeedParam", editor_behaviour::applyRatioSpeedChoice,
          { { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 2.0f }, { 4, 3.0f }, { 5, 4.0f }, { 6, 5.0f }, { 7, 6.0f }, { 8, 6.0f } } },
        { "xMemAltSpeedParam", editor_behaviour::applyMemSpeedChoice,
          { { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f }, { 3, 2.0f }, { 4, 2.0f }, { -5, 2.0f } } },
    };

    for (auto& speed : speeds)
    {
        SolvarAudioProcessor processor;
        processor.styleNameA = "PUNCHY";
        OpenEditor editor (processor);

        for (auto& c : speed.cases)
        {
            const auto before = get (processor, speed.id);
            // The name and the label are put back for each row, since an earlier change left both
            // at "CUSTOM" and would hide whether this row marked the style.
            processor.styleNameA = "PUNCHY";
            editor->styleLabel.setText ("PUNCHY", juce::dontSendNotification);

            speed.apply (*editor, c.result);

            EXPECT_EQ (get (processor, speed.id), c.expected) << speed.id << " result " << c.result;
            const auto changed = c.expected != before;
            EXPECT_EQ (processor.styleNameA, changed ? "CUSTOM" : "PUNCHY") << speed.id << " result " << c.result;
            EXPECT_EQ (editor->styleLabel.getText(), changed ? "CUSTOM" : "PUNCHY");
        }
    }
}

TEST (EditorBehaviourMenus, SpeedChoiceRenamesTheStyleOfTheActiveSlot)
{
    SolvarAudioProcessor processor;
    processor.styleNameA = "PUNCHY";
    processor.styleNameB = "GENTLE";
    // Slot 1 is B. The rename has to follow the active slot, and A must keep its name even though
    // it is the slot used by default.
    processor.activePreset = 1;
    OpenEditor editor (processor);

    editor_behaviour::applyMemSpeedChoice (*editor, 3);
    EXPECT_EQ (processor.styleNameB, "CUSTOM");
    EXPECT_EQ (processor.styleNameA, "PUNCHY");
}
} // namespace
