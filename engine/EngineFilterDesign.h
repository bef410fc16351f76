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
// Per-sample processing of a biquad-form filter with the coefficients held by
// a juce::dsp::IIR::Filter, inlined into the engine loop (transposed direct
// form II, as the framework's filter computes an order-2 section).
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;
};

inline float processBiquad (const juce::dsp::IIR::Filter<float>& filter, BiquadState& state, float x) noexcept
{
    const auto* c = filter.coefficients->getRawCoefficients();
    const auto y = c[0] * x + state.s1;
    state.s1 = c[1] * x - c[3] * y + state.s2;
    state.s2 = c[2] * x - c[4] * y;
    return y;
}
// The same for a first-order design in biquad form (b2 = a2 = 0): the second
// state stays exactly 0, so skipping it gives identical results.
inline float processFirstOrder (const juce::dsp::IIR::Filter<float>& filter, BiquadState& state, float x) noexcept
{
    const auto* c = filter.coefficients->getRawCoefficients();
    const auto y = c[0] * x + state.s1;
    state.s1 = c[1] * x - c[3] * y;
    return y;
}
// A filter section's normalised coefficients (b0 b1 b2 a1 a2), as the
// framework's filter holds them, copied once per block.
struct Section
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static Section of (const juce::dsp::IIR::Filter<float>& filter) noexcept
    {
        const auto* c = filter.coefficients->getRawCoefficients();
        return { c[0], c[1], c[2], c[3], c[4] };
    }

    // Transposed direct form II, the same arithmetic as processBiquad.
    float biquad (BiquadState& s, float x) const noexcept
    {
        const auto y = b0 * x + s.s1;
        s.s1 = b1 * x - a1 * y + s.s2;
        s.s2 = b2 * x - a2 * y;
        return y;
    }

    // As processFirstOrder.
    float firstOrder (BiquadState& s, float x) const noexcept
    {
        const auto y = b0 * x + s.s1;
        s.s1 = b1 * x - a1 * y;
        return y;
    }
};
} // namespace engine_filters
