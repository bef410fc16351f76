#include "HyggeConvolution.h"

#include <cmath>

namespace
{
// Sum of a[k] * b[k] over one partition, in four interleaved partial sums
// so that the compiler can keep them in one vector register.
inline float dotProduct (const float* a, const float* b) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;

    for (int k = 0; k < HyggeConvolution::partitionSize; k += 4)
    {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }

    return (s0 + s2) + (s1 + s3);
}
} // namespace

HyggeConvolution::Transform::Transform()
{
    int bits = 0;
    while ((1 << bits) < fftSize)
        ++bits;

    for (int i = 0; i < fftSize; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        bitReversed[(size_t) i] = reversed;
    }

    size_t index = 0;

    for (int size = 2; size <= fftSize; size *= 2)
    {
        for (int k = 0; k < size / 2; ++k, ++index)
        {
            const auto angle = -2.0 * juce::MathConstants<double>::pi * (double) k / (double) size;
            twiddleRe[index] = (float) std::cos (angle);
            twiddleIm[index] = (float) std::sin (angle);
        }
    }
}

void HyggeConvolution::Transform::forward (Spectrum& s) const noexcept
{
    auto* re = s.re.data();
    auto* im = s.im.data();

    for (int i = 0; i < fftSize; ++i)
    {
        const auto j = bitReversed[(size_t) i];

        if (j > i)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    const auto* stageRe = twiddleRe.data();
    const auto* stageIm = twiddleIm.data();

    for (int size = 2; size <= fftSize; size *= 2)
    {
        const auto half = size / 2;

        for (int start = 0; start < fftSize; start += size)
        {
            auto* aRe = re + start;
            auto* aIm = im + start;
            auto* bRe = aRe + half;
            auto* bIm = aIm + half;

            for (int k = 0; k < half; ++k)
            {
                const auto tRe = stageRe[k] * bRe[k] - stageIm[k] * bIm[k];
                const auto tIm = stageRe[k] * bIm[k] + stageIm[k] * bRe[k];
                bRe[k] = aRe[k] - tRe;
                bIm[k] = aIm[k] - tIm;
                aRe[k] += tRe;
                aIm[k] += tIm;
            }
        }

        stageRe += half;
        stageIm += half;
    }
}

HyggeConvolution::HyggeConvolution() = default;

void HyggeConvolution::setImpulseResponse (const std::vector<float>& response)
{
    const auto length = (int) response.size();
    const auto tapAt = [&] (int i) { return i < length ? response[(size_t) i] : 0.0f; };

    for (int k = 0; k < partitionSize; ++k)
        reversedHead[(size_t) k] = tapAt (partitionSize - 1 - k);

    const auto numPartitions = (length + partitionSize - 1) / partitionSize;
    tailPartitions.assign ((size_t) std::max (0, numPartitions - 1), {});
    inputSpectra.assign (tailPartitions.size(), {});

    // The inverse transform is the forward one on swapped parts, unscaled:
    // the 1 / fftSize goes into the partitions.
    constexpr auto scale = 1.0f / (float) fftSize;

    for (size_t j = 0; j < tailPartitions.size(); ++j)
    {
        auto& partition = tailPartitions[j];

        for (int k = 0; k < partitionSize; ++k)
            partition.re[(size_t) k] = tapAt ((int) (j + 1) * partitionSize + k) * scale;

        transform.forward (partition);
    }

    impulseLength = length;
    reset();
}

void HyggeConvolution::reset() noexcept
{
    for (auto& spectrum : inputSpectra)
        spectrum = {};

    newestInput = 0;
    window = {};
    tailOutput = {};
    position = 0;
}

void HyggeConvolution::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = std::min (block.getNumChannels(), window.size());
    const auto numSamples = block.getNumSamples();
    size_t done = 0;

    // Up to the end of the current partition at a time.
    while (done < numSamples)
    {
        const auto count = std::min (numSamples - done, (size_t) (partitionSize - position));

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = block.getChannelPointer (ch) + done;
            auto& channelWindow = window[ch];
            const auto& channelTail = tailOutput[ch];

            for (size_t i = 0; i < count; ++i)
            {
                const auto p = (size_t) position + i;
                channelWindow[partitionSize + p] = samples[i];
                // channelWindow[p + 1 ... p + partitionSize] holds the last
                // partitionSize inputs, oldest first, against the reversed head.
                samples[i] = dotProduct (reversedHead.data(), channelWindow.data() + p + 1) + channelTail[p];
            }
        }

        position += (int) count;
        done += count;

        if (position == partitionSize)
        {
            completeBlock();
            position = 0;
        }
    }
}

void HyggeConvolution::completeBlock() noexcept
{
    const auto numSpectra = inputSpectra.size();

    if (numSpectra > 0)
    {
        // Spectrum of the last two input blocks, channel 1 + i * channel 2.
        newestInput = (newestInput + 1) % numSpectra;
        auto& newest = inputSpectra[newestInput];
        newest.re = window[0];
        newest.im = window[1];
        transform.forward (newest);

        // The next block's share of every partition after the first one:
        // partition j meets the input spectrum of j - 1 blocks ago.
        using Vector = juce::dsp::SIMDRegister<float>;
        constexpr size_t numVectors = (size_t) fftSize / Vector::SIMDNumElements;
        std::array<Vector, numVectors> sumRe, sumIm;

        for (size_t v = 0; v < numVectors; ++v)
            sumRe[v] = sumIm[v] = Vector::expand (0.0f);

        auto slot = newestInput;

        for (const auto& partition : tailPartitions)
        {
            const auto& input = inputSpectra[slot];

            for (size_t v = 0; v < numVectors; ++v)
            {
                const auto offset = v * Vector::SIMDNumElements;
                const auto inRe = Vector::fromRawArray (input.re.data() + offset);
                const auto inIm = Vector::fromRawArray (input.im.data() + offset);
                const auto hRe = Vector::fromRawArray (partition.re.data() + offset);
                const auto hIm = Vector::fromRawArray (partition.im.data() + offset);
                sumRe[v] += inRe * hRe - inIm * hIm;
                sumIm[v] += inRe * hIm + inIm * hRe;
            }

            slot = slot == 0 ? numSpectra - 1 : slot - 1;
        }

        // Inverse as the forward transform with real and imaginary parts swapped.
        for (size_t v = 0; v < numVectors; ++v)
        {
            sumIm[v].copyToRawArray (work.re.data() + v * Vector::SIMDNumElements);
            sumRe[v].copyToRawArray (work.im.data() + v * Vector::SIMDNumElements);
        }

        transform.forward (work);

        // Overlap-save: the second half is the linear convolution's part.
        // After the swap, channel 1 is in the imaginary part.
        std::copy (work.im.begin() + partitionSize, work.im.end(), tailOutput[0].begin());
        std::copy (work.re.begin() + partitionSize, work.re.end(), tailOutput[1].begin());
    }

    for (auto& channelWindow : window)
        std::copy (channelWindow.begin() + partitionSize, channelWindow.end(), channelWindow.begin());
}
