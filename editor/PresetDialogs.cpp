/*
 * Runs the load and save file choosers without blocking and hands the picked file to the
 * preset_file functions, which do the real work. Both dialogs share the one chooser member, so
 * opening either replaces whichever was there before. A save goes through saveChecked, which may
 * ask a second question before savePreset runs. Each step after a dialog first checks that the
 * owner component still exists, then reports the outcome through the caller's callback.
 */
#include "PresetDialogs.h"

// Only references are kept, so the processor and the list must outlive this object.
PresetDialogs::PresetDialogs (SolvarAudioProcessor& p, preset_menu::BrowseList& list)
    : processor (p), browseList (list)
{
}

void PresetDialogs::showLoadDialog (juce::Component& owner,
                                    std::function<void (const preset_file::LoadResult&)> onLoaded)
{
    auto start = preset_file::folderFromSetting (processor.settings.latestPresetDir);

    // Held in a member because launchAsync returns at once and the chooser has to live until the
    // user answers.
    chooser = std::make_unique<juce::FileChooser> ("Load preset", start, preset_file::dialogFilePattern, true);

    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    chooser->launchAsync (flags, [this, safe = juce::Component::SafePointer<juce::Component> (&owner),
                                  onLoaded = std::move (onLoaded)] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();

        // A cancelled dialog gives an empty File.
        if (safe == nullptr || file == juce::File())
            return;

        const auto result = preset_file::loadPresetFile (processor, file, true);
        browseList.setFolderOf (file);
        browseList.noteLoaded (file);

        // Also called when the file failed to parse, so the receiver has to look at result.loaded.
        if (onLoaded != nullptr)
            onLoaded (result);
    });
}

void PresetDialogs::showSaveDialog (juce::Component& owner, const juce::String& presetLabelText,
                                    std::function<void (const preset_file::SaveResult&)> onSaved)
{
    const auto userFolder = preset_file::folderFromSetting (processor.settings.userPresetDir);

    // An unset or relative setting gives an empty File and is skipped; otherwise the folder is
    // created so the dialog can start in it.
    if (userFolder != juce::File() && ! userFolder.isDirectory())
        userFolder.createDirectory();

    chooser = std::make_unique<juce::FileChooser> ("Save preset",
                                                   preset_file::suggestedSaveFile (processor.settings, presetLabelText),
                                                   preset_file::dialogFilePattern, true);

    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    // The lambda is mutable so that onSaved can be moved out of it.
    chooser->launchAsync (flags, [this, safe = juce::Component::SafePointer<juce::Component> (&owner),
                                  onSaved = std::move (onSaved)] (const juce::FileChooser& fc) mutable
    {
        const auto chosen = fc.getResult();

        if (safe == nullptr || chosen == juce::File())
            return;

        saveChecked (safe, chosen, std::move (onSaved));
    });
}

juce::MessageBoxOptions PresetDialogs::saveFailureAlert (juce::Component* owner, const preset_file::SaveResult& result)
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Preset not saved")
        .withMessage (preset_file::failedSaveMessage (result))
        .withButton ("OK")
        .withAssociatedComponent (owner);
}

void PresetDialogs::saveChecked (juce::Component::SafePointer<juce::Component> owner, const juce::File& chosen,
                                 std::function<void (const preset_file::SaveResult&)> onSaved)
{
    // Captures copies, because the question below may be answered long after saveChecked has
    // returned.
    auto save = [this, owner, chosen, onSaved]
    {
        if (owner == nullptr)
            return;

        const auto result = preset_file::savePreset (processor, chosen);

        // An empty error means nothing was chosen, so no alert appears. The alert does not block:
        // onSaved runs without waiting for it to be closed.
        if (! result.saved && result.error.isNotEmpty())
            juce::AlertWindow::showAsync (saveFailureAlert (owner.getComponent(), result), nullptr);

        if (onSaved != nullptr)
            onSaved (result);
    };

    // Typing "Lead" gives the target "Lead.solvar", which the dialog never checked; typing
    // "Lead.solvar" gives the same file back and needs no second question.
    const auto target = preset_file::withPresetExtension (chosen);

    // The dialog warned about the name as typed; ask again when the added
    // extension names a file that already exists.
    if (target == chosen || ! target.exists())
    {
        save();
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::QuestionIcon)
                       .withTitle ("Save preset")
                       .withMessage (target.getFileName() + " already exists. Replace it?")
                       .withButton ("Replace")
                       .withButton ("Cancel")
                       .withAssociatedComponent (owner.getComponent());

    juce::AlertWindow::showAsync (options, [save] (int button)
    {
        // With two buttons the first one, Replace, reports 1; any other answer leaves the existing
        // file alone.
        if (button == 1)
            save();
    });
}
