/*
 * Passes style and preset requests to the styles and presetfile units, then brings labels, derived
 * GUI state and A/B reference values into line with the result. Loads from a path, a drop or the
 * dialog meet in showLoadedPreset. The preset menu and presetBrowseList are filled from one build,
 * because a chosen menu id is later looked up in that list.
 */
#include "editor/PluginEditor.h"

#include "editor/StyleTable.h"

// The editor's side of presets and styles: the work itself is done by the
// preset and style units; the editor shows the result.
// Menus and dialogs answer asynchronously, so each callback checks that the
// editor still exists.

void SolvarAudioProcessorEditor::applyStyle (int styleIndex)
{
    styles::applyStyle (valueTreeState, styleIndex);
}

void SolvarAudioProcessorEditor::storeStyleNameAndApply()
{
    styles::storeStyleNameAndApply (audioProcessor, styleLabel.getText(), styleLabel.selectedStyleIndex);
}

//==============================================================================
void SolvarAudioProcessorEditor::showLoadedPreset (const presetfile::LoadResult& result)
{
    // A failed load leaves both labels alone, yet the refresh below still runs.
    if (result.loaded)
    {
        // Must precede updateGuiState, which refills this label from the active slot's name. The
        // notification is what lets onPresetLabelTextChange store the new name there first.
        presetLabel.setText (result.presetName, juce::sendNotification);
        // Silent, because a notified style label would apply the style over the values just
        // loaded.
        styleLabel.setText (result.styleName, juce::dontSendNotification);
    }

    updateGuiState (false);
    // Comes after the load, so the knobs' reference values are the loaded parameters.
    storeReferenceValues();
}

void SolvarAudioProcessorEditor::loadPresetFile (juce::File file, bool rememberDirectory)
{
    const auto result = presetfile::loadPresetFile (audioProcessor, file, rememberDirectory);

    if (result.loaded)
        presetBrowseList.noteLoaded (file);

    showLoadedPreset (result);
}

void SolvarAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    const auto result = presetfile::filesDropped (audioProcessor, files, x, y);

    switch (result.outcome)
    {
        case presetfile::DropOutcome::ignored:
            return;

        case presetfile::DropOutcome::presetLoaded:
            presetBrowseList.noteLoaded (result.file);
            showLoadedPreset (result.load);
            return;

        // Neither outcome brings a preset name, so the labels are only refreshed from the active
        // slot.
        case presetfile::DropOutcome::refused:
        case presetfile::DropOutcome::regionImported:
            updateGuiState (false);
            storeReferenceValues();
            return;
    }
}

juce::PopupMenu SolvarAudioProcessorEditor::rebuildPresetMenu()
{
    auto contents = presetmenu::buildPresetMenu (presetfile::folderFromSetting (audioProcessor.settings.factoryPresetDir),
                                                 presetfile::folderFromSetting (audioProcessor.settings.userPresetDir));
    presetBrowseList.setList (contents.browseList);
    // A member of a local is not moved implicitly on return; without std::move the menu would be
    // copied.
    return std::move (contents.menu);
}

void SolvarAudioProcessorEditor::showPresetMenu()
{
    const SafePointer<SolvarAudioProcessorEditor> safeThis (this);

    presetmenu::showPresetMenu (presetLabel, rebuildPresetMenu(), [safeThis] (int chosenId)
    {
        if (auto* editor = safeThis.getComponent())
            editor->loadPresetMenuItem (chosenId);
    });
}

void SolvarAudioProcessorEditor::loadPresetMenuItem (int chosenId)
{
    // 0 is a dismissed menu; an id that names no list entry loads nothing.
    if (chosenId == 0)
        return;

    const auto file = presetBrowseList.select (chosenId);

    if (file != juce::File())
        loadPresetFile (file, false);
}

void SolvarAudioProcessorEditor::showLoadDialog()
{
    const SafePointer<SolvarAudioProcessorEditor> safeThis (this);

    presetDialogs.showLoadDialog (*this, [safeThis] (const presetfile::LoadResult& result)
    {
        // No noteLoaded here: presetDialogs was constructed with presetBrowseList and deals with
        // it itself.
        if (auto* editor = safeThis.getComponent())
            editor->showLoadedPreset (result);
    });
}

void SolvarAudioProcessorEditor::showSaveDialog()
{
    const SafePointer<SolvarAudioProcessorEditor> safeThis (this);

    presetDialogs.showSaveDialog (*this, presetLabel.getText(), [safeThis] (const presetfile::SaveResult& result)
    {
        // If nothing was saved, the label keeps its text.
        if (auto* editor = safeThis.getComponent(); editor != nullptr && result.saved)
            editor->presetLabel.setText (result.presetName, juce::dontSendNotification);
    });
}
