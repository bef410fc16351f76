#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Click-free soft bypass that keeps the reported latency constant. While
// steadily bypassed the input is delayed by the latency; on every change of
// the request the processed signal and a delayed dry copy are crossfaded. The
// incoming side stays muted for the first latency's worth of samples, because
// until then it holds no valid signal (the dry delay line or the engine has
// just started to be fed).
//
// Audio thread: preProcess, postProcess. Any thread: requestLatency.
// prepare runs while no block is processed.
struct SmoothBypass
{
    static constexpr int maximumLatency = 64;

    SmoothBypass() = default;

    void prepare (const juce::dsp::ProcessSpec& spec, int newLatency)
    {
        const auto channels = juce::jmax (2, (int) spec.numChannels);
        const auto samples = juce::jmax (1, (int) spec.maximumBlockSize);

        delayChannels = channels;
        delayLine.prepare ({ spec.sampleRate, (juce::uint32) samples, (juce::uint32) channels });
        delayLine.reset();

        // A request made before this preparation belongs to the old settings.
        pendingLatency.store (noPendingLatency, std::memory_order_relaxed);
        applyLatency (newLatency);

        const auto rate = std::isfinite (spec.sampleRate) ? spec.sampleRate : 0.0;
        fadeLength = juce::jmax (1, juce::roundToInt (rate * 0.03));

        fadePosition = 0;
        holdPosition = 0;
        blockStartGain = 0.0f;
        fadeGain = 0.0f;

        dryBuffer.setSize (channels, samples);
        dryCapacity = samples;
    }

    // Safe from any thread: the delay line itself is only touched by the
    // audio thread, which picks the value up in the next preProcess.
    void requestLatency (int newLatency) noexcept
    {
        pendingLatency.store (juce::jlimit (0, maximumLatency, newLatency), std::memory_order_release);
    }

    // Returns true when the block is finished (steadily bypassed) and the
    // engine must not run.
    bool preProcess (bool request, juce::AudioBuffer<float>& buffer)
    {
        const auto requested = pendingLatency.exchange (noPendingLatency, std::memory_order_acquire);
        if (requested != noPendingLatency)
            applyLatency (requested);

        if (request != lastBypassRequest)
        {
            lastBypassRequest = request;
            bypassTarget = request;
            steadyActive = false;
            steadyBypassed = false;

            if (fading)
            {
                // Reversal: swap the sides but keep both gains where they are.
                // The new incoming side was the one playing, so it needs no
                // hold: the position is past 0 now, which skips it.
                fadePosition = fadeLength - fadePosition;
                fadeGain = (float) fadePosition / (float) fadeLength;
                blockStartGain = fadeGain;
            }

            fading = true;
        }
        else if (steadyActive)
        {
            return false;
        }

        if (steadyBypassed)
        {
            delayInPlace (buffer, buffer.getNumSamples());

            // No delayed signal exists for channels the delay line lacks.
            for (int channel = delayChannels; channel < buffer.getNumChannels(); ++channel)
                buffer.clear (channel, 0, buffer.getNumSamples());

            return true;
        }

        copyToDryBuffer (buffer);
        return false;
    }

    // Completes this block's crossfade in place; call only while fading.
    void postProcess (juce::AudioBuffer<float>& buffer)
    {
        const auto n = buffer.getNumSamples();

        // The hold only precedes the ramp: a latency change after the ramp has
        // begun must not mute a side that is already audible.
        const auto hold = fadePosition == 0 ? juce::jlimit (0, n, latency - holdPosition) : 0;
        holdPosition += hold;

        const auto ramp = juce::jlimit (0, n - hold, fadeLength - fadePosition);

        blockStartGain = fadeGain;
        fadePosition += ramp;
        fadeGain = (float) fadePosition / (float) fadeLength;

        const auto dryChannels = dryBuffer.getNumChannels();
        const auto drySamples = dryBuffer.getNumSamples();

        auto& outgoing = lastBypassRequest ? buffer : dryBuffer;
        auto& incoming = lastBypassRequest ? dryBuffer : buffer;
        const auto outgoingSamples = lastBypassRequest ? n : drySamples;
        const auto incomingSamples = lastBypassRequest ? drySamples : n;

        for (int channel = 0; channel < outgoing.getNumChannels(); ++channel)
            applyRampAndTail (outgoing, channel, outgoingSamples, hold, ramp,
                              1.0f - blockStartGain, 1.0f - fadeGain);

        for (int channel = 0; channel < incoming.getNumChannels(); ++channel)
            applyHoldAndRamp (incoming, channel, incomingSamples, hold, ramp, blockStartGain, fadeGain);

        const auto dryLength = juce::jmin (n, drySamples);

        for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels(), dryChannels); ++channel)
            buffer.addFrom (channel, 0, dryBuffer, channel, 0, dryLength);

        if (fadePosition >= fadeLength)
        {
            steadyBypassed = bypassTarget;
            steadyActive = ! bypassTarget;
            fadePosition = 0;
            blockStartGain = 0.0f;
            fadeGain = 0.0f;
            holdPosition = 0;
            fading = false;
        }
    }

    int fadeLength = 882;
    int fadePosition = 0;
    float blockStartGain = 0.0f;
    float fadeGain = 0.0f;
    int latency = 0;
    int holdPosition = 0;
    bool steadyActive = true;
    bool steadyBypassed = false;
    bool bypassTarget = false;
    bool lastBypassRequest = false;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> delayLine { maximumLatency };
    juce::AudioBuffer<float> dryBuffer;
    bool fading = false;

private:
    static constexpr int noPendingLatency = -1;

    void applyLatency (int newLatency)
    {
        latency = juce::jlimit (0, maximumLatency, newLatency);
        delayLine.setDelay ((float) latency);
    }

    void delayInPlace (juce::AudioBuffer<float>& target, int numSamples)
    {
        const auto channels = juce::jmin (target.getNumChannels(), delayChannels);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto* samples = target.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                delayLine.pushSample (channel, samples[i]);
                samples[i] = delayLine.popSample (channel);
            }
        }
    }

    // Reuses the prepared memory. Whatever does not fit (a block larger than
    // prepared, which the processor never sends) still feeds the delay line,
    // so timing stays right, but carries no dry signal.
    void copyToDryBuffer (const juce::AudioBuffer<float>& buffer)
    {
        const auto n = buffer.getNumSamples();
        const auto channels = juce::jmin (buffer.getNumChannels(), delayChannels);
        const auto copied = juce::jmin (n, dryCapacity);

        dryBuffer.setSize (channels, copied, false, false, true);

        for (int channel = 0; channel < channels; ++channel)
        {
            const auto* source = buffer.getReadPointer (channel);
            auto* dry = dryBuffer.getWritePointer (channel);

            for (int i = 0; i < n; ++i)
            {
                delayLine.pushSample (channel, source[i]);
                const auto delayed = delayLine.popSample (channel);

                if (i < copied)
                    dry[i] = delayed;
            }
        }
    }

    // Outgoing side: full level through the hold, a ramp, then the reached gain.
    static void applyRampAndTail (juce::AudioBuffer<float>& target, int channel, int available,
                                  int hold, int ramp, float startGain, float endGain)
    {
        const auto rampEnd = juce::jmin (available, hold + ramp);

        if (rampEnd > hold)
            target.applyGainRamp (channel, hold, rampEnd - hold, startGain,
                                  gainReached (hold, ramp, rampEnd, startGain, endGain));

        if (available > rampEnd)
            target.applyGain (channel, rampEnd, available - rampEnd, endGain);
    }

    // Incoming side: muted through the hold, then a ramp; full level after it.
    static void applyHoldAndRamp (juce::AudioBuffer<float>& target, int channel, int available,
                                  int hold, int ramp, float startGain, float endGain)
    {
        const auto holdEnd = juce::jmin (available, hold);
        if (holdEnd > 0)
            target.applyGain (channel, 0, holdEnd, 0.0f);

        const auto rampEnd = juce::jmin (available, hold + ramp);

        if (rampEnd > hold)
            target.applyGainRamp (channel, hold, rampEnd - hold, startGain,
                                  gainReached (hold, ramp, rampEnd, startGain, endGain));
    }

    // End gain of a ramp that the available samples may cut short.
    static float gainReached (int hold, int ramp, int rampEnd, float startGain, float endGain) noexcept
    {
        if (rampEnd == hold + ramp)
            return endGain;

        return startGain + (endGain - startGain) * (float) (rampEnd - hold) / (float) ramp;
    }

    std::atomic<int> pendingLatency { noPendingLatency };
    int delayChannels = 0; // none until prepared
    int dryCapacity = 0;
};
