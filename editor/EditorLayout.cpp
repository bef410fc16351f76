/*
 * Lays out the plugin editor at fixed pixel positions and paints its background. resized() sets
 * the geometry: it walks small tables of component references, then hands the sidechain controls
 * and the bottom strip to two helpers that also switch visibility. paint() draws the images and
 * updates child components too, copying the active slot's names from the processor into the
 * labels. What the helpers show depends on sidechain type and window height, while paint() follows
 * the about box and the style editor toggle.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"

namespace
{
using Bounds = juce::Rectangle<int>;

// Used by paint() for both the black fill and the bottom row image. The controls have their own y
// values, so changing this does not move them.
constexpr auto lowerPanelTop = 443;
} // namespace

void SolvarAudioProcessorEditor::resized()
{
    // Sized to the tall layout even in a short window, where the part below the edge is clipped.
    aboutBox.setBounds (0, 0, editorWidth, tallHeight);

    // Top bar.
    abSwitch.setBounds (203, 6, 74, 28);
    abCopyButton.setBounds (277, 6, 39, 28);
    // The label spans x 334 to 560, so the two preset arrows and the menu arrow painted at 548 all
    // lie within its area.
    presetLabel.setBounds (334, 11, 226, 20);
    presetPrevButton.setBounds (502, 11, 21, 18);
    presetNextButton.setBounds (522, 11, 21, 18);
    loadButton.setBounds (574, 6, 59, 29);
    saveButton.setBounds (642, 6, 59, 29);
    paramLinkButton.setBounds (726, 17, 108, 18);
    msModeButton.setBounds (820, 17, 108, 18);
    qualityBox.setBounds (928, 17, 108, 18);
    bypassButton.setBounds (1037, 2, 36, 36);

    // The two channel panels.
    struct PanelBounds
    {
        juce::Component& channel1;
        juce::Component& channel2;
        Bounds bounds1, bounds2;
    };

    // Both channels are spelled out because the offset between them is not constant: 614 pixels
    // for most rows, but 615 for nonlinKnob (287 to 902). Each ring starts one pixel left of and
    // above its knob and ends two pixels past it, so a knob and its ring must be moved together.
    const PanelBounds panels[] = {
        { sc_hp_freqKnob, sc_hp_freqCh2Knob, { 49, 69, 48, 48 }, { 663, 69, 48, 48 } },
        { sc_eq_typeDisplay, sc_eq_typeCh2Display, { 138, 57, 120, 94 }, { 752, 57, 120, 94 } },
        { scTypeButton, scTypeButtonCh2, { 146, 118, 104, 26 }, { 760, 118, 104, 26 } },
        { nonlinKnob, nonlinCh2Knob, { 287, 69, 48, 48 }, { 902, 69, 48, 48 } },
        { grLimitKnob, grLimitCh2Knob, { 385, 69, 48, 48 }, { 999, 69, 48, 48 } },
        { thresholdKnob, thresholdCh2Knob, { 25, 164, 94, 94 }, { 639, 164, 94, 94 } },
        { levelRing, levelRingCh2, { 24, 163, 97, 97 }, { 638, 163, 97, 97 } },
        { ratioKnob, ratioCh2Knob, { 153, 164, 94, 94 }, { 767, 164, 94, 94 } },
        { ratioRing, ratioRingCh2, { 152, 163, 97, 97 }, { 766, 163, 97, 97 } },
        { kneeKnob, kneeCh2Knob, { 287, 173, 48, 48 }, { 902, 173, 48, 48 } },
        { gainKnob, gainCh2Knob, { 385, 173, 48, 48 }, { 999, 173, 48, 48 } },
        { autoGainButton, autoGainButtonCh2, { 418, 217, 27, 30 }, { 1032, 217, 27, 30 } },
        { relCurveKnob, relCurveCh2Knob, { 287, 274, 48, 48 }, { 902, 274, 48, 48 } },
        { mixKnob, mixCh2Knob, { 385, 274, 48, 48 }, { 999, 274, 48, 48 } },
        { attackKnob, attackCh2Knob, { 25, 304, 94, 94 }, { 639, 304, 94, 94 } },
        { attackRing, attackRingCh2, { 24, 303, 97, 97 }, { 638, 303, 97, 97 } },
        { releaseKnob, releaseCh2Knob, { 153, 304, 94, 94 }, { 767, 304, 94, 94 } },
        { releaseRing, releaseRingCh2, { 152, 303, 97, 97 }, { 766, 303, 97, 97 } },
        { warmButton, warmCh2Button, { 291, 358, 36, 36 }, { 906, 358, 36, 36 } },
        { soloButton, soloCh2Button, { 390, 358, 36, 36 }, { 1005, 358, 36, 36 } },
    };

    for (auto& panel : panels)
    {
        panel.channel1.setBounds (panel.bounds1);
        panel.channel2.setBounds (panel.bounds2);
    }

    // Centre column.
    channelLinkAmountKnob.setBounds (524, 389, 40, 40);

    // Detector section: high, mid and low band rows.
    struct BandRow
    {
        juce::Component& rmsSpeed;
        juce::Slider& rmsLed;
        juce::Slider& peakLed;
        juce::Component& peakGain;
        juce::Component& weight;
        juce::Component& xRatio;
        int y;
    };

    // Rows are 44 pixels apart; only y differs, so the loop below holds the shared x positions.
    const BandRow bands[] = {
        { det_avg_highKnob, highBandRmsLed, highBandPeakLed, det_peak_highKnob, det_weight_highKnob, freqDepRatioHighKnob, 502 },
        { det_avg_midKnob, midBandRmsLed, midBandPeakLed, det_peak_midKnob, det_weight_midKnob, freqDepRatioMidKnob, 546 },
        { det_avg_lowKnob, lowBandRmsLed, lowBandPeakLed, det_peak_lowKnob, det_weight_lowKnob, freqDepRatioLowKnob, 590 },
    };

    for (auto& band : bands)
    {
        band.rmsSpeed.setBounds (182, band.y, 36, 36);
        // The LED bounds overlap each other and the knobs: 210 to 242 and 224 to 256, with knobs
        // ending at 218 and starting at 248. setBounds leaves stacking order alone, so what lies
        // on top is decided by how the children were added.
        band.rmsLed.setBounds (210, band.y + 1, 32, 32);
        band.peakLed.setBounds (224, band.y + 1, 32, 32);
        band.peakGain.setBounds (248, band.y, 36, 36);
        band.weight.setBounds (309, band.y, 36, 36);
        band.xRatio.setBounds (370, band.y, 36, 36);
    }

    det_freq2Knob.setBounds (66, 515, 36, 36);
    det_freq1Knob.setBounds (66, 575, 36, 36);
    rmsPeakLinkButton.setBounds (222, 468, 22, 22);
    xRatioAltSpeedDisplay.setBounds (360, 455, 54, 19);
    // Same rectangle as the display above, so the two must be moved together; the xMem pair below
    // works the same way.
    xRatioSpeedButton.setBounds (360, 455, 54, 19);

    // Modifier section: the attack row, then the release row.
    struct ModifierRow
    {
        juce::Component& loudKnob;
        juce::Slider& loudLed;
        juce::Slider& quietLed;
        juce::Component& quietKnob;
        juce::Component& crossoverKnob;
        juce::Component& memoryKnob;
        juce::Slider& memoryLed;
        juce::Component& transientKnob;
        juce::Slider& transientLed;
        juce::Component& secondEnvelopeKnob;
        int y;
    };

    const ModifierRow modifiers[] = {
        { xAttLoudKnob, attackLoudLed, attackQuietLed, xAttQuietKnob, xAttQuietRangeKnob, xMemAttKnob,
          attackMemoryLed, xTransAttKnob, attackTransientLed, env2AttAddKnob, 545 },
        { xRelLoudKnob, releaseLoudLed, releaseQuietLed, xRelQuietKnob, xRelQuietRangeKnob, xMemRelKnob,
          releaseMemoryLed, xTransRelKnob, releaseTransientLed, env2RelAddKnob, 589 },
    };

    for (auto& row : modifiers)
    {
        const auto ledY = row.y + 2;
        row.loudKnob.setBounds (519, row.y, 36, 36);
        row.loudLed.setBounds (547, ledY, 32, 32);
        row.quietLed.setBounds (561, ledY, 32, 32);
        row.quietKnob.setBounds (585, row.y, 36, 36);
        row.crossoverKnob.setBounds (646, row.y, 36, 36);
        row.memoryKnob.setBounds (721, row.y, 36, 36);
        row.memoryLed.setBounds (750, ledY, 32, 32);
        row.transientKnob.setBounds (787, row.y, 36, 36);
        row.transientLed.setBounds (816, ledY, 32, 32);
        row.secondEnvelopeKnob.setBounds (870, row.y, 36, 36);
    }

    useAttModButton.setBounds (451, 551, 22, 22);
    useRelModButton.setBounds (451, 595, 22, 22);
    sc_env_smooth_freqKnob.setBounds (645, 457, 36, 36);
    envMixKnob.setBounds (870, 457, 36, 36);
    xMemAltSpeedDisplay.setBounds (710, 485, 54, 19);
    xMemSpeedButton.setBounds (710, 485, 54, 19);

    // Channel-link section.
    channelLinkBiasKnob.setBounds (1013, 511, 36, 36);
    channelLinkFilterKnob.setBounds (952, 589, 36, 36);
    channelLinkLimitKnob.setBounds (1012, 589, 36, 36);
    linkLimitLed.setBounds (1040, 591, 32, 32);

    // The parameter pointers are dereferenced here, so they must be set before the first layout.
    // The type is read afresh on each layout.
    placeSidechainControls (0, audioProcessor.sc_eq_typeParameter->load());
    placeSidechainControls (1, audioProcessor.sc_eq_typeCh2Parameter->load());
    // A height equal to shortLayoutMaxHeight still counts as short.
    placeBottomStrip (getHeight() > shortLayoutMaxHeight);

    // The meter is held by pointer and may be null during a layout. One created afterwards gets
    // its bounds from here at the next resized().
    if (grMeter != nullptr)
        grMeter->setBounds (508, 119, 88, 256);

    meterZoomSwitch.setBounds (488, 117, 109, 261);
    meterModeSwitch.setBounds (514, 354, 57, 14);
    // Three pixels inside the zoom switch on every side, for example 488 + 3 = 491 and 597 - 3 =
    // 594.
    meterDimmer.setBounds (491, 120, 103, 255);
}

// Shows either the emphasis knob with its soft button or the low-pass knob, which share one spot.
// Both branches set all three visibilities, so the result does not depend on the previous type.
// Channel 0 is the first channel; any other value selects the second.
void SolvarAudioProcessorEditor::placeSidechainControls (int channel, float type)
{
    const auto ch1 = channel == 0;
    auto& emphasisKnob = ch1 ? sc_peak_choiceKnob : sc_peak_choiceCh2Knob;
    auto& lowPassKnob = ch1 ? sc_lp_freqKnob : sc_lp_freqCh2Knob;
    auto& softButton = ch1 ? sc_peak_softButton : sc_peak_softCh2Button;
    const auto knobBounds = ch1 ? Bounds (177, 69, 48, 48) : Bounds (790, 69, 48, 48);

    if (type < 2.0f) // emphasis (below 1) or dip
    {
        // The dip type moves the button 16 pixels left: on channel 0, type 0.0 gives x 228 and
        // type 1.0 gives 212. A type of 2.0 never gets here.
        const auto softX = type < 1.0f ? (ch1 ? 228 : 842) : (ch1 ? 212 : 826);
        lowPassKnob.setVisible (false);
        emphasisKnob.setBounds (knobBounds);
        emphasisKnob.setVisible (true);
        softButton.setBounds (softX, 115, 27, 30);
        softButton.setVisible (true);
    }
    else // low-pass; also a NaN
    {
        softButton.setVisible (false);
        emphasisKnob.setVisible (false);
        lowPassKnob.setBounds (knobBounds);
        lowPassKnob.setVisible (true);
    }
}

void SolvarAudioProcessorEditor::placeBottomStrip (bool tall)
{
    // The strip moves up by 196 pixels in the short window (the style arrows
    // by 195).
    styleLabel.setBounds (55, tall ? 647 : 451, 119, 15);
    stylePrevButton.setBounds (174, tall ? 644 : 449, 29, 18);
    styleNextButton.setBounds (205, tall ? 644 : 449, 29, 18);
    showStyleEditorButton.setBounds (483, tall ? 643 : 447, 119, 20);
    infoToggle.setBounds (1010, tall ? 635 : 439, 36, 36);
    showTooltipsButton.setBounds (1038, tall ? 635 : 439, 36, 36);

    // These would show through the short window's bottom strip.
    rmsPeakLinkButton.setVisible (tall);
    sc_env_smooth_freqKnob.setVisible (tall);
    envMixKnob.setVisible (tall);
}

//==============================================================================
void SolvarAudioProcessorEditor::paint (juce::Graphics& g)
{
    // While the about box is up nothing is drawn here, and the two controls stay hidden until a
    // later paint() reaches the code below that shows them again.
    if (aboutBox.isVisible())
    {
        showStyleEditorButton.setVisible (false);
        styleLabel.setVisible (false);
        return;
    }

    // Picks the image resolution only. Both sizes are drawn into the same logical rectangle, and
    // onlyReduceInSize shrinks a larger image to fit but never enlarges a smaller one.
    const auto doubleSize = wantsDoubleSizeImages (g);

    g.drawImageWithin (backgroundImages.get (doubleSize), 0, 0, editorWidth, tallHeight,
                       juce::RectanglePlacement::onlyReduceInSize);

    // Preset field and its menu arrow.
    g.setColour (juce::Colour (0xFF212121));
    g.fillRoundedRectangle (326.0f, 6.0f, 239.0f, 29.0f, 14.0f);
    // Images are drawn with the opacity of the current fill, so it is set to full whatever alpha
    // the colour above has.
    g.setOpacity (1.0f);
    g.drawImageWithin (presetArrowImage.get(), 548, 18, 8, 6, juce::RectanglePlacement::onlyReduceInSize);

    if (! showStyleEditorButton.getToggleState())
    {
        // One pixel wider than the window, so no background shows at the edge.
        g.setColour (juce::Colour (0xFF000000));
        // The fill ends at y 481 and the image at 472, leaving nine black rows beneath it. The
        // image is a child component, so it is painted after, and over, this fill.
        g.fillRect (0, lowerPanelTop, editorWidth + 1, 38);
        bottomRowImage.setBounds (0, lowerPanelTop, editorWidth, 29);
        bottomRowImage.setImage (bottomRowImages.get (doubleSize));
        // For an existing child this only makes it visible again, so repeating it on each paint
        // adds no duplicate.
        addAndMakeVisible (bottomRowImage);
    }
    else
    {
        bottomRowImage.setVisible (false);
    }

    // These properties are set again on each full paint, so a different value given elsewhere
    // lasts only until then.
    styleLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFFFFFFF));
    styleLabel.setFont (juce::Font (12.0f, juce::Font::plain));
    styleLabel.setJustificationType (juce::Justification::left);
    styleLabel.setEditable (false, false, false);
    styleLabel.setWantsKeyboardFocus (false);
    styleLabel.onTextChange = [this] { editor_behaviour::styleLabelTextChanged (*this); };
    // In the short layout the label, at y 451 to 466, sits inside the bottom row image at 443 to
    // 472; this keeps it above the image.
    styleLabel.setAlwaysOnTop (true);
    addAndMakeVisible (styleLabel);

    showStyleEditorButton.setVisible (true);

    const auto slotB = audioProcessor.activePreset.load() != 0;
    // With activePreset at 0 the switch is off and the A names show; with 1 it is on and the B
    // names show. dontSendNotification keeps these refreshes from firing the change callbacks, so
    // they are not mistaken for user edits.
    abSwitch.setToggleState (audioProcessor.activePreset.load() == 1, juce::dontSendNotification);
    presetLabel.setText (slotB ? audioProcessor.presetNameB : audioProcessor.presetNameA, juce::dontSendNotification);
    styleLabel.setText (slotB ? audioProcessor.styleNameB : audioProcessor.styleNameA, juce::dontSendNotification);
}
