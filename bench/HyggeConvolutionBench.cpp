#include <benchmark/benchmark.h>

#include "engine/HyggeConvolution.h"

#include <algorithm>
#include <chrono>
#include <vector>

// The Hygge convolution alone, on noise, with a response as long as the
// 48 kHz one, in host blocks of the given size. Counters:
//   ns_per_sample  nanoseconds per stereo sample (each call timed on its own,
//                  so at small blocks this includes the clock's cost);
//   worst_call_us  the slowest single call, in microseconds: the slowest of
//                  each pass over the samples (every pass holds every kind of
//                  call), at its least over the passes, so that a pass that
//                  the system interrupted does not count.
// On an AVX2 machine --baseline-only times the baseline compilation instead.

namespace
{
void BM_HyggeConvolution (benchmark::State& state)
{
    constexpr int samplesPerIteration = 4096;
    constexpr int responseLength = 4402;
    const auto blockSize = (int) state.range (0);

    juce::Random random (1);
    std::vector<float> response ((size_t) responseLength);
    for (auto& tap : response)
        tap = (random.nextFloat() - 0.5f) * 0.01f;

    HyggeConvolution convolution;
    convolution.setImpulseResponse (response);

    juce::AudioBuffer<float> buffer (2, samplesPerIteration);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < samplesPerIteration; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    double seconds = 0.0, worst = 1.0e9;

    for (auto _ : state)
    {
        auto passWorst = 0.0;

        for (int offset = 0; offset < samplesPerIteration; offset += blockSize)
        {
            auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) offset,
                                                                            (size_t) std::min (blockSize, samplesPerIteration - offset));
            const auto start = std::chrono::steady_clock::now();
            convolution.process (block);
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            seconds += elapsed;
            passWorst = std::max (passWorst, elapsed);
        }

        worst = std::min (worst, passWorst);

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_sample"] = benchmark::Counter (seconds * 1.0e9 / ((double) state.iterations() * samplesPerIteration));
    state.counters["worst_call_us"] = benchmark::Counter (worst * 1.0e6);
}
} // namespace

BENCHMARK (BM_HyggeConvolution)
    ->ArgNames ({ "block" })
    ->Arg (1)
    ->Arg (32)
    ->Arg (512)
    ->Unit (benchmark::kMicrosecond);
