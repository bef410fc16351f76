#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/EngineFilterDesign.h"

#include <array>
#include <limits>

// Pieces of the per-sample loop (EngineLoop.cpp) that work on local copies:
// filter sections, the sidechain noise and the SIMD band split.
namespace engine_loop
{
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

    // Transposed direct form II, the same arithmetic as engine_filters::processBiquad.
    float biquad (engine_filters::BiquadState& s, float x) const noexcept
    {
        const auto y = b0 * x + s.s1;
        s.s1 = b1 * x - a1 * y + s.s2;
        s.s2 = b2 * x - a2 * y;
        return y;
    }

    // As engine_filters::processFirstOrder.
    float firstOrder (engine_filters::BiquadState& s, float x) const noexcept
    {
        const auto y = b0 * x + s.s1;
        s.s1 = b1 * x - a1 * y;
        return y;
    }
};

// juce::Random's generator and nextDouble on a local copy of its seed: the
// same sequence, without a call and a memory round trip per draw.
struct NoiseStream
{
    juce::int64 seed;

    double nextDouble() noexcept
    {
        seed = (juce::int64) ((((juce::uint64) seed) * 0x5deece66dLL + 11) & 0xffffffffffffLL);
        const auto value = (int) (seed >> 16);
        return static_cast<juce::uint32> (value) / (std::numeric_limits<juce::uint32>::max() + 1.0);
    }
};

// The band split of both channels, run section by section across the lanes
// of a four-float SIMD register (lane-wise IEEE arithmetic, nothing
// reordered). The first two sections of the low, high and mid paths
// of one channel run side by side (lanes 0, 1, 2; lane 3 idle), then the mid
// path's last two sections of both channels in lanes 0 and 1. Every lane
// does the scalar first-order step, so the bands are the same as filtering
// one section after the other.
struct BandSplitLanes
{
    using Vector = juce::dsp::SIMDRegister<float>;
    static_assert (Vector::SIMDNumElements == 4, "three paths and an idle lane per register");

    struct Stage
    {
        Vector b0 = Vector::expand (0.0f), b1 = Vector::expand (0.0f), a1 = Vector::expand (0.0f),
               state = Vector::expand (0.0f);

        void set (size_t lane, const Section& section, const engine_filters::BiquadState& s) noexcept
        {
            b0.set (lane, section.b0);
            b1.set (lane, section.b1);
            a1.set (lane, section.a1);
            state.set (lane, s.s1);
        }

        Vector process (Vector x) noexcept
        {
            const auto y = b0 * x + state;
            state = b1 * x - a1 * y;
            return y;
        }
    };

    // Engine section order per channel: 0-1 low, 2-3 high, 4-5 and 6-7 mid.
    static constexpr std::array<size_t, 3> firstSection { { 0, 2, 4 } }, secondSection { { 1, 3, 5 } };

    std::array<Stage, 2> first, second; // per channel
    Stage third, fourth;                // lane = channel

    BandSplitLanes (const std::array<Section, 16>& sections, const std::array<engine_filters::BiquadState, 16>& states) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t path = 0; path < 3; ++path)
            {
                first[ch].set (path, sections[ch * 8 + firstSection[path]], states[ch * 8 + firstSection[path]]);
                second[ch].set (path, sections[ch * 8 + secondSection[path]], states[ch * 8 + secondSection[path]]);
            }

            third.set (ch, sections[ch * 8 + 6], states[ch * 8 + 6]);
            fourth.set (ch, sections[ch * 8 + 7], states[ch * 8 + 7]);
        }
    }

    void storeStates (std::array<engine_filters::BiquadState, 16>& states) const noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            for (size_t path = 0; path < 3; ++path)
            {
                states[ch * 8 + firstSection[path]].s1 = first[ch].state.get (path);
                states[ch * 8 + secondSection[path]].s1 = second[ch].state.get (path);
            }

            states[ch * 8 + 6].s1 = third.state.get (ch);
            states[ch * 8 + 7].s1 = fourth.state.get (ch);
        }
    }

    // Splits the two sidechain signals into bands[channel] = { low, mid, high }.
    void process (float in1, float in2, std::array<std::array<double, 3>, 2>& bands) noexcept
    {
        // The idle lanes have zero coefficients; their results are never read.
        const auto z1 = second[0].process (first[0].process (Vector::expand (in1)));
        const auto z2 = second[1].process (first[1].process (Vector::expand (in2)));
        auto midIn = Vector::expand (z2.get (2));
        midIn.set (0, z1.get (2));
        const auto mid = fourth.process (third.process (midIn));

        bands[0] = { { (double) z1.get (0), (double) mid.get (0), (double) z1.get (1) } };
        bands[1] = { { (double) z2.get (0), (double) mid.get (1), (double) z2.get (1) } };
    }
};
} // namespace engine_loop
