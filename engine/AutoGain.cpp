#include "processor/PluginProcessor.h"

void SolvarAudioProcessor::startAutoGain (int channel)
{
    juce::ignoreUnused (channel);
}

void SolvarAudioProcessor::prepareAutoGainWeighting (double) {}
void SolvarAudioProcessor::measureAutoGainInput (const juce::dsp::AudioBlock<float>&) {}
void SolvarAudioProcessor::measureAutoGainOutput (const juce::dsp::AudioBlock<float>&) {}
