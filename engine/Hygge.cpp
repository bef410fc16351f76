#include "engine/ImpulseResponses.h"
#include "processor/PluginProcessor.h"

// The Hygge stage's convolution: its impulse response for the host rate, and
// which channels it runs on.

namespace
{
// The response the framework's convolution has installed (read from the file,
// resampled when the rates differ), taken as its answer to a unit impulse.
// The built-in files are mono: both channels get the same response.
std::vector<float> captureImpulseResponse (juce::dsp::Convolution& loader, const juce::dsp::ProcessSpec& spec)
{
    const auto length = loader.getCurrentIRSize();
    const auto blockSize = (int) spec.maximumBlockSize;
    std::vector<float> response ((size_t) length);
    juce::AudioBuffer<float> buffer ((int) spec.numChannels, blockSize);

    loader.reset();

    for (int start = 0; start < length; start += blockSize)
    {
        buffer.clear();

        if (start == 0)
            buffer.setSample (0, 0, 1.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        loader.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int i = 0; i < std::min (blockSize, length - start); ++i)
            response[(size_t) (start + i)] = buffer.getSample (0, i);
    }

    loader.reset();
    return response;
}
} // namespace

void SolvarAudioProcessor::prepareHyggeConvolution (const juce::dsp::ProcessSpec& spec)
{
    // Loading before prepare installs the response synchronously, so the very
    // first block is already convolved with it (a load after prepare would be
    // installed a few blocks later, with a crossfade).
    const auto response = impulseResponseForRate (spec.sampleRate);
    hyggeImpulseLoader.loadImpulseResponse (response.data, (size_t) response.size,
                                            juce::dsp::Convolution::Stereo::yes,
                                            juce::dsp::Convolution::Trim::no, 0,
                                            juce::dsp::Convolution::Normalise::no);
    hyggeImpulseLoader.prepare (spec);
    hyggeConvolution.setImpulseResponse (captureImpulseResponse (hyggeImpulseLoader, spec));
    convolutionScratch.setSize (1, (int) spec.maximumBlockSize);
}

void SolvarAudioProcessor::convolveHygge (juce::dsp::AudioBlock<float>& hostBlock)
{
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

