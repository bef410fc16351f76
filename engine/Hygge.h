#pragma once

#include "engine/DspHelpers.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

// The "Hygge" warmth stage: a soft saturating pre-stage ahead of the
// detector and an atan waveshaper with a feedback one-pole on the audio
// path. Each channel has its own voicing.
struct HyggeVoice
{
    float drive;           // D: weight of the level-dependent offset term
    float inputGain;       // G
    double outputGain;     // K
    double feedback;       // F1
    double offset;         // O
    double preLowpassHz;
    double shaperHz;
    double preLowpassStart;  // states at which silence settles
    double shaperStart;
};

inline constexpr HyggeVoice hyggeVoices[2] = {
    { 18.0f, 0.12f, (double) 5.5558333f, 0.84, 0.021, 3.5, 20.0, 1.8000809151592757e-4, -0.14962192190476692 },
    { 16.0f, 0.14f, (double) 4.77f, 0.88, 0.016, 4.0, 31.0, 1.602711946079843e-4, -0.15934242178398678 },
};

namespace hygge
{
inline double softFold (double v) noexcept { return v / (0.5 * std::abs (v) + 1.0); }

// Pre-stage saturation of the shelved signal s, before its low-pass removes
// the offset it adds.
inline double preShape (double s, const HyggeVoice& voice) noexcept
{
    const auto u = ((softFold (s + (double) 1.0e-5f) - softFold (s)) * (double) voice.drive + s) * (double) voice.inputGain;
    const auto c = u < -1.0 ? -1.0 : std::min (1.0, u);
    return (1.0 - c * c * (double) 0.3333333134651184) * c * 1.5 * voice.outputGain;
}

// The waveshaper: 1 / atan (0.25) makes an input of 1 come out as 1. The
// atan is within 1e-10 of the exact one.
inline double waveshape (double x, double feedbackState, const HyggeVoice& voice) noexcept
{
    return fast_math::atanForAudio (((feedbackState * voice.feedback - voice.offset) + x) * 0.25) * 4.08198815046;
}

// The one-pole coefficients of both channels' stages, per block.
struct Coefficients
{
    std::array<OnePoleCoefficients, 2> preLowpass, shaperFeedback, shaperHighpass;
};

// The pre-stage ahead of mid/side and the detector: shelf up, saturate,
// remove the offset and everything below a few hertz, shelf down.
inline double preStage (size_t ch, double x, std::array<ShelfFilter, 2>& inShelf, std::array<ShelfFilter, 2>& outShelf,
                        const Coefficients& c, std::array<double, 2>& preLowpassState) noexcept
{
    const auto s = inShelf[ch].process (x);
    const auto y = preShape (s, hyggeVoices[ch]);
    const auto lowpassed = c.preLowpass[ch].step (y, preLowpassState[ch]);
    return outShelf[ch].process (y - lowpassed);
}

// The waveshaper on the audio path, with its feedback one-pole and high-pass.
inline double waveshaper (size_t ch, double x, const Coefficients& c, std::array<double, 2>& feedbackState,
                          std::array<double, 2>& highpassState) noexcept
{
    const auto y = waveshape (x, feedbackState[ch], hyggeVoices[ch]);
    c.shaperFeedback[ch].step (y, feedbackState[ch]);
    const auto h = c.shaperHighpass[ch].step (y, highpassState[ch]);
    return y - h;
}
} // namespace hygge
