#include "engine/FrequencyRatio.h"

#include "engine/FastMath.h"

#include <emmintrin.h>

#include <algorithm>

// The chunk passes stay out of line, so that they keep their constants in
// registers and leave the sample loop's register use as it was.

namespace frequency_ratio
{
namespace
{
// Element k of samples i and i + 1, in lanes 0 and 1.
inline __m128d pairOf (const std::array<double, 3>* values, size_t i, size_t k) noexcept
{
    return _mm_loadh_pd (_mm_load_sd (&values[i][k]), &values[i + 1][k]);
}

inline __m128d weightedSum (__m128d l0, __m128d l1, __m128d l2, __m128d w0, __m128d w1, __m128d w2) noexcept
{
    return _mm_add_pd (_mm_add_pd (_mm_mul_pd (w0, l0), _mm_mul_pd (w1, l1)), _mm_mul_pd (w2, l2));
}

// frequencies[i] = the bands' smoothing frequencies weighted by the band
// shares, rounded to float.
void bandFrequenciesOf (const ChunkLevels& levels, const Inputs& in, double* frequencies, size_t n) noexcept
{
    const auto* bandLevels = levels.bandLevels[0];
    const auto* levelSums = levels.levelSums[0];
    const auto& table = in.bandFrequencies;
    const auto rowOf = [&] (size_t i) { return table[levels.rmsWonBands[i] & 7u].data(); };
    size_t i = 0;

    for (; i + 1 < n; i += 2)
    {
        const auto* row0 = rowOf (i);
        const auto* row1 = rowOf (i + 1);
        const auto f0 = _mm_loadh_pd (_mm_load_sd (row0), row1);
        const auto f1 = _mm_loadh_pd (_mm_load_sd (row0 + 1), row1 + 1);
        const auto f2 = _mm_loadh_pd (_mm_load_sd (row0 + 2), row1 + 2);
        const auto sum = weightedSum (pairOf (bandLevels, i, 0), pairOf (bandLevels, i, 1), pairOf (bandLevels, i, 2),
                                      f0, f1, f2);
        _mm_storeu_pd (frequencies + i, _mm_cvtps_pd (_mm_cvtpd_ps (_mm_div_pd (sum, _mm_loadu_pd (levelSums + i)))));
    }

    if (i < n)
    {
        const auto& l = bandLevels[i];
        const auto* row = rowOf (i);
        frequencies[i] = (double) (float) ((row[0] * l[0] + row[1] * l[1] + row[2] * l[2]) / levelSums[i]);
    }
}

// The speed smoother over the chunk, its output rounded to float. Returns
// whether any frequency differs from the one the smoother is tuned to.
bool smoothFrequencies (OnePoleFilter& speedSmoother, bool smooths, double tunedFrequency, double* frequencies,
                        size_t n) noexcept
{
    auto moved = false;

    if (smooths)
    {
        auto filter = speedSmoother;

        for (size_t i = 0; i < n; ++i)
        {
            const auto f = (double) (float) filter.process (frequencies[i]);
            frequencies[i] = f;
            moved |= f != tunedFrequency;
        }

        speedSmoother = filter;
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            moved |= frequencies[i] != tunedFrequency;
    }

    return moved;
}

// The one-pole state = target * b + pole * state (b = 1 - pole) runs two
// samples per step: with u = target * b, the pair after state s is
//   (u1 + p1 s, u2 + p2 u1 + p2 p1 s) = step + gain * s,
// where step and gain need no state, so only the last multiply-add waits for
// the pair before. The result is the sample-by-sample one within a few units
// in the last place. Each pair's inverse ratio is stored as float.

// (0, lane 0 of v).
inline __m128d shiftedUp (__m128d v) noexcept { return _mm_castsi128_pd (_mm_slli_si128 (_mm_castpd_si128 (v), 8)); }

inline __m128d nextPair (__m128d u, __m128d secondPole, __m128d gain, __m128d& state, float* inverseRatios) noexcept
{
    const auto pair = _mm_add_pd (_mm_add_pd (u, _mm_mul_pd (secondPole, shiftedUp (u))), _mm_mul_pd (gain, state));
    _mm_storel_pi (reinterpret_cast<__m64*> (inverseRatios), _mm_cvtpd_ps (_mm_div_pd (_mm_set1_pd (1.0), pair)));
    state = _mm_unpackhi_pd (pair, pair);
    return pair;
}

// The targets are max (1, (w0 l0 + w1 l1 + w2 l2) / (l0 + l1 + l2)): the
// ratio times the xRatio weighted by the band shares. A NaN quotient gives 1,
// as std::max (1.0, NaN) does.
inline double targetOf (const std::array<double, 3>& l, double levelSum, const std::array<double, 3>& w) noexcept
{
    return std::max (1.0, (w[0] * l[0] + w[1] * l[1] + w[2] * l[2]) / levelSum);
}

// One channel over the chunk, with the smoother's coefficients (b, a = -pole)
// or, when poles is not null, each sample's pole.
void smoothAndInvert (const std::array<double, 3>* bandLevels, const double* levelSums, const std::array<double, 3>& weights,
                      const double* poles, const OnePoleCoefficients& smoother, double& ratioState,
                      float* inverseRatios, size_t n) noexcept
{
    auto state = _mm_set1_pd (ratioState);
    const auto weightedQuotient = [&] (size_t i, __m128d w0, __m128d w1, __m128d w2)
    {
        const auto sum = weightedSum (pairOf (bandLevels, i, 0), pairOf (bandLevels, i, 1), pairOf (bandLevels, i, 2),
                                      w0, w1, w2);
        return _mm_div_pd (sum, _mm_loadu_pd (levelSums + i));
    };

    if (poles == nullptr)
    {
        // u = max (1, q) * b is taken as max (b, q * b), b folded into the weights.
        const auto b = _mm_set1_pd (smoother.b);
        const auto pole = _mm_set1_pd (-smoother.a);
        const auto gain = _mm_unpacklo_pd (pole, _mm_mul_pd (pole, pole));
        const auto w0 = _mm_mul_pd (_mm_set1_pd (weights[0]), b), w1 = _mm_mul_pd (_mm_set1_pd (weights[1]), b),
                   w2 = _mm_mul_pd (_mm_set1_pd (weights[2]), b);

        #pragma GCC unroll 2
        for (size_t i = 0; i + 1 < n; i += 2)
            nextPair (_mm_max_pd (weightedQuotient (i, w0, w1, w2), b), pole, gain, state, inverseRatios + i);
    }
    else
    {
        const auto w0 = _mm_set1_pd (weights[0]), w1 = _mm_set1_pd (weights[1]), w2 = _mm_set1_pd (weights[2]);
        const auto one = _mm_set1_pd (1.0);

        #pragma GCC unroll 2
        for (size_t i = 0; i + 1 < n; i += 2)
        {
            const auto pole = _mm_loadu_pd (poles + i);
            const auto u = _mm_mul_pd (_mm_max_pd (weightedQuotient (i, w0, w1, w2), one), _mm_sub_pd (one, pole));
            nextPair (u, _mm_unpackhi_pd (pole, pole), _mm_mul_pd (pole, _mm_unpacklo_pd (one, pole)), state,
                      inverseRatios + i);
        }
    }

    auto last = _mm_cvtsd_f64 (state);

    if ((n & 1) != 0)
    {
        const auto i = n - 1;
        const auto pole = poles == nullptr ? -smoother.a : poles[i];
        const auto b = poles == nullptr ? smoother.b : 1.0 - pole;
        last = targetOf (bandLevels[i], levelSums[i], weights) * b + pole * last;
        inverseRatios[i] = (float) (1.0 / last);
    }

    ratioState = last;
}
} // namespace

template <bool linked>
void processChunk (const Inputs& in, const ChunkLevels& levels, Carried carried,
                   const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
    if (n == 0)
        return;

    constexpr size_t numChannels = linked ? 1 : 2;
    std::array<double, maxChunkSize> frequencies, poles;
    const double* polesOfSamples = nullptr;

    if (in.followsBands)
    {
        bandFrequenciesOf (levels, in, frequencies.data(), n);

        if (smoothFrequencies (carried.speedSmoother, in.smoothsSpeed, carried.tunedFrequency, frequencies.data(), n))
        {
            // Within 1e-15 of std::exp relative to the pole, so b = 1 - pole keeps
            // its relative error below 1e-15 / b: 1e-10 at 0.68 Hz and 384 kHz.
            fast_math::exp (frequencies.data(), carried.frequencyToExponent, 1.0, poles.data(), n);
            polesOfSamples = poles.data();
        }
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        smoothAndInvert (levels.bandLevels[ch], levels.levelSums[ch], in.weights[ch], polesOfSamples, carried.smoother,
                         carried.ratioState[ch], inverseRatios[ch], n);
        carried.inverseRatio[ch] = inverseRatios[ch][n - 1];
    }

    if (polesOfSamples != nullptr)
    {
        const auto pole = poles[n - 1];
        carried.smoother = { pole, 1.0 - pole, -pole };
        carried.tunedFrequency = frequencies[n - 1];
    }

    if constexpr (linked)
        std::fill_n (inverseRatios[1], n, carried.inverseRatio[1]);
}

template void processChunk<true> (const Inputs&, const ChunkLevels&, Carried, const std::array<float*, 2>&, size_t) noexcept;
template void processChunk<false> (const Inputs&, const ChunkLevels&, Carried, const std::array<float*, 2>&, size_t) noexcept;
} // namespace frequency_ratio
