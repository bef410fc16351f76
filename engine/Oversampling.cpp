/*
 * Raises each block to the processing rate and later brings it back down. prepareOversamplers has
 * to run first, giving the framework's oversamplers and the engine's stage copies the same
 * designs. Then, per block, selectQualityAndUpsample records its choice in lastQuality and
 * processingRate, and downsample follows lastQuality back.
 */
#include "engine/QualityModes.h"
#include "processor/PluginProcessor.h"

// Oversampling for the high and pristine modes: the framework's half-band
// equiripple stages (their designs and latencies kept exactly), run through
// the engine's own stage copies.

namespace
{
using OversamplingStage = HalfBandOversampler::StageDesign;

void addStages (juce::dsp::Oversampling<float>& oversampler, const OversamplingStage* stages, int numStages)
{
    // Without this, preparing again would stack new stages on the old ones, each doubling the
    // factor once more.
    oversampler.clearOversamplingStages();

    for (int i = 0; i < numStages; ++i)
        oversampler.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                          stages[i].widthUp, stages[i].stopUp,
                                          stages[i].widthDown, stages[i].stopDown);
}
} // namespace

void SolvarAudioProcessor::prepareOversamplers (double sampleRate, int maximumBlockSize)
{
    static constexpr OversamplingStage below46k[] = { { 0.06f, -90.0f, 0.065f, -80.0f },
                                                      { 0.255f, -85.0f, 0.255f, -75.0f },
                                                      { 0.26f, -70.0f, 0.26f, -60.0f } };
    static constexpr OversamplingStage below50k[] = { { 0.08f, -90.0f, 0.085f, -80.0f },
                                                      { 0.255f, -85.0f, 0.255f, -75.0f },
                                                      { 0.26f, -70.0f, 0.26f, -60.0f } };
    static constexpr OversamplingStage from50k[] = { { 0.12f, -90.0f, 0.125f, -80.0f },
                                                     { 0.255f, -85.0f, 0.255f, -75.0f } };

    // Only the first stage differs between the tables; its transition widens with the rate, as
    // 44100 takes 0.06 up, 48000 takes 0.08 and 96000 takes 0.12.
    const OversamplingStage* stages = sampleRate < 46000.0 ? below46k : sampleRate < 50000.0 ? below50k : from50k;
    // Each stage doubles the rate: three take 44100 to 352800, two take 96000 to 384000. The 50000
    // bound must match the one above, since from50k has two entries and a count of 3 would read
    // past its end.
    const int numPristineStages = sampleRate < 50000.0 ? 3 : 2;

    addStages (*oversamplerHigh, stages, 1);
    addStages (*oversamplerPristine, stages, numPristineStages);

    oversamplerHigh->initProcessing ((size_t) maximumBlockSize);
    oversamplerHigh->reset();
    oversamplerPristine->initProcessing ((size_t) maximumBlockSize);
    oversamplerPristine->reset();

    const auto numChannels = (size_t) 2;
    highStages.prepare (stages, 1, numChannels, (size_t) maximumBlockSize);
    pristineStages.prepare (stages, numPristineStages, numChannels, (size_t) maximumBlockSize);
}

juce::dsp::AudioBlock<float> SolvarAudioProcessor::selectQualityAndUpsample (juce::dsp::AudioBlock<float>& hostBlock)
{
    const auto mode = qualityModeIndex (qualityParameter->load());
    const auto hostRate = (int) hostSampleRate;

    auto upsample = [&] (HalfBandOversampler& oversampler, double quality)
    {
        // Entering a mode clears the filter history left from its last use; staying in it keeps
        // the history, so blocks join up. The test must come before lastQuality is overwritten.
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
    // No copy is made: the caller gets the host's own block and works on it in place.
    return hostBlock;
}

void SolvarAudioProcessor::downsample (juce::dsp::AudioBlock<float>& hostBlock)
{
    // Reads lastQuality rather than the parameter, which may have moved since upsampling; a block
    // raised by one set of stages must come down through the same set. Mode 0 has nothing to bring
    // down.
    const auto mode = qualityModeIndex ((float) lastQuality);

    if (mode == 1)
        highStages.processSamplesDown (hostBlock);
    else if (mode == 2)
        pristineStages.processSamplesDown (hostBlock);
}
