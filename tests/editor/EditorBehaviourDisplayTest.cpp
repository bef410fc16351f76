/*
 * Checks what the editor shows after a display tick: modifier LEDs, band LEDs, rings and the
 * snapshot kept in the processor. The pure calculations are tested first with plain numbers. The
 * other tests write readings into the processor with PublishedValues, call runDisplayTick by hand
 * and read the sliders, so they need not wait for a timer. The tick also carries out a pending
 * resize, and it must keep non-finite readings away from the sliders. Values published after a
 * tick show up only at the next one.
 */
#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"

#include <gtest/gtest.h>

#include <limits>

using namespace editor_testing;
using editor_behaviour::modifierLedValues;

namespace
{
constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();

// One call of modifierLedValues and its result. Above the crossover, loud is loudAmount /
// rangeFactor and quiet is 0; otherwise quiet is rangeFactorLimited / quietAmount and loud is 0.
// The third row has a gap of -3 against 4, so quiet is 1 / 4 = 0.25. A quotient that is not finite
// becomes 0.
struct LedCase
{
    double gapDb, crossover, loudAmount, rangeFactor, rangeFactorLimited, quietAmount;
    double expectedLoud, expectedQuiet;
};

TEST (EditorBehaviourLeds, LoudAboveTheCrossoverQuietAtOrBelowIt)
{
    const LedCase cases[] = {
        { 5.0, 4.0, 0.5, 2.0, 1.5, 2.0, 0.25, 0.0 },   // loud: 0.5 / 2
        { 4.0, 4.0, 0.5, 2.0, 1.5, 2.0, 0.0, 0.75 },   // equal is quiet: 1.5 / 2
        { -3.0, 4.0, 0.5, 2.0, 1.0, 4.0, 0.0, 0.25 },
        { 20.0, 0.1, 10.0, 4.0, 1.0, 1.0, 2.5, 0.0 },  // above 1: the LED clamps it
        { 5.0, 4.0, 0.5, 0.0, 1.5, 2.0, 0.0, 0.0 },    // division by zero shows dark
        { 0.0, 4.0, 0.5, 2.0, 1.5, 0.0, 0.0, 0.0 },
        { nan, 4.0, 0.5, 2.0, 1.5, 2.0, 0.0, 0.75 },   // no comparison holds for NaN
        { 5.0, 4.0, nan, 2.0, 1.5, 2.0, 0.0, 0.0 },
        { inf, 4.0, 0.5, inf, 1.5, 2.0, 0.0, 0.0 },
    };

    for (auto& c : cases)
    {
        const auto leds = modifierLedValues (c.gapDb, c.crossover, c.loudAmount, c.rangeFactor, c.rangeFactorLimited, c.quietAmount);
        EXPECT_DOUBLE_EQ (leds.loud, c.expectedLoud) << "gap " << c.gapDb;
        EXPECT_DOUBLE_EQ (leds.quiet, c.expectedQuiet) << "gap " << c.gapDb;
    }
}

TEST (EditorBehaviourLeds, MeterFloorFollowsTheZoomSwitch)
{
    EXPECT_EQ (editor_behaviour::meterFloorForZoom (0.0), -20.0f);
    EXPECT_EQ (editor_behaviour::meterFloorForZoom (1.0), -5.0f);
    EXPECT_EQ (editor_behaviour::meterFloorForZoom (2.0), -2.5f);
    // Values other than exactly 0 and 1 end up at the last floor, NaN included, since it equals
    // neither.
    EXPECT_EQ (editor_behaviour::meterFloorForZoom (0.5), -2.5f);
    EXPECT_EQ (editor_behaviour::meterFloorForZoom (nan), -2.5f);
}

//==============================================================================
struct PublishedValues
{
    // The two gaps lie on either side of the default crossover of 4, so a single tick covers the
    // loud branch for attack and the quiet branch for release.
    double attackGap = 5.0, releaseGap = 1.0;
    float attackRange = 2.0f, attackRangeLimited = 1.0f, releaseRange = 4.0f, releaseRangeLimited = 1.0f;
    float attackHold = 0.4f, releaseHold = 0.6f, attackMemory = -20.0f, releaseMemory = 325.0f;
    // The last band lies above the range of the band LEDs on purpose, to show the clamp; the other
    // five lie inside it.
    std::array<float, 6> bands { 0.001f, 0.002f, 0.005f, 0.01f, 0.02f, 0.05f };
    float linkLimit = 0.3f;
    double ratio1 = 4.0, ratio2 = 8.0, level1 = -12.0, level2 = -30.0;
    float attack1 = 10.0f, release1 = 100.0f, attack2 = 20.0f, release2 = 200.0f;

    void publish (SolvarAudioProcessor& p) const
    {
        auto& c1 = p.compressorChannels[0];
        auto& c2 = p.compressorChannels[1];
        c1.attackGapDb = attackGap;
        c1.releaseGapDb = releaseGap;
        c1.attackRangeFactor = attackRange;
        c1.attackRangeFactorLimited = attackRangeLimited;
        c1.releaseRangeFactor = releaseRange;
        c1.releaseRangeFactorLimited = releaseRangeLimited;
        c1.attackTransientHold = attackHold;
        c1.releaseTransientHold = releaseHold;
        c1.attackMemoryOffset = attackMemory;
        c1.releaseMemoryOffset = releaseMemory;
        c1.currentAttackMs = attack1;
        c1.currentReleaseMs = release1;
        // Channel 2 gets just its times here. The modifier LEDs are checked against the readings
        // of channel 1, so its gaps and factors are left alone.
        c2.currentAttackMs = attack2;
        c2.currentReleaseMs = release2;

        for (size_t i = 0; i < bands.size(); ++i)
            p.bandLedLevels[i] = bands[i];

        p.linkLimitActive = linkLimit;
        p.effectiveRatio[0] = ratio1;
        p.effectiveRatio[1] = ratio2;
        p.detectorLevelDb[0] = level1;
        p.detectorLevelDb[1] = level2;
    }
};

// The non-finite test walks this list, so a display slider that is not added here goes unchecked.
std::vector<juce::Slider*> displaySliders (SolvarAudioProcessorEditor& e)
{
    return { &e.attackLoudLed, &e.attackQuietLed, &e.attackTransientLed, &e.attackMemoryLed,
             &e.releaseLoudLed, &e.releaseQuietLed, &e.releaseTransientLed, &e.releaseMemoryLed,
             &e.lowBandRmsLed, &e.lowBandPeakLed, &e.midBandRmsLed, &e.midBandPeakLed,
             &e.highBandRmsLed, &e.highBandPeakLed, &e.linkLimitLed,
             &e.ratioRing, &e.attackRing, &e.releaseRing, &e.levelRing,
             &e.ratioRingCh2, &e.attackRingCh2, &e.releaseRingCh2, &e.levelRingCh2 };
}

TEST (EditorBehaviourTimer, TickFeedsLedsRingsAndSnapshot)
{
    SolvarAudioProcessor processor;
    // Parameter defaults: xAttLoud 0.5, xAttQuiet 2, crossovers 4, xRelLoud 0.5, xRelQuiet 2.
    OpenEditor editor (processor);
    // Inactive modifier groups are not fed, so without this condition the LED checks below would
    // fail for an unrelated reason.
    ASSERT_TRUE (editor->attackModsActive && editor->releaseModsActive);

    const PublishedValues values;
    values.publish (processor);
    editor_behaviour::runDisplayTick (*editor);

    EXPECT_DOUBLE_EQ (editor->attackLoudLed.getValue(), 0.25);              // 0.5 / 2, gap 5 > 4
    EXPECT_DOUBLE_EQ (editor->attackQuietLed.getValue(), 0.0);
    // The reading is a float widened to double, and 0.4f is about 6e-9 away from 0.4, hence a
    // tolerance. Values such as 0.25 and 0.5 are exact in both types and are compared without one.
    EXPECT_NEAR (editor->attackTransientLed.getValue(), 0.4, 1e-7);
    EXPECT_DOUBLE_EQ (editor->attackMemoryLed.getValue(), 0.5);             // |-20| / 40
    EXPECT_DOUBLE_EQ (editor->releaseLoudLed.getValue(), 0.0);
    EXPECT_DOUBLE_EQ (editor->releaseQuietLed.getValue(), 0.5);             // 1 / 2, gap 1 <= 4
    EXPECT_NEAR (editor->releaseTransientLed.getValue(), 0.6, 1e-7);
    EXPECT_DOUBLE_EQ (editor->releaseMemoryLed.getValue(), 0.5);            // 325 / 650

    const std::array<juce::Slider*, 6> bandLeds { &editor->lowBandRmsLed, &editor->lowBandPeakLed, &editor->midBandRmsLed,
                                                  &editor->midBandPeakLed, &editor->highBandRmsLed, &editor->highBandPeakLed };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (bandLeds[i]->getValue(), values.bands[i], 1e-9) << i;
    EXPECT_NEAR (bandLeds[5]->getValue(), 0.025, 1e-9); // clamped into the band LEDs' range
    EXPECT_NEAR (editor->linkLimitLed.getValue(), 0.3, 1e-7);

    EXPECT_DOUBLE_EQ (editor->ratioRing.getValue(), 4.0);
    EXPECT_DOUBLE_EQ (editor->attackRing.getValue(), 10.0);
    EXPECT_DOUBLE_EQ (editor->releaseRing.getValue(), 100.0);
    EXPECT_DOUBLE_EQ (editor->levelRing.getValue(), -12.0);
    EXPECT_DOUBLE_EQ (editor->ratioRingCh2.getValue(), 8.0);
    EXPECT_DOUBLE_EQ (editor->attackRingCh2.getValue(), 20.0);
    EXPECT_DOUBLE_EQ (editor->releaseRingCh2.getValue(), 200.0);
    EXPECT_DOUBLE_EQ (editor->levelRingCh2.getValue(), -30.0);

    // The snapshot belongs to the processor and not to the editor, so these readings remain after
    // the editor closes.
    const auto& s = processor.displaySnapshot;
    EXPECT_EQ (s.ratio1, 4.0);
    EXPECT_EQ (s.ratio2, 8.0);
    EXPECT_EQ (s.attackMs1, 10.0f);
    EXPECT_EQ (s.releaseMs1, 100.0f);
    EXPECT_EQ (s.attackMs2, 20.0f);
    EXPECT_EQ (s.releaseMs2, 200.0f);
    EXPECT_EQ (s.detectorLevel1, -12.0);
    EXPECT_EQ (s.detectorLevel2, -30.0);
}

TEST (EditorBehaviourTimer, InactiveModifierGroupsAreNotFed)
{
    SolvarAudioProcessor processor;
    // Set before the editor opens, so the attack group is inactive from the first tick.
    set (processor, "useAttModParam", 0.0f);
    OpenEditor editor (processor);
    ASSERT_FALSE (editor->attackModsActive);

    PublishedValues().publish (processor);
    editor_behaviour::runDisplayTick (*editor);

    // The published attack values would light these LEDs if the group were active, so 0 shows that
    // they were skipped and not merely fed with nothing.
    for (auto* led : editor_behaviour::attackModifierLeds (*editor))
        EXPECT_EQ (led->getValue(), 0.0);

    // The groups are switched separately: release is still fed, and 325 / 650 gives 0.5.
    EXPECT_GT (editor->releaseMemoryLed.getValue(), 0.0);
}

TEST (EditorBehaviourTimer, StereoLinkedChannelTwoShowsEmptyRingsAndKeepsItsSnapshot)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    PublishedValues values;
    values.publish (processor);
    // This unlinked tick stores 8, 20 and -30 for channel 2, the readings that must survive once
    // the channels are linked.
    editor_behaviour::runDisplayTick (*editor);

    processor.stereoLinked = true;
    values.ratio2 = 16.0;
    values.attack2 = 99.0f;
    values.level2 = 0.0;
    // Channel 1 changes as well, to show that linking freezes only the second channel's part of
    // the snapshot.
    values.ratio1 = 3.0;
    values.publish (processor);
    editor_behaviour::runDisplayTick (*editor);

    // Linked rings are emptied by swapping their look, not their value: the ratio slider below
    // still holds 8.
    for (auto* ring : { &editor->ratioRingCh2, &editor->attackRingCh2, &editor->releaseRingCh2, &editor->levelRingCh2 })
        EXPECT_EQ (&ring->getLookAndFeel(), &editor->lookAndFeelModRingBigEmpty);

    EXPECT_EQ (processor.displaySnapshot.ratio1, 3.0);
    EXPECT_EQ (processor.displaySnapshot.ratio2, 8.0);     // the moment the channels became linked
    EXPECT_EQ (processor.displaySnapshot.attackMs2, 20.0f);
    EXPECT_EQ (processor.displaySnapshot.detectorLevel2, -30.0);
    EXPECT_DOUBLE_EQ (editor->ratioRingCh2.getValue(), 8.0);

    processor.stereoLinked = false;
    // Nothing is published again. The 16 and the 0 were already waiting in the processor, and this
    // tick takes them over because the channels are no longer linked.
    editor_behaviour::runDisplayTick (*editor);

    EXPECT_EQ (&editor->ratioRingCh2.getLookAndFeel(), &editor->lookAndFeelModRingBig);
    EXPECT_EQ (&editor->attackRingCh2.getLookAndFeel(), &editor->lookAndFeelModRingBig);
    EXPECT_EQ (&editor->releaseRingCh2.getLookAndFeel(), &editor->lookAndFeelModRingBig);
    // The level ring has a look of its own, so restoring one common look to all four rings would
    // be wrong.
    EXPECT_EQ (&editor->levelRingCh2.getLookAndFeel(), &editor->lookAndFeelModRingBigLevel);
    EXPECT_DOUBLE_EQ (editor->ratioRingCh2.getValue(), 16.0);
    EXPECT_DOUBLE_EQ (editor->levelRingCh2.getValue(), 0.0);
}

TEST (EditorBehaviourTimer, NoNonFiniteValueReachesADisplaySlider)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    PublishedValues good;
    good.publish (processor);
    editor_behaviour::runDisplayTick (*editor);
    // A copy, taken after one good tick, so it stays fixed while later ticks work on the
    // processor's own snapshot.
    const auto snapshotBefore = processor.displaySnapshot;

    // The three values fail in different ways. NaN makes every ordered comparison false, so a
    // plain range clamp passes it on, while the infinities would be clamped to an end of the range
    // and look like a real reading. All three runs share one editor, so the good readings must
    // last through every one of them.
    for (auto bad : { nan, inf, -inf })
    {
        PublishedValues values;
        values.attackGap = values.releaseGap = bad;
        values.attackRange = values.attackRangeLimited = values.releaseRange = values.releaseRangeLimited = (float) bad;
        values.attackHold = values.releaseHold = values.attackMemory = values.releaseMemory = (float) bad;
        values.bands.fill ((float) bad);
        values.linkLimit = (float) bad;
        values.ratio1 = values.ratio2 = values.level1 = values.level2 = bad;
        values.attack1 = values.release1 = values.attack2 = values.release2 = (float) bad;
        values.publish (processor);

        editor_behaviour::runDisplayTick (*editor);

        for (auto* slider : displaySliders (*editor))
            EXPECT_TRUE (std::isfinite (slider->getValue())) << slider->getName() << " with " << bad;

        // The rings keep showing the last good readings.
        EXPECT_EQ (processor.displaySnapshot.ratio1, snapshotBefore.ratio1);
        EXPECT_EQ (processor.displaySnapshot.attackMs2, snapshotBefore.attackMs2);
        EXPECT_EQ (processor.displaySnapshot.detectorLevel1, snapshotBefore.detectorLevel1);
        EXPECT_DOUBLE_EQ (editor->ratioRing.getValue(), 4.0);
    }
}

TEST (EditorBehaviourTimer, StyleEditorToggleResizesOnTheNextTick)
{
    SolvarAudioProcessor processor;
    // Set before opening, so the editor starts at full height and the first toggle is a real
    // change.
    set (processor, "showStyleEditorParam", 1.0f);
    OpenEditor editor (processor);
    ASSERT_EQ (editor->getHeight(), 668);
    EXPECT_FALSE (editor->resizePending); // opening asks for no resize

    // The click only records the request. The tick then changes the height from 668 to 472, clears
    // the flag and leaves the width alone.
    editor->showStyleEditorButton.setToggleState (false, juce::sendNotification);
    EXPECT_TRUE (editor->resizePending);
    EXPECT_EQ (editor->getHeight(), 668);   // not in the click

    editor_behaviour::runDisplayTick (*editor);
    EXPECT_FALSE (editor->resizePending);
    EXPECT_EQ (editor->getHeight(), 472);
    EXPECT_EQ (editor->getWidth(), 1085);

    // The way back needs a tick as well, and must return to exactly the height the editor opened
    // with.
    editor->showStyleEditorButton.setToggleState (true, juce::sendNotification);
    editor_behaviour::runDisplayTick (*editor);
    EXPECT_EQ (editor->getHeight(), 668);
}
} // namespace
