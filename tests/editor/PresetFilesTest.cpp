/*
 * Checks how presets are written to and read from files, and what a dropped file does at different
 * points of the editor. A typical test points a processor's settings at a temporary folder, puts a
 * preset there through savePreset or as hand-made XML, then loads or drops it and compares
 * parameter values, names and the remembered folder. The settings are redirected before the first
 * save or load, because both can change the remembered folder. Where a test uses two processors,
 * the preset file carries the values from one to the other.
 */
#include <gtest/gtest.h>

#include "editor/PresetFiles.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetMenu.h"
#include "support/SettingsTestHelpers.h"
#include "support/TestHelpers.h"

#include <unistd.h>

using namespace preset_file;
using testing_support::setParameterValue;
using testing_support::TempFolder;
using testing_support::useSettingsIn;

namespace
{
// The parameter's real value, not the normalised one that setDistinctValues hands in.
float valueOf (SolvarAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Every parameter at a value of its own; switches opposite to their default.
void setDistinctValues (SolvarAudioProcessor& p, float normalisedA, float normalisedB, bool flipSwitches = true)
{
    // Counts just the parameters that are not switches, so normalisedA and normalisedB take turns
    // among those however the switches lie between them.
    int i = 0;

    for (auto& spec : parameterTable)
    {
        auto* parameter = p.apvts.getParameter (spec.id);

        // With flipSwitches true, a switch whose default is 1 compares true == true and gets 0.
        // With false it compares true == false and keeps its default of 1.
        if (spec.isSwitch)
            parameter->setValueNotifyingHost ((spec.defaultValue > 0.5f) == flipSwitches ? 0.0f : 1.0f);
        else
            parameter->setValueNotifyingHost ((i++ % 2) == 0 ? normalisedA : normalisedB);
    }
}

// Root, attributes and children go in as they are, without escaping, so a test can pass character
// references, foreign tags or nested elements.
juce::String presetText (const juce::String& root, const juce::String& children, const juce::String& attributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " " + attributes + ">" + children + "</" + root + ">";
}

// The value is text rather than a number, so that a test can also write "nan" or "12abc".
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// Replaces a file of the same name, which lets a loop reuse one name for its cases. The folder has
// to exist.
juce::File writeFile (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    auto file = folder.getChildFile (name);
    file.replaceWithText (text);
    return file;
}

// The tolerance is relative for large values and fixed for small ones: an expected 20000 allows
// 0.2, while anything between -1 and 1 allows 0.00001. Values pass through text and through the
// normalised range, so an exact match is not asked for.
void expectNear (float actual, float expected, const juce::String& what)
{
    EXPECT_NEAR (actual, expected, 1.0e-5f * std::max (1.0f, std::abs (expected))) << what;
}
} // namespace

// One processor saves and a second, still at its defaults, loads. The two share no parameter
// state, so values that match came through the file.
TEST (PresetFiles, SaveThenLoadRestoresAllValuesAndNames)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor source;
    useSettingsIn (source.settings, temp.folder);
    setDistinctValues (source, 0.37f, 0.81f);
    source.styleNameA = "FIRM";

    // The star in front of the label is not part of the name. The suggestion has no extension yet,
    // because savePreset adds it.
    const auto suggested = suggestedSaveFile (source.settings, "*My Preset");
    EXPECT_EQ (suggested.getFileName(), "My Preset");
    EXPECT_EQ (suggested.getParentDirectory().getFullPathName(), source.settings.userPresetDir);

    // A save does not make a missing folder, so the user folder is created first.
    juce::File (source.settings.userPresetDir).createDirectory();
    const auto saved = savePreset (source, suggested);
    ASSERT_TRUE (saved.saved);
    EXPECT_EQ (saved.file.getFileName(), "My Preset.solvar"); // extension added
    EXPECT_EQ (source.presetNameA, "My Preset");

    const auto xml = juce::parseXML (saved.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "hv_solvar");
    EXPECT_EQ (xml->getStringAttribute ("Version"), SOLVAR_VERSION_STRING);
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), "My Preset");
    EXPECT_EQ (xml->getStringAttribute ("StylePresetName"), "FIRM");
    // One child for each parameter and nothing besides; an extra element of any kind would show in
    // this count.
    EXPECT_EQ (xml->getNumChildElements(), numParameters);

    SolvarAudioProcessor target;
    useSettingsIn (target.settings, temp.folder);
    const auto loaded = loadPresetFile (target, saved.file, false);
    ASSERT_TRUE (loaded.loaded);
    EXPECT_EQ (target.presetNameA, "My Preset");
    EXPECT_EQ (target.styleNameA, "FIRM");
    EXPECT_TRUE (target.stateJustLoaded.load());

    for (auto& spec : parameterTable)
        expectNear (valueOf (target, spec.id), valueOf (source, spec.id), spec.id);

    // No call here clears the flag; it goes back by itself while the message loop runs.
    testing_support::pumpMessages (650);
    EXPECT_FALSE (target.stateJustLoaded.load());
}

// Characters that do not fit a file name are dropped, not replaced, so "tight/fast?" becomes
// "tightfast". Path steps vanish the same way, and a label made of dots alone leaves an empty
// name.
TEST (PresetFiles, SuggestedNames)
{
    struct Case { const char* label; const char* suggested; };
    const Case cases[] = {
        { "*My Preset", "My Preset" },
        { "My Preset", "My Preset" },
        { "**Twice", "Twice" }, // "*" is no legal file name character anyway
        { "Kick: tight/fast?", "Kick tightfast" },
        { "..", "" },
        { "../../etc/passwd", "etcpasswd" },
        { "", "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (suggestedPresetName (c.label), juce::String (c.suggested)) << c.label;
}

// A refused file must leave the values, both names and stateJustLoaded exactly as they were. The
// one accepted case shows that the same text does load once its root is recognised, whatever the
// letter case.
TEST (PresetFiles, RejectedFilesChangeNothing)
{
    TempFolder temp { "solvar_preset_test" };
    const auto good = [] (const juce::String& root) { return presetText (root, param ("thresholdParam", "-30"), "PresetName=\"P\""); };

    // Well-formed XML with a valid thresholdParam directly under the root, so that the fifty
    // nested elements are the one thing that can get it refused.
    juce::String deep = "<hv_solvar>";
    for (int i = 0; i < 50; ++i)
        deep << "<a>";
    for (int i = 0; i < 50; ++i)
        deep << "</a>";
    deep << param ("thresholdParam", "-30") << "</hv_solvar>";

    juce::String huge = presetText ("hv_solvar", param ("thresholdParam", "-30"));
    // The padding comment is 16 characters long, so maxFileBytes / 16 + 1 copies exceed the limit
    // by themselves. At 1 MiB that is 65537 copies, or 1048592 bytes.
    huge << juce::String::repeatedString ("<!-- padding -->", (int) (maxFileBytes / 16) + 1);

    struct Case { const char* what; juce::String text; bool write; bool accepted; };
    // In the truncated case the 12 characters dropped are exactly the closing tag of the root. The
    // parameter before it is still complete, so a reader that took what it could get would change
    // the threshold.
    const Case cases[] = {
        { "missing file", {}, false, false },
        { "empty file", "", true, false },
        { "not XML", "threshold = -30", true, false },
        { "truncated XML", good ("hv_solvar").dropLastCharacters (12), true, false },
        { "other root", good ("other_plugin"), true, false },
        { "root differing in case", good ("HV_Solvar"), true, true },
        { "nesting deeper than a preset", deep, true, false },
        { "document type with entities",
          "<!DOCTYPE hv_solvar [<!ENTITY a \"aaaa\">]><hv_solvar PresetName=\"&a;\">" + param ("thresholdParam", "-30") + "</hv_solvar>",
          true, false },
        { "larger than 1 MiB", huge, true, false },
        { "processing instruction before text", "<hv_solvar><?x?>t" + param ("thresholdParam", "-30") + "</hv_solvar>", true, false },
    };

    for (auto& c : cases)
    {
        // A new processor for each case, so that the accepted case cannot leave its values or
        // names to the ones after it.
        SolvarAudioProcessor p;
        useSettingsIn (p.settings, temp.folder);
        // -12 is neither the default 0 nor the -30 in the files, so a reset and a partial load
        // would both be noticed.
        setParameterValue (p.apvts, "thresholdParam", -12.0f);
        setParameterValue (p.apvts, "paramLinkParam", 1.0f);
        p.presetNameA = "Before";
        p.styleNameA = "SMOOTH";

        const auto file = temp.folder.getChildFile ("case.solvar");
        // Removes what the case before wrote; otherwise "missing file" would depend on its place
        // in the table.
        file.deleteFile();

        if (c.write)
            file.replaceWithText (c.text);

        const auto result = loadPresetFile (p, file, false);
        EXPECT_EQ (result.loaded, c.accepted) << c.what;

        if (c.accepted)
        {
            EXPECT_FLOAT_EQ (valueOf (p, "thresholdParam"), -30.0f) << c.what;
            EXPECT_EQ (p.presetNameA, "P") << c.what;
            // The checks below are for refused files and would fail after a load.
            continue;
        }

        EXPECT_FLOAT_EQ (valueOf (p, "thresholdParam"), -12.0f) << c.what;
        EXPECT_FLOAT_EQ (valueOf (p, "paramLinkParam"), 1.0f) << c.what;
        EXPECT_EQ (p.presetNameA, "Before") << c.what;
        EXPECT_EQ (p.styleNameA, "SMOOTH") << c.what;
        EXPECT_FALSE (p.stateJustLoaded.load()) << c.what;
    }
}

// Entries are judged one by one: an unusable value costs just its own parameter, and the file as a
// whole still loads.
TEST (PresetFiles, OnlyKnownParametersWithSaneValuesReachTheState)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    // Set before the load so that a parameter the file fails to set can be seen to keep its value.
    // The 6 of kneeParam is the exception, since the file's 500 is finite and replaces it after
    // clamping.
    setParameterValue (p.apvts, "ratioParam", 3.0f);
    setParameterValue (p.apvts, "attackParam", 40.0f);
    setParameterValue (p.apvts, "releaseParam", 500.0f);
    setParameterValue (p.apvts, "kneeParam", 6.0f);
    setParameterValue (p.apvts, "gainParam", 4.0f);

    // The gainParam entry lies inside a PresetB child instead of directly under the root, so its
    // -20 must not reach the parameter.
    const auto children = param ("thresholdParam", "1e999")      // not finite: kept
                          + param ("ratioParam", "nan")           // kept
                          + param ("attackParam", "12abc")        // garbage: kept
                          + "<PARAM id=\"releaseParam\"/>"        // no value: kept
                          + param ("kneeParam", "500")            // clamped to 36
                          + param ("mixParam", "-7")              // clamped to -1
                          + param ("det_freq1Param", "300") + param ("det_freq1Param", "900") // first counts
                          + param ("Thresholdparam", "-50")       // ids are case-sensitive
                          + param ("evilParam", "1")
                          + "<PresetB><hv_solvar><PARAM id=\"gainParam\" value=\"-20\"/></hv_solvar></PresetB>"
                          + "<Other id=\"sc_hp_freqParam\" value=\"200\"/>"; // the tag plays no part

    const auto file = writeFile (temp.folder, "hostile.solvar",
                                 presetText ("hv_solvar", children, "PresetName=\"H\" Evil=\"1\" ActivePreset=\"1\""));

    ASSERT_TRUE (loadPresetFile (p, file, false).loaded);

    // Still the default: 1e999 is not finite, and the -50 belongs to an ID with other capitals.
    EXPECT_FLOAT_EQ (valueOf (p, "thresholdParam"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "ratioParam"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "attackParam"), 40.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "releaseParam"), 500.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "kneeParam"), 36.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "mixParam"), -1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "det_freq1Param"), 300.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "gainParam"), 4.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "sc_hp_freqParam"), 200.0f);
    // The file's ActivePreset attribute must not switch the slot.
    EXPECT_EQ (p.activePreset.load(), 0);

    const auto state = p.apvts.copyState();
    // The count catches any foreign child, including ones that the checks below do not name.
    EXPECT_EQ (state.getNumChildren(), numParameters);
    EXPECT_FALSE (state.getChildWithName ("PresetB").isValid());
    EXPECT_FALSE (state.hasProperty ("Evil"));
    EXPECT_FALSE (state.hasProperty ("ActivePreset"));
    EXPECT_FALSE (state.getChildWithProperty ("id", "evilParam").isValid());

    // Covers the parameters that have no expected value of their own above.
    for (auto& spec : parameterTable)
        EXPECT_TRUE (std::isfinite (valueOf (p, spec.id))) << spec.id;

    // A save after such a load carries nothing foreign either.
    const auto saved = savePreset (p, temp.folder.getChildFile ("clean"));
    ASSERT_TRUE (saved.saved);
    const auto xml = juce::parseXML (saved.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), numParameters);
    EXPECT_FALSE (xml->hasAttribute ("Evil"));
}

// A missing or empty style name becomes "CUSTOM", whereas a missing preset name becomes empty. The
// line feed and tab are written as character references, so the parser delivers the real control
// characters, and these are then removed from the name.
TEST (PresetFiles, NameRules)
{
    TempFolder temp { "solvar_preset_test" };

    struct Case { const char* attributes; const char* preset; const char* style; };
    const Case cases[] = {
        { "PresetName=\"Bass\" StylePresetName=\"OPTO\"", "Bass", "OPTO" },
        { "PresetName=\"Bass\" StylePresetName=\"\"", "Bass", "CUSTOM" },
        { "PresetName=\"Bass\"", "Bass", "CUSTOM" },
        { "StylePresetName=\"OPTO\"", "", "OPTO" },
        { "PresetName=\"Line&#10;Break&#9;Tab\"", "LineBreakTab", "CUSTOM" },
    };

    for (auto& c : cases)
    {
        SolvarAudioProcessor p;
        useSettingsIn (p.settings, temp.folder);
        const auto file = writeFile (temp.folder, "names.solvar", presetText ("hv_solvar", param ("kneeParam", "3"), c.attributes));
        const auto result = loadPresetFile (p, file, false);
        EXPECT_EQ (result.presetName, juce::String (c.preset)) << c.attributes;
        EXPECT_EQ (p.presetNameA, juce::String (c.preset)) << c.attributes;
        EXPECT_EQ (p.styleNameA, juce::String (c.style)) << c.attributes;
    }

    // Slot B active: only B's names change.
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    // The load writes its names to the active slot, so A must still show its initial names
    // afterwards.
    p.activePreset = 1;
    // No parameters at all, which is still a preset: the names change. The 1000 characters are cut
    // to maxNameLength.
    const auto file = writeFile (temp.folder, "b.solvar",
                                 presetText ("hv_solvar", {}, "PresetName=\"" + juce::String::repeatedString ("x", 1000) + "\""));
    loadPresetFile (p, file, false);
    EXPECT_EQ (p.presetNameB.length(), maxNameLength);
    EXPECT_EQ (p.styleNameB, "CUSTOM");
    EXPECT_EQ (p.presetNameA, "Default");
    EXPECT_EQ (p.styleNameA, "SOLVAR DEFAULT");
}

// The last argument of loadPresetFile decides whether the file's folder becomes the next start
// folder. The same file is loaded both ways, so the argument is the one difference.
TEST (PresetFiles, LoadDialogRemembersTheFolderOthersDoNot)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    const auto sub = temp.folder.getChildFile ("Elsewhere");
    sub.createDirectory();
    const auto file = writeFile (sub, "x.solvar", presetText ("hv_solvar", {}));

    loadPresetFile (p, file, false);
    EXPECT_EQ (p.settings.latestPresetDir, temp.folder.getFullPathName());

    loadPresetFile (p, file, true);
    EXPECT_EQ (p.settings.latestPresetDir, sub.getFullPathName());
    // Looks in the stored settings as well, since a change to the member alone would not outlast
    // the processor.
    EXPECT_EQ (p.settings.applicationProperties.getUserSettings()->getValue ("latestPresetDir"), sub.getFullPathName());
}

TEST (PresetFiles, SaveFolderRulesAndFailures)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    const auto user = juce::File (p.settings.userPresetDir);
    // Makes the user folder too, because createDirectory creates missing parents.
    user.getChildFile ("Sub").createDirectory();

    // Inside the user folder (a sub-folder too): the start folder stays.
    ASSERT_TRUE (savePreset (p, user.getChildFile ("Sub").getChildFile ("In.solvar")).saved);
    EXPECT_EQ (p.settings.latestPresetDir, temp.folder.getFullPathName());

    // Outside: its folder becomes the next start.
    const auto outside = temp.folder.getChildFile ("Outside");
    outside.createDirectory();
    // ".preset" is not the preset extension, so it counts as part of the name and ".solvar" is
    // added after it.
    const auto out = savePreset (p, outside.getChildFile ("Out.preset"));
    ASSERT_TRUE (out.saved);
    EXPECT_EQ (out.file.getFileName(), "Out.preset.solvar");
    EXPECT_EQ (p.presetNameA, "Out.preset");
    EXPECT_EQ (p.settings.latestPresetDir, outside.getFullPathName());

    // A write that fails reports nothing as saved and renames nothing.
    p.settings.latestPresetDir = "unchanged";
    // Two folder levels are missing here, and the save fails instead of creating them.
    const auto failed = savePreset (p, temp.folder.getChildFile ("missing").getChildFile ("deeper").getChildFile ("X.solvar"));
    EXPECT_FALSE (failed.saved);
    EXPECT_EQ (p.presetNameA, "Out.preset");
    EXPECT_EQ (p.settings.latestPresetDir, "unchanged");

    // A folder already sits at the exact path of the preset, so no file can take its place.
    const auto blocked = temp.folder.getChildFile ("blocked.solvar");
    blocked.createDirectory();
    EXPECT_FALSE (savePreset (p, blocked).saved);
    EXPECT_EQ (p.presetNameA, "Out.preset");
}

// The name typed in the save dialog is the preset's whole name; the file gets
// ".solvar" unless the name already ends in it, and is then found by the
// menu and accepted by a drop.
TEST (PresetFiles, SavedNamesKeepTheirDotsAndGetTheExtension)
{
    TempFolder temp { "solvar_preset_test" };

    struct Case { const char* typed; const char* fileName; const char* presetName; };
    // A dot has no special meaning unless the name ends in the extension: "Trailing." keeps its
    // dot and gets ".solvar" after it, which gives two dots in a row. An extension typed in
    // capitals stays as typed in the file name.
    const Case cases[] = {
        { "Vocal 1.5", "Vocal 1.5.solvar", "Vocal 1.5" },
        { "Mix v2.0", "Mix v2.0.solvar", "Mix v2.0" },
        { "name.txt", "name.txt.solvar", "name.txt" },
        { "Bass", "Bass.solvar", "Bass" },
        { "Bass.solvar", "Bass.solvar", "Bass" },
        { "Loud.SOLVAR", "Loud.SOLVAR", "Loud" },
        { "My.Drums.Solvar", "My.Drums.Solvar", "My.Drums" },
        { "Trailing.", "Trailing..solvar", "Trailing." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        SolvarAudioProcessor p;
        useSettingsIn (p.settings, temp.folder);
        const auto user = juce::File (p.settings.userPresetDir);
        // Empties the folder between cases. "Bass" and "Bass.solvar" write the same file, and the
        // menu check below counts on exactly one preset being there.
        user.deleteRecursively();
        user.createDirectory();

        const auto saved = savePreset (p, user.getChildFile (c.typed));
        ASSERT_TRUE (saved.saved);
        EXPECT_EQ (saved.file.getFileName(), juce::String (c.fileName));
        EXPECT_TRUE (saved.file.existsAsFile());
        EXPECT_EQ (saved.presetName, juce::String (c.presetName));
        EXPECT_EQ (p.presetNameA, juce::String (c.presetName));
        EXPECT_EQ (juce::parseXML (saved.file)->getStringAttribute ("PresetName"), juce::String (c.presetName));

        // Without a factory folder the list holds the fixed entry 0 and the saved file, hence a
        // size of 2 and the file at index 1.
        const auto menu = preset_menu::buildPresetMenu ({}, user);
        ASSERT_EQ (menu.browseList.size(), 2);
        EXPECT_EQ (menu.browseList[1], saved.file.getFullPathName());

        // A second processor, so that the name checked below has to come from the file. The point
        // 10, 10 lies in region 0, where a drop loads the whole preset.
        SolvarAudioProcessor target;
        useSettingsIn (target.settings, temp.folder);
        EXPECT_EQ (filesDropped (target, { saved.file.getFullPathName() }, 10, 10).outcome, DropOutcome::presetLoaded);
        EXPECT_EQ (target.presetNameA, juce::String (c.presetName));
    }
}

// A save that cannot be written says why, and leaves every name and file as
// it was.
TEST (PresetFiles, AFailedSaveSaysWhyAndKeepsTheNames)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    p.presetNameA = "Kept";
    const auto user = juce::File (p.settings.userPresetDir);
    user.createDirectory();
    // Serves two cases: "Folder" runs into it once the extension is added, and "Folder.solvar"
    // picks it directly.
    user.getChildFile ("Folder.solvar").createDirectory();

    struct Case { const char* name; juce::File chosen; const char* reason; };
    // Each reason is a piece of the error text, compared without regard to letter case. The last
    // two names have nothing left but blanks once the extension is taken off, so there is no
    // preset name to store.
    std::vector<Case> cases {
        { "300-character name", user.getChildFile (juce::String::repeatedString ("n", 300)), "too long" },
        { "missing folder", user.getChildFile ("missing").getChildFile ("X"), "No such file" },
        { "folder in the way", user.getChildFile ("Folder"), "folder" },
        { "chosen folder", user.getChildFile ("Folder.solvar"), "folder" },
        { "extension only", user.getChildFile (".solvar"), "name" },
        { "blank name", user.getChildFile ("  .SOLVAR"), "name" },
    };

    // Permissions do not hold back the superuser.
    if (geteuid() != 0)
    {
        const auto readOnly = temp.folder.getChildFile ("ReadOnly");
        readOnly.createDirectory();
        // Reading stays possible but creating a file inside is refused, which is the failure
        // wanted here. The flag is taken back after the loop.
        readOnly.setReadOnly (true);
        cases.push_back ({ "read-only folder", readOnly.getChildFile ("X"), "denied" });
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = savePreset (p, c.chosen);
        EXPECT_FALSE (result.saved);
        EXPECT_TRUE (result.error.containsIgnoreCase (c.reason)) << result.error;
        // Looks at the path the save would have used. In the two folder cases something does exist
        // there, but as a directory, so existsAsFile is still false.
        EXPECT_FALSE (withPresetExtension (c.chosen).existsAsFile());
        EXPECT_EQ (p.presetNameA, "Kept");
        EXPECT_EQ (p.settings.latestPresetDir, temp.folder.getFullPathName());

        const auto alert = PresetDialogs::saveFailureAlert (nullptr, result);
        EXPECT_EQ (alert.getTitle(), "Preset not saved");
        EXPECT_EQ (alert.getIconType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (alert.getNumButtons(), 1);
        EXPECT_TRUE (alert.getMessage().contains ("was not saved")) << alert.getMessage();
        // The reason from savePreset has to reach the user unchanged inside the longer message.
        EXPECT_TRUE (alert.getMessage().contains (result.error)) << alert.getMessage();
        // Keeps the message short whatever was typed; quoting the 300-character name in full would
        // break this limit.
        EXPECT_LT (alert.getMessage().length(), 200) << alert.getMessage();
    }

    // Takes back the read-only flag set above. For the superuser the folder was not made, and the
    // call finds nothing to change.
    temp.folder.getChildFile ("ReadOnly").setReadOnly (false);
    // Searches sub-folders as well but counts files alone, so the directory Folder.solvar made
    // above does not matter.
    EXPECT_EQ (user.findChildFiles (juce::File::findFiles, true).size(), 0); // no temporary file left behind
}

//==============================================================================
TEST (PresetDrop, RegionsByCoordinates)
{
    struct Case { int x, y, region; };
    // The points sit in pairs on either side of an edge, and -1 stands for a gap between areas.
    // For example 712, 39 is still region 0 while 713, 39 and 712, 40 are region 1. At y 441 the
    // point 489 belongs to region 1, and 490, 100 falls in the gap next to it. Region 2 appears
    // twice because it has two separate areas, one around x 491 to 595 and one from x 927.
    const Case cases[] = {
        { 0, 0, 0 }, { 712, 39, 0 }, { 713, 39, 1 }, { 712, 40, 1 },
        { 491, 374, 0 }, { 595, 374, 0 }, { 491, 375, 2 }, { 595, 441, 2 },
        { 489, 441, 1 }, { 490, 100, -1 }, { 596, 100, -1 }, { 597, 100, 1 }, { 1084, 441, 1 },
        { 300, 442, -1 }, { 1000, 442, -1 },
        { 927, 443, 2 }, { 1084, 667, 2 }, { 926, 500, -1 },
        { 0, 443, 3 }, { 431, 667, 3 }, { 432, 500, -1 },
        { 433, 443, 4 }, { 925, 667, 4 },
    };

    for (auto& c : cases)
        EXPECT_EQ (findDropRegion (c.x, c.y), c.region) << c.x << ", " << c.y;
}

TEST (PresetDrop, ExtensionIsSolvarInAnyLetterCase)
{
    struct Case { const char* path; bool accepted; };
    // Just the end of the last path part counts, so a folder named "presets.solvar" does not help
    // and a trailing blank spoils the match. A bare ".solvar" passes here although savePreset
    // refuses it as a name: this check looks at the extension alone.
    const Case cases[] = {
        { "/presets/Bass.solvar", true },
        { "/presets/My.Bass.solvar", true },
        { "/presets/Bass.SOLVAR", true },
        { "/presets/Bass.Solvar", true },
        { "/presets/.solvar", true },
        { "/presets/Bass.solva", false },
        { "/presets/Bass.solvar.txt", false },
        { "/presets/Bass.solvar ", false },
        { "/presets/Bass", false },
        { "/presets.solvar/Bass", false },
        { "Bass.solvar", false }, // drops always bring absolute paths
        { "", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (hasPresetExtension (c.path), c.accepted) << c.path;
}

// Drops one file on a point in each of regions 1 to 4 and compares the complete parameter table,
// so a parameter that changed outside its region is found as well as one left out.
TEST (PresetDrop, RegionImportChangesExactlyItsParameters)
{
    TempFolder temp { "solvar_preset_test" };

    // The file holds every parameter at a value unlike the current one.
    SolvarAudioProcessor source;
    useSettingsIn (source.settings, temp.folder);
    // High values and flipped switches here, low values and default switches in the target below,
    // so that each imported parameter can be told from one left alone.
    setDistinctValues (source, 0.9f, 0.95f);
    const auto file = savePreset (source, temp.folder.getChildFile ("all.solvar")).file;
    ASSERT_TRUE (file.existsAsFile());

    // A point inside the region, and the number of parameters that the region covers.
    const struct { int region, x, y; size_t count; } cases[] = {
        { 1, 100, 100, 33 }, { 2, 1000, 600, 4 }, { 3, 100, 600, 16 }, { 4, 600, 600, 17 },
    };

    for (auto& c : cases)
    {
        SolvarAudioProcessor p;
        useSettingsIn (p.settings, temp.folder);
        setDistinctValues (p, 0.1f, 0.2f, false);
        // Set to 0 whatever the defaults are, so that the target starts unlinked.
        setParameterValue (p.apvts, "paramLinkParam", 0.0f);
        setParameterValue (p.apvts, "rmsPeakLinkParam", 0.0f);
        p.presetNameA = "Kept";
        p.styleNameA = "OPEN";
        // Taken after the last change of the set-up. The values are in the order of
        // parameterTable, which the index i below relies on.
        const auto before = currentValues (p.apvts);

        const auto& ids = regionParameterIds (c.region);
        // Needed beside the loop below, which takes its expectations from this same list and so
        // would not notice an ID missing from it.
        EXPECT_EQ ((size_t) ids.size(), c.count);

        const auto result = filesDropped (p, { file.getFullPathName() }, c.x, c.y);
        EXPECT_EQ (result.outcome, DropOutcome::regionImported) << c.region;

        for (size_t i = 0; i < parameterTable.size(); ++i)
        {
            const auto* id = parameterTable[i].id;
            const auto expected = ids.contains (id) ? valueOf (source, id) : before[i];
            expectNear (valueOf (p, id), expected, juce::String (id) + " region " + juce::String (c.region));
        }

        // A region import leaves the names alone, unlike a whole preset, yet it raises
        // stateJustLoaded just the same.
        EXPECT_EQ (p.presetNameA, "Kept");
        EXPECT_EQ (p.styleNameA, "OPEN");
        EXPECT_TRUE (p.stateJustLoaded.load());
    }
}

TEST (PresetDrop, OldFileWithoutSidechainTypeSetsEmphasisOnBoth)
{
    TempFolder temp { "solvar_preset_test" };
    SolvarAudioProcessor p;
    useSettingsIn (p.settings, temp.folder);
    // Two different values, neither of them 0, so that a reset of each channel can be seen on its
    // own.
    setParameterValue (p.apvts, "sc_eq_typeParam", 2.0f);
    setParameterValue (p.apvts, "sc_eq_typeCh2Param", 1.0f);
    setParameterValue (p.apvts, "det_freq1Param", 300.0f);

    const auto file = writeFile (temp.folder, "old.solvar", presetText ("hv_solvar", param ("thresholdParam", "-20")));

    // Elsewhere the types are not part of the region and stay.
    filesDropped (p, { file.getFullPathName() }, 100, 600);
    EXPECT_FLOAT_EQ (valueOf (p, "sc_eq_typeParam"), 2.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "det_freq1Param"), 300.0f); // missing from the file: kept

    // Region 1 includes the types. Other parameters missing from a file keep their value, but here
    // both types go to 0, from 2 and from 1.
    filesDropped (p, { file.getFullPathName() }, 100, 100);
    EXPECT_FLOAT_EQ (valueOf (p, "sc_eq_typeParam"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "sc_eq_typeCh2Param"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "thresholdParam"), -20.0f);
}

// The first file alone decides: a foreign file behind the preset does no harm, while a preset
// behind a foreign file does not save the drop. A drop in a gap or without files is ignored, which
// is a different outcome from a refused file.
TEST (PresetDrop, OutcomesOfADrop)
{
    TempFolder temp { "solvar_preset_test" };
    const auto preset = writeFile (temp.folder, "whole.solvar",
                                   presetText ("hv_solvar", param ("thresholdParam", "-40"), "PresetName=\"Whole\""));
    const auto foreign = writeFile (temp.folder, "foreign.solvar", presetText ("other", param ("thresholdParam", "-40")));
    const auto capitals = writeFile (temp.folder, "caps.SOLVAR", presetText ("hv_solvar", param ("thresholdParam", "-40"), "PresetName=\"Whole\""));

    struct Case { juce::StringArray files; int x, y; DropOutcome outcome; bool changed; };
    const Case cases[] = {
        { { preset.getFullPathName() }, 10, 10, DropOutcome::presetLoaded, true },
        { { preset.getFullPathName(), foreign.getFullPathName() }, 500, 300, DropOutcome::presetLoaded, true },
        { { foreign.getFullPathName(), preset.getFullPathName() }, 10, 10, DropOutcome::refused, false },
        { { capitals.getFullPathName() }, 10, 10, DropOutcome::presetLoaded, true },
        { { preset.getFullPathName() }, 490, 100, DropOutcome::ignored, false },
        { {}, 10, 10, DropOutcome::ignored, false },
    };

    for (auto& c : cases)
    {
        SolvarAudioProcessor p;
        useSettingsIn (p.settings, temp.folder);
        const auto result = filesDropped (p, c.files, c.x, c.y);
        EXPECT_EQ (result.outcome, c.outcome) << c.files.joinIntoString (",");
        // The untouched threshold is the default 0, so -40 can come from the file alone.
        EXPECT_FLOAT_EQ (valueOf (p, "thresholdParam"), c.changed ? -40.0f : 0.0f);
        EXPECT_EQ (p.presetNameA, c.changed ? "Whole" : "Default");
        EXPECT_EQ (p.settings.latestPresetDir, temp.folder.getFullPathName()); // a drop never remembers
    }
}
