/*
 * Runs PluginSettings against real files in a throwaway home folder and checks what is read, what
 * falls back to a default and what reaches the disk. The usual path through a test is to write a
 * file, let load() read it, change something, then save by saveIfNeeded, by the delayed timer or
 * by the destructor. Inner braces around a PluginSettings are therefore part of the test: the file
 * is examined after the closing brace has had its chance to save. The later tests cover files that
 * must be refused, left untouched, or merged with another instance's changes.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PluginSettings.h"
#include "processor/XmlGuard.h"
#include "support/SpecialFiles.h"
#include "support/TestHelpers.h"

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

namespace
{
// Returns a copy, because a later setenv may invalidate the pointer from getenv. An unset variable
// gives nullopt, which keeps it apart from one that is set but empty.
std::optional<std::string> getEnvironment (const char* name)
{
    if (const auto* value = std::getenv (name))
        return std::string (value);
    return std::nullopt;
}

// A variable that was unset before the test is removed again rather than left as an empty string.
void restoreEnvironment (const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv (name, value->c_str(), 1);
    else
        ::unsetenv (name);
}

// Every test gets its own home and config folder, set before anything reads them.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the first assertion: TearDown runs even when SetUp fails, and without the
        // old values it would unset HOME for the tests that follow.
        oldHome = getEnvironment ("HOME");
        oldConfig = getEnvironment ("XDG_CONFIG_HOME");

        // createTempFile only picks an unused name; the folder itself is made on the next line.
        home = juce::File::createTempFile ("solvar-home");
        ASSERT_TRUE (home.createDirectory());
        // Not created here, so saving on a first run also has to make the folders above the
        // settings file.
        config = home.getChildFile ("xdg-config");

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        restoreEnvironment ("HOME", oldHome);
        restoreEnvironment ("XDG_CONFIG_HOME", oldConfig);
        home.deleteRecursively();
    }

    // The expected path is spelled out by hand, so that it can be compared with the one
    // PluginSettings works out.
    juce::File settingsFile() const
    {
        return config.getChildFile ("Halvenor").getChildFile ("Solvar").getChildFile ("Solvar.settings");
    }

    // The assertions leave only this helper, not the test that called it.
    void writeSettingsFile (const juce::String& text) const
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText (text));
    }

    // Keys and values go in unescaped, so they must not contain quotes, ampersands or angle
    // brackets.
    void writeValues (std::initializer_list<std::pair<const char*, const char*>> values) const
    {
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
        for (auto& [key, value] : values)
            text << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";
        writeSettingsFile (text + "</PROPERTIES>\n");
    }

    // The file as the framework stores it: key -> value.
    std::map<juce::String, juce::String> storedValues() const
    {
        // Read from disk on every call, so it shows what has been saved and not what an instance
        // holds in memory. An unreadable file gives an empty map, and at() then throws.
        std::map<juce::String, juce::String> values;
        if (auto xml = juce::parseXML (settingsFile()))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                values[e->getStringAttribute ("name")] = e->getStringAttribute ("val");
        return values;
    }

    // Lies inside the temporary home, so the expected default differs from test to test.
    juce::String defaultUserFolder() const
    {
        return home.getChildFile ("Documents").getChildFile ("Halvenor").getChildFile ("Solvar").getFullPathName();
    }

    // The config folder lies inside home, so deleting home removes everything a test has written.
    juce::File home, config;
    std::optional<std::string> oldHome, oldConfig;
};

// A system-wide path that does not depend on HOME or XDG_CONFIG_HOME.
const juce::String defaultFactoryFolder ("/usr/share/Halvenor/Solvar/Presets");
} // namespace

// The inner block sees the defaults in memory with no file on disk yet; the destructor then writes
// it.
TEST_F (Settings, FirstRunWritesThePresetFoldersBack)
{
    {
        PluginSettings settings;
        settings.load();

        EXPECT_EQ (PluginSettings::getSettingsFile(), settingsFile());
        EXPECT_EQ (settings.factoryPresetDir, defaultFactoryFolder);
        EXPECT_EQ (settings.userPresetDir, defaultUserFolder());
        EXPECT_EQ (settings.latestPresetDir, home.getFullPathName());
        EXPECT_EQ (settings.uiScale, 100);
        EXPECT_FALSE (settingsFile().exists()); // saved later, or on destruction
    }

    const auto stored = storedValues();
    // Only the two preset folders are written back. The latest folder and the UI scale also had
    // defaults, but those stay in memory.
    EXPECT_EQ (stored.size(), 2u);
    EXPECT_EQ (stored.at ("factoryPresetDir"), defaultFactoryFolder);
    EXPECT_EQ (stored.at ("userPresetDir"), defaultUserFolder());

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
}

TEST_F (Settings, WithoutXdgConfigHomeTheFileIsUnderDotConfig)
{
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (PluginSettings::getSettingsFile(),
               home.getChildFile (".config").getChildFile ("Halvenor").getChildFile ("Solvar").getChildFile ("Solvar.settings"));
    EXPECT_EQ (PluginSettings::getManualFile().getFullPathName(), "/usr/share/Halvenor/Solvar/Halvenor Solvar Manual.pdf");
}

// One known key must survive while the two folders are added beside it, which makes three entries.
TEST_F (Settings, PartialFileGetsTheMissingFolders)
{
    writeValues ({ { "uiScale", "125" } });
    {
        PluginSettings settings;
        settings.load();
        EXPECT_EQ (settings.uiScale, 125);
        EXPECT_EQ (settings.factoryPresetDir, defaultFactoryFolder);
        EXPECT_EQ (settings.userPresetDir, defaultUserFolder());
    }

    const auto stored = storedValues();
    EXPECT_EQ (stored.size(), 3u);
    EXPECT_EQ (stored.at ("uiScale"), "125");
    EXPECT_EQ (stored.at ("factoryPresetDir"), defaultFactoryFolder);
    EXPECT_EQ (stored.at ("userPresetDir"), defaultUserFolder());
}

// Each key differs from the real one only in its first letter and must be ignored, so the three
// settings keep their defaults.
TEST_F (Settings, KeysAreCaseSensitive)
{
    writeValues ({ { "UiScale", "125" }, { "FactoryPresetDir", "/elsewhere" }, { "LatestPresetDir", "/last" } });
    PluginSettings settings;
    settings.load();
    EXPECT_EQ (settings.uiScale, 100);
    EXPECT_EQ (settings.factoryPresetDir, defaultFactoryFolder);
    EXPECT_EQ (settings.latestPresetDir, home.getFullPathName());
}

TEST_F (Settings, UiScaleMustBeAPlainPercentage)
{
    struct Case
    {
        const char* stored;
        int expected;
    };
    // Spaces around the number are accepted, but anything else in the text rejects it: "12x" does
    // not become 12, nor "1.5" become 1. 99999999999 does not fit in 32 bits; 100000 does, but is
    // still refused as a scale.
    const Case cases[] = {
        { "90", 90 }, { " 150 ", 150 }, { "75", 75 },
        { "abc", 100 }, { "", 100 }, { "0", 100 }, { "-50", 100 }, { "12x", 100 },
        { "1.5", 100 }, { "99999999999", 100 }, { "100000", 100 },
    };

    for (auto& c : cases)
    {
        writeValues ({ { "uiScale", c.stored } });
        PluginSettings settings;
        settings.load();
        EXPECT_EQ (settings.uiScale, c.expected) << "\"" << c.stored << "\"";
    }
}

// With all four keys present there is nothing to write back, so even the destructor must leave the
// text exactly as it was.
TEST_F (Settings, ExistingValuesAreKeptAndTheFileIsNotRewritten)
{
    writeValues ({ { "factoryPresetDir", "/opt/presets" }, { "userPresetDir", "/home/x/mine" },
                   { "latestPresetDir", "/home/x/last" }, { "uiScale", "110" } });
    const auto before = settingsFile().loadFileAsString();
    {
        PluginSettings settings;
        settings.load();
        EXPECT_EQ (settings.factoryPresetDir, "/opt/presets");
        EXPECT_EQ (settings.userPresetDir, "/home/x/mine");
        EXPECT_EQ (settings.latestPresetDir, "/home/x/last");
        EXPECT_EQ (settings.uiScale, 110);
    }
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
}

TEST_F (Settings, UnparsableFileIsNeverOverwritten)
{
    // The second text is well-formed XML with the wrong root, and the third is the right root
    // without its end. Both contain a uiScale of 125, which must not be picked up.
    const char* contents[] = {
        "this is { not a settings file",
        "<?xml version=\"1.0\"?><SOMETHING><VALUE name=\"uiScale\" val=\"125\"/></SOMETHING>",
        "<PROPERTIES><VALUE name=\"uiScale\" val=\"125\"/>", // cut short
    };

    for (auto* text : contents)
    {
        writeSettingsFile (text);
        {
            PluginSettings settings;
            settings.load();
            EXPECT_EQ (settings.uiScale, 100) << text;
            EXPECT_EQ (settings.factoryPresetDir, defaultFactoryFolder) << text;

            // Tries every way to save: the class's own setter, a direct change of the stored
            // properties, an explicit save and, at the closing brace, the destructor.
            settings.writeSetting ("latestPresetDir", "/somewhere");
            settings.applicationProperties.getUserSettings()->setValue ("uiScale", 150);
            settings.applicationProperties.saveIfNeeded();
        }
        EXPECT_EQ (settingsFile().loadFileAsString(), juce::String (text));
    }
}

// Unlike unparsable text, a file of zero length holds nothing to lose, so it is filled with the
// two folders as on a first run.
TEST_F (Settings, EmptyFileCountsAsMissing)
{
    writeSettingsFile ({});
    {
        PluginSettings settings;
        settings.load();
    }
    EXPECT_EQ (storedValues().size(), 2u);
}

TEST_F (Settings, WriteSettingReplacesAndSavesAfterThreeSeconds)
{
    writeValues ({ { "latestPresetDir", "/old" } });
    PluginSettings settings;
    settings.load();
    // Saves the pending folders now, so that the write below is the only thing the delayed save
    // still has to do.
    settings.applicationProperties.saveIfNeeded(); // the folders written back
    ASSERT_EQ (storedValues().at ("latestPresetDir"), "/old");

    settings.writeSetting ("latestPresetDir", "/new");
    EXPECT_EQ (settings.latestPresetDir, "/old"); // the caller updates the member
    // 1.5 seconds is short of the three-second delay. The further 2 seconds below bring the total
    // to 3.5, past it.
    testing_support::pumpMessages (1500);
    EXPECT_EQ (storedValues().at ("latestPresetDir"), "/old");

    testing_support::pumpMessages (2000);
    EXPECT_EQ (storedValues().at ("latestPresetDir"), "/new");
}

TEST_F (Settings, TheProcessorLoadsThemOnConstruction)
{
    writeValues ({ { "uiScale", "125" }, { "latestPresetDir", "/last" } });
    SolvarAudioProcessor processor;
    EXPECT_EQ (processor.settings.uiScale, 125);
    EXPECT_EQ (processor.settings.latestPresetDir, "/last");
    EXPECT_EQ (processor.settings.userPresetDir, defaultUserFolder());
}

namespace
{
// Takes ready-made markup instead of key and value pairs, so that a test can put broken or
// oversized content inside a normal frame.
juce::String settingsText (const juce::String& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// Keeps the permission bits and the three special bits above them. A failed stat gives -1, which
// equals no real mode. Links are followed, so the mode is that of the target.
int fileMode (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

TEST_F (Settings, HostileFilesGiveDefaultsAndAreLeftAsTheyAre)
{
    // A valid entry that goes into every case. If 125 came back, the file would have been read
    // after all; 100 shows that it was refused as a whole.
    const auto wanted = juce::String ("  <VALUE name=\"uiScale\" val=\"125\"/>\n");
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // The comment in the second case is 1 << 20 = 1048576 characters long, so the frame around it
    // takes the file past 1 MiB.
    const Case cases[] = {
        // Overflows the stack in JUCE's recursive parser.
        { "40,000 nested elements", settingsText (wanted + juce::String::repeatedString ("<a>", 40000)) },
        { "larger than 1 MiB", settingsText (wanted + "<!-- " + juce::String::repeatedString ("x", 1 << 20) + " -->\n") },
        { "a document type", "<!DOCTYPE PROPERTIES [<!ENTITY x \"y\">]>" + settingsText (wanted) },
        { "another root", "<SETTINGS>" + wanted + "</SETTINGS>" },
    };

    for (auto& c : cases)
    {
        writeSettingsFile (c.text);
        const auto before = settingsFile().loadFileAsString();
        {
            PluginSettings settings;
            settings.load();
            EXPECT_EQ (settings.uiScale, 100) << c.what;
            EXPECT_EQ (settings.userPresetDir, defaultUserFolder()) << c.what;

            settings.writeSetting ("latestPresetDir", "/somewhere");
            EXPECT_FALSE (settings.applicationProperties.saveIfNeeded()) << c.what;
        }
        // Compares inside EXPECT_TRUE, because EXPECT_EQ would print both texts on failure, and
        // one of them is over a megabyte.
        EXPECT_TRUE (settingsFile().loadFileAsString() == before) << c.what;
    }
}

TEST_F (Settings, SpecialFilesInItsPlaceAreNeverOpened)
{
    for (auto kind : testing_support::allSpecialFiles)
    {
        SCOPED_TRACE (testing_support::describe (kind));
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (testing_support::makeSpecialFile (kind, settingsFile()));

        // Opening some special files can block for ever, so the work gets a limit of five seconds
        // instead of hanging the whole run. The destructor's attempt to save falls inside the
        // limit too.
        EXPECT_TRUE (testing_support::finishesWithin (5000, settingsFile().getParentDirectory(), [&]
        {
            PluginSettings settings;
            settings.load();
            EXPECT_EQ (settings.uiScale, 100);
            EXPECT_EQ (settings.factoryPresetDir, defaultFactoryFolder);
            settings.writeSetting ("latestPresetDir", "/somewhere");
        }));

        EXPECT_FALSE (xmlguard::isRegularFile (settingsFile())); // still what it was
        EXPECT_TRUE (settingsFile().exists());

        // Frees the name for the next kind of file. This removes the directory entry without
        // opening it.
        ASSERT_EQ (std::remove (settingsFile().getFullPathName().toRawUTF8()), 0);
    }
}

TEST_F (Settings, AReadOnlyFileIsReadButNeverReplaced)
{
    writeValues ({ { "uiScale", "110" }, { "latestPresetDir", "/last" } });
    // Only the file is read-only; its folder stays writable. Replacing it by a rename would still
    // succeed, so the refusal has to come from the settings code and not from the system.
    ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0444), 0);
    const auto before = settingsFile().loadFileAsString();
    {
        PluginSettings settings;
        settings.load(); // the folders are missing: defaults, in memory
        EXPECT_EQ (settings.uiScale, 110);
        EXPECT_EQ (settings.latestPresetDir, "/last");
        EXPECT_EQ (settings.userPresetDir, defaultUserFolder());

        settings.applicationProperties.getUserSettings()->setValue ("uiScale", 150);
        // The change is held in memory for this instance even though it cannot be saved.
        EXPECT_EQ (settings.applicationProperties.getUserSettings()->getIntValue ("uiScale"), 150);
        EXPECT_FALSE (settings.applicationProperties.saveIfNeeded());
    }
    EXPECT_EQ (settingsFile().loadFileAsString(), before);
    EXPECT_EQ (fileMode (settingsFile()), 0444);
}

// Writing a new file and renaming it over the path would turn the link into a plain file and could
// widen the 0600 mode. The save has to land in the link's target and keep its mode.
TEST_F (Settings, SavingKeepsThePermissionsAndTheLink)
{
    const auto realFile = home.getChildFile ("dotfiles").getChildFile ("Solvar.settings");
    ASSERT_TRUE (realFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (realFile.replaceWithText (settingsText ("  <VALUE name=\"uiScale\" val=\"110\"/>\n")));
    ASSERT_EQ (::chmod (realFile.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (realFile.createSymbolicLink (settingsFile(), false));
    {
        PluginSettings settings;
        settings.load();
        EXPECT_EQ (settings.uiScale, 110);
        EXPECT_TRUE (settings.applicationProperties.saveIfNeeded()); // the folders written back
    }
    EXPECT_TRUE (settingsFile().isSymbolicLink());
    EXPECT_EQ (fileMode (realFile), 0600);
    // Read through the link: the original uiScale plus the two folders.
    EXPECT_EQ (storedValues().size(), 3u);
}

// Two instances share one file, as with two plug-ins in a session. Saving must merge an instance's
// own changes into what is on disk now; writing out everything it loaded would bring back old
// values.
TEST_F (Settings, InstancesWriteOnlyTheKeysTheyChanged)
{
    writeValues ({ { "uiScale", "110" }, { "latestPresetDir", "/first" } });

    PluginSettings earlier; // opened first, saves last
    earlier.load();
    // Leaves this instance with nothing pending, so its later save contains only the latest
    // folder.
    earlier.applicationProperties.saveIfNeeded(); // the folders written back

    {
        PluginSettings later;
        later.load();
        later.applicationProperties.getUserSettings()->setValue ("uiScale", 150);
        later.writeSetting ("factoryPresetDir", "/opt/factory");
    } // closes, saving

    ASSERT_EQ (storedValues().at ("uiScale"), "150");

    // This instance still remembers a uiScale of 110 from its load. Saving one other key must not
    // put 110 back over the 150 on disk.
    earlier.writeSetting ("latestPresetDir", "/second");
    EXPECT_TRUE (earlier.applicationProperties.saveIfNeeded());

    const auto stored = storedValues();
    EXPECT_EQ (stored.size(), 4u);
    EXPECT_EQ (stored.at ("uiScale"), "150");                 // the other instance's, kept
    EXPECT_EQ (stored.at ("factoryPresetDir"), "/opt/factory");
    EXPECT_EQ (stored.at ("latestPresetDir"), "/second");     // this instance's
    EXPECT_EQ (stored.at ("userPresetDir"), defaultUserFolder());

    // A key both changed: the later save decides.
    earlier.applicationProperties.getUserSettings()->setValue ("uiScale", 85);
    earlier.applicationProperties.saveIfNeeded();
    EXPECT_EQ (storedValues().at ("uiScale"), "85");
}
