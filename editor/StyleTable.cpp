/*
 * Holds the built-in styles as data and writes a chosen one into the plugin's parameters. One
 * table names the styles and the other has a row per parameter with a value for each style, so a
 * style index picks a row in the first and a column in the second. storeStyleNameAndApply is the
 * full path for a user's choice: it records the name for the active preset slot, then calls
 * applyStyle, which goes through the parameter rows one by one. Both index-taking functions check
 * the range themselves, since an index outside it would read past the tables.
 */
#include "StyleTable.h"

namespace styles
{
// The row order is the style index, so moving or inserting a row means moving the matching column
// in every row of styleControls as well. "Opto" is row 6, for instance, and owns the seventh value
// of each control. The last field is the menu group; styles of one group must stay next to each
// other, because the menu puts in a separator wherever the number changes from one row to the
// next. Too few rows would still compile, with the remaining ones filled by default, so the count
// needs checking by hand.
const std::array<StyleInfo, numStyles> styleInfos { {
    { "Solvar Default", "A well balanced starting point", 1 },
    { "Smooth", "Slow RMS with less sensitivity to lows and highs", 1 },
    { "Firm", "Responsive RMS/Peak detector with smooth envelope filter", 1 },
    { "Open", "Less compression of highs and subtle widening", 1 },
    { "Energetic", "Exponential release curve", 1 },
    { "Aggressive", "Exaggerated low frequency detector and rough att/rel curves", 1 },
    { "Opto", "Program dependent attack and release", 2 },
    { "Groovy-Mu", "Warm vibe and a bouncy groove", 2 },
    { "Fast FET", "Classic mojo from fast detection and dual stage envelopes", 2 },
    { "Round", "Increased ratio on mids/highs and negative memory effect on attack", 3 },
    { "Forward", "Relaxed ratio and emphasized transients to restore mid frequencies", 3 },
    { "Dynamic", "Highly frequency dependent ratio with adaptive attack and release", 3 },
    { "Basic Fast RMS", "Clean starting point with responsive RMS detection", 4 },
    { "Basic Smooth RMS", "Clean starting point with smooth RMS detection", 4 },
    { "Basic Peak", "Clean starting point with Peak detection", 4 },
} };

// Switches are 0 (off) and 1 (on). The long constants are single-precision
// values and keep that precision.
// clang-format off
const std::array<StyleControl, numStyleControls> styleControls { {
    { "rmsPeakLinkParam", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "det_freq1Param", { 150.0f, 150.0f, 200.0f, 200.0f, 200.0f, 200.0f, 200.0f, 150.0f, 150.0f, 135.0f, 150.0f, 150.0f, 150.0f, 150.0f, 150.0f } },
    { "det_freq2Param", { 4000.0f, 4000.0f, 4000.0f, 2000.0f, 4000.0f, 2000.0f, 2000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f } },
    { "det_avg_lowParam", { 10.0f, 2.5f, 12.0f, 3.0f, 10.0f, 160.0f, 10.0f, 50.0f, 4785.0f, 2.4f, 1.64f, 2.4f, 10.0f, 2.3f, 500.0f } },
    { "det_avg_midParam", { 10.0f, 2.5f, 500.0f, 15.0f, 20.0f, 45.0f, 30.0f, 300.0f, 30.0f, 0.8f, 1.64f, 0.8f, 20.0f, 3.3f, 500.0f } },
    { "det_avg_highParam", { 10.0f, 2.0f, 1000.0f, 200.0f, 30.0f, 55.0f, 60.0f, 150.0f, 150.0f, 0.6f, 0.575f, 0.6f, 30.0f, 4.3f, 500.0f } },
    { "det_peak_lowParam", { -3.0f, -8.0f, -4.0f, -4.5f, -6.0f, -6.0f, -12.0f, -0.5f, 6.4f, -1.92f, -3.0f, 0.0f, -12.0f, -12.0f, 0.0f } },
    { "det_peak_midParam", { -3.0f, -8.0f, -4.0f, -8.0f, -6.0f, -6.0f, -12.0f, -0.75f, 0.0f, -3.46f, -2.0f, -4.75f, -12.0f, -12.0f, 0.0f } },
    { "det_peak_highParam", { -3.0f, -8.0f, -4.0f, -12.0f, -6.0f, -9.0f, -12.0f, -0.5f, -12.0f, -3.75f, -3.8f, -6.0f, -12.0f, -12.0f, 0.0f } },
    { "det_weight_lowParam", { -2.0f, -4.0f, -2.0f, -1.0f, -2.0f, 2.0f, 6.0f, 3.0f, -8.8f, 1.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "det_weight_midParam", { 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, -1.0f, 0.0f, -1.0f, -1.3f, -1.4f, 2.5f, -2.0f, 0.0f, 0.0f, 0.0f } },
    { "det_weight_highParam", { -2.0f, -4.0f, 0.0f, -20.0f, -2.0f, -3.0f, 4.5f, -16.0f, 0.5f, -2.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    { "freqDepRatioLowParam", { 0.66f, 1.0f, 1.0f, 0.75f, 1.0f, 1.0f, 0.525f, 1.0f, 1.0f, 0.333f, 1.1f, 0.25f, 1.0f, 1.0f, 1.0f } },
    { "freqDepRatioMidParam", { 1.0f, 1.0f, 1.0f, 1.1f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.64f, 2.0f, 1.0f, 1.0f, 1.0f } },
    { "freqDepRatioHighParam", { 1.33f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f, 1.1f, 4.0f, 1.0f, 1.0f, 1.0f } },
    { "xRatioAltSpeedParam", { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    { "useAttModParam", { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    { "useRelModParam", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    { "xAttLoudParam", { 0.5f, 0.5f, 1.41f, 1.0f, 0.5f, 1.0f, 0.1f, 0.25f, 0.275f, 1.0f, 1.52f, 1.5f, 1.0f, 1.0f, 1.0f } },
    { "xAttQuietParam", { 2.0f, 2.0f, 6.81f, 4.0f, 2.0f, 0.187f, 0.4f, 1.0f, 1.5f, 0.5f, 1.0f, 0.667f, 1.0f, 1.0f, 1.0f } },
    { "xAttQuietRangeParam", { 4.0f, 6.0f, 15.25f, 1.0f, 4.0f, 5.0f, 1.0f, 2.0f, 1.5f, 1.0f, 1.05f, 1.15f, 4.0f, 4.0f, 4.0f } },
    { "xRelLoudParam", { 0.5f, 1.0f, 0.74f, 0.5f, 2.75f, 1.333f, 0.1f, 0.62f, 0.125f, 1.0f, 0.5f, 0.25f, 1.0f, 1.0f, 1.0f } },
    { "xRelQuietParam", { 2.0f, 4.0f, 1.215f, 2.25f, 0.42f, 0.333f, 10.0f, 1.5f, 2.0f, 1.5f, 1.5f, 1.5f, 1.0f, 1.0f, 1.0f } },
    { "xRelQuietRangeParam", { 4.0f, 3.0f, 11.85f, 2.0f, 5.5f, 4.0f, 3.5f, 3.4f, 5.0f, 1.1f, 0.95f, 1.1f, 4.0f, 4.0f, 4.0f } },
    { "xMemAltSpeedParam", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
    { "xMemAttParam", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 0.022500038f, 0.0f, -2.6999998f, 0.0f, -1.2612886f, 0.0f, 0.0f, 0.0f } },
    { "xMemRelParam", { 15.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 22.5f, 6.75f, 0.0f, 26.999985f, 0.0f, 30.0f, 0.0f, 0.0f, 0.0f } },
    { "xTransAttParam", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.43352222f, 0.43697357f, 0.0f, 0.0f, 0.0f } },
    { "xTransRelParam", { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -0.6666667f, 0.0f, 0.0f, 0.0f, 0.0f, -0.39296544f, -0.41666663f, 0.0f, 0.0f, 0.0f } },
    { "sc_env_smooth_freqParam", { 3330.0f, 3330.0f, 50.0f, 3330.0f, 3330.0f, 12000.0f, 35.0f, 160.0f, 12000.0f, 3075.0f, 3577.9988f, 2850.0f, 3330.0f, 3330.0f, 3330.0f } },
    { "envMixParam", { -0.7f, -0.6f, -1.0f, -0.7f, -1.0f, -1.0f, -0.5f, -0.7f, -0.76f, -1.0f, -0.91821235f, -1.0f, -1.0f, -1.0f, -1.0f } },
    { "env2AttAddParam", { 375.0f, 375.0f, 375.0f, 500.0f, 375.0f, 375.0f, 250.0f, 200.0f, 1000.0f, 375.0f, 650.0f, 350.0f, 375.0f, 375.0f, 375.0f } },
    { "env2RelAddParam", { 1600.0f, 1600.0f, 1600.0f, 0.0f, 1600.0f, 1600.0f, 4500.0f, 0.0f, 2000.0f, 1600.0f, 100.0f, 400.0f, 1600.0f, 1600.0f, 1600.0f } },
    { "channelLinkBiasParam", { 0.5f, 0.25f, 0.5f, 0.35f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f } },
    { "channelLinkFilterParam", { 1.0f, 1.0f, 1.0f, 1.5f, 1.0f, 1.0f, 0.7f, 1.18f, 1.15f, 0.7f, 1.1f, 1.0f, 1.0f, 1.0f, 1.0f } },
    { "channelLinkLimitParam", { 12.0f, 1.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 12.0f } },
} };
// clang-format on

juce::String upperCaseName (int styleIndex)
{
    // Gives an empty string for -1 or 15, while 7 gives "GROOVY-MU", the same form in which the
    // style label shows its text.
    if (styleIndex < 0 || styleIndex >= numStyles)
        return {};

    return juce::String (styleInfos[(size_t) styleIndex].name).toUpperCase();
}

// Writes every control in the table, also those that are 0 or equal for all styles, so nothing of
// the previous style or of a manual edit to these controls is left over. Going from "Opto" to
// "Smooth", for example, takes xMemRelParam from 22.5 back to 0. Parameters that are not in the
// table keep their values.
void applyStyle (juce::AudioProcessorValueTreeState& apvts, int styleIndex)
{
    if (styleIndex < 0 || styleIndex >= numStyles)
        return;

    // The changes go out one parameter at a time in table order, so a listener called early in the
    // loop still finds later parameters at their old values.
    for (auto& control : styleControls)
    {
        // An id that the parameter tree does not know gives null and is passed over, so a
        // misspelled id in the table makes no noise: that control just stays where it was.
        if (auto* parameter = apvts.getParameter (control.parameterId))
        {
            // The parameter clamps to its range and snaps to its interval.
            parameter->beginChangeGesture();
            // The table holds real units such as 150 or -12, but hosts work with 0 to 1, hence the
            // conversion. The gesture calls around it must stay paired, as they tell the host
            // where one edit begins and ends. For "Opto" the values used here include 200 for
            // det_freq1Param and 4500 for env2RelAddParam.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (control.values[(size_t) styleIndex]));
            parameter->endChangeGesture();
        }
    }
}

// The text and the index come in separately and are not compared, so the caller must pass a pair
// that belongs together. With an index out of range the name is still stored, but no parameter
// changes. Slot B gets the name for any activePreset other than 0.
void storeStyleNameAndApply (SolvarAudioProcessor& p, const juce::String& labelText, int selectedStyleIndex)
{
    (p.activePreset.load() != 0 ? p.styleNameB : p.styleNameA) = labelText;
    // Runs after the name is stored, because setValueNotifyingHost calls parameter listeners
    // before it returns; one that reads the style name then finds the new one.
    applyStyle (p.apvts, selectedStyleIndex);
}
} // namespace styles
