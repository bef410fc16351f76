#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Cascaded 2x half-band FIR stages with the framework's equiripple designs,
// computing exactly what juce::dsp::Oversampling's FIR stages compute (the
// same taps, the same products and the same order of the sums), with each
// channel's history in a doubled ring buffer instead of a shift register that
// is moved by one element per tap on every sample.
//
// prepare allocates; reset, processSamplesUp and processSamplesDown do not.
struct HalfBandFirStage
{
    void prepare (float widthUp, float stopUp, float widthDown, float stopDown, size_t numChannels, size_t maxInput)
    {
        up.design (widthUp, stopUp, numChannels);
        down.design (widthDown, stopDown, numChannels);
        delayedOdd.assign (numChannels * down.oddLength, 0.0f);
        oddPosition.assign (numChannels, 0);
        buffer.setSize ((int) numChannels, (int) (maxInput * 2), false, true, true);
        reset();
    }

    void reset() noexcept
    {
        up.clear();
        down.clear();
        std::fill (delayedOdd.begin(), delayedOdd.end(), 0.0f);
        std::fill (oddPosition.begin(), oddPosition.end(), (size_t) 0);
        buffer.clear();
    }

    // Input block -> 2 * numSamples samples in this stage's buffer.
    void processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
    {
        const auto numSamples = input.getNumSamples();

        for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
        {
            const auto* samples = input.getChannelPointer (ch);
            auto* out = buffer.getWritePointer ((int) ch);

            for (size_t i = 0; i < numSamples; ++i)
            {
                const auto* h = up.push (ch, 2 * samples[i]);
                out[i << 1] = up.convolve (h);
                out[(i << 1) + 1] = h[up.centreDelay] * up.centreTap;
            }
        }
    }

    // This stage's buffer (2 * numSamples samples) -> output block.
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
    {
        const auto numSamples = output.getNumSamples();

        for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
        {
            const auto* in = buffer.getReadPointer ((int) ch);
            auto* samples = output.getChannelPointer (ch);
            auto* odd = delayedOdd.data() + ch * down.oddLength;
            auto pos = oddPosition[ch];

            for (size_t i = 0; i < numSamples; ++i)
            {
                auto out = down.convolve (down.push (ch, in[i << 1]));
                out += odd[pos] * down.centreTap;
                odd[pos] = in[(i << 1) + 1];
                samples[i] = out;
                pos = pos == 0 ? down.oddLength - 1 : pos - 1;
            }

            oddPosition[ch] = pos;
        }
    }

    juce::dsp::AudioBlock<float> processedSamples (size_t numChannels, size_t numSamples)
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, numChannels).getSubBlock (0, numSamples);
    }

private:
    // One direction's filter. Its framework counterpart keeps N = order + 1
    // values and uses only every other one, which hold the last (N + 1) / 2
    // inputs; here h[m] is the input m samples ago.
    struct Direction
    {
        std::vector<float> pairTaps;  // fir[0], fir[2], ... below the centre
        float centreTap = 0.0f;       // fir[N / 2]
        size_t length = 0;            // (N + 1) / 2 inputs
        size_t centreDelay = 0;       // the input that meets the centre tap
        size_t oddLength = 0;         // delay of the odd phase (downsampling)
        std::vector<float> ring;      // per channel 2 * length: each value twice
        std::vector<size_t> position;

        void design (float width, float stopDb, size_t numChannels)
        {
            const auto fir = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopDb);
            const auto* taps = fir->getRawCoefficients();
            const auto n = fir->getFilterOrder() + 1;
            const auto half = n / 2;

            // A half-band design has N = 4k + 3 taps: the centre then meets a
            // stored input, as the framework's indexing assumes.
            jassert (n % 4 == 3);

            pairTaps.clear();
            for (size_t k = 0; k < half; k += 2)
                pairTaps.push_back (taps[k]);

            centreTap = taps[half];
            length = (n + 1) / 2;
            centreDelay = (n - 2 - half) / 2;
            oddLength = half / 2 + 1;
            ring.assign (numChannels * 2 * length, 0.0f);
            position.assign (numChannels, 0);
        }

        void clear() noexcept
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            std::fill (position.begin(), position.end(), (size_t) 0);
        }

        // Stores x as the newest input; returns h with h[m] the input m samples ago.
        const float* push (size_t ch, float x) noexcept
        {
            auto* r = ring.data() + ch * 2 * length;
            auto& p = position[ch];
            p = p == 0 ? length - 1 : p - 1;
            r[p] = x;
            r[p + length] = x;
            return r + p;
        }

        // The framework's sum: out += (buf[k] + buf[N - 1 - k]) * fir[k] for even k
        // below N / 2, from 0, in that order; buf[k] is the input M - k / 2
        // samples ago, buf[N - 1 - k] the input k / 2 samples ago (M = length - 1).
        float convolve (const float* h) const noexcept
        {
            const auto last = length - 1;
            auto out = 0.0f;

            for (size_t m = 0; m < pairTaps.size(); ++m)
                out += (h[last - m] + h[m]) * pairTaps[m];

            return out;
        }
    };

    Direction up, down;
    std::vector<float> delayedOdd;
    std::vector<size_t> oddPosition;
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
