/*
 * Polls the processor's published readings and turns them into slider positions for LEDs and
 * rings. LED readings go straight to their sliders, while ring readings pass through the
 * processor's displaySnapshot, which holds the last finite value of each. Channel 2 is handled
 * last, because a linked pair ends the tick early.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"

// The 40 Hz display tick: a pending resize, then the LEDs and rings from the
// values the audio thread publishes. Every value is set with asynchronous
// notification, so a tick never runs listeners itself.

namespace
{
// Enough here, since each reading is shown on its own and none guards other data; one tick may mix
// values from two audio blocks.
constexpr auto relaxed = std::memory_order_relaxed;

// A reading that is not finite leaves the last shown value in place.
template <typename Field, typename Value>
void keepIfFinite (Field& field, Value reading) noexcept
{
    if (std::isfinite ((double) reading))
        field = (Field) reading;
}

// Passes 0.0 as the substitute for a reading that is not finite, unlike keepIfFinite, which holds
// the old one.
void showValue (juce::Slider& slider, double value)
{
    slider.setValue (editor_behaviour::finiteOr (value, 0.0), juce::sendNotificationAsync);
}
} // namespace

void SolvarAudioProcessorEditor::runDisplayTick()
{
    timerCallback();
}

void SolvarAudioProcessorEditor::timerCallback()
{
    using editor_behaviour::modifierLedValues;

    if (resizePending)
    {
        // Cleared before resizing, so a request raised during the resize survives until the next
        // tick.
        resizePending = false;
        // The toggle is read now, not when the resize was requested, so several clicks between
        // ticks end in one resize to the final state: 668 or 472 pixels high.
        setEditorHeight (editorWidth, showStyleEditorButton.getToggleState() ? tallHeight : shortHeight);
        repaint();
    }

    auto& p = audioProcessor;
    const auto& channel1 = p.compressorChannels[0];
    const auto& channel2 = p.compressorChannels[1];

    // The arguments are all plain numbers, so a swapped pair would still compile; keep the attack
    // and release calls in the same order.
    const auto attackLeds = modifierLedValues (channel1.attackGapDb.load (relaxed), p.xAttQuietRangeParameter->load (relaxed),
                                               p.xAttLoudParameter->load (relaxed), channel1.attackRangeFactor.load (relaxed),
                                               channel1.attackRangeFactorLimited.load (relaxed), p.xAttQuietParameter->load (relaxed));
    const auto releaseLeds = modifierLedValues (channel1.releaseGapDb.load (relaxed), p.xRelQuietRangeParameter->load (relaxed),
                                                p.xRelLoudParameter->load (relaxed), channel1.releaseRangeFactor.load (relaxed),
                                                channel1.releaseRangeFactorLimited.load (relaxed), p.xRelQuietParameter->load (relaxed));

    // While the modifiers are inactive, the tick leaves their LEDs untouched.
    if (attackModsActive)
    {
        showValue (attackLoudLed, attackLeds.loud);
        showValue (attackQuietLed, attackLeds.quiet);
        showValue (attackTransientLed, channel1.attackTransientHold.load (relaxed));
        // Only the size of the offset counts: -20 and 20 both show 0.5. The release LED below
        // divides by 650 instead, so 325 shows 0.5 there.
        showValue (attackMemoryLed, std::abs (channel1.attackMemoryOffset.load (relaxed)) / 40.0);
    }

    if (releaseModsActive)
    {
        showValue (releaseLoudLed, releaseLeds.loud);
        showValue (releaseQuietLed, releaseLeds.quiet);
        showValue (releaseTransientLed, channel1.releaseTransientHold.load (relaxed));
        showValue (releaseMemoryLed, std::abs (channel1.releaseMemoryOffset.load (relaxed)) / 650.0);
    }

    // The order must match bandLedLevels: low, mid, high, with RMS before peak in each, so index 3
    // is the mid band's peak.
    const std::array<juce::Slider*, 6> bandLeds { &lowBandRmsLed, &lowBandPeakLed, &midBandRmsLed,
                                                  &midBandPeakLed, &highBandRmsLed, &highBandPeakLed };

    for (size_t i = 0; i < bandLeds.size(); ++i)
        showValue (*bandLeds[i], p.bandLedLevels[i].load (relaxed));

    showValue (linkLimitLed, p.linkLimitActive.load (relaxed));

    // Belongs to the processor, so the last finite readings outlive this window.
    auto& snapshot = p.displaySnapshot;
    keepIfFinite (snapshot.ratio1, p.effectiveRatio[0].load (relaxed));
    keepIfFinite (snapshot.attackMs1, channel1.currentAttackMs.load (relaxed));
    keepIfFinite (snapshot.releaseMs1, channel1.currentReleaseMs.load (relaxed));
    keepIfFinite (snapshot.detectorLevel1, p.detectorLevelDb[0].load (relaxed));

    // Read once, so both tests below agree even if the audio thread changes the flag during the
    // tick.
    const auto linked = p.stereoLinked.load (relaxed);

    if (! linked)
    {
        keepIfFinite (snapshot.ratio2, p.effectiveRatio[1].load (relaxed));
        keepIfFinite (snapshot.attackMs2, channel2.currentAttackMs.load (relaxed));
        keepIfFinite (snapshot.releaseMs2, channel2.currentReleaseMs.load (relaxed));
        keepIfFinite (snapshot.detectorLevel2, p.detectorLevelDb[1].load (relaxed));
    }

    // Rings show the snapshot, not the raw reading: after a ratio of 4 a NaN leaves the ring at 4,
    // where showValue alone would fall back to 0.
    showValue (ratioRing, snapshot.ratio1);
    showValue (attackRing, snapshot.attackMs1);
    showValue (releaseRing, snapshot.releaseMs1);
    showValue (levelRing, snapshot.detectorLevel1);

    if (linked)
    {
        // Channel 2 follows channel 1: its rings show nothing of their own.
        for (auto* ring : { &ratioRingCh2, &attackRingCh2, &releaseRingCh2, &levelRingCh2 })
            ring->setLookAndFeel (&lookAndFeelModRingBigEmpty);

        return;
    }

    // Undoes the empty look of a linked tick. Repeating this at every tick is cheap, because JUCE
    // ignores a look that is already set. The level ring has a look of its own.
    ratioRingCh2.setLookAndFeel (&lookAndFeelModRingBig);
    attackRingCh2.setLookAndFeel (&lookAndFeelModRingBig);
    releaseRingCh2.setLookAndFeel (&lookAndFeelModRingBig);
    levelRingCh2.setLookAndFeel (&lookAndFeelModRingBigLevel);

    showValue (ratioRingCh2, snapshot.ratio2);
    showValue (attackRingCh2, snapshot.attackMs2);
    showValue (releaseRingCh2, snapshot.releaseMs2);
    showValue (levelRingCh2, snapshot.detectorLevel2);
}
