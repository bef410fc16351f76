/*
 * Builds real folders, links and special files in a temporary place and checks what the preset
 * menu makes of them. buildPresetMenu gives two results that must agree, a popup menu and a browse
 * list, where the item with ID n stands for entry n of the list. IDs start at 1, so the fixed text
 * "zero" fills entry 0. Further tests run the ways an open editor reads a preset, and then
 * BrowseList alone, mostly with paths that need no file behind them.
 */
#include <gtest/gtest.h>

#include "EditorPresetsTestSupport.h"
#include "editor/PresetMenu.h"
#include "editor/PresetPopupLabel.h"
#include "support/SpecialFiles.h"

using namespace preset_menu;

namespace
{
struct TempFolder
{
    // getNonexistentChildFile picks a name not yet in use, so leftovers of another run cannot add
    // entries to a menu. The destructor removes the whole tree.
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("solvar_menu_test", ""))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    // Creates the folders on the way as well. A bare root element is enough, since the menu tests
    // look at names and places, not at content.
    juce::File make (const juce::String& relativePath) const
    {
        auto file = folder.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<hv_solvar/>");
        return file;
    }

    juce::File folder;
};

// The menu as text: "id:name" for items, "[name ...]" for sub-menus, "-" for separators.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    // The iterator stays on one level, so sub-menus are described by the recursive call below,
    // which also keeps their brackets in the right place.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("-");
        else if (item.subMenu != nullptr)
        {
            const auto inside = describe (*item.subMenu);
            parts.add ("[" + item.text + (inside.isEmpty() ? juce::String() : " " + inside) + "]");
        }
        else
            parts.add (juce::String (item.itemID) + ":" + item.text);
    }

    return parts.joinIntoString (" ");
}
} // namespace

TEST (PresetMenu, FactoryFilesThenSubFoldersThenUserPresets)
{
    TempFolder temp;
    const auto factory = temp.folder.getChildFile ("Factory");
    const auto user = temp.folder.getChildFile ("User");

    // b is made before a, so the expected order a, b cannot come from the order of creation.
    const auto b = temp.make ("Factory/b.solvar");
    const auto a = temp.make ("Factory/a.solvar");
    const auto e = temp.make ("Factory/e.SOLVAR"); // the extension in any letter case
    temp.make ("Factory/notes.txt");
    temp.make ("Factory/notes.solvar.txt");
    const auto c = temp.make ("Factory/Drums.v2/c.solvar");
    // A folder without presets still gets a sub-menu, shown as "[Empty]" in the expected text.
    factory.getChildFile ("Empty").createDirectory();
    const auto u = temp.make ("User/u.solvar");
    const auto d = temp.make ("User/Deep/d.solvar");

    // A link back up the tree must not be walked again.
    ASSERT_TRUE (factory.createSymbolicLink (factory.getChildFile ("Drums.v2").getChildFile ("loop"), true));

    const auto contents = buildPresetMenu (factory, user);

    // A folder's own files come before those of its sub-folders, and the factory tree comes before
    // the user's. The position in this list is the item ID in the text below.
    const juce::StringArray expectedList { "zero", a.getFullPathName(), b.getFullPathName(), e.getFullPathName(),
                                           c.getFullPathName(), u.getFullPathName(), d.getFullPathName() };
    EXPECT_EQ (contents.browseList, expectedList);

    // A folder is shown by its name up to the dot, so Drums.v2 reads "Drums". A separator follows
    // a folder's files even where no sub-folder comes after it, and the link named loop leaves no
    // entry at all.
    EXPECT_EQ (describe (contents.menu),
               "1:a 2:b 3:e - [Drums 4:c -] [Empty] [User Presets 5:u - [Deep 6:d -]]");
}

TEST (PresetMenu, MissingFoldersGiveAnEmptyMenu)
{
    TempFolder temp;
    // One folder that does not exist and one empty path; neither is an error, and the "User
    // Presets" sub-menu is there regardless.
    const auto contents = buildPresetMenu (temp.folder.getChildFile ("none"), juce::File());
    EXPECT_EQ (contents.browseList, juce::StringArray { "zero" });
    EXPECT_EQ (describe (contents.menu), "[User Presets]");
}

TEST (PresetMenu, FolderWalkIsBoundedInDepth)
{
    TempFolder temp;
    juce::String path = "Factory";

    // Goes two levels beyond the limit with one preset in each, so that the number of presets
    // found tells how deep the walk went.
    for (int depth = 1; depth <= maxFolderDepth + 2; ++depth)
    {
        path << "/L" << depth;
        temp.make (path + "/at" + juce::String (depth) + ".solvar");
    }

    const auto contents = buildPresetMenu (temp.folder.getChildFile ("Factory"), {});

    // "zero" plus one preset for each level from 1 to maxFolderDepth. Factory itself has no file
    // of its own, so the deepest preset reached has the index maxFolderDepth.
    EXPECT_EQ (contents.browseList.size(), 1 + maxFolderDepth);
    EXPECT_TRUE (contents.browseList[maxFolderDepth].endsWith ("at" + juce::String (maxFolderDepth) + ".solvar"));
}

TEST (PresetMenu, ASymlinkLoopBetweenFoldersEnds)
{
    TempFolder temp;
    const auto x = temp.folder.getChildFile ("Factory/X");
    const auto y = temp.folder.getChildFile ("Factory/Y");
    temp.make ("Factory/X/x.solvar");
    temp.make ("Factory/Y/y.solvar");
    ASSERT_TRUE (y.createSymbolicLink (x.getChildFile ("toY"), true));
    ASSERT_TRUE (x.createSymbolicLink (y.getChildFile ("toX"), true));

    const auto contents = buildPresetMenu (temp.folder.getChildFile ("Factory"), {});

    // Y is walked where the walk first meets it (through X/toY), X once.
    EXPECT_EQ (contents.browseList.size(), 3);
    // X comes first, and its link toY leads to Y, whose preset gets ID 2. From there toX points
    // back to X, and Factory/Y has been met already, so neither gives another sub-menu.
    EXPECT_EQ (describe (contents.menu), "[X 1:x - [toY 2:y -]] [User Presets]");
}

TEST (PresetMenu, LinksThatFanOutWalkEachFolderOnce)
{
    // Ten levels, each with one preset and four links to the next: walked
    // path by path that is 4^9 folders; there are ten.
    TempFolder temp;
    constexpr int levels = 10, linksPerLevel = 4;

    for (int level = 0; level < levels; ++level)
    {
        const auto here = temp.folder.getChildFile ("Real").getChildFile ("L" + juce::String (level));
        temp.make ("Real/L" + juce::String (level) + "/p" + juce::String (level) + ".solvar");

        // Points each link at the next level before that folder exists. A symbolic link may do so,
        // and it leads somewhere once the next round makes the folder. The last level has no
        // successor and gets no links.
        for (int link = 0; link < linksPerLevel && level + 1 < levels; ++link)
            ASSERT_TRUE (here.getSiblingFile ("L" + juce::String (level + 1))
                             .createSymbolicLink (here.getChildFile ("to" + juce::String (link)), true));
    }

    const auto contents = buildPresetMenu (temp.folder.getChildFile ("Real").getChildFile ("L0"), {});

    // The depth bound ends the chain at level maxFolderDepth.
    ASSERT_EQ (contents.browseList.size(), 1 + maxFolderDepth + 1);

    // L0 is the starting folder at depth 0, so the levels 0 to maxFolderDepth are reached, one
    // more than the bound itself. Each appears once although four links lead to it.
    for (int level = 0; level <= maxFolderDepth; ++level)
        EXPECT_TRUE (contents.browseList[level + 1].endsWith ("p" + juce::String (level) + ".solvar")) << level;
}

TEST (PresetMenu, FoldersAndEntriesReadAreBounded)
{
    TempFolder temp;

    // More sub-folders than the walk takes, each with a preset.
    for (int i = 0; i < maxMenuFolders + 20; ++i)
        temp.make ("Factory/F" + juce::String (i).paddedLeft ('0', 3) + "/p.solvar");

    const auto contents = buildPresetMenu (temp.folder.getChildFile ("Factory"), temp.folder.getChildFile ("Factory/F000"));
    // The starting folder uses up one place and has no preset, so maxMenuFolders - 1 presets
    // remain, and "zero" brings the size back to maxMenuFolders.
    EXPECT_EQ (contents.browseList.size(), maxMenuFolders); // the root is one of the folders

    int subMenus = 0;
    // Counts the sub-menus of the top level, where all the F folders lie side by side.
    for (juce::PopupMenu::MenuItemIterator it (contents.menu); it.next();)
        subMenus += it.getItem().subMenu != nullptr ? 1 : 0;
    EXPECT_EQ (subMenus, maxMenuFolders); // 255 folders and "User Presets", empty: F000 was walked

    // A wide folder: only so many entries are read, presets or not.
    const auto wide = temp.folder.getChildFile ("Wide");
    ASSERT_TRUE (wide.createDirectory());

    // Empty files will do, because the search goes by name and does not read them.
    for (int i = 0; i < maxScannedEntries + 100; ++i)
        ASSERT_TRUE (wide.getChildFile ("p" + juce::String (i) + ".solvar").create());

    EXPECT_EQ (findPresetFiles (wide).size(), maxScannedEntries);

    // Both folders hold presets, but the limit covers the menu as a whole: "zero" and maxMenuFiles
    // files, however many more there are.
    const auto wideMenu = buildPresetMenu (wide, temp.folder.getChildFile ("Factory"));
    EXPECT_EQ (wideMenu.browseList.size(), 1 + maxMenuFiles);
}

//==============================================================================
namespace
{
using editor_preset_testing::EditorPresetsTest;

// Editor tests for the ways a preset file gets read: menu item, arrows, dialog and drop. Each
// preset written here has a name and a threshold of its own, so the label and one parameter are
// enough to tell which file was loaded, or that none was.
class PresetRoads : public EditorPresetsTest
{
protected:
    juce::File writePreset (const juce::String& name, float threshold)
    {
        return editor_preset_testing::writeFile (userFolder(), name + ".solvar",
                                                 editor_preset_testing::presetText (editor_preset_testing::param ("thresholdParam", juce::String (threshold)),
                                                                                    "PresetName=\"" + name + "\""));
    }

    // Runs one road of a preset file; true when it neither waited on the
    // file nor loaded anything from it.
    template <typename Road>
    bool loadsNothing (Road&& road)
    {
        const auto labelBefore = ed().presetLabel.getText();
        const auto thresholdBefore = get ("thresholdParam");
        // Opening a FIFO for reading waits until somebody opens it for writing, so a road that did
        // so would hang the test. The time limit turns that into a failure.
        const auto finished = testing_support::finishesWithin (5000, userFolder(), road);
        return finished && ed().presetLabel.getText() == labelBefore && get ("thresholdParam") == thresholdBefore;
    }
};
} // namespace

TEST_F (PresetRoads, FifosSocketsDevicesAndFoldersNamedLikePresetsAreNeverOpened)
{
    const auto a = writePreset ("A", -21.0f);
    const auto b = writePreset ("B", -22.0f);

    std::vector<juce::File> specialFiles;

    for (auto kind : testing_support::allSpecialFiles)
    {
        // Named after its kind and given the preset extension, so that the name alone gives no
        // reason to leave it out.
        specialFiles.push_back (userFolder().getChildFile (juce::String (testing_support::describe (kind)) + ".solvar"));
        ASSERT_TRUE (testing_support::makeSpecialFile (kind, specialFiles.back())) << testing_support::describe (kind);
    }

    // The menu lists the real presets only (the folder as a sub-menu), and the
    // arrows step from one to the other.
    EXPECT_TRUE (testing_support::finishesWithin (5000, userFolder(), [&] { editor_behaviour::rebuildPresetMenu (ed()); }));
    EXPECT_EQ (ed().presetBrowseList.getEntries(), (juce::StringArray { "zero", a.getFullPathName(), b.getFullPathName() }));

    for (auto [step, name] : { std::pair { 1, "A" }, std::pair { 2, "B" } })
    {
        EXPECT_TRUE (testing_support::finishesWithin (5000, userFolder(), [&]
        {
            // The first round picks A by its index; the second steps on from there to B, as the
            // next arrow does.
            ed().loadPresetFile (step == 1 ? ed().presetBrowseList.select (1) : ed().presetBrowseList.next(), false);
        }));
        EXPECT_EQ (ed().presetLabel.getText(), name);
    }

    // A file that became one of these after the menu was built, on every road
    // that reads a preset: the menu item and the arrows (a list holding it),
    // the load dialog, a drop.
    for (auto& file : specialFiles)
    {
        SCOPED_TRACE (file.getFileName());

        // Set by hand, because a rebuilt menu would leave the special file out. It stands at index
        // 2, the item loaded next.
        ed().presetBrowseList.setList ({ "zero", a.getFullPathName(), file.getFullPathName() });
        EXPECT_TRUE (loadsNothing ([&] { editor_behaviour::loadPresetMenuItem (ed(), 2); }));

        // Makes A the current entry without loading it, so that next() returns the special file.
        ed().presetBrowseList.select (1);
        EXPECT_TRUE (loadsNothing ([&] { ed().loadPresetFile (ed().presetBrowseList.next(), false); }));

        EXPECT_TRUE (loadsNothing ([&] { preset_file::loadPresetFile (processor, file, true); }));
        // Two points, because a whole preset and a region import are separate outcomes of a drop:
        // by findDropRegion 100, 20 is region 0 and 100, 100 is region 1.
        EXPECT_TRUE (loadsNothing ([&] { ed().filesDropped ({ file.getFullPathName() }, 100, 20); }));
        EXPECT_TRUE (loadsNothing ([&] { ed().filesDropped ({ file.getFullPathName() }, 100, 100); }));
    }
}

//==============================================================================
TEST (PresetBrowseList, SteppingTable)
{
    BrowseList list;
    // A new list has no entries, and stepping in it gives an empty file instead of failing.
    EXPECT_FALSE (list.canStep());
    EXPECT_EQ (list.next(), juce::File());
    EXPECT_EQ (list.previous(), juce::File());

    list.setList ({ "zero", "/p/a.solvar", "/p/b.solvar", "/p/c.solvar" });
    EXPECT_TRUE (list.canStep());
    // Index 0 means that no preset is current; the first step forward leads to entry 1.
    EXPECT_EQ (list.getIndex(), 0);

    struct Step { char action; const char* expected; int indexAfter; };
    const Step steps[] = {
        { 'p', "", 0 },             // nothing before the first preset
        { 'n', "/p/a.solvar", 1 },
        { 'p', "", 1 },             // entry 0 is never loaded
        { 'n', "/p/b.solvar", 2 },
        { 'n', "/p/c.solvar", 3 },
        { 'n', "", 3 },             // nothing after the last
        { 'p', "/p/b.solvar", 2 },
    };

    // The steps build on each other, so their order matters. A step that finds nothing returns an
    // empty path and leaves the index where it was.
    for (auto& s : steps)
    {
        const auto file = s.action == 'n' ? list.next() : list.previous();
        EXPECT_EQ (file.getFullPathName(), juce::String (s.expected));
        EXPECT_EQ (list.getIndex(), s.indexAfter);
    }

    // Entry 0 is not a preset and 4 is one past the last, so both give an empty file and the index
    // stays at 2 from the steps above.
    EXPECT_EQ (list.select (0), juce::File());
    EXPECT_EQ (list.select (4), juce::File());
    EXPECT_EQ (list.getIndex(), 2);
    EXPECT_EQ (list.select (3).getFullPathName(), "/p/c.solvar");
}

TEST (PresetBrowseList, IndexFollowsTheLoadedFileOrResets)
{
    BrowseList list;
    list.setList ({ "zero", "/p/a.solvar", "/p/b.solvar" });
    list.select (2);

    // Rebuilt with the current file elsewhere: the index follows it.
    list.setList ({ "zero", "/p/0.solvar", "/p/a.solvar", "/p/b.solvar" });
    // The current file is found again by its path: b moved from entry 2 to entry 3, and the index
    // moved along. Keeping the number 2 would have pointed to a.
    EXPECT_EQ (list.getIndex(), 3);

    // Rebuilt without it: back to the start, no stale index.
    list.setList ({ "zero", "/q/x.solvar" });
    EXPECT_EQ (list.getIndex(), 0);

    // A file from outside the list (a drop, the dialog elsewhere).
    list.setList ({ "zero", "/p/a.solvar", "/p/b.solvar" });
    list.select (2);
    // With a file that is not in the list the index goes back to 0, so the arrows do not carry on
    // from a preset that is no longer loaded.
    list.noteLoaded (juce::File ("/elsewhere/z.solvar"));
    EXPECT_EQ (list.getIndex(), 0);
    EXPECT_EQ (list.previous(), juce::File());
}

TEST (PresetBrowseList, DialogListsTheChosenFilesFolder)
{
    TempFolder temp;
    const auto b = temp.make ("Chosen/b.solvar");
    const auto a = temp.make ("Chosen/a.solvar");
    temp.make ("Chosen/Sub/s.solvar");
    temp.make ("Chosen/t.txt");

    BrowseList list;
    // The list has to hold b before noteLoaded looks it up, since a file that is not found gives
    // index 0.
    list.setFolderOf (b);
    list.noteLoaded (b);

    // Just the presets directly in the folder, sorted: the one in Sub and the text file are left
    // out.
    EXPECT_EQ (list.getEntries(), (juce::StringArray { "zero", a.getFullPathName(), b.getFullPathName() }));
    EXPECT_EQ (list.getIndex(), 2);
    EXPECT_EQ (list.previous(), a);
}

//==============================================================================
TEST (PresetPopupLabel, LeavingCountsOnlyOutsideItsRectangle)
{
    PresetPopupLabel label;
    label.setSize (200, 30);
    EXPECT_TRUE (label.getText().isEmpty());

    struct Case { int x, y; bool outside; };
    // All four edges belong to the label, so 200, 30 still counts as inside, although
    // Rectangle::contains would put that corner outside. One pixel further on any side counts as
    // having left.
    const Case cases[] = {
        { 0, 0, false }, { 200, 30, false }, { 100, 15, false },
        { -1, 10, true }, { 201, 10, true }, { 10, -1, true }, { 10, 31, true },
    };

    for (auto& c : cases)
        EXPECT_EQ (label.isOutside ({ c.x, c.y }), c.outside) << c.x << ", " << c.y;
}
