#pragma once

#include "engine/EngineFilterDesign.h"
#include "engine/SampleLoopState.h"

#include <array>

// The sidechain ahead of the detector: a first-order high-pass, then an
// emphasis bell (or dip) or a first-order low-pass, in single precision. The
// block sync designs the filters; the sample loop runs them inline.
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

inline double process (const Sections& sections, size_t ch, SampleLoopState& state, double x,
                       const Switches& switches) noexcept
{
    if (switches.highPass)
        x = (double) sections.highPass[ch].firstOrder (state.scHighPassState[ch], (float) x);

    if (switches.emphasis)
        x = (double) sections.emphasis[ch].biquad (state.scEmphasisState[ch], (float) x);
    else if (switches.lowPass)
        x = (double) sections.lowPass[ch].firstOrder (state.scLowPassState[ch], (float) x);

    return x;
}
} // namespace sidechain
