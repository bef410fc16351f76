#pragma once

#include "engine/Detector.h"
#include "engine/Sidechain.h"

#include <emmintrin.h>

#include <array>
#include <type_traits>

// The sample loop's sidechain and band split over a run of samples: the
// sidechain filters, the detector's noise, the three-band split.
namespace sidechain
{
// What a run of the sidechain and band split reads and writes: a chunk's
// audio after the front end and its noises in, its bands and transient flags
// out. Watched: the front end's WatchedRawValues.
template <typename Watched>
struct RunBuffers
{
    const Lanes& sidechain;
    const detector::BandSplitLanes& bandSplit;
    std::array<const double*, 2> audio;
    const std::array<double, 4>* noiseDraws;
    detector::BandSplitInput* splitInputs;
    detector::BandSplitOutput* bands;
    unsigned char* transients;
    size_t n;
    Watched& raw;
    Lanes::States& sidechainStates;
    detector::BandSplitLanes::States& bandSplitStates;
};

// The sidechain, then a small noise that keeps the detector level finite on
// silence, then the band split, from sample i on up to the chunk's end or the
// next change of the raw values; returns where the run ended. Called through
// Calls, outside the big loop function, with the carried states in locals:
// they stay in registers instead of going through memory on every sample. A
// run whose filters are each in for both channels or for neither takes a loop
// without the switch tests. The band split follows in a loop of its own: a
// sample's whole chain through both is too long for the processor to overlap
// enough samples, while each loop alone runs at the pace of its longest
// filter state's chain.
template <typename Watched>
SOLVAR_ALWAYS_INLINE size_t runAndSplit (const RunBuffers<Watched>& chunk, const LaneSwitches& on, bool transients,
                                         size_t i) noexcept
{
    // Locals too, as the band stores (vector types) may alias any memory.
    const auto* audio1 = chunk.audio[0];
    const auto* audio2 = chunk.audio[1];
    const auto* noiseDraws = chunk.noiseDraws;
    auto* splitInputs = chunk.splitInputs;
    auto* bands = chunk.bands;
    auto* transientFlags = chunk.transients;
    const auto n = chunk.n;
    const auto& raw = chunk.raw;

    const auto run = [&] (auto sidechainStep)
    {
        auto sidechainRunStates = chunk.sidechainStates;
        auto bandSplitRunStates = chunk.bandSplitStates;

        const auto begin = i;

        do
        {
            const auto sc = sidechainStep (sidechainRunStates, detector::lanes::pair (audio1[i], audio2[i]));
            const auto& draws = noiseDraws[i];
            splitInputs[i] = { _mm_cvtpd_ps (withNoise (sc, draws[0], draws[1])) };
            transientFlags[i] = transients;
        } while (++i < n && raw.unchanged());

        for (auto j = begin; j < i; ++j)
            bands[j] = chunk.bandSplit.split (bandSplitRunStates, splitInputs[j]);

        chunk.sidechainStates = sidechainRunStates;
        chunk.bandSplitStates = bandSplitRunStates;
    };

    const auto runBoth = [&] (auto highPassOn, auto emphasisOn, auto lowPassOn)
    {
        run ([&] (Lanes::States& states, __m128d x)
        {
            return chunk.sidechain.template processBoth<decltype (highPassOn)::value, decltype (emphasisOn)::value,
                                                        decltype (lowPassOn)::value> (states, x);
        });
    };

    // A channel's emphasis and low-pass are never in together (switchesFor).
    const auto runBothWithHighPass = [&] (auto highPassOn)
    {
        if (on.emphasis != 0)
            runBoth (highPassOn, std::true_type {}, std::false_type {});
        else if (on.lowPass != 0)
            runBoth (highPassOn, std::false_type {}, std::true_type {});
        else
            runBoth (highPassOn, std::false_type {}, std::false_type {});
    };

    if (! Lanes::isUniform (on))
        run ([&] (Lanes::States& states, __m128d x) { return chunk.sidechain.process (states, on, x); });
    else if (on.highPass != 0)
        runBothWithHighPass (std::true_type {});
    else
        runBothWithHighPass (std::false_type {});

    return i;
}
} // namespace sidechain
