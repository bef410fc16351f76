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

// Spectra packed per four bins into three vectors, so that the product of
// an input a + ib with a partition c + id is three multiplications:
// with k1 = (a + b) c, k2 = a (d - c), k3 = b (c + d), it is k1 - k3 + i (k1 + k2).
inline void packInput (const float* re, const float* im, float* packed, int begin, int end) noexcept
{
    for (int v = begin; v < end; v += 4)
    {
        const auto a = _mm_load_ps (re + v), b = _mm_load_ps (im + v);
        _mm_store_ps (packed + 3 * v, a);
        _mm_store_ps (packed + 3 * v + 4, b);
        _mm_store_ps (packed + 3 * v + 8, _mm_add_ps (a, b));
    }
}

inline void packPartition (const float* re, const float* im, float* packed, int size) noexcept
{
    for (int v = 0; v < size; v += 4)
    {
        const auto c = _mm_load_ps (re + v), d = _mm_load_ps (im + v);
        _mm_store_ps (packed + 3 * v, _mm_sub_ps (d, c));
        _mm_store_ps (packed + 3 * v + 4, _mm_add_ps (c, d));
        _mm_store_ps (packed + 3 * v + 8, c);
    }
}

constexpr int firstLevelBlockSize = HyggeConvolution::headLength;

int log2Of (int powerOfTwo) noexcept
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

// The blocks in which a level's transforms are spread: at most 256 points,
// and an even number of outer stages, so that they pair into radix-4 passes.
int subSizeFor (int fftSize) noexcept
{
    auto subSize = std::min (fftSize, 256);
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
        level.subSize = subSizeFor (fftSize);
        level.numSteps = 2 + 3 * (fftSize / level.subSize);
        level.numPartitions = (end - start + blockSize - 1) / blockSize;

        const auto spectraSize = (size_t) (level.numPartitions * 3 * fftSize);
        level.filters.assign (spectraSize);
        level.inputs.assign (spectraSize);
        level.spectrumRe.assign ((size_t) fftSize);
        level.spectrumIm.assign ((size_t) fftSize);
        level.sumRe.assign ((size_t) fftSize);
        level.sumIm.assign ((size_t) fftSize);
        level.output.assign ((size_t) (2 * blockSize));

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
                transform.forwardInner (re + offset, im + offset, level.subSize);

            packPartition (re, im, level.filters.data() + j * 3 * fftSize, fftSize);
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
        level.inputs.clear();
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
    auto* spectrumRe = level.spectrumRe.data();
    auto* spectrumIm = level.spectrumIm.data();

    if (step == 0)
    {
        // The last fftSize inputs of each channel, channel 1 + i * channel 2.
        const auto oldest = level.windowEnd + historySize - fftSize + 1;
        std::copy_n (history.data() + oldest, fftSize, spectrumRe);
        std::copy_n (history.data() + 2 * historySize + oldest, fftSize, spectrumIm);
        transform.forwardOuter (spectrumRe, spectrumIm, fftSize, subSize);
    }
    else if (step < level.numSteps - 1)
    {
        // Per block of the transform: its input spectrum, the products, their inverse.
        const auto offset = (step - 1) / 3 * subSize;

        switch ((step - 1) % 3)
        {
            case 0: transform.forwardInner (spectrumRe + offset, spectrumIm + offset, subSize); break;
            case 1:
                packInput (spectrumRe, spectrumIm, level.inputs.data() + level.newestInput * 3 * fftSize, offset, offset + subSize);
                multiplyAndSum (level, offset, offset + subSize);
                break;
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
    // down to 0, then from the last slot down. Sixteen bins at a time, the
    // sums of their three products in registers.
    const auto stride = 3 * level.fftSize;
    const auto numPartitions = level.numPartitions;
    const auto newest = level.newestInput;
    constexpr int lanes = 4, vectors = 12;

    for (int p = 3 * begin; p < 3 * end; p += lanes * vectors)
    {
        __m128 sums[vectors];

        for (auto& sum : sums)
            sum = _mm_setzero_ps();

        const auto* h = level.filters.data() + p;

        const auto accumulate = [&] (int firstSlot, int numSlots)
        {
            const auto* x = level.inputs.data() + firstSlot * stride + p;

            for (int j = 0; j < numSlots; ++j)
            {
                for (int k = 0; k < vectors; ++k)
                    sums[k] = _mm_add_ps (sums[k], _mm_mul_ps (_mm_load_ps (x + lanes * k), _mm_load_ps (h + lanes * k)));

                x -= stride;
                h += stride;
            }
        };

        accumulate (newest, newest + 1);
        accumulate (numPartitions - 1, numPartitions - 1 - newest);

        // Per four bins: sums of a (d - c), b (c + d), (a + b) c.
        for (int k = 0; k < vectors; k += 3)
        {
            const auto bin = p / 3 + k / 3 * lanes;
            _mm_store_ps (level.sumRe.data() + bin, _mm_sub_ps (sums[k + 2], sums[k + 1]));
            _mm_store_ps (level.sumIm.data() + bin, _mm_add_ps (sums[k + 2], sums[k]));
        }
    }
}
