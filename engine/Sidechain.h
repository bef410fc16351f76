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

// The raw parameters that switch the filters in, read for every sample.
struct Switches
{
    float highPassHz, eqType, emphasisChoice, lowPassHz;
};

inline double process (const Sections& sections, size_t ch, SampleLoopState& state, double x,
                       const Switches& switches) noexcept
{
    if (switches.highPassHz > 5.0f)
        x = (double) sections.highPass[ch].firstOrder (state.scHighPassState[ch], (float) x);

    if (switches.eqType < 2.0f && switches.emphasisChoice != 0.0f)
        x = (double) sections.emphasis[ch].biquad (state.scEmphasisState[ch], (float) x);
    else if (switches.eqType == 2.0f && switches.lowPassHz < 22000.0f)
        x = (double) sections.lowPass[ch].firstOrder (state.scLowPassState[ch], (float) x);

    return x;
}
} // namespace sidechain
