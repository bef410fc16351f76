/*
 * Builds the preset menu from two folder trees and keeps the list that the preset arrows step
 * through. buildPresetMenu walks the factory tree, then the user tree, with one shared FolderWalk,
 * and each file shown gets the index of its path in browseList as its item id. BrowseList takes
 * such a list, or one made from a single folder, and tracks the current entry by path, so the
 * index can be found again whenever the list is replaced. Slot 0 is held by the placeholder
 * throughout, which keeps id 0 free for a dismissed menu.
 */
#include "PresetMenu.h"
#include "PresetFiles.h"
#include "PresetMenuLook.h"
#include "processor/XmlGuard.h"

#if ! JUCE_WINDOWS
 #include <climits>
 #include <cstdlib>
#endif

namespace preset_menu
{
namespace
{
constexpr const char* placeholder = "zero";

// The folder's real path, links resolved, to notice a folder seen before.
juce::String resolvedPath (const juce::File& folder)
{
   #if ! JUCE_WINDOWS
    char buffer[PATH_MAX] = {};

    // A path that cannot be resolved falls through to the plain full path, so the folder still
    // gets a key in the walked set.
    if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);
   #endif

    return folder.getFullPathName();
}
} // namespace

namespace
{
struct FolderListing
{
    juce::Array<juce::File> presetFiles, subFolders;
};

// One pass over the folder's entries, at most entriesLeft of them. Presets
// are found by the preset test itself (the wildcard's letter case would follow
// the file system's), and only regular files count: a FIFO, socket or device
// named like one is never listed, so neither the menu nor the arrows open it.
FolderListing listFolder (const juce::File& folder, int& entriesLeft)
{
    FolderListing listing;

    if (! folder.isDirectory())
        return listing;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        // Counts down before the entry is looked at: with 2 left, two entries are handled and the
        // third ends the loop at -1. The jmax below turns that back into 0 for the next folder.
        if (--entriesLeft < 0)
            break;

        const auto& file = entry.getFile();

        if (entry.isDirectory())
            listing.subFolders.add (file);
        else if (preset_file::hasPresetExtension (file.getFullPathName()) && xmlguard::isRegularFile (file))
            listing.presetFiles.add (file);
    }

    entriesLeft = juce::jmax (0, entriesLeft);
    // Sorted after the cap, so in a folder that exceeds it the directory's own order decides which
    // files are kept.
    listing.presetFiles.sort();
    listing.subFolders.sort();
    return listing;
}
} // namespace

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    auto entriesLeft = maxScannedEntries;
    return listFolder (folder, entriesLeft).presetFiles;
}

// Depth-first: a folder's own files get their ids before those of its sub-folders, so the arrows
// follow the menu's order. The caller must put the placeholder into browseList first, or the first
// file would get id 0.
void addPresetDirectoryToMenu (juce::PopupMenu& menu, juce::StringArray& browseList,
                               const juce::File& folder, int depth, FolderWalk& walk)
{
    // The insert comes last, so a folder is marked as walked only when it really is about to be
    // walked.
    if (walk.foldersLeft <= 0 || ! folder.isDirectory() || ! walk.walkedFolders.insert (resolvedPath (folder)).second)
        return;

    --walk.foldersLeft;
    const auto listing = listFolder (folder, walk.entriesLeft);

    for (auto& file : listing.presetFiles)
    {
        // The placeholder takes one slot, so the loop stops at size 4097, which is 4096 files.
        if (browseList.size() > maxMenuFiles)
            break;

        // The size before the add is the index the path is about to get: with only the placeholder
        // present, the first file has id 1 and lands in slot 1.
        menu.addItem (browseList.size(), file.getFileNameWithoutExtension(), true, false);
        browseList.add (file.getFullPathName());
    }

    menu.addSeparator();

    // The top folder has depth 0, so files show down to depth 8 and sub-folders of that level are
    // left out.
    if (depth >= maxFolderDepth)
        return;

    for (auto& subFolder : listing.subFolders)
    {
        // Walked already (a link to it, or back up the tree): not again.
        if (walk.foldersLeft <= 0 || walk.walkedFolders.count (resolvedPath (subFolder)) > 0)
            continue;

        juce::PopupMenu subMenu;
        addPresetDirectoryToMenu (subMenu, browseList, subFolder, depth + 1, walk);
        menu.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu, true);
    }
}

MenuContents buildPresetMenu (const juce::File& factoryFolder, const juce::File& userFolder)
{
    MenuContents contents;
    contents.browseList.add (placeholder);

    FolderWalk walk;
    addPresetDirectoryToMenu (contents.menu, contents.browseList, factoryFolder, 0, walk);

    juce::PopupMenu userMenu;
    addPresetDirectoryToMenu (userMenu, contents.browseList, userFolder, 0, walk);
    contents.menu.addSubMenu ("User Presets", userMenu, true);

    return contents;
}

//==============================================================================
void BrowseList::setList (const juce::StringArray& newList)
{
    entries = newList;

    // A list that comes without the placeholder gets one, so its first preset moves from 0 to 1.
    if (entries.isEmpty() || entries[0] != placeholder)
        entries.insert (0, placeholder);

    followCurrentFile();
}

void BrowseList::setFolderOf (const juce::File& chosenFile)
{
    juce::StringArray list;
    list.add (placeholder);

    for (auto& file : findPresetFiles (chosenFile.getParentDirectory()))
        list.add (file.getFullPathName());

    setList (list);
}

// May run before or after setList, since both look the path up again.
void BrowseList::noteLoaded (const juce::File& file)
{
    currentPath = file.getFullPathName();
    followCurrentFile();
}

void BrowseList::followCurrentFile()
{
    // Stays 0 when the path is not in the list; currentPath is kept, so a later list can still
    // match it.
    index = 0;

    if (currentPath.isEmpty())
        return;

    for (int i = 1; i < entries.size(); ++i)
    {
        const auto same = juce::File::areFileNamesCaseSensitive() ? entries[i] == currentPath
                                                                  : entries[i].equalsIgnoreCase (currentPath);

        if (same)
        {
            index = i;
            return;
        }
    }
}

juce::File BrowseList::select (int newIndex)
{
    // Turns away id 0 from a dismissed menu, ids past the end and entries that are not full paths,
    // leaving the current entry as it was.
    if (newIndex < 1 || newIndex >= entries.size() || ! juce::File::isAbsolutePath (entries[newIndex]))
        return {};

    index = newIndex;
    currentPath = entries[index];
    return juce::File (currentPath);
}

juce::File BrowseList::next()
{
    // An empty list gives 0 >= -1 and a bare placeholder 0 >= 0, so both return no file. From
    // index 0 with presets present, the step goes to the first one.
    if (index >= entries.size() - 1)
        return {};

    return select (index + 1);
}

juce::File BrowseList::previous()
{
    // Index 1 is the first preset; a step below it would land on the placeholder.
    if (index <= 1)
        return {};

    return select (index - 1);
}

//==============================================================================
void showPresetMenu (juce::Component& attachTo, juce::PopupMenu menu, std::function<void (int)> onChosen)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&attachTo)
                             .withMinimumWidth (230)
                             .withStandardItemHeight (24);

    // The menu is asynchronous, so the component may be gone when it closes; the callback is then
    // dropped.
    menu_look::showWithOwnLook (std::move (menu), options,
                               [safe = juce::Component::SafePointer<juce::Component> (&attachTo),
                                onChosen = std::move (onChosen)] (int result)
                               {
                                   if (safe != nullptr && onChosen != nullptr)
                                       onChosen (result);
                               });
}
} // namespace preset_menu
