#include "PresetMenu.h"
#include "PresetFiles.h"
#include "PresetMenuLook.h"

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

    if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);
   #endif

    return folder.getFullPathName();
}
} // namespace

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    // Every file, then the preset test itself: the wildcard's letter case
    // follows the file system's, the test's does not.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*");
    files.removeIf ([] (const juce::File& file) { return ! preset_file::hasPresetExtension (file.getFullPathName()); });
    files.sort();
    return files;
}

void addPresetDirectoryToMenu (juce::PopupMenu& menu, juce::StringArray& browseList,
                               const juce::File& folder, int depth,
                               juce::StringArray& foldersOnPath)
{
    if (! folder.isDirectory())
        return;

    const auto here = resolvedPath (folder);

    if (foldersOnPath.contains (here))
        return;

    foldersOnPath.add (here);

    for (auto& file : findPresetFiles (folder))
    {
        if (browseList.size() > maxMenuFiles)
            break;

        menu.addItem (browseList.size(), file.getFileNameWithoutExtension(), true, false);
        browseList.add (file.getFullPathName());
    }

    menu.addSeparator();

    if (depth < maxFolderDepth)
    {
        auto subFolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
        subFolders.sort();

        for (auto& subFolder : subFolders)
        {
            if (foldersOnPath.contains (resolvedPath (subFolder)))
                continue; // a link back up the tree

            juce::PopupMenu subMenu;
            addPresetDirectoryToMenu (subMenu, browseList, subFolder, depth + 1, foldersOnPath);
            menu.addSubMenu (subFolder.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    foldersOnPath.removeString (here);
}

MenuContents buildPresetMenu (const juce::File& factoryFolder, const juce::File& userFolder)
{
    MenuContents contents;
    contents.browseList.add (placeholder);

    juce::StringArray foldersOnPath;
    addPresetDirectoryToMenu (contents.menu, contents.browseList, factoryFolder, 0, foldersOnPath);

    juce::PopupMenu userMenu;
    addPresetDirectoryToMenu (userMenu, contents.browseList, userFolder, 0, foldersOnPath);
    contents.menu.addSubMenu ("User Presets", userMenu, true);

    return contents;
}

//==============================================================================
void BrowseList::setList (const juce::StringArray& newList)
{
    entries = newList;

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

void BrowseList::noteLoaded (const juce::File& file)
{
    currentPath = file.getFullPathName();
    followCurrentFile();
}

void BrowseList::followCurrentFile()
{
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
    if (newIndex < 1 || newIndex >= entries.size() || ! juce::File::isAbsolutePath (entries[newIndex]))
        return {};

    index = newIndex;
    currentPath = entries[index];
    return juce::File (currentPath);
}

juce::File BrowseList::next()
{
    if (index >= entries.size() - 1)
        return {};

    return select (index + 1);
}

juce::File BrowseList::previous()
{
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

    menu_look::showWithOwnLook (std::move (menu), options,
                               [safe = juce::Component::SafePointer<juce::Component> (&attachTo),
                                onChosen = std::move (onChosen)] (int result)
                               {
                                   if (safe != nullptr && onChosen != nullptr)
                                       onChosen (result);
                               });
}
} // namespace preset_menu
