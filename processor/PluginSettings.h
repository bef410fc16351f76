#pragma once

#include "SettingsStore.h"

// Per-user preferences shared by every instance: preset folders, the folder
// last used and the editor's UI size, kept in one XML properties file.
class PluginSettings
{
public:
    PluginSettings();

    // Opens the settings file, reads the keys and writes back missing preset
    // folders. A file that is not a settings document, or that the user made
    // read-only, is left untouched: this instance then keeps its settings in
    // memory (on defaults when the file could not be read).
    void load();

    // Stores a text value in the settings file (saved 3 s after the last
    // change, and when the instance goes away, merged with what other
    // instances saved meanwhile). The caller updates the member.
    void writeSetting (juce::String key, juce::String value);

    // Where things live on this platform.
    static juce::File getSettingsFile();
    static juce::File getSystemDataFolder();       // factory presets and manual
    static juce::File getDefaultFactoryPresetFolder();
    static juce::File getDefaultUserPresetFolder();
    static juce::File getManualFile();

    SettingsStore applicationProperties;
    juce::String factoryPresetDir;
    juce::String userPresetDir;
    juce::String latestPresetDir;
    int uiScale = 100;

private:
    static juce::PropertiesFile::Options makeOptions();
};
