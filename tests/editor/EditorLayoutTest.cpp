/*
 * Pins the editor's layout to exact pixels, so a shift by one fails a test. Controls are checked
 * in three ways: by resizing the editor across the height where the bottom strip moves, by a table
 * of fixed places, and by changing the sidechain type before or after opening. Bounds are relative
 * to each control's parent. The last test draws the meter overlay into an image and counts its
 * pixels, because where the numbers land cannot be read from any bounds.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
using Bounds = juce::Rectangle<int>;

// A window height and which of the two sets of places it must produce.
struct StripCase
{
    int height;
    bool tall;
};

class EditorBottomStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P (EditorBottomStrip, MovesWithTheWindowHeight)
{
    const auto [height, tall] = GetParam();
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    // Resizing lays the children out inside this call, so their bounds can be read at once.
    editor->setSize (1085, height);

    // The label moves by the difference of the two opening heights: 647 - 451 = 196 = 668 - 472.
    // The two arrow buttons move by 195 (644 - 449), so a single shared offset would not match
    // every control.
    EXPECT_EQ (editor->styleLabel.getBounds(), tall ? Bounds (55, 647, 119, 15) : Bounds (55, 451, 119, 15));
    EXPECT_EQ (editor->stylePrevButton.getBounds(), tall ? Bounds (174, 644, 29, 18) : Bounds (174, 449, 29, 18));
    EXPECT_EQ (editor->styleNextButton.getBounds(), tall ? Bounds (205, 644, 29, 18) : Bounds (205, 449, 29, 18));
    EXPECT_EQ (editor->showStyleEditorButton.getBounds(), tall ? Bounds (483, 643, 119, 20) : Bounds (483, 447, 119, 20));
    EXPECT_EQ (editor->infoToggle.getBounds(), tall ? Bounds (1010, 635, 36, 36) : Bounds (1010, 439, 36, 36));
    EXPECT_EQ (editor->showTooltipsButton.getBounds(), tall ? Bounds (1038, 635, 36, 36) : Bounds (1038, 439, 36, 36));

    // Hidden outright in the short window, not merely cut off.
    EXPECT_EQ (editor->rmsPeakLinkButton.isVisible(), tall);
    EXPECT_EQ (editor->sc_env_smooth_freqKnob.isVisible(), tall);
    EXPECT_EQ (editor->envMixKnob.isVisible(), tall);

    // The rest keeps its place in both heights.
    EXPECT_EQ (editor->aboutBox.getBounds(), Bounds (0, 0, 1085, 668));
    EXPECT_EQ (editor->bypassButton.getBounds(), Bounds (1037, 2, 36, 36));
    EXPECT_EQ (editor->grMeter->getBounds(), Bounds (508, 119, 88, 256));
    EXPECT_EQ (editor->meterZoomSwitch.getBounds(), Bounds (488, 117, 109, 261));
    EXPECT_EQ (editor->meterModeSwitch.getBounds(), Bounds (514, 354, 57, 14));
    EXPECT_EQ (editor->meterDimmer.getBounds(), Bounds (491, 120, 103, 255));
    // At y 590 this knob lies below the edge of a 472 or 550 window and still keeps its bounds:
    // the short window cuts it off instead of moving it.
    EXPECT_EQ (editor->det_peak_lowKnob.getBounds(), Bounds (248, 590, 36, 36));
    EXPECT_EQ (editor->xRatioSpeedButton.getBounds(), Bounds (360, 455, 54, 19));
}

// 550 and 551 pin the switch-over to a single pixel: 550 still gets the short layout, 551 already
// the tall one.
INSTANTIATE_TEST_SUITE_P (Heights, EditorBottomStrip,
                          ::testing::Values (StripCase { 472, false }, StripCase { 550, false },
                                             StripCase { 551, true }, StripCase { 668, true }),
                          [] (const auto& paramInfo) { return "Height" + std::to_string (paramInfo.param.height); });

TEST (EditorLayout, ControlsSitAtTheirPlaces)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    auto& e = *editor;

    // Pointers to the common base class let knobs, buttons, rings and lamps share one table.
    // Bounds do not depend on visibility, so hidden controls and those below the window's edge can
    // be listed too. A ring encloses its knob: levelRing starts one pixel above and left of
    // thresholdKnob and is 97 wide against 94.
    const std::pair<juce::Component*, Bounds> places[] = {
        { &e.abSwitch, { 203, 6, 74, 28 } },           { &e.abCopyButton, { 277, 6, 39, 28 } },
        { &e.presetLabel, { 334, 11, 226, 20 } },      { &e.presetPrevButton, { 502, 11, 21, 18 } },
        { &e.presetNextButton, { 522, 11, 21, 18 } },  { &e.loadButton, { 574, 6, 59, 29 } },
        { &e.saveButton, { 642, 6, 59, 29 } },         { &e.paramLinkButton, { 726, 17, 108, 18 } },
        { &e.msModeButton, { 820, 17, 108, 18 } },     { &e.qualityBox, { 928, 17, 108, 18 } },
        { &e.sc_hp_freqCh2Knob, { 663, 69, 48, 48 } }, { &e.sc_eq_typeDisplay, { 138, 57, 120, 94 } },
        { &e.scTypeButtonCh2, { 760, 118, 104, 26 } }, { &e.nonlinCh2Knob, { 902, 69, 48, 48 } },
        { &e.grLimitKnob, { 385, 69, 48, 48 } },       { &e.thresholdKnob, { 25, 164, 94, 94 } },
        { &e.levelRing, { 24, 163, 97, 97 } },         { &e.ratioRingCh2, { 766, 163, 97, 97 } },
        { &e.kneeCh2Knob, { 902, 173, 48, 48 } },      { &e.gainCh2Knob, { 999, 173, 48, 48 } },
        { &e.autoGainButtonCh2, { 1032, 217, 27, 30 } }, { &e.relCurveKnob, { 287, 274, 48, 48 } },
        { &e.mixCh2Knob, { 999, 274, 48, 48 } },       { &e.attackCh2Knob, { 639, 304, 94, 94 } },
        { &e.releaseRing, { 152, 303, 97, 97 } },      { &e.warmCh2Button, { 906, 358, 36, 36 } },
        { &e.soloButton, { 390, 358, 36, 36 } },       { &e.channelLinkAmountKnob, { 524, 389, 40, 40 } },
        { &e.det_avg_highKnob, { 182, 502, 36, 36 } }, { &e.midBandRmsLed, { 210, 547, 32, 32 } },
        { &e.lowBandPeakLed, { 224, 591, 32, 32 } },   { &e.det_weight_midKnob, { 309, 546, 36, 36 } },
        { &e.freqDepRatioLowKnob, { 370, 590, 36, 36 } }, { &e.det_freq2Knob, { 66, 515, 36, 36 } },
        { &e.det_freq1Knob, { 66, 575, 36, 36 } },     { &e.rmsPeakLinkButton, { 222, 468, 22, 22 } },
        { &e.xRatioAltSpeedDisplay, { 360, 455, 54, 19 } }, { &e.xAttLoudKnob, { 519, 545, 36, 36 } },
        { &e.releaseLoudLed, { 547, 591, 32, 32 } },   { &e.attackQuietLed, { 561, 547, 32, 32 } },
        { &e.xRelQuietKnob, { 585, 589, 36, 36 } },    { &e.xAttQuietRangeKnob, { 646, 545, 36, 36 } },
        { &e.xMemRelKnob, { 721, 589, 36, 36 } },      { &e.attackMemoryLed, { 750, 547, 32, 32 } },
        { &e.xTransAttKnob, { 787, 545, 36, 36 } },    { &e.releaseTransientLed, { 816, 591, 32, 32 } },
        { &e.env2RelAddKnob, { 870, 589, 36, 36 } },   { &e.useAttModButton, { 451, 551, 22, 22 } },
        { &e.useRelModButton, { 451, 595, 22, 22 } },  { &e.sc_env_smooth_freqKnob, { 645, 457, 36, 36 } },
        { &e.envMixKnob, { 870, 457, 36, 36 } },       { &e.xMemSpeedButton, { 710, 485, 54, 19 } },
        { &e.channelLinkBiasKnob, { 1013, 511, 36, 36 } }, { &e.channelLinkFilterKnob, { 952, 589, 36, 36 } },
        { &e.channelLinkLimitKnob, { 1012, 589, 36, 36 } }, { &e.linkLimitLed, { 1040, 591, 32, 32 } },
    };

    // EXPECT rather than ASSERT, so one run reports every misplaced control.
    for (auto& [component, bounds] : places)
        EXPECT_EQ (component->getBounds(), bounds) << component->getBounds().toString();
}

//==============================================================================
struct SidechainCase
{
    // Zero-based: 0 picks the controls without a suffix, 1 those with Ch2 in their names.
    int channel;
    float type;
    bool emphasisShown;
    // Left edge of the soft button. It is read only when emphasisShown is true, so the type 2 rows
    // hold a plain 0.
    int softX;
};

// Both parameterised tests share expectLayout, so a type stored before opening and one changed
// afterwards must lead to the same picture.
class EditorSidechainControls : public ::testing::TestWithParam<SidechainCase>
{
protected:
    // The emphasis knob and the low-pass knob take turns in one place: exactly one of them is
    // visible, and the soft button goes with the emphasis knob.
    static void expectLayout (SolvarAudioProcessorEditor& e, const SidechainCase& c)
    {
        const auto ch1 = c.channel == 0;
        auto& emphasis = ch1 ? e.sc_peak_choiceKnob : e.sc_peak_choiceCh2Knob;
        auto& lowPass = ch1 ? e.sc_lp_freqKnob : e.sc_lp_freqCh2Knob;
        auto& soft = ch1 ? e.sc_peak_softButton : e.sc_peak_softCh2Button;
        const auto knobPlace = ch1 ? Bounds (177, 69, 48, 48) : Bounds (790, 69, 48, 48);

        EXPECT_EQ (emphasis.isVisible(), c.emphasisShown);
        EXPECT_EQ (soft.isVisible(), c.emphasisShown);
        EXPECT_EQ (lowPass.isVisible(), ! c.emphasisShown);
        // The cast gives both arms of the conditional a common type; the bounds are then read from
        // whichever knob is shown.
        EXPECT_EQ ((c.emphasisShown ? static_cast<juce::Component&> (emphasis) : lowPass).getBounds(), knobPlace);

        // A hidden soft button's place is left unchecked.
        if (c.emphasisShown)
        {
            EXPECT_EQ (soft.getBounds(), Bounds (c.softX, 115, 27, 30));
        }

        // The other channel keeps the default (emphasis) layout.
        auto& otherEmphasis = ch1 ? e.sc_peak_choiceCh2Knob : e.sc_peak_choiceKnob;
        // Catches a type change that reaches the wrong channel's controls.
        auto& otherLowPass = ch1 ? e.sc_lp_freqCh2Knob : e.sc_lp_freqKnob;
        EXPECT_TRUE (otherEmphasis.isVisible());
        EXPECT_FALSE (otherLowPass.isVisible());
    }

    static const char* typeParameter (int channel) { return channel == 0 ? "sc_eq_typeParam" : "sc_eq_typeCh2Param"; }
};

TEST_P (EditorSidechainControls, StoredTypeShowsItsControlsWhenOpened)
{
    SolvarAudioProcessor processor;
    // Stored before the editor exists, so the layout must come from reading the parameter and not
    // from a change notification.
    set (processor, typeParameter (GetParam().channel), GetParam().type);
    OpenEditor editor (processor);
    expectLayout (*editor, GetParam());
}

TEST_P (EditorSidechainControls, TypeChangeRelaysOutAtOnceAndAtEveryResize)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    // The layout is checked straight after this with no message pump, so the editor must respond
    // within the call.
    set (processor, typeParameter (GetParam().channel), GetParam().type);
    expectLayout (*editor, GetParam());

    // A resize lays everything out anew and must not fall back to the default arrangement.
    editor->setSize (1085, 668);
    expectLayout (*editor, GetParam());
}

// Types 0 and 1 both show the emphasis controls but place the soft button 16 pixels apart: 228 and
// 212 on channel 1, 842 and 826 on channel 2. Type 2 shows the low-pass knob instead.
INSTANTIATE_TEST_SUITE_P (
    Types, EditorSidechainControls,
    ::testing::Values (SidechainCase { 0, 0.0f, true, 228 }, SidechainCase { 0, 1.0f, true, 212 },
                       SidechainCase { 0, 2.0f, false, 0 }, SidechainCase { 1, 0.0f, true, 842 },
                       SidechainCase { 1, 1.0f, true, 826 }, SidechainCase { 1, 2.0f, false, 0 }),
    [] (const auto& paramInfo) { return "Channel" + std::to_string (paramInfo.param.channel + 1) + "Type" + std::to_string ((int) paramInfo.param.type); });

TEST (EditorSidechainControls, ReturningFromLowPassBringsTheEmphasisControlsBack)
{
    SolvarAudioProcessor processor;
    // Opens with the emphasis controls hidden, so the later change has to show them and not merely
    // leave them visible.
    set (processor, "sc_eq_typeCh2Param", 2.0f);
    OpenEditor editor (processor);

    set (processor, "sc_eq_typeCh2Param", 1.0f);
    EXPECT_TRUE (editor->sc_peak_choiceCh2Knob.isVisible());
    EXPECT_TRUE (editor->sc_peak_softCh2Button.isVisible());
    EXPECT_FALSE (editor->sc_lp_freqCh2Knob.isVisible());
    // 826 is the place for type 1, so the button must be positioned as well as shown.
    EXPECT_EQ (editor->sc_peak_softCh2Button.getX(), 826);
}
} // namespace

// The meter's numbers are the overlay's, beside the meter; the meter-mode
// switch at the foot of the meter must cover none of them at any zoom.
TEST (EditorLayout, TheMeterModeSwitchCoversNoScaleNumbers)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    auto& overlay = editor->meterZoomSwitch;
    // Moves the switch's rectangle from the editor's coordinates into the overlay's. With the
    // switch at (514, 354) and the overlay at (488, 117), it starts at (26, 237) and keeps its
    // size of 57 by 14.
    const auto switchArea = editor->meterModeSwitch.getBounds() - overlay.getPosition();

    for (auto zoom : { 0.0f, 1.0f, 2.0f })
    {
        set (processor, "meterZoomParam", zoom);
        // At scale 1.0 one image pixel is one unit of the overlay, so switchArea applies to the
        // image directly.
        const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), true, 1.0f);
        int drawnUnderSwitch = 0, drawnBesideMeter = 0;

        // The overlay is drawn alone, without the meter or the switch, so a pixel that is not
        // fully transparent is one the overlay drew.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++(switchArea.contains (x, y) ? drawnUnderSwitch : drawnBesideMeter);

        EXPECT_EQ (drawnUnderSwitch, 0) << "zoom " << zoom;
        // Without this check, an overlay that drew nothing would pass the one above.
        EXPECT_GT (drawnBesideMeter, 0) << "zoom " << zoom; // the scale is there
    }
}
