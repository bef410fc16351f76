#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The typed-entry box of a knob. It captures what the user typed when its
// editor closes and keeps the framework from parsing the text a second time;
// the knob applies the value and removes the box later, outside the label's
// own callbacks.
class SliderLabelCompSolvar : public juce::Label
{
public:
    SliderLabelCompSolvar();
    ~SliderLabelCompSolvar() override;

    // A wheel turned over the open box reaches neither the label nor the knob.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

    // When set, the box hands typed text to its knob (through takeTypedText)
    // instead of letting the framework's slider parse it.
    void setHandsTextToKnob (bool shouldHandOver) noexcept { handsTextToKnob = shouldHandOver; }
    bool isHandingTextToKnob() const noexcept { return handsTextToKnob; }

    // The text typed in the editor that has just closed, when it differs from
    // the text the box showed and the entry was not cancelled (Escape).
    // Reading it clears it.
    std::optional<juce::String> takeTypedText();

protected:
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;

private:
    struct EditorWatcher : juce::Label::Listener
    {
        explicit EditorWatcher (SliderLabelCompSolvar& o) : owner (o) {}
        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor&) override;
        void editorHidden (juce::Label*, juce::TextEditor&) override;
        SliderLabelCompSolvar& owner;
    };

    EditorWatcher watcher { *this };
    std::optional<juce::String> typedText;
    bool cancelled = false;
    bool handsTextToKnob = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLabelCompSolvar)
};
