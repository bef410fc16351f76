/*
 * Checks that controls and parameters are tied together one to one and that the controls are set
 * up as the tables here say. The binding tests walk getParameterControls: nonDefaultValue picks a
 * target that differs from the default, moveControl or the parameter itself applies it, and
 * shownValue reads the control back in the parameter's units. The remaining tests compare the
 * look, suffix, reset value, tooltip and mouse behaviour of the controls with fixed expectations.
 * A value stored before the editor opens tests attaching, one sent afterwards tests updates.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <typeinfo>

using namespace editor_testing;

namespace
{
// A legal value away from the default: 30 % (or 70 %) of the normalised range.
float nonDefaultValue (juce::RangedAudioParameter& p)
{
    // Converted to the parameter's own units, because the candidates below are compared after
    // their conversion too.
    const auto defaultValue = p.convertFrom0to1 (p.getDefaultValue());

    // Tries the proportions in order and takes the first that lands away from the default. For a
    // switch that snaps to 0 or 1, 0.3 gives 0 and 0.7 gives 1, so one of the two differs whatever
    // the default is. The ends of the range are the last resort.
    for (auto proportion : { 0.3f, 0.7f, 1.0f, 0.0f })
    {
        const auto v = p.convertFrom0to1 (proportion);

        if (std::abs (v - defaultValue) > 1e-4f)
            return v;
    }

    // Reached only when none of the four candidates differs by more than 1e-4; a caller then gets
    // the default back.
    return defaultValue;
}

// The value a control shows, in the parameter's own units.
double shownValue (juce::Component& control)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return slider->getValue();

    if (auto* button = dynamic_cast<juce::Button*> (&control))
        return button->getToggleState() ? 1.0 : 0.0;

    // A combo box reports its item id and not its index, so the ids have to match the parameter's
    // values for the comparisons to hold.
    if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        return box->getSelectedId();

    // Records a failure but still returns a number, so the loop that called this goes on to the
    // other controls.
    ADD_FAILURE() << "unexpected control type";
    return 0.0;
}

// Moves a control the way a gesture would, to a value in the parameter's units.
void moveControl (juce::Component& control, float value)
{
    // Sent synchronously, so the listeners have run and the parameter has its new value when this
    // returns. A caller can read it back without pumping messages.
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        slider->setValue (value, juce::sendNotificationSync);
    else if (auto* button = dynamic_cast<juce::Button*> (&control))
        button->setToggleState (value != 0.0f, juce::sendNotification);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&control))
        box->setSelectedId ((int) value, juce::sendNotificationSync);
}

TEST (EditorBinding, EveryParameterHasExactlyOneControl)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    // Two sets, because two things must be unique: no parameter may appear twice, and no control
    // may serve two parameters.
    std::set<juce::String> ids;
    std::set<juce::Component*> controls;

    for (auto& entry : editor->getParameterControls())
    {
        EXPECT_NE (findParameterSpec (entry.parameterId), nullptr) << entry.parameterId;
        // insert reports false for an entry that is already there, so a duplicate fails right here
        // with its id.
        EXPECT_TRUE (ids.insert (entry.parameterId).second) << entry.parameterId;
        EXPECT_TRUE (controls.insert (entry.control).second) << entry.parameterId;
        EXPECT_EQ (entry.control->getParentComponent(), editor.get()) << entry.parameterId;
    }

    // Known ids without repeats, and as many as there are parameters, together mean that none
    // lacks a control.
    EXPECT_EQ (ids.size(), (size_t) numParameters);
}

TEST (EditorBinding, StoredValuesShowInTheirControlsAndChangeNothing)
{
    SolvarAudioProcessor processor;

    // The parameters are moved before the editor exists, so the controls have to pick up the
    // values while they attach.
    for (auto& spec : parameterTable)
    {
        auto* p = processor.apvts.getParameter (spec.id);
        p->setValueNotifyingHost (p->convertTo0to1 (nonDefaultValue (*p)));
    }

    // Read back from the processor and not taken from the targets, because the trip through the 0
    // to 1 range may round them slightly.
    const auto stored = parameterValues (processor);
    OpenEditor editor (processor);
    // Gives delayed updates time to arrive, so that a control writing its own rounded value back
    // late would still be noticed.
    testing_support::pumpMessages (50);

    // Compared exactly: opening the editor must not shift a stored value even by a rounding step.
    EXPECT_EQ (parameterValues (processor), stored);

    for (auto& entry : editor->getParameterControls())
        EXPECT_NEAR (shownValue (*entry.control), stored.at (entry.parameterId), 1e-3) << entry.parameterId;
}

TEST (EditorBinding, HostChangesReachTheirControls)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    for (auto& entry : editor->getParameterControls())
    {
        auto* p = processor.apvts.getParameter (entry.parameterId);
        const auto value = nonDefaultValue (*p);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        // Checked without pumping messages, so the control has to follow within the call that
        // changed the parameter.
        EXPECT_NEAR (shownValue (*entry.control), value, 1e-3) << entry.parameterId;
    }
}

TEST (EditorBinding, EachControlMovesExactlyItsParameter)
{
    SolvarAudioProcessor processor;
    // Unlinked channels, so no switch mirrors to its twin.
    set (processor, "paramLinkParam", 0.0f);
    OpenEditor editor (processor);
    // Taken with the editor open and the channels unlinked; each round below starts from these
    // values and returns to them.
    const auto baseline = parameterValues (processor);

    for (auto& entry : editor->getParameterControls())
    {
        auto* p = processor.apvts.getParameter (entry.parameterId);
        // The target must differ from the current value, or the move would prove nothing.
        // paramLinkParam sits at 0 here, so if 0 is also its nonDefaultValue, the target becomes
        // its default instead.
        const auto target = nonDefaultValue (*p) != baseline.at (entry.parameterId)
                                ? nonDefaultValue (*p)
                                : p->convertFrom0to1 (p->getDefaultValue());

        moveControl (*entry.control, target);
        // The whole set of parameters is read again, so a control that also moves a parameter it
        // does not own is caught, not only one that misses its own.
        const auto after = parameterValues (processor);

        for (auto& [id, value] : after)
        {
            if (id == entry.parameterId)
                EXPECT_NEAR (value, target, 1e-3) << "moving the control of " << entry.parameterId;
            else
                EXPECT_EQ (value, baseline.at (id)) << "moving the control of " << entry.parameterId << " changed " << id;
        }

        // Puts the parameter back before the next control is tried; otherwise its change would
        // count as a side effect in every later round.
        p->setValueNotifyingHost (p->convertTo0to1 (baseline.at (entry.parameterId)));
    }
}

//==============================================================================
struct KnobRow
{
    // The expected setup of one value knob. A null suffix stands for no text after the value, and
    // lookAndFeel is a class name that lookAndFeelType turns into a type.
    const char* parameterId;
    const char* suffix;
    // Compared exactly with the knob's double. Rows such as 0.02f and -0.7f are therefore written
    // as floats: 0.02f widened to double is not the same number as 0.02.
    double resetValue;
    const char* lookAndFeel;
};

// Maps the names used in the table to type information, so the rows can stay plain text. An
// unknown name makes at throw, which fails the test instead of skipping the check.
const std::type_info& lookAndFeelType (const juce::String& name)
{
    static const std::map<juce::String, const std::type_info*> types {
        { "LookAndFeelBigKnob", &typeid (LookAndFeelBigKnob) },
        { "LookAndFeelSmallKnob", &typeid (LookAndFeelSmallKnob) },
        { "LookAndFeelSmallDarkKnob", &typeid (LookAndFeelSmallDarkKnob) },
        { "LookAndFeelModKnob", &typeid (LookAndFeelModKnob) },
        { "LookAndFeelPercentDecibelsSlider", &typeid (LookAndFeelPercentDecibelsSlider) },
        { "LookAndFeelRmsPeakBiasSlider", &typeid (LookAndFeelRmsPeakBiasSlider) },
    };
    return *types.at (name);
}

TEST (EditorBinding, ValueKnobsHaveTheirLookSuffixResetValueAndNoDoubleClickReset)
{
    // clang-format off
    const KnobRow rows[] = {
        { "gainParam", " dB", 0, "LookAndFeelSmallKnob" },
        { "gainCh2Param", " dB", 0, "LookAndFeelSmallKnob" },
        { "mixParam", nullptr, 1, "LookAndFeelPercentDecibelsSlider" },
        { "mixCh2Param", nullptr, 1, "LookAndFeelPercentDecibelsSlider" },
        { "thresholdParam", " dB", 0, "LookAndFeelBigKnob" },
        { "thresholdCh2Param", " dB", 0, "LookAndFeelBigKnob" },
        { "sc_hp_freqParam", " Hz", 85, "LookAndFeelSmallKnob" },
        { "sc_hp_freqCh2Param", " Hz", 85, "LookAndFeelSmallKnob" },
        { "sc_peak_choiceParam", nullptr, 0, "LookAndFeelSmallKnob" },
        { "sc_peak_choiceCh2Param", nullptr, 0, "LookAndFeelSmallKnob" },
        { "ratioParam", ":1", 2, "LookAndFeelBigKnob" },
        { "ratioCh2Param", ":1", 2, "LookAndFeelBigKnob" },
        { "attackParam", " ms", 25, "LookAndFeelBigKnob" },
        { "attackCh2Param", " ms", 25, "LookAndFeelBigKnob" },
        { "releaseParam", " ms", 350, "LookAndFeelBigKnob" },
        { "releaseCh2Param", " ms", 350, "LookAndFeelBigKnob" },
        { "relCurveParam", nullptr, 0, "LookAndFeelSmallKnob" },
        { "relCurveCh2Param", nullptr, 0, "LookAndFeelSmallKnob" },
        { "kneeParam", " dB", 14, "LookAndFeelSmallKnob" },
        { "kneeCh2Param", " dB", 14, "LookAndFeelSmallKnob" },
        { "nonlinParam", nullptr, 0.02f, "LookAndFeelSmallKnob" },
        { "nonlinCh2Param", nullptr, 0.02f, "LookAndFeelSmallKnob" },
        { "grLimitParam", nullptr, 30, "LookAndFeelSmallKnob" },
        { "grLimitCh2Param", nullptr, 30, "LookAndFeelSmallKnob" },
        { "det_freq1Param", " Hz", 200, "LookAndFeelModKnob" },
        { "det_freq2Param", " Hz", 4000, "LookAndFeelModKnob" },
        { "det_avg_lowParam", " Hz", 10, "LookAndFeelModKnob" },
        { "det_avg_midParam", " Hz", 10, "LookAndFeelModKnob" },
        { "det_avg_highParam", " Hz", 10, "LookAndFeelModKnob" },
        { "det_weight_lowParam", " dB", 0, "LookAndFeelModKnob" },
        { "det_weight_midParam", " dB", 0, "LookAndFeelModKnob" },
        { "det_weight_highParam", " dB", 0, "LookAndFeelModKnob" },
        { "freqDepRatioLowParam", " x", 1, "LookAndFeelModKnob" },
        { "freqDepRatioMidParam", " x", 1, "LookAndFeelModKnob" },
        { "freqDepRatioHighParam", " x", 1, "LookAndFeelModKnob" },
        { "env2AttAddParam", " ms", 375, "LookAndFeelModKnob" },
        { "env2RelAddParam", " ms", 1600, "LookAndFeelModKnob" },
        { "envMixParam", nullptr, -0.7f, "LookAndFeelModKnob" },
        { "sc_env_smooth_freqParam", " Hz", 3330, "LookAndFeelModKnob" },
        { "xRelQuietRangeParam", " dB", 4, "LookAndFeelModKnob" },
        { "xRelQuietParam", " x", 1, "LookAndFeelModKnob" },
        { "xRelLoudParam", " x", 1, "LookAndFeelModKnob" },
        { "xAttQuietRangeParam", " dB", 4, "LookAndFeelModKnob" },
        { "xAttQuietParam", " x", 1, "LookAndFeelModKnob" },
        { "xAttLoudParam", " x", 1, "LookAndFeelModKnob" },
        { "xTransAttParam", nullptr, 0, "LookAndFeelModKnob" },
        { "xTransRelParam", nullptr, 0, "LookAndFeelModKnob" },
        { "xMemAttParam", " %", 0, "LookAndFeelModKnob" },
        { "xMemRelParam", " %", 0, "LookAndFeelModKnob" },
        { "det_peak_lowParam", " dB", -3, "LookAndFeelModKnob" },
        { "det_peak_midParam", " dB", -3, "LookAndFeelModKnob" },
        { "det_peak_highParam", " dB", -3, "LookAndFeelModKnob" },
        { "channelLinkAmountParam", nullptr, 1, "LookAndFeelSmallDarkKnob" },
        { "channelLinkBiasParam", nullptr, 0.5, "LookAndFeelRmsPeakBiasSlider" },
        { "channelLinkFilterParam", nullptr, 1, "LookAndFeelModKnob" },
        { "channelLinkLimitParam", nullptr, 12, "LookAndFeelModKnob" },
        { "sc_lp_freqParam", " Hz", 22050, "LookAndFeelSmallKnob" },
        { "sc_lp_freqCh2Param", " Hz", 22050, "LookAndFeelSmallKnob" },
    };
    // clang-format on

    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    std::map<juce::String, juce::Component*> controls;

    for (auto& entry : editor->getParameterControls())
        controls[entry.parameterId] = entry.control;

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.parameterId);
        // at throws for an id without a control, and the cast gives null if the control is not a
        // TextEntrySlider. The assertion then stops before the pointer is used.
        auto* knob = dynamic_cast<TextEntrySlider*> (controls.at (row.parameterId));
        ASSERT_NE (knob, nullptr);

        // typeid on a reference to a polymorphic object gives its actual class, so a knob left
        // with some other look is told apart even though getLookAndFeel returns the base type.
        EXPECT_EQ (typeid (knob->getLookAndFeel()), lookAndFeelType (row.lookAndFeel));
        EXPECT_EQ (knob->getTextValueSuffix(), juce::String (row.suffix == nullptr ? "" : row.suffix));
        EXPECT_EQ (knob->resetValue, row.resetValue);
        // The last value starts out equal to the reset value, before anyone has used the knob.
        EXPECT_EQ (knob->lastValue, row.resetValue);
        EXPECT_FALSE (knob->isDoubleClickReturnEnabled());
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);

        const auto isEmphasis = juce::String (row.parameterId).startsWith ("sc_peak_choice");
        // The prefix matches sc_peak_choiceParam and its Ch2 twin, which take 250 pixels for the
        // full range; the other knobs take 450 and so move more slowly.
        EXPECT_EQ (knob->getMouseDragSensitivity(), isEmphasis ? 250 : 450);

        // Knobs whose ids start with these two prefixes accept no typed value; the other rows must
        // allow text entry.
        const auto typesNoValue = juce::String (row.parameterId).startsWith ("channelLinkBias")
                               || juce::String (row.parameterId).startsWith ("channelLinkFilter");
        EXPECT_EQ (knob->textEntryEnabled, ! typesNoValue);
        EXPECT_TRUE (knob->getTooltip().isNotEmpty());
    }

    EXPECT_TRUE (editor->channelLinkAmountKnob.isAlwaysOnTop());
}

TEST (EditorBinding, TooltipsAreTheProductsTextsAndTwinsShareThem)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    EXPECT_EQ (editor->bypassButton.getTooltip(), "Switches processing on and off.");
    EXPECT_EQ (editor->soloCh2Button.getTooltip(), "Listen to this channel only");
    EXPECT_EQ (editor->meterModeSwitch.getTooltip(), "Click or swipe to switch between different meter ballistics.");
    // The text is compared in full, line breaks and quotation marks included, so any change of
    // wording has to be made here too.
    EXPECT_EQ (editor->nonlinKnob.getTooltip(),
               "Sets the linearity of the transfer curve as it approaches maximum compression. A non-linear setting "
               "(lax) will gradually reduce the maximum gain reduction applied, resulting in a more relaxed sound."
               "\n\nTIP: Increase this setting to reduce the \"crushing\" of transients.");
    EXPECT_TRUE (editor->releaseKnob.getTooltip().contains ("logarithmic (often smooth) release. \n\nTIP3: "));

    // Holds pointers to the tooltip base class, because the pairs mix sliders and buttons that
    // share only that interface for the text.
    const std::pair<juce::SettableTooltipClient*, juce::SettableTooltipClient*> twins[] = {
        { &editor->thresholdKnob, &editor->thresholdCh2Knob }, { &editor->ratioKnob, &editor->ratioCh2Knob },
        { &editor->mixKnob, &editor->mixCh2Knob }, { &editor->sc_lp_freqKnob, &editor->sc_lp_freqCh2Knob },
        { &editor->scTypeButton, &editor->scTypeButtonCh2 }, { &editor->autoGainButton, &editor->autoGainButtonCh2 },
        { &editor->warmButton, &editor->warmCh2Button }, { &editor->sc_peak_softButton, &editor->sc_peak_softCh2Button },
    };

    for (auto [a, b] : twins)
    {
        // Checked before the comparison, since two missing tooltips would also be equal.
        EXPECT_TRUE (a->getTooltip().isNotEmpty());
        EXPECT_EQ (a->getTooltip(), b->getTooltip());
    }

    // No help text on what only shows values.
    for (auto* c : std::initializer_list<juce::SettableTooltipClient*> { &editor->ratioRing,
                                            &editor->linkLimitLed, &editor->sc_eq_typeDisplay,
                                            &editor->presetNextButton })
        EXPECT_TRUE (c->getTooltip().isEmpty());
}

TEST (EditorBinding, DisplayOnlyControlsIgnoreTheMouseAndMenuButtonsAreInvisibleButClickable)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    // A disabled component gets no mouse clicks, which is what keeps these controls for display
    // only. The list names the base class because rings, LEDs and switches have different types.
    for (auto* c : std::initializer_list<juce::Component*> { &editor->ratioRing, &editor->levelRingCh2,
                                &editor->highBandPeakLed, &editor->linkLimitLed, &editor->sc_eq_typeDisplay,
                                &editor->xRatioAltSpeedDisplay, &editor->meterZoomSwitch })
        EXPECT_FALSE (c->isEnabled());

    EXPECT_EQ (editor->ratioRing.getMaximum(), 20.0);
    // The ring's skew is a double, so the tolerance only needs to cover the last digits.
    EXPECT_NEAR (editor->releaseRing.getSkewFactor(), 0.43, 1e-12);
    EXPECT_EQ (editor->levelRing.getSkewFactor(), 1.0);
    // The limit is compared as a widened float: 0.025f turned into a double differs slightly from
    // the literal 0.025, and the comparison is exact.
    EXPECT_EQ (editor->lowBandRmsLed.getMaximum(), (double) 0.025f);
    EXPECT_EQ (editor->attackLoudLed.getMaximum(), 1.0);

    for (auto* b : { &editor->scTypeButton, &editor->scTypeButtonCh2, &editor->xRatioSpeedButton, &editor->xMemSpeedButton })
    {
        // Alpha 0 makes the button invisible but, unlike hiding or disabling it, leaves it able to
        // take clicks. The three checks that follow keep it visible and enabled in that sense,
        // with no text of its own.
        EXPECT_EQ (b->getAlpha(), 0.0f);
        EXPECT_TRUE (b->isVisible());
        EXPECT_TRUE (b->isEnabled());
        EXPECT_TRUE (b->getButtonText().isEmpty());
    }

    // The component id is a plain string, so a change to it has to be repeated here and wherever
    // it is looked up.
    EXPECT_EQ (editor->abSwitch.getComponentID(), "abToggle");
    // Reads the text the button shows in its initial state, with the parameters untouched since
    // the processor was created.
    EXPECT_EQ (editor->msModeButton.getShownText(), "LR");
    EXPECT_EQ (editor->paramLinkButton.getShownText(), "LINK");
}
} // namespace
