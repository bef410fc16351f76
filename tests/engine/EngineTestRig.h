#pragma once

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <memory>

namespace engine_test
{
using testing_support::setParameterValue;

// A prepared processor with a seeded noise source, fed block by block.
struct Rig
{
    explicit Rig (double rate = 48000.0, int samplesPerBlock = 512, float quality = 1.0f)
        : sampleRate (rate), blockSize (samplesPerBlock)
    {
        processor = std::make_unique<SolvarAudioProcessor>();
        set ("qualityParam", quality);
        processor->noiseSource.setSeed (1234);
    }

    void set (const char* id, float value) { setParameterValue (processor->apvts, id, value); }

    void prepare() { processor->prepareToPlay (sampleRate, blockSize); }

    // Settings under which the detector reads the plain level of a 1 kHz tone:
    // no sidechain filtering, flat weights on a wide mid band, peak paths off,
    // no frequency-dependent ratio, knee and Relax off, no Hygge.
    void neutralDetector (float ratio, float thresholdDb)
    {
        set ("sc_hp_freqParam", 5.0f);
        set ("sc_hp_freqCh2Param", 5.0f);
        set ("det_freq1Param", 40.0f);
        set ("det_freq2Param", 12000.0f);
        for (auto* id : { "det_weight_lowParam", "det_weight_highParam" })
            set (id, -24.0f);
        set ("det_weight_midParam", 0.0f);
        for (auto* id : { "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam" })
            set (id, -12.0f);
        for (auto* id : { "freqDepRatioLowParam", "freqDepRatioMidParam", "freqDepRatioHighParam" })
            set (id, 1.0f);
        set ("kneeParam", 0.0f);
        set ("kneeCh2Param", 0.0f);
        set ("nonlinParam", 0.0f);
        set ("nonlinCh2Param", 0.0f);
        set ("ratioParam", ratio);
        set ("ratioCh2Param", ratio);
        set ("thresholdParam", thresholdDb);
        set ("thresholdCh2Param", thresholdDb);
    }

    // Processes `seconds` of a sine on every channel; returns the buffer of
    // the last block with its input in `lastInput`.
    juce::AudioBuffer<float> runSine (double seconds, float amplitude = 0.5f, double frequency = 1000.0,
                                      int numChannels = 2)
    {
        const auto numBlocks = (int) std::ceil (seconds * sampleRate / blockSize);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency
                                                              * (double) phase++ / sampleRate));
                for (int ch = 0; ch < numChannels; ++ch)
                    buffer.setSample (ch, i, v);
            }

            lastInput.makeCopyOf (buffer);
            processor->processBlock (buffer, midi);
        }

        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    double sampleRate;
    int blockSize;
    long long phase = 0;
    juce::AudioBuffer<float> lastInput;
    std::unique_ptr<SolvarAudioProcessor> processor;
};

inline double rmsOf (const juce::AudioBuffer<float>& b, int ch)
{
    return (double) b.getRMSLevel (ch, 0, b.getNumSamples());
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}
} // namespace engine_test
