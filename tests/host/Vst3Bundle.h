#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A VST3 bundle loaded as a host loads it, through JUCE's VST3 hosting, at
// 48 kHz with 512-sample blocks; null when the bundle holds no plug-in.
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Bundle (const juce::String& path)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

// Hosted parameter IDs are hashes: a parameter is found by its display name.
inline juce::AudioProcessorParameter* findParameterByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}
