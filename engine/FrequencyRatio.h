#pragma once

#include "engine/DspHelpers.h"

#include <array>
#include <cstddef>

// The frequency-dependent ratio: each channel's ratio weighted by its band
// level shares with the three xRatio factors, smoothed by a one-pole whose
// speed is fixed per block (speeds 0 to 3) or follows the bands (4 to 6).
//
// It runs over a chunk of samples at a time, in passes: what needs no state
// from the sample before (the targets, the band-following frequencies, the
// smoother's retuning, the inverse ratios) two samples at a time in SSE2
// lanes; the carried one-poles sample by sample in between.
namespace frequency_ratio
{
constexpr size_t maxChunkSize = 64;

// What a chunk needs from the raw parameters.
struct Inputs
{
    // Per channel, its ratio times the low, mid and high xRatio.
    std::array<std::array<double, 3>, 2> weights {};
    bool followsBands = false;
    bool smoothsSpeed = false;      // the band-following speed goes through the speed smoother
    // Each band's smoothing frequency for every pattern of the bands whose
    // RMS path won (bit b set: band b's RMS won), as [pattern][band].
    std::array<std::array<double, 4>, 8> bandFrequencies {};
};

// speed is xRatioAltSpeedParam; averages are the bands' RMS speeds.
inline Inputs inputsFor (const std::array<float, 3>& xRatio, const std::array<float, 2>& ratio, float speed,
                         const std::array<float, 3>& averages) noexcept
{
    Inputs in;

    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t band = 0; band < 3; ++band)
            in.weights[ch][band] = (double) ratio[ch] * (double) xRatio[band];

    in.followsBands = speed == 4.0f || speed == 5.0f || speed == 6.0f;
    in.smoothsSpeed = speed != 5.0f;

    for (unsigned pattern = 0; pattern < 8; ++pattern)
    {
        for (size_t band = 0; band < 3; ++band)
        {
            const auto average = (double) averages[band];
            const auto rmsWon = ((pattern >> band) & 1u) != 0;
            in.bandFrequencies[pattern][band] = speed == 4.0f ? (rmsWon ? 0.68 : 3333.0)
                                              : speed == 5.0f ? average
                                                              : (rmsWon ? average : 3333.0);
        }
    }

    return in;
}

// The smoothed ratio and what it carries across chunks and blocks.
struct Carried
{
    OnePoleCoefficients& smoother;   // the ratio smoother (retuned per sample at speeds 4 to 6)
    OnePoleFilter& speedSmoother;
    std::array<double, 2>& ratioState;
    std::array<float, 2>& inverseRatio;
    // The frequency the smoother was last tuned to in this block (NaN: not
    // yet), so that a chunk whose frequency stays there skips the retuning.
    double& tunedFrequency;
    double frequencyToExponent;      // -2 pi / the processing rate
};

// The detector's results of a chunk's samples: per channel the three band
// levels and their sum, and channel 1's pattern of bands whose RMS won.
struct ChunkLevels
{
    std::array<const std::array<double, 3>*, 2> bandLevels;
    std::array<const double*, 2> levelSums;
    const unsigned char* rmsWonBands;
};

// Runs n <= maxChunkSize samples: per sample and channel the target ratio,
// the smoothed ratio into ratioState and its inverse (float) into
// inverseRatios, as one pass through the per-sample formulas gives, within a
// few units in the last place. Linked, channel 2 is left as it is and its
// inverse ratio repeated. Channel 1's shares tune the smoother of both.
template <bool linked>
void processChunk (const Inputs& in, const ChunkLevels& levels, Carried carried,
                   const std::array<float*, 2>& inverseRatios, size_t n) noexcept;
} // namespace frequency_ratio
