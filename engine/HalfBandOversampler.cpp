#include "engine/HalfBandOversampler.h"
#include "engine/CpuDispatch.h"

// The stage loops are written once for a lane count: four lanes (SSE2) in
// the baseline version, eight (AVX2) in the other, scalar for the last few
// outputs. Every output is the same sequence of single operations whichever
// lane computes it (no fused multiply-add is enabled), so both versions give
// the same samples.

void HalfBandFilter::design (float width, float stopDb, size_t numChannels, size_t maxInput)
{
    const auto fir = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (width, stopDb);
    const auto* taps = fir->getRawCoefficients();
    const auto n = fir->getFilterOrder() + 1;
    half = n / 2;

    // A half-band design has N = 4k + 3 taps: the centre then meets a
    // stored input, as the framework's indexing assumes.
    jassert (n % 4 == 3);

    pairTaps.clear();
    for (size_t k = 0; k < half; k += 2)
        pairTaps.insert (pairTaps.end(), maxLanes, taps[k]);

    numPairTaps = pairTaps.size() / maxLanes;
    std::fill (std::begin (centreTap), std::end (centreTap), taps[half]);
    history = (n - 1) / 2;
    centreDelay = (n - 2 - half) / 2;
    lineLength = history + maxInput;
    lines.assign (numChannels * lineLength, 0.0f);
}

// The eight-lane helpers take and return 256-bit values. Being always
// inlined into the AVX2 versions, they are never called with the baseline's
// conventions for passing them, which is all the compiler warns about.
#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
template <int numLanes>
struct LaneType
{
    typedef float Type __attribute__ ((vector_size (numLanes * sizeof (float))));
};

template <>
struct LaneType<1>
{
    using Type = float;
};

// Loads, stores and the shuffles the stages need, for a lane count.
template <int numLanes>
struct Lanes
{
    using V = typename LaneType<numLanes>::Type;

    static SOLVAR_ALWAYS_INLINE V load (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static SOLVAR_ALWAYS_INLINE void store (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    // p[2k] = a[k], p[2k + 1] = b[k]
    static SOLVAR_ALWAYS_INLINE void storeInterleaved (float* p, V a, V b) noexcept
    {
        if constexpr (numLanes == 1)
        {
            p[0] = a;
            p[1] = b;
        }
        else if constexpr (numLanes == 4)
        {
            store (p, __builtin_shufflevector (a, b, 0, 4, 1, 5));
            store (p + 4, __builtin_shufflevector (a, b, 2, 6, 3, 7));
        }
        else
        {
            static_assert (numLanes == 8);
            store (p, __builtin_shufflevector (a, b, 0, 8, 1, 9, 2, 10, 3, 11));
            store (p + 8, __builtin_shufflevector (a, b, 4, 12, 5, 13, 6, 14, 7, 15));
        }
    }

    // even[k] = p[2k], odd[k] = p[2k + 1]
    static SOLVAR_ALWAYS_INLINE void storeDeinterleaved (float* even, float* odd, const float* p) noexcept
    {
        if constexpr (numLanes == 1)
        {
            *even = p[0];
            *odd = p[1];
        }
        else if constexpr (numLanes == 4)
        {
            const auto x = load (p), y = load (p + 4);
            store (even, __builtin_shufflevector (x, y, 0, 2, 4, 6));
            store (odd, __builtin_shufflevector (x, y, 1, 3, 5, 7));
        }
        else
        {
            static_assert (numLanes == 8);
            const auto x = load (p), y = load (p + 8);
            store (even, __builtin_shufflevector (x, y, 0, 2, 4, 6, 8, 10, 12, 14));
            store (odd, __builtin_shufflevector (x, y, 1, 3, 5, 7, 9, 11, 13, 15));
        }
    }
};

// Outputs i .. n - 1 in groups of numGroups * numLanes, summed as the
// framework sums them, each group of numLanes handed to finish (first
// output, sums). Several groups at once keep independent additions in
// flight. Returns the first output not done.
template <int numLanes, int numGroups, typename Finish>
SOLVAR_ALWAYS_INLINE size_t convolveGroups (const HalfBandFilter& filter, const float* e, size_t i, size_t n, Finish& finish) noexcept
{
    using L = Lanes<numLanes>;
    constexpr size_t lanes = numLanes, groups = numGroups;
    const auto* taps = filter.pairTaps.data();
    const auto numTaps = filter.numPairTaps;
    const auto history = filter.history;

    for (; i + lanes * groups <= n; i += lanes * groups)
    {
        typename L::V sums[groups];

        for (size_t g = 0; g < groups; ++g)
            sums[g] = typename L::V {};

        for (size_t m = 0; m < numTaps; ++m)
        {
            const auto tap = L::load (taps + m * HalfBandFilter::maxLanes);

            for (size_t g = 0; g < groups; ++g)
            {
                const auto* x = e + i + g * lanes;
                sums[g] = sums[g] + (L::load (x + m) + L::load (x + history - m)) * tap;
            }
        }

        for (size_t g = 0; g < groups; ++g)
            finish (i + g * lanes, sums[g]);
    }

    return i;
}

// Every output 0 .. n - 1: wide groups first, narrower ones for the rest.
template <int numLanes, typename Finish>
SOLVAR_ALWAYS_INLINE void convolve (const HalfBandFilter& filter, const float* e, size_t n, Finish&& finish) noexcept
{
    auto i = convolveGroups<numLanes, 4> (filter, e, 0, n, finish);
    i = convolveGroups<numLanes, 1> (filter, e, i, n, finish);

    if constexpr (numLanes > 4)
        i = convolveGroups<4, 1> (filter, e, i, n, finish);

    convolveGroups<1, 1> (filter, e, i, n, finish);
}

template <typename V>
constexpr int lanesOf = (int) (sizeof (V) / sizeof (float));

template <int numLanes>
SOLVAR_ALWAYS_INLINE void upsample (HalfBandFilter& filter, const juce::dsp::AudioBlock<const float>& input,
                                    juce::AudioBuffer<float>& buffer, size_t numSamples) noexcept
{
    for (size_t ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const auto* samples = input.getChannelPointer (ch);
        auto* out = buffer.getWritePointer ((int) ch);
        auto* line = filter.line (ch);
        auto* inputs = line + filter.history;

        for (size_t i = 0; i < numSamples; ++i)
            inputs[i] = 2 * samples[i];

        // The odd outputs are the centre tap's products alone.
        const auto* centre = inputs - filter.centreDelay;
        const auto* centreTap = filter.centreTap;

        convolve<numLanes> (filter, line, numSamples, [&] (size_t first, auto sums)
        {
            using L = Lanes<lanesOf<decltype (sums)>>;
            L::storeInterleaved (out + 2 * first, sums, L::load (centre + first) * L::load (centreTap));
        });

        filter.keepHistory (ch, numSamples);
    }
}

template <int numLanes>
SOLVAR_ALWAYS_INLINE void downsample (HalfBandFilter& filter, HalfBandFirStage::OddLines& odd,
                                      const juce::AudioBuffer<float>& buffer, juce::dsp::AudioBlock<float>& output,
                                      size_t numSamples) noexcept
{
    for (size_t ch = 0; ch < output.getNumChannels(); ++ch)
    {
        const auto* in = buffer.getReadPointer ((int) ch);
        auto* samples = output.getChannelPointer (ch);
        auto* line = filter.line (ch);
        auto* evenInputs = line + filter.history;
        auto* oddLine = odd.line (ch);
        auto* oddInputs = oddLine + odd.length;

        size_t i = 0;
        for (; i + numLanes <= numSamples; i += numLanes)
            Lanes<numLanes>::storeDeinterleaved (evenInputs + i, oddInputs + i, in + 2 * i);
        for (; i < numSamples; ++i)
            Lanes<1>::storeDeinterleaved (evenInputs + i, oddInputs + i, in + 2 * i);

        // The odd phase meets the centre tap odd.length samples later.
        const auto* centreTap = filter.centreTap;

        convolve<numLanes> (filter, line, numSamples, [&] (size_t first, auto sums)
        {
            using L = Lanes<lanesOf<decltype (sums)>>;
            L::store (samples + first, sums + L::load (oddLine + first) * L::load (centreTap));
        });

        filter.keepHistory (ch, numSamples);
        std::memmove (oddLine, oddLine + numSamples, odd.length * sizeof (float));
    }
}

SOLVAR_FLATTENED void upsampleBaseline (HalfBandFilter& filter, const juce::dsp::AudioBlock<const float>& input,
                                        juce::AudioBuffer<float>& buffer, size_t numSamples) noexcept
{
    upsample<4> (filter, input, buffer, numSamples);
}

SOLVAR_AVX2_FLATTENED void upsampleAvx2 (HalfBandFilter& filter, const juce::dsp::AudioBlock<const float>& input,
                                         juce::AudioBuffer<float>& buffer, size_t numSamples) noexcept
{
    upsample<8> (filter, input, buffer, numSamples);
}

SOLVAR_FLATTENED void downsampleBaseline (HalfBandFilter& filter, HalfBandFirStage::OddLines& odd,
                                          const juce::AudioBuffer<float>& buffer, juce::dsp::AudioBlock<float>& output,
                                          size_t numSamples) noexcept
{
    downsample<4> (filter, odd, buffer, output, numSamples);
}

SOLVAR_AVX2_FLATTENED void downsampleAvx2 (HalfBandFilter& filter, HalfBandFirStage::OddLines& odd,
                                           const juce::AudioBuffer<float>& buffer, juce::dsp::AudioBlock<float>& output,
                                           size_t numSamples) noexcept
{
    downsample<8> (filter, odd, buffer, output, numSamples);
}
} // namespace

#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

void HalfBandFirStage::prepare (float widthUp, float stopUp, float widthDown, float stopDown, size_t numChannels, size_t maxInput)
{
    up.design (widthUp, stopUp, numChannels, maxInput);
    down.design (widthDown, stopDown, numChannels, maxInput);
    capacity = maxInput;
    odd.length = down.half / 2 + 1;
    odd.lineLength = odd.length + maxInput;
    odd.values.assign (numChannels * odd.lineLength, 0.0f);
    buffer.setSize ((int) numChannels, (int) (maxInput * 2), false, true, true);
    reset();
}

void HalfBandFirStage::reset() noexcept
{
    up.clear();
    down.clear();
    std::fill (odd.values.begin(), odd.values.end(), 0.0f);
    buffer.clear();
}

void HalfBandFirStage::processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    // More than prepared would run past the lines: the excess is left alone.
    jassert (input.getNumSamples() <= capacity);
    const auto numSamples = std::min (input.getNumSamples(), capacity);

    if (cpu_dispatch::hasAvx2())
        upsampleAvx2 (up, input, buffer, numSamples);
    else
        upsampleBaseline (up, input, buffer, numSamples);
}

void HalfBandFirStage::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    jassert (output.getNumSamples() <= capacity);
    const auto numSamples = std::min (output.getNumSamples(), capacity);

    if (cpu_dispatch::hasAvx2())
        downsampleAvx2 (down, odd, buffer, output, numSamples);
    else
        downsampleBaseline (down, odd, buffer, output, numSamples);
}
