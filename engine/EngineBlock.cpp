#include "engine/ChannelLinking.h"
#include "engine/QualityModes.h"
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
    downsampleAndConvolve (block);
    measureAutoGainOutput (block);
    publishDisplayValues();
}

juce::dsp::AudioBlock<float> SolvarAudioProcessor::selectQualityAndUpsample (juce::dsp::AudioBlock<float>& hostBlock)
{
    const auto mode = qualityModeIndex (qualityParameter->load());
    const auto hostRate = (int) hostSampleRate;

    auto upsample = [&] (HalfBandOversampler& oversampler, double quality)
    {
        if (lastQuality != quality)
            oversampler.reset();

        lastQuality = quality;
        processingRate = hostRate * (int) oversampler.factor();

        const juce::dsp::AudioBlock<const float> input (hostBlock);
        return oversampler.processSamplesUp (input);
    };

    if (mode == 1)
        return upsample (highStages, 2.0);

    if (mode == 2)
        return upsample (pristineStages, 3.0);

    lastQuality = 1.0;
    processingRate = hostRate;
    return hostBlock;
}

void SolvarAudioProcessor::downsampleAndConvolve (juce::dsp::AudioBlock<float>& hostBlock)
{
    const auto mode = qualityModeIndex ((float) lastQuality);

    if (mode == 1)
        highStages.processSamplesDown (hostBlock);
    else if (mode == 2)
        pristineStages.processSamplesDown (hostBlock);

    // Which channels get the convolution follows from where the Hygge stages
    // ran, and from solo, which puts one channel's signal on both outputs.
    enum class Route { none, both, first, second };

    const auto warm1 = isSwitchOn (warmParameter);
    const auto warm2 = isSwitchOn (warmCh2Parameter);
    const auto solo1 = isSwitchOn (soloParameter);
    const auto solo2 = isSwitchOn (soloCh2Parameter);

    auto route = Route::none;

    if (stereoLinked.load (std::memory_order_relaxed))
        route = warm1 ? Route::both : Route::none;
    else if (warm1 && warm2)
        route = Route::both;
    else if (warm1)
        route = solo1 ? Route::both : solo2 ? Route::none : Route::first;
    else if (warm2)
        route = solo2 ? Route::both : solo1 ? Route::none : Route::second;

    const auto numChannels = hostBlock.getNumChannels();

    if (route == Route::none || (route == Route::second && numChannels < 2))
        return; // a mono block has no channel 2

    if (route == Route::both || numChannels < 2)
    {
        hyggeConvolution.process (hostBlock);
        return;
    }

    // One channel only: the other is kept aside and restored, while the
    // convolution's state for it still advances.
    const auto keep = route == Route::first ? (size_t) 1 : (size_t) 0;
    const auto numSamples = hostBlock.getNumSamples();
    auto scratch = juce::dsp::AudioBlock<float> (convolutionScratch).getSubBlock (0, numSamples);

    scratch.copyFrom (hostBlock.getSingleChannelBlock (keep));
    hyggeConvolution.process (hostBlock);
    hostBlock.getSingleChannelBlock (keep).copyFrom (scratch);
}

void SolvarAudioProcessor::publishDisplayValues()
{
    for (size_t i = 0; i < loopState.ledLevels.size(); ++i)
        bandLedLevels[i].store (loopState.ledLevels[i], std::memory_order_relaxed);

    linkLimitActive.store (loopState.linkLimitActing ? 1.0f : 0.0f, std::memory_order_relaxed);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        detectorLevelDb[ch].store (loopState.detectorDisplayDb[ch], std::memory_order_relaxed);
        effectiveRatio[ch].store (loopState.ratioState[ch], std::memory_order_relaxed);
    }
}
