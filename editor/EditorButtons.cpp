#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"

// The editor's one button handler. Bound toggles reach it after their
// attachment has set them, also when the parameter changed elsewhere (a
// style, a load, automation). The clicked toggle's own state is read, not its
// parameter's raw value: for a change made on the message thread the
// framework notifies the attachment before it updates the raw value.

using namespace editor_behaviour;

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

void SolvarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // While the attachments make their first updates, a twin switch may not
    // be attached yet: mirroring or excluding now would write the twin's
    // parameter from a state that is not its own. Opening the editor changes
    // no parameter and asks for no resize.
    const auto mayChangeOthers = ! constructing;
    auto& p = audioProcessor;
    const auto channelsLinked = isOn (p.paramLinkParameter);

    if (button == &soloButton)
    {
        if (mayChangeOthers && soloButton.getToggleState())
            setWithNotification (soloCh2Button, false);
    }
    else if (button == &soloCh2Button)
    {
        if (mayChangeOthers && soloCh2Button.getToggleState())
            setWithNotification (soloButton, false);
    }
    else if (button == &warmButton)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (warmCh2Button, warmButton.getToggleState());
    }
    else if (button == &warmCh2Button)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (warmButton, warmCh2Button.getToggleState());
    }
    else if (button == &scTypeButton || button == &scTypeButtonCh2)
    {
        const auto channel = button == &scTypeButton ? 0 : 1;
        showMenuAt (*this, *button, createScTypeMenu(),
                    [channel] (SolvarAudioProcessorEditor& e, int result) { applyScTypeChoice (e, channel, result); });
    }
    else if (button == &sc_peak_softButton)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (sc_peak_softCh2Button, sc_peak_softButton.getToggleState());

        // The engine redesigns the emphasis filter at its next block.
        p.lastEmphasisChoice[0].store (-1.0, std::memory_order_release);
    }
    else if (button == &sc_peak_softCh2Button)
    {
        if (mayChangeOthers && channelsLinked)
            setWithNotification (sc_peak_softButton, sc_peak_softCh2Button.getToggleState());

        p.lastEmphasisChoice[1].store (-1.0, std::memory_order_release);
    }
    else if (button == &useAttModButton)
    {
        if (! isOn (useAttModButton))
            setAttackModifiersActive (*this, false);
        else if ((float) envMixKnob.getValue() < envMixModifierLimit)
            setAttackModifiersActive (*this, true);
    }
    else if (button == &useRelModButton)
    {
        if (! isOn (useRelModButton))
            setReleaseModifiersActive (*this, false);
        else if ((float) envMixKnob.getValue() < envMixModifierLimit)
            setReleaseModifiersActive (*this, true);
    }
    else if (button == &abSwitch)
    {
        switchActiveSlot (*this);
    }
    else if (button == &loadButton)
    {
        showLoadDialog();
    }
    else if (button == &saveButton)
    {
        showSaveDialog();
    }
    else if (button == &abCopyButton)
    {
        copyToInactiveSlot (*this);
    }
    else if (button == &showTooltipsButton)
    {
        tooltipWindow->setTooltipsEnabled (*this, isOn (showTooltipsButton));
    }
    else if (button == &showStyleEditorButton)
    {
        // The next display tick resizes; the host may not allow it from here.
        if (mayChangeOthers)
            resizePending = true;
    }
    else if (button == &infoToggle)
    {
        showAboutBox();
    }
    else if (button == &stylePrevButton)
    {
        styleLabel.selectPreviousStyle();
    }
    else if (button == &styleNextButton)
    {
        styleLabel.selectNextStyle();
    }
    else if (button == &presetNextButton || button == &presetPrevButton)
    {
        // Nothing at the ends of the list; entry 0 is a placeholder.
        const auto file = button == &presetNextButton ? presetBrowseList.next() : presetBrowseList.previous();

        if (file != juce::File())
            loadPresetFile (file, false);
    }
    else if (button == &bypassButton)
    {
        meterDimmer.setVisible (isOn (bypassButton));
    }
    else if (button == &autoGainButton || button == &autoGainButtonCh2)
    {
        const auto channel = button == &autoGainButton ? 0 : 1;
        p.startAutoGain (channel);

        // The clicked button starts blinking itself; its linked twin is told.
        if (channelsLinked)
            (channel == 0 ? autoGainButtonCh2 : autoGainButton).startBlinking();
    }
    else if (button == &xRatioSpeedButton)
    {
        showMenuAt (*this, xRatioSpeedButton, createRatioSpeedMenu(), applyRatioSpeedChoice);
    }
    else if (button == &xMemSpeedButton)
    {
        showMenuAt (*this, xMemSpeedButton, createMemSpeedMenu(), applyMemSpeedChoice);
    }
}
