#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

// The preset menu over the factory and user folders, and the browse list the
// preset arrows step through.
namespace preset_menu
{
// The folder walk is bounded: a deep or wide tree, a link loop or links that
// fan out cannot hang the menu. Each real folder (links resolved) is walked
// once in the whole walk over both folders, where the walk first meets it.
constexpr int maxFolderDepth = 8;
constexpr int maxMenuFiles = 4096;
constexpr int maxMenuFolders = 256;
// Directory entries read in one walk, files and folders alike, shown or not:
// a folder of 100,000 files costs a bounded time at every opening.
constexpr int maxScannedEntries = 8192;

struct MenuContents
{
    juce::PopupMenu menu;
    // Entry 0 is the placeholder "zero"; a menu item's id is the index of its
    // file's full path here.
    juce::StringArray browseList;
};

// What one walk has used of its bounds, and the folders it has walked.
struct FolderWalk
{
    std::set<juce::String> walkedFolders;
    int foldersLeft = maxMenuFolders;
    int entriesLeft = maxScannedEntries;
};

// Adds the folder's preset files (regular files only, sorted, by name without
// extension), a separator, then one sub-menu per sub-folder not yet walked.
// Ids are browseList indices.
void addPresetDirectoryToMenu (juce::PopupMenu& menu, juce::StringArray& browseList,
                               const juce::File& folder, int depth, FolderWalk& walk);

// Factory files at the top level, the user folder as the "User Presets" sub-menu.
MenuContents buildPresetMenu (const juce::File& factoryFolder, const juce::File& userFolder);

// The preset files directly inside a folder (regular files only, at most
// maxScannedEntries entries read), sorted as the menu sorts them.
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

//==============================================================================
// Which list entry is the current preset. The index always names the file that
// was loaded last (or 0), so the arrows never jump to an unrelated preset.
class BrowseList
{
public:
    // Replaces the list (entry 0 is the placeholder); the index follows the
    // current file into the new list, or becomes 0.
    void setList (const juce::StringArray& newList);

    // The list over one folder, as the load dialog builds it.
    void setFolderOf (const juce::File& chosenFile);

    // A file was loaded from the menu, the arrows, the dialog or a drop.
    void noteLoaded (const juce::File& file);

    // A menu item id chosen from the list; the file to load, or none.
    juce::File select (int index);

    // The next or previous file, already noted as current; none at the ends.
    juce::File next();
    juce::File previous();

    // Drawn at half alpha and inert while it holds no preset.
    bool canStep() const noexcept { return entries.size() > 1; }

    const juce::StringArray& getEntries() const noexcept { return entries; }
    int getIndex() const noexcept { return index; }

private:
    void followCurrentFile();

    juce::StringArray entries;
    int index = 0;
    juce::String currentPath;
};

//==============================================================================
// Shows the built menu at the label; the callback gets the chosen id (0 when
// dismissed) after the menu has closed.
void showPresetMenu (juce::Component& attachTo, juce::PopupMenu menu, std::function<void (int)> onChosen);
} // namespace preset_menu
