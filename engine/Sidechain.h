#pragma once

#include "engine/EngineFilterDesign.h"
#include "engine/SampleLoopState.h"

#include <emmintrin.h>

#include <array>

// The sidechain ahead of the detector: a first-order high-pass, then an
// emphasis bell (or dip) or a first-order low-pass, in single precision. The
// block sync designs the filters; the sample loop runs them inline, both
// channels side by side in the lanes of a float register.
namespace sidechain
{
// The sections' coefficients per channel, copied once per block.
struct Sections
{
    std::array<engine_filters::Section, 2> highPass, lowPass, emphasis;
};

// Which filters are in, from the raw parameters that switch them.
struct Switches
{
    bool highPass = false, emphasis = false, lowPass = false;
};

inline Switches switchesFor (float highPassHz, float eqType, float emphasisChoice, float lowPassHz) noexcept
{
    Switches s;
    s.highPass = highPassHz > 5.0f;
    s.emphasis = eqType < 2.0f && emphasisChoice != 0.0f;
    s.lowPass = ! s.emphasis && eqType == 2.0f && lowPassHz < 22000.0f;
    return s;
}

// The switches of both channels as lane bits: bit 0 channel 1, bit 1 channel 2.
struct LaneSwitches
{
    unsigned highPass = 0, emphasis = 0, lowPass = 0, any = 0;
};

inline LaneSwitches laneSwitchesFor (const Switches& channel1, const Switches& channel2) noexcept
{
    const auto bits = [] (bool on1, bool on2) { return (on1 ? 1u : 0u) | (on2 ? 2u : 0u); };

    LaneSwitches s;
    s.highPass = bits (channel1.highPass, channel2.highPass);
    s.emphasis = bits (channel1.emphasis, channel2.emphasis);
    s.lowPass = bits (channel1.lowPass, channel2.lowPass);
    s.any = s.highPass | s.emphasis | s.lowPass;
    return s;
}

// The small noise that keeps the detector level finite on silence, per lane
// x + (0.0006 * n - 0.0003), with n uniform in [0, 1).
inline __m128d withNoise (__m128d x, double noise1, double noise2) noexcept
{
    const auto n = _mm_set_pd (noise2, noise1);
    return _mm_add_pd (x, _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (0.0006), n), _mm_set1_pd (0.0003)));
}

// Each lane runs the scalar section step of its channel (lane-wise IEEE
// arithmetic in the same order), so the result is the one of filtering each
// channel on its own. A filter that is out for a channel leaves its lane's
// signal and state as they are; a channel with no filter in keeps its double
// signal unrounded.
struct Lanes
{
    struct FirstOrder
    {
        __m128 b0, b1, a1;
    };

    struct Biquad
    {
        __m128 b0, b1, b2, a1, a2;
    };

    // The carried section states, lane = channel.
    struct States
    {
        __m128 highPass, emphasis1, emphasis2, lowPass;
    };

    FirstOrder highPass, lowPass;
    Biquad emphasis;

    explicit Lanes (const Sections& s) noexcept
    {
        const auto lanes = [] (const std::array<engine_filters::Section, 2>& sections, float engine_filters::Section::*c)
        {
            return _mm_setr_ps (sections[0].*c, sections[1].*c, 0.0f, 0.0f);
        };

        using engine_filters::Section;
        highPass = { lanes (s.highPass, &Section::b0), lanes (s.highPass, &Section::b1), lanes (s.highPass, &Section::a1) };
        lowPass = { lanes (s.lowPass, &Section::b0), lanes (s.lowPass, &Section::b1), lanes (s.lowPass, &Section::a1) };
        emphasis = { lanes (s.emphasis, &Section::b0), lanes (s.emphasis, &Section::b1), lanes (s.emphasis, &Section::b2),
                     lanes (s.emphasis, &Section::a1), lanes (s.emphasis, &Section::a2) };
    }

    static States load (const SampleLoopState& state) noexcept
    {
        const auto lanes = [] (const std::array<engine_filters::BiquadState, 2>& s, float engine_filters::BiquadState::*v)
        {
            return _mm_setr_ps (s[0].*v, s[1].*v, 0.0f, 0.0f);
        };

        using engine_filters::BiquadState;
        return { lanes (state.scHighPassState, &BiquadState::s1), lanes (state.scEmphasisState, &BiquadState::s1),
                 lanes (state.scEmphasisState, &BiquadState::s2), lanes (state.scLowPassState, &BiquadState::s1) };
    }

    static void store (const States& states, SampleLoopState& state) noexcept
    {
        const auto put = [] (__m128 v, std::array<engine_filters::BiquadState, 2>& s, float engine_filters::BiquadState::*member)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v);
            s[0].*member = lanes[0];
            s[1].*member = lanes[1];
        };

        using engine_filters::BiquadState;
        put (states.highPass, state.scHighPassState, &BiquadState::s1);
        put (states.emphasis1, state.scEmphasisState, &BiquadState::s1);
        put (states.emphasis2, state.scEmphasisState, &BiquadState::s2);
        put (states.lowPass, state.scLowPassState, &BiquadState::s1);
    }

    // Both channels' signals, lane = channel.
    __m128d process (States& states, const LaneSwitches& on, __m128d x) const noexcept
    {
        if (on.any == 0)
            return x;

        auto v = _mm_cvtpd_ps (x);

        if (on.highPass != 0)
            v = firstOrder (highPass, states.highPass, v, on.highPass);

        if (on.emphasis != 0)
            v = biquad (states, v, on.emphasis);

        if (on.lowPass != 0)
            v = firstOrder (lowPass, states.lowPass, v, on.lowPass);

        const auto filtered = _mm_cvtps_pd (v);

        if (on.any == 3)
            return filtered;

        const auto mask = _mm_castsi128_pd (_mm_set_epi64x ((on.any & 2) != 0 ? -1 : 0, (on.any & 1) != 0 ? -1 : 0));
        return _mm_or_pd (_mm_and_pd (mask, filtered), _mm_andnot_pd (mask, x));
    }

    // Whether each filter is in for both channels or for neither, so a run of
    // samples can take processBoth.
    static bool isUniform (const LaneSwitches& on) noexcept
    {
        const auto uniform = [] (unsigned bits) { return bits == 0 || bits == 3; };
        return uniform (on.highPass) && uniform (on.emphasis) && uniform (on.lowPass);
    }

    // process() with the switches of an isUniform run fixed: no tests and no
    // lane selects, the same arithmetic.
    template <bool highPassOn, bool emphasisOn, bool lowPassOn>
    __m128d processBoth (States& states, __m128d x) const noexcept
    {
        if constexpr (! (highPassOn || emphasisOn || lowPassOn))
        {
            return x;
        }
        else
        {
            auto v = _mm_cvtpd_ps (x);

            if constexpr (highPassOn)
                v = firstOrder (highPass, states.highPass, v, 3);

            if constexpr (emphasisOn)
                v = biquad (states, v, 3);

            if constexpr (lowPassOn)
                v = firstOrder (lowPass, states.lowPass, v, 3);

            return _mm_cvtps_pd (v);
        }
    }

private:
    static __m128 laneMask (unsigned on) noexcept
    {
        return _mm_castsi128_ps (_mm_setr_epi32 ((on & 1) != 0 ? -1 : 0, (on & 2) != 0 ? -1 : 0, 0, 0));
    }

    static __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }

    // As Section::firstOrder.
    static __m128 firstOrder (const FirstOrder& c, __m128& state, __m128 x, unsigned on) noexcept
    {
        const auto y = _mm_add_ps (_mm_mul_ps (c.b0, x), state);
        const auto next = _mm_sub_ps (_mm_mul_ps (c.b1, x), _mm_mul_ps (c.a1, y));

        if (on == 3)
        {
            state = next;
            return y;
        }

        const auto mask = laneMask (on);
        state = select (mask, next, state);
        return select (mask, y, x);
    }

    // As Section::biquad.
    __m128 biquad (States& states, __m128 x, unsigned on) const noexcept
    {
        const auto& c = emphasis;
        const auto y = _mm_add_ps (_mm_mul_ps (c.b0, x), states.emphasis1);
        const auto next1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (c.b1, x), _mm_mul_ps (c.a1, y)), states.emphasis2);
        const auto next2 = _mm_sub_ps (_mm_mul_ps (c.b2, x), _mm_mul_ps (c.a2, y));

        if (on == 3)
        {
            states.emphasis1 = next1;
            states.emphasis2 = next2;
            return y;
        }

        const auto mask = laneMask (on);
        states.emphasis1 = select (mask, next1, states.emphasis1);
        states.emphasis2 = select (mask, next2, states.emphasis2);
        return select (mask, y, x);
    }
};
} // namespace sidechain
