/*
 * Checks both directions between a knob's value and its text, with a real processor behind the
 * knob. Tables pair a knob class and a parameter with values and texts; the loops build the knob
 * from its factory, attach it with BoundKnob and set the parameter, so the value that is formatted
 * has passed through the parameter's normalised float. In the typing tests the text goes through
 * getValueFromText and setValue, and the result is read from the parameter. Text without a usable
 * number gives back the current value, so a known start value is set before each row.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

#include <functional>
#include <optional>

using namespace control_tests;
using testing_support::setParameterValue;

namespace
{
using KnobFactory = std::function<std::unique_ptr<TextEntrySlider>()>;

// Returns a factory instead of a knob: a vector filled from a list copies its rows, which a
// unique_ptr would not allow, and each BoundKnob needs a new knob to own.
template <typename KnobClass>
KnobFactory make()
{
    return [] { return std::make_unique<KnobClass>(); };
}

struct TextCase
{
    const char* name;
    KnobFactory factory;
    const char* parameterId;
    const char* suffix;
    float parameterValue;
    const char* expectedText;
};

// The dynamic knob shows four digits: 2.500, 10.50, 160.0, 1500. It picks the decimals by the
// rounded value, so 99.999 reads 100.0 and not 100.00. On relCurveParam the percent knob maps -1
// to 1 onto 0 to 100 %. The mix knob does the same and adds the dry and wet levels: 0.5 is 75 %
// wet, so dry is 20 log10 (0.25) = -12.0 dB and wet is 20 log10 (0.75) = -2.5 dB. A share of zero
// reads Off.
std::vector<TextCase> textCases()
{
    // The fast/slow knob spreads 30 dB over each side: -0.5 reads Fast -15.00 dB, 0.006 reads Slow
    // -0.18 dB, and at 0.005 it is still Off. The link filter shows values below 1 as they are and
    // mirrors those above, so 1.5 reads High 2 - 1.5 = 0.50. Off at an end depends on the value,
    // not on the rounded text: 29.99 reads 30.0 dB, 30 reads Off. Plus/minus shows a share of the
    // parameter's own range, so 7.5 is 50 % on xMemAttParam but 15 is 10 % on xMemRelParam.
    return {
        { "dynamic 2.5", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 2.5f, "2.500 Hz" },
        { "dynamic 9.999", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 9.999f, "9.999 Hz" },
        { "dynamic 10.5", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 10.5f, "10.50 Hz" },
        // The skewed range stores 10 as 9.999999: it still reads like 10.5.
        { "dynamic 10", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 10.0f, "10.00 Hz" },
        { "dynamic 55", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 55.0f, "55.00 Hz" },
        { "dynamic 160", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 160.0f, "160.0 Hz" },
        { "dynamic 1500", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 1500.0f, "1500 Hz" },
        // As above: 1000 comes back as 999.99994 and reads like 1500.
        { "dynamic 1000", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 1000.0f, "1000 Hz" },
        { "dynamic 99.999", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 99.999f, "100.0 Hz" },
        { "dynamic 1234.6", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 1234.6f, "1235 Hz" },
        { "percent centre", make<PercentSlider>(), "relCurveParam", "", 0.0f, "50.0 %" },
        { "percent min", make<PercentSlider>(), "relCurveParam", "", -1.0f, "0.0 %" },
        { "percent relax", make<PercentSlider>(), "nonlinParam", "", 0.02f, "30.0 %" },
        { "reverse percent", make<ReversePercentSlider>(), "channelLinkAmountParam", "", 1.0f, "100.0 %" },
        { "mix centre", make<PercentSliderWithDecibels>(), "mixParam", "", 0.0f, "50.0 %  \n-6.0 dB /-6.0 dB" },
        { "mix wet", make<PercentSliderWithDecibels>(), "mixParam", "", 1.0f, "100.0 %  \nOff /0.0 dB" },
        { "mix dry", make<PercentSliderWithDecibels>(), "mixParam", "", -1.0f, "0.0 %  \n0.0 dB /Off" },
        { "mix 0.5", make<PercentSliderWithDecibels>(), "mixParam", "", 0.5f, "75.0 %  \n-12.0 dB /-2.5 dB" },
        { "fast", make<FastSlowPercentSlider>(), "xTransAttParam", "", -0.5f, "Fast -15.00 dB" },
        { "slow", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.5f, "Slow -15.00 dB" },
        { "fast/slow off", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.004f, "Off" },
        { "fast/slow at threshold", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.005f, "Off" },
        { "fast/slow above threshold", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.006f, "Slow -0.18 dB" },
        { "plus/minus negative", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", -7.5f, "-50.00 %" },
        { "plus/minus positive", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", 7.5f, "50.00 %" },
        { "plus/minus zero", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", 0.0f, "0.00 %" },
        { "plus/minus release", make<PlusMinusPercentSlider>(), "xMemRelParam", " %", 15.0f, "10.00 %" },
        { "gr limit off", make<OffAtMaxdBSlider>(), "grLimitParam", "", 30.0f, "Off" },
        { "gr limit 12.34", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.34f, "12.3 dB" },
        { "gr limit 29.99", make<OffAtMaxdBSlider>(), "grLimitParam", "", 29.99f, "30.0 dB" },
        { "link limit off", make<OffAtMaxdBFineSlider>(), "channelLinkLimitParam", "", 12.0f, "Off" },
        { "link limit 11.99", make<OffAtMaxdBFineSlider>(), "channelLinkLimitParam", "", 11.99f, "11.99 dB" },
        { "peak off", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", -12.0f, "Off" },
        { "peak -11.99", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", -11.99f, "-11.99 dB" },
        { "peak -3", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", -3.0f, "-3.00 dB" },
        { "highpass off", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", 5.0f, "Off" },
        { "highpass 5.1", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", 5.1f, "5.10 Hz" },
        { "highpass 85", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", 85.0f, "85.00 Hz" },
        { "lowpass off", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", 22050.0f, "Off" },
        { "lowpass 22049", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", 22049.0f, "22049 Hz" },
        { "lowpass 1000", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", 1000.0f, "1000 Hz" },
        { "link filter low", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 0.7f, "Low 0.70 x" },
        { "link filter high", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 1.5f, "High 0.50 x" },
        { "link filter off", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 1.0f, "Off" },
        // Through the parameter's normalised float, 0.99 comes back just below
        // the single-precision threshold and 1.01 not above its own.
        { "link filter 0.99", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 0.99f, "Low 0.99 x" },
        { "link filter 0.98", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 0.98f, "Low 0.98 x" },
        { "link filter 1.01", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 1.01f, "Off" },
        { "link filter 1.02", make<chLinkFilterSlider>(), "channelLinkFilterParam", "", 1.02f, "High 0.98 x" },
    };
}
} // namespace

TEST (KnobText, ValueToTextThroughAttachedParameters)
{
    SolvarAudioProcessor processor;

    for (auto& c : textCases())
    {
        SCOPED_TRACE (c.name);
        BoundKnob bound (c.factory(), processor, c.parameterId, c.suffix, 0.0);
        setParameterValue (processor.apvts, c.parameterId, c.parameterValue);
        EXPECT_EQ (bound.knob->getTextFromValue (bound.knob->getValue()), juce::String (c.expectedText));
    }
}

TEST (KnobText, RmsPeakBiasUsesTheLinkAmount)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<RmsPeakBiasSlider>(), processor, "channelLinkBiasParam", "", 0.5);
    auto& knob = static_cast<RmsPeakBiasSlider&> (*bound.knob);

    struct Case { float link; float value; const char* text; };
    // The link amount is the base of both shares, and the bias lifts one of them towards 100 %:
    // RMS below 0.5, peak above. With link 0.5 and bias 0.25, RMS is 0.5 + (1 - 0.5) * (1 - 2 *
    // 0.25) = 0.75 and peak stays at 0.5. With link 1 nothing is left to lift, and the centre
    // reads Off.
    const Case cases[] = {
        { 0.5f, 0.25f, "RMS: 75.0 %  Peak: 50.0 %" },
        { 0.5f, 0.75f, "RMS: 50.0 %  Peak: 75.0 %" },
        { 0.5f, 0.5f, "Off" },
        { 0.5f, 0.0f, "RMS: 100.0 %  Peak: 50.0 %" },
        { 0.5f, 1.0f, "RMS: 50.0 %  Peak: 100.0 %" },
        { 0.0f, 0.25f, "RMS: 50.0 %  Peak: 0.0 %" },
        { 1.0f, 0.25f, "RMS: 100.0 %  Peak: 100.0 %" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The text depends on this field, which nothing else in the test sets, so it has to be in
        // place before the text is asked for.
        knob.linkAmount = c.link;
        setParameterValue (processor.apvts, "channelLinkBiasParam", c.value);
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), juce::String (c.text));
    }
}

TEST (KnobText, MixShowsOnlyThePercentageWhileTyping)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<PercentSliderWithDecibels>(), processor, "mixParam", "", 1.0);
    setParameterValue (processor.apvts, "mixParam", 0.0f);
    // Giving the knob a visible text box is enough to make it format for typing; no double click
    // is needed. The box then gets the percentage without the line of levels, so it holds one
    // number to edit.
    bound.knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 22);
    EXPECT_EQ (bound.knob->getTextFromValue (0.0), "50.0 %");
}

namespace
{
struct TypedCase
{
    const char* name;
    KnobFactory factory;
    const char* parameterId;
    const char* suffix;
    float startValue;
    // Not owned. The text must outlive the table, which holds for literals and for the static
    // string in typedCases.
    const char* typed;
    float expectedValue;
};

std::vector<TypedCase> typedCases()
{
    const auto nines = juce::String::repeatedString ("9", 400);
    // Static, because the rows keep pointers from c_str() after this function returns. 400 nines
    // are more than a double can hold, about 1.8e308, so a knob must refuse the text.
    static std::string hugeNumber = nines.toStdString();

    // A number outside the range is held to it, so 250 % becomes 1.0, while one too large for a
    // double keeps the start value. On the fast/slow knob the word decides the side, whatever the
    // sign after it: Slow -15.00 dB gives 0.5. Without a word the sign decides. The text 2e reads
    // as 2 since no digits follow the e, while "-" and "-." hold no digit and change nothing.
    return {
        { "percent +25", make<PercentSlider>(), "relCurveParam", "", 0.0f, "+25", -0.5f },
        { "percent with sign", make<PercentSlider>(), "relCurveParam", "", 0.0f, "75 %", 0.5f },
        { "percent too big", make<PercentSlider>(), "relCurveParam", "", 0.0f, "250", 1.0f },
        { "percent huge", make<PercentSlider>(), "relCurveParam", "", 0.3f, hugeNumber.c_str(), 0.3f },
        { "reverse percent", make<ReversePercentSlider>(), "channelLinkAmountParam", "", 1.0f, "25", 0.25f },
        { "mix 25", make<PercentSliderWithDecibels>(), "mixParam", "", 1.0f, "25", -0.5f },
        { "fast typed -15", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "-15", -0.5f },
        { "slow typed 15", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "15", 0.5f },
        { "slow own text", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "Slow -15.00 dB", 0.5f },
        { "fast own text", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "Fast -15.00 dB", -0.5f },
        { "fast lower case", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "fast -10 db", -1.0f / 3.0f },
        { "slow capitals", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.0f, "SLOW -6 DB", 0.2f },
        { "fast without a number", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.5f, "Fast", 0.5f },
        { "plus/minus -50", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", 0.0f, "-50", -7.5f },
        { "plus/minus 50 %", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", 0.0f, "50 %", 7.5f },
        { "gr limit 20", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.0f, "20", 20.0f },
        { "gr limit huge", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.0f, hugeNumber.c_str(), 12.0f },
        { "gr limit exponent", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.0f, "1.5e1 dB", 15.0f },
        { "gr limit bare e", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.0f, "2e", 2.0f },
        { "peak -6 dB", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", -3.0f, "-6 dB", -6.0f },
        { "highpass 200 Hz", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", 85.0f, "200 Hz", 200.0f },
        { "lowpass 5000", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", 22050.0f, "5000", 5000.0f },
        { "threshold", make<TextEntrySlider>(), "thresholdParam", " dB", 0.0f, "-12.5 dB", -12.5f },
        { "threshold inf", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, "inf", -10.0f },
        { "threshold huge", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, hugeNumber.c_str(), -10.0f },
        { "threshold minus only", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, "-", -10.0f },
        { "threshold point only", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, "-.", -10.0f },
        { "threshold leading point", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, "-.5", -0.5f },
        { "rms speed", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 10.0f, "100 Hz", 100.0f },
    };
}
} // namespace

TEST (KnobText, TypedTextSetsTheParameter)
{
    SolvarAudioProcessor processor;

    for (auto& c : typedCases())
    {
        SCOPED_TRACE (c.name);
        BoundKnob bound (c.factory(), processor, c.parameterId, c.suffix, 0.0);
        setParameterValue (processor.apvts, c.parameterId, c.startValue);

        // Sent synchronously, so the attachment has passed the value to the parameter before the
        // next line reads it, and no messages need to run.
        bound.knob->setValue (bound.knob->getValueFromText (c.typed), juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (processor, c.parameterId), c.expectedValue, 1.0e-4);
    }
}

// The texts every knob must read alike, over one knob of each family that
// takes typed values: no number keeps the value, a comma is a decimal point,
// a number too big or too small to hold is refused, "Off" in any letter case
// is the off end where the knob has one and keeps the value where it has
// none, and a unit typed in lower case reads like the knob's own.
TEST (KnobText, TypedTextOnEveryKnobFamily)
{
    SolvarAudioProcessor processor;

    struct Family
    {
        const char* name;
        KnobFactory factory;
        const char* parameterId;
        const char* suffix;
        float startValue;
        // Empty for a knob without an off end. For the fast/slow knob the off value is 0, in the
        // middle of its range.
        std::optional<float> offEnd;
        const char* commaText;     // a value with a comma decimal separator
        float commaValue;
        const char* lowerCaseText; // the unit or mode word in lower case
        float lowerCaseValue;
    };

    // The comma rows in numbers: 62,5 % of -1 to 1 is 2 * 0.625 - 1 = 0.25, 0,5 % on the mix knob
    // is -0.99, slow -7,5 dB is 7.5 / 30 = 0.25, and -12,4 % of 15 is -1.86. A comma does not
    // separate thousands, so 1000,5 is 1000.5.
    const Family families[] = {
        { "threshold", make<TextEntrySlider>(), "thresholdParam", " dB", -10.0f, {}, "-12,5", -12.5f, "-20 db", -20.0f },
        { "attack", make<TextEntrySlider>(), "attackParam", " ms", 30.0f, {}, "12,5", 12.5f, "40 MS", 40.0f },
        { "ratio", make<TextEntrySlider>(), "ratioParam", ":1", 4.0f, {}, "2,5", 2.5f, "3:1", 3.0f },
        { "rms speed", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", 10.0f, {}, "20,5", 20.5f, "30 hz", 30.0f },
        { "percent", make<PercentSlider>(), "relCurveParam", "", 0.0f, {}, "62,5", 0.25f, "75 %", 0.5f },
        { "reverse percent", make<ReversePercentSlider>(), "channelLinkAmountParam", "", 1.0f, {}, "50,75", 0.5075f, "25 %", 0.25f },
        { "mix", make<PercentSliderWithDecibels>(), "mixParam", "", 0.5f, {}, "0,5", -0.99f, "25 %", -0.5f },
        { "fast/slow", make<FastSlowPercentSlider>(), "xTransAttParam", "", 0.5f, 0.0f, "slow -7,5 dB", 0.25f, "fast -15 db", -0.5f },
        { "plus/minus", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", 5.0f, {}, "-12,4", -1.86f, "50 %", 7.5f },
        { "gr limit", make<OffAtMaxdBSlider>(), "grLimitParam", "", 12.0f, 30.0f, "0,5", 0.5f, "20 db", 20.0f },
        { "link limit", make<OffAtMaxdBFineSlider>(), "channelLinkLimitParam", "", 6.0f, 12.0f, "2,25", 2.25f, "3 DB", 3.0f },
        { "peak level", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", -3.0f, -12.0f, "-6,5", -6.5f, "-6 db", -6.0f },
        { "high-pass", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", 85.0f, 5.0f, "100,5", 100.5f, "200 hz", 200.0f },
        { "low-pass", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", 5000.0f, 22050.0f, "1000,5", 1000.5f, "2000 HZ", 2000.0f },
    };

    for (auto& family : families)
    {
        BoundKnob bound (family.factory(), processor, family.parameterId, family.suffix, 0.0);
        // The parameter may hold the start value rounded to the steps of its range, so the
        // expectation for refused text is rounded the same way.
        const auto startValue = (float) processor.apvts.getParameterRange (family.parameterId).snapToLegalValue (family.startValue);
        const auto offValue = family.offEnd.value_or (startValue);

        // The exponent 4294967297 is 2 to the power 32, plus 1. Cut to 32 bits it would be 1, and
        // the text would read as 10 instead of being refused. The exponent in 1e999 fits an int,
        // so that row tests the overflow of the double alone.
        const std::pair<juce::String, float> rows[] = {
            { "", startValue }, { "   ", startValue }, { "abc", startValue }, { "dB", startValue },
            { "nan", startValue }, { "-nan", startValue }, { "1e999", startValue }, { "-1e999", startValue },
            // Exponents past the range of an int: no wrapping round to a small one.
            { "1e4294967297", startValue }, { "-1e4294967297", startValue }, { "1e-4294967297", startValue },
            { "Off", offValue }, { "off", offValue }, { " OFF ", offValue },
            { family.commaText, family.commaValue }, { family.lowerCaseText, family.lowerCaseValue },
        };

        for (auto& [typed, expected] : rows)
        {
            SCOPED_TRACE (juce::String (family.name) + " typed \"" + typed + "\"");
            // The rows share one knob, so the value left by the last text is replaced first.
            // Otherwise a refused text would keep that value and not the expected start value.
            setParameterValue (processor.apvts, family.parameterId, family.startValue);
            bound.knob->setValue (bound.knob->getValueFromText (typed), juce::sendNotificationSync);
            const auto snapped = processor.apvts.getParameterRange (family.parameterId).snapToLegalValue (expected);
            EXPECT_NEAR (parameterValue (processor, family.parameterId), snapped, 1.0e-4);
        }
    }
}

TEST (KnobText, OwnTextsReadBackToTheirValues)
{
    SolvarAudioProcessor processor;

    struct Case { const char* name; KnobFactory factory; const char* id; const char* suffix;
                  std::vector<float> values; double tolerance; };
    // Where a text rounds, the tolerance covers at least half of the last digit shown, in
    // parameter units. One decimal of dB needs 0.05. One decimal of a percentage over a range of 2
    // needs 0.0005 * 2 = 0.001. Two decimals on the 30 dB knob need 0.005 / 30, just under 0.0002.
    // The dynamic knob shows 4321 without decimals and so needs 0.5.
    const Case cases[] = {
        { "threshold", make<TextEntrySlider>(), "thresholdParam", " dB", { -60.0f, -12.34f, 0.0f, 20.0f }, 1.0e-4 },
        { "dynamic", make<DynamicDecimalSlider>(), "det_avg_lowParam", " Hz", { 0.5f, 9.876f, 55.55f, 432.1f, 4321.0f }, 0.5 },
        { "percent", make<PercentSlider>(), "relCurveParam", "", { -1.0f, -0.37f, 0.0f, 0.51f, 1.0f }, 0.001 },
        { "reverse", make<ReversePercentSlider>(), "channelLinkAmountParam", "", { 0.0f, 0.335f, 1.0f }, 0.0011 },
        { "fast/slow", make<FastSlowPercentSlider>(), "xTransAttParam", "", { -1.0f, -0.5f, 0.0f, 0.25f, 1.0f }, 0.0002 },
        { "plus/minus", make<PlusMinusPercentSlider>(), "xMemAttParam", " %", { -15.0f, -7.5f, 0.0f, 3.3f, 15.0f }, 0.001 },
        { "gr limit", make<OffAtMaxdBSlider>(), "grLimitParam", "", { 0.0f, 12.3f, 29.9f, 30.0f }, 0.05 },
        { "link limit", make<OffAtMaxdBFineSlider>(), "channelLinkLimitParam", "", { 0.0f, 5.55f, 12.0f }, 0.005 },
        { "peak", make<OffAtMindBSlider>(), "det_peak_lowParam", " dB", { -12.0f, -3.0f, 7.77f }, 0.005 },
        { "highpass", make<OffAtMinHzSlider>(), "sc_hp_freqParam", " Hz", { 5.0f, 85.0f, 999.9f }, 0.005 },
        { "lowpass", make<OffAtMaxHzSlider>(), "sc_lp_freqParam", " Hz", { 1000.0f, 4321.0f, 22050.0f }, 0.5 },
    };

    for (auto& c : cases)
    {
        BoundKnob bound (c.factory(), processor, c.id, c.suffix, 0.0);

        for (auto v : c.values)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (v));
            setParameterValue (processor.apvts, c.id, v);
            // Read from the knob rather than taken from the table, so the small change made by the
            // parameter's normalised float does not count against the text.
            const auto value = bound.knob->getValue();
            const auto text = bound.knob->getTextFromValue (value);
            EXPECT_NEAR (bound.knob->getValueFromText (text), value, c.tolerance) << text;
        }
    }
}
