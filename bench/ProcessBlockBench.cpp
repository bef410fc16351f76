#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

// Realtime factor: seconds of audio processed per second of CPU.
static void BM_ProcessBlock (benchmark::State& state)
{
    const auto quality = (float) state.range (0);
    const auto rate = (double) state.range (1);
    constexpr int blockSize = 512;

    juce::ScopedJuceInitialiser_GUI gui;
    SolvarAudioProcessor processor;
    auto* q = processor.apvts.getParameter ("qualityParam");
    q->setValueNotifyingHost (q->convertTo0to1 (quality));
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Noise made up front, so the timing holds processBlock and a block copy only.
    constexpr int numSourceBlocks = 64;
    juce::AudioBuffer<float> source (2, blockSize * numSourceBlocks);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    int sourceBlock = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, sourceBlock * blockSize, blockSize);

        sourceBlock = (sourceBlock + 1) % numSourceBlocks;
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) state.iterations() * blockSize / rate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "quality", "rate" })
    ->Args ({ 1, 48000 })
    ->Args ({ 2, 48000 })
    ->Args ({ 3, 48000 })
    ->Args ({ 3, 192000 })
    ->Unit (benchmark::kMicrosecond);

// A fixed number of blocks, so an instruction count under callgrind is the
// same from run to run:
//   valgrind --tool=callgrind --toggle-collect='SolvarAudioProcessor::processBlock*'
//       ./build/bench/SolvarBench --benchmark_filter='Fixed/quality:1/'
BENCHMARK (BM_ProcessBlock)
    ->Name ("BM_ProcessBlockFixed")
    ->ArgNames ({ "quality", "rate" })
    ->Args ({ 1, 48000 })
    ->Args ({ 2, 48000 })
    ->Args ({ 3, 48000 })
    ->Iterations (200)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
