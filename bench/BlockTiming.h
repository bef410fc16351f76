#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>

// Times process (buffer) on stereo blocks of blockSize samples of the same
// made-up-front noise, so the timing holds the processing and a block copy
// only. Counters:
//   realtime_x    seconds of audio processed per second of processing, as a plain number;
//   ns_per_sample nanoseconds per stereo sample of host audio.
template <typename Process>
void timeBlocks (benchmark::State& state, double rate, int blockSize, Process&& process)
{
    constexpr int numSourceBlocks = 64;
    juce::AudioBuffer<float> source (2, blockSize * numSourceBlocks), buffer (2, blockSize);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    int sourceBlock = 0;
    double seconds = 0.0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, sourceBlock * blockSize, blockSize);

        sourceBlock = (sourceBlock + 1) % numSourceBlocks;
        const auto start = std::chrono::steady_clock::now();
        process (buffer);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto numSamples = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (numSamples / rate / seconds);
    state.counters["ns_per_sample"] = benchmark::Counter (seconds * 1.0e9 / numSamples);
}
