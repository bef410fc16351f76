/*
 * Builds the editor's controls from two tables, one for value knobs and one for toggles, whose
 * rows tie each control to its parameter, its attachment and its flags. buildSetupTables has to
 * run first, because registerListeners, addValueKnob, addToggle and getParameterControls all read
 * those tables. registerListeners belongs before the attachments are made, so that the editor also
 * hears the first updates they send. addControls then adds the controls from back to front,
 * calling one add function per kind of control; the overlays and the style-editor switch come
 * after it.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"
#include "editor/EditorTooltips.h"

namespace
{
// Bits, combined with | in the table rows and tested with &. L | S gives 1 + 2 = 3, and L |
// noBubble gives 1 + 4 = 5, for which (5 & noBubble) is 4, so no bubble is set up. Toggle rows use
// the same bits, but addToggle does not read noBubble or noTextEntry.
enum KnobFlags
{
    noFlags = 0,
    editorListens = 1 << 0,  // the editor is its slider listener
    styleControl = 1 << 1,   // moving it renames the style "CUSTOM"
    noBubble = 1 << 2,       // no value bubble, default drag sensitivity
    noTextEntry = 1 << 3,    // a double-click types no value
    // Keeps the control above ordinary siblings even if they are added after it.
    alwaysOnTop = 1 << 4,
    // The control becomes a child without being shown. Its attachment is made all the same, so it
    // follows its parameter while hidden.
    addedHidden = 1 << 5
};

// Pixels of drag that cover a knob's whole travel, so 45 pixels move it by a tenth. A larger
// number makes the knob finer.
constexpr auto dragSensitivity = 450;
constexpr auto popupHoverTimeoutMs = 2000;
} // namespace

// A knob row holds the control, its look, its parameter, the member that will own the attachment,
// the unit suffix (null for none), the reset value and the flags. The add functions find a row by
// the control's address, so a knob without a row cannot go through addValueKnob. Reset values are
// doubles: the entries written as floats widen to the exact value of that float, so 0.02f becomes
// about 0.01999999955 and not 0.02.
void SolvarAudioProcessorEditor::buildSetupTables()
{
    // Short names for looks that the editor owns. The rows only point at them.
    auto* big = &lookAndFeelBigKnob;
    auto* small = &lookAndFeelSmallKnob;
    auto* mod = &lookAndFeelModKnob;
    auto* percentDb = &lookAndFeelPercentDecibelsSlider;
    constexpr auto L = editorListens;
    constexpr auto S = styleControl;

    // clang-format off
    valueKnobSetups = {
        { &gainKnob,               small,     "gainParam",               &gainAttachment,               " dB", 0.0,    L },
        { &gainCh2Knob,            small,     "gainCh2Param",            &gainCh2Attachment,            " dB", 0.0,    L },
        { &mixKnob,                percentDb, "mixParam",                &mixAttachment,                nullptr, 1.0,  L },
        { &mixCh2Knob,             percentDb, "mixCh2Param",             &mixCh2Attachment,             nullptr, 1.0,  L },
        { &thresholdKnob,          big,       "thresholdParam",          &thresholdAttachment,          " dB", 0.0,    L },
        { &thresholdCh2Knob,       big,       "thresholdCh2Param",       &thresholdCh2Attachment,       " dB", 0.0,    L },
        { &sc_hp_freqKnob,         small,     "sc_hp_freqParam",         &sc_hp_freqAttachment,         " Hz", 85.0,   L },
        { &sc_hp_freqCh2Knob,      small,     "sc_hp_freqCh2Param",      &sc_hp_freqCh2Attachment,      " Hz", 85.0,   L },
        { &sc_peak_choiceKnob,     small,     "sc_peak_choiceParam",     &sc_peak_choiceAttachment,     nullptr, 0.0,  L | noBubble },
        { &sc_peak_choiceCh2Knob,  small,     "sc_peak_choiceCh2Param",  &sc_peak_choiceCh2Attachment,  nullptr, 0.0,  L | noBubble },
        { &ratioKnob,              big,       "ratioParam",              &ratioAttachment,              ":1", 2.0,     L },
        { &ratioCh2Knob,           big,       "ratioCh2Param",           &ratioCh2Attachment,           ":1", 2.0,     L },
        { &attackKnob,             big,       "attackParam",             &attackAttachment,             " ms", 25.0,   L },
        { &attackCh2Knob,          big,       "attackCh2Param",          &attackCh2Attachment,          " ms", 25.0,   L },
        { &releaseKnob,            big,       "releaseParam",            &releaseAttachment,            " ms", 350.0,  L },
        { &releaseCh2Knob,         big,       "releaseCh2Param",         &releaseCh2Attachment,         " ms", 350.0,  L },
        { &relCurveKnob,           small,     "relCurveParam",           &relCurveAttachment,           nullptr, 0.0,  L },
        { &relCurveCh2Knob,        small,     "relCurveCh2Param",        &relCurveCh2Attachment,        nullptr, 0.0,  L },
        { &kneeKnob,               small,     "kneeParam",               &kneeAttachment,               " dB", 14.0,   L },
        { &kneeCh2Knob,            small,     "kneeCh2Param",            &kneeCh2Attachment,            " dB", 14.0,   L },
        { &nonlinKnob,             small,     "nonlinParam",             &nonlinAttachment,             nullptr, 0.02f, L },
        { &nonlinCh2Knob,          small,     "nonlinCh2Param",          &nonlinCh2Attachment,          nullptr, 0.02f, L },
        { &grLimitKnob,            small,     "grLimitParam",            &grLimitAttachment,            nullptr, 30.0, L },
        { &grLimitCh2Knob,         small,     "grLimitCh2Param",         &grLimitCh2Attachment,         nullptr, 30.0, L },
        { &det_freq1Knob,          mod,       "det_freq1Param",          &det_freq1Attachment,          " Hz", 200.0,  S },
        { &det_freq2Knob,          mod,       "det_freq2Param",          &det_freq2Attachment,          " Hz", 4000.0, S },
        { &det_avg_lowKnob,        mod,       "det_avg_lowParam",        &det_avg_lowAttachment,        " Hz", 10.0,   L | S },
        { &det_avg_midKnob,        mod,       "det_avg_midParam",        &det_avg_midAttachment,        " Hz", 10.0,   L | S },
        { &det_avg_highKnob,       mod,       "det_avg_highParam",       &det_avg_highAttachment,       " Hz", 10.0,   L | S },
        { &det_weight_lowKnob,     mod,       "det_weight_lowParam",     &det_weight_lowAttachment,     " dB", 0.0,    S },
        { &det_weight_midKnob,     mod,       "det_weight_midParam",     &det_weight_midAttachment,     " dB", 0.0,    S },
        { &det_weight_highKnob,    mod,       "det_weight_highParam",    &det_weight_highAttachment,    " dB", 0.0,    S },
        { &freqDepRatioLowKnob,    mod,       "freqDepRatioLowParam",    &freqDepRatioLowAttachment,    " x", 1.0,     S },
        { &freqDepRatioMidKnob,    mod,       "freqDepRatioMidParam",    &freqDepRatioMidAttachment,    " x", 1.0,     S },
        { &freqDepRatioHighKnob,   mod,       "freqDepRatioHighParam",   &freqDepRatioHighAttachment,   " x", 1.0,     S },
        { &env2AttAddKnob,         mod,       "env2AttAddParam",         &env2AttAddAttachment,         " ms", 375.0,  S },
        { &env2RelAddKnob,         mod,       "env2RelAddParam",         &env2RelAddAttachment,         " ms", 1600.0, S },
        { &envMixKnob,             mod,       "envMixParam",             &envMixAttachment,             nullptr, -0.7f, L | S },
        { &sc_env_smooth_freqKnob, mod,       "sc_env_smooth_freqParam", &sc_env_smooth_freqAttachment, " Hz", 3330.0, S },
        { &xRelQuietRangeKnob,     mod,       "xRelQuietRangeParam",     &xRelQuietRangeAttachment,     " dB", 4.0,    S },
        { &xRelQuietKnob,          mod,       "xRelQuietParam",          &xRelQuietAttachment,          " x", 1.0,     S },
        { &xRelLoudKnob,           mod,       "xRelLoudParam",           &xRelLoudAttachment,           " x", 1.0,     S },
        { &xAttQuietRangeKnob,     mod,       "xAttQuietRangeParam",     &xAttQuietRangeAttachment,     " dB", 4.0,    S },
        { &xAttQuietKnob,          mod,       "xAttQuietParam",          &xAttQuietAttachment,          " x", 1.0,     S },
        { &xAttLoudKnob,           mod,       "xAttLoudParam",           &xAttLoudAttachment,           " x", 1.0,     S },
        { &xTransAttKnob,          mod,       "xTransAttParam",          &xTransAttAttachment,          nullptr, 0.0,  S },
        { &xTransRelKnob,          mod,       "xTransRelParam",          &xTransRelAttachment,          nullptr, 0.0,  S },
        { &xMemAttKnob,            mod,       "xMemAttParam",            &xMemAttAttachment,            " %", 0.0,     S },
        { &xMemRelKnob,            mod,       "xMemRelParam",            &xMemRelAttachment,            " %", 0.0,     S },
        { &det_peak_lowKnob,       mod,       "det_peak_lowParam",       &det_peak_lowAttachment,       " dB", -3.0,   L | S },
        { &det_peak_midKnob,       mod,       "det_peak_midParam",       &det_peak_midAttachment,       " dB", -3.0,   L | S },
        { &det_peak_highKnob,      mod,       "det_peak_highParam",      &det_peak_highAttachment,      " dB", -3.0,   L | S },
        { &channelLinkAmountKnob,  &lookAndFeelSmallDarkKnob,     "channelLinkAmountParam", &channelLinkAmountAttachment, nullptr, 1.0,  L | alwaysOnTop },
        { &channelLinkBiasKnob,    &lookAndFeelRmsPeakBiasSlider, "channelLinkBiasParam",   &channelLinkBiasAttachment,   nullptr, 0.5,  S | noTextEntry },
        { &channelLinkFilterKnob,  mod,       "channelLinkFilterParam",  &channelLinkFilterAttachment,  nullptr, 1.0,  S | noTextEntry },
        { &channelLinkLimitKnob,   mod,       "channelLinkLimitParam",   &channelLinkLimitAttachment,   nullptr, 12.0, S },
        { &sc_lp_freqKnob,         small,     "sc_lp_freqParam",         &sc_lp_freqAttachment,         " Hz", 22050.0, L | addedHidden },
        { &sc_lp_freqCh2Knob,      small,     "sc_lp_freqCh2Param",      &sc_lp_freqCh2Attachment,      " Hz", 22050.0, L | addedHidden },
    };

    // A toggle row holds the button, its parameter, its attachment member, its tooltip key and the
    // flags. Plain action buttons have null for parameter and attachment; their tooltip key is
    // then a name of its own, and a null key means no tooltip. Rows with noFlags are driven by
    // their attachment alone: the editor is not told of their clicks.
    toggleSetups = {
        { &msModeButton,          "msModeParam",          &msModeAttachment,          "msModeParam",          noFlags },
        { &paramLinkButton,       "paramLinkParam",       &paramLinkAttachment,       "paramLinkParam",       noFlags },
        { &rmsPeakLinkButton,     "rmsPeakLinkParam",     &rmsPeakLinkAttachment,     "rmsPeakLinkParam",     noFlags },
        { &useAttModButton,       "useAttModParam",       &useAttModAttachment,       "useAttModParam",       L | S },
        { &useRelModButton,       "useRelModParam",       &useRelModAttachment,       "useRelModParam",       L | S },
        { &soloButton,            "soloParam",            &soloAttachment,            "soloParam",            L },
        { &soloCh2Button,         "soloCh2Param",         &soloCh2Attachment,         "soloCh2Param",         L },
        { &warmButton,            "warmParam",            &warmAttachment,            "warmParam",            L },
        { &warmCh2Button,         "warmCh2Param",         &warmCh2Attachment,         "warmCh2Param",         L },
        { &bypassButton,          "bypassParam",          &bypassAttachment,          "bypassParam",          L },
        { &showTooltipsButton,    "showTooltipsParam",    &showTooltipsAttachment,    "showTooltipsParam",    L | alwaysOnTop },
        { &infoToggle,            nullptr,                nullptr,                    "infoToggle",           L | alwaysOnTop },
        { &stylePrevButton,       nullptr,                nullptr,                    "stylePrevButton",      L | alwaysOnTop },
        { &styleNextButton,       nullptr,                nullptr,                    "styleNextButton",      L | alwaysOnTop },
        { &showStyleEditorButton, "showStyleEditorParam", &showStyleEditorAttachment, "showStyleEditorParam", L | alwaysOnTop },
        { &sc_peak_softButton,    "sc_peak_softParam",    &sc_peak_softAttachment,    "sc_peak_softParam",    L },
        { &sc_peak_softCh2Button, "sc_peak_softCh2Param", &sc_peak_softCh2Attachment, "sc_peak_softCh2Param", L },
        { &autoGainButton,        nullptr,                nullptr,                    "autoGainButton",       L },
        { &autoGainButtonCh2,     nullptr,                nullptr,                    "autoGainButtonCh2",    L },
        { &abSwitch,              nullptr,                nullptr,                    "abSwitch",             L },
        { &abCopyButton,          nullptr,                nullptr,                    "abCopyButton",         L },
        { &presetNextButton,      nullptr,                nullptr,                    nullptr,                L | addedHidden },
        { &presetPrevButton,      nullptr,                nullptr,                    nullptr,                L | addedHidden },
    };
    // clang-format on
}

const SolvarAudioProcessorEditor::ValueKnobSetup* SolvarAudioProcessorEditor::findValueKnobSetup (const juce::Component& c) const
{
    // Compared by address, so the control is found whatever type the caller's reference has. The
    // result points into the table, not at a copy, and is null for a control without a row.
    for (auto& setup : valueKnobSetups)
        if (setup.knob == &c)
            return &setup;

    return nullptr;
}

const SolvarAudioProcessorEditor::ToggleSetup* SolvarAudioProcessorEditor::findToggleSetup (const juce::Component& c) const
{
    for (auto& setup : toggleSetups)
        if (setup.button == &c)
            return &setup;

    return nullptr;
}

//==============================================================================
void SolvarAudioProcessorEditor::registerListeners()
{
    // Runs over the table and not over the child components, so it needs no control to have been
    // added yet. An attachment sends its first value with notification, and only listeners present
    // by then receive it.
    for (auto& setup : valueKnobSetups)
        if ((setup.flags & editorListens) != 0)
            setup.knob->addListener (this);

    // The cast gives the braced list a single element type, without which it could not be deduced.
    // These sliders have no row in the knob table, so their listener is added by hand.
    for (auto* slider : { static_cast<juce::Slider*> (&meterZoomSwitch), &sc_eq_typeDisplay, &sc_eq_typeCh2Display })
        slider->addListener (this);

    for (auto& setup : toggleSetups)
        if ((setup.flags & editorListens) != 0)
            setup.button->addListener (this);

    // These buttons have no row in the toggle table either. A button missing from both places
    // would look normal, but its click would never reach buttonClicked.
    for (auto* button : { &loadButton, &saveButton, &scTypeButton, &scTypeButtonCh2, &xRatioSpeedButton, &xMemSpeedButton })
        button->addListener (this);
}

// Sets up one knob from its table row. The order around the attachment matters: creating it gives
// the slider the parameter's range, text conversion and double-click reset and sends the first
// value, so whatever overrides one of these, or must not react to that first value, comes after
// it.
void SolvarAudioProcessorEditor::addValueKnob (TextEntrySlider& knob)
{
    const auto* setup = findValueKnobSetup (knob);
    jassert (setup != nullptr);

    // The slider does not take ownership of the look, which therefore has to outlive its use here.
    knob.setLookAndFeel (setup->look);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    if ((setup->flags & noBubble) == 0)
    {
        // The bubble appears both while dragging and on hover. Passing the editor as parent makes
        // it a child component and not a desktop window of its own.
        knob.setPopupDisplayEnabled (true, true, this, popupHoverTimeoutMs);
        knob.setMouseDragSensitivity (dragSensitivity);
    }

    *setup->attachment = std::make_unique<SliderAttachment> (valueTreeState, setup->parameterId, knob);

    // The suffix is added behind the text that the attachment's conversion returns, so the
    // parameter's own text should not carry the unit as well.
    if (setup->suffix != nullptr)
        knob.setTextValueSuffix (setup->suffix);

    // After the attachment, which turned the framework's double-click reset
    // on: a double-click types a value instead.
    knob.setDoubleClickReturnValue (false, setup->resetValue, juce::ModifierKeys::altModifier);
    // With its double-click reset switched off, the framework also ignores the Alt-click it was
    // given above, so the knob receives the reset value separately.
    knob.setResetValue (setup->resetValue);

    // For knobs whose value is set by dragging and not typed.
    if ((setup->flags & noTextEntry) != 0)
        knob.disableTextEntry();

    if ((setup->flags & alwaysOnTop) != 0)
        knob.setAlwaysOnTop (true);

    // The parameter ID doubles as the tooltip key, so renaming a parameter means renaming its
    // tooltip entry too.
    knob.setTooltip (editorTooltipFor (setup->parameterId));

    // Installed after the attachment has sent its first value. Set any earlier, opening the editor
    // would already rename the style. Later changes that arrive through the attachment, such as
    // automation, do run it.
    if ((setup->flags & styleControl) != 0)
        knob.onValueChange = [this] { editor_behaviour::markStyleCustom (*this); };

    if ((setup->flags & addedHidden) != 0)
        addChildComponent (knob);
    else
        addAndMakeVisible (knob);
}

// Rings have no attachment and no row in the knob table: their values are written by the display
// tick, so range and skew have to be given here by hand.
void SolvarAudioProcessorEditor::addRing (TextEntrySlider& ring)
{
    // The skew is the exponent applied to the position within the range, so a value below 1 gives
    // the low end more travel. On the attack ring, 25 of 250 ms is 0.1 of the range, and 0.1 to
    // the power 0.305 is about 0.495, close to the middle. If a parameter's range or skew changes,
    // its row here has to follow, or ring and knob will disagree about where a value lies.
    struct RingRange
    {
        TextEntrySlider* ring;
        double minimum, maximum, skew;
    };

    // The ranges and skews of the parameters of the knobs they surround.
    const RingRange ranges[] = {
        { &ratioRing, 1.0, 20.0, 0.38 },     { &ratioRingCh2, 1.0, 20.0, 0.38 },
        { &attackRing, 0.0, 250.0, 0.305 },  { &attackRingCh2, 0.0, 250.0, 0.305 },
        { &releaseRing, 5.0, 2500.0, 0.43 }, { &releaseRingCh2, 5.0, 2500.0, 0.43 },
        { &levelRing, -60.0, 20.0, 1.0 },    { &levelRingCh2, -60.0, 20.0, 1.0 },
    };

    const auto isLevelRing = &ring == &levelRing || &ring == &levelRingCh2;
    // The two looks are different classes, so one side is cast to give the conditional expression
    // a common pointer type.
    ring.setLookAndFeel (isLevelRing ? static_cast<juce::LookAndFeel*> (&lookAndFeelModRingBigLevel)
                                     : &lookAndFeelModRingBig);
    ring.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    ring.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Keeps the mouse from moving the ring; setting its value from code still works.
    ring.setEnabled (false);

    for (auto& r : ranges)
    {
        if (r.ring == &ring)
        {
            // An interval of 0 leaves the values continuous, so the ring moves without steps.
            ring.setRange (r.minimum, r.maximum, 0.0);

            // The level rings are linear, which is a slider's default: -20 dB lies at 40 / 80 =
            // 0.5. The 1.0 in their rows therefore needs no call.
            if (! isLevelRing)
                ring.setSkewFactor (r.skew);
        }
    }

    addAndMakeVisible (ring);
}

// Like the rings, LEDs are disabled sliders without an attachment, and whatever the display tick
// writes is limited to the range chosen here.
void SolvarAudioProcessorEditor::addLed (juce::Slider& led)
{
    // The six band LEDs show much smaller values than the others and need a range of their own.
    const auto isBandLed = &led == &lowBandRmsLed || &led == &lowBandPeakLed || &led == &midBandRmsLed
                        || &led == &midBandPeakLed || &led == &highBandRmsLed || &led == &highBandPeakLed;

    led.setLookAndFeel (&lookAndFeelLed);
    led.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    led.setEnabled (false);
    led.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Full brightness lies at 0.025 for a band LED: 0.0125 puts it at half, and 0.05 is limited to
    // the maximum. The remaining LEDs take values from 0 to 1 as they are.
    if (isBandLed)
        led.setNormalisableRange (juce::NormalisableRange<double> (0.0, (double) 0.025f, 0.0, 1.0, false));
    else
        led.setRange (0.0, 1.0, 0.0);

    addAndMakeVisible (led);
}

// Shows a choice made elsewhere, through a slider that the mouse cannot move but that is attached
// to the choice's parameter. A menu button added after it receives the clicks.
void SolvarAudioProcessorEditor::addDisplay (juce::Slider& display)
{
    // The row points at the editor's own attachment member, which the loop fills. An attachment
    // has to be destroyed before its control, because its destructor removes it from the control's
    // listeners.
    struct DisplaySetup
    {
        juce::Slider* display;
        juce::LookAndFeel* look;
        const char* parameterId;
        std::unique_ptr<SliderAttachment>* attachment;
    };

    const DisplaySetup setups[] = {
        { &sc_eq_typeDisplay, &lookAndFeelScEqTypeBgCh1, "sc_eq_typeParam", &sc_eq_typeAttachment },
        { &sc_eq_typeCh2Display, &lookAndFeelScEqTypeBgCh2, "sc_eq_typeCh2Param", &sc_eq_typeCh2Attachment },
        { &xMemAltSpeedDisplay, &lookAndFeelXmemSpeedDisplay, "xMemAltSpeedParam", &xMemAltSpeedAttachment },
        { &xRatioAltSpeedDisplay, &lookAndFeelXratioSpeedDisplay, "xRatioAltSpeedParam", &xRatioAltSpeedAttachment },
    };

    for (auto& setup : setups)
    {
        // Exactly one row matches each of the four displays. Any other slider would be added
        // without a look or an attachment.
        if (setup.display != &display)
            continue;

        display.setLookAndFeel (setup.look);
        display.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // Blocks dragging only. The attachment still moves the slider when the parameter changes,
        // and listeners are still notified.
        display.setEnabled (false);
        display.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        *setup.attachment = std::make_unique<SliderAttachment> (valueTreeState, setup.parameterId, display);
    }

    // The second argument is the channel index, 0 or 1, as in buttonClicked. The callbacks are set
    // after the attachment, so its first value does not run them. The two speed displays need no
    // callback, because their look draws the new value by itself.
    if (&display == &sc_eq_typeDisplay)
        display.onValueChange = [this] { editor_behaviour::scEqTypeChanged (*this, 0); };
    else if (&display == &sc_eq_typeCh2Display)
        display.onValueChange = [this] { editor_behaviour::scEqTypeChanged (*this, 1); };

    addAndMakeVisible (display);
}

void SolvarAudioProcessorEditor::addMenuButton (juce::TextButton& button)
{
    // The last branch is the fallback, so a fifth menu button would silently get the memory-speed
    // tooltip until it has a case here.
    const char* key = &button == &scTypeButton        ? "scTypeButton"
                    : &button == &scTypeButtonCh2     ? "scTypeButtonCh2"
                    : &button == &xRatioSpeedButton   ? "xRatioSpeedButton"
                                                      : "xMemSpeedButton";

    // Invisible but clickable, over the picture that shows the choice.
    button.setWantsKeyboardFocus (false);
    // With alpha 0 the button draws nothing but still counts as visible and is hit by the mouse.
    // Using setVisible (false) instead would stop its clicks.
    button.setAlpha (0.0f);
    button.setButtonText ({});
    button.setTooltip (editorTooltipFor (key));
    addAndMakeVisible (button);
}

// The toggle counterpart of addValueKnob: the button needs a row in the toggle table, and the
// attachment is made before the click callback is set.
void SolvarAudioProcessorEditor::addToggle (juce::Button& button)
{
    const auto* setup = findToggleSetup (button);
    jassert (setup != nullptr);

    button.setWantsKeyboardFocus (false);

    // Action buttons such as the A/B switch have no attachment. Their clicks act only through the
    // editor's listener.
    if (setup->attachment != nullptr)
        *setup->attachment = std::make_unique<ButtonAttachment> (valueTreeState, setup->parameterId, button);

    if (setup->tooltipKey != nullptr)
        button.setTooltip (editorTooltipFor (setup->tooltipKey));

    if ((setup->flags & alwaysOnTop) != 0)
        button.setAlwaysOnTop (true);

    // Set after the attachment, because its first update may switch the button with a click
    // notification, and that would rename the style while the editor opens.
    if ((setup->flags & styleControl) != 0)
        button.onClick = [this] { editor_behaviour::markStyleCustom (*this); };

    if ((setup->flags & addedHidden) != 0)
        addChildComponent (button);
    else
        addAndMakeVisible (button);
}

// For buttons without a table row: text and tooltip key come from the caller, and the click is
// connected in registerListeners.
void SolvarAudioProcessorEditor::addTextButton (juce::TextButton& button, const char* text, const char* tooltipKey)
{
    button.setWantsKeyboardFocus (false);
    button.setLookAndFeel (&lookAndFeelRoundedTextButton);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF212121));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xFF8B8B8B));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xFFFFFFFF));
    button.setButtonText (text);
    button.setTooltip (editorTooltipFor (tooltipKey));
    addAndMakeVisible (button);
}

//==============================================================================
void SolvarAudioProcessorEditor::setUpTopBarToggles()
{
    msModeButton.setOnOffTexts ("MS", "LR");
    paramLinkButton.setOnOffTexts ("LINK", "UNLINK");
    addToggle (msModeButton);
    addToggle (paramLinkButton);
}

void SolvarAudioProcessorEditor::setUpPresetLabel()
{
    presetLabel.setBorderSize (juce::BorderSize<int> (5, 5, 5, 15));
    presetLabel.setColour (juce::Label::textColourId, juce::Colour (0xFF8B8B8B));
    presetLabel.setFont (juce::Font (14.0f, juce::Font::plain));
    presetLabel.setJustificationType (juce::Justification::left);
    // No click opens the text editor by itself. onTextChange therefore follows text that code sets
    // with notification, or an editor that code opens.
    presetLabel.setEditable (false, false, false);
    presetLabel.onTextChange = [this] { editor_behaviour::presetLabelTextChanged (*this); };
    presetLabel.mouseDownCallback = [this] { editor_behaviour::presetLabelMouseDown (*this); };
    // Entering shows the arrows and leaving hides them. The arrows report their own exits as well,
    // see addControls.
    presetLabel.mouseEnterCallback = [this] { editor_behaviour::showPresetArrows (*this); };
    presetLabel.mouseExitCallback = [this] { editor_behaviour::hidePresetArrows (*this); };
    presetLabel.setWantsKeyboardFocus (false);
    addAndMakeVisible (presetLabel);
}

void SolvarAudioProcessorEditor::setUpMeterSwitches()
{
    meterZoomSwitch.setLookAndFeel (&lookAndFeelMeterOverlay);
    meterZoomSwitch.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Its own click handling steps the zoom; dragging must do nothing.
    meterZoomSwitch.setEnabled (false);
    meterZoomSwitch.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Being disabled does not cut the switch off from its parameter: the attachment still sets it,
    // and the editor, listening since registerListeners, still hears the change.
    meterZoomAttachment = std::make_unique<SliderAttachment> (valueTreeState, "meterZoomParam", meterZoomSwitch);
    meterZoomSwitch.setTooltip (editorTooltipFor ("meterZoomParam"));
    addAndMakeVisible (meterZoomSwitch);

    meterModeSwitch.setLookAndFeel (&lookAndFeelTriToggle);
    meterModeSwitch.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    meterModeSwitch.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    meterModeSwitch.setPopupDisplayEnabled (false, false, this, popupHoverTimeoutMs);
    // 50 pixels cover the whole range, a ninth of the drag a value knob needs, so a short movement
    // is enough to change the mode.
    meterModeSwitch.setMouseDragSensitivity (50);
    meterModeSwitch.setSliderSnapsToMousePosition (true);
    meterModeAttachment = std::make_unique<SliderAttachment> (valueTreeState, "meterModeParam", meterModeSwitch);
    // Has to follow the attachment, which turns the double-click reset on.
    meterModeSwitch.setDoubleClickReturnValue (false, 0.0, juce::ModifierKeys::altModifier);
    meterModeSwitch.setTooltip (editorTooltipFor ("meterModeParam"));
    addAndMakeVisible (meterModeSwitch);
}

// Also the stacking order: a later child lies above an earlier one.
void SolvarAudioProcessorEditor::addControls()
{
    using RingAndKnob = std::pair<TextEntrySlider*, TextEntrySlider*>;

    // Each ring is added before its knob and so lies beneath it. The other way round the ring,
    // although disabled, would take the mouse from the knob. The list type is spelled out because
    // nested braces cannot be deduced.
    for (auto [ring, knob] : std::initializer_list<RingAndKnob> { { &levelRing, &thresholdKnob },
                               { &levelRingCh2, &thresholdCh2Knob },
                               { &ratioRing, &ratioKnob },
                               { &ratioRingCh2, &ratioCh2Knob },
                               { &attackRing, &attackKnob },
                               { &attackRingCh2, &attackCh2Knob },
                               { &releaseRing, &releaseKnob },
                               { &releaseRingCh2, &releaseCh2Knob } })
    {
        addRing (*ring);
        addValueKnob (*knob);
    }

    for (auto* knob : { &relCurveKnob, &relCurveCh2Knob })
        addValueKnob (*knob);
    for (auto* knob : { &kneeKnob, &kneeCh2Knob })
        addValueKnob (*knob);
    for (auto* knob : { &grLimitKnob, &grLimitCh2Knob })
        addValueKnob (*knob);
    for (auto* knob : { &nonlinKnob, &nonlinCh2Knob })
        addValueKnob (*knob);

    // Both buttons are given the address of the same processor flag. The processor outlives its
    // editor, so the pointer stays valid for as long as the buttons exist.
    for (auto* button : { &autoGainButton, &autoGainButtonCh2 })
    {
        button->setWatchedFlag (&audioProcessor.autoGainRequested);
        addToggle (*button);
    }

    addValueKnob (gainKnob);
    addValueKnob (mixKnob);
    addValueKnob (mixCh2Knob);
    addValueKnob (sc_hp_freqKnob);
    addValueKnob (sc_hp_freqCh2Knob);
    // Displays first and their menu buttons after them, because the transparent button has to lie
    // above the picture to be clicked. The same holds for the two speed displays further down.
    addDisplay (sc_eq_typeDisplay);
    addDisplay (sc_eq_typeCh2Display);
    addValueKnob (sc_peak_choiceKnob);
    addValueKnob (sc_peak_choiceCh2Knob);
    addMenuButton (scTypeButton);
    addMenuButton (scTypeButtonCh2);
    addToggle (sc_peak_softButton);
    addToggle (sc_peak_softCh2Button);
    // Added hidden by their flag, yet already attached, so they hold the right value whenever they
    // are shown.
    addValueKnob (sc_lp_freqKnob);
    addValueKnob (sc_lp_freqCh2Knob);
    addValueKnob (channelLinkAmountKnob);

    // The list type is given explicitly because the buttons are of different classes; each pointer
    // is converted to juce::Button*.
    for (auto* button : std::initializer_list<juce::Button*> { &soloButton, &soloCh2Button, &warmButton, &warmCh2Button,
                                                               &bypassButton, &showTooltipsButton, &infoToggle,
                                                               &stylePrevButton, &styleNextButton })
        addToggle (*button);

    addValueKnob (gainCh2Knob);
    addValueKnob (det_freq1Knob);
    addValueKnob (det_freq2Knob);
    addToggle (rmsPeakLinkButton);

    for (auto* knob : std::initializer_list<TextEntrySlider*> {
             &det_avg_highKnob, &det_avg_midKnob, &det_avg_lowKnob,
             &det_weight_highKnob, &det_weight_midKnob, &det_weight_lowKnob,
             &freqDepRatioHighKnob, &freqDepRatioMidKnob, &freqDepRatioLowKnob,
             &env2AttAddKnob, &env2RelAddKnob, &envMixKnob, &sc_env_smooth_freqKnob })
        addValueKnob (*knob);

    addToggle (useAttModButton);
    addToggle (useRelModButton);
    addDisplay (xMemAltSpeedDisplay);
    addMenuButton (xMemSpeedButton);
    addDisplay (xRatioAltSpeedDisplay);
    addMenuButton (xRatioSpeedButton);

    for (auto* knob : std::initializer_list<TextEntrySlider*> {
             &xAttQuietRangeKnob, &xAttQuietKnob, &xAttLoudKnob,
             &xRelQuietRangeKnob, &xRelQuietKnob, &xRelLoudKnob,
             &xTransAttKnob, &xTransRelKnob, &xMemAttKnob, &xMemRelKnob,
             &det_peak_highKnob, &det_peak_midKnob, &det_peak_lowKnob,
             &channelLinkBiasKnob, &channelLinkFilterKnob, &channelLinkLimitKnob })
        addValueKnob (*knob);

    // Every LED the display tick writes to needs to be listed here, as a slider that skips addLed
    // keeps the framework's default range and look.
    for (auto* led : { &attackLoudLed, &attackQuietLed, &releaseLoudLed, &releaseQuietLed,
                       &attackTransientLed, &releaseTransientLed, &attackMemoryLed, &releaseMemoryLed,
                       &linkLimitLed, &lowBandRmsLed, &lowBandPeakLed, &midBandRmsLed, &midBandPeakLed,
                       &highBandRmsLed, &highBandPeakLed })
        addLed (*led);

    setUpMeterSwitches();

    abSwitch.setComponentID ("abToggle");
    addToggle (abSwitch);
    addToggle (abCopyButton);
    setUpPresetLabel();
    addTextButton (loadButton, "Load", "loadButton");
    addTextButton (saveButton, "Save", "saveButton");

    // Once the pointer has moved from the label onto an arrow, the label gets no further exit when
    // the pointer leaves from there. Without these two callbacks the arrows could stay visible.
    presetNextButton.mouseExitCallback = [this] { editor_behaviour::hidePresetArrows (*this); };
    presetPrevButton.mouseExitCallback = [this] { editor_behaviour::hidePresetArrows (*this); };
    // After the preset label, so the arrows lie above it where they overlap. Both start hidden.
    addToggle (presetNextButton);
    addToggle (presetPrevButton);
}

// Both overlays are always on top, and the about box is added second, so it also covers the
// dimmer.
void SolvarAudioProcessorEditor::setUpOverlays()
{
    meterDimmer.setAlwaysOnTop (true);
    meterDimmer.setWantsKeyboardFocus (false);
    meterDimmer.setSize (103, 255);
    meterDimmer.setEnabled (false);
    // Adds the dimmer without touching its visibility, which the bypass branch of buttonClicked
    // controls and may already have set from the parameter. addAndMakeVisible would darken the
    // meter with bypass off.
    addChildComponent (meterDimmer);

    aboutBox.setAlwaysOnTop (true);
    // The tall height, whatever height the editor has at the moment, since the editor grows to it
    // while the box is shown.
    aboutBox.setSize (editorWidth, tallHeight);
    addChildComponent (aboutBox);
}

void SolvarAudioProcessorEditor::setUpStyleEditorButton()
{
    // Attached last of all, so its first click (which may ask for a resize)
    // comes when every other control is complete.
    addToggle (showStyleEditorButton);
}

//==============================================================================
std::vector<SolvarAudioProcessorEditor::ParameterControl> SolvarAudioProcessorEditor::getParameterControls()
{
    // Pairs each parameter ID with the control bound to it. The pointers still belong to the
    // editor and are valid only as long as it lives. With the tables built, the list has 58 knobs,
    // 14 toggles and the 7 controls added by hand, 79 entries in all.
    std::vector<ParameterControl> controls;

    for (auto& setup : valueKnobSetups)
        controls.push_back ({ setup.parameterId, setup.knob });

    // Action buttons without a parameter are left out.
    for (auto& setup : toggleSetups)
        if (setup.parameterId != nullptr)
            controls.push_back ({ setup.parameterId, setup.button });

    // These controls have no row in either table. Another control bound outside the tables has to
    // be added here too, or callers of this function will not know of it.
    controls.push_back ({ "sc_eq_typeParam", &sc_eq_typeDisplay });
    controls.push_back ({ "sc_eq_typeCh2Param", &sc_eq_typeCh2Display });
    controls.push_back ({ "xMemAltSpeedParam", &xMemAltSpeedDisplay });
    controls.push_back ({ "xRatioAltSpeedParam", &xRatioAltSpeedDisplay });
    controls.push_back ({ "meterZoomParam", &meterZoomSwitch });
    controls.push_back ({ "meterModeParam", &meterModeSwitch });
    controls.push_back ({ "qualityParam", &qualityBox });
    return controls;
}
