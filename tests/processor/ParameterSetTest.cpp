/*
 * Compares the processor's parameters with lists typed out here, so a change to an id, name,
 * range, default or order shows up as a failure. One golden text is split into rows and matched by
 * position with what the host sees; the other is matched with the listen order stored in
 * parameterTable. The last test leaves the lists and checks the arithmetic that turns a normalised
 * position from 0 to 1 into a stepped, skewed or continuous value. Both lists are positional, so a
 * new parameter needs its entry at the same index as in the code.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

namespace
{
// The published parameter list, written out independently of the code's table:
// id | display name | kind (b/f) | start | end | interval | skew | symmetric | default
const char* const goldenParameters = R"(
rmsPeakLinkParam|RMS Peak Link|b|||||0|0
msModeParam|MS Mode|b|||||0|0
paramLinkParam|Link Parameters|b|||||0|1
qualityParam|Quality|f|1|3|1|1|0|2
gainParam|Makeup Gain|f|-20|20|0.1|0.5|1|0
mixParam|Mix Ch1|f|-1|1|0.01|1|0|1
mixCh2Param|Mix Ch2|f|-1|1|0.01|1|0|1
soloParam|Solo Ch1|b|||||0|0
soloCh2Param|Solo Ch2|b|||||0|0
sc_hp_freqParam|SC Highpass|f|5|1000|0.1|0.6|0|85
sc_hp_freqCh2Param|SC Highpass Ch2|f|5|1000|0.1|0.6|0|85
sc_eq_typeParam|SC EQ Type|f|0|2|1|1|0|0
sc_eq_typeCh2Param|SC EQ Type Ch2|f|0|2|1|1|0|0
sc_peak_choiceParam|SC Emphasis|f|0|8|0.5|1|0|0
sc_peak_choiceCh2Param|SC Emphasis Ch2|f|0|8|0.5|1|0|0
sc_peak_softParam|SC Emphasis/Dip Soft|b|||||0|0
sc_peak_softCh2Param|SC Emphasis/Dip Soft Ch2|b|||||0|0
sc_lp_freqParam|SC Lowpass|f|1000|22050|1|0.5|0|22050
sc_lp_freqCh2Param|SC Lowpass Ch2|f|1000|22050|1|0.5|0|22050
thresholdParam|Threshold|f|-60|20|0.01|1|0|0
thresholdCh2Param|Threshold Ch2|f|-60|20|0.01|1|0|0
ratioParam|Ratio|f|1|20|0.01|0.38|0|2
ratioCh2Param|Ratio Ch2|f|1|20|0.01|0.38|0|2
attackParam|Attack|f|0|250|0.01|0.305|0|25
attackCh2Param|Attack Ch2|f|0|250|0.01|0.305|0|25
releaseParam|Release|f|5|2500|0.1|0.43|0|350
releaseCh2Param|Release Ch2|f|5|2500|0.1|0.43|0|350
relCurveParam|Release Curve|f|-1|1|0.01|1|0|0
relCurveCh2Param|Release Curve Ch2|f|-1|1|0.01|1|0|0
kneeParam|Knee|f|0|36|1|1|0|14
kneeCh2Param|Knee Ch2|f|0|36|1|1|0|14
nonlinParam|Relax|f|0|0.0666|0|1|0|0.02
nonlinCh2Param|Relax Ch2|f|0|0.0666|0|1|0|0.02
grLimitParam|GR Limit|f|0|30|0.01|1|0|30
grLimitCh2Param|GR Limit Ch2|f|0|30|0.01|1|0|30
det_freq1Param|Freq 1|f|40|1000|1|0.6|0|150
det_freq2Param|Freq 2|f|1000|12000|1|0.7|0|4000
det_avg_lowParam|Low RMS Speed|f|0.5|5000|0|0.183|0|10
det_avg_midParam|Mid RMS Speed|f|0.5|5000|0|0.183|0|10
det_avg_highParam|High RMS Speed|f|0.5|5000|0|0.183|0|10
det_weight_lowParam|Low Weight|f|-24|12|0.1|1.72|0|-2
det_weight_midParam|Mid Weight|f|-24|12|0.1|1.72|0|0
det_weight_highParam|High Weight|f|-24|12|0.1|1.72|0|-2
freqDepRatioLowParam|Low xRatio|f|0.1|10|0.001|0.29|0|0.66
freqDepRatioMidParam|Mid xRatio|f|0.1|10|0.001|0.29|0|1
freqDepRatioHighParam|High xRatio|f|0.1|10|0.001|0.29|0|1.33
env2AttAddParam|+2nd Att|f|0|1000|1|0.8|0|375
env2RelAddParam|+2nd Rel|f|0|15000|1|0.4|0|1600
envMixParam|2nd Env Mix|f|-1|1|0|0.5|0|-0.7
sc_env_smooth_freqParam|Env Smooth|f|2|20000|0|0.183|0|3330
useAttModParam|Attack Mods|b|||||0|1
useRelModParam|Release Mods|b|||||0|1
xAttQuietRangeParam|xAtt Crossover Level|f|0.1|20|0.05|0.6|0|4
xAttQuietParam|Quiet xAtt|f|0.1|10|0.001|0.29|0|2
xAttLoudParam|Loud xAtt|f|0.1|10|0.001|0.29|0|0.5
xRelQuietRangeParam|xRel Crossover Level|f|0.1|20|0.05|0.6|0|4
xRelQuietParam|Quiet xRel|f|0.1|10|0.001|0.29|0|2
xRelLoudParam|Loud xRel|f|0.1|10|0.001|0.29|0|0.5
xTransAttParam|Transient Attack Override|f|-1|1|0|1.38|1|0
xTransRelParam|Transient Release Override|f|-1|1|0|1.38|1|0
xMemAttParam|Memory Effect Attack|f|-15|15|0|0.4|1|0
xMemRelParam|Memory Effect Release|f|-150|150|0|0.4|1|15
det_peak_lowParam|Peak Level Low|f|-12|12|0.01|1|0|-3
det_peak_midParam|Peak Level Mid|f|-12|12|0.01|1|0|-3
det_peak_highParam|Peak Level high|f|-12|12|0.01|1|0|-3
channelLinkAmountParam|Channel Link Amount|f|0|1|0.005|1|1|1
gainCh2Param|Makeup Gain Ch2|f|-20|20|0.1|0.5|1|0
meterZoomParam|Zoom Meter|f|0|2|1|1|0|1
warmParam|Hygge Ch1|b|||||0|0
warmCh2Param|Hygge Ch2|b|||||0|0
bypassParam|Bypass|b|||||0|0
channelLinkBiasParam|Channel Link Bias|f|0|1|0.005|1|1|0.5
channelLinkFilterParam|Channel Link Filter|f|0|2|0.01|1|0|1
channelLinkLimitParam|Channel Link Limit|f|0|12|0.01|0.45|0|12
meterModeParam|Meter Mode|f|0|2|1|1|0|0
xMemAltSpeedParam|xMem Speed|f|0|2|1|1|0|0
xRatioAltSpeedParam|xRatio Speed|f|0|6|1|1|0|0
showTooltipsParam|Show tooltips|b|||||0|0
showStyleEditorParam|Show Style editor|b|||||0|0
)";

// Ids are written without their "Param" ending, which the test adds before comparing. The eight
// parameters that are not listened to are left out: 79 - 8 = 71.
const char* const goldenListenOrder =
    "threshold thresholdCh2 ratio ratioCh2 attack attackCh2 release releaseCh2 sc_hp_freq sc_hp_freqCh2 "
    "sc_lp_freq sc_lp_freqCh2 sc_peak_choice sc_peak_choiceCh2 sc_eq_type sc_eq_typeCh2 nonlin nonlinCh2 "
    "knee kneeCh2 relCurve relCurveCh2 grLimit grLimitCh2 gain gainCh2 mix mixCh2 msMode paramLink quality "
    "channelLinkAmount warm warmCh2 det_freq1 det_freq2 det_avg_low det_avg_mid det_avg_high det_peak_low "
    "det_peak_mid det_peak_high det_weight_low det_weight_mid det_weight_high freqDepRatioLow freqDepRatioMid "
    "freqDepRatioHigh xRatioAltSpeed useAttMod useRelMod xAttLoud xAttQuiet xAttQuietRange xRelLoud xRelQuiet "
    "xRelQuietRange sc_env_smooth_freq xMemAltSpeed xMemAtt xMemRel xTransAtt xTransRel envMix env2AttAdd "
    "env2RelAdd channelLinkBias channelLinkFilter channelLinkLimit sc_peak_soft sc_peak_softCh2";

// Splits the golden text into one string per parameter. The raw string begins and ends with a line
// break, so the blank lines have to go, or row 0 would be empty and every index would be off by
// one.
juce::StringArray goldenRows()
{
    juce::StringArray rows;
    rows.addLines (goldenParameters);
    rows.removeEmptyStrings();
    return rows;
}
} // namespace

// Row i must describe parameter i, because hosts may address parameters by index. Both sizes are
// asserted before the loop, since the row count alone decides how far params is indexed.
TEST (ParameterSet, HostSeesAll79InLayoutOrderWithExactDefinitions)
{
    SolvarAudioProcessor processor;
    const auto& params = processor.getParameters();
    const auto rows = goldenRows();

    ASSERT_EQ (rows.size(), 79);
    ASSERT_EQ (params.size(), 79);

    for (int i = 0; i < rows.size(); ++i)
    {
        juce::StringArray f;
        // Empty fields between bars are kept, so a switch row such as "soloParam|Solo
        // Ch1|b|||||0|0" still yields nine fields: 3 to 6 are empty and the default stays in field
        // 8.
        f.addTokens (rows[i], "|", "");
        ASSERT_EQ (f.size(), 9) << rows[i];
        SCOPED_TRACE (f[0].toStdString());

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), f[0]);
        EXPECT_EQ (ranged->getName (100), f[1]);
        EXPECT_EQ (ranged->getLabel(), juce::String());

        // The default is checked by two routes: the parameter's normalised default converted back
        // to real units, and the live raw value of a processor that nobody has touched. The
        // comparison allows for the rounding of that trip through the skew.
        const auto defaultValue = f[8].getFloatValue();
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (f[0])->load(), defaultValue);

        // Switch rows have no range columns, so they end here, before the float cast and the range
        // checks that would fail for them.
        if (f[2] == "b")
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
            continue;
        }

        auto* floatParam = dynamic_cast<juce::AudioParameterFloat*> (ranged);
        ASSERT_NE (floatParam, nullptr);
        EXPECT_EQ (floatParam->getCategory(), juce::AudioProcessorParameter::genericParameter);
        const auto& range = floatParam->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, f[3].getFloatValue());
        EXPECT_FLOAT_EQ (range.end, f[4].getFloatValue());
        EXPECT_FLOAT_EQ (range.interval, f[5].getFloatValue());
        EXPECT_FLOAT_EQ (range.skew, f[6].getFloatValue());
        EXPECT_EQ (range.symmetricSkew, f[7] == "1");
    }
}

// Rebuilds the listen order from the table by putting each id into the position it claims, then
// compares it with the golden order. Unique positions below the limit, together with a full count,
// mean that no position is left empty.
TEST (ParameterSet, ListensToThe71ParametersInRegistrationOrder)
{
    juce::StringArray expected;
    expected.addTokens (goldenListenOrder, " ", "");
    ASSERT_EQ (expected.size(), numListenedParameters);

    std::vector<juce::String> actual ((size_t) numListenedParameters);
    int listened = 0;
    for (auto& spec : parameterTable)
    {
        // A negative listenOrder marks a parameter that is not listened to.
        if (spec.listenOrder < 0)
            continue;
        // Has to stop the test, because the value is used as a vector index right after it.
        ASSERT_LT (spec.listenOrder, numListenedParameters);
        // A filled place means that two parameters claim the same position; the id printed is the
        // second one.
        EXPECT_TRUE (actual[(size_t) spec.listenOrder].isEmpty()) << spec.id;
        actual[(size_t) spec.listenOrder] = spec.id;
        ++listened;
    }
    EXPECT_EQ (listened, numListenedParameters);

    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[(size_t) i], expected[i] + "Param") << "position " << i;
}

TEST (ParameterSet, SteppedAndSkewedValues)
{
    SolvarAudioProcessor processor;
    auto& apvts = processor.apvts;

    // The set drops duplicates, so its size is the number of distinct values reached. The range 0
    // to 8 in steps of 0.5 gives 8 / 0.5 + 1 = 17, and 1001 evenly spaced positions are dense
    // enough to hit every step.
    juce::SortedSet<float> choices;
    for (int i = 0; i <= 1000; ++i)
        choices.add (apvts.getParameter ("sc_peak_choiceParam")->convertFrom0to1 ((float) i / 1000.0f));
    EXPECT_EQ (choices.size(), 17);

    struct Case { const char* id; float normalised; float expected; };
    // Quality runs from 1 to 3 in whole steps: 0.3 gives 1 + 2 * 0.3 = 1.6, which snaps to 2,
    // while 0.2 gives 1.4 and snaps to 1. The gain's skew is symmetric, so the middle position
    // stays at the centre of -20 to 20. For the ratio, 0.5^(1/0.38) is about 0.161, so 1 + 19 *
    // 0.161 is about 4.066 and snaps to 4.07.
    const Case cases[] = {
        { "qualityParam", 0.3f, 2.0f },
        { "qualityParam", 0.2f, 1.0f },
        { "qualityParam", 0.9f, 3.0f },
        { "xRatioAltSpeedParam", 0.5f, 3.0f },
        { "gainParam", 0.5f, 0.0f },
        { "ratioParam", 0.5f, 4.07f }, // 1 + 19 * 0.5^(1/0.38), snapped to 0.01
    };
    for (auto& c : cases)
        EXPECT_NEAR (apvts.getParameter (c.id)->convertFrom0to1 (c.normalised), c.expected, 1e-4f) << c.id;

    // Continuous parameters keep values between any steps.
    for (auto* id : { "nonlinParam", "envMixParam", "det_avg_lowParam", "sc_env_smooth_freqParam",
                      "xTransAttParam", "xMemRelParam" })
    {
        auto* p = apvts.getParameter (id);
        // These parameters have an interval of 0 in the golden table. Two positions only 0.0001
        // apart must give different values; a step size added by mistake could merge them.
        const auto v1 = p->convertFrom0to1 (0.6f), v2 = p->convertFrom0to1 (0.6001f);
        EXPECT_NE (v1, v2) << id;
    }
}
