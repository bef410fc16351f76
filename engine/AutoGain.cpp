#include "processor/PluginProcessor.h"

// Automatic makeup gain: measures the weighted loudness of the input and of the
// output (with the present makeup divided out) over 2.25 s of host-rate audio
// and sets the makeup to the difference.
//
// The message thread only posts a request; the audio thread owns every
// counter, sum and filter state, so nothing is reset under its feet.

namespace
{
constexpr double measurementSeconds = 2.25;

constexpr float shelfFrequency = 1500.0f;
constexpr float shelfQ = 0.71f;
constexpr float shelfGainDb = 4.0f;
constexpr float highPassFrequency = 48.0f;
constexpr float highPassQ = 0.64f;

// A soloed mid channel leaves the engine scaled by the -3 dB mid/side factor;
// this brings it back to mid level.
constexpr float soloMidRestoreDb = 3.0f;

// Weighted input below -90 dB RMS is silence: there is nothing to match.
constexpr double silenceMeanSquare = 1.0e-9;

enum WeightingStage
{
    shelfStage = 0,
    highPassStage = 1
};

inline float weigh (std::array<juce::dsp::IIR::Filter<float>, 4>& filters, int channel, float x) noexcept
{
    auto& shelf = filters[(size_t) (channel * 2 + shelfStage)];
    auto& highPass = filters[(size_t) (channel * 2 + highPassStage)];
    return highPass.processSample (shelf.processSample (x));
}

// gainToDecibels of a mean square without its -100 dB floor: that floor, on a
// squared value, would flatten every signal below -50 dB RMS. -inf for zero.
inline float squaredGainToDecibels (double meanSquare) noexcept
{
    return meanSquare > 0.0 ? (float) (20.0 * std::log10 (meanSquare)) : -std::numeric_limits<float>::infinity();
}
} // namespace

//==============================================================================
void SolvarAudioProcessor::startAutoGain (int channel)
{
    // The request is the last thing written; a second click restarts.
    autoGainStartRequest.store (channel == 1 ? 1 : 0, std::memory_order_release);
    autoGainRequested.store (true, std::memory_order_release);
}

void SolvarAudioProcessor::designAutoGainWeighting (double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    const auto shelf = Coefficients::makeHighShelf (sampleRate, shelfFrequency, shelfQ,
                                                    juce::Decibels::decibelsToGain (shelfGainDb));
    const auto highPass = Coefficients::makeHighPass (sampleRate, highPassFrequency, highPassQ);

    for (auto* filters : { &inputWeighting, &outputWeighting })
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            (*filters)[(size_t) (channel * 2 + shelfStage)].coefficients = shelf;
            (*filters)[(size_t) (channel * 2 + highPassStage)].coefficients = highPass;
        }

        // Sizes each filter's state for its new order.
        for (auto& filter : *filters)
            filter.reset();
    }
}

void SolvarAudioProcessor::prepareAutoGainWeighting (double sampleRate)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    const auto rateChanged = sampleRate != autoGainHostRate;

    designAutoGainWeighting (sampleRate);
    autoGainHostRate = sampleRate;

    // A running measurement was sized for the old rate: start it again.
    if (rateChanged && autoGainMeasuring.load())
    {
        auto none = -1;
        autoGainStartRequest.compare_exchange_strong (none, autoGainMode);
    }
}

void SolvarAudioProcessor::measureAutoGainInput (const juce::dsp::AudioBlock<float>& block)
{
    if (autoGainStartRequest.load (std::memory_order_acquire) >= 0 && autoGainHostRate > 0.0)
    {
        const auto channel = autoGainStartRequest.exchange (-1, std::memory_order_acq_rel);

        autoGainTarget = juce::jmax (1, (int) (autoGainHostRate * measurementSeconds));
        autoGainInCount = 0;
        autoGainOutCount = 0;
        autoGainInSum = { { 0.0, 0.0 } };
        autoGainOutSum = { { 0.0, 0.0 } };
        autoGainMode = juce::jmax (0, channel);

        for (auto& filter : inputWeighting)
            filter.reset();
        for (auto& filter : outputWeighting)
            filter.reset();

        autoGainRequested.store (true);
        autoGainMeasuring.store (true);
    }

    const auto numChannels = (int) block.getNumChannels();

    if (! autoGainMeasuring.load() || autoGainInCount >= autoGainTarget || numChannels == 0)
        return;

    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer ((size_t) (numChannels - 1));
    const auto numSamples = (int) block.getNumSamples();
    const auto encodeMidSide = ! isSwitchOn (paramLinkParameter) && isSwitchOn (msModeParameter);
    const auto k = (double) msGain;

    for (int i = 0; i < numSamples && autoGainInCount < autoGainTarget; ++i)
    {
        double l = left[i];
        double r = right[i];

        if (encodeMidSide)
        {
            const auto mid = (l + r) * k;
            r = (l - r) * k;
            l = mid;
        }

        const auto y1 = (double) weigh (inputWeighting, 0, (float) l);
        const auto y2 = (double) weigh (inputWeighting, 1, (float) r);
        autoGainInSum[0] += y1 * y1;
        autoGainInSum[1] += y2 * y2;

        if (++autoGainInCount == autoGainTarget)
        {
            autoGainInSum[0] /= autoGainTarget;
            autoGainInSum[1] /= autoGainTarget;
        }
    }
}

void SolvarAudioProcessor::measureAutoGainOutput (const juce::dsp::AudioBlock<float>& block)
{
    const auto numChannels = (int) block.getNumChannels();

    if (! autoGainMeasuring.load() || autoGainOutCount >= autoGainTarget || numChannels == 0)
        return;

    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer ((size_t) (numChannels - 1));
    const auto numSamples = (int) block.getNumSamples();
    const auto unlinkedMidSide = ! isSwitchOn (paramLinkParameter) && isSwitchOn (msModeParameter);
    const auto soloMid = isSwitchOn (soloParameter);
    const auto soloSide = isSwitchOn (soloCh2Parameter);
    const auto k = (double) msGain;
    const auto soloMidRestore = juce::Decibels::decibelsToGain (soloMidRestoreDb);

    // The makeup is divided out sample by sample; the factors are only
    // recomputed when its raw value moves.
    auto makeup1 = std::numeric_limits<float>::quiet_NaN();
    auto makeup2 = makeup1;
    float divide1 = 1.0f, divide2 = 1.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        double l = left[i];
        double r = right[i];

        if (unlinkedMidSide)
        {
            if (! soloMid && ! soloSide)
            {
                const auto mid = (l + r) * k;
                r = (l - r) * k;
                l = mid;
            }
            else if (soloMid)
            {
                l *= soloMidRestore;
            }
        }

        if (const auto g = gainParameter->load (std::memory_order_relaxed); g != makeup1)
        {
            makeup1 = g;
            divide1 = juce::Decibels::decibelsToGain (-g);
        }

        if (const auto g = gainCh2Parameter->load (std::memory_order_relaxed); g != makeup2)
        {
            makeup2 = g;
            divide2 = juce::Decibels::decibelsToGain (-g);
        }

        l *= divide1;
        r *= divide2;

        const auto y1 = (double) weigh (outputWeighting, 0, (float) l);
        const auto y2 = (double) weigh (outputWeighting, 1, (float) r);
        autoGainOutSum[0] += y1 * y1;
        autoGainOutSum[1] += y2 * y2;

        if (++autoGainOutCount >= autoGainTarget)
        {
            finishAutoGain();
            return;
        }
    }
}

void SolvarAudioProcessor::finishAutoGain()
{
    autoGainOutSum[0] /= autoGainTarget;
    autoGainOutSum[1] /= autoGainTarget;

    const auto linked = isSwitchOn (paramLinkParameter);
    double input = 0.0, output = 0.0;
    auto* destination = makeupGainParam;

    if (linked)
    {
        input = autoGainInSum[0] + autoGainInSum[1];
        output = autoGainOutSum[0] + autoGainOutSum[1];
    }
    else if (autoGainMode == 0)
    {
        input = autoGainInSum[0];
        output = autoGainOutSum[0];
    }
    else
    {
        input = autoGainInSum[1];
        output = autoGainOutSum[1];
        destination = makeupGainCh2Param;
    }

    // Silence, a silent output or NaN audio give no usable figure: the
    // user's makeup stays as it was.
    if (input >= silenceMeanSquare && std::isfinite (input) && std::isfinite (output))
    {
        // Half the difference of the squared levels: the difference of the RMS levels.
        const auto difference = squaredGainToDecibels (input) - squaredGainToDecibels (output);
        const auto makeupDb = (float) (0.5 * (double) difference);

        if (std::isfinite (makeupDb))
            destination->setValueNotifyingHost (destination->convertTo0to1 (makeupDb));
    }

    autoGainMeasuring.store (false);
    // A click that arrived during the last block starts the next measurement.
    autoGainRequested.store (autoGainStartRequest.load() >= 0);
}
