#pragma once

#include "DspHelpers.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// Placeholder until the envelope channel lands: the envelope follows the
// overshoot at once, so the engine around it can be exercised.
struct CompressorChannel
{
    void setParameters (float, float, float, float, int, float, float, float, float, float, float,
                        const juce::dsp::LookupTableTransform<float>*, float, float, float, float,
                        const juce::dsp::LookupTableTransform<float>*, float, float, float, float, float, float)
    {
    }

    double processSample (double levelDb, double thresholdDb, double, double) noexcept
    {
        return std::max (0.0, levelDb - thresholdDb);
    }

    std::atomic<float> currentAttackMs { 0.0f }, currentReleaseMs { 0.0f };
};

inline void initialiseCoefficientTables (juce::dsp::LookupTableTransform<float>&,
                                         juce::dsp::LookupTableTransform<float>&, int)
{
}
