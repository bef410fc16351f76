#include "engine/ChannelLinking.h"
#include "processor/PluginProcessor.h"

#include <limits>

// The engine's block frame: input clean-up, auto-gain input measurement, the
// stereo-link decision, quality mode and up-sampling, the parameter pass,
// the per-sample loop, down-sampling, the Hygge convolution and the auto-gain
// output measurement.

namespace
{
// Hosts can hand over NaN, infinity or absurd values; any of them would stay
// in the filter, RMS, envelope and ratio states for good. Largest accepted
// magnitude: +100 dBFS.
constexpr float largestInputMagnitude = 100000.0f;

void sanitiseInput (juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* samples = block.getChannelPointer (ch);

        // Written without branches so that it vectorises: NaN fails both
        // comparisons and infinity the second, so both become 0.
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            const auto magnitude = std::abs (x);
            const auto limited = magnitude < std::numeric_limits<float>::infinity()
                                     ? std::copysign (largestInputMagnitude, x) : 0.0f;
            samples[i] = magnitude <= largestInputMagnitude ? x : limited;
        }
    }
}
} // namespace

void SolvarAudioProcessor::processCompressor (const juce::dsp::ProcessContextReplacing<float>& context)
{
    juce::ScopedNoDenormals noDenormals;

    auto& output = context.getOutputBlock();

    if (! enginePrepared || output.getNumChannels() == 0 || output.getNumSamples() == 0)
        return;

    // The engine has two processing channels: the first and the last of a
    // mono or stereo block.
    auto block = output.getSubsetChannelBlock (0, std::min<size_t> (output.getNumChannels(), 2));

    sanitiseInput (block);
    measureAutoGainInput (block);

    stereoLinked.store (isStereoLinked (channelLinkAmountParameter->load(), channelLinkFilterParameter->load()),
                        std::memory_order_relaxed);

    auto processing = selectQualityAndUpsample (block);

    if (processingRate != lastRate)
        rebuildRateTables();

    syncBlockParameters (parameterTouched.exchange (false, std::memory_order_acq_rel));
    runSampleLoop (processing, block.getNumChannels());
    downsample (block);
    convolveHygge (block);
    measureAutoGainOutput (block);
    publishDisplayValues();
}

void SolvarAudioProcessor::publishDisplayValues()
{
    for (size_t i = 0; i < loopState.ledLevels.size(); ++i)
        bandLedLevels[i].store (loopState.ledLevels[i], std::memory_order_relaxed);

    linkLimitActive.store (loopState.linkLimitActing ? 1.0f : 0.0f, std::memory_order_relaxed);

    // The envelope channels that ran: both, or the first alone when linked.
    const size_t numEnvelopeChannels = stereoLinked.load (std::memory_order_relaxed) ? 1 : 2;

    for (size_t ch = 0; ch < numEnvelopeChannels; ++ch)
        compressorChannels[ch].publishDisplayValues();

    for (size_t ch = 0; ch < 2; ++ch)
    {
        detectorLevelDb[ch].store (loopState.detectorDisplayDb[ch], std::memory_order_relaxed);
        effectiveRatio[ch].store (loopState.ratioState[ch], std::memory_order_relaxed);
    }
}
