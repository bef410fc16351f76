#pragma once

#include "engine/EngineFilterDesign.h"

#include <array>

// What the per-sample loop carries from sample to sample (and block to
// block): the inline filter sections' states, the Hygge stages' one-pole
// states, the detector's RMS states and working levels, the envelope
// outputs, the smoothed ratio and the last display values. The loop works on
// a copy and writes it back after the block; prepareToPlay resets it.
struct SampleLoopState
{
    std::array<engine_filters::BiquadState, 2> scHighPassState {}, scLowPassState {}, scEmphasisState {};
    std::array<engine_filters::BiquadState, 16> bandSplitState {};
    std::array<double, 2> hyggePreLowpassState {}, hyggeShaperFeedbackState {}, hyggeShaperHighpassState {};
    std::array<std::array<double, 3>, 2> bandRmsState {};
    std::array<std::array<double, 3>, 2> bandPeakLevel {}; // after the pull towards the RMS
    std::array<std::array<double, 3>, 2> bandRmsLevel {}, bandLevel {};
    std::array<double, 2> detectorLevel {}, crestDb {}, peakDb {};
    std::array<double, 2> envelopeOutput { { 1.0, 1.0 } };
    std::array<double, 2> ratioState { { 1.0, 1.0 } };   // effectiveRatio, published per block
    std::array<double, 2> detectorDisplayDb { { -60.0, -60.0 } };
    std::array<float, 6> ledLevels {};
    bool linkLimitActing = false;
};
