#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/RawParameters.h"

#include <array>
#include <atomic>

class SolvarAudioProcessor;

// The 79 host parameters. Their IDs are the identity of each parameter in host
// projects, state blocks and preset files, so they never change.
struct ParameterSpec
{
    const char* id;
    const char* name;
    bool isSwitch;
    float start, end, interval, skew;
    bool symmetricSkew;
    float defaultValue;
    // Built with AudioParameterFloat's (min, max, default) constructor, which
    // gives an interval of 0.01 and no skew.
    bool shortConstructor;
    // Position in the processor's listener registration, or -1 when the
    // processor does not listen to this parameter.
    int listenOrder;
    // The processor's cached pointer to this parameter's raw value.
    std::atomic<float>* SolvarAudioProcessor::*rawValue;
};

constexpr int numParameters = 79;
constexpr int numListenedParameters = 71;

// In layout order: the order in which the host sees the parameters.
extern const std::array<ParameterSpec, numParameters> parameterTable;

const ParameterSpec* findParameterSpec (const juce::String& parameterId);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

