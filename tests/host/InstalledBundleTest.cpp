/*
 * Drives the install script as a child process and judges the result from outside: by the files it
 * leaves, by a JUCE scan that loads and plays the plug-in, and by Ardour's own scanner. Helpers at
 * the top run commands, name the target paths, scan a folder and play one block. The fixture
 * clears the target folder before its tests, and each test then installs at least once before
 * checking. The home directory must already point to the temporary one, since whatever is in its
 * .vst3 folder gets deleted or replaced.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// The bundle as the build command installs it (tools/install-vst3.sh, into
// ~/.vst3 of the temporary home that main() sets up), found the way hosts
// find it: by scanning the folder, not by its build path.
namespace
{
struct CommandResult
{
    // Stays -1 when the command does not start or has not ended within the time limit, so a check
    // for 0 catches those cases as well.
    int exitCode = -1;
    juce::String output;
};

CommandResult run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return {};

    CommandResult result;
    // Reads until the child closes its output, and only then is the exit code waited for. Waiting
    // first could stall a child that fills the pipe. JUCE captures both stdout and stderr by
    // default, so error messages end up in this text too.
    result.output = process.readAllProcessOutput();

    // The output can close before the process has ended: wait for its exit code.
    if (process.waitForProcessToFinish (60000))
        result.exitCode = (int) process.getExitCode();

    return result;
}

juce::File userVst3Folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
}

// Only builds the path; nothing needs to exist there yet, which lets a test put a link in its
// place before installing.
juce::File installedBundle()
{
    return userVst3Folder().getChildFile ("Solvar.vst3");
}

CommandResult installIntoUserFolder()
{
    return run ({ "bash", SOLVAR_INSTALL_SCRIPT, SOLVAR_VST3_PATH });
}

// What a JUCE host's plug-in scan lists in a folder.
std::unique_ptr<juce::KnownPluginList> scan (juce::VST3PluginFormat& format, const juce::File& folder)
{
    auto list = std::make_unique<juce::KnownPluginList>();
    // Searches subfolders too, and the empty last argument means no file is kept to record
    // plug-ins that crash a scan. The list starts empty, so no file is skipped as already known.
    juce::PluginDirectoryScanner scanner (*list, format, juce::FileSearchPath (folder.getFullPathName()), true, {});
    juce::String name;

    while (scanner.scanNextFile (true, name))
    {
    }

    return list;
}

// Needs an instance prepared for two channels and 512 samples. The input is a sine of 0.05 radians
// per sample, about 382 Hz at 48 kHz, so one block holds roughly four cycles. A silent output
// fails the check.
bool processesABlock (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin ((float) i * 0.05f));

    plugin.processBlock (buffer, midi);
    return std::isfinite (buffer.getMagnitude (0, 512)) && buffer.getMagnitude (0, 512) > 0.0f;
}

// Looks at the top level only, and counts hidden entries as well, so a leftover whose name starts
// with a dot still shows up.
juce::Array<juce::File> entriesOf (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
}

// Each test starts from an empty ~/.vst3.
class InstalledBundle : public ::testing::Test
{
protected:
    // Removes the folder itself, not just its contents, so the script also has to cope with a
    // missing ~/.vst3.
    void SetUp() override { userVst3Folder().deleteRecursively(); }
};
} // namespace

TEST_F (InstalledBundle, LandsInTheUserFolderWhereAHostScanFindsIt)
{
    const auto installed = installIntoUserFolder();
    ASSERT_EQ (installed.exitCode, 0) << installed.output;
    // Compares the whole captured output, so one extra line or warning from the script fails here.
    EXPECT_EQ (installed.output.trim(), "Installed: " + installedBundle().getFullPathName());

    juce::VST3PluginFormat format;
    const auto defaults = format.getDefaultLocationsToSearch();
    bool userFolderIsSearched = false;

    for (int i = 0; i < defaults.getNumPaths(); ++i)
        userFolderIsSearched = userFolderIsSearched || defaults[i] == userVst3Folder();

    ASSERT_TRUE (userFolderIsSearched) << defaults.toString();

    auto found = scan (format, userVst3Folder());
    // Must stop the test on failure, because the next line takes element 0.
    ASSERT_EQ (found->getNumTypes(), 1);
    const auto type = found->getTypes()[0];
    EXPECT_EQ (type.name, "Solvar");
    EXPECT_EQ (type.version, SOLVAR_VERSION_STRING);
    EXPECT_EQ (juce::File (type.fileOrIdentifier), installedBundle());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (type, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (processesABlock (*plugin));
    plugin->releaseResources();
}

TEST_F (InstalledBundle, ReinstallReplacesTheWholeBundleWhileALoadedCopyRuns)
{
    ASSERT_EQ (installIntoUserFolder().exitCode, 0);

    juce::VST3PluginFormat format;
    auto found = scan (format, userVst3Folder());
    ASSERT_EQ (found->getNumTypes(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (found->getTypes()[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);

    const auto library = installedBundle().getChildFile ("Contents/x86_64-linux/Solvar.so");
    // A file the source bundle does not contain: it survives if the script merges into the old
    // folder, and disappears only if the folder is replaced as a whole.
    const auto stale = installedBundle().getChildFile ("Contents/stale-file");
    ASSERT_TRUE (stale.replaceWithText ("left by an older build"));

    const auto reinstalled = installIntoUserFolder();
    ASSERT_EQ (reinstalled.exitCode, 0) << reinstalled.output;

    // The old copy was renamed away, not overwritten: the loaded library runs on.
    EXPECT_TRUE (processesABlock (*plugin));
    plugin->releaseResources();

    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (library.hasIdenticalContentTo (juce::File (SOLVAR_VST3_PATH).getChildFile ("Contents/x86_64-linux/Solvar.so")));

    const auto entries = entriesOf (userVst3Folder());
    ASSERT_EQ (entries.size(), 1) << "staging copies left behind";
    EXPECT_EQ (entries[0], installedBundle());
}

TEST_F (InstalledBundle, ReplacesALinkOfTheSameNameButNotWhatItPointsTo)
{
    userVst3Folder().createDirectory();
    // Lies beside .vst3 rather than inside it, so the fixture's cleanup does not touch it.
    const auto elsewhere = userVst3Folder().getSiblingFile ("elsewhere");
    elsewhere.createDirectory();
    ASSERT_TRUE (elsewhere.getChildFile ("keep").replaceWithText ("not ours to delete"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (installedBundle(), true));

    ASSERT_EQ (installIntoUserFolder().exitCode, 0);
    // Needed besides the next check: had the script copied through the link, the library would
    // still be found under this path.
    EXPECT_FALSE (installedBundle().isSymbolicLink());
    EXPECT_TRUE (installedBundle().getChildFile ("Contents/x86_64-linux/Solvar.so").existsAsFile());
    EXPECT_TRUE (elsewhere.getChildFile ("keep").existsAsFile());
}

TEST_F (InstalledBundle, AMissingBundleFailsAndLeavesTheInstalledOne)
{
    ASSERT_EQ (installIntoUserFolder().exitCode, 0);

    const auto missing = run ({ "bash", SOLVAR_INSTALL_SCRIPT, userVst3Folder().getSiblingFile ("none.vst3").getFullPathName() });
    EXPECT_NE (missing.exitCode, 0);
    EXPECT_TRUE (installedBundle().getChildFile ("Contents/x86_64-linux/Solvar.so").existsAsFile());
    // The failed run must not leave a partial copy next to the bundle either.
    EXPECT_EQ (entriesOf (userVst3Folder()).size(), 1);
}

TEST (ArdourScanner, AcceptsTheInstalledBundle)
{
    const juce::File scanner (SOLVAR_ARDOUR_VST3_SCANNER);

    if (! scanner.existsAsFile())
        GTEST_SKIP() << "Ardour is not installed";

    // This test does not use the fixture, so a bundle from an earlier test may still be in place
    // and is then replaced.
    ASSERT_EQ (installIntoUserFolder().exitCode, 0);

    // Ardour starts its scanner with its own library folder on the path; the
    // scanner writes its cache under the (temporary) home.
    const auto cacheFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    const auto scanned = run ({ "env",
                                "LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName(),
                                "XDG_CACHE_HOME=" + cacheFolder.getFullPathName(),
                                scanner.getFullPathName(),
                                "--force",
                                installedBundle().getFullPathName() });

    ASSERT_EQ (scanned.exitCode, 0) << scanned.output;
    EXPECT_TRUE (scanned.output.contains ("Found Plugin: Solvar")) << scanned.output;

    // Finds the cache file by its extension at any depth, so the test does not depend on how the
    // scanner names it.
    const auto cacheFiles = cacheFolder.findChildFiles (juce::File::findFiles, true, "*.v3i");
    ASSERT_EQ (cacheFiles.size(), 1) << scanned.output;
    const auto cache = juce::parseXML (cacheFiles[0]);
    ASSERT_NE (cache, nullptr);
    EXPECT_EQ (juce::File (cache->getStringAttribute ("bundle")), installedBundle());

    const auto* info = cache->getChildByName ("VST3Info");
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getStringAttribute ("name"), "Solvar");
    EXPECT_EQ (info->getStringAttribute ("vendor"), "Halvenor");
    EXPECT_EQ (info->getStringAttribute ("category"), "Fx|Dynamics|Mastering");
    EXPECT_EQ (info->getStringAttribute ("version"), SOLVAR_VERSION_STRING);
    EXPECT_EQ (info->getIntAttribute ("n_inputs"), 2);
    EXPECT_EQ (info->getIntAttribute ("n_outputs"), 2);
}
