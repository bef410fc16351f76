/*
 * Finds the per-user settings file and fills the preset folders and UI scale from it. makeOptions
 * builds the one description of that file, which load hands to the store and getSettingsFile turns
 * into a path. Members hold fallback values from construction until load runs; load then prefers
 * stored values and writes missing preset folders back through writeSetting. The static folder
 * getters touch no instance state.
 */
#include "PluginSettings.h"

namespace
{
const juce::String makerFolder { "Halvenor" };
const juce::String productFolder { "Solvar" };
const juce::String applicationName { "Solvar" };
const juce::String settingsSuffix { ".settings" };

// Sizes the editor can sensibly open at; the menu offers 75 to 150.
constexpr int minimumUiScale = 25;
constexpr int maximumUiScale = 400;

// The user's folder for application settings.
juce::File settingsBaseFolder()
{
#if JUCE_MAC
    return juce::File ("~/Library").getChildFile ("Application Support");
#elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#else
    // JUCE only consults user-dirs.dirs; the XDG rules put XDG_CONFIG_HOME first.
    if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"); configHome != nullptr)
    {
        const auto path = juce::String::fromUTF8 (configHome);

        // A relative or empty value is ignored, as the XDG rules ask, and the lookup falls through
        // to JUCE's own directory.
        if (juce::File::isAbsolutePath (path))
            return juce::File (path);
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

// A UI size as stored by the about box: a plain positive integer.
bool parseUiScale (const juce::String& text, int& result)
{
    const auto trimmed = text.trim();

    // The six-digit cap keeps getIntValue well clear of int overflow, and the digits-only test
    // turns away signs, decimals and units such as "-50", "1.5" or "100%".
    if (trimmed.isEmpty() || trimmed.length() > 6 || ! trimmed.containsOnly ("0123456789"))
        return false;

    const auto value = trimmed.getIntValue();

    // Both bounds are inclusive: 25 and 400 pass, 24 and 500 fail. Nothing has been written to
    // result yet, so a refused text leaves the caller's value as it was.
    if (value < minimumUiScale || value > maximumUiScale)
        return false;

    result = value;
    return true;
}
} // namespace

// The other two folders copy factoryPresetDir, which works because the header declares it before
// them; members initialise in declaration order.
PluginSettings::PluginSettings()
    : factoryPresetDir (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()),
      userPresetDir (factoryPresetDir),
      latestPresetDir (factoryPresetDir)
{
}

//==============================================================================
juce::File PluginSettings::getSystemDataFolder()
{
#if JUCE_WINDOWS || JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
        .getChildFile (makerFolder)
        .getChildFile (productFolder);
#else
    return juce::File ("/usr/share").getChildFile (makerFolder).getChildFile (productFolder);
#endif
}

juce::File PluginSettings::getDefaultFactoryPresetFolder()
{
    return getSystemDataFolder().getChildFile ("Presets");
}

juce::File PluginSettings::getDefaultUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (makerFolder)
        .getChildFile (productFolder);
}

juce::File PluginSettings::getManualFile()
{
    return getSystemDataFolder().getChildFile ("Halvenor Solvar Manual.pdf");
}

juce::PropertiesFile::Options PluginSettings::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = settingsSuffix;
    // An absolute folder, built here: PropertiesFile would put a relative one
    // straight under ~ on Linux.
    options.folderName = settingsBaseFolder().getChildFile (makerFolder).getChildFile (productFolder).getFullPathName();
    // The absolute folderName decides the location on macOS too, because getChildFile returns an
    // absolute path unchanged.
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr; // the store locks its merging saves itself
    return options;
}

juce::File PluginSettings::getSettingsFile()
{
    return makeOptions().getDefaultFile();
}

//==============================================================================
void PluginSettings::load()
{
    applicationProperties.setStorageParameters (makeOptions());
    auto* file = applicationProperties.getUserSettings();

    const auto readFolder = [&] (const char* key, juce::String& member, const juce::File& fallback)
    {
        // Presence of the key decides, not its content, so a stored empty string still wins over
        // the fallback.
        if (file->containsKey (key))
        {
            member = file->getValue (key);
            return;
        }

        member = fallback.getFullPathName();
        writeSetting (key, member);
    };

    readFolder ("factoryPresetDir", factoryPresetDir, getDefaultFactoryPresetFolder());
    readFolder ("userPresetDir", userPresetDir, getDefaultUserPresetFolder());

    // Unlike the two folders above, a missing key writes nothing back and the member keeps its
    // current value.
    if (file->containsKey ("latestPresetDir"))
        latestPresetDir = file->getValue ("latestPresetDir");

    // The result can be ignored: a stored "500" is refused and uiScale stays at its previous
    // value, initially 100.
    if (file->containsKey ("uiScale"))
        parseUiScale (file->getValue ("uiScale"), uiScale);
}

void PluginSettings::writeSetting (juce::String key, juce::String value)
{
    if (auto* file = applicationProperties.getUserSettings())
        file->setValue (key, value);
}
