#include "editor/EditorBehaviour.h"

#include "editor/PluginEditor.h"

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
} // namespace editor_behaviour
