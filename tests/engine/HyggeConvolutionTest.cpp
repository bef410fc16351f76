#include <gtest/gtest.h>

#include "engine/CpuDispatch.h"
#include "engine/HyggeConvolution.h"
#include "engine/HyggeTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
std::vector<float> noise (juce::Random& random, size_t length, float amplitude)
{
    std::vector<float> v (length);
    for (auto& x : v)
        x = amplitude * (random.nextFloat() * 2.0f - 1.0f);
    return v;
}
} // namespace

// Against a direct convolution in double precision, for responses that end
// before, on and after a partition boundary, long enough for one, two and
// three sizes of partitions (the built-in responses at 48 and 192 kHz, and
// the 192 kHz one at twice its rate), fed in host blocks of every kind of
// size, two different signals on the two channels, for longer than the
// response.
TEST (HyggeConvolution, MatchesDirectConvolutionForAnyBlockSize)
{
    for (size_t length : { (size_t) 1, (size_t) 63, (size_t) 64, (size_t) 65, (size_t) 700, (size_t) 4402,
                           (size_t) 7181, (size_t) 14362 })
    {
        const auto numSamples = std::max ((size_t) 6000, length + 2000);

        for (size_t blockSize : { (size_t) 1, (size_t) 7, (size_t) 32, (size_t) 64, (size_t) 100, (size_t) 512 })
        {
            juce::Random random ((juce::int64) (length * 1000 + blockSize));
            const auto response = noise (random, length, 0.5f);
            const std::vector<std::vector<float>> inputs { noise (random, numSamples, 1.0f), noise (random, numSamples, 1.0f) };

            HyggeConvolution convolution;
            convolution.setImpulseResponse (response);
            ASSERT_EQ (convolution.getImpulseLength(), (int) length);

            juce::AudioBuffer<float> buffer (2, (int) numSamples);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, inputs[(size_t) ch].data(), (int) numSamples);

            for (size_t start = 0; start < numSamples; start += blockSize)
            {
                auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock (start, std::min (blockSize, numSamples - start));
                convolution.process (block);
            }

            for (size_t ch = 0; ch < 2; ++ch)
            {
                double worst = 0.0;

                for (size_t n = 0; n < numSamples; n += 7)
                {
                    double expected = 0.0;
                    for (size_t k = 0; k < length && k <= n; ++k)
                        expected += (double) response[k] * (double) inputs[ch][n - k];

                    worst = std::max (worst, std::abs ((double) buffer.getSample ((int) ch, (int) n) - expected));
                }

                // Float arithmetic over up to 14362 products of unit-sized
                // values; rounding grows with the root of their number.
                EXPECT_LT (worst, 2.0e-5 * std::max (1.0, std::sqrt ((double) length / 7181.0))) << "length " << length << ", block " << blockSize << ", channel " << ch;
            }
        }
    }
}

TEST (HyggeConvolution, ChannelsStaySeparateAndResetClearsTheTail)
{
    HyggeConvolution convolution;
    std::vector<float> response (300, 0.0f);
    response[0] = 0.5f;
    response[250] = 0.25f;
    convolution.setImpulseResponse (response);

    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 3, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    convolution.process (block);

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f);
    EXPECT_NEAR (buffer.getSample (0, 250), 0.25f, 1.0e-6f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 3), 0.5f);
    EXPECT_NEAR (buffer.getSample (1, 253), 0.25f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (0, 253), 0.0f, 1.0e-6f); // no crosstalk
    EXPECT_NEAR (buffer.getSample (1, 250), 0.0f, 1.0e-6f);

    // An impulse just before a reset leaves nothing behind it.
    buffer.clear();
    buffer.setSample (0, 200, 1.0f);
    convolution.process (block);
    convolution.reset();
    buffer.clear();
    convolution.process (block);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 512), 0.0f);
}

TEST (HyggeConvolution, MonoBlockConvolvesItsChannel)
{
    HyggeConvolution convolution;
    convolution.setImpulseResponse (std::vector<float> (200, 0.01f));

    juce::AudioBuffer<float> buffer (1, 300);
    buffer.clear();
    buffer.setSample (0, 10, 1.0f);
    juce::dsp::AudioBlock<float> block (buffer);
    convolution.process (block);

    EXPECT_NEAR (buffer.getSample (0, 9), 0.0f, 1.0e-7f);
    EXPECT_NEAR (buffer.getSample (0, 10), 0.01f, 1.0e-7f);
    EXPECT_NEAR (buffer.getSample (0, 209), 0.01f, 1.0e-7f);
    EXPECT_NEAR (buffer.getSample (0, 210), 0.0f, 1.0e-7f);
}

// The AVX2 compilation against the baseline, bit for bit: responses for one,
// two and three sizes of partitions (and none), host blocks of fixed sizes
// and an irregular run with 1-sample calls, stereo and mono, through a reset.
TEST (HyggeConvolution, Avx2AndBaselineGiveTheSameBits)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "no AVX2 on this machine";

    const std::vector<std::vector<int>> blockSequences { { 1 }, { 7 }, { 64 }, { 512 },
                                                         { 1, 1, 3, 64, 1, 100, 17, 1, 512, 63, 2, 129 } };

    for (size_t length : { (size_t) 40, (size_t) 65, (size_t) 700, (size_t) 4402, (size_t) 7181, (size_t) 14362 })
    {
        for (size_t sequence = 0; sequence < blockSequences.size(); ++sequence)
        {
            for (int numChannels : { 2, 1 })
            {
                juce::Random random ((juce::int64) (length * 100 + sequence));
                const auto response = noise (random, length, 0.5f);
                const auto numSamples = (int) length + 3000;
                juce::AudioBuffer<float> input (numChannels, numSamples);
                for (int ch = 0; ch < numChannels; ++ch)
                    input.copyFrom (ch, 0, noise (random, (size_t) numSamples, 1.0f).data(), numSamples);

                const auto render = [&] (bool baseline)
                {
                    cpu_dispatch::forceBaseline (baseline);
                    HyggeConvolution convolution;
                    convolution.setImpulseResponse (response);
                    juce::AudioBuffer<float> buffer (input);
                    const auto& sizes = blockSequences[sequence];

                    for (int start = 0, call = 0; start < numSamples; ++call)
                    {
                        const auto size = std::min (sizes[(size_t) call % sizes.size()], numSamples - start);
                        auto block = juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) size);
                        convolution.process (block);
                        start += size;

                        // Once, part-way: the state after a reset is the same too.
                        if (call == 40)
                            convolution.reset();
                    }

                    cpu_dispatch::forceBaseline (false);
                    return buffer;
                };

                const auto baseline = render (true);
                const auto avx2 = render (false);

                for (int ch = 0; ch < numChannels; ++ch)
                    EXPECT_EQ (std::memcmp (baseline.getReadPointer (ch), avx2.getReadPointer (ch), sizeof (float) * (size_t) numSamples), 0)
                        << "length " << length << ", sequence " << sequence << ", channels " << numChannels << ", channel " << ch;
            }
        }
    }
}

// The transforms on their own, for the sizes and splits the convolution does
// not use too (blocks of 16 and 32 points, where the eight-lane passes hand
// over to four lanes): the AVX2 compilation gives the baseline's bits, and
// an inverse after a forward transform multiplies by the size.
TEST (HyggeTransform, Avx2AndBaselineGiveTheSameBits)
{
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "no AVX2 on this machine";

    HyggeTransform transform;
    transform.prepare (2048);
    juce::Random random (7);

    for (int size = 16; size <= 2048; size *= 2)
    {
        for (int subSize = 16; subSize <= size; subSize *= 2)
        {
            const auto inputRe = noise (random, (size_t) size, 1.0f), inputIm = noise (random, (size_t) size, 1.0f);
            HyggeTransform::Buffer re[2], im[2];

            for (int version = 0; version < 2; ++version)
            {
                re[version].assign ((size_t) size);
                im[version].assign ((size_t) size);
                std::copy (inputRe.begin(), inputRe.end(), re[version].data());
                std::copy (inputIm.begin(), inputIm.end(), im[version].data());
            }

            const auto same = [&] (const char* after)
            {
                EXPECT_EQ (std::memcmp (re[0].data(), re[1].data(), sizeof (float) * (size_t) size), 0) << after << ", size " << size << ", blocks of " << subSize;
                EXPECT_EQ (std::memcmp (im[0].data(), im[1].data(), sizeof (float) * (size_t) size), 0) << after << ", size " << size << ", blocks of " << subSize;
            };

            transform.forwardOuter (re[0].data(), im[0].data(), size, subSize);
            transform.forwardOuterAvx2 (re[1].data(), im[1].data(), size, subSize);

            for (int offset = 0; offset < size; offset += subSize)
            {
                transform.forwardInner (re[0].data() + offset, im[0].data() + offset, subSize);
                transform.forwardInnerAvx2 (re[1].data() + offset, im[1].data() + offset, subSize);
            }

            same ("forward");

            for (int offset = 0; offset < size; offset += subSize)
            {
                transform.inverseInner (re[0].data() + offset, im[0].data() + offset, subSize);
                transform.inverseInnerAvx2 (re[1].data() + offset, im[1].data() + offset, subSize);
            }

            transform.inverseOuter (re[0].data(), im[0].data(), size, subSize);
            transform.inverseOuterAvx2 (re[1].data(), im[1].data(), size, subSize);
            same ("inverse");

            for (int i = 0; i < size; i += 5)
            {
                EXPECT_NEAR (re[0].data()[i], (float) size * inputRe[(size_t) i], 1.0e-4f * (float) size);
                EXPECT_NEAR (im[0].data()[i], (float) size * inputIm[(size_t) i], 1.0e-4f * (float) size);
            }
        }
    }
}

// The forward transform that leaves its spectrum in groups of eight bins
// gives, bit for bit, the in-place transform's bins in that layout, in both
// compilations, for blocks that hand over to four lanes too.
TEST (HyggeTransform, ForwardInGroupsGivesTheInPlaceBins)
{
    HyggeTransform transform;
    transform.prepare (1024);
    juce::Random random (11);

    for (int subSize : { 16, 32, 128, 512 })
    {
        const auto inputRe = noise (random, (size_t) subSize, 1.0f), inputIm = noise (random, (size_t) subSize, 1.0f);
        constexpr int groupStride = 40; // room between the groups, which must stay untouched
        HyggeTransform::Buffer re, im, work[2], groups[2];
        re.assign ((size_t) subSize);
        im.assign ((size_t) subSize);
        std::copy (inputRe.begin(), inputRe.end(), re.data());
        std::copy (inputIm.begin(), inputIm.end(), im.data());
        transform.forwardInner (re.data(), im.data(), subSize);

        for (int version = 0; version < 2; ++version)
        {
            if (version == 1 && ! cpu_dispatch::hasAvx2())
                continue;

            work[version].assign ((size_t) (2 * subSize));
            const auto groupsSize = (size_t) (subSize / 8 * groupStride);
            groups[version].assign (groupsSize);
            std::fill_n (groups[version].data(), groupsSize, -7.0f);
            auto* workRe = work[version].data();
            auto* workIm = workRe + subSize;

            if (version == 0)
                transform.forwardInnerInGroups (inputRe.data(), inputIm.data(), workRe, workIm, subSize, groups[version].data(), groupStride);
            else
                transform.forwardInnerInGroupsAvx2 (inputRe.data(), inputIm.data(), workRe, workIm, subSize, groups[version].data(), groupStride);

            for (int bin = 0; bin < subSize; ++bin)
            {
                const auto* group = groups[version].data() + bin / 8 * groupStride;
                EXPECT_EQ (std::memcmp (group + bin % 8, re.data() + bin, sizeof (float)), 0) << "size " << subSize << ", bin " << bin << ", version " << version;
                EXPECT_EQ (std::memcmp (group + 8 + bin % 8, im.data() + bin, sizeof (float)), 0) << "size " << subSize << ", bin " << bin << ", version " << version;
            }

            for (int g = 0; g < subSize / 8; ++g)
                for (int k = 16; k < groupStride; ++k)
                    EXPECT_EQ (groups[version].data()[g * groupStride + k], -7.0f) << "size " << subSize << ", group " << g;
        }
    }
}
