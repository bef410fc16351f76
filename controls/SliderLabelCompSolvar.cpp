#include "controls/SliderLabelCompSolvar.h"

SliderLabelCompSolvar::SliderLabelCompSolvar() : juce::Label ({}, {})
{
    addListener (&watcher);
}

SliderLabelCompSolvar::~SliderLabelCompSolvar()
{
    removeListener (&watcher);
}

std::optional<juce::String> SliderLabelCompSolvar::takeTypedText()
{
    auto text = std::move (typedText);
    typedText.reset();
    return text;
}

void SliderLabelCompSolvar::textEditorEscapeKeyPressed (juce::TextEditor& textEditor)
{
    cancelled = true;
    juce::Label::textEditorEscapeKeyPressed (textEditor);
}

void SliderLabelCompSolvar::EditorWatcher::editorShown (juce::Label*, juce::TextEditor&)
{
    owner.cancelled = false;
    owner.typedText.reset();
}

void SliderLabelCompSolvar::EditorWatcher::editorHidden (juce::Label*, juce::TextEditor& textEditor)
{
    if (! owner.handsTextToKnob)
        return;

    const auto typed = textEditor.getText();
    const auto shown = owner.getText();

    if (! owner.cancelled && typed != shown)
        owner.typedText = typed;

    owner.cancelled = false;

    // The label would otherwise take the typed text and the framework's slider
    // would parse it once more; the knob applies it instead.
    textEditor.setText (shown, false);
}
