/*
 * Defines the host parameters as one table and builds them from it. Each row holds a parameter's
 * ID, name, range, default, choice of constructor, listener position and the processor member that
 * caches its raw value. createParameterLayout walks the rows in order and makeParameter turns each
 * into a JUCE parameter; the processor's constructor then looks up the same IDs to fill the cached
 * pointers and register its listeners. A row is therefore the single place to change a parameter,
 * and its position sets the parameter's index. The row count must match numParameters: too many
 * rows do not compile, while too few leave blank specs with a null ID at the end.
 */
#include "Parameters.h"
#include "PluginProcessor.h"

namespace
{
// Marks a row that becomes an AudioParameterBool. Its start, end, step and skew columns are never
// passed on, so editing them changes nothing; only the ID, the name and the default reach the
// parameter.
constexpr bool B = true;   // switch
// Marks a row that becomes an AudioParameterFloat. Choices are floats too, held to whole numbers
// by their step: qualityParam runs from 1 to 3 in steps of 1, so it can be 1, 2 or 3. A step of 0,
// as in nonlinParam, means values are not snapped at all. Code reading the raw value gets a float
// in either case.
constexpr bool F = false;  // continuous or stepped
// Applies the skew outwards from the middle of the range instead of up from its start, which keeps
// the centre at the centre. For gainParam, -20 to 20 with skew 0.5, a normalised 0.5 is 0. A
// normalised 0.75 is half way from centre to end, and 0.5 squared is 0.25, so the value is 0.25 *
// 20 = 5. With a skew of 1, as in channelLinkAmountParam, the mapping is linear and this setting
// makes no difference.
constexpr bool Sym = true;
// Selects the constructor that takes only minimum, maximum and default. The step, skew and
// symmetry columns of such a row are not read; they repeat what that constructor gives, 0.01 and
// 1, so that the table still tells the truth. To give one of these parameters another step or a
// skew, its short column has to become false as well, or the new number has no effect.
constexpr bool Short = true;
} // namespace

// clang-format off
const std::array<ParameterSpec, numParameters> parameterTable { {
    //  id                          display name                  kind  start    end       step    skew   sym    default  short  listen
    { "rmsPeakLinkParam",           "RMS Peak Link",              B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::rmsPeakLinkParameter },
    { "msModeParam",                "MS Mode",                    B,    0,       1,        0,      1,     false, 0,       false, 28, &SolvarAudioProcessor::msModeParameter },
    { "paramLinkParam",             "Link Parameters",            B,    0,       1,        0,      1,     false, 1,       false, 29, &SolvarAudioProcessor::paramLinkParameter },
    { "qualityParam",               "Quality",                    F,    1,       3,        1,      1,     false, 2,       false, 30, &SolvarAudioProcessor::qualityParameter },
    { "gainParam",                  "Makeup Gain",                F,    -20,     20,       0.1f,   0.5f,  Sym,   0,       false, 24, &SolvarAudioProcessor::gainParameter },
    { "mixParam",                   "Mix Ch1",                    F,    -1,      1,        0.01f,  1,     false, 1,       Short, 26, &SolvarAudioProcessor::mixParameter },
    { "mixCh2Param",                "Mix Ch2",                    F,    -1,      1,        0.01f,  1,     false, 1,       Short, 27, &SolvarAudioProcessor::mixCh2Parameter },
    { "soloParam",                  "Solo Ch1",                   B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::soloParameter },
    { "soloCh2Param",               "Solo Ch2",                   B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::soloCh2Parameter },
    { "sc_hp_freqParam",            "SC Highpass",                F,    5,       1000,     0.1f,   0.6f,  false, 85,      false, 8, &SolvarAudioProcessor::sc_hp_freqParameter },
    { "sc_hp_freqCh2Param",         "SC Highpass Ch2",            F,    5,       1000,     0.1f,   0.6f,  false, 85,      false, 9, &SolvarAudioProcessor::sc_hp_freqCh2Parameter },
    { "sc_eq_typeParam",            "SC EQ Type",                 F,    0,       2,        1,      1,     false, 0,       false, 14, &SolvarAudioProcessor::sc_eq_typeParameter },
    { "sc_eq_typeCh2Param",         "SC EQ Type Ch2",             F,    0,       2,        1,      1,     false, 0,       false, 15, &SolvarAudioProcessor::sc_eq_typeCh2Parameter },
    { "sc_peak_choiceParam",        "SC Emphasis",                F,    0,       8,        0.5f,   1,     false, 0,       false, 12, &SolvarAudioProcessor::sc_peak_choiceParameter },
    { "sc_peak_choiceCh2Param",     "SC Emphasis Ch2",            F,    0,       8,        0.5f,   1,     false, 0,       false, 13, &SolvarAudioProcessor::sc_peak_choiceCh2Parameter },
    { "sc_peak_softParam",          "SC Emphasis/Dip Soft",       B,    0,       1,        0,      1,     false, 0,       false, 69, &SolvarAudioProcessor::sc_peak_softParameter },
    { "sc_peak_softCh2Param",       "SC Emphasis/Dip Soft Ch2",   B,    0,       1,        0,      1,     false, 0,       false, 70, &SolvarAudioProcessor::sc_peak_softCh2Parameter },
    { "sc_lp_freqParam",            "SC Lowpass",                 F,    1000,    22050,    1,      0.5f,  false, 22050,   false, 10, &SolvarAudioProcessor::sc_lp_freqParameter },
    { "sc_lp_freqCh2Param",         "SC Lowpass Ch2",             F,    1000,    22050,    1,      0.5f,  false, 22050,   false, 11, &SolvarAudioProcessor::sc_lp_freqCh2Parameter },
    { "thresholdParam",             "Threshold",                  F,    -60,     20,       0.01f,  1,     false, 0,       Short, 0, &SolvarAudioProcessor::thresholdParameter },
    { "thresholdCh2Param",          "Threshold Ch2",              F,    -60,     20,       0.01f,  1,     false, 0,       Short, 1, &SolvarAudioProcessor::thresholdCh2Parameter },
    { "ratioParam",                 "Ratio",                      F,    1,       20,       0.01f,  0.38f, false, 2,       false, 2, &SolvarAudioProcessor::ratioParameter },
    { "ratioCh2Param",              "Ratio Ch2",                  F,    1,       20,       0.01f,  0.38f, false, 2,       false, 3, &SolvarAudioProcessor::ratioCh2Parameter },
    { "attackParam",                "Attack",                     F,    0,       250,      0.01f,  0.305f,false, 25,      false, 4, &SolvarAudioProcessor::attackParameter },
    { "attackCh2Param",             "Attack Ch2",                 F,    0,       250,      0.01f,  0.305f,false, 25,      false, 5, &SolvarAudioProcessor::attackCh2Parameter },
    { "releaseParam",               "Release",                    F,    5,       2500,     0.1f,   0.43f, false, 350,     false, 6, &SolvarAudioProcessor::releaseParameter },
    { "releaseCh2Param",            "Release Ch2",                F,    5,       2500,     0.1f,   0.43f, false, 350,     false, 7, &SolvarAudioProcessor::releaseCh2Parameter },
    { "relCurveParam",              "Release Curve",              F,    -1,      1,        0.01f,  1,     false, 0,       Short, 20, &SolvarAudioProcessor::relCurveParameter },
    { "relCurveCh2Param",           "Release Curve Ch2",          F,    -1,      1,        0.01f,  1,     false, 0,       Short, 21, &SolvarAudioProcessor::relCurveCh2Parameter },
    { "kneeParam",                  "Knee",                       F,    0,       36,       1,      1,     false, 14,      false, 18, &SolvarAudioProcessor::kneeParameter },
    { "kneeCh2Param",               "Knee Ch2",                   F,    0,       36,       1,      1,     false, 14,      false, 19, &SolvarAudioProcessor::kneeCh2Parameter },
    { "nonlinParam",                "Relax",                      F,    0,       0.0666f,  0,      1,     false, 0.02f,   false, 16, &SolvarAudioProcessor::nonlinParameter },
    { "nonlinCh2Param",             "Relax Ch2",                  F,    0,       0.0666f,  0,      1,     false, 0.02f,   false, 17, &SolvarAudioProcessor::nonlinCh2Parameter },
    { "grLimitParam",               "GR Limit",                   F,    0,       30,       0.01f,  1,     false, 30,      Short, 22, &SolvarAudioProcessor::grLimitParameter },
    { "grLimitCh2Param",            "GR Limit Ch2",               F,    0,       30,       0.01f,  1,     false, 30,      Short, 23, &SolvarAudioProcessor::grLimitCh2Parameter },
    { "det_freq1Param",             "Freq 1",                     F,    40,      1000,     1,      0.6f,  false, 150,     false, 34, &SolvarAudioProcessor::det_freq1Parameter },
    { "det_freq2Param",             "Freq 2",                     F,    1000,    12000,    1,      0.7f,  false, 4000,    false, 35, &SolvarAudioProcessor::det_freq2Parameter },
    { "det_avg_lowParam",           "Low RMS Speed",              F,    0.5f,    5000,     0,      0.183f,false, 10,      false, 36, &SolvarAudioProcessor::det_avg_lowParameter },
    { "det_avg_midParam",           "Mid RMS Speed",              F,    0.5f,    5000,     0,      0.183f,false, 10,      false, 37, &SolvarAudioProcessor::det_avg_midParameter },
    { "det_avg_highParam",          "High RMS Speed",             F,    0.5f,    5000,     0,      0.183f,false, 10,      false, 38, &SolvarAudioProcessor::det_avg_highParameter },
    { "det_weight_lowParam",        "Low Weight",                 F,    -24,     12,       0.1f,   1.72f, false, -2,      false, 42, &SolvarAudioProcessor::det_weight_lowParameter },
    { "det_weight_midParam",        "Mid Weight",                 F,    -24,     12,       0.1f,   1.72f, false, 0,       false, 43, &SolvarAudioProcessor::det_weight_midParameter },
    { "det_weight_highParam",       "High Weight",                F,    -24,     12,       0.1f,   1.72f, false, -2,      false, 44, &SolvarAudioProcessor::det_weight_highParameter },
    { "freqDepRatioLowParam",       "Low xRatio",                 F,    0.1f,    10,       0.001f, 0.29f, false, 0.66f,   false, 45, &SolvarAudioProcessor::freqDepRatioLowParameter },
    { "freqDepRatioMidParam",       "Mid xRatio",                 F,    0.1f,    10,       0.001f, 0.29f, false, 1,       false, 46, &SolvarAudioProcessor::freqDepRatioMidParameter },
    { "freqDepRatioHighParam",      "High xRatio",                F,    0.1f,    10,       0.001f, 0.29f, false, 1.33f,   false, 47, &SolvarAudioProcessor::freqDepRatioHighParameter },
    { "env2AttAddParam",            "+2nd Att",                   F,    0,       1000,     1,      0.8f,  false, 375,     false, 64, &SolvarAudioProcessor::env2AttAddParameter },
    { "env2RelAddParam",            "+2nd Rel",                   F,    0,       15000,    1,      0.4f,  false, 1600,    false, 65, &SolvarAudioProcessor::env2RelAddParameter },
    { "envMixParam",                "2nd Env Mix",                F,    -1,      1,        0,      0.5f,  false, -0.7f,   false, 63, &SolvarAudioProcessor::envMixParameter },
    { "sc_env_smooth_freqParam",    "Env Smooth",                 F,    2,       20000,    0,      0.183f,false, 3330,    false, 57, &SolvarAudioProcessor::sc_env_smooth_freqParameter },
    { "useAttModParam",             "Attack Mods",                B,    0,       1,        0,      1,     false, 1,       false, 49, &SolvarAudioProcessor::useAttModParameter },
    { "useRelModParam",             "Release Mods",               B,    0,       1,        0,      1,     false, 1,       false, 50, &SolvarAudioProcessor::useRelModParameter },
    { "xAttQuietRangeParam",        "xAtt Crossover Level",       F,    0.1f,    20,       0.05f,  0.6f,  false, 4,       false, 53, &SolvarAudioProcessor::xAttQuietRangeParameter },
    { "xAttQuietParam",             "Quiet xAtt",                 F,    0.1f,    10,       0.001f, 0.29f, false, 2,       false, 52, &SolvarAudioProcessor::xAttQuietParameter },
    { "xAttLoudParam",              "Loud xAtt",                  F,    0.1f,    10,       0.001f, 0.29f, false, 0.5f,    false, 51, &SolvarAudioProcessor::xAttLoudParameter },
    { "xRelQuietRangeParam",        "xRel Crossover Level",       F,    0.1f,    20,       0.05f,  0.6f,  false, 4,       false, 56, &SolvarAudioProcessor::xRelQuietRangeParameter },
    { "xRelQuietParam",             "Quiet xRel",                 F,    0.1f,    10,       0.001f, 0.29f, false, 2,       false, 55, &SolvarAudioProcessor::xRelQuietParameter },
    { "xRelLoudParam",              "Loud xRel",                  F,    0.1f,    10,       0.001f, 0.29f, false, 0.5f,    false, 54, &SolvarAudioProcessor::xRelLoudParameter },
    { "xTransAttParam",             "Transient Attack Override",  F,    -1,      1,        0,      1.38f, Sym,   0,       false, 61, &SolvarAudioProcessor::xTransAttParameter },
    { "xTransRelParam",             "Transient Release Override", F,    -1,      1,        0,      1.38f, Sym,   0,       false, 62, &SolvarAudioProcessor::xTransRelParameter },
    { "xMemAttParam",               "Memory Effect Attack",       F,    -15,     15,       0,      0.4f,  Sym,   0,       false, 59, &SolvarAudioProcessor::xMemAttParameter },
    { "xMemRelParam",               "Memory Effect Release",      F,    -150,    150,      0,      0.4f,  Sym,   15,      false, 60, &SolvarAudioProcessor::xMemRelParameter },
    { "det_peak_lowParam",          "Peak Level Low",             F,    -12,     12,       0.01f,  1,     false, -3,      false, 39, &SolvarAudioProcessor::det_peak_lowParameter },
    { "det_peak_midParam",          "Peak Level Mid",             F,    -12,     12,       0.01f,  1,     false, -3,      false, 40, &SolvarAudioProcessor::det_peak_midParameter },
    { "det_peak_highParam",         "Peak Level high",            F,    -12,     12,       0.01f,  1,     false, -3,      false, 41, &SolvarAudioProcessor::det_peak_highParameter },
    { "channelLinkAmountParam",     "Channel Link Amount",        F,    0,       1,        0.005f, 1,     Sym,   1,       false, 31, &SolvarAudioProcessor::channelLinkAmountParameter },
    { "gainCh2Param",               "Makeup Gain Ch2",            F,    -20,     20,       0.1f,   0.5f,  Sym,   0,       false, 25, &SolvarAudioProcessor::gainCh2Parameter },
    { "meterZoomParam",             "Zoom Meter",                 F,    0,       2,        1,      1,     false, 1,       false, -1, &SolvarAudioProcessor::meterZoomParameter },
    { "warmParam",                  "Hygge Ch1",                  B,    0,       1,        0,      1,     false, 0,       false, 32, &SolvarAudioProcessor::warmParameter },
    { "warmCh2Param",               "Hygge Ch2",                  B,    0,       1,        0,      1,     false, 0,       false, 33, &SolvarAudioProcessor::warmCh2Parameter },
    { "bypassParam",                "Bypass",                     B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::bypassParameter },
    { "channelLinkBiasParam",       "Channel Link Bias",          F,    0,       1,        0.005f, 1,     Sym,   0.5f,    false, 66, &SolvarAudioProcessor::channelLinkBiasParameter },
    { "channelLinkFilterParam",     "Channel Link Filter",        F,    0,       2,        0.01f,  1,     false, 1,       false, 67, &SolvarAudioProcessor::channelLinkFilterParameter },
    { "channelLinkLimitParam",      "Channel Link Limit",         F,    0,       12,       0.01f,  0.45f, false, 12,      false, 68, &SolvarAudioProcessor::channelLinkLimitParameter },
    { "meterModeParam",             "Meter Mode",                 F,    0,       2,        1,      1,     false, 0,       false, -1, &SolvarAudioProcessor::meterModeParameter },
    { "xMemAltSpeedParam",          "xMem Speed",                 F,    0,       2,        1,      1,     false, 0,       false, 58, &SolvarAudioProcessor::xMemAltSpeedParameter },
    { "xRatioAltSpeedParam",        "xRatio Speed",               F,    0,       6,        1,      1,     false, 0,       false, 48, &SolvarAudioProcessor::xRatioAltSpeedParameter },
    { "showTooltipsParam",          "Show tooltips",              B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::showTooltipsParameter },
    { "showStyleEditorParam",       "Show Style editor",          B,    0,       1,        0,      1,     false, 0,       false, -1, &SolvarAudioProcessor::showStyleEditorParameter },
} };
// clang-format on

const ParameterSpec* findParameterSpec (const juce::String& parameterId)
{
    // Compares the text of the IDs, not their addresses, and case matters: "mixparam" does not
    // find "mixParam". The scan is linear and returns the first match, so IDs have to be unique.
    // The pointer returned refers to the table itself, so it stays valid while the program runs
    // and must not be deleted.
    for (auto& spec : parameterTable)
        if (parameterId == spec.id)
            return &spec;

    // An unknown ID is an ordinary result, not an error, so callers must test for null before
    // using the spec.
    return nullptr;
}

namespace
{
// Makes the JUCE parameter for one row and gives the caller ownership. The tests run in order, so
// a switch row is built as a switch even if its short column were also true. The result is the
// common base type, which lets the layout take bools and floats alike.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    // The 1 is JUCE's version hint, the same for all rows. Audio Unit hosts can order parameters
    // by it, so changing it for a parameter that is already in use may move that parameter in such
    // a host.
    const juce::ParameterID id { spec.id, 1 };

    // The table keeps defaults as floats, so anything other than 0 means on: paramLinkParam has 1
    // and starts on, msModeParam has 0 and starts off.
    if (spec.isSwitch)
        return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue != 0.0f);

    // Start and end still come from the row, so thresholdParam runs from -60 to 20 here like any
    // other float. Only the step and the skew are left to the constructor.
    if (spec.shortConstructor)
        return std::make_unique<juce::AudioParameterFloat> (id, spec.name, spec.start, spec.end, spec.defaultValue);

    // A skew below 1 gives the low end more of the control's travel, and one above 1 favours the
    // high end. For ratioParam, 1 to 20 with skew 0.38, the halfway position gives 0.5 to the
    // power 1/0.38, about 0.161, so the value is 1 + 19 * 0.161, or 4.07 after snapping to 0.01.
    // For det_weight_lowParam, skew 1.72 puts the middle of -24 to 12 at about 0.1. The default is
    // given in the parameter's own units, not as a normalised 0 to 1 value.
    return std::make_unique<juce::AudioParameterFloat> (
        id, spec.name,
        juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew, spec.symmetricSkew),
        spec.defaultValue);
}
} // namespace

// Called from the processor's initialiser list while apvts is being built. That has to come before
// the constructor body, which asks apvts for the raw value of each row's ID.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Each call makes a new set of parameters, so two processor instances share the table but no
    // parameter objects.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The order of adding becomes the index in the processor's getParameters(), which is also the
    // index markForHostReport and reportParametersToHost work with. Moving a row therefore changes
    // that index for it and for the rows it passes. The cached raw pointers are not affected,
    // since they are found by ID.
    for (auto& spec : parameterTable)
        layout.add (makeParameter (spec));

    // The layout owns the new parameters until the value tree takes them over, so it is moved out
    // and cannot be copied.
    return layout;
}
