#include "editor/PluginEditor.h"

namespace
{
void setOnWithNotification (juce::Button& button, bool on)
{
    button.setToggleState (on, juce::sendNotification);
}
} // namespace

void SolvarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // While the attachments make their first updates, a twin switch may not
    // be attached yet: mirroring or excluding now would write the twin's
    // parameter from a state that is not its own. Opening the editor changes
    // no parameter.
    const auto mayChangeTwin = ! constructing;
    const auto channelsLinked = isSwitchOn (audioProcessor.paramLinkParameter);

    if (button == &soloButton)
    {
        if (mayChangeTwin && soloButton.getToggleState())
            setOnWithNotification (soloCh2Button, false);
    }
    else if (button == &soloCh2Button)
    {
        if (mayChangeTwin && soloCh2Button.getToggleState())
            setOnWithNotification (soloButton, false);
    }
    else if (button == &warmButton)
    {
        if (mayChangeTwin && channelsLinked)
            setOnWithNotification (warmCh2Button, warmButton.getToggleState());
    }
    else if (button == &warmCh2Button)
    {
        if (mayChangeTwin && channelsLinked)
            setOnWithNotification (warmButton, warmCh2Button.getToggleState());
    }
    else if (button == &sc_peak_softButton)
    {
        if (mayChangeTwin && channelsLinked)
            setOnWithNotification (sc_peak_softCh2Button, sc_peak_softButton.getToggleState());

        audioProcessor.lastEmphasisChoice[0] = -1.0;
    }
    else if (button == &sc_peak_softCh2Button)
    {
        if (mayChangeTwin && channelsLinked)
            setOnWithNotification (sc_peak_softButton, sc_peak_softCh2Button.getToggleState());

        audioProcessor.lastEmphasisChoice[1] = -1.0;
    }
    else if (button == &loadButton)
    {
        showLoadDialog();
    }
    else if (button == &saveButton)
    {
        showSaveDialog();
    }
}
