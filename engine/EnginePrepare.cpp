#include "engine/EngineFilterDesign.h"
#include "engine/EngineHygge.h"
#include "engine/ImpulseResponses.h"
#include "engine/Makeup.h"
#include "engine/QualityModes.h"
#include "engine/ChannelLinking.h"
#include "processor/PluginProcessor.h"

namespace
{

using OversamplingStage = HalfBandOversampler::StageDesign;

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

void addStages (juce::dsp::Oversampling<float>& oversampler, const OversamplingStage* stages, int numStages)
{
    oversampler.clearOversamplingStages();

    for (int i = 0; i < numStages; ++i)
        oversampler.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                          stages[i].widthUp, stages[i].stopUp,
                                          stages[i].widthDown, stages[i].stopDown);
}

} // namespace

void SolvarAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    if (! (sampleRate >= 1000.0 && sampleRate < 1.0e7))
    {
        // Not a rate anything can be designed for: pass audio through untouched.
        enginePrepared = false;
        for (auto& l : latencyForQuality)
            l.store (0);
        setLatencySamples (0);
        return;
    }

    hostSampleRate = sampleRate;
    resolveLinkedPairs();
    resetEngineState();
    prepareOversamplers (sampleRate, preparedBlockSize);

    // Latency of every mode, so a later quality change reports the right figure.
    latencyForQuality[1].store (0);
    latencyForQuality[2].store (juce::roundToInt (oversamplerHigh->getLatencyInSamples()));
    latencyForQuality[3].store (juce::roundToInt (oversamplerPristine->getLatencyInSamples()));
    const auto latency = getLatencyForQuality (qualityParameter->load());
    setLatencySamples (latency);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize,
                                        (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    smoothBypass.prepare (spec, latency);

    // Loading before prepare installs the response synchronously, so the very
    // first block is already convolved with it (a load after prepare would be
    // installed a few blocks later, with a crossfade).
    const auto response = impulseResponseForRate (sampleRate);
    hyggeImpulseLoader.loadImpulseResponse (response.data, (size_t) response.size,
                                            juce::dsp::Convolution::Stereo::yes,
                                            juce::dsp::Convolution::Trim::no, 0,
                                            juce::dsp::Convolution::Normalise::no);
    hyggeImpulseLoader.prepare (spec);
    hyggeConvolution.setImpulseResponse (captureImpulseResponse (hyggeImpulseLoader, spec));
    convolutionScratch.setSize (1, preparedBlockSize);

    prepareFilters (sampleRate);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& gain = makeupGains[ch];
        gain.reset();
        gain.setRampDurationSeconds ((double) makeupRampSeconds);
        gain.setGainDecibels ((ch == 0 ? gainParameter : gainCh2Parameter)->load());
        gain.prepare (spec);
    }

    lastGainDb = { { -888.0, -888.0 } };

    prepareAutoGainWeighting (sampleRate);

    // Coefficient tables for each mode's engine rate: tabulating allocates, so
    // it happens here and never on the audio thread.
    const auto hostRate = (int) sampleRate;
    const int factors[3] = { 1, (int) oversamplerHigh->getOversamplingFactor(),
                             (int) oversamplerPristine->getOversamplingFactor() };

    for (size_t mode = 0; mode < 3; ++mode)
        initialiseCoefficientTables (releaseTables[mode], attackTables[mode], hostRate * factors[mode]);

    for (auto& channel : compressorChannels)
        channel.forgetTableLookups();

    enginePrepared = true;

    // Run the first block's parameter pass now, at the rate of the current
    // mode: the first block then finds nothing to recompute and the audio
    // thread does no design work (nor any allocation) until a parameter moves.
    const auto mode = qualityModeIndex (qualityParameter->load());
    lastQuality = (double) (mode + 1);
    processingRate = hostRate * factors[mode];
    stereoLinked.store (isStereoLinked (channelLinkAmountParameter->load(), channelLinkFilterParameter->load()),
                        std::memory_order_relaxed);
    rebuildRateTables();
    syncBlockParameters (false);
}

void SolvarAudioProcessor::resolveLinkedPairs()
{
    static constexpr const char* ids[numLinkedPairs][2] = {
        { "sc_hp_freqParam", "sc_hp_freqCh2Param" }, { "sc_lp_freqParam", "sc_lp_freqCh2Param" },
        { "sc_eq_typeParam", "sc_eq_typeCh2Param" }, { "sc_peak_choiceParam", "sc_peak_choiceCh2Param" },
        { "attackParam", "attackCh2Param" },         { "releaseParam", "releaseCh2Param" },
        { "relCurveParam", "relCurveCh2Param" },     { "ratioParam", "ratioCh2Param" },
        { "thresholdParam", "thresholdCh2Param" },   { "kneeParam", "kneeCh2Param" },
        { "nonlinParam", "nonlinCh2Param" },         { "gainParam", "gainCh2Param" },
        { "grLimitParam", "grLimitCh2Param" },       { "mixParam", "mixCh2Param" },
    };

    for (size_t i = 0; i < (size_t) numLinkedPairs; ++i)
        linkedPairs[i] = { apvts.getRawParameterValue (ids[i][0]), apvts.getRawParameterValue (ids[i][1]),
                           apvts.getParameter (ids[i][0]), apvts.getParameter (ids[i][1]) };
}

void SolvarAudioProcessor::resetEngineState()
{
    loopState.envelopeOutput = { { 1.0, 1.0 } };
    loopState.ratioState = { { 1.0, 1.0 } };
    for (auto& r : effectiveRatio)
        r.store (1.0, std::memory_order_relaxed);
    ratioSmoother = { 0.0, 1.0, 0.0 };

    loopState.bandRmsState = {};
    loopState.bandPeakLevel = {};
    loopState.bandRmsLevel = {};
    loopState.bandLevel = {};
    loopState.detectorLevel = {};
    loopState.crestDb = {};
    loopState.peakDb = {};
    loopState.ledLevels = {};
    kneeThresholdDb = {};

    lastRate = 0;
    for (auto& choice : lastEmphasisChoice)
        choice.store (0.0, std::memory_order_relaxed);
    remembered = {};
    remembered.xRatioAltSpeed = -1.0;
    lastEnvelopeInputs = {};

    loopState.linkLimitActing = false;
    linkLimitActive.store (0.0f, std::memory_order_relaxed);
}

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

    const OversamplingStage* stages = sampleRate < 46000.0 ? below46k : sampleRate < 50000.0 ? below50k : from50k;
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

void SolvarAudioProcessor::prepareFilters (double sampleRate)
{
    using namespace engine_filters;

    // Host-rate designs; the first parameter pass redesigns them at the engine rate.
    installAndClear (scHighPass[0], firstOrderHighPass (sampleRate, sc_hp_freqParameter->load()));
    installAndClear (scHighPass[1], firstOrderHighPass (sampleRate, sc_hp_freqCh2Parameter->load()));
    installAndClear (scLowPass[0], firstOrderLowPass (sampleRate, sc_lp_freqParameter->load()));
    installAndClear (scLowPass[1], firstOrderLowPass (sampleRate, sc_lp_freqCh2Parameter->load()));
    for (auto& bell : scEmphasis)
        installAndClear (bell, peak (sampleRate, 6000.0f, 0.9f, 1.333f));

    loopState.scHighPassState = {};
    loopState.scLowPassState = {};
    loopState.scEmphasisState = {};
    loopState.bandSplitState = {};

    const auto hostRate = (int) sampleRate;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        hyggeInShelf[ch].setup (100.0f, 12.0f, hostRate);
        hyggeOutShelf[ch].setup (99.5f, -12.0f, hostRate);
        hyggeInShelf[ch].lowState = 0.0;
        hyggeOutShelf[ch].lowState = 0.0;
        loopState.hyggePreLowpassState[ch] = hyggeVoices[ch].preLowpassStart;
        loopState.hyggeShaperFeedbackState[ch] = hyggeVoices[ch].shaperStart;
        loopState.hyggeShaperHighpassState[ch] = hyggeVoices[ch].shaperStart;
    }

    const auto freq1 = det_freq1Parameter->load();
    const auto freq2 = det_freq2Parameter->load();

    // Per channel: [0, 1] low band, [2, 3] high band, [4, 5] mid low-passes, [6, 7] mid high-passes.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto* f = bandSplitFilters.data() + ch * 8;
        for (int i = 0; i < 2; ++i)
        {
            installAndClear (f[0 + i], firstOrderLowPass (sampleRate, freq1));
            installAndClear (f[2 + i], firstOrderHighPass (sampleRate, freq2));
            installAndClear (f[4 + i], firstOrderLowPass (sampleRate, freq2));
            installAndClear (f[6 + i], firstOrderHighPass (sampleRate, freq1));
        }
    }

    const auto bandRelease = std::pow (0.5, 1.0 / (sampleRate * 0.003));
    for (auto& follower : bandPeakFollowers)
        follower.releaseCoef = bandRelease;
    loopState.bandPeakLevel = {};
}
