/*
 * Checks the voicing styles, the about box and the interface scale of the editor. A style can be
 * chosen from the label's menu, by its arrows or through applyStyle(); the first two also name the
 * active slot, while applyStyle() only sets the parameters. Expected values come from the style
 * table, passed through the parameter's own range. The scale belongs to the whole process, so the
 * test that changes it puts it back at the end.
 */
#include "EditorPresetsTestSupport.h"

#include "editor/StyleTable.h"

#include <gtest/gtest.h>

using namespace editor_preset_testing;

namespace
{
// Adds two views of the parameters to the fixture: those the style table controls, and the rest,
// which a style must leave alone.
class EditorStyles : public EditorPresetsTest
{
protected:
    void expectStyle (int styleIndex)
    {
        // The table may hold values that the range clamps or snaps, so the expected value takes
        // the same path as the one that was set.
        for (auto& control : styles::styleControls)
            EXPECT_FLOAT_EQ (get (control.parameterId),
                             legalValue (processor, control.parameterId, control.values[(size_t) styleIndex]))
                << control.parameterId << " in style " << styleIndex;
    }

    // Parameters a style never touches.
    std::map<juce::String, float> othersThanStyleControls()
    {
        auto values = editor_testing::parameterValues (processor);

        for (auto& control : styles::styleControls)
            values.erase (control.parameterId);

        return values;
    }
};

// Restores the process-wide scale, which every later test would inherit.
struct ScaleRestorer
{
    // As a destructor it also runs when a failed ASSERT leaves the test early.
    ~ScaleRestorer() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
};
} // namespace

TEST_F (EditorStyles, ChoosingAStyleFromTheMenuSetsItsValuesTheLabelAndTheActiveSlotsName)
{
    setDistinctValues (processor, 0.3f, 0.7f, true);
    // Switched on before the other values are recorded. The style turns it off, yet the recorded
    // values must still match, so the link has to be one of the style's own controls.
    testing_support::setParameterValue (processor.apvts, "rmsPeakLinkParam", 1.0f);
    processor.styleNameB = "FIRM";
    const auto others = othersThanStyleControls();

    ed().styleLabel.chooseFromMenu (7); // ids are style index + 1: Opto

    EXPECT_EQ (ed().styleLabel.getText(), "OPTO");
    EXPECT_EQ (ed().styleLabel.selectedStyleIndex, 6);
    EXPECT_TRUE (ed().styleLabel.styleJustChanged);
    EXPECT_EQ (processor.styleNameA, "OPTO");
    EXPECT_EQ (processor.styleNameB, "FIRM");
    EXPECT_EQ (get ("rmsPeakLinkParam"), 0.0f);
    expectStyle (6);
    EXPECT_EQ (othersThanStyleControls(), others);

    // The knobs show the style at once.
    EXPECT_FLOAT_EQ ((float) ed().det_avg_lowKnob.getValue(), get ("det_avg_lowParam"));
    EXPECT_FLOAT_EQ ((float) ed().envMixKnob.getValue(), get ("envMixParam"));
}

// A step starts from the text on the label, not from the style chosen last. After the first step
// has selected style 1, the text "CUSTOM" with a step back gives 14, not 0.
TEST_F (EditorStyles, TheArrowsStepWithWrapAroundAndNameSlotB)
{
    processor.activePreset.store (1);
    processor.styleNameA = "OPEN";

    struct Step
    {
        const char* from;
        bool next;
        int expectedStyle;
    };

    // Styles run from 0 to 14. "CUSTOM" counts as style 0, so next gives 1 and previous wraps to
    // 14. "BASIC PEAK" is 14, so next wraps to 0. "groovy-mu" is style 7 in lower case, so the
    // search must ignore case to reach 8.
    for (auto step : { Step { "CUSTOM", true, 1 }, Step { "CUSTOM", false, 14 },
                       Step { "BASIC PEAK", true, 0 }, Step { "SOLVAR DEFAULT", false, 14 },
                       Step { "groovy-mu", true, 8 } })
    {
        ed().styleLabel.setText (step.from, juce::dontSendNotification);

        if (step.next)
            ed().styleLabel.selectNextStyle();
        else
            ed().styleLabel.selectPreviousStyle();

        const auto name = styles::upperCaseName (step.expectedStyle);
        EXPECT_EQ (ed().styleLabel.getText(), name) << step.from;
        EXPECT_EQ (processor.styleNameB, name) << step.from;
        expectStyle (step.expectedStyle);
    }

    EXPECT_EQ (processor.styleNameA, "OPEN");
}

TEST_F (EditorStyles, StyleZeroRestoresTheDefaultsAndOutOfRangeIndicesDoNothing)
{
    setDistinctValues (processor, 0.2f, 0.9f, true);
    const auto before = editor_testing::parameterValues (processor);
    processor.styleNameA = "FIRM";

    // 15 is the first index past the last style, and -1 the first one below the range.
    for (auto index : { -1, 15, 1000 })
    {
        ed().applyStyle (index);
        EXPECT_EQ (editor_testing::parameterValues (processor), before) << index;
    }

    ed().applyStyle (0);

    for (auto& control : styles::styleControls)
    {
        const auto* spec = findParameterSpec (control.parameterId);
        // Ends the test if the table names an unknown parameter, since the next line reads through
        // the pointer.
        ASSERT_NE (spec, nullptr);
        EXPECT_FLOAT_EQ (get (control.parameterId), spec->defaultValue) << control.parameterId;
    }

    // Applying alone does not name the slot after the style: that is the
    // label's choice (moving style controls by hand may still mark it "CUSTOM").
    EXPECT_NE (processor.styleNameA, "SOLVAR DEFAULT");
}

TEST_F (EditorStyles, ALabelTextSetWithoutNotificationAppliesNoStyle)
{
    setDistinctValues (processor, 0.2f, 0.9f, true);
    const auto before = editor_testing::parameterValues (processor);

    // As a load or an A/B switch shows a slot's style.
    ed().styleLabel.setText ("AGGRESSIVE", juce::dontSendNotification);

    EXPECT_EQ (editor_testing::parameterValues (processor), before);
}

//==============================================================================
TEST_F (EditorPresetsTest, TheAboutBoxCoversTheTallWindowAndClosingRestoresTheHeight)
{
    // The first case has to grow from 472 to 668 for the box and shrink again on closing; in the
    // second the window is tall already and must stay so.
    for (auto [showStyleEditor, heightAfterClose] : { std::pair { 0.0f, 472 }, std::pair { 1.0f, 668 } })
    {
        testing_support::setParameterValue (processor.apvts, "showStyleEditorParam", showStyleEditor);
        ed().setEditorHeight (1085, heightAfterClose);
        // Set before the box is shown, so that the button's text can include it.
        processor.settings.uiScale = 115;

        ed().showAboutBox();

        EXPECT_TRUE (ed().aboutBox.isVisible());
        EXPECT_EQ (ed().getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 1085, 668));
        EXPECT_EQ (ed().aboutBox.getBounds(), juce::Rectangle<int> (0, 0, 1085, 668));
        EXPECT_EQ (ed().aboutBox.uiSizeButton.getButtonText(), "UI 115%");

        ed().aboutBox.closeButton.triggerClick();
        // triggerClick() only posts the click, so messages must run before the box can close.
        testing_support::pumpMessages (30);

        EXPECT_FALSE (ed().aboutBox.isVisible());
        EXPECT_EQ (ed().getWidth(), 1085);
        EXPECT_EQ (ed().getHeight(), heightAfterClose);
    }
}

// Does without the fixture, whose constructor opens an editor before a test could store a size.
// The restorer is declared first and so destroyed last, after the editors are gone.
TEST (EditorUiScale, TheStoredSizeIsAppliedAtOpeningAndAChosenSizeAtOnce)
{
    ScaleRestorer restorer;
    TempFolder temp;
    SolvarAudioProcessor processor;
    // Must come before a size is stored, so that the choice made below is saved in the temporary
    // folder.
    useSettingsIn (processor.settings, temp.folder);
    testing_support::setParameterValue (processor.apvts, "showStyleEditorParam", 0.0f);

    struct Stored
    {
        int percent;
        float expectedScale;
    };

    // 90 is no menu size but a hand-edited one; 0 and 400 would make the
    // window unusable.
    for (auto stored : { Stored { 125, 1.25f }, Stored { 90, 0.9f }, Stored { 0, 1.0f }, Stored { 400, 1.0f } })
    {
        // The size is read when the editor opens, so it is stored first. 125 becomes a scale of
        // 1.25, while 0 and 400 fall back to 1.0.
        processor.settings.uiScale = stored.percent;
        editor_testing::OpenEditor editor (processor);
        EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), stored.expectedScale) << stored.percent;
    }

    processor.settings.uiScale = 100;
    editor_testing::OpenEditor editor (processor);
    editor->showAboutBox();
    editor->aboutBox.chooseUiScale (85);

    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.85f);
    EXPECT_EQ (processor.settings.uiScale, 85);
    // The choice must reach the stored properties as well as the field, or the next session would
    // open at the old size.
    EXPECT_EQ (processor.settings.applicationProperties.getUserSettings()->getIntValue ("uiScale"), 85);
    EXPECT_EQ (editor->aboutBox.uiSizeButton.getButtonText(), "UI 85%");
    // The box stays open over the tall window.
    EXPECT_TRUE (editor->aboutBox.isVisible());
    EXPECT_EQ (editor->getHeight(), 668);

    // A dismissed menu changes nothing.
    editor->aboutBox.chooseUiScale (0);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.85f);
    EXPECT_EQ (processor.settings.uiScale, 85);
}
