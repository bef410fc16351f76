#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "bench/BlockTiming.h"
#include "tests/host/Vst3Bundle.h"

// Solvar's VST3 bundle and the open-source peer compressors, each loaded
// through JUCE's VST3 hosting and run the same way: 48 kHz stereo, 512-sample
// blocks of the same noise, default parameters. A peer that is not installed
// (Debian's zam-plugins) is reported as skipped.
namespace
{
void runHosted (benchmark::State& state, const juce::String& path, float quality)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::ScopedJuceInitialiser_GUI gui;
    auto plugin = loadVst3Bundle (path);

    if (plugin == nullptr)
    {
        state.SkipWithError (("not installed: " + path).toRawUTF8());
        return;
    }

    // Quality runs 1 to 3 in steps of 1: normalised 0, 0.5, 1.
    if (quality > 0.0f)
        if (auto* parameter = findParameterByName (*plugin, "Quality"))
            parameter->setValueNotifyingHost ((quality - 1.0f) * 0.5f);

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
