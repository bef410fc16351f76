/*
 * Drops preset files on the open editor at chosen coordinates and checks which parameters, labels
 * and slot names change. The drop point decides the outcome: the top bar loads a whole preset with
 * its names, a numbered region imports only its own parameters, and a point outside both does
 * nothing. The tests take a map of the parameter values beforehand, call filesDropped() directly
 * and compare a second map with the first. Files that are malformed, foreign or wrongly named must
 * leave the state as it was, and unusable numbers in a valid file must not reach a parameter.
 */
#include "EditorPresetsTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_preset_testing;
using testing_support::pumpMessages;

namespace
{
// A drop point in editor coordinates and the region number that findDropRegion() must give for it.
struct DropCase
{
    int region;
    int x, y;
};

// Joins the preset fixture with the drop cases, so a case starts with its own processor, open
// editor and temporary folder.
class EditorPresetsDropRegion : public EditorPresetsTest,
                                public ::testing::WithParamInterface<DropCase> {};

// Current state A, file state B: every parameter differs between them except
// the two link switches, which are off in both.
TEST_P (EditorPresetsDropRegion, ImportsOnlyTheRegionsParametersAndKeepsTheNames)
{
    const auto& c = GetParam();
    // Stops at once if the layout has moved the point into another region; the comparisons below
    // would then use the wrong parameter list.
    ASSERT_EQ (preset_file::findDropRegion (c.x, c.y), c.region);

    SolvarAudioProcessor source;
    // Continuous parameters alternate between 0.8 and 0.15 of their range here and between 0.3 and
    // 0.6 in the target below, so the two states differ at both positions. Switches are flipped
    // against their defaults here and left at them there.
    setDistinctValues (source, 0.8f, 0.15f, true);
    const auto file = writePresetOf (source, temp.folder, "Source.solvar", "Source", "ROUND");
    const auto fileValues = editor_testing::parameterValues (source);

    setDistinctValues (processor, 0.3f, 0.6f, false);
    processor.presetNameA = "Before";
    processor.styleNameA = "OPEN";
    // The labels are set apart from the slot names because the drop could change either one. No
    // notification is sent, so their callbacks do not run.
    ed().presetLabel.setText ("Before", juce::dontSendNotification);
    ed().styleLabel.setText ("OPEN", juce::dontSendNotification);
    const auto before = editor_testing::parameterValues (processor);

    ed().filesDropped ({ file.getFullPathName() }, c.x, c.y);
    // Lets queued updates run, yet stays well inside the 500 ms for which the post-load flag is
    // checked below.
    pumpMessages (30);

    const auto& imported = preset_file::regionParameterIds (c.region);
    const auto after = editor_testing::parameterValues (processor);
    int changed = 0;

    for (auto& [id, value] : after)
    {
        // Parameters of the region must match the file; the others must match the state before the
        // drop.
        const auto expected = imported.contains (id) ? fileValues.at (id) : before.at (id);
        // The tolerance grows with the value, since a float loses absolute precision as it gets
        // larger: 0.00001 up to a magnitude of 1, but 0.02 for an expected 2000.
        EXPECT_NEAR (value, expected, 1.0e-5f * std::max (1.0f, std::abs (expected))) << id;
        // Counted by exact comparison. Without the count, an import that did nothing could pass
        // unnoticed if the two states happened to be alike.
        changed += (value != before.at (id)) ? 1 : 0;
    }

    // Every listed parameter but the two link switches really moved.
    const auto links = (imported.contains ("paramLinkParam") ? 1 : 0) + (imported.contains ("rmsPeakLinkParam") ? 1 : 0);
    // A region that holds both link switches must therefore show two changes fewer than its list
    // has entries.
    EXPECT_EQ (changed, imported.size() - links);

    EXPECT_EQ (ed().presetLabel.getText(), "Before");
    EXPECT_EQ (ed().styleLabel.getText(), "OPEN");
    EXPECT_EQ (processor.presetNameA, "Before");
    EXPECT_EQ (processor.styleNameA, "OPEN");

    EXPECT_TRUE (processor.stateJustLoaded.load());
    // Longer than the 500 ms life of the flag, so its timer has fired by the next check.
    pumpMessages (700);
    EXPECT_FALSE (processor.stateJustLoaded.load());
}

// Regions 1 and 2 get two points far apart, regions 3 and 4 one each.
INSTANTIATE_TEST_SUITE_P (Regions, EditorPresetsDropRegion,
                          ::testing::Values (DropCase { 1, 200, 200 }, DropCase { 1, 800, 300 },
                                             DropCase { 2, 540, 400 }, DropCase { 2, 1000, 500 },
                                             DropCase { 3, 200, 500 }, DropCase { 4, 600, 500 }));
} // namespace

TEST_F (EditorPresetsTest, ADropOnTheTopBarLoadsTheWholePresetWithItsNames)
{
    SolvarAudioProcessor source;
    setDistinctValues (source, 0.8f, 0.15f, true);
    // The editor keeps the two solo switches exclusive.
    testing_support::setParameterValue (source.apvts, "soloCh2Param", 0.0f);
    const auto file = writePresetOf (source, temp.folder, "Whole.solvar", "Whole", "DYNAMIC");
    setDistinctValues (processor, 0.3f, 0.6f, false);
    editor_behaviour::rebuildPresetMenu (ed());

    ed().filesDropped ({ file.getFullPathName() }, 100, 20);

    // No messages are pumped after the drop, so the values, labels and names must all be in place
    // when filesDropped() returns.
    const auto expected = editor_testing::parameterValues (source);

    for (auto& [id, value] : editor_testing::parameterValues (processor))
        EXPECT_FLOAT_EQ (value, expected.at (id)) << id;

    EXPECT_EQ (ed().presetLabel.getText(), "Whole");
    EXPECT_EQ (ed().styleLabel.getText(), "DYNAMIC");
    EXPECT_EQ (processor.presetNameA, "Whole");
    EXPECT_EQ (processor.styleNameA, "DYNAMIC");
    EXPECT_TRUE (processor.stateJustLoaded.load());
    // A drop is no load dialog: the folder is not remembered.
    EXPECT_EQ (processor.settings.latestPresetDir, temp.folder.getFullPathName());
}

// The same editor takes all the drops in turn and the reference values are never taken again, so a
// change that slips through also fails the checks of the files after it.
TEST_F (EditorPresetsTest, HostileOrForeignDropsChangeNothing)
{
    setDistinctValues (processor, 0.3f, 0.6f, true);
    processor.presetNameA = "Before";
    processor.styleNameA = "OPEN";
    ed().presetLabel.setText ("Before", juce::dontSendNotification);
    ed().styleLabel.setText ("OPEN", juce::dontSendNotification);
    const auto before = editor_testing::parameterValues (processor);
    const auto names = std::make_pair (processor.presetNameA, processor.styleNameA);

    // A valid preset, used three ways: cut in half, saved without the extension, and dropped whole
    // where no region lies.
    const auto good = presetText (param ("thresholdParam", "-30") + param ("det_freq1Param", "300"), "PresetName=\"Good\"");
    juce::String deep;
    // Opens 5000 nested elements and closes none, which tests the parser's depth as well as its
    // handling of unbalanced tags.
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";

    struct Hostile
    {
        const char* name;
        juce::String text;
    };

    // In the entity case, b stands for ten times a, and a for ten letters, so the name would
    // expand to 100 characters. The huge file repeats a 40 character element 60000 times, which
    // makes 2.4 million characters of otherwise valid children.
    const std::vector<Hostile> files {
        { "foreign.solvar", presetText (param ("thresholdParam", "-30"), "PresetName=\"X\"", "other_tree") },
        { "empty.solvar", {} },
        { "garbage.solvar", juce::String ("\x01\x02 not xml at all <<<>>> &&& \"") },
        { "truncated.solvar", good.substring (0, good.length() / 2) },
        { "entities.solvar", "<?xml version=\"1.0\"?>\n<!DOCTYPE hv_solvar [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                             "<hv_solvar PresetName=\"&b;\">" + param ("thresholdParam", "-30") + "</hv_solvar>" },
        { "deep.solvar", "<hv_solvar>" + deep + "</hv_solvar>" },
        { "huge.solvar", presetText (juce::String::repeatedString (param ("thresholdParam", "-30"), 60000)) },
        { "noextension", good },
    };

    for (auto& hostile : files)
    {
        const auto file = writeFile (temp.folder, hostile.name, hostile.text);

        // One point on the top bar, one in region 1 and one in region 3, so both the whole load
        // and the partial import have to refuse the file.
        for (auto [x, y] : { std::pair { 100, 20 }, std::pair { 200, 200 }, std::pair { 200, 500 } })
        {
            ed().filesDropped ({ file.getFullPathName() }, x, y);

            EXPECT_EQ (editor_testing::parameterValues (processor), before) << hostile.name << " at " << x;
            EXPECT_EQ (ed().presetLabel.getText(), "Before") << hostile.name;
            EXPECT_EQ (ed().styleLabel.getText(), "OPEN") << hostile.name;
            EXPECT_EQ (std::make_pair (processor.presetNameA, processor.styleNameA), names) << hostile.name;
            EXPECT_FALSE (processor.stateJustLoaded.load()) << hostile.name;
        }
    }

    // A good preset dropped outside every region, or nothing dropped at all.
    const auto file = writeFile (temp.folder, "good.solvar", good);
    ed().filesDropped ({ file.getFullPathName() }, 490, 200);
    ed().filesDropped ({}, 100, 20);
    // A list with one empty path gets past a check for an empty list, so it is a case of its own.
    ed().filesDropped ({ "" }, 100, 20);
    EXPECT_EQ (editor_testing::parameterValues (processor), before);
    EXPECT_FALSE (processor.stateJustLoaded.load());
}

TEST_F (EditorPresetsTest, ValuesThatAreNoNumbersOrOutOfRangeNeverReachAParameter)
{
    const auto before = editor_testing::parameterValues (processor);
    // Two kinds of bad value: "nan", "inf" and "abc" give no usable number and must be skipped,
    // while 1e30 and -1e30 are finite and must be clamped.
    const auto file = writeFile (temp.folder, "odd.solvar",
                                 presetText (param ("thresholdParam", "nan") + param ("ratioParam", "inf")
                                                 + param ("attackParam", "1e30") + param ("kneeParam", "-1e30")
                                                 + param ("det_freq1Param", "abc"),
                                             "PresetName=\"Odd\""));

    ed().filesDropped ({ file.getFullPathName() }, 100, 20);

    for (auto& [id, value] : editor_testing::parameterValues (processor))
        EXPECT_TRUE (std::isfinite (value)) << id;

    EXPECT_FLOAT_EQ (get ("thresholdParam"), before.at ("thresholdParam"));
    EXPECT_FLOAT_EQ (get ("ratioParam"), before.at ("ratioParam"));
    EXPECT_FLOAT_EQ (get ("det_freq1Param"), before.at ("det_freq1Param"));
    auto* attack = processor.apvts.getParameter ("attackParam");
    auto* knee = processor.apvts.getParameter ("kneeParam");
    // The ends of the range are asked from the parameter: position 1 is the highest value and
    // position 0 the lowest, so the test holds if the range is changed.
    EXPECT_FLOAT_EQ (get ("attackParam"), attack->convertFrom0to1 (1.0f));
    EXPECT_FLOAT_EQ (get ("kneeParam"), knee->convertFrom0to1 (0.0f));
}
