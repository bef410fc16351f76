#pragma once

#include "engine/DspHelpers.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <emmintrin.h>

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

// The one-pole coefficients of both channels' stages, per block.
struct Coefficients
{
    std::array<OnePoleCoefficients, 2> preLowpass, shaperFeedback, shaperHighpass;
};

// The pre-stage ahead of mid/side and the detector: shelf up, saturate,
// remove the offset and everything below a few hertz, shelf down.
inline double preStage (double x, const HyggeVoice& voice, ShelfFilter& inShelf, ShelfFilter& outShelf,
                        const OnePoleCoefficients& preLowpass, double& preLowpassState) noexcept
{
    const auto s = inShelf.process (x);
    const auto y = preShape (s, voice);
    const auto lowpassed = preLowpass.step (y, preLowpassState);
    return outShelf.process (y - lowpassed);
}

inline double preStage (size_t ch, double x, std::array<ShelfFilter, 2>& inShelf, std::array<ShelfFilter, 2>& outShelf,
                        const Coefficients& c, std::array<double, 2>& preLowpassState) noexcept
{
    return preStage (x, hyggeVoices[ch], inShelf[ch], outShelf[ch], c.preLowpass[ch], preLowpassState[ch]);
}

// preShape over s[0] to s[n - 1] in place, four samples to a vector. The
// saturation carries nothing from sample to sample, so its long chain (the
// divisions) overlaps from sample to sample; the one-poles around it run in
// loops of their own. Per sample these are preShape's operations in its
// order, so they give the same bits (a vector extension: four lanes in one
// AVX register, two SSE2 operations each in the baseline).
inline void preShapeRun (double* s, size_t n, const HyggeVoice& voice) noexcept
{
    typedef double Doubles __attribute__ ((vector_size (32)));
    typedef long long Bits __attribute__ ((vector_size (32)));

    constexpr auto noSign = std::numeric_limits<long long>::max();
    const Bits magnitude { noSign, noSign, noSign, noSign };
    const Doubles zero {};
    const auto step = zero + (double) 1.0e-5f, half = zero + 0.5, one = zero + 1.0, minusOne = zero - 1.0,
               drive = zero + (double) voice.drive, inputGain = zero + (double) voice.inputGain,
               third = zero + (double) 0.3333333134651184, oneAndHalf = zero + 1.5, outputGain = zero + voice.outputGain;
    size_t i = 0;

    for (; i + 4 <= n; i += 4)
    {
        Doubles v;
        std::memcpy (&v, s + i, sizeof (v));
        const auto stepped = v + step;
        const auto folded = stepped / (half * (Doubles) ((Bits) stepped & magnitude) + one)
                            - v / (half * (Doubles) ((Bits) v & magnitude) + one);
        const auto u = (folded * drive + v) * inputGain;
        const auto c = u < minusOne ? minusOne : u < one ? u : one;
        const auto y = (one - c * c * third) * c * oneAndHalf * outputGain;
        std::memcpy (s + i, &y, sizeof (y));
    }

    for (; i < n; ++i)
        s[i] = preShape (s[i], voice);
}

// One channel's pre-stage over in[begin] to in[end - 1] into out: the first
// sample always, each later one while keepGoing() holds; returns the index
// it stopped at. Each one-pole's state stays in a register through its loop.
template <typename KeepGoing>
size_t preStageRun (size_t ch, const float* in, double* out, size_t begin, size_t end, KeepGoing&& keepGoing,
                    std::array<ShelfFilter, 2>& inShelf, std::array<ShelfFilter, 2>& outShelf, const Coefficients& c,
                    std::array<double, 2>& preLowpassState) noexcept
{
    auto inFilter = inShelf[ch];
    auto i = begin;

    do
        out[i] = inFilter.process ((double) in[i]);
    while (++i < end && keepGoing());

    const auto runEnd = i;
    inShelf[ch].lowState = inFilter.lowState;
    preShapeRun (out + begin, runEnd - begin, hyggeVoices[ch]);

    auto outFilter = outShelf[ch];
    auto lowpassState = preLowpassState[ch];
    const auto lowpass = c.preLowpass[ch];

    for (i = begin; i < runEnd; ++i)
    {
        const auto y = out[i];
        out[i] = outFilter.process (y - lowpass.step (y, lowpassState));
    }

    outShelf[ch].lowState = outFilter.lowState;
    preLowpassState[ch] = lowpassState;
    return runEnd;
}

// One channel's waveshaper on the audio path, with its feedback one-pole and
// high-pass, for a run of samples: the states stay in the object (a local of
// the loop, so in registers) and go back with store.
//
// The formula, y = atan (((q F1 - O) + x) / 4) G and q' = y b - a q, is
// rearranged to shorten the chain from q to q', which every sample waits on:
// - the argument is q (F1 / 4) + (x / 4 - O / 4), x / 4 - O / 4 off the chain;
// - in the unfolded range atan (u) = u P (u^2), and q' takes P (u (G b)),
//   u (G b) made beside the polynomial; y = P (u G) is off the chain too.
//   Beyond that range the atan is taken whole and times G b and G.
// The association differs from the formula's, so each sample rounds a few
// ulps apart; the feedback one-pole sums those differences, which stay
// within 1e-12 of the formula's outputs and states (seen below 1e-14; about
// -240 dB of full scale). The test holds the bound from 44.1 to 384 kHz.
// Non-finite and huge input take the same paths as in the formula: the
// atan's fold keeps the states finite, NaN stays NaN.
//
// The high-pass has the feedback one-pole's coefficients and starts from its
// state, so on the same input it holds the same value; while both agree
// bit for bit at the start of a run, it is taken from the feedback state.
class Waveshaper
{
public:
    // 1 / atan (0.25) makes an input of 1 with no feedback come out as 1.
    static constexpr double gain = 4.08198815046;

    Waveshaper (size_t ch, const Coefficients& c, const std::array<double, 2>& feedbackStates,
                const std::array<double, 2>& highpassStates) noexcept
        : feedback (c.shaperFeedback[ch]), highpass (c.shaperHighpass[ch]), gainTimesB (gain * feedback.b),
          feedbackQuarter (hyggeVoices[ch].feedback * 0.25), offsetQuarter (hyggeVoices[ch].offset * 0.25),
          feedbackState (feedbackStates[ch]), highpassState (highpassStates[ch]),
          highpassIsFeedback (sameBits (feedback.b, highpass.b) && sameBits (feedback.a, highpass.a)
                              && sameBits (feedbackState, highpassState))
    {
    }

    // atan (u) as series * factor: the polynomial and u in the unfolded
    // range, the whole atan and 1 beyond it.
    struct AtanParts
    {
        double series, factor;
    };

    static AtanParts atanParts (double u) noexcept
    {
        if (std::abs (u) <= fast_math::atanForAudioUnfolded)
            return { fast_math::atanForAudioSeries (u), u };

        return { fast_math::atanForAudio (u), 1.0 };
    }

    double process (double x) noexcept
    {
        const auto u = feedbackState * feedbackQuarter + (x * 0.25 - offsetQuarter);
        const auto [series, factor] = atanParts (u);
        const auto y = series * (factor * gain);
        feedbackState = series * (factor * gainTimesB) - feedback.a * feedbackState;
        const auto h = highpassIsFeedback ? feedbackState : highpass.step (y, highpassState);
        return y - h;
    }

    bool takesHighpassFromFeedback() const noexcept { return highpassIsFeedback; }

    void store (size_t ch, std::array<double, 2>& feedbackStates, std::array<double, 2>& highpassStates) const noexcept
    {
        feedbackStates[ch] = feedbackState;
        highpassStates[ch] = highpassIsFeedback ? feedbackState : highpassState;
    }

private:
    static bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    const OnePoleCoefficients feedback, highpass;
    const double gainTimesB, feedbackQuarter, offsetQuarter;
    double feedbackState, highpassState;
    const bool highpassIsFeedback;
};

// Both channels' waveshapers side by side in SSE2 lanes (lane = channel), for
// runs on which both are on and each high-pass is taken from its feedback
// state (see Waveshaper). Per lane these are Waveshaper's operations in the
// same order, so they give the same bits. Both arguments nearly always lie in
// the atan's unfolded range, where its polynomial runs in the lanes; if one
// does not, each lane takes the scalar form's parts of the atan.
class WaveshaperPair
{
public:
    WaveshaperPair (const Coefficients& c, const std::array<double, 2>& feedbackStates) noexcept
        : gainTimesB (pair (Waveshaper::gain * c.shaperFeedback[0].b, Waveshaper::gain * c.shaperFeedback[1].b)),
          a (pair (c.shaperFeedback[0].a, c.shaperFeedback[1].a)),
          feedbackQuarter (pair (hyggeVoices[0].feedback * 0.25, hyggeVoices[1].feedback * 0.25)),
          offsetQuarter (pair (hyggeVoices[0].offset * 0.25, hyggeVoices[1].offset * 0.25)),
          state (_mm_loadu_pd (feedbackStates.data()))
    {
    }

    static bool fits (const Coefficients& c, const std::array<double, 2>& feedbackStates,
                      const std::array<double, 2>& highpassStates) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
            if (! Waveshaper (ch, c, feedbackStates, highpassStates).takesHighpassFromFeedback())
                return false;

        return true;
    }

    void process (double& x1, double& x2) noexcept
    {
        static constexpr fast_math::LaneConstant quarter { 0.25 }, signBit { -0.0 },
            unfolded { fast_math::atanForAudioUnfolded }, gain { Waveshaper::gain };
        const auto x = _mm_set_pd (x2, x1);
        const auto u = _mm_add_pd (_mm_mul_pd (state, feedbackQuarter), _mm_sub_pd (_mm_mul_pd (x, quarter), offsetQuarter));
        __m128d series, factor;

        if (_mm_movemask_pd (_mm_cmple_pd (_mm_andnot_pd (signBit, u), unfolded)) == 3)
        {
            series = fast_math::atanForAudioSeries (u);
            factor = u;
        }
        else
        {
            const auto first = Waveshaper::atanParts (_mm_cvtsd_f64 (u));
            const auto second = Waveshaper::atanParts (_mm_cvtsd_f64 (_mm_unpackhi_pd (u, u)));
            series = pair (first.series, second.series);
            factor = pair (first.factor, second.factor);
        }

        const auto y = _mm_mul_pd (series, _mm_mul_pd (factor, gain));
        state = _mm_sub_pd (_mm_mul_pd (series, _mm_mul_pd (factor, gainTimesB)), _mm_mul_pd (a, state));
        const auto out = _mm_sub_pd (y, state);
        x1 = _mm_cvtsd_f64 (out);
        x2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
    }

    // Both states go back, each high-pass state being its feedback state.
    void store (std::array<double, 2>& feedbackStates, std::array<double, 2>& highpassStates) const noexcept
    {
        _mm_storeu_pd (feedbackStates.data(), state);
        _mm_storeu_pd (highpassStates.data(), state);
    }

private:
    static __m128d pair (double first, double second) noexcept { return _mm_set_pd (second, first); }

    const __m128d gainTimesB, a, feedbackQuarter, offsetQuarter;
    __m128d state;
};
} // namespace hygge

// Both channels' pre-stages side by side in SSE2 lanes (lane = channel), for
// the samples on which both are on: the one-poles in lanes, the saturation
// over each channel's run. The states stay in the scalar filters between
// runs, so either form may run the next sample.
//
// Each one-pole steps two samples at a time, both from the state before the
// pair: y[n] = b x[n] - a y[n-1], y[n+1] = (b x[n+1] - ab x[n]) + a^2 y[n-1],
// so its carried chain is one multiply and add per two samples. That is the
// same filter with other roundings: a few ulps of the largest input per
// pair, which the pole's decay adds up to at most 1 / (1 - a^2) times. At
// the slowest pole (3.5 Hz at 384 kHz, 1 / (1 - a^2) < 9000) the outputs
// stay within 1e-11 of the one-sample step's, relative to the run's largest
// input (held by a test); far below what can be heard or measured.
namespace hygge
{
class PreStageLanes
{
public:
    PreStageLanes (const Coefficients& c, const std::array<ShelfFilter, 2>& inShelf,
                   const std::array<ShelfFilter, 2>& outShelf) noexcept
        : inShelfLanes (inShelf), outShelfLanes (outShelf),
          lowpass (pair (c.preLowpass[0].b, c.preLowpass[1].b), pair (c.preLowpass[0].a, c.preLowpass[1].a))
    {
    }

    // Both channels' pre-stages over in1/in2[begin] to [end - 1] into out1
    // and out2: the first sample always, each later one while keepGoing()
    // holds; returns the index it stopped at. Each loop keeps its states in
    // registers from sample to sample.
    template <typename KeepGoing>
    size_t processRun (const float* in1, const float* in2, double* out1, double* out2, size_t begin, size_t end,
                       KeepGoing&& keepGoing, std::array<ShelfFilter, 2>& inShelf, std::array<ShelfFilter, 2>& outShelf,
                       std::array<double, 2>& preLowpassState) const noexcept
    {
        const auto load = [in1, in2] (size_t k)
        {
            return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in1 + k), _mm_load_ss (in2 + k)));
        };
        const auto store = [out1, out2] (size_t k, __m128d v)
        {
            _mm_storel_pd (out1 + k, v);
            _mm_storeh_pd (out2 + k, v);
        };

        // keepGoing is asked before every sample after the first; a run that
        // stops after the first of a pair ends on its one-sample step.
        auto inState = _mm_set_pd (inShelf[1].lowState, inShelf[0].lowState);
        auto i = begin;

        do
        {
            const auto x0 = load (i);

            if (++i < end && keepGoing())
            {
                __m128d shelved0, shelved1;
                inShelfLanes.processTwo (x0, load (i), inState, shelved0, shelved1);
                store (i - 1, shelved0);
                store (i, shelved1);
            }
            else
            {
                store (i - 1, inShelfLanes.process (x0, inState));
                break;
            }
        }
        while (++i < end && keepGoing());

        const auto runEnd = i;
        _mm_storel_pd (&inShelf[0].lowState, inState);
        _mm_storeh_pd (&inShelf[1].lowState, inState);

        preShapeRun (out1 + begin, runEnd - begin, hyggeVoices[0]);
        preShapeRun (out2 + begin, runEnd - begin, hyggeVoices[1]);

        const auto loadShaped = [out1, out2] (size_t k) { return _mm_loadh_pd (_mm_load_sd (out1 + k), out2 + k); };
        auto lowpassState = _mm_loadu_pd (preLowpassState.data());
        auto outState = _mm_set_pd (outShelf[1].lowState, outShelf[0].lowState);

        for (i = begin; i + 2 <= runEnd; i += 2)
        {
            const auto y0 = loadShaped (i), y1 = loadShaped (i + 1);
            __m128d lowpassed0, lowpassed1, leaving0, leaving1;
            lowpass.stepTwo (y0, y1, lowpassState, lowpassed0, lowpassed1);
            outShelfLanes.processTwo (_mm_sub_pd (y0, lowpassed0), _mm_sub_pd (y1, lowpassed1), outState, leaving0,
                                      leaving1);
            store (i, leaving0);
            store (i + 1, leaving1);
        }

        if (i < runEnd)
        {
            const auto y = loadShaped (i);
            store (i, outShelfLanes.process (_mm_sub_pd (y, lowpass.step (y, lowpassState)), outState));
        }

        _mm_storeu_pd (preLowpassState.data(), lowpassState);
        _mm_storel_pd (&outShelf[0].lowState, outState);
        _mm_storeh_pd (&outShelf[1].lowState, outState);
        return runEnd;
    }

private:
    static __m128d pair (double first, double second) noexcept { return _mm_set_pd (second, first); }

    // y = b x - a y, one sample or two per step.
    struct OnePole
    {
        __m128d b, a, ab, aa;

        OnePole (__m128d bs, __m128d as) noexcept
            : b (bs), a (as), ab (_mm_mul_pd (as, bs)), aa (_mm_mul_pd (as, as)) {}

        __m128d step (__m128d x, __m128d& state) const noexcept
        {
            state = _mm_sub_pd (_mm_mul_pd (x, b), _mm_mul_pd (a, state));
            return state;
        }

        void stepTwo (__m128d x0, __m128d x1, __m128d& state, __m128d& y0, __m128d& y1) const noexcept
        {
            y0 = _mm_sub_pd (_mm_mul_pd (x0, b), _mm_mul_pd (a, state));
            y1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (x1, b), _mm_mul_pd (x0, ab)), _mm_mul_pd (aa, state));
            state = y1;
        }
    };

    struct Shelf
    {
        OnePole low;
        __m128d highGain, lowGain;

        explicit Shelf (const std::array<ShelfFilter, 2>& f) noexcept
            : low (pair (f[0].b, f[1].b), pair (f[0].a, f[1].a)),
              highGain (pair ((double) f[0].highGain, (double) f[1].highGain)), lowGain (pair (f[0].lowGain, f[1].lowGain)) {}

        __m128d mix (__m128d x, __m128d lowpassed) const noexcept
        {
            return _mm_add_pd (_mm_mul_pd (_mm_sub_pd (x, lowpassed), highGain), _mm_mul_pd (lowpassed, lowGain));
        }

        __m128d process (__m128d x, __m128d& lowState) const noexcept { return mix (x, low.step (x, lowState)); }

        void processTwo (__m128d x0, __m128d x1, __m128d& lowState, __m128d& y0, __m128d& y1) const noexcept
        {
            __m128d lowpassed0, lowpassed1;
            low.stepTwo (x0, x1, lowState, lowpassed0, lowpassed1);
            y0 = mix (x0, lowpassed0);
            y1 = mix (x1, lowpassed1);
        }
    };

    const Shelf inShelfLanes, outShelfLanes;
    const OnePole lowpass;
};
} // namespace hygge
