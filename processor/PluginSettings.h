#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Per-user preferences shared by every instance: preset folders, the folder
// last used and the editor's UI size.
class PluginSettings
{
public:
    PluginSettings();

    void load();
    void writeSetting (juce::String key, juce::String value);

    juce::ApplicationProperties applicationProperties;
    juce::String factoryPresetDir;
    juce::String userPresetDir;
    juce::String latestPresetDir;
    int uiScale = 100;
};
