#include <benchmark/benchmark.h>

#include "BlockTiming.h"
#include "engine/HalfBandOversampler.h"

// The half-band stages alone, up and down again, on 512-sample stereo blocks
// of noise, with the designs the engine uses at 48 kHz: one stage (HIGH) and
// three (PRISTINE). Counters as BlockTiming.h says.

namespace
{
void BM_HalfBandStages (benchmark::State& state)
{
    static constexpr HalfBandOversampler::StageDesign designs[] = { { 0.08f, -90.0f, 0.085f, -80.0f },
                                                                    { 0.255f, -85.0f, 0.255f, -75.0f },
                                                                    { 0.26f, -70.0f, 0.26f, -60.0f } };
    constexpr int blockSize = 512;
    HalfBandOversampler stages;
    stages.prepare (designs, (int) state.range (0), 2, blockSize);

    timeBlocks (state, 48000.0, blockSize, [&] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        stages.processSamplesUp (juce::dsp::AudioBlock<const float> (block));
        stages.processSamplesDown (block);
    });
}
} // namespace

BENCHMARK (BM_HalfBandStages)->ArgName ("stages")->Arg (1)->Arg (3);
