#include "PluginProcessor.h"

// Interim state handling: the parameter tree only.
void SolvarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void SolvarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->getTagName() == apvts.state.getType().toString())
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

void SolvarAudioProcessor::swapABSlots()
{
    abSwitchRequested.store (false);
}
