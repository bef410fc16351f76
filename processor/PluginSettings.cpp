#include "PluginSettings.h"

PluginSettings::PluginSettings()
    : factoryPresetDir (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()),
      userPresetDir (factoryPresetDir),
      latestPresetDir (factoryPresetDir)
{
}

void PluginSettings::load()
{
}

void PluginSettings::writeSetting (juce::String key, juce::String value)
{
    if (auto* file = applicationProperties.getUserSettings())
        file->setValue (key, value);
}
