#pragma once

#include "editor/PresetFiles.h"
#include "editor/PresetMenu.h"

// The load and save dialogs. Both are asynchronous; the editor owns one of
// these for its lifetime, and a dialog still open when it goes is cancelled
// without calling back.
class PresetDialogs
{
public:
    PresetDialogs (SolvarAudioProcessor&, preset_menu::BrowseList&);

    // Loads the chosen file (remembering its folder) and points the browse
    // list at that folder; then calls back so the editor refreshes.
    void showLoadDialog (juce::Component& owner,
                         std::function<void (const preset_file::LoadResult&)> onLoaded);

    // Saves the current state under the chosen name (".solvar" added when
    // the name has none); calls back with the outcome.
    void showSaveDialog (juce::Component& owner, const juce::String& presetLabelText,
                         std::function<void (const preset_file::SaveResult&)> onSaved);

    // The short alert a failed save shows (asynchronously); the names stay
    // as they were.
    static juce::MessageBoxOptions saveFailureAlert (juce::Component* owner, const preset_file::SaveResult&);

private:
    void saveChecked (juce::Component::SafePointer<juce::Component> owner, const juce::File& chosen,
                      std::function<void (const preset_file::SaveResult&)> onSaved);

    SolvarAudioProcessor& processor;
    preset_menu::BrowseList& browseList;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (PresetDialogs)
};
