#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// Placeholder until the crossfading bypass lands: it never bypasses.
struct SmoothBypass
{
    int fadeLength = 882;
    int latency = 0;
    bool fading = false;

    void prepare (const juce::dsp::ProcessSpec&, int newLatency)
    {
        latency = newLatency;
    }

    void requestLatency (int newLatency) noexcept { pendingLatency.store (newLatency); }

    bool preProcess (bool, juce::AudioBuffer<float>&) { return false; }
    void postProcess (juce::AudioBuffer<float>&) {}

    std::atomic<int> pendingLatency { 0 };
};
