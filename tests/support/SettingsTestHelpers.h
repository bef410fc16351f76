#pragma once

#include "processor/PluginSettings.h"

namespace testing_support
{
// Points a settings holder at a file inside the given folder, with the factory
// and user preset folders beside it, so tests never touch the user's own file.
inline void useSettingsIn (PluginSettings& settings, const juce::File& folder)
{
    settings.applicationProperties.closeFiles();
    juce::PropertiesFile::Options options;
    options.applicationName = "Solvar";
    options.filenameSuffix = ".settings";
    options.folderName = folder.getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    settings.applicationProperties.setStorageParameters (options);
    settings.factoryPresetDir = folder.getChildFile ("Factory").getFullPathName();
    settings.userPresetDir = folder.getChildFile ("User").getFullPathName();
    settings.latestPresetDir = folder.getFullPathName();
}
} // namespace testing_support
