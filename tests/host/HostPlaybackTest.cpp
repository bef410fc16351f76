#include "HostedSolvar.h"

#include <cmath>
#include <limits>

// Playback as a host runs it: the instance prepared again at another rate
// without a release in between, the quality switched while it plays, blocks
// of any size up to the prepared one (and empty ones), now and then a block
// of bad samples from an upstream plug-in; and the delay the host compensates.

using hosted::findByName;
using hosted::loadSolvar;

namespace
{
bool allFinite (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

// A loaded instance and the two parameters these tests set.
class Vst3HostPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadSolvar();
        ASSERT_NE (plugin, nullptr);
        quality = findByName (*plugin, "Quality");
        threshold = findByName (*plugin, "Threshold");
        ASSERT_NE (quality, nullptr);
        ASSERT_NE (threshold, nullptr);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void setQuality (int mode) { quality->setValueNotifyingHost ((float) (mode - 1) / 2.0f); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioProcessorParameter* quality = nullptr;
    juce::AudioProcessorParameter* threshold = nullptr;
};
} // namespace

TEST_F (Vst3HostPlayback, ReprepareAtEveryRateWithOddBlocksAndBadInput)
{
    // -30 dB on the threshold's linear -60..20 dB range, so the noise is compressed.
    threshold->setValueNotifyingHost (30.0f / 80.0f);

    constexpr int preparedBlockSize = 1024;
    const int blockSizes[] = { 1, 7, 64, 0, 333, preparedBlockSize, 2 };
    juce::AudioBuffer<float> buffer (2, preparedBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        plugin->setPlayConfigDetails (2, 2, rate, preparedBlockSize);
        plugin->prepareToPlay (rate, preparedBlockSize);

        for (const int mode : { 2, 3, 1 })
        {
            const auto context = juce::String (rate) + " Hz, quality " + juce::String (mode);

            // Switched while playing: the host hears of the new latency on
            // its message thread, and it is the one a fresh prepare reports.
            setQuality (mode);
            hosted::idle (50);
            const auto latency = plugin->getLatencySamples();
            plugin->prepareToPlay (rate, preparedBlockSize);
            EXPECT_EQ (plugin->getLatencySamples(), latency) << context;

            if (rate == 44100.0)
                EXPECT_EQ (latency, mode == 1 ? 0 : mode == 2 ? 44 : 51) << context;

            double outSquares = 0.0;
            int numOut = 0;

            for (int block = 0; block < 28; ++block)
            {
                const auto size = blockSizes[block % (int) std::size (blockSizes)];
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), 2, 0, size);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < size; ++i)
                        part.setSample (ch, i, random.nextFloat() - 0.5f);

                if (block == 12 && size > 3)
                {
                    part.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
                    part.setSample (1, 2, std::numeric_limits<float>::infinity());
                    part.setSample (0, 3, -3.0e38f);
                }

                plugin->processBlock (part, midi);

                // Bad samples in, finite samples out, in that block too.
                ASSERT_TRUE (allFinite (part, size)) << context << ", block " << block;

                if (block >= 20)
                    for (int i = 0; i < size; ++i, ++numOut)
                        outSquares += part.getSample (0, i) * part.getSample (0, i);
            }

            // Still playing, and the latency the host was told still holds.
            EXPECT_GT (outSquares / numOut, 1.0e-4) << context;
            hosted::idle (20);
            EXPECT_EQ (plugin->getLatencySamples(), latency) << context;
        }
    }
}

TEST_F (Vst3HostPlayback, ProcessedSignalIsDelayedByTheReportedLatency)
{
    // Delay compensation lines the tracks up by the latency the plug-in
    // reports; the processed signal must lag its input by just that much.

    // The top of the threshold's -60..20 dB range: nothing is compressed.
    threshold->setValueNotifyingHost (1.0f);

    constexpr int blockSize = 256, numBlocks = 32, maxLag = 200;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int mode : { 1, 2, 3 })
        {
            const auto context = juce::String (rate) + " Hz, quality " + juce::String (mode);
            setQuality (mode);
            hosted::idle (20);
            plugin->setPlayConfigDetails (2, 2, rate, blockSize);
            plugin->prepareToPlay (rate, blockSize);
            hosted::idle (20);

            juce::Random random (11);
            std::vector<float> in, out;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < numBlocks; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto x = random.nextFloat() * 0.2f - 0.1f;
                    in.push_back (x);
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, x);
                }

                plugin->processBlock (buffer, midi);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            int bestLag = -1;
            double best = 0.0;

            for (int lag = 0; lag <= maxLag; ++lag)
            {
                double sum = 0.0;
                for (size_t i = (size_t) maxLag; i + (size_t) lag < out.size(); ++i)
                    sum += (double) in[i] * (double) out[i + (size_t) lag];

                if (sum > best)
                {
                    best = sum;
                    bestLag = lag;
                }
            }

            EXPECT_EQ (bestLag, plugin->getLatencySamples()) << context;
        }
    }
}

TEST_F (Vst3HostPlayback, MonoTrackCompressesInEveryMode)
{
    // A mono track: one channel in and out.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (plugin->setBusesLayout (mono));

    // -18 dB on the threshold's -60..20 dB range; ratio stays at 2.
    threshold->setValueNotifyingHost (42.0f / 80.0f);
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    for (const int mode : { 1, 2, 3 })
    {
        setQuality (mode);
        hosted::idle (20);
        plugin->prepareToPlay (rate, blockSize);
        ASSERT_EQ (plugin->getTotalNumInputChannels(), 1);

        const auto sine = hosted::reduceLoudSine (*plugin, rate, blockSize);
        EXPECT_TRUE (sine.allFinite) << "quality " << mode;
        EXPECT_LT (sine.reductionDb, -2.0) << "quality " << mode;
        EXPECT_GT (sine.reductionDb, -12.0) << "quality " << mode;
    }
}
