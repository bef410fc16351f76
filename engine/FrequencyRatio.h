#pragma once

#include "engine/DspHelpers.h"

#include <algorithm>
#include <array>

// The frequency-dependent ratio: each channel's ratio weighted by its band
// level shares with the three xRatio factors, smoothed by a one-pole whose
// speed is fixed per block (speeds 0 to 3) or follows the bands (4 to 6).
namespace frequency_ratio
{
// What the step needs from the raw parameters: the xRatio factors and, for
// the speeds that follow the bands (4 to 6), each band's smoothing frequency
// when its peak path or its RMS path wins.
struct Inputs
{
    std::array<float, 3> xRatio {}; // low, mid, high
    bool followsBands = false;
    bool smoothsSpeed = false;      // the band-following speed goes through the speed smoother
    std::array<std::array<double, 2>, 3> bandFrequency {}; // per band: [peak won, RMS won]
};

// speed is xRatioAltSpeedParam; averages are the bands' RMS speeds.
inline Inputs inputsFor (const std::array<float, 3>& xRatio, float speed, const std::array<float, 3>& averages) noexcept
{
    Inputs in;
    in.xRatio = xRatio;
    in.followsBands = speed == 4.0f || speed == 5.0f || speed == 6.0f;
    in.smoothsSpeed = speed != 5.0f;

    for (size_t band = 0; band < 3; ++band)
    {
        const auto average = (double) averages[band];
        in.bandFrequency[band] = speed == 4.0f ? std::array<double, 2> { { 3333.0, 0.68 } }
                               : speed == 5.0f ? std::array<double, 2> { { average, average } }
                                               : std::array<double, 2> { { 3333.0, average } };
    }

    return in;
}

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

    if (ch == 0 && in.followsBands)
    {
        double frequency = 0.0;

        for (size_t band = 0; band < 3; ++band)
            frequency += shares[band] * in.bandFrequency[band][(rmsWonBands >> band) & 1u];

        frequency = (double) (float) frequency;

        if (in.smoothsSpeed)
            frequency = (double) (float) smoothing.speedSmoother.process (frequency);

        smoothing.smoother = OnePoleCoefficients::at (frequency, smoothing.rate);
    }

    smoothing.smoother.step (target, ratioState);
    inverseRatio = (float) (1.0 / ratioState);
}
} // namespace frequency_ratio
