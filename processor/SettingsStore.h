#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file, in the framework's XML properties format, kept
// the way juce::ApplicationProperties keeps its user file (same calls), with
// three differences the shared file needs:
// - the file is read through the same checks as preset files and state
//   blocks (a regular file of at most 1 MiB, markup the parser can take); a
//   file that fails them, or that the user made read-only, is left as it is
//   and this instance keeps its settings in memory;
// - saving merges: under an inter-process lock the file is read again and
//   only the keys this instance changed are written over it, so instances
//   never undo each other's settings;
// - the file is replaced whole (a temporary file renamed over it) with its
//   permissions kept, through a link to wherever it points.
class SettingsStore : private juce::Timer
{
public:
    SettingsStore() = default;
    ~SettingsStore() override;

    // Closes any open file (saving it) and sets where and how to keep the next.
    void setStorageParameters (const juce::PropertiesFile::Options&);

    // The settings, read from the file on first use; never null.
    juce::PropertySet* getUserSettings();

    // Saves a pending change now; true when nothing is left unsaved.
    bool saveIfNeeded();

    // Saves a pending change and forgets the values; the next use reads again.
    void closeFiles();

    // False when the file on disk is to be left alone (see above).
    bool canWriteFile();

    juce::File getFile() const { return options.getDefaultFile(); }

private:
    struct Values : juce::PropertySet
    {
        using juce::PropertySet::PropertySet;
        std::function<void()> onChange;
        void propertyChanged() override { if (onChange != nullptr) onChange(); }
    };

    void open();
    void timerCallback() override;
    bool writeMerged();

    juce::PropertiesFile::Options options;
    std::unique_ptr<Values> values;
    // The file's values as this instance last read or wrote them: keys whose
    // values differ from these are the ones this instance changed.
    juce::StringPairArray onDisk;
    bool writable = false;
    bool merging = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
