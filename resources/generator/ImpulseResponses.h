#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace solvar::assets
{

/** One built-in impulse response file: its name, rate and exact length. */
struct ImpulseFile
{
    const char* fileName;
    double sampleRate;
    int numFrames;
};

/** The six files of the Hygge convolution, one per host rate family. */
const std::vector<ImpulseFile>& getImpulseFiles();

/** The warmth response as samples at the given rate: minimum phase, so its
    peak is the first sample and it adds no delay. */
std::vector<double> makeWarmthImpulse (double sampleRate, int numFrames);

/** Writes every impulse response into the folder; false if a file fails. */
bool writeImpulseResponses (const juce::File& folder);

} // namespace solvar::assets
