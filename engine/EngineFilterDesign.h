#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

// Allocation-free coefficient designs for the engine's IIR sections. Every
// design is in biquad form (b0 b1 b2 a0 a1 a2), so a filter's order never
// changes and assigning new coefficients on the audio thread reuses the
// storage that prepareToPlay sized. First-order designs match JUCE's
// first-order Butterworth; the biquads are JUCE's own array designs.
//
// A design at or above Nyquist would be non-finite or unstable: the frequency
// is held just below it, and a low-pass at or above Nyquist passes everything.
namespace engine_filters
{
using Biquad = std::array<float, 6>;

constexpr double highestDesignFraction = 0.49;

inline float designFrequency (float frequency, double rate) noexcept
{
    if (! std::isfinite (frequency) || frequency < 1.0f)
        frequency = 1.0f;

    return (float) std::min ((double) frequency, rate * highestDesignFraction);
}

inline Biquad passThrough() noexcept { return { { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } }; }

inline Biquad firstOrderLowPass (double rate, float frequency) noexcept
{
    if (! (rate > 0.0) || frequency >= (float) (rate * 0.5))
        return passThrough();

    if (! std::isfinite (frequency) || frequency < 1.0f)
        frequency = 1.0f;

    const auto n = std::tan (juce::MathConstants<float>::pi * frequency / (float) rate);
    return { { n, n, 0.0f, n + 1.0f, n - 1.0f, 0.0f } };
}

inline Biquad firstOrderHighPass (double rate, float frequency) noexcept
{
    if (! (rate > 0.0))
        return passThrough();

    const auto f = designFrequency (frequency, rate);
    const auto n = std::tan (juce::MathConstants<float>::pi * f / (float) rate);
    return { { 1.0f, -1.0f, 0.0f, n + 1.0f, n - 1.0f, 0.0f } };
}

inline Biquad peak (double rate, float frequency, float q, float gainFactor) noexcept
{
    if (! (rate > 0.0) || ! (q > 0.0f) || ! (gainFactor > 0.0f))
        return passThrough();

    return juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (rate, designFrequency (frequency, rate), q, gainFactor);
}

inline Biquad highShelf (double rate, float frequency, float q, float gainFactor) noexcept
{
    if (! (rate > 0.0) || ! (q > 0.0f) || ! (gainFactor > 0.0f))
        return passThrough();

    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, designFrequency (frequency, rate), q, gainFactor);
}

inline Biquad highPass (double rate, float frequency, float q) noexcept
{
    if (! (rate > 0.0) || ! (q > 0.0f))
        return passThrough();

    return juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (rate, designFrequency (frequency, rate), q);
}

// Swaps coefficients in without touching the filter's state.
inline void install (juce::dsp::IIR::Filter<float>& filter, const Biquad& design) noexcept
{
    *filter.coefficients = design;
}

// Prepare-time: new coefficients and a cleared state (sizes the storage too).
inline void installAndClear (juce::dsp::IIR::Filter<float>& filter, const Biquad& design)
{
    filter.reset();
    install (filter, design);
    filter.reset();
}
} // namespace engine_filters
