#include "processor/PluginProcessor.h"

void SolvarAudioProcessor::processCompressor (const juce::dsp::ProcessContextReplacing<float>& context)
{
    juce::ignoreUnused (context);
}
