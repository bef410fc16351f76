#include "editor/EditorBehaviour.h"

#include "editor/PluginEditor.h"
#include "editor/StyleTable.h"

namespace editor_behaviour
{
ModifierLeds modifierLedValues (double gapDb, double crossoverLevel, double loudAmount,
                                double rangeFactor, double rangeFactorLimited, double quietAmount) noexcept
{
    ModifierLeds leds;

    if (gapDb > crossoverLevel)
        leds.loud = finiteOr (loudAmount / rangeFactor, 0.0);
    else
        leds.quiet = finiteOr (rangeFactorLimited / quietAmount, 0.0);

    return leds;
}

float meterFloorForZoom (double zoomValue) noexcept
{
    if (zoomValue == 0.0)
        return -20.0f;

    if (zoomValue == 1.0)
        return -5.0f;

    return -2.5f;
}

//==============================================================================
std::array<juce::Component*, 5> attackModifierKnobs (SolvarAudioProcessorEditor& e)
{
    return { &e.xAttLoudKnob, &e.xAttQuietKnob, &e.xAttQuietRangeKnob, &e.xMemAttKnob, &e.xTransAttKnob };
}

std::array<juce::Component*, 5> releaseModifierKnobs (SolvarAudioProcessorEditor& e)
{
    return { &e.xRelLoudKnob, &e.xRelQuietKnob, &e.xRelQuietRangeKnob, &e.xMemRelKnob, &e.xTransRelKnob };
}

std::array<juce::Slider*, 4> attackModifierLeds (SolvarAudioProcessorEditor& e)
{
    return { &e.attackLoudLed, &e.attackQuietLed, &e.attackTransientLed, &e.attackMemoryLed };
}

std::array<juce::Slider*, 4> releaseModifierLeds (SolvarAudioProcessorEditor& e)
{
    return { &e.releaseLoudLed, &e.releaseQuietLed, &e.releaseTransientLed, &e.releaseMemoryLed };
}

std::vector<ReferenceKnob> referenceKnobs (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;

    return {
        { &e.gainKnob, p.gainParameter },                     { &e.gainCh2Knob, p.gainCh2Parameter },
        { &e.mixKnob, p.mixParameter },                       { &e.mixCh2Knob, p.mixCh2Parameter },
        { &e.thresholdKnob, p.thresholdParameter },           { &e.thresholdCh2Knob, p.thresholdCh2Parameter },
        { &e.sc_hp_freqKnob, p.sc_hp_freqParameter },         { &e.sc_hp_freqCh2Knob, p.sc_hp_freqCh2Parameter },
        { &e.sc_peak_choiceKnob, p.sc_peak_choiceParameter }, { &e.sc_peak_choiceCh2Knob, p.sc_peak_choiceCh2Parameter },
        { &e.ratioKnob, p.ratioParameter },                   { &e.ratioCh2Knob, p.ratioCh2Parameter },
        { &e.attackKnob, p.attackParameter },                 { &e.attackCh2Knob, p.attackCh2Parameter },
        { &e.releaseKnob, p.releaseParameter },               { &e.releaseCh2Knob, p.releaseCh2Parameter },
        { &e.relCurveKnob, p.relCurveParameter },             { &e.relCurveCh2Knob, p.relCurveCh2Parameter },
        { &e.kneeKnob, p.kneeParameter },                     { &e.kneeCh2Knob, p.kneeCh2Parameter },
        { &e.nonlinKnob, p.nonlinParameter },                 { &e.nonlinCh2Knob, p.nonlinCh2Parameter },
        { &e.grLimitKnob, p.grLimitParameter },               { &e.grLimitCh2Knob, p.grLimitCh2Parameter },
        { &e.sc_lp_freqKnob, p.sc_lp_freqParameter },         { &e.sc_lp_freqCh2Knob, p.sc_lp_freqCh2Parameter },
        { &e.det_freq1Knob, p.det_freq1Parameter },           { &e.det_freq2Knob, p.det_freq2Parameter },
        { &e.det_avg_lowKnob, p.det_avg_lowParameter },       { &e.det_avg_midKnob, p.det_avg_midParameter },
        { &e.det_avg_highKnob, p.det_avg_highParameter },
        { &e.det_weight_lowKnob, p.det_weight_lowParameter }, { &e.det_weight_midKnob, p.det_weight_midParameter },
        { &e.det_weight_highKnob, p.det_weight_highParameter },
        { &e.freqDepRatioLowKnob, p.freqDepRatioLowParameter }, { &e.freqDepRatioMidKnob, p.freqDepRatioMidParameter },
        { &e.freqDepRatioHighKnob, p.freqDepRatioHighParameter },
        { &e.det_peak_lowKnob, p.det_peak_lowParameter },     { &e.det_peak_midKnob, p.det_peak_midParameter },
        { &e.det_peak_highKnob, p.det_peak_highParameter },
        { &e.env2AttAddKnob, p.env2AttAddParameter },         { &e.env2RelAddKnob, p.env2RelAddParameter },
        { &e.envMixKnob, p.envMixParameter },                 { &e.sc_env_smooth_freqKnob, p.sc_env_smooth_freqParameter },
        { &e.xAttLoudKnob, p.xAttLoudParameter },             { &e.xAttQuietKnob, p.xAttQuietParameter },
        { &e.xAttQuietRangeKnob, p.xAttQuietRangeParameter }, { &e.xRelLoudKnob, p.xRelLoudParameter },
        { &e.xRelQuietKnob, p.xRelQuietParameter },           { &e.xRelQuietRangeKnob, p.xRelQuietRangeParameter },
        { &e.xTransAttKnob, p.xTransAttParameter },           { &e.xTransRelKnob, p.xTransRelParameter },
        { &e.xMemAttKnob, p.xMemAttParameter },               { &e.xMemRelKnob, p.xMemRelParameter },
        { &e.channelLinkAmountKnob, p.channelLinkAmountParameter },
        { &e.channelLinkBiasKnob, p.channelLinkBiasParameter },
        { &e.channelLinkFilterKnob, p.channelLinkFilterParameter },
        { &e.channelLinkLimitKnob, p.channelLinkLimitParameter },
    };
}

void setEnabledAndAlpha (juce::Component& c, bool enabled)
{
    c.setAlpha (enabled ? 1.0f : dimmedAlpha);
    c.setEnabled (enabled);
}

namespace
{
template <typename Knobs, typename Leds>
void setModifiersActive (bool& activeFlag, const Knobs& knobs, const Leds& leds, bool active)
{
    activeFlag = active;

    for (auto* knob : knobs)
        setEnabledAndAlpha (*knob, active);

    if (! active)
        for (auto* led : leds)
            led->setValue (0.0, juce::sendNotificationAsync);
}

// Read from the knobs and switches rather than the raw values: for a change
// made on the message thread (a style, a load) the framework updates a
// control before the raw value it reads from.
bool allPeakDetectorsOff (const SolvarAudioProcessorEditor& e)
{
    return (float) e.det_peak_lowKnob.getValue() == peakDetectorOffDb
        && (float) e.det_peak_midKnob.getValue() == peakDetectorOffDb
        && (float) e.det_peak_highKnob.getValue() == peakDetectorOffDb;
}
} // namespace

void setAttackModifiersActive (SolvarAudioProcessorEditor& e, bool active)
{
    setModifiersActive (e.attackModsActive, attackModifierKnobs (e), attackModifierLeds (e), active);
}

void setReleaseModifiersActive (SolvarAudioProcessorEditor& e, bool active)
{
    setModifiersActive (e.releaseModsActive, releaseModifierKnobs (e), releaseModifierLeds (e), active);
}

void updateTransientKnobs (SolvarAudioProcessorEditor& e)
{
    // Never brings back a knob of a modifier group that is switched off.
    const auto peakDetectorsOn = ! allPeakDetectorsOff (e);
    setEnabledAndAlpha (e.xTransAttKnob, peakDetectorsOn && e.attackModsActive);
    setEnabledAndAlpha (e.xTransRelKnob, peakDetectorsOn && e.releaseModsActive);
}

void applyEnvMixRule (SolvarAudioProcessorEditor& e)
{
    if ((float) e.envMixKnob.getValue() > envMixModifierLimit)
    {
        setAttackModifiersActive (e, false);
        setReleaseModifiersActive (e, false);
        return;
    }

    if (e.useAttModButton.getToggleState())
        setAttackModifiersActive (e, true);

    if (e.useRelModButton.getToggleState())
        setReleaseModifiersActive (e, true);
}

void updateBiasKnob (SolvarAudioProcessorEditor& e)
{
    const auto amount = (float) e.channelLinkAmountKnob.getValue();
    e.channelLinkBiasKnob.linkAmount = amount;
    setEnabledAndAlpha (e.channelLinkBiasKnob, ! (amount > biasKnobLinkLimit));
    e.channelLinkBiasKnob.repaint();
}

void updateMeterFloor (SolvarAudioProcessorEditor& e)
{
    e.meterLookAndFeel->setDecibelFloor (meterFloorForZoom (e.meterZoomSwitch.getValue()));
}

void linkBands (SolvarAudioProcessorEditor& e, juce::Slider& changed)
{
    if (e.isConstructing() || e.audioProcessor.stateJustLoaded.load() || ! e.rmsPeakLinkButton.getToggleState())
        return;

    const std::array<juce::Slider*, 3> groups[] = {
        { &e.det_avg_lowKnob, &e.det_avg_midKnob, &e.det_avg_highKnob },
        { &e.det_peak_lowKnob, &e.det_peak_midKnob, &e.det_peak_highKnob },
    };

    for (auto& group : groups)
    {
        if (std::find (group.begin(), group.end(), &changed) == group.end())
            continue;

        for (auto* other : group)
            if (other != &changed)
                other->setValue (changed.getValue(), juce::sendNotificationAsync);

        return;
    }
}

void showCustomStyle (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;
    (p.activePreset.load() != 0 ? p.styleNameB : p.styleNameA) = "CUSTOM";
    e.styleLabel.setText ("CUSTOM", juce::dontSendNotification);
}
//==============================================================================
// The slider listener. It runs for every change of a listened-to slider.
void sliderValueChanged (SolvarAudioProcessorEditor& e, juce::Slider& slider)
{
    if (&slider == &e.meterZoomSwitch)
        updateMeterFloor (e);

    if (&slider == &e.channelLinkAmountKnob)
        updateBiasKnob (e);

    if (&slider == &e.det_peak_lowKnob || &slider == &e.det_peak_midKnob || &slider == &e.det_peak_highKnob)
        updateTransientKnobs (e);

    // For every slider: the envMix rule may undo what the transient rule just
    // disabled, exactly as updateGuiState orders them.
    applyEnvMixRule (e);

    linkBands (e, slider);
}

void updateGuiState (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;

    e.channelLinkBiasKnob.linkAmount = (float) e.channelLinkAmountKnob.getValue();
    e.channelLinkBiasKnob.repaint();

    e.tooltipWindow->setTooltipsEnabled (e, p.showTooltipsParameter->load() != 0.0f);

    const auto slotB = p.activePreset.load() != 0;
    // With notification, so the name is stored back into the active slot.
    e.presetLabel.setText (slotB ? p.presetNameB : p.presetNameA, juce::sendNotification);
    e.styleLabel.setText (slotB ? p.styleNameB : p.styleNameA, juce::dontSendNotification);

    setAttackModifiersActive (e, p.useAttModParameter->load() != 0.0f);
    setReleaseModifiersActive (e, p.useRelModParameter->load() != 0.0f);
    updateTransientKnobs (e);
    applyEnvMixRule (e);

    e.meterDimmer.setVisible (p.bypassParameter->load() != 0.0f);
    updateMeterFloor (e);
}

void storeReferenceValues (SolvarAudioProcessorEditor& e)
{
    for (auto& reference : referenceKnobs (e))
        reference.knob->snapshotValue = (double) reference.rawValue->load();
}

void swapReferenceValues (SolvarAudioProcessorEditor& e)
{
    for (auto& reference : referenceKnobs (e))
        std::swap (reference.knob->snapshotValue, reference.knob->otherSnapshotValue);
}

//==============================================================================
// The button listener. Bound toggles reach it after their attachment has set
// them, also when the parameter changed elsewhere (a style, a load,
// automation). The clicked toggle's own state is read, not its parameter's
// raw value: for a change made on the message thread the framework notifies
// the attachment before it updates the raw value.
namespace
{
// Click and state notifications both, so the other toggle's attachment
// writes its parameter and its own branch here runs.
void setWithNotification (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::sendNotification);
}

bool isOn (const std::atomic<float>* rawValue)
{
    return rawValue->load() != 0.0f;
}

bool isOn (const juce::Button& toggle)
{
    return toggle.getToggleState();
}
} // namespace

void buttonClicked (SolvarAudioProcessorEditor& e, juce::Button& clicked)
{
    // While the attachments make their first updates, a twin switch may not
    // be attached yet: mirroring or excluding now would write the twin's
    // parameter from a state that is not its own. Opening the editor changes
    // no parameter and asks for no resize.
    const auto mayChangeOthers = ! e.isConstructing();
    auto& p = e.audioProcessor;
    const auto channelsLinked = isOn (p.paramLinkParameter);
    auto* button = &clicked;

    if (button == &e.soloButton)
    {
        if (mayChangeOthers && e.soloButton.getToggleState())
            setWithNotification (e.soloCh2Button, false);
    }
    else if (button == &e.soloCh2Button)
    {
        if (mayChangeOthers && e.soloCh2Button.getToggleState())
            setWithNotification (e.soloButton, false);
    }
    else if (button == &e.warmButton)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (e.warmCh2Button, e.warmButton.getToggleState());
    }
    else if (button == &e.warmCh2Button)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (e.warmButton, e.warmCh2Button.getToggleState());
    }
    else if (button == &e.scTypeButton || button == &e.scTypeButtonCh2)
    {
        const auto channel = button == &e.scTypeButton ? 0 : 1;
        showMenuAt (e, *button, createScTypeMenu(),
                    [channel] (SolvarAudioProcessorEditor& target, int result) { applyScTypeChoice (target, channel, result); });
    }
    else if (button == &e.sc_peak_softButton)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (e.sc_peak_softCh2Button, e.sc_peak_softButton.getToggleState());

        // The engine redesigns the emphasis filter at its next block.
        p.lastEmphasisChoice[0].store (-1.0, std::memory_order_release);
    }
    else if (button == &e.sc_peak_softCh2Button)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (e.sc_peak_softButton, e.sc_peak_softCh2Button.getToggleState());

        p.lastEmphasisChoice[1].store (-1.0, std::memory_order_release);
    }
    else if (button == &e.useAttModButton)
    {
        if (! isOn (e.useAttModButton))
            setAttackModifiersActive (e, false);
        else if ((float) e.envMixKnob.getValue() < envMixModifierLimit)
            setAttackModifiersActive (e, true);
    }
    else if (button == &e.useRelModButton)
    {
        if (! isOn (e.useRelModButton))
            setReleaseModifiersActive (e, false);
        else if ((float) e.envMixKnob.getValue() < envMixModifierLimit)
            setReleaseModifiersActive (e, true);
    }
    else if (button == &e.abSwitch)
    {
        switchActiveSlot (e);
    }
    else if (button == &e.loadButton)
    {
        showLoadDialog (e);
    }
    else if (button == &e.saveButton)
    {
        showSaveDialog (e);
    }
    else if (button == &e.abCopyButton)
    {
        copyToInactiveSlot (e);
    }
    else if (button == &e.showTooltipsButton)
    {
        e.tooltipWindow->setTooltipsEnabled (e, isOn (e.showTooltipsButton));
    }
    else if (button == &e.showStyleEditorButton)
    {
        // The next display tick resizes; the host may not allow it from here.
        if (mayChangeOthers)
            e.resizePending = true;
    }
    else if (button == &e.infoToggle)
    {
        e.showAboutBox();
    }
    else if (button == &e.stylePrevButton)
    {
        e.styleLabel.selectPreviousStyle();
    }
    else if (button == &e.styleNextButton)
    {
        e.styleLabel.selectNextStyle();
    }
    else if (button == &e.presetNextButton || button == &e.presetPrevButton)
    {
        // Nothing at the ends of the list; entry 0 is a placeholder.
        const auto file = button == &e.presetNextButton ? e.presetBrowseList.next() : e.presetBrowseList.previous();

        if (file != juce::File())
            e.loadPresetFile (file, false);
    }
    else if (button == &e.bypassButton)
    {
        e.meterDimmer.setVisible (isOn (e.bypassButton));
    }
    else if (button == &e.autoGainButton || button == &e.autoGainButtonCh2)
    {
        const auto channel = button == &e.autoGainButton ? 0 : 1;
        p.startAutoGain (channel);

        // The clicked button starts blinking itself; its linked twin is told.
        if (channelsLinked)
            (channel == 0 ? e.autoGainButtonCh2 : e.autoGainButton).startBlinking();
    }
    else if (button == &e.xRatioSpeedButton)
    {
        showMenuAt (e, e.xRatioSpeedButton, createRatioSpeedMenu(), applyRatioSpeedChoice);
    }
    else if (button == &e.xMemSpeedButton)
    {
        showMenuAt (e, e.xMemSpeedButton, createMemSpeedMenu(), applyMemSpeedChoice);
    }
}

//==============================================================================
// The display tick. Every value is set with asynchronous notification, so a
// tick never runs listeners itself.
namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// A reading that is not finite leaves the last shown value in place.
template <typename Field, typename Value>
void keepIfFinite (Field& field, Value reading) noexcept
{
    if (std::isfinite ((double) reading))
        field = (Field) reading;
}

void showValue (juce::Slider& slider, double value)
{
    slider.setValue (finiteOr (value, 0.0), juce::sendNotificationAsync);
}
} // namespace

void runDisplayTick (SolvarAudioProcessorEditor& e)
{
    using Editor = SolvarAudioProcessorEditor;

    if (e.resizePending)
    {
        e.resizePending = false;
        e.setEditorHeight (Editor::editorWidth, e.showStyleEditorButton.getToggleState() ? Editor::tallHeight
                                                                                          : Editor::shortHeight);
        e.repaint();
    }

    auto& p = e.audioProcessor;
    const auto& channel1 = p.compressorChannels[0];
    const auto& channel2 = p.compressorChannels[1];

    const auto attackLeds = modifierLedValues (channel1.attackGapDb.load (relaxed), p.xAttQuietRangeParameter->load (relaxed),
                                               p.xAttLoudParameter->load (relaxed), channel1.attackRangeFactor.load (relaxed),
                                               channel1.attackRangeFactorLimited.load (relaxed), p.xAttQuietParameter->load (relaxed));
    const auto releaseLeds = modifierLedValues (channel1.releaseGapDb.load (relaxed), p.xRelQuietRangeParameter->load (relaxed),
                                                p.xRelLoudParameter->load (relaxed), channel1.releaseRangeFactor.load (relaxed),
                                                channel1.releaseRangeFactorLimited.load (relaxed), p.xRelQuietParameter->load (relaxed));

    if (e.attackModsActive)
    {
        showValue (e.attackLoudLed, attackLeds.loud);
        showValue (e.attackQuietLed, attackLeds.quiet);
        showValue (e.attackTransientLed, channel1.attackTransientHold.load (relaxed));
        showValue (e.attackMemoryLed, std::abs (channel1.attackMemoryOffset.load (relaxed)) / 40.0);
    }

    if (e.releaseModsActive)
    {
        showValue (e.releaseLoudLed, releaseLeds.loud);
        showValue (e.releaseQuietLed, releaseLeds.quiet);
        showValue (e.releaseTransientLed, channel1.releaseTransientHold.load (relaxed));
        showValue (e.releaseMemoryLed, std::abs (channel1.releaseMemoryOffset.load (relaxed)) / 650.0);
    }

    const std::array<juce::Slider*, 6> bandLeds { &e.lowBandRmsLed, &e.lowBandPeakLed, &e.midBandRmsLed,
                                                  &e.midBandPeakLed, &e.highBandRmsLed, &e.highBandPeakLed };

    for (size_t i = 0; i < bandLeds.size(); ++i)
        showValue (*bandLeds[i], p.bandLedLevels[i].load (relaxed));

    showValue (e.linkLimitLed, p.linkLimitActive.load (relaxed));

    auto& snapshot = p.displaySnapshot;
    keepIfFinite (snapshot.ratio1, p.effectiveRatio[0].load (relaxed));
    keepIfFinite (snapshot.attackMs1, channel1.currentAttackMs.load (relaxed));
    keepIfFinite (snapshot.releaseMs1, channel1.currentReleaseMs.load (relaxed));
    keepIfFinite (snapshot.detectorLevel1, p.detectorLevelDb[0].load (relaxed));

    const auto linked = p.stereoLinked.load (relaxed);

    if (! linked)
    {
        keepIfFinite (snapshot.ratio2, p.effectiveRatio[1].load (relaxed));
        keepIfFinite (snapshot.attackMs2, channel2.currentAttackMs.load (relaxed));
        keepIfFinite (snapshot.releaseMs2, channel2.currentReleaseMs.load (relaxed));
        keepIfFinite (snapshot.detectorLevel2, p.detectorLevelDb[1].load (relaxed));
    }

    showValue (e.ratioRing, snapshot.ratio1);
    showValue (e.attackRing, snapshot.attackMs1);
    showValue (e.releaseRing, snapshot.releaseMs1);
    showValue (e.levelRing, snapshot.detectorLevel1);

    if (linked)
    {
        // Channel 2 follows channel 1: its rings show nothing of their own.
        for (auto* ring : { &e.ratioRingCh2, &e.attackRingCh2, &e.releaseRingCh2, &e.levelRingCh2 })
            ring->setLookAndFeel (&e.lookAndFeelModRingBigEmpty);

        return;
    }

    e.ratioRingCh2.setLookAndFeel (&e.lookAndFeelModRingBig);
    e.attackRingCh2.setLookAndFeel (&e.lookAndFeelModRingBig);
    e.releaseRingCh2.setLookAndFeel (&e.lookAndFeelModRingBig);
    e.levelRingCh2.setLookAndFeel (&e.lookAndFeelModRingBigLevel);

    showValue (e.ratioRingCh2, snapshot.ratio2);
    showValue (e.attackRingCh2, snapshot.attackMs2);
    showValue (e.releaseRingCh2, snapshot.releaseMs2);
    showValue (e.levelRingCh2, snapshot.detectorLevel2);
}

//==============================================================================
void scEqTypeChanged (SolvarAudioProcessorEditor& e, int channel)
{
    const auto& display = channel == 0 ? e.sc_eq_typeDisplay : e.sc_eq_typeCh2Display;
    e.placeSidechainControls (channel, (float) display.getValue());
}

void markStyleCustom (SolvarAudioProcessorEditor& e)
{
    // Opening the editor, applying a style and loading a state all move the
    // style controls without the user having edited the style.
    if (e.isConstructing() || e.styleLabel.styleJustChanged || e.audioProcessor.stateJustLoaded.load())
        return;

    showCustomStyle (e);
}

void presetLabelTextChanged (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;
    (p.activePreset.load() != 0 ? p.presetNameB : p.presetNameA) = e.presetLabel.getText();
}

void presetLabelMouseDown (SolvarAudioProcessorEditor& e)
{
    hidePresetArrows (e);
    e.showPresetMenu();
}

void styleLabelTextChanged (SolvarAudioProcessorEditor& e)
{
    styles::storeStyleNameAndApply (e.audioProcessor, e.styleLabel.getText(), e.styleLabel.selectedStyleIndex);
}

void showPresetArrows (SolvarAudioProcessorEditor& e)
{
    // Dimmed while there is nothing to step to.
    const auto alpha = e.presetBrowseList.canStep() ? 1.0f : 0.5f;

    for (auto* arrow : { static_cast<juce::Component*> (&e.presetNextButton), static_cast<juce::Component*> (&e.presetPrevButton) })
    {
        arrow->setAlpha (alpha);
        arrow->setVisible (true);
    }
}

void hidePresetArrows (SolvarAudioProcessorEditor& e)
{
    e.presetNextButton.setVisible (false);
    e.presetPrevButton.setVisible (false);
}

//==============================================================================
void applyStyle (SolvarAudioProcessorEditor& e, int styleIndex)
{
    styles::applyStyle (e.valueTreeState, styleIndex);
}

//==============================================================================
// The work itself is done by the preset file and menu units; the editor
// shows the result.
void showLoadedPreset (SolvarAudioProcessorEditor& e, const preset_file::LoadResult& result)
{
    if (result.loaded)
    {
        e.presetLabel.setText (result.presetName, juce::sendNotification);
        e.styleLabel.setText (result.styleName, juce::dontSendNotification);
    }

    e.updateGuiState (false);
    e.storeReferenceValues();
}

void loadPresetFile (SolvarAudioProcessorEditor& e, juce::File file, bool rememberDirectory)
{
    const auto result = preset_file::loadPresetFile (e.audioProcessor, file, rememberDirectory);

    if (result.loaded)
        e.presetBrowseList.noteLoaded (file);

    showLoadedPreset (e, result);
}

void filesDropped (SolvarAudioProcessorEditor& e, const juce::StringArray& files, int x, int y)
{
    const auto result = preset_file::filesDropped (e.audioProcessor, files, x, y);

    switch (result.outcome)
    {
        case preset_file::DropOutcome::ignored:
            return;

        case preset_file::DropOutcome::presetLoaded:
            e.presetBrowseList.noteLoaded (result.file);
            showLoadedPreset (e, result.load);
            return;

        case preset_file::DropOutcome::refused:
        case preset_file::DropOutcome::regionImported:
            e.updateGuiState (false);
            e.storeReferenceValues();
            return;
    }
}

juce::PopupMenu rebuildPresetMenu (SolvarAudioProcessorEditor& e)
{
    auto& settings = e.audioProcessor.settings;
    auto contents = preset_menu::buildPresetMenu (preset_file::folderFromSetting (settings.factoryPresetDir),
                                                  preset_file::folderFromSetting (settings.userPresetDir));
    e.presetBrowseList.setList (contents.browseList);
    return std::move (contents.menu);
}

void showPresetMenu (SolvarAudioProcessorEditor& e)
{
    const juce::Component::SafePointer<SolvarAudioProcessorEditor> editor (&e);

    preset_menu::showPresetMenu (e.presetLabel, rebuildPresetMenu (e), [editor] (int chosenId)
    {
        if (auto* target = editor.getComponent())
            loadPresetMenuItem (*target, chosenId);
    });
}

void loadPresetMenuItem (SolvarAudioProcessorEditor& e, int chosenId)
{
    // 0 is a dismissed menu; an id that names no list entry loads nothing.
    if (chosenId == 0)
        return;

    const auto file = e.presetBrowseList.select (chosenId);

    if (file != juce::File())
        e.loadPresetFile (file, false);
}

void showLoadDialog (SolvarAudioProcessorEditor& e)
{
    const juce::Component::SafePointer<SolvarAudioProcessorEditor> editor (&e);

    e.presetDialogs.showLoadDialog (e, [editor] (const preset_file::LoadResult& result)
    {
        if (auto* target = editor.getComponent())
            showLoadedPreset (*target, result);
    });
}

void showSaveDialog (SolvarAudioProcessorEditor& e)
{
    const juce::Component::SafePointer<SolvarAudioProcessorEditor> editor (&e);

    e.presetDialogs.showSaveDialog (e, e.presetLabel.getText(), [editor] (const preset_file::SaveResult& result)
    {
        if (auto* target = editor.getComponent(); target != nullptr && result.saved)
            target->presetLabel.setText (result.presetName, juce::dontSendNotification);
    });
}

//==============================================================================
void applyUiScale (SolvarAudioProcessorEditor& e)
{
    ui_scale::applyUiScale (e.audioProcessor.settings);
}

void showAboutBox (SolvarAudioProcessorEditor& e)
{
    using Editor = SolvarAudioProcessorEditor;

    e.setEditorHeight (Editor::editorWidth, Editor::tallHeight);
    e.aboutBox.updateUiSizeButtonText();

    // The box is a member, but its callbacks may run from a menu that
    // answers late; the safe pointer keeps them harmless then.
    const juce::Component::SafePointer<Editor> editor (&e);

    e.aboutBox.onClose = [editor]
    {
        if (auto* target = editor.getComponent())
        {
            const auto tall = target->audioProcessor.showStyleEditorParameter->load() != 0.0f;
            target->setEditorHeight (Editor::editorWidth, tall ? Editor::tallHeight : Editor::shortHeight);
            target->repaint();
        }
    };

    e.aboutBox.onUiScaleChanged = [editor]
    {
        if (auto* target = editor.getComponent())
        {
            target->applyUiScale();
            target->setEditorHeight (Editor::editorWidth, Editor::tallHeight);
        }
    };

    e.aboutBox.setVisible (true);
}

//==============================================================================
// The sidechain-type menu and the two speed menus. A menu item's id is the
// parameter value plus one, so that 0 stays free for "dismissed".
juce::PopupMenu createScTypeMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "SC Emphasis");
    menu.addItem (2, "SC Dip");
    menu.addItem (3, "SC Lowpass");
    return menu;
}

juce::PopupMenu createRatioSpeedMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Slow (default)");
    menu.addItem (3, "Medium Slow");
    menu.addItem (4, "Medium Fast");
    menu.addItem (2, "Fast");
    menu.addSeparator();
    menu.addItem (5, "Slow + Peak");
    menu.addItem (6, "Adaptive RMS");
    menu.addItem (7, "Adaptive RMS + Peak");
    return menu;
}

juce::PopupMenu createMemSpeedMenu()
{
    juce::PopupMenu menu;
    menu.addItem (2, "Slow");
    menu.addItem (1, "Medium (default)");
    menu.addItem (3, "Fast");
    return menu;
}

namespace
{
// Ids outside the menu (a dismissed menu gives 0) change nothing.
bool isItemOf (int menuResult, int numItems) noexcept
{
    return menuResult >= 1 && menuResult <= numItems;
}

void applySpeedChoice (SolvarAudioProcessorEditor& e, juce::Slider& display, int menuResult, int numItems)
{
    if (! isItemOf (menuResult, numItems))
        return;

    const auto value = (double) (menuResult - 1);

    // The speeds belong to a style, but have no style callback of their own.
    if (value != display.getValue())
        showCustomStyle (e);

    display.setValue (value, juce::sendNotificationSync);
}
} // namespace

void applyScTypeChoice (SolvarAudioProcessorEditor& e, int channel, int menuResult)
{
    if (! isItemOf (menuResult, 3))
        return;

    auto& display = channel == 0 ? e.sc_eq_typeDisplay : e.sc_eq_typeCh2Display;
    display.setValue ((double) (menuResult - 1), juce::sendNotificationSync);
}

void applyRatioSpeedChoice (SolvarAudioProcessorEditor& e, int menuResult)
{
    applySpeedChoice (e, e.xRatioAltSpeedDisplay, menuResult, 7);
}

void applyMemSpeedChoice (SolvarAudioProcessorEditor& e, int menuResult)
{
    applySpeedChoice (e, e.xMemAltSpeedDisplay, menuResult, 3);
}

void showMenuAt (SolvarAudioProcessorEditor& e, juce::Button& button, juce::PopupMenu menu,
                 std::function<void (SolvarAudioProcessorEditor&, int)> applyResult)
{
    // The window may close before the user chooses: the result then finds
    // no editor and changes nothing.
    juce::Component::SafePointer<SolvarAudioProcessorEditor> editor (&e);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [editor, applyResult = std::move (applyResult)] (int result)
                        {
                            if (auto* target = editor.getComponent())
                                applyResult (*target, result);
                        });
}

//==============================================================================
// A/B switching and copying. The parameters of a switch are swapped on the
// audio thread at its next block; the editor only flips the active index and
// raises the request. The audio thread holds the callback lock around every
// block, so whatever must not overlap a swap is done under that lock here.
void switchActiveSlot (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;
    bool toSlotB = false;

    {
        const juce::ScopedLock lock (p.getCallbackLock());

        toSlotB = p.activePreset.load() != 1;
        p.activePreset.store (toSlotB ? 1 : 0);

        // An earlier switch that the audio thread has not performed yet is
        // undone rather than followed by a second one: the parameters still
        // belong to the slot we are returning to.
        const auto earlierSwitchPending = p.abSwitchRequested.load (std::memory_order_acquire);
        p.abSwitchRequested.store (! earlierSwitchPending, std::memory_order_release);
    }

    if (toSlotB && p.styleNameB.isEmpty())
        p.styleNameB = p.styleNameA;

    e.abSwitch.setToggleState (toSlotB, juce::dontSendNotification);
    // With notification, so the name is stored back into the active slot.
    e.presetLabel.setText (toSlotB ? p.presetNameB : p.presetNameA, juce::sendNotification);
    e.styleLabel.setText (toSlotB ? p.styleNameB : p.styleNameA, juce::dontSendNotification);

    e.swapReferenceValues();
}

void copyToInactiveSlot (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;

    {
        const juce::ScopedLock lock (p.getCallbackLock());

        // The other slot gets what plays: a linked edit's copy included.
        p.completeLinkCopies();

        if (p.abSwitchRequested.load (std::memory_order_acquire))
            p.swapABSlots();
    }

    // No switch is pending now, and only this thread starts one, so the audio
    // thread leaves the slots alone while the state is copied.
    auto state = p.apvts.copyState();
    const auto slotB = p.activePreset.load() != 0;

    {
        const juce::ScopedLock lock (p.getCallbackLock());
        (slotB ? p.presetA : p.presetB) = state;
    }

    if (slotB)
    {
        p.presetNameA = p.presetNameB;
        p.styleNameA = p.styleNameB;
    }
    else
    {
        p.presetNameB = p.presetNameA;
        p.styleNameB = p.styleNameA;
    }
}
} // namespace editor_behaviour
