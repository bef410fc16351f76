#include "editor/PluginEditor.h"

// The editor's reactions to its sliders and the callbacks installed on
// controls. Only what keeps the layout and the parameters consistent is here so
// far; the display animation and the dependent enablement come with the
// display timer.

void SolvarAudioProcessorEditor::timerCallback()
{
}

void SolvarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Band linking copies one band's RMS speed or peak gain to the others. A
    // load must not link, and neither may an attachment's first update during
    // construction: the other bands' knobs may not be attached yet, and the
    // copy would overwrite their parameters.
    if (constructing || audioProcessor.stateJustLoaded.load() || ! rmsPeakLinkButton.getToggleState())
        return;

    for (auto group : { std::array<juce::Slider*, 3> { &det_avg_lowKnob, &det_avg_midKnob, &det_avg_highKnob },
                        std::array<juce::Slider*, 3> { &det_peak_lowKnob, &det_peak_midKnob, &det_peak_highKnob } })
    {
        if (std::find (group.begin(), group.end(), slider) == group.end())
            continue;

        for (auto* other : group)
            if (other != slider)
                other->setValue (slider->getValue(), juce::sendNotificationAsync);

        return;
    }
}

void SolvarAudioProcessorEditor::updateGuiState (bool)
{
}

void SolvarAudioProcessorEditor::storeReferenceValues()
{
}

void SolvarAudioProcessorEditor::swapReferenceValues()
{
}

void SolvarAudioProcessorEditor::onScEqTypeChangeCh1()
{
    placeSidechainControls (0, (float) sc_eq_typeDisplay.getValue());
}

void SolvarAudioProcessorEditor::onScEqTypeChangeCh2()
{
    placeSidechainControls (1, (float) sc_eq_typeCh2Display.getValue());
}

void SolvarAudioProcessorEditor::markStyleCustom()
{
}

void SolvarAudioProcessorEditor::onPresetLabelTextChange()
{
}

void SolvarAudioProcessorEditor::onPresetLabelMouseDown()
{
}

void SolvarAudioProcessorEditor::onStyleLabelTextChange()
{
    storeStyleNameAndApply();
}

void SolvarAudioProcessorEditor::showPresetArrows()
{
}

void SolvarAudioProcessorEditor::hidePresetArrows()
{
}
