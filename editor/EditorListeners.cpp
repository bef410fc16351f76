#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"

// The editor's reactions to its sliders, the GUI state derived after a load,
// the knobs' A/B reference values and the callbacks installed on controls.
// These also run for loads, styles and host automation, because the
// attachments update their controls with notification.

using namespace editor_behaviour;

void SolvarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == nullptr)
        return;

    if (slider == &meterZoomSwitch)
        updateMeterFloor (*this);

    if (slider == &channelLinkAmountKnob)
        updateBiasKnob (*this);

    if (slider == &det_peak_lowKnob || slider == &det_peak_midKnob || slider == &det_peak_highKnob)
        updateTransientKnobs (*this);

    // For every slider: the envMix rule may undo what the transient rule just
    // disabled, exactly as updateGuiState orders them.
    applyEnvMixRule (*this);

    linkBands (*this, *slider);
}

void SolvarAudioProcessorEditor::updateGuiState (bool)
{
    auto& p = audioProcessor;

    channelLinkBiasKnob.linkAmount = (float) channelLinkAmountKnob.getValue();
    channelLinkBiasKnob.repaint();

    tooltipWindow->setTooltipsEnabled (*this, p.showTooltipsParameter->load() != 0.0f);

    const auto slotB = p.activePreset.load() != 0;
    // With notification, so the name is stored back into the active slot.
    presetLabel.setText (slotB ? p.presetNameB : p.presetNameA, juce::sendNotification);
    styleLabel.setText (slotB ? p.styleNameB : p.styleNameA, juce::dontSendNotification);

    setAttackModifiersActive (*this, p.useAttModParameter->load() != 0.0f);
    setReleaseModifiersActive (*this, p.useRelModParameter->load() != 0.0f);
    updateTransientKnobs (*this);
    applyEnvMixRule (*this);

    meterDimmer.setVisible (p.bypassParameter->load() != 0.0f);
    updateMeterFloor (*this);
}

void SolvarAudioProcessorEditor::storeReferenceValues()
{
    for (auto& reference : referenceKnobs (*this))
        reference.knob->snapshotValue = (double) reference.rawValue->load();
}

void SolvarAudioProcessorEditor::swapReferenceValues()
{
    for (auto& reference : referenceKnobs (*this))
        std::swap (reference.knob->snapshotValue, reference.knob->otherSnapshotValue);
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
    // Opening the editor, applying a style and loading a state all move the
    // style controls without the user having edited the style.
    if (constructing || styleLabel.styleJustChanged || audioProcessor.stateJustLoaded.load())
        return;

    showCustomStyle (*this);
}

void SolvarAudioProcessorEditor::onPresetLabelTextChange()
{
    auto& p = audioProcessor;
    (p.activePreset.load() != 0 ? p.presetNameB : p.presetNameA) = presetLabel.getText();
}

void SolvarAudioProcessorEditor::onPresetLabelMouseDown()
{
    presetNextButton.setVisible (false);
    presetPrevButton.setVisible (false);
    showPresetMenu();
}

void SolvarAudioProcessorEditor::onStyleLabelTextChange()
{
    storeStyleNameAndApply();
}

void SolvarAudioProcessorEditor::showPresetArrows()
{
    // Dimmed while there is nothing to step to.
    const auto alpha = presetBrowseList.canStep() ? 1.0f : 0.5f;

    for (auto* arrow : { static_cast<juce::Component*> (&presetNextButton), static_cast<juce::Component*> (&presetPrevButton) })
    {
        arrow->setAlpha (alpha);
        arrow->setVisible (true);
    }
}

void SolvarAudioProcessorEditor::hidePresetArrows()
{
    presetNextButton.setVisible (false);
    presetPrevButton.setVisible (false);
}
