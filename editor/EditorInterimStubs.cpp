#include "editor/PluginEditor.h"

// Placeholders for the preset, style and about-box behaviour until their
// sources are in the tree; each group disappears with its header's arrival.

#if ! __has_include("editor/PresetFiles.h")
void SolvarAudioProcessorEditor::loadPresetFile (juce::File, bool) {}
void SolvarAudioProcessorEditor::showPresetMenu() {}
void SolvarAudioProcessorEditor::addPresetDirectoryToMenu (juce::PopupMenu&, juce::StringArray&, juce::String, int&) {}
void SolvarAudioProcessorEditor::filesDropped (const juce::StringArray&, int, int) {}
#endif

#if ! __has_include("editor/StyleTable.h")
void SolvarAudioProcessorEditor::applyStyle (int) {}
void SolvarAudioProcessorEditor::storeStyleNameAndApply() {}
#endif

#if ! __has_include("editor/AboutBox.h")
void SolvarAudioProcessorEditor::showAboutBox() {}
void SolvarAudioProcessorEditor::applyUiScale() {}
#endif
