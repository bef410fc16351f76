#include "editor/PluginEditor.h"

// The editor's side of the about box and the UI size. The box covers the
// whole tall window, so the editor grows while it is shown and returns to the
// height the style-editor switch asks for when it closes.

void SolvarAudioProcessorEditor::applyUiScale()
{
    uiscale::applyUiScale (audioProcessor.settings);
}

void SolvarAudioProcessorEditor::showAboutBox()
{
    setEditorHeight (editorWidth, tallHeight);
    aboutBox.updateUiSizeButtonText();

    // The box is a member, but its callbacks may run from a menu that
    // answers late; the safe pointer keeps them harmless then.
    const SafePointer<SolvarAudioProcessorEditor> safeThis (this);

    aboutBox.onClose = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
        {
            const auto tall = editor->audioProcessor.showStyleEditorParameter->load() != 0.0f;
            editor->setEditorHeight (editorWidth, tall ? tallHeight : shortHeight);
            editor->repaint();
        }
    };

    aboutBox.onUiScaleChanged = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
        {
            editor->applyUiScale();
            editor->setEditorHeight (editorWidth, tallHeight);
        }
    };

    aboutBox.setVisible (true);
}
