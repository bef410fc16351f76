/*
 * Brings the compressor from a new host rate to a state where the first block can run. Control
 * enters at prepareToPlay, which refuses rates it can't design for, then clears the running state,
 * builds the oversamplers, filters and coefficient tables, and ends with one parameter pass at the
 * current mode's rate. The helpers below it fill members that the later steps and the sample loop
 * share, so their order matters: the oversamplers come before the latencies and table rates read
 * from them, and enginePrepared turns true only after the tables exist.
 */
#include "engine/EngineFilterDesign.h"
#include "engine/Hygge.h"
#include "engine/ChannelLinking.h"
#include "engine/Makeup.h"
#include "engine/QualityModes.h"
#include "processor/PluginProcessor.h"

void SolvarAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);

    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The upper bound also keeps the later conversion to int in range.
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
    // The array is indexed by quality value, 1 to 3, while the rate factors and tables below are
    // indexed by mode, 0 to 2. Fractional delays are rounded because the host takes whole samples.
    latencyForQuality[2].store (juce::roundToInt (oversamplerHigh->getLatencyInSamples()));
    latencyForQuality[3].store (juce::roundToInt (oversamplerPristine->getLatencyInSamples()));
    const auto latency = getLatencyForQuality (qualityParameter->load());
    setLatencySamples (latency);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) preparedBlockSize,
                                        (juce::uint32) juce::jmax (1, getTotalNumOutputChannels()) };
    smoothBypass.prepare (spec, latency);

    prepareHyggeConvolution (spec);

    prepareFilters (sampleRate);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        auto& gain = makeupGains[ch];
        gain.reset();
        gain.setRampDurationSeconds ((double) makeupRampSeconds);
        // The target is set before prepare, which snaps the smoother to it, so playback starts at
        // the parameter's gain instead of ramping towards it.
        gain.setGainDecibels ((ch == 0 ? gainParameter : gainCh2Parameter)->load());
        gain.prepare (spec);
    }

    lastGainDb = { { -888.0, -888.0 } };

    prepareAutoGainWeighting (sampleRate);

    // Coefficient tables for each mode's engine rate: tabulating allocates, so
    // it happens here and never on the audio thread.
    const auto hostRate = (int) sampleRate;
    // Must follow prepareOversamplers, since the factors come from the objects it builds. With a
    // factor of 4, a 48000 Hz host would give that mode tables for 192000 Hz.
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
    // Back to the one-based quality value: mode 0 is stored as 1.
    lastQuality = (double) (mode + 1);
    processingRate = hostRate * factors[mode];
    stereoLinked.store (isStereoLinked (channelLinkAmountParameter->load(), channelLinkFilterParameter->load()),
                        std::memory_order_relaxed);
    rebuildRateTables();
    syncBlockParameters (false);
}

void SolvarAudioProcessor::resolveLinkedPairs()
{
    // Column 0 is the first channel's parameter and column 1 its second-channel partner. The IDs
    // must match the parameter layout exactly, because an unknown ID yields a null pointer.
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
    // Envelope and ratio rest at 1.0, not zero: they are linear factors whose neutral value is
    // one.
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

    // Zero is below any rate prepareToPlay accepts, so it can't equal a real one.
    lastRate = 0;
    for (auto& choice : lastEmphasisChoice)
        choice.store (0.0, std::memory_order_relaxed);
    remembered = {};
    remembered.xRatioAltSpeed = -1.0;
    lastEnvelopeInputs = {};

    loopState.linkLimitActing = false;
    linkLimitActive.store (0.0f, std::memory_order_relaxed);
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

    // The sample loop keeps its filter memories here, apart from the filter objects, so clearing
    // those objects alone would leave old signal in the loop.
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
        // These memories start from values held by each voice, not from zero; both shaper memories
        // share one start value.
        loopState.hyggePreLowpassState[ch] = hyggeVoices[ch].preLowpassStart;
        loopState.hyggeShaperFeedbackState[ch] = hyggeVoices[ch].shaperStart;
        loopState.hyggeShaperHighpassState[ch] = hyggeVoices[ch].shaperStart;
    }

    const auto freq1 = det_freq1Parameter->load();
    const auto freq2 = det_freq2Parameter->load();

    // Per channel: [0, 1] low band, [2, 3] high band, [4, 5] mid low-passes, [6, 7] mid high-passes.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        // Channel 1's sections start at index 8. BandSplitLanes relies on this layout when it
        // assigns sections to lanes.
        auto* f = bandSplitFilters.data() + ch * 8;
        for (int i = 0; i < 2; ++i)
        {
            // Each band edge is two identical first-order sections in series. The mid band reuses
            // both frequencies, low-passed at freq2 and high-passed at freq1.
            installAndClear (f[0 + i], firstOrderLowPass (sampleRate, freq1));
            installAndClear (f[2 + i], firstOrderHighPass (sampleRate, freq2));
            installAndClear (f[4 + i], firstOrderLowPass (sampleRate, freq2));
            installAndClear (f[6 + i], firstOrderHighPass (sampleRate, freq1));
        }
    }

    // A level multiplied by this once per sample halves in 3 ms: at 48000 Hz that is 144 samples,
    // giving about 0.9952.
    const auto bandRelease = std::pow (0.5, 1.0 / (sampleRate * 0.003));
    for (auto& follower : bandPeakFollowers)
        follower.releaseCoef = bandRelease;
    loopState.bandPeakLevel = {};
}
