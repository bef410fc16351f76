/*
 * Loads preset files through the editor's load call, its preset menu and its arrows, and checks
 * the parameters, labels, slot names, post-load flag and remembered folder. The fixture supplies
 * temporary factory and user folders, which the tests fill with small presets before they load or
 * build the menu. A load writes its names to the active slot only, and its second argument decides
 * whether the folder is remembered. The menu and the arrows share one list, which stays empty
 * until the menu has been built.
 */
#include "EditorPresetsTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_preset_testing;
using testing_support::pumpMessages;

namespace
{
// Only the child elements; presetText() adds the root and the names. It leaves out the link
// switches and the knee on purpose, so the tests can see what a load does with parameters the file
// does not mention.
const juce::String busPreset = param ("thresholdParam", "-20.5") + param ("ratioParam", "4")
                               + param ("attackParam", "12") + param ("warmParam", "1");
} // namespace

TEST_F (EditorPresetsTest, LoadingAFileSetsParametersLabelsSlotNamesAndThePostLoadFlag)
{
    // Both links start on, since a switch that was already off could not show that the load turns
    // it off. The knee gets a value of its own to show the opposite: it must stay.
    testing_support::setParameterValue (processor.apvts, "paramLinkParam", 1.0f);
    testing_support::setParameterValue (processor.apvts, "rmsPeakLinkParam", 1.0f);
    testing_support::setParameterValue (processor.apvts, "kneeParam", 3.0f);
    const auto file = writeFile (factoryFolder(), "Bus.solvar",
                                 presetText (busPreset, "PresetName=\"Warm Bus\" StylePresetName=\"OPTO\""));

    // False means the folder is not remembered, as the last check of this test confirms.
    ed().loadPresetFile (file, false);

    EXPECT_FLOAT_EQ (get ("thresholdParam"), -20.5f);
    EXPECT_FLOAT_EQ (get ("ratioParam"), 4.0f);
    EXPECT_FLOAT_EQ (get ("attackParam"), 12.0f);
    EXPECT_EQ (get ("warmParam"), 1.0f);
    // The file lacks these: the links are switched off, the rest keep their values.
    EXPECT_EQ (get ("paramLinkParam"), 0.0f);
    EXPECT_EQ (get ("rmsPeakLinkParam"), 0.0f);
    EXPECT_FLOAT_EQ (get ("kneeParam"), 3.0f);

    EXPECT_EQ (ed().presetLabel.getText(), "Warm Bus");
    EXPECT_EQ (ed().styleLabel.getText(), "OPTO");
    EXPECT_EQ (processor.presetNameA, "Warm Bus");
    EXPECT_EQ (processor.styleNameA, "OPTO");
    // Slot A is active, so slot B must not receive the name.
    EXPECT_TRUE (processor.presetNameB.isEmpty());

    // The knobs follow the new values.
    EXPECT_FLOAT_EQ ((float) ed().thresholdKnob.getValue(), -20.5f);
    // No messages have been pumped since the load, so the controls must have followed within the
    // call itself.
    EXPECT_TRUE (ed().warmButton.getToggleState());

    // Loads set the post-load flag for 500 ms only.
    EXPECT_TRUE (processor.stateJustLoaded.load());
    // Waits past the 500 ms after which the flag is cleared.
    pumpMessages (700);
    EXPECT_FALSE (processor.stateJustLoaded.load());

    // The menu and the arrows leave the load dialog's folder alone.
    EXPECT_EQ (processor.settings.latestPresetDir, temp.folder.getFullPathName());
}

TEST_F (EditorPresetsTest, LoadingIntoSlotBNamesSlotBAndAMissingStyleIsCustom)
{
    // The active slot must be chosen before the load, because the load reads it to decide where
    // the names go.
    processor.activePreset.store (1);
    processor.presetNameA = "Kept";
    processor.styleNameA = "FIRM";
    // The attributes hold no StylePresetName, which is what leads to "CUSTOM" below.
    const auto file = writeFile (userFolder(), "Vocal.solvar", presetText (busPreset, "PresetName=\"Vocal\""));

    ed().loadPresetFile (file, true);

    EXPECT_EQ (ed().presetLabel.getText(), "Vocal");
    EXPECT_EQ (ed().styleLabel.getText(), "CUSTOM");
    EXPECT_EQ (processor.presetNameB, "Vocal");
    EXPECT_EQ (processor.styleNameB, "CUSTOM");
    EXPECT_EQ (processor.presetNameA, "Kept");
    EXPECT_EQ (processor.styleNameA, "FIRM");
    // As the load dialog does: the folder becomes the dialog's next start.
    EXPECT_EQ (processor.settings.latestPresetDir, userFolder().getFullPathName());
}

TEST_F (EditorPresetsTest, AFileThatIsNoPresetLoadsNothingAndKeepsTheLabels)
{
    // A successful load would switch this link off. With it on, the comparison also catches a load
    // that resets the links before it has found the file unusable.
    testing_support::setParameterValue (processor.apvts, "paramLinkParam", 1.0f);
    const auto before = editor_testing::parameterValues (processor);
    processor.presetNameA = "Mine";
    processor.styleNameA = "SMOOTH";
    ed().presetLabel.setText ("Mine", juce::dontSendNotification);
    ed().styleLabel.setText ("SMOOTH", juce::dontSendNotification);
    // The parameters are valid and only the root tag is foreign, so the refusal must come from the
    // tag.
    const auto file = writeFile (userFolder(), "Other.solvar",
                                 presetText (busPreset, "PresetName=\"Other\"", "some_other_plugin"));

    // Run with and without remembering the folder: the file is refused both times, and the pass
    // with true comes last, so the folder it stores is the one checked after the loop.
    for (auto rememberDirectory : { false, true })
    {
        ed().loadPresetFile (file, rememberDirectory);

        EXPECT_EQ (editor_testing::parameterValues (processor), before);
        EXPECT_EQ (ed().presetLabel.getText(), "Mine");
        EXPECT_EQ (ed().styleLabel.getText(), "SMOOTH");
        EXPECT_EQ (processor.presetNameA, "Mine");
        EXPECT_EQ (processor.styleNameA, "SMOOTH");
        EXPECT_FALSE (processor.stateJustLoaded.load());
    }

    // The load dialog still remembers where the user looked.
    EXPECT_EQ (processor.settings.latestPresetDir, userFolder().getFullPathName());
}

TEST_F (EditorPresetsTest, TheMenuListsBothFoldersAndItsChoiceAndTheArrowsLoadInMenuOrder)
{
    // Gives a preset the same file name and preset name and a threshold of its own, so both the
    // label and the parameter tell which file was loaded.
    auto makePreset = [] (const juce::File& folder, const juce::String& name, float threshold)
    {
        return writeFile (folder, name + ".solvar",
                          presetText (param ("thresholdParam", juce::String (threshold)), "PresetName=\"" + name + "\""));
    };

    const auto factoryA = makePreset (factoryFolder(), "A", -10.0f);
    const auto factoryB = makePreset (factoryFolder(), "B", -11.0f);
    const auto factorySub = makePreset (factoryFolder().getChildFile ("Drums"), "C", -12.0f);
    const auto user = makePreset (userFolder(), "D", -13.0f);
    // Must not turn up in the list, which takes presets only.
    writeFile (factoryFolder(), "notes.txt", "not a preset");

    // The files exist already, but the arrows have nothing to step through before the menu is
    // built.
    EXPECT_FALSE (ed().presetBrowseList.canStep());
    const auto menu = editor_behaviour::rebuildPresetMenu (ed());
    EXPECT_TRUE (ed().presetBrowseList.canStep());

    // The entry "zero" fills index 0, so an index in the list equals the menu id: A is 1, B is 2,
    // C is 3 and D is 4. Id 0 is left for a dismissed menu.
    const juce::StringArray expected { "zero", factoryA.getFullPathName(), factoryB.getFullPathName(),
                                       factorySub.getFullPathName(), user.getFullPathName() };
    EXPECT_EQ (ed().presetBrowseList.getEntries(), expected);

    // Top level: A, B, separator, "Drums", then "User Presets".
    juce::StringArray topLevelTexts;
    // The iterator does not enter sub-menus, so "Drums" and "User Presets" appear by their titles
    // and C and D do not appear at all.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            topLevelTexts.add (it.getItem().text);
    EXPECT_EQ (topLevelTexts, (juce::StringArray { "A", "B", "Drums", "User Presets" }));

    // A dismissed menu loads nothing.
    const auto labelBefore = ed().presetLabel.getText();
    editor_behaviour::loadPresetMenuItem (ed(), 0);
    EXPECT_EQ (ed().presetLabel.getText(), labelBefore);
    EXPECT_FALSE (processor.stateJustLoaded.load());

    editor_behaviour::loadPresetMenuItem (ed(), 2);
    EXPECT_EQ (ed().presetLabel.getText(), "B");
    EXPECT_FLOAT_EQ (get ("thresholdParam"), -11.0f);
    EXPECT_EQ (ed().presetBrowseList.getIndex(), 2);

    // The next-preset arrow's step: into the factory sub-folder, then the user folder.
    for (auto [name, threshold] : { std::pair { "C", -12.0f }, std::pair { "D", -13.0f } })
    {
        // Starting from B at index 2, the two passes reach C at 3 and D at 4.
        ed().loadPresetFile (ed().presetBrowseList.next(), false);
        EXPECT_EQ (ed().presetLabel.getText(), name);
        EXPECT_FLOAT_EQ (get ("thresholdParam"), threshold);
    }

    // Nothing past the last entry; back from it gives the previous one.
    EXPECT_EQ (ed().presetBrowseList.next(), juce::File());
    // Gives C only if the failed step before it left the position at D, index 4.
    ed().loadPresetFile (ed().presetBrowseList.previous(), false);
    EXPECT_EQ (ed().presetLabel.getText(), "C");

    // An id that names no entry loads nothing.
    editor_behaviour::loadPresetMenuItem (ed(), 99);
    // The valid ids end at 4, so 99 must be checked against the list before it is used as an
    // index.
    EXPECT_EQ (ed().presetLabel.getText(), "C");
}

TEST_F (EditorPresetsTest, ALoadFromOutsideTheListLeavesTheArrowsAtTheListStart)
{
    const auto inList = writeFile (factoryFolder(), "A.solvar", presetText (param ("ratioParam", "2"), "PresetName=\"A\""));
    const auto elsewhere = writeFile (temp.folder.getChildFile ("Elsewhere"), "E.solvar",
                                      presetText (param ("ratioParam", "3"), "PresetName=\"E\""));
    // The list has to be built before the loads, or even the first file would not be found in it.
    editor_behaviour::rebuildPresetMenu (ed());

    ed().loadPresetFile (inList, false);
    EXPECT_EQ (ed().presetBrowseList.getIndex(), 1);

    // The arrows must not step from a preset the list does not hold.
    ed().loadPresetFile (elsewhere, false);
    EXPECT_EQ (ed().presetLabel.getText(), "E");
    // Back at the "zero" entry, not at A, which was loaded just before.
    EXPECT_EQ (ed().presetBrowseList.getIndex(), 0);
}
