/*
 * Checks the table of styles and the functions that write a style into the processor. Each row of
 * styleControls belongs to one parameter and holds one value for each style, so applying a style
 * writes one column of the table. storeStyleNameAndApply does the same and also puts the name into
 * the active slot. Results are read back from the parameters, after their range and step have
 * acted on the table's numbers.
 */
#include <gtest/gtest.h>

#include "editor/StyleTable.h"
#include "support/TestHelpers.h"

using namespace styles;

namespace
{
// Gives the value in the parameter's own units, not as 0 to 1. The ID must exist, since JUCE
// returns a null pointer for an unknown one and it is dereferenced here.
float valueOf (SolvarAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

bool isStyleControl (const juce::String& id)
{
    for (auto& control : styleControls)
        if (id == control.parameterId)
            return true;

    return false;
}

// What the parameter makes of a value: clamped to its range, snapped to its step.
float legalValue (SolvarAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    // The way to 0..1 and back also brings in the float rounding of that conversion, so the
    // expected number carries it as the stored one does.
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}
} // namespace

TEST (StyleTable, NamesAndDescriptions)
{
    EXPECT_STREQ (styleInfos[0].name, "Solvar Default");
    EXPECT_STREQ (styleInfos[0].description, "A well balanced starting point");
    EXPECT_STREQ (styleInfos[7].name, "Groovy-Mu");
    EXPECT_STREQ (styleInfos[9].description, "Increased ratio on mids/highs and negative memory effect on attack");
    EXPECT_STREQ (styleInfos[14].name, "Basic Peak");
    EXPECT_STREQ (styleInfos[14].description, "Clean starting point with Peak detection");
    EXPECT_EQ (upperCaseName (8), "FAST FET");
    // The styles run from 0 to 14. An index on either side gives an empty name instead of a read
    // outside the table.
    EXPECT_EQ (upperCaseName (15), "");
    EXPECT_EQ (upperCaseName (-1), "");
}

TEST (StyleTable, ThirtySixCharacterControlsOnly)
{
    // These settings belong to the user, such as threshold, ratio and mix. A row for one of them
    // would overwrite the user's setting whenever a style is chosen.
    const juce::StringArray excluded { "qualityParam", "gainParam", "gainCh2Param", "mixParam", "thresholdParam",
                                       "ratioParam", "attackParam", "releaseParam", "relCurveParam", "kneeParam",
                                       "nonlinParam", "grLimitParam", "sc_hp_freqParam", "sc_peak_choiceParam",
                                       "sc_eq_typeParam", "sc_peak_softParam", "sc_lp_freqParam",
                                       "channelLinkAmountParam", "soloParam", "warmParam", "bypassParam",
                                       "msModeParam", "paramLinkParam", "meterZoomParam", "meterModeParam",
                                       "showTooltipsParam", "showStyleEditorParam" };
    juce::StringArray seen;

    for (auto& control : styleControls)
    {
        // A row with a misspelt ID would have no parameter to write to, and a second row for the
        // same parameter would compete with the first.
        EXPECT_NE (findParameterSpec (control.parameterId), nullptr) << control.parameterId;
        EXPECT_FALSE (excluded.contains (control.parameterId)) << control.parameterId;
        EXPECT_FALSE (seen.contains (control.parameterId)) << control.parameterId;
        seen.add (control.parameterId);
    }

    EXPECT_EQ (seen.size(), 36);
    // The position of this row is fixed as well as its presence, so new rows can't go in front of
    // it.
    EXPECT_EQ (seen[0], "rmsPeakLinkParam");
}

TEST (StyleTable, StyleZeroIsTheDefaults)
{
    // Style 0 doubles as a reset of the style controls. When a default changes in the parameter
    // table, the first column here has to change with it.
    for (auto& control : styleControls)
        EXPECT_FLOAT_EQ (control.values[0], findParameterSpec (control.parameterId)->defaultValue) << control.parameterId;
}

TEST (StyleTable, SpotValues)
{
    struct Case { int style; const char* id; float value; };
    const Case cases[] = {
        { 8, "det_avg_lowParam", 4785.0f },
        { 10, "envMixParam", -0.91821235f },
        { 10, "sc_env_smooth_freqParam", 3577.9988f },
        { 7, "xMemAttParam", 0.022500038f },
        { 9, "xMemRelParam", 26.999985f },
        { 11, "xTransRelParam", -0.41666663f },
        { 1, "channelLinkLimitParam", 1.0f },
        { 4, "useAttModParam", 0.0f },
        { 12, "useRelModParam", 0.0f },
        { 11, "freqDepRatioHighParam", 4.0f },
        { 3, "det_weight_highParam", -20.0f },
        { 2, "xRelQuietRangeParam", 11.85f },
    };

    for (auto& c : cases)
    {
        // A new processor for each case keeps one style's values from passing as another's.
        SolvarAudioProcessor p;
        applyStyle (p.apvts, c.style);
        // The tolerance grows with the value but never falls below 1e-5: for 4785 it is about
        // 0.048, for 0.0225 it is 1e-5.
        EXPECT_NEAR (valueOf (p, c.id), c.value, 1.0e-5f * std::max (1.0f, std::abs (c.value))) << c.style << " " << c.id;
    }
}

TEST (StyleTable, EachStyleSetsItsControlsAndNothingElse)
{
    for (int style = 0; style < numStyles; ++style)
    {
        SolvarAudioProcessor p;

        // Everything off its default first, so each write shows.
        for (auto& spec : parameterTable)
            p.apvts.getParameter (spec.id)->setValueNotifyingHost (spec.isSwitch ? (spec.defaultValue > 0.5f ? 0.0f : 1.0f) : 0.123f);

        // Taken after the writes above, because a range may snap 0.123 to a nearby legal value.
        std::map<juce::String, float> before;
        for (auto& spec : parameterTable)
            before[spec.id] = valueOf (p, spec.id);

        applyStyle (p.apvts, style);

        for (auto& spec : parameterTable)
        {
            if (! isStyleControl (spec.id))
            {
                // Compared exactly: a parameter outside the table must not be written at all, not
                // even with a nearly equal value.
                EXPECT_EQ (valueOf (p, spec.id), before[spec.id]) << style << " " << spec.id;
                continue;
            }

            for (auto& control : styleControls)
            {
                if (juce::String (spec.id) != control.parameterId)
                    continue;

                // The table's number is passed through the parameter's range first, since a value
                // between two steps can't come back unchanged.
                const auto expected = legalValue (p, spec.id, control.values[(size_t) style]);
                EXPECT_NEAR (valueOf (p, spec.id), expected, 1.0e-5f * std::max (1.0f, std::abs (expected)))
                    << style << " " << spec.id;
            }
        }

        // This switch was flipped away from its default like the others, and each style has to
        // leave it off.
        EXPECT_EQ (valueOf (p, "rmsPeakLinkParam"), 0.0f);
    }
}

TEST (StyleTable, IndexOutsideTheTableChangesNothing)
{
    SolvarAudioProcessor p;
    // The 500 is a marker that has to survive both calls, with the indexes just past either end of
    // 0 to 14.
    testing_support::setParameterValue (p.apvts, "det_freq1Param", 500.0f);
    applyStyle (p.apvts, 15);
    applyStyle (p.apvts, -1);
    EXPECT_FLOAT_EQ (valueOf (p, "det_freq1Param"), 500.0f);
}

TEST (StyleTable, StoringTheNameWritesTheActiveSlotOnly)
{
    SolvarAudioProcessor p;
    p.styleNameB = "OPEN";
    // A new processor has slot A active, so the name goes to A and the "OPEN" in B stays.
    storeStyleNameAndApply (p, "FIRM", 2);
    EXPECT_EQ (p.styleNameA, "FIRM");
    EXPECT_EQ (p.styleNameB, "OPEN");
    // Shows that the call also applied the style: style 2 sets this parameter to 500.
    EXPECT_FLOAT_EQ (valueOf (p, "det_avg_midParam"), 500.0f);

    // Set directly, without the steps of a real slot change, so only the choice of the name's
    // target differs from the first call.
    p.activePreset = 1;
    storeStyleNameAndApply (p, "SMOOTH", 1);
    EXPECT_EQ (p.styleNameA, "FIRM");
    EXPECT_EQ (p.styleNameB, "SMOOTH");
}
