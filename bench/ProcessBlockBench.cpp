#include <benchmark/benchmark.h>

#include "BlockTiming.h"
#include "engine/CpuDispatch.h"
#include "processor/PluginProcessor.h"

#include <cstring>
#include <utility>
#include <vector>

// processBlock on noise, 48 kHz stereo unless stated; counters as BlockTiming.h says.

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Every stage in use: mid/side, both channels' Hygge stages, an emphasis
// bell, unlinked channels with link shares, frequency-dependent ratio with
// per-sample smoothing, transient modifiers. Auto makeup stays off.
const Settings heavySettings {
    { "msModeParam", 1.0f }, { "warmParam", 1.0f }, { "warmCh2Param", 1.0f },
    { "sc_peak_choiceParam", 3.5f }, { "sc_peak_choiceCh2Param", 5.0f },
    { "channelLinkAmountParam", 0.5f }, { "channelLinkBiasParam", 0.3f }, { "channelLinkLimitParam", 6.0f },
    { "freqDepRatioLowParam", 1.6f }, { "freqDepRatioHighParam", 0.6f }, { "xRatioAltSpeedParam", 6.0f },
    { "useAttModParam", 1.0f }, { "useRelModParam", 1.0f }, { "xTransAttParam", 0.5f }, { "xTransRelParam", 0.5f },
};

const Settings hyggeSettings { { "warmParam", 1.0f }, { "warmCh2Param", 1.0f } };

void setParameter (SolvarAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Runs processBlock over host blocks of hostBlockSize samples, split from a
// prepared maximum of 512, as a host that splits at automation points does.
void runProcessBlock (benchmark::State& state, float quality, double rate, int hostBlockSize, const Settings& settings)
{
    constexpr int preparedBlockSize = 512;

    juce::ScopedJuceInitialiser_GUI gui;
    SolvarAudioProcessor processor;
    setParameter (processor, "qualityParam", quality);

    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);

    processor.prepareToPlay (rate, preparedBlockSize);

    juce::MidiBuffer midi;

    timeBlocks (state, rate, preparedBlockSize, [&] (juce::AudioBuffer<float>& buffer)
    {
        for (int offset = 0; offset < preparedBlockSize; offset += hostBlockSize)
        {
            juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, offset,
                                           std::min (hostBlockSize, preparedBlockSize - offset));
            processor.processBlock (part, midi);
        }
    });
}

void BM_ProcessBlock (benchmark::State& state)
{
    runProcessBlock (state, (float) state.range (0), (double) state.range (1), 512, {});
}

void BM_ProcessBlockHeavy (benchmark::State& state)
{
    runProcessBlock (state, (float) state.range (0), (double) state.range (1), 512, heavySettings);
}

// The noise lies below the default threshold, so the rows above never
// compress. These rows set both thresholds 30 dB lower, so the envelopes
// attack and release and their times move with the signal: the defaults
// (settings 0) and the heavy settings (1), in real-time quality.
void BM_ProcessBlockCompressing (benchmark::State& state)
{
    auto settings = state.range (0) == 0 ? Settings {} : heavySettings;
    settings.insert (settings.end(), { { "thresholdParam", -30.0f }, { "thresholdCh2Param", -30.0f } });
    runProcessBlock (state, 1.0f, 48000.0, 512, settings);
}

// Both Hygge stages on, real-time quality, at several host block sizes.
void BM_ProcessBlockHygge (benchmark::State& state)
{
    runProcessBlock (state, 1.0f, 48000.0, (int) state.range (0), hyggeSettings);
}

// Each quality mode at 48 kHz, and the heaviest mode at 192 kHz.
void qualityRows (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "quality", "rate" })
        ->Args ({ 1, 48000 })
        ->Args ({ 2, 48000 })
        ->Args ({ 3, 48000 })
        ->Args ({ 3, 192000 })
        ->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK (BM_ProcessBlock)->Apply (qualityRows);

BENCHMARK (BM_ProcessBlockHeavy)->Apply (qualityRows);

BENCHMARK (BM_ProcessBlockCompressing)->ArgNames ({ "settings" })->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK (BM_ProcessBlockHygge)
    ->ArgNames ({ "block" })
    ->Arg (1)
    ->Arg (32)
    ->Arg (512)
    ->Unit (benchmark::kMicrosecond);

// A fixed number of blocks, so an instruction count under callgrind is the
// same from run to run:
//   valgrind --tool=callgrind --toggle-collect='SolvarAudioProcessor::processBlock*'
//       ./build/bench/SolvarBench --baseline-only --benchmark_filter='Fixed/quality:1/'
BENCHMARK (BM_ProcessBlock)
    ->Name ("BM_ProcessBlockFixed")
    ->ArgNames ({ "quality", "rate" })
    ->Args ({ 1, 48000 })
    ->Args ({ 2, 48000 })
    ->Args ({ 3, 48000 })
    ->Iterations (200)
    ->Unit (benchmark::kMicrosecond);

// The heavy row in real-time quality, fixed like the row above.
BENCHMARK (BM_ProcessBlockHeavy)
    ->Name ("BM_ProcessBlockHeavyFixed")
    ->ArgNames ({ "quality", "rate" })
    ->Args ({ 1, 48000 })
    ->Iterations (50)
    ->Unit (benchmark::kMicrosecond);

// The compressing rows, fixed like the rows above.
BENCHMARK (BM_ProcessBlockCompressing)
    ->Name ("BM_ProcessBlockCompressingFixed")
    ->ArgNames ({ "settings" })
    ->Arg (0)
    ->Arg (1)
    ->Iterations (50)
    ->Unit (benchmark::kMicrosecond);

// --baseline-only runs the baseline versions of the loops on an AVX2 machine,
// to compare the two, and because valgrind does not decode every AVX form.
int main (int argc, char** argv)
{
    int kept = 1;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--baseline-only") == 0)
            cpu_dispatch::forceBaseline (true);
        else
            argv[kept++] = argv[i];
    }

    argc = kept;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
