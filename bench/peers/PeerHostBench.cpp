#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../BlockTiming.h"

// Solvar's VST3 bundle and the open-source peer compressors, each loaded
// through JUCE's VST3 hosting and run the same way: 48 kHz stereo, 512-sample
// blocks of the same noise, default parameters. A peer that is not installed
// (Debian's zam-plugins) is reported as skipped.
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::String& path)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);

    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float normalised)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            p->setValueNotifyingHost (normalised);
}

void runHosted (benchmark::State& state, const juce::String& path, float quality)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::ScopedJuceInitialiser_GUI gui;
    auto plugin = loadBundle (path);

    if (plugin == nullptr)
    {
        state.SkipWithError (("not installed: " + path).toRawUTF8());
        return;
    }

    // Quality runs 1 to 3 in steps of 1: normalised 0, 0.5, 1.
    if (quality > 0.0f)
        setNormalised (*plugin, "Quality", (quality - 1.0f) * 0.5f);

    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    juce::MidiBuffer midi;
    timeBlocks (state, rate, blockSize, [&] (juce::AudioBuffer<float>& buffer) { plugin->processBlock (buffer, midi); });

    plugin->releaseResources();
}

void BM_HostedSolvar (benchmark::State& state)
{
    runHosted (state, SOLVAR_VST3_PATH, (float) state.range (0));
}

void BM_HostedPeer (benchmark::State& state, const char* bundle)
{
    runHosted (state, juce::String ("/usr/lib/vst3/") + bundle, 0.0f);
}
} // namespace

BENCHMARK (BM_HostedSolvar)->ArgName ("quality")->DenseRange (1, 3);
BENCHMARK_CAPTURE (BM_HostedPeer, ZamCompX2, "ZamCompX2.vst3");
BENCHMARK_CAPTURE (BM_HostedPeer, ZaMultiCompX2, "ZaMultiCompX2.vst3");

BENCHMARK_MAIN();
