#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "editor/EditorBehaviour.h"
#include "editor/PresetFiles.h"
#include "support/PreparedProcessor.h"
#include "support/SettingsTestHelpers.h"
#include "support/TestHelpers.h"

// A linked edit is copied to its twin by the next block. Whatever stores the
// parameters before that block (a preset file, the other A/B slot) must store
// both twins, or the pair reopens unlinked.

namespace
{
using testing_support::setParameterValue;

// Linked, with a block run so that nothing is pending.
struct LinkedRig : testing_support::PreparedProcessor
{
    LinkedRig()
    {
        setParameterValue (processor.apvts, "paramLinkParam", 1.0f);
        block();
    }
};

float storedValue (const juce::ValueTree& state, const char* id)
{
    return (float) state.getChildWithProperty ("id", id).getProperty ("value", 1.0e9);
}
} // namespace

TEST (LinkedEditThenStore, PresetFileSavedBeforeTheNextBlockHoldsBothTwins)
{
    testing_support::TempFolder temp { "solvar_linked_save" };
    LinkedRig rig;
    testing_support::useSettingsIn (rig.processor.settings, temp.folder);

    setParameterValue (rig.processor.apvts, "thresholdParam", -23.5f);
    const auto saved = preset_file::savePreset (rig.processor, temp.folder.getChildFile ("Linked"));
    ASSERT_TRUE (saved.saved);

    const auto xml = juce::parseXML (saved.file);
    ASSERT_NE (xml, nullptr);
    const auto state = juce::ValueTree::fromXml (*xml);
    EXPECT_FLOAT_EQ (storedValue (state, "thresholdParam"), -23.5f);
    EXPECT_FLOAT_EQ (storedValue (state, "thresholdCh2Param"), -23.5f);
}

TEST (LinkedEditThenStore, CopyToTheOtherSlotBeforeTheNextBlockHoldsBothTwins)
{
    LinkedRig rig;
    editor_testing::OpenEditor editor (rig.processor);

    setParameterValue (rig.processor.apvts, "ratioParam", 6.0f);
    editor_behaviour::copyToInactiveSlot (*editor);

    EXPECT_FLOAT_EQ (storedValue (rig.processor.presetB, "ratioParam"), 6.0f);
    EXPECT_FLOAT_EQ (storedValue (rig.processor.presetB, "ratioCh2Param"), 6.0f);
}
