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

        if (reversed > i)
            swaps[(size_t) numSwaps++] = { i, reversed };
    }

    // The stage of half-size h keeps its factors at [h, 2h), so that from
    // h = 4 on they start on a register boundary.
    for (int half = 1; half < fftSize; half *= 2)
    {
        for (int k = 0; k < half; ++k)
        {
            const auto angle = -juce::MathConstants<double>::pi * (double) k / (double) half;
            twiddleRe[(size_t) (half + k)] = (float) std::cos (angle);
            twiddleIm[(size_t) (half + k)] = (float) std::sin (angle);
        }
    }
}

void HyggeConvolution::Transform::forward (Spectrum& s) const noexcept
{
    using Vector = juce::dsp::SIMDRegister<float>;
    constexpr int lanes = (int) Vector::SIMDNumElements;
    static_assert (lanes == 4, "the first two stages are done by hand, the rest a register at a time");

    auto* re = s.re.data();
    auto* im = s.im.data();

    for (int i = 0; i < numSwaps; ++i)
    {
        std::swap (re[swaps[(size_t) i].first], re[swaps[(size_t) i].second]);
        std::swap (im[swaps[(size_t) i].first], im[swaps[(size_t) i].second]);
    }

    // Sizes 2 and 4 together: their factors are 1 and -i.
    for (int g = 0; g < fftSize; g += 4)
    {
        const auto r0 = re[g] + re[g + 1], i0 = im[g] + im[g + 1];
        const auto r1 = re[g] - re[g + 1], i1 = im[g] - im[g + 1];
        const auto r2 = re[g + 2] + re[g + 3], i2 = im[g + 2] + im[g + 3];
        const auto r3 = re[g + 2] - re[g + 3], i3 = im[g + 2] - im[g + 3];
        re[g] = r0 + r2;
        im[g] = i0 + i2;
        re[g + 2] = r0 - r2;
        im[g + 2] = i0 - i2;
        // -i * (r3 + i i3) = i3 - i r3
        re[g + 1] = r1 + i3;
        im[g + 1] = i1 - r3;
        re[g + 3] = r1 - i3;
        im[g + 3] = i1 + r3;
    }

    for (int half = 4; half < fftSize; half *= 2)
    {
        for (int start = 0; start < fftSize; start += 2 * half)
        {
            for (int k = 0; k < half; k += lanes)
            {
                const auto a = start + k, b = a + half;
                const auto wRe = Vector::fromRawArray (twiddleRe.data() + half + k);
                const auto wIm = Vector::fromRawArray (twiddleIm.data() + half + k);
                const auto bRe = Vector::fromRawArray (re + b);
                const auto bIm = Vector::fromRawArray (im + b);
                const auto aRe = Vector::fromRawArray (re + a);
                const auto aIm = Vector::fromRawArray (im + a);
                const auto tRe = wRe * bRe - wIm * bIm;
                const auto tIm = wRe * bIm + wIm * bRe;
                (aRe - tRe).copyToRawArray (re + b);
                (aIm - tIm).copyToRawArray (im + b);
                (aRe + tRe).copyToRawArray (re + a);
                (aIm + tIm).copyToRawArray (im + a);
            }
        }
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
