#include "engine/FrequencyRatio.h"

#include "engine/CpuDispatch.h"
#include "engine/FastMath.h"

#include <emmintrin.h>
#if SOLVAR_HAS_AVX2_PATHS
 #include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

// The chunk passes stay out of line, so that they keep their constants in
// registers and leave the sample loop's register use as it was. On AVX2
// machines the passes without state run four samples at a time and the
// one-pole two pairs at a time, with the same operations per sample in the
// same order as the SSE2 pairs, so the results are the same.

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

// The speed smoother runs four samples per step, so that its chain waits on
// one multiply-add per four samples instead of one per sample. With
// u = x b and p = -a, the four values after state s are
//   w + (p, p^2, p^3, p^4) s,  v = u + p (0, u0, u1, u2),  w = v + p^2 (0, 0, v0, v1),
// the first of them as the sample-by-sample step gives it. Every term is
// positive for the frequencies' non-negative values, so both forms add a few
// roundings per sample to the exact recurrence's value, which die away with
// its memory: the two agree to about 1e-13 of the value, and rounded to
// float a frequency moves by one float step (6e-8 of itself) only where it
// lies that close to a rounding boundary.
struct SpeedSteps
{
    double b, pole, poleSquared, poleCubed, poleFourth;

    explicit SpeedSteps (const OnePoleFilter& filter) noexcept
        : b (filter.b), pole (-filter.a), poleSquared (pole * pole), poleCubed (poleSquared * pole),
          poleFourth (poleSquared * poleSquared)
    {
    }
};

// Four samples in two halves of two; the lanes whose frequency differs from
// tunedFrequency are set in the result.
inline __m128d smoothFour (const SpeedSteps& c, double& state, double* frequencies, double tunedFrequency) noexcept
{
    const auto zero = _mm_setzero_pd();
    const auto ulow = _mm_mul_pd (_mm_loadu_pd (frequencies), _mm_set1_pd (c.b));
    const auto uhigh = _mm_mul_pd (_mm_loadu_pd (frequencies + 2), _mm_set1_pd (c.b));
    const auto pole = _mm_set1_pd (c.pole), poleSquared = _mm_set1_pd (c.poleSquared);
    const auto vlow = _mm_add_pd (ulow, _mm_mul_pd (pole, _mm_unpacklo_pd (zero, ulow)));
    const auto vhigh = _mm_add_pd (uhigh, _mm_mul_pd (pole, _mm_shuffle_pd (ulow, uhigh, 0b01)));
    const auto wlow = _mm_add_pd (vlow, _mm_mul_pd (poleSquared, zero));
    const auto whigh = _mm_add_pd (vhigh, _mm_mul_pd (poleSquared, vlow));

    const auto s = _mm_set1_pd (state);
    const auto ylow = _mm_add_pd (wlow, _mm_mul_pd (_mm_setr_pd (c.pole, c.poleSquared), s));
    const auto yhigh = _mm_add_pd (whigh, _mm_mul_pd (_mm_setr_pd (c.poleCubed, c.poleFourth), s));
    state = _mm_cvtsd_f64 (_mm_unpackhi_pd (whigh, whigh)) + c.poleFourth * state;

    const auto flow = _mm_cvtps_pd (_mm_cvtpd_ps (ylow)), fhigh = _mm_cvtps_pd (_mm_cvtpd_ps (yhigh));
    _mm_storeu_pd (frequencies, flow);
    _mm_storeu_pd (frequencies + 2, fhigh);
    const auto tuned = _mm_set1_pd (tunedFrequency);
    return _mm_or_pd (_mm_cmpneq_pd (flow, tuned), _mm_cmpneq_pd (fhigh, tuned));
}

// The speed smoother's last n % 4 samples, one at a time, its output rounded
// to float; or without the smoother, the frequencies as they are. Returns
// whether any frequency differs from the one the smoother is tuned to.
inline bool smoothOneByOne (OnePoleFilter* filter, double tunedFrequency, double* frequencies, size_t n) noexcept
{
    auto moved = false;

    for (size_t i = 0; i < n; ++i)
    {
        if (filter != nullptr)
            frequencies[i] = (double) (float) filter->process (frequencies[i]);

        moved |= frequencies[i] != tunedFrequency;
    }

    return moved;
}

// The speed smoother over the chunk, four samples per step, the last n % 4
// one at a time. Returns whether any frequency differs from the one the
// smoother is tuned to.
bool smoothFrequencies (OnePoleFilter& speedSmoother, bool smooths, double tunedFrequency, double* frequencies,
                        size_t n) noexcept
{
    if (! smooths)
        return smoothOneByOne (nullptr, tunedFrequency, frequencies, n);

    auto filter = speedSmoother;
    const SpeedSteps steps (filter);
    auto movedLanes = _mm_setzero_pd();
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        movedLanes = _mm_or_pd (movedLanes, smoothFour (steps, filter.y, frequencies + i, tunedFrequency));

    const auto moved = smoothOneByOne (&filter, tunedFrequency, frequencies + i, n - i);
    speedSmoother = filter;
    return moved || _mm_movemask_pd (movedLanes) != 0;
}

// The one-pole state = target * b + pole * state (b = 1 - pole) runs two
// samples per step: with u = target * b, the pair after state s is
//   (u1 + p1 s, u2 + p2 u1 + p2 p1 s) = step + gain * s,
// where step and gain need no state, so only the last multiply-add waits for
// the pair before. The result is the sample-by-sample one within a few units
// in the last place. Each pair's inverse ratio is stored as float.
//
// The inverse is taken in single precision, 1 / (float) state, so that the
// AVX2 form divides both channels' four samples in one division: the float
// state is within 2^-24 of itself, so the inverse is within one float step
// of the correctly rounded (float) (1 / state) (6e-8 of the inverse ratio,
// under 1e-5 dB of gain reduction at 100 dB over the threshold). The state
// stays between 1 and the largest weight, far inside the float range, and a
// NaN gives NaN in both forms.
inline float inverseOf (double ratio) noexcept { return 1.0f / (float) ratio; }

// (0, lane 0 of v).
inline __m128d shiftedUp (__m128d v) noexcept { return _mm_castsi128_pd (_mm_slli_si128 (_mm_castpd_si128 (v), 8)); }

inline __m128d nextPair (__m128d u, __m128d secondPole, __m128d gain, __m128d& state) noexcept
{
    const auto pair = _mm_add_pd (_mm_add_pd (u, _mm_mul_pd (secondPole, shiftedUp (u))), _mm_mul_pd (gain, state));
    state = _mm_unpackhi_pd (pair, pair);
    return pair;
}

// The pairs of samples i to i + 3 (pairAt (i, state) gives the pair at i),
// their four inverses in one division; then a last pair on its own.
template <typename PairAt>
inline size_t smoothPairs (PairAt pairAt, __m128d& state, float* inverseRatios, size_t n) noexcept
{
    const auto ones = _mm_set1_ps (1.0f);
    size_t i = 0;

    for (; i + 3 < n; i += 4)
    {
        const auto first = _mm_cvtpd_ps (pairAt (i, state));
        const auto second = _mm_cvtpd_ps (pairAt (i + 2, state));
        _mm_storeu_ps (inverseRatios + i, _mm_div_ps (ones, _mm_movelh_ps (first, second)));
    }

    if (i + 1 < n)
    {
        const auto states = _mm_cvtpd_ps (pairAt (i, state));
        _mm_storel_pi (reinterpret_cast<__m64*> (inverseRatios + i), _mm_div_ps (ones, _mm_movelh_ps (states, states)));
        i += 2;
    }

    return i;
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

        smoothPairs ([&] (size_t i, __m128d& s)
                     { return nextPair (_mm_max_pd (weightedQuotient (i, w0, w1, w2), b), pole, gain, s); },
                     state, inverseRatios, n);
    }
    else
    {
        const auto w0 = _mm_set1_pd (weights[0]), w1 = _mm_set1_pd (weights[1]), w2 = _mm_set1_pd (weights[2]);
        const auto one = _mm_set1_pd (1.0);

        smoothPairs ([&] (size_t i, __m128d& s)
                     {
                         const auto pole = _mm_loadu_pd (poles + i);
                         const auto u = _mm_mul_pd (_mm_max_pd (weightedQuotient (i, w0, w1, w2), one), _mm_sub_pd (one, pole));
                         return nextPair (u, _mm_unpackhi_pd (pole, pole), _mm_mul_pd (pole, _mm_unpacklo_pd (one, pole)), s);
                     },
                     state, inverseRatios, n);
    }

    auto last = _mm_cvtsd_f64 (state);

    if ((n & 1) != 0)
    {
        const auto i = n - 1;
        const auto pole = poles == nullptr ? -smoother.a : poles[i];
        const auto b = poles == nullptr ? smoother.b : 1.0 - pole;
        last = targetOf (bandLevels[i], levelSums[i], weights) * b + pole * last;
        inverseRatios[i] = inverseOf (last);
    }

    ratioState = last;
}

#if SOLVAR_HAS_AVX2_PATHS
namespace avx2
{
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d all (double value) noexcept { return _mm256_set1_pd (value); }

// Element 0, 1 and 2 of samples i to i + 3, in lanes 0 to 3: the twelve
// values loaded in halves and picked apart per 128-bit lane.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void quadsOf (const std::array<double, 3>* values, size_t i, __m256d& e0, __m256d& e1,
                                               __m256d& e2) noexcept
{
    static_assert (sizeof (std::array<double, 3>) == 3 * sizeof (double));
    const auto* v = reinterpret_cast<const double*> (values) + 3 * i;
    const auto a0b0a2b2 = _mm256_loadu2_m128d (v + 6, v);
    const auto c0a1c2a3 = _mm256_loadu2_m128d (v + 8, v + 2);
    const auto b1c1b3c3 = _mm256_loadu2_m128d (v + 10, v + 4);
    e0 = _mm256_shuffle_pd (a0b0a2b2, c0a1c2a3, 0b1010);
    e1 = _mm256_shuffle_pd (a0b0a2b2, b1c1b3c3, 0b0101);
    e2 = _mm256_shuffle_pd (c0a1c2a3, b1c1b3c3, 0b1010);
}

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d weightedSum (__m256d l0, __m256d l1, __m256d l2, __m256d w0, __m256d w1,
                                                      __m256d w2) noexcept
{
    return _mm256_add_pd (_mm256_add_pd (_mm256_mul_pd (w0, l0), _mm256_mul_pd (w1, l1)), _mm256_mul_pd (w2, l2));
}

// The weighted quotients of samples i to i + 3, as the pairs take them.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d weightedQuotients (const std::array<double, 3>* bandLevels, const double* levelSums,
                                                            size_t i, __m256d w0, __m256d w1, __m256d w2) noexcept
{
    __m256d l0, l1, l2;
    quadsOf (bandLevels, i, l0, l1, l2);
    return _mm256_div_pd (weightedSum (l0, l1, l2, w0, w1, w2), _mm256_loadu_pd (levelSums + i));
}

// The chunk's levels from sample i on.
inline ChunkLevels from (const ChunkLevels& levels, size_t i) noexcept
{
    return { { { levels.bandLevels[0] + i, levels.bandLevels[1] + i } },
             { { levels.levelSums[0] + i, levels.levelSums[1] + i } },
             levels.rmsWonBands + i };
}

// Each band's frequency is the table's when its RMS won (pattern 7) or
// when it did not (pattern 0), picked per lane by the pattern's bit: the
// same values as the rows the pairs read. From the same band levels, the
// first channel's targets max (1, q) of every whole four samples go into
// firstTargets, for the one-pole with per-sample poles.
SOLVAR_AVX2 void bandFrequenciesOf (const ChunkLevels& levels, const Inputs& in, double* frequencies, double* firstTargets,
                                    size_t n) noexcept
{
    const auto* patterns = levels.rmsWonBands;
    const auto* bandLevels = levels.bandLevels[0];
    const auto* levelSums = levels.levelSums[0];
    const auto& won = in.bandFrequencies[7];
    const auto& lost = in.bandFrequencies[0];
    const auto w0 = all (in.weights[0][0]), w1 = all (in.weights[0][1]), w2 = all (in.weights[0][2]);
    const auto one = all (1.0);
    size_t i = 0;

    for (; i + 3 < n; i += 4)
    {
        std::int32_t fourPatterns;
        std::memcpy (&fourPatterns, patterns + i, sizeof (fourPatterns));
        const auto lanes = _mm256_cvtepu8_epi64 (_mm_cvtsi32_si128 (fourPatterns));
        // blendv picks by the sign bit alone: the band's bit shifted there.
        const auto bandFrequency = [&] (int band) SOLVAR_AVX2
        {
            const auto rmsWon = _mm256_castsi256_pd (_mm256_slli_epi64 (lanes, 63 - band));
            return _mm256_blendv_pd (all (lost[(size_t) band]), all (won[(size_t) band]), rmsWon);
        };
        __m256d l0, l1, l2;
        quadsOf (bandLevels, i, l0, l1, l2);
        const auto sums = _mm256_loadu_pd (levelSums + i);
        const auto quotients = _mm256_div_pd (weightedSum (l0, l1, l2, bandFrequency (0), bandFrequency (1), bandFrequency (2)),
                                              sums);
        _mm256_storeu_pd (frequencies + i, _mm256_cvtps_pd (_mm256_cvtpd_ps (quotients)));
        _mm256_storeu_pd (firstTargets + i, _mm256_max_pd (_mm256_div_pd (weightedSum (l0, l1, l2, w0, w1, w2), sums), one));
    }

    frequency_ratio::bandFrequenciesOf (from (levels, i), in, frequencies + i, n - i);
}

// The speed smoother's four samples as smoothFour takes them, in one register.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d smoothFour (const SpeedSteps& c, double& state, double* frequencies,
                                                    double tunedFrequency) noexcept
{
    const auto zero = _mm256_setzero_pd();
    const auto u = _mm256_mul_pd (_mm256_loadu_pd (frequencies), all (c.b));
    // (0, u0, u1, u2), then (0, 0, v0, v1).
    const auto uShifted = _mm256_blend_pd (_mm256_permute4x64_pd (u, _MM_SHUFFLE (2, 1, 0, 0)), zero, 0b0001);
    const auto v = _mm256_add_pd (u, _mm256_mul_pd (all (c.pole), uShifted));
    const auto w = _mm256_add_pd (v, _mm256_mul_pd (all (c.poleSquared), _mm256_permute2f128_pd (v, v, 0x08)));

    const auto whigh = _mm256_extractf128_pd (w, 1);
    const auto y = _mm256_add_pd (w, _mm256_mul_pd (_mm256_setr_pd (c.pole, c.poleSquared, c.poleCubed, c.poleFourth),
                                                    all (state)));
    state = _mm_cvtsd_f64 (_mm_unpackhi_pd (whigh, whigh)) + c.poleFourth * state;

    const auto f = _mm256_cvtps_pd (_mm256_cvtpd_ps (y));
    _mm256_storeu_pd (frequencies, f);
    return _mm256_cmp_pd (f, all (tunedFrequency), _CMP_NEQ_UQ);
}

SOLVAR_AVX2 bool smoothFrequencies (OnePoleFilter& speedSmoother, bool smooths, double tunedFrequency, double* frequencies,
                                    size_t n) noexcept
{
    if (! smooths)
        return smoothOneByOne (nullptr, tunedFrequency, frequencies, n);

    auto filter = speedSmoother;
    const SpeedSteps steps (filter);
    auto movedLanes = _mm256_setzero_pd();
    size_t i = 0;

    for (; i + 3 < n; i += 4)
        movedLanes = _mm256_or_pd (movedLanes, avx2::smoothFour (steps, filter.y, frequencies + i, tunedFrequency));

    const auto moved = smoothOneByOne (&filter, tunedFrequency, frequencies + i, n - i);
    speedSmoother = filter;
    return moved || ! _mm256_testz_pd (movedLanes, movedLanes);
}

// The one-pole as the pairs run it, two pairs per step. The state each pair
// hands on, step + gain * state in its second lane, is also taken on its own
// in both lanes of a 128-bit value, so that no shuffle waits on the chain.
struct Quad
{
    __m256d step, gain;
};

SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d pairsFrom (Quad q, __m128d& state) noexcept
{
    const auto stepsHandedOn = _mm256_unpackhi_pd (q.step, q.step), gainsHandedOn = _mm256_unpackhi_pd (q.gain, q.gain);
    const auto first = state;
    const auto second = _mm_add_pd (_mm256_castpd256_pd128 (stepsHandedOn),
                                    _mm_mul_pd (_mm256_castpd256_pd128 (gainsHandedOn), first));
    state = _mm_add_pd (_mm256_extractf128_pd (stepsHandedOn, 1),
                        _mm_mul_pd (_mm256_extractf128_pd (gainsHandedOn, 1), second));
    return _mm256_add_pd (q.step, _mm256_mul_pd (q.gain, _mm256_set_m128d (second, first)));
}

// x[i] = 1 / x[i] for i < n, n a multiple of 4: the same divisions as the
// pairs take.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void invertInPlace (float* x, size_t n) noexcept
{
    size_t i = 0;

    for (; i + 7 < n; i += 8)
        _mm256_storeu_ps (x + i, _mm256_div_ps (_mm256_set1_ps (1.0f), _mm256_loadu_ps (x + i)));

    if (i < n)
        _mm_storeu_ps (x + i, _mm_div_ps (_mm_set1_ps (1.0f), _mm_loadu_ps (x + i)));
}

// (0, lane 0) of each 128-bit half.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE __m256d shiftedUp (__m256d v) noexcept
{
    return _mm256_castsi256_pd (_mm256_slli_si256 (_mm256_castpd_si256 (v), 8));
}

struct BandWeights
{
    __m256d band[3];
};

// results[i] = max (lowest, the weighted quotient of sample i) for i < n, n
// a multiple of 4.
SOLVAR_AVX2 SOLVAR_ALWAYS_INLINE void boundedQuotientsOf (const std::array<double, 3>* bandLevels, const double* levelSums,
                                                         const BandWeights& w, __m256d lowest, double* results, size_t n) noexcept
{
    for (size_t i = 0; i < n; i += 4)
        _mm256_storeu_pd (results + i, _mm256_max_pd (weightedQuotients (bandLevels, levelSums, i, w.band[0], w.band[1], w.band[2]),
                                                      lowest));
}

// The channels over the chunk, per channel the same steps as
// frequency_ratio::smoothAndInvert, in three passes: what the one-pole takes
// in, which needs no state; the one-pole, the channels side by side so that
// their chains overlap; the inverses. The one-pole's loop then holds little
// besides its chains, and more of its steps are in flight at once.
template <size_t numChannels>
SOLVAR_AVX2 void smoothAndInvert (const ChunkLevels& levels, const Inputs& in, const double* poles, const double* firstTargets,
                                  const Carried& carried, const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
    // Whole fours here; the rest as the pairs run it.
    const auto whole = n & ~(size_t) 3;
    // Local copies, which the stores through the float pointers leave alone.
    const auto bandLevels = levels.bandLevels;
    const auto levelSums = levels.levelSums;
    const auto inverses = inverseRatios;
    const auto weightsOf = [&] (size_t ch, __m256d scale) SOLVAR_AVX2
    {
        const auto& w = in.weights[ch];
        return BandWeights { { _mm256_mul_pd (all (w[0]), scale), _mm256_mul_pd (all (w[1]), scale),
                               _mm256_mul_pd (all (w[2]), scale) } };
    };

    __m128d states[numChannels];

    for (size_t ch = 0; ch < numChannels; ++ch)
        states[ch] = _mm_set1_pd (carried.ratioState[ch]);

    std::array<std::array<double, maxChunkSize>, numChannels> inputs;

    if (poles == nullptr)
    {
        // u = max (1, q) * b as max (b, q * b), b folded into the weights.
        const auto b = all (carried.smoother.b);
        const auto pole = all (-carried.smoother.a);
        const auto gainOfPair = _mm_unpacklo_pd (_mm256_castpd256_pd128 (pole),
                                                 _mm_mul_pd (_mm256_castpd256_pd128 (pole), _mm256_castpd256_pd128 (pole)));
        const auto gain = _mm256_set_m128d (gainOfPair, gainOfPair);

        for (size_t ch = 0; ch < numChannels; ++ch)
            boundedQuotientsOf (bandLevels[ch], levelSums[ch], weightsOf (ch, b), b, inputs[ch].data(), whole);

        for (size_t i = 0; i < whole; i += 4)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto u = _mm256_loadu_pd (inputs[ch].data() + i);
                const auto step = _mm256_add_pd (u, _mm256_mul_pd (pole, shiftedUp (u)));
                _mm_storeu_ps (inverses[ch] + i, _mm256_cvtpd_ps (pairsFrom ({ step, gain }, states[ch])));
            }
        }
    }
    else
    {
        // The targets max (1, q); the first channel's came with the band frequencies.
        const auto one = all (1.0);
        const double* targets[] = { firstTargets, inputs[numChannels - 1].data() };

        if constexpr (numChannels == 2)
            boundedQuotientsOf (bandLevels[1], levelSums[1], weightsOf (1, one), one, inputs[1].data(), whole);

        for (size_t i = 0; i < whole; i += 4)
        {
            const auto pole = _mm256_loadu_pd (poles + i);
            const auto b = _mm256_sub_pd (one, pole);
            const auto secondPole = _mm256_unpackhi_pd (pole, pole);
            const auto gain = _mm256_mul_pd (pole, _mm256_unpacklo_pd (one, pole));

            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                const auto u = _mm256_mul_pd (_mm256_loadu_pd (targets[ch] + i), b);
                const auto step = _mm256_add_pd (u, _mm256_mul_pd (secondPole, shiftedUp (u)));
                _mm_storeu_ps (inverses[ch] + i, _mm256_cvtpd_ps (pairsFrom ({ step, gain }, states[ch])));
            }
        }
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        invertInPlace (inverses[ch], whole);
        carried.ratioState[ch] = _mm_cvtsd_f64 (states[ch]);
        frequency_ratio::smoothAndInvert (levels.bandLevels[ch] + whole, levels.levelSums[ch] + whole, in.weights[ch],
                                          poles == nullptr ? nullptr : poles + whole, carried.smoother, carried.ratioState[ch],
                                          inverseRatios[ch] + whole, n - whole);
    }
}
} // namespace avx2
#endif

template <bool linked, bool fourLanes>
SOLVAR_ALWAYS_INLINE void processChunkIn (const Inputs& in, const ChunkLevels& levels, const Carried& carried,
                                          const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
    if (n == 0)
        return;

    constexpr size_t numChannels = linked ? 1 : 2;
    std::array<double, maxChunkSize> frequencies, poles, firstTargets;
    const double* polesOfSamples = nullptr;

    if (in.followsBands)
    {
        if constexpr (fourLanes)
            avx2::bandFrequenciesOf (levels, in, frequencies.data(), firstTargets.data(), n);
        else
            bandFrequenciesOf (levels, in, frequencies.data(), n);

        bool moved;

        if constexpr (fourLanes)
            moved = avx2::smoothFrequencies (carried.speedSmoother, in.smoothsSpeed, carried.tunedFrequency, frequencies.data(), n);
        else
            moved = smoothFrequencies (carried.speedSmoother, in.smoothsSpeed, carried.tunedFrequency, frequencies.data(), n);

        if (moved)
        {
            // Within 3.5e-16 of the exact pole relative to it, so b = 1 - pole
            // keeps its relative error below 3.5e-16 / b: 3.2e-11 at 0.68 Hz and
            // 384 kHz.
            fast_math::expNearZero (frequencies.data(), carried.frequencyToExponent, poles.data(), n);
            polesOfSamples = poles.data();
        }
    }

    if constexpr (fourLanes)
        avx2::smoothAndInvert<numChannels> (levels, in, polesOfSamples, firstTargets.data(), carried, inverseRatios, n);

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        if constexpr (! fourLanes)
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

// The baseline stays a function of its own, compiled as it was before the
// dispatch. Carried goes on by reference: it only holds references.
template <bool linked>
[[gnu::noinline]] void processChunkBaseline (const Inputs& in, const ChunkLevels& levels, const Carried& carried,
                                             const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
    processChunkIn<linked, false> (in, levels, carried, inverseRatios, n);
}

#if SOLVAR_HAS_AVX2_PATHS
template <bool linked>
SOLVAR_AVX2_FLATTENED void processChunkAvx2 (const Inputs& in, const ChunkLevels& levels, const Carried& carried,
                                             const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
    processChunkIn<linked, true> (in, levels, carried, inverseRatios, n);
}
#endif
} // namespace

template <bool linked>
void processChunk (const Inputs& in, const ChunkLevels& levels, Carried carried,
                   const std::array<float*, 2>& inverseRatios, size_t n) noexcept
{
   #if SOLVAR_HAS_AVX2_PATHS
    if (cpu_dispatch::hasAvx2())
        return processChunkAvx2<linked> (in, levels, carried, inverseRatios, n);
   #endif

    processChunkBaseline<linked> (in, levels, carried, inverseRatios, n);
}

template void processChunk<true> (const Inputs&, const ChunkLevels&, Carried, const std::array<float*, 2>&, size_t) noexcept;
template void processChunk<false> (const Inputs&, const ChunkLevels&, Carried, const std::array<float*, 2>&, size_t) noexcept;
} // namespace frequency_ratio
