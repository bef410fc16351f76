#pragma once

#include "engine/DspHelpers.h"

#include <algorithm>
#include <array>

// The frequency-dependent ratio: each channel's ratio weighted by its band
// level shares with the three xRatio factors, smoothed by a one-pole whose
// speed is fixed per block (speeds 0 to 3) or follows the bands (4 to 6).
namespace frequency_ratio
{
// The raw parameters it reads for every sample.
struct Inputs
{
    std::array<float, 3> xRatio;   // low, mid, high
    float speed;
    std::array<float, 3> averages; // the bands' RMS speeds
};

struct Smoothing
{
    OnePoleCoefficients& smoother;  // the ratio smoother (retuned per sample at speeds 4 to 6)
    OnePoleFilter& speedSmoother;
    int rate;
};

// One channel's sample: the smoothed ratio into ratioState, its inverse into
// inverseRatio. Channel 1 (ch 0) retunes the smoother for both channels.
inline void step (size_t ch, float ratio, const std::array<double, 3>& levels, unsigned rmsWonBands,
                  const Inputs& in, Smoothing smoothing, double& ratioState, float& inverseRatio) noexcept
{
    // One division for the three shares (each within an ulp of its quotient).
    const auto inverseSum = 1.0 / (levels[0] + levels[1] + levels[2]);
    const std::array<double, 3> shares { { levels[0] * inverseSum, levels[1] * inverseSum, levels[2] * inverseSum } };

    const auto target = std::max (1.0, (double) ratio * ((double) in.xRatio[0] * shares[0]
                                                         + (double) in.xRatio[1] * shares[1]
                                                         + (double) in.xRatio[2] * shares[2]));

    if (ch == 0 && (in.speed == 4.0f || in.speed == 5.0f || in.speed == 6.0f))
    {
        double frequency = 0.0;

        for (size_t band = 0; band < 3; ++band)
        {
            const auto rmsWon = (rmsWonBands & (1u << band)) != 0;
            const auto bandFrequency = in.speed == 4.0f ? (rmsWon ? 0.68 : 3333.0)
                                     : in.speed == 5.0f ? (double) in.averages[band]
                                                        : (rmsWon ? (double) in.averages[band] : 3333.0);
            frequency += shares[band] * bandFrequency;
        }

        frequency = (double) (float) frequency;

        if (in.speed != 5.0f)
            frequency = (double) (float) smoothing.speedSmoother.process (frequency);

        smoothing.smoother = OnePoleCoefficients::at (frequency, smoothing.rate);
    }

    smoothing.smoother.step (target, ratioState);
    inverseRatio = (float) (1.0 / ratioState);
}
} // namespace frequency_ratio
