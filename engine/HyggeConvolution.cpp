#include "HyggeConvolution.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace
{
// The head's output for both channels: the dot products of the reversed
// head with the last headLength inputs of each channel, oldest first.
inline void headProducts (const float* reversedHead, const float* left, const float* right,
                          float& leftOut, float& rightOut) noexcept
{
    auto l0 = _mm_setzero_ps(), l1 = _mm_setzero_ps(), r0 = _mm_setzero_ps(), r1 = _mm_setzero_ps();

    for (int k = 0; k < HyggeConvolution::headLength; k += 8)
    {
        const auto h0 = _mm_load_ps (reversedHead + k), h1 = _mm_load_ps (reversedHead + k + 4);
        l0 = _mm_add_ps (l0, _mm_mul_ps (h0, _mm_loadu_ps (left + k)));
        l1 = _mm_add_ps (l1, _mm_mul_ps (h1, _mm_loadu_ps (left + k + 4)));
        r0 = _mm_add_ps (r0, _mm_mul_ps (h0, _mm_loadu_ps (right + k)));
        r1 = _mm_add_ps (r1, _mm_mul_ps (h1, _mm_loadu_ps (right + k + 4)));
    }

    // Both horizontal sums at once: lanes l0 r0 l1 r1 + l2 r2 l3 r3, then halves.
    const auto l = _mm_add_ps (l0, l1), r = _mm_add_ps (r0, r1);
    const auto pairs = _mm_add_ps (_mm_unpacklo_ps (l, r), _mm_unpackhi_ps (l, r));
    const auto sums = _mm_add_ps (pairs, _mm_movehl_ps (pairs, pairs));
    leftOut = _mm_cvtss_f32 (sums);
    rightOut = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1)));
}

constexpr int firstLevelBlockSize = HyggeConvolution::headLength;
constexpr int largestSubSize = 256;

int log2Of (int powerOfTwo) noexcept
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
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
    const auto levelCost = [] (int blockSize, int numPartitions)
    {
        return 10.6 * log2Of (2 * blockSize) + 7.9 * numPartitions + 5.0;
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
    history.assign ((size_t) (2 * 2 * historySize), 0.0f);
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
        level.fftSize = fftSize;
        level.subSize = std::min (fftSize, largestSubSize);
        level.numSteps = 2 + 3 * (fftSize / level.subSize);
        level.numPartitions = (end - start + blockSize - 1) / blockSize;

        const auto spectraSize = (size_t) (level.numPartitions * fftSize);
        level.filterRe.assign (spectraSize);
        level.filterIm.assign (spectraSize);
        level.inputRe.assign (spectraSize);
        level.inputIm.assign (spectraSize);
        level.sumRe.assign ((size_t) fftSize);
        level.sumIm.assign ((size_t) fftSize);
        level.output.assign ((size_t) (2 * blockSize));

        // The inverse transform is unscaled: the 1 / fftSize goes into the partitions.
        const auto scale = 1.0f / (float) fftSize;

        for (int j = 0; j < level.numPartitions; ++j)
        {
            auto* re = level.filterRe.data() + j * fftSize;
            auto* im = level.filterIm.data() + j * fftSize;

            for (int k = 0; k < blockSize; ++k)
                re[k] = tapAt (start + j * blockSize + k) * scale;

            transform.forwardOuter (re, im, fftSize, level.subSize);
            for (int offset = 0; offset < fftSize; offset += level.subSize)
                transform.forwardInner (re + offset, im + offset, level.subSize);
        }
    }

    impulseLength = length;
    reset();
}

void HyggeConvolution::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    writeIndex = 0;
    levelSum = {};

    for (auto& level : levels)
    {
        level.inputRe.clear();
        level.inputIm.clear();
        level.output.clear();
        level.newestInput = 0;
        level.position = 0;
        level.stepsDone = level.numSteps; // nothing in flight
        level.windowEnd = 0;
    }
}

void HyggeConvolution::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    auto* leftHistory = history.data();
    auto* rightHistory = leftHistory + 2 * historySize;

    // Up to the end of the current head-sized block at a time: the first
    // level's boundaries, and so every level's, fall between chunks.
    for (int done = 0; done < numSamples;)
    {
        const auto headPosition = levels.empty() ? 0 : levels[0].position;
        const auto count = std::min (numSamples - done, headLength - headPosition);

        if (! levels.empty())
        {
            for (size_t ch = 0; ch < 2; ++ch)
            {
                auto* sum = levelSum[ch].data();
                const auto& first = levels[0];
                std::copy_n (first.output.data() + (int) ch * first.blockSize + first.position, count, sum);

                for (size_t l = 1; l < levels.size(); ++l)
                {
                    const auto* output = levels[l].output.data() + (int) ch * levels[l].blockSize + levels[l].position;
                    for (int i = 0; i < count; ++i)
                        sum[i] += output[i];
                }
            }
        }

        for (int i = 0; i < count; ++i)
        {
            const auto n = done + i;
            const auto l = left[n];
            const auto r = right != nullptr ? right[n] : 0.0f;
            leftHistory[writeIndex] = leftHistory[writeIndex + historySize] = l;
            rightHistory[writeIndex] = rightHistory[writeIndex + historySize] = r;

            const auto oldest = writeIndex + historySize - (headLength - 1);
            float leftOut, rightOut;
            headProducts (reversedHead.data(), leftHistory + oldest, rightHistory + oldest, leftOut, rightOut);
            left[n] = leftOut + levelSum[0][(size_t) i];

            if (right != nullptr)
                right[n] = rightOut + levelSum[1][(size_t) i];

            writeIndex = (writeIndex + 1) & (historySize - 1);
        }

        done += count;

        for (size_t l = 0; l < levels.size(); ++l)
        {
            auto& level = levels[l];
            level.position += count;

            // The later levels' work for the block before, in step with the
            // samples of this one; complete when this block is.
            const auto due = level.position * level.numSteps / level.blockSize;
            while (level.stepsDone < due)
                runStep (level, level.stepsDone++);

            if (level.position == level.blockSize)
            {
                startBlock (level);

                // The first level's output is due at once.
                if (l == 0)
                    while (level.stepsDone < level.numSteps)
                        runStep (level, level.stepsDone++);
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
}

void HyggeConvolution::runStep (Level& level, int step) noexcept
{
    const auto fftSize = level.fftSize;
    const auto subSize = level.subSize;
    auto* inputRe = level.inputRe.data() + level.newestInput * fftSize;
    auto* inputIm = level.inputIm.data() + level.newestInput * fftSize;

    if (step == 0)
    {
        // The last fftSize inputs of each channel, channel 1 + i * channel 2.
        const auto oldest = level.windowEnd + historySize - fftSize + 1;
        std::copy_n (history.data() + oldest, fftSize, inputRe);
        std::copy_n (history.data() + 2 * historySize + oldest, fftSize, inputIm);
        transform.forwardOuter (inputRe, inputIm, fftSize, subSize);
    }
    else if (step < level.numSteps - 1)
    {
        // Per block of the transform: its input spectrum, the products, their inverse.
        const auto offset = (step - 1) / 3 * subSize;

        switch ((step - 1) % 3)
        {
            case 0: transform.forwardInner (inputRe + offset, inputIm + offset, subSize); break;
            case 1: multiplyAndSum (level, offset, offset + subSize); break;
            default: transform.inverseInner (level.sumRe.data() + offset, level.sumIm.data() + offset, subSize); break;
        }
    }
    else
    {
        // Overlap-save: the second half is the linear convolution's part.
        transform.inverseOuter (level.sumRe.data(), level.sumIm.data(), fftSize, subSize);
        const auto blockSize = level.blockSize;
        std::copy_n (level.sumRe.data() + blockSize, blockSize, level.output.data());
        std::copy_n (level.sumIm.data() + blockSize, blockSize, level.output.data() + blockSize);
    }
}

void HyggeConvolution::multiplyAndSum (Level& level, int begin, int end) noexcept
{
    // Partition j meets the input spectrum of j blocks ago: slots newest
    // down to 0, then from the last slot down. Sixteen bins at a time, their
    // sums in registers.
    const auto fftSize = level.fftSize;
    const auto numPartitions = level.numPartitions;
    const auto newest = level.newestInput;
    constexpr int lanes = 4, vectors = 4;

    for (int v = begin; v < end; v += lanes * vectors)
    {
        __m128 sumRe[vectors], sumIm[vectors];

        for (int k = 0; k < vectors; ++k)
            sumRe[k] = sumIm[k] = _mm_setzero_ps();

        const auto* hRe = level.filterRe.data() + v;
        const auto* hIm = level.filterIm.data() + v;

        const auto accumulate = [&] (int firstSlot, int numSlots)
        {
            const auto* xRe = level.inputRe.data() + firstSlot * fftSize + v;
            const auto* xIm = level.inputIm.data() + firstSlot * fftSize + v;

            for (int j = 0; j < numSlots; ++j)
            {
                for (int k = 0; k < vectors; ++k)
                {
                    const auto ar = _mm_load_ps (xRe + lanes * k), ai = _mm_load_ps (xIm + lanes * k);
                    const auto br = _mm_load_ps (hRe + lanes * k), bi = _mm_load_ps (hIm + lanes * k);
                    sumRe[k] = _mm_add_ps (sumRe[k], _mm_sub_ps (_mm_mul_ps (ar, br), _mm_mul_ps (ai, bi)));
                    sumIm[k] = _mm_add_ps (sumIm[k], _mm_add_ps (_mm_mul_ps (ar, bi), _mm_mul_ps (ai, br)));
                }

                xRe -= fftSize;
                xIm -= fftSize;
                hRe += fftSize;
                hIm += fftSize;
            }
        };

        accumulate (newest, newest + 1);
        accumulate (numPartitions - 1, numPartitions - 1 - newest);

        for (int k = 0; k < vectors; ++k)
        {
            _mm_store_ps (level.sumRe.data() + v + lanes * k, sumRe[k]);
            _mm_store_ps (level.sumIm.data() + v + lanes * k, sumIm[k]);
        }
    }
}
