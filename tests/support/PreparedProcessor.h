#pragma once

#include "processor/PluginProcessor.h"

// A processor prepared as a host prepares it (48 kHz, 512-sample blocks) and
// fed silent blocks under the callback lock, as the host's audio callback is.
namespace testing_support
{
struct PreparedProcessor
{
    PreparedProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void block()
    {
        buffer.clear();
        const juce::ScopedLock lock (processor.getCallbackLock());
        processor.processBlock (buffer, midi);
    }

    // What the editor does for an A/B switch: the audio thread makes it.
    void requestSwitchTo (int slot)
    {
        processor.activePreset = slot;
        processor.abSwitchRequested.store (true, std::memory_order_release);
    }

    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
    int indexOf (const char* id) { return processor.apvts.getParameter (id)->getParameterIndex(); }

    SolvarAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};
} // namespace testing_support
