#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <vector>

// Cascaded 2x half-band FIR stages with the framework's equiripple designs,
// computing exactly what juce::dsp::Oversampling's FIR stages compute (the
// same taps, the same products and the same order of the sums) without their
// shift registers: each channel's inputs sit in a line after the history the
// filter needs, and consecutive outputs are summed side by side in SIMD lanes
// (four, or eight on AVX2 machines), each lane in the framework's order.
//
// prepare allocates; reset, processSamplesUp and processSamplesDown do not.

// One direction's filter. Its framework counterpart keeps N = order + 1
// values and uses only every other one, which hold the last M + 1 inputs
// (M = (N - 1) / 2). Here a channel's line holds M inputs of history, then
// the block's inputs: with e the line, the framework's sum for output i is
//   out = 0; out += (e[i + m] + e[M + i - m]) * fir[2m] for 2m < N / 2,
// m rising (the framework's buf[2m] and buf[N - 1 - 2m]).
struct HalfBandFilter
{
    // Each tap is stored once per lane of the widest version, so that every
    // version loads it ready spread across its lanes.
    static constexpr size_t maxLanes = 8;
    std::vector<float> pairTaps;  // fir[0], fir[2], ... below the centre, m-th at m * maxLanes
    float centreTap[maxLanes] {}; // fir[N / 2]
    size_t numPairTaps = 0;
    size_t half = 0;              // N / 2
    size_t history = 0;           // M
    size_t centreDelay = 0;       // the input that meets the centre tap, samples ago
    size_t lineLength = 0;
    std::vector<float> lines;

    void design (float width, float stopDb, size_t numChannels, size_t maxInput);

    void clear() noexcept { std::fill (lines.begin(), lines.end(), 0.0f); }

    float* line (size_t ch) noexcept { return lines.data() + ch * lineLength; }

    // The last M inputs become the next block's history.
    void keepHistory (size_t ch, size_t numSamples) noexcept
    {
        auto* l = line (ch);
        std::memmove (l, l + numSamples, history * sizeof (float));
    }
};

struct HalfBandFirStage
{
    void prepare (float widthUp, float stopUp, float widthDown, float stopDown, size_t numChannels, size_t maxInput);

    void reset() noexcept;

    // Input block -> 2 * numSamples samples in this stage's buffer.
    void processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    // This stage's buffer (2 * numSamples samples) -> output block.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    juce::dsp::AudioBlock<float> processedSamples (size_t numChannels, size_t numSamples)
    {
        numSamples = std::min (numSamples, (size_t) buffer.getNumSamples());
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    }

    // The odd-phase inputs of the way down, per channel: oddLength of history,
    // then the block's.
    struct OddLines
    {
        std::vector<float> values;
        size_t length = 0, lineLength = 0;

        float* line (size_t ch) noexcept { return values.data() + ch * lineLength; }
    };

private:
    HalfBandFilter up, down;
    OddLines odd;
    size_t capacity = 0; // input samples per block
    juce::AudioBuffer<float> buffer;
};

struct HalfBandOversampler
{
    struct StageDesign
    {
        float widthUp, stopUp, widthDown, stopDown;
    };

    void prepare (const StageDesign* designs, int numStages, size_t numChannels, size_t maxBlockSize)
    {
        stages.clear();
        auto maxInput = maxBlockSize;

        for (int i = 0; i < numStages; ++i)
        {
            stages.emplace_back();
            stages.back().prepare (designs[i].widthUp, designs[i].stopUp, designs[i].widthDown, designs[i].stopDown,
                                   numChannels, maxInput);
            maxInput *= 2;
        }
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.reset();
    }

    size_t factor() const noexcept { return (size_t) 1 << stages.size(); }

    // The oversampled block, in the last stage's buffer.
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        if (stages.empty())
            return {};

        const auto numChannels = input.getNumChannels();
        auto numSamples = input.getNumSamples();
        stages.front().processSamplesUp (input);
        auto block = stages.front().processedSamples (numChannels, numSamples * 2);

        for (size_t i = 1; i < stages.size(); ++i)
        {
            numSamples *= 2;
            stages[i].processSamplesUp (juce::dsp::AudioBlock<const float> (block));
            block = stages[i].processedSamples (numChannels, numSamples * 2);
        }

        return block;
    }

    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        if (stages.empty())
            return;

        const auto numChannels = output.getNumChannels();
        auto numSamples = output.getNumSamples() << (stages.size() - 1);

        for (auto i = stages.size() - 1; i > 0; --i)
        {
            auto target = stages[i - 1].processedSamples (numChannels, numSamples);
            stages[i].processSamplesDown (target);
            numSamples /= 2;
        }

        stages.front().processSamplesDown (output);
    }

private:
    std::vector<HalfBandFirStage> stages;
};
