#include "processor/PluginProcessor.h"

void SolvarAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    juce::ignoreUnused (sampleRate);
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    for (auto& l : latencyForQuality)
        l.store (0);
    setLatencySamples (getLatencyForQuality (qualityParameter->load()));
    smoothBypass.prepare ({ sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) getTotalNumOutputChannels() },
                          getLatencySamples());
}
