#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <vector>

// Cascaded 2x half-band FIR stages with the framework's equiripple designs,
// computing exactly what juce::dsp::Oversampling's FIR stages compute (the
// same taps, the same products and the same order of the sums) without their
// shift registers: each channel's inputs sit in a line after the history the
// filter needs, and four consecutive outputs are summed side by side in SIMD
// lanes, each lane in the framework's order.
//
// prepare allocates; reset, processSamplesUp and processSamplesDown do not.
struct HalfBandFirStage
{
    void prepare (float widthUp, float stopUp, float widthDown, float stopDown, size_t numChannels, size_t maxInput)
    {
        up.design (widthUp, stopUp, numChannels, maxInput);
        down.design (widthDown, stopDown, numChannels, maxInput);
        capacity = maxInput;
        oddLength = down.half / 2 + 1;
        oddLineLength = oddLength + maxInput;
        oddLines.assign (numChannels * oddLineLength, 0.0f);
        buffer.setSize ((int) numChannels, (int) (maxInput * 2), false, true, true);
        reset();
    }

    void reset() noexcept
    {
        up.clear();
        down.clear();
        std::fill (oddLines.begin(), oddLines.end(), 0.0f);
        buffer.clear();
    }

    // Input block -> 2 * numSamples samples in this stage's buffer.
    void processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        // More than prepared would run past the lines: the excess is left alone.
        jassert (input.getNumSamples() <= capacity);
        const auto numSamples = std::min (input.getNumSamples(), capacity);

        for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
        {
            const auto* samples = input.getChannelPointer (ch);
            auto* out = buffer.getWritePointer ((int) ch);
            auto* line = up.line (ch);

            for (size_t i = 0; i < numSamples; ++i)
                line[up.history + i] = 2 * samples[i];

            up.convolve (line, out, 2, numSamples);

            const auto* centre = line + up.history - up.centreDelay;
            for (size_t i = 0; i < numSamples; ++i)
                out[(i << 1) + 1] = centre[i] * up.centreTap;

            up.keepHistory (ch, numSamples);
        }
    }

    // This stage's buffer (2 * numSamples samples) -> output block.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        jassert (output.getNumSamples() <= capacity);
        const auto numSamples = std::min (output.getNumSamples(), capacity);

        for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
        {
            const auto* in = buffer.getReadPointer ((int) ch);
            auto* samples = output.getChannelPointer (ch);
            auto* line = down.line (ch);
            auto* odd = oddLines.data() + ch * oddLineLength;

            for (size_t i = 0; i < numSamples; ++i)
            {
                line[down.history + i] = in[i << 1];
                odd[oddLength + i] = in[(i << 1) + 1];
            }

            down.convolve (line, samples, 1, numSamples);

            // The odd phase meets the centre tap oddLength samples later.
            for (size_t i = 0; i < numSamples; ++i)
                samples[i] += odd[i] * down.centreTap;

            down.keepHistory (ch, numSamples);
            std::memmove (odd, odd + numSamples, oddLength * sizeof (float));
        }
    }

    juce::dsp::AudioBlock<float> processedSamples (size_t numChannels, size_t numSamples)
    {
        numSamples = std::min (numSamples, (size_t) buffer.getNumSamples());
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    }

private:
    using Vector = juce::dsp::SIMDRegister<float>;

    static Vector loadUnaligned (const float* p) noexcept
    {
        Vector v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    // One direction's filter. Its framework counterpart keeps N = order + 1
    // values and uses only every other one, which hold the last M + 1 inputs
    // (M = (N - 1) / 2). Here a channel's line holds M inputs of history, then
    // the block's inputs: with e the line, the framework's sum for output i is
    //   out = 0; out += (e[i + m] + e[M + i - m]) * fir[2m] for 2m < N / 2,
    // m rising (the framework's buf[2m] and buf[N - 1 - 2m]).
    struct Direction
    {
        std::vector<float> pairTaps;  // fir[0], fir[2], ... below the centre
        float centreTap = 0.0f;       // fir[N / 2]
        size_t half = 0;              // N / 2
        size_t history = 0;           // M
        size_t centreDelay = 0;       // the input that meets the centre tap, samples ago
        size_t lineLength = 0;
        std::vector<float> lines;

        void design (float width, float stopDb, size_t numChannels, size_t maxInput)
        {
            const auto fir = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopDb);
            const auto* taps = fir->getRawCoefficients();
            const auto n = fir->getFilterOrder() + 1;
            half = n / 2;

            // A half-band design has N = 4k + 3 taps: the centre then meets a
            // stored input, as the framework's indexing assumes.
            jassert (n % 4 == 3);

            pairTaps.clear();
            for (size_t k = 0; k < half; k += 2)
                pairTaps.push_back (taps[k]);

            centreTap = taps[half];
            history = (n - 1) / 2;
            centreDelay = (n - 2 - half) / 2;
            lineLength = history + maxInput;
            lines.assign (numChannels * lineLength, 0.0f);
        }

        void clear() noexcept { std::fill (lines.begin(), lines.end(), 0.0f); }

        float* line (size_t ch) noexcept { return lines.data() + ch * lineLength; }

        // The last M inputs become the next block's history.
        void keepHistory (size_t ch, size_t numSamples) noexcept
        {
            auto* l = line (ch);
            std::memmove (l, l + numSamples, history * sizeof (float));
        }

        void convolve (const float* e, float* out, size_t outStride, size_t numSamples) const noexcept
        {
            const auto numTaps = pairTaps.size();
            size_t i = 0;

            for (; i + Vector::SIMDNumElements <= numSamples; i += Vector::SIMDNumElements)
            {
                auto sum = Vector::expand (0.0f);

                for (size_t m = 0; m < numTaps; ++m)
                    sum = sum + (loadUnaligned (e + i + m) + loadUnaligned (e + history + i - m)) * Vector::expand (pairTaps[m]);

                for (size_t lane = 0; lane < Vector::SIMDNumElements; ++lane)
                    out[(i + lane) * outStride] = sum.get (lane);
            }

            for (; i < numSamples; ++i)
            {
                auto sum = 0.0f;

                for (size_t m = 0; m < numTaps; ++m)
                    sum += (e[i + m] + e[history + i - m]) * pairTaps[m];

                out[i * outStride] = sum;
            }
        }
    };

    Direction up, down;
    size_t capacity = 0; // input samples per block
    size_t oddLength = 0, oddLineLength = 0;
    std::vector<float> oddLines; // per channel: oddLength of history, then the block's odd-phase inputs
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
