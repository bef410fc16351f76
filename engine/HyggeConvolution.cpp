#include "HyggeConvolution.h"

#include "engine/HyggeLanes.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace hygge_lanes;

namespace
{
// The head's taps in vectors: read where they are in four lanes (too many
// to keep in registers), kept in registers in eight.
template <class Lanes>
struct HeadTaps
{
    explicit HeadTaps (const float* reversedHead) noexcept : reversed (reversedHead) {}
    SOLVAR_ALWAYS_INLINE __m128 at (int k) const noexcept { return FourLanes::load (reversed + k); }

    const float* reversed;
};

template <>
struct HeadTaps<EightLanes>
{
    explicit SOLVAR_ALWAYS_INLINE HeadTaps (const float* reversedHead) noexcept
    {
        for (int v = 0; v < HyggeConvolution::headLength / 8; ++v)
            taps[v] = EightLanes::load (reversedHead + 8 * v);
    }

    SOLVAR_ALWAYS_INLINE __m256 at (int k) const noexcept { return taps[k / 8]; }

    __m256 taps[HyggeConvolution::headLength / 8];
};

// The head's dot products with the last headLength inputs of a channel,
// oldest first, in four lanes: lane j sums the taps k with k % 8 == j and
// k % 8 == j + 4 (eight lanes, then the halves added; or two vectors of four).
template <class Lanes>
SOLVAR_ALWAYS_INLINE void headLanes (const HeadTaps<Lanes>& head, const float* left, const float* right,
                                     __m128& lanesL, __m128& lanesR) noexcept
{
    constexpr int width = Lanes::width;
    constexpr size_t perEight = 8 / width;
    typename Lanes::Vector l[perEight], r[perEight];

    for (size_t q = 0; q < perEight; ++q)
    {
        const auto h = head.at ((int) q * width);
        l[q] = h * Lanes::loadUnaligned (left + q * width);
        r[q] = h * Lanes::loadUnaligned (right + q * width);
    }

    for (int k = 8; k < HyggeConvolution::headLength; k += 8)
    {
        for (size_t q = 0; q < perEight; ++q)
        {
            const auto offset = k + (int) q * width;
            const auto h = head.at (offset);
            l[q] = l[q] + h * Lanes::loadUnaligned (left + offset);
            r[q] = r[q] + h * Lanes::loadUnaligned (right + offset);
        }
    }

    if constexpr (width == 4)
    {
        lanesL = l[0] + l[1];
        lanesR = r[0] + r[1];
    }
    else
    {
        lanesL = lowHalf (l[0]) + highHalf (l[0]);
        lanesR = lowHalf (r[0]) + highHalf (r[0]);
    }
}

// The head's output for both channels: the lanes summed as (0 + 2) + (1 + 3).
template <class Lanes>
SOLVAR_ALWAYS_INLINE void headProducts (const HeadTaps<Lanes>& head, const float* left, const float* right,
                                        float& leftOut, float& rightOut) noexcept
{
    __m128 lanesL, lanesR;
    headLanes (head, left, right, lanesL, lanesR);

    // Both horizontal sums at once: lanes l0 r0 l1 r1 + l2 r2 l3 r3, then halves.
    const auto pairs = _mm_add_ps (_mm_unpacklo_ps (lanesL, lanesR), _mm_unpackhi_ps (lanesL, lanesR));
    const auto sums = _mm_add_ps (pairs, _mm_movehl_ps (pairs, pairs));
    leftOut = _mm_cvtss_f32 (sums);
    rightOut = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1)));
}

// The same sums for four outputs in a row of each channel, taken in one
// vector after turning the four outputs' lanes into columns.
SOLVAR_ALWAYS_INLINE __m128 sumLanesOfFour (__m128 q0, __m128 q1, __m128 q2, __m128 q3) noexcept
{
    _MM_TRANSPOSE4_PS (q0, q1, q2, q3);
    return _mm_add_ps (_mm_add_ps (q0, q2), _mm_add_ps (q1, q3));
}

// The head's eight-lane sums (as headLanes takes them, before adding the
// halves) for a run of 32 outputs of one channel, the window of the first
// starting at oldest. Outputs c, c + 8, c + 16 and c + 24 read the same
// vectors, each one vector further on, so each vector is loaded once for
// four outputs.
constexpr int headRun = 32;

SOLVAR_ALWAYS_INLINE void headSumsOfRun (const HeadTaps<EightLanes>& head, const float* oldest, __m256* sums) noexcept
{
    constexpr int vectors = HyggeConvolution::headLength / 8;
    constexpr int outputs = headRun / 8;

    for (int c = 0; c < 8; ++c)
    {
        __m256 s[outputs];

       #pragma GCC unroll 16
        for (int j = 0; j < vectors + outputs - 1; ++j)
        {
            const auto x = EightLanes::loadUnaligned (oldest + c + 8 * j);

           #pragma GCC unroll 4
            for (int b = 0; b < outputs; ++b)
            {
                if (j == b)
                    s[b] = head.at (0) * x;
                else if (j > b && j - b < vectors)
                    s[b] = s[b] + head.at (8 * (j - b)) * x;
            }
        }

        for (int b = 0; b < outputs; ++b)
            sums[c + 8 * b] = s[b];
    }
}

// Eight outputs in a row from their eight-lane sums, in the order of
// headProducts: each sum's halves added (two outputs at a time, one per half),
// then the four lanes as (0 + 2) + (1 + 3) after turning them into columns.
SOLVAR_ALWAYS_INLINE __m256 sumLanesOfEight (const __m256* sums) noexcept
{
    __m256 halves[4];

    for (int k = 0; k < 4; ++k)
    {
        const auto lows = __builtin_shufflevector (sums[k], sums[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        const auto highs = __builtin_shufflevector (sums[k], sums[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        halves[k] = lows + highs;
    }

    transpose (halves[0], halves[1], halves[2], halves[3]);
    return (halves[0] + halves[2]) + (halves[1] + halves[3]);
}

// n inputs into the history at index, and again historySize further on, in
// vectors. The compiler would turn a copy loop into two library calls, which
// cost more than the copy itself at these sizes; the empty asm, which the
// vector passes through in its register, hides the pattern.
template <class Lanes>
SOLVAR_ALWAYS_INLINE void writeTwice (const float* input, float* history, int index, int n, int historySize) noexcept
{
    auto* first = history + index;
    int i = 0;

    for (; i + Lanes::width <= n; i += Lanes::width)
    {
        auto v = Lanes::loadUnaligned (input + i);
       #if defined(__GNUC__)
        asm ("" : "+x" (v));
       #endif
        Lanes::storeUnaligned (first + i, v);
        Lanes::storeUnaligned (first + historySize + i, v);
    }

    for (; i < n; ++i)
        first[i] = first[historySize + i] = input[i];
}

// Spectra stored per eight bins, the real parts then the imaginary parts,
// with every partition (or position in the ring) of those bins next to each
// other: bins [8g, 8g + 8) of partition j at [(g * numPartitions + j) * 16].
// The products for a run of bins then read two contiguous streams, one
// cache line per partition. The forward transforms leave their spectra there.
constexpr int binsPerGroup = 8;

constexpr int spectrumIndex (int bin, int numPartitions, int partition) noexcept
{
    return ((bin / binsPerGroup) * numPartitions + partition) * 2 * binsPerGroup;
}

constexpr int firstLevelBlockSize = HyggeConvolution::headLength;

int log2Of (int powerOfTwo) noexcept
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

// The blocks in which a level's transforms are spread: at most 512 points,
// and an even number of outer stages, so that they pair into radix-4 passes.
// A transform of up to 512 points in one piece costs less than its outer
// pass and blocks apart, and its step (some 1-2 microseconds) still leaves a
// 1-sample host block far inside its time.
int subSizeFor (int fftSize) noexcept
{
    auto subSize = std::min (fftSize, 512);
    while ((log2Of (fftSize / subSize) & 1) != 0)
        subSize /= 2;
    return subSize;
}

// The partition sizes of the levels for a response, the first level's first.
// Each later level is chosen when it saves work, by a cost per sample in
// instructions measured on this code: the two transforms grow with the log of
// the transform size, the products with the number of partitions.
std::vector<int> chooseLevelSizes (int length)
{
    if (length <= HyggeConvolution::headLength)
        return {};

    constexpr std::array<int, 4> laterSizes { 128, 256, 512, 1024 };
    static_assert (laterSizes.size() + 1 <= HyggeConvolution::maximumLevels);
    const auto levelCost = [] (int blockSize, int numPartitions)
    {
        return 10.6 * log2Of (2 * blockSize) + 5.2 * numPartitions + 5.0;
    };

    std::vector<int> best;
    auto bestCost = 0.0;

    for (int mask = 0; mask < (1 << laterSizes.size()); ++mask)
    {
        std::vector<int> sizes { firstLevelBlockSize };
        for (size_t i = 0; i < laterSizes.size(); ++i)
            if ((mask >> i) & 1)
                sizes.push_back (laterSizes[i]);

        auto cost = 0.0;
        auto fits = true;

        for (size_t i = 0; i < sizes.size() && fits; ++i)
        {
            const auto start = i == 0 ? HyggeConvolution::headLength : 2 * sizes[i];
            const auto end = i + 1 < sizes.size() ? 2 * sizes[i + 1] : length;
            fits = start < length;
            cost += levelCost (sizes[i], (end - start + sizes[i] - 1) / sizes[i]);
        }

        if (fits && (best.empty() || cost < bestCost))
        {
            best = sizes;
            bestCost = cost;
        }
    }

    return best;
}
} // namespace

HyggeConvolution::HyggeConvolution()
{
    history.assign ((size_t) (2 * 2 * historySize));
}

void HyggeConvolution::setImpulseResponse (const std::vector<float>& response)
{
    const auto length = (int) response.size();
    const auto tapAt = [&] (int i) { return i < length ? response[(size_t) i] : 0.0f; };

    for (int k = 0; k < headLength; ++k)
        reversedHead[(size_t) k] = tapAt (headLength - 1 - k);

    const auto sizes = chooseLevelSizes (length);
    levels.assign (sizes.size(), {});
    transform.prepare (sizes.empty() ? 16 : 2 * sizes.back());

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto& level = levels[i];
        const auto blockSize = sizes[i];
        const auto start = i == 0 ? headLength : 2 * blockSize;
        const auto end = i + 1 < sizes.size() ? 2 * sizes[i + 1] : length;
        const auto fftSize = 2 * blockSize;

        level.blockSize = blockSize;
        level.blockSizeBits = log2Of (blockSize);
        level.fftSize = fftSize;
        level.subSize = subSizeFor (fftSize);
        level.numSteps = 2 + 3 * (fftSize / level.subSize);
        level.numPartitions = (end - start + blockSize - 1) / blockSize;

        const auto spectraSize = (size_t) (level.numPartitions * 2 * fftSize);
        level.filters.assign (spectraSize);
        level.inputs.assign (spectraSize);
        level.spectrumRe.assign ((size_t) fftSize);
        level.spectrumIm.assign ((size_t) fftSize);
        for (auto& sums : level.sums)
            sums.assign ((size_t) (2 * fftSize));
        level.aheadRe.assign ((size_t) fftSize);
        level.aheadIm.assign ((size_t) fftSize);

        // The inverse transform is unscaled: the 1 / fftSize goes into the partitions.
        const auto scale = 1.0f / (float) fftSize;
        auto* re = level.spectrumRe.data();
        auto* im = level.spectrumIm.data();

        for (int j = 0; j < level.numPartitions; ++j)
        {
            std::fill_n (re, fftSize, 0.0f);
            std::fill_n (im, fftSize, 0.0f);

            for (int k = 0; k < blockSize; ++k)
                re[k] = tapAt (start + j * blockSize + k) * scale;

            transform.forwardOuter (re, im, fftSize, level.subSize);
            for (int offset = 0; offset < fftSize; offset += level.subSize)
                transform.forwardInnerInGroups (re + offset, im + offset, re + offset, im + offset, level.subSize,
                                                level.filters.data() + spectrumIndex (offset, level.numPartitions, j),
                                                spectrumIndex (binsPerGroup, level.numPartitions, 0));
        }
    }

    impulseLength = length;
    reset();
}

void HyggeConvolution::reset() noexcept
{
    history.clear();
    writeIndex = 0;

    for (auto& level : levels)
    {
        level.inputs.clear();
        for (auto& sums : level.sums)
            sums.clear();
        level.summing = 0;
        level.sounding = 1;
        level.aheadRe.clear();
        level.aheadIm.clear();
        level.newestInput = 0;
        level.parity = 0;
        level.position = 0;
        level.stepsDone = level.numSteps; // nothing in flight
        level.windowEnd = 0;
    }
}

void HyggeConvolution::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (cpu_dispatch::hasAvx2())
        processAvx2 (block);
    else
        processIn<false> (block);
}

SOLVAR_AVX2_FLATTENED void HyggeConvolution::processAvx2 (juce::dsp::AudioBlock<float>& block) noexcept
{
    processIn<true> (block);
}

template <bool avx2>
void HyggeConvolution::processIn (juce::dsp::AudioBlock<float>& block) noexcept
{
    using Lanes = std::conditional_t<avx2, EightLanes, FourLanes>;
    const auto numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    auto* leftHistory = history.data();
    auto* rightHistory = leftHistory + 2 * historySize;
    const HeadTaps<Lanes> head (reversedHead.data());

    // Up to the end of the current head-sized block at a time: the first
    // level's boundaries, and so every level's, fall between chunks. The
    // first level's position is the history's write index modulo headLength.
    static_assert (historySize % headLength == 0);

    for (int done = 0; done < numSamples;)
    {
        const auto headPosition = writeIndex & (headLength - 1);
        const auto count = std::min (numSamples - done, headLength - headPosition);

        // Where each level's output for this chunk starts, per channel.
        const auto numLevels = (int) levels.size();
        std::array<const float*, maximumLevels> leftOutputs {}, rightOutputs {};

        for (int l = 0; l < numLevels; ++l)
        {
            leftOutputs[(size_t) l] = levels[(size_t) l].output (0) + levels[(size_t) l].position;
            rightOutputs[(size_t) l] = levels[(size_t) l].output (1) + levels[(size_t) l].position;
        }

        // The levels' outputs at chunk index i, summed in level order.
        const auto fourLevelSums = [numLevels] (const std::array<const float*, maximumLevels>& outputs, int i) noexcept
        {
            auto sum = numLevels > 0 ? _mm_loadu_ps (outputs[0] + i) : _mm_setzero_ps();
            for (int l = 1; l < numLevels; ++l)
                sum = _mm_add_ps (sum, _mm_loadu_ps (outputs[(size_t) l] + i));
            return sum;
        };

        const auto eightLevelSums = [numLevels] (const std::array<const float*, maximumLevels>& outputs, int i) noexcept
        {
            auto sum = numLevels > 0 ? EightLanes::loadUnaligned (outputs[0] + i) : __m256 {};
            for (int l = 1; l < numLevels; ++l)
                sum = sum + EightLanes::loadUnaligned (outputs[(size_t) l] + i);
            return sum;
        };

        const auto levelSum = [numLevels] (const std::array<const float*, maximumLevels>& outputs, int i) noexcept
        {
            auto sum = numLevels > 0 ? outputs[0][i] : 0.0f;
            for (int l = 1; l < numLevels; ++l)
                sum += outputs[(size_t) l][i];
            return sum;
        };

        // The chunk's inputs go into the history first, so that the head's
        // loads never wait for a sample stored just before them.
        if (count >= 8 && right != nullptr && writeIndex + count <= historySize)
        {
            writeTwice<Lanes> (left + done, leftHistory, writeIndex, count, historySize);
            writeTwice<Lanes> (right + done, rightHistory, writeIndex, count, historySize);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                const auto n = done + i;
                const auto index = (writeIndex + i) & (historySize - 1);
                leftHistory[index] = leftHistory[index + historySize] = left[n];
                rightHistory[index] = rightHistory[index + historySize] = right != nullptr ? right[n] : 0.0f;
            }
        }

        int i = 0;

        if constexpr (avx2)
        {
            for (; i + headRun <= count; i += headRun)
            {
                // Within one head-sized block, so the run never wraps around the ring.
                const auto oldest = ((writeIndex + i) & (historySize - 1)) + historySize - (headLength - 1);
                __m256 sumsL[headRun], sumsR[headRun];
                headSumsOfRun (head, leftHistory + oldest, sumsL);
                headSumsOfRun (head, rightHistory + oldest, sumsR);

                for (int q = 0; q < headRun; q += 8)
                {
                    EightLanes::store (left + done + i + q, sumLanesOfEight (sumsL + q) + eightLevelSums (leftOutputs, i + q));

                    if (right != nullptr)
                        EightLanes::store (right + done + i + q, sumLanesOfEight (sumsR + q) + eightLevelSums (rightOutputs, i + q));
                }
            }
        }

        for (; i + 4 <= count; i += 4)
        {
            __m128 lanesL[4], lanesR[4];

            for (int q = 0; q < 4; ++q)
            {
                const auto oldest = ((writeIndex + i + q) & (historySize - 1)) + historySize - (headLength - 1);
                headLanes (head, leftHistory + oldest, rightHistory + oldest, lanesL[q], lanesR[q]);
            }

            const auto leftOut = sumLanesOfFour (lanesL[0], lanesL[1], lanesL[2], lanesL[3]);
            _mm_storeu_ps (left + done + i, _mm_add_ps (leftOut, fourLevelSums (leftOutputs, i)));

            if (right != nullptr)
            {
                const auto rightOut = sumLanesOfFour (lanesR[0], lanesR[1], lanesR[2], lanesR[3]);
                _mm_storeu_ps (right + done + i, _mm_add_ps (rightOut, fourLevelSums (rightOutputs, i)));
            }
        }

        for (; i < count; ++i)
        {
            const auto n = done + i;
            const auto oldest = ((writeIndex + i) & (historySize - 1)) + historySize - (headLength - 1);
            float leftOut, rightOut;
            headProducts (head, leftHistory + oldest, rightHistory + oldest, leftOut, rightOut);
            left[n] = leftOut + levelSum (leftOutputs, i);

            if (right != nullptr)
                right[n] = rightOut + levelSum (rightOutputs, i);
        }

        writeIndex = (writeIndex + count) & (historySize - 1);

        done += count;

        for (size_t l = 0; l < levels.size(); ++l)
        {
            auto& level = levels[l];
            level.position += count;

            // The later levels' work for the block before, in step with the
            // samples of this one; complete when this block is.
            const auto due = (level.position * level.numSteps) >> level.blockSizeBits;
            if (level.stepsDone < due)
                runSteps<avx2> (level, due);

            if (level.position == level.blockSize)
            {
                startBlock (level);

                // The first level's output is due at once.
                if (l == 0)
                    runSteps<avx2> (level, level.numSteps);
            }
        }
    }
}

void HyggeConvolution::startBlock (Level& level) noexcept
{
    level.position = 0;
    level.stepsDone = 0;
    level.windowEnd = (writeIndex + historySize - 1) & (historySize - 1);
    level.newestInput = (level.newestInput + 1) % level.numPartitions;
    level.parity ^= 1;
}

template <bool avx2>
void HyggeConvolution::runSteps (Level& level, int until) noexcept
{
    if constexpr (avx2)
        runStepsAvx2 (level, until);
    else
        runStepsBaseline (level, until);
}

void HyggeConvolution::runStepsBaseline (Level& level, int until) noexcept
{
    while (level.stepsDone < until)
        runStep<false> (level, level.stepsDone++);
}

SOLVAR_AVX2_FLATTENED void HyggeConvolution::runStepsAvx2 (Level& level, int until) noexcept
{
    while (level.stepsDone < until)
        runStep<true> (level, level.stepsDone++);
}

template <bool avx2>
void HyggeConvolution::runStep (Level& level, int step) noexcept
{
    const auto fftSize = level.fftSize;
    const auto subSize = level.subSize;
    auto* spectrumRe = level.spectrumRe.data();
    auto* spectrumIm = level.spectrumIm.data();

    // The last fftSize inputs of each channel, channel 1 + i * channel 2,
    // taken by the transform's first pass from where they lie.
    const auto oldest = level.windowEnd + historySize - fftSize + 1;
    const auto* windowRe = history.data() + oldest;
    const auto* windowIm = windowRe + 2 * historySize;
    const auto inOneBlock = fftSize == subSize;

    if (step == 0)
    {
        if (! inOneBlock)
        {
            if constexpr (avx2)
                transform.forwardOuterAvx2 (windowRe, windowIm, spectrumRe, spectrumIm, fftSize, subSize);
            else
                transform.forwardOuter (windowRe, windowIm, spectrumRe, spectrumIm, fftSize, subSize);
        }
    }
    else if (step < level.numSteps - 1)
    {
        // Per block of the transform: its input spectrum, the products, their inverse.
        const auto offset = (step - 1) / 3 * subSize;

        auto* sumRe = level.sumRe() + offset;
        auto* sumIm = level.sumIm() + offset;

        switch ((step - 1) % 3)
        {
            case 0:
            {
                // The input spectrum goes straight into the newest position of the ring.
                const auto* fromRe = inOneBlock ? windowRe : spectrumRe + offset;
                const auto* fromIm = inOneBlock ? windowIm : spectrumIm + offset;
                auto* groups = level.inputs.data() + spectrumIndex (offset, level.numPartitions,
                                                                    level.numPartitions - 1 - level.newestInput);
                const auto groupStride = spectrumIndex (binsPerGroup, level.numPartitions, 0);

                if constexpr (avx2)
                    transform.forwardInnerInGroupsAvx2 (fromRe, fromIm, spectrumRe + offset, spectrumIm + offset, subSize,
                                                        groups, groupStride);
                else
                    transform.forwardInnerInGroups (fromRe, fromIm, spectrumRe + offset, spectrumIm + offset, subSize,
                                                    groups, groupStride);
                break;
            }
            case 1:
                multiplyAndSum<avx2> (level, offset, offset + subSize);
                break;
            default:
                if constexpr (avx2)
                    transform.inverseInnerAvx2 (sumRe, sumIm, subSize);
                else
                    transform.inverseInner (sumRe, sumIm, subSize);
                break;
        }
    }
    else
    {
        // Overlap-save: the second half is the linear convolution's part.
        if constexpr (avx2)
            transform.inverseOuterAvx2 (level.sumRe(), level.sumIm(), fftSize, subSize);
        else
            transform.inverseOuter (level.sumRe(), level.sumIm(), fftSize, subSize);

        // The next block sounds these sums while the steps fill the others.
        level.sounding = level.summing;
        level.summing ^= 1;
    }
}

template <bool avx2>
void HyggeConvolution::multiplyAndSum (Level& level, int begin, int end) noexcept
{
    // Partition j meets the input spectrum of j blocks ago. The ring keeps
    // slot s at position numPartitions - 1 - s, so that partitions 0, 1, ...
    // meet positions from the newest's upwards, then from 0: both streams
    // run forwards.
    //
    // The next block's sum is this block's with every input one partition
    // further on, plus the next input with partition 0. So every other group
    // of bins, alternating from block to block, takes both blocks' sums in
    // one pass, each input read once for two partitions; the other groups
    // add their one new product to the sum taken ahead. The inputs, read from
    // the second-level cache, are half of what the products read.
    using Lanes = std::conditional_t<avx2, EightLanes, FourLanes>;
    using Vector = typename Lanes::Vector;
    constexpr int width = Lanes::width;
    constexpr int vectors = binsPerGroup / width;
    constexpr int unit = 2 * binsPerGroup;
    const auto numPartitions = level.numPartitions;
    const auto newestPosition = numPartitions - 1 - level.newestInput;
    const auto oldestPosition = newestPosition == 0 ? numPartitions - 1 : newestPosition - 1;
    auto* sumRe = level.sumRe();
    auto* sumIm = level.sumIm();
    auto* aheadRe = level.aheadRe.data();
    auto* aheadIm = level.aheadIm.data();

    for (int bin = begin; bin < end; bin += binsPerGroup)
    {
        const auto group = bin / binsPerGroup;
        const auto* h = level.filters.data() + group * numPartitions * unit;
        const auto* inputs = level.inputs.data() + group * numPartitions * unit;

        if (((group + level.parity) & 1) != 0)
        {
            // The sum taken ahead and the newest input with partition 0.
            const auto* x = inputs + newestPosition * unit;

            for (int k = 0; k < vectors; ++k)
            {
                const auto at = k * width;
                const auto a = Lanes::load (x + at), b = Lanes::load (x + at + binsPerGroup);
                const auto c = Lanes::load (h + at), d = Lanes::load (h + at + binsPerGroup);
                Lanes::store (sumRe + bin + at, Lanes::load (aheadRe + bin + at) + (a * c - b * d));
                Lanes::store (sumIm + bin + at, Lanes::load (aheadIm + bin + at) + (a * d + b * c));
            }

            continue;
        }

        // Per vector of bins, with input a + ib, partition c + id for this
        // block and e + if for the next: the sums of ac, bd, ad and bc, and
        // of ae, bf, af and be.
        for (int k = 0; k < vectors; ++k)
        {
            const auto at = k * width;
            Vector ac {}, bd {}, ad {}, bc {}, ae {}, bf {}, af {}, be {};
            const auto* partition = h + at;
            auto c = Lanes::load (partition), d = Lanes::load (partition + binsPerGroup);

            const auto takeBoth = [&] (const float* x, int count)
            {
                for (int j = 0; j < count; ++j)
                {
                    const auto a = Lanes::load (x), b = Lanes::load (x + binsPerGroup);
                    ac = ac + a * c;
                    bd = bd + b * d;
                    ad = ad + a * d;
                    bc = bc + b * c;

                    partition += unit;
                    c = Lanes::load (partition);
                    d = Lanes::load (partition + binsPerGroup);
                    ae = ae + a * c;
                    bf = bf + b * d;
                    af = af + a * d;
                    be = be + b * c;

                    x += unit;
                }
            };

            // Every input but the oldest meets two partitions: from the
            // newest's position to the end of the ring, then from its start.
            takeBoth (inputs + newestPosition * unit + at, numPartitions - std::max (newestPosition, 1));
            takeBoth (inputs + at, std::max (newestPosition - 1, 0));

            const auto* x = inputs + oldestPosition * unit + at;
            const auto a = Lanes::load (x), b = Lanes::load (x + binsPerGroup);
            ac = ac + a * c;
            bd = bd + b * d;
            ad = ad + a * d;
            bc = bc + b * c;

            Lanes::store (sumRe + bin + at, ac - bd);
            Lanes::store (sumIm + bin + at, ad + bc);
            Lanes::store (aheadRe + bin + at, ae - bf);
            Lanes::store (aheadIm + bin + at, af + be);
        }
    }
}
