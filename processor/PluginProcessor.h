#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "Parameters.h"
#include "PluginSettings.h"
#include "SlotName.h"
#include "engine/BlockSyncContext.h"
#include "engine/CompressorChannel.h"
#include "engine/DspHelpers.h"
#include "engine/EngineFilterDesign.h"
#include "engine/HalfBandOversampler.h"
#include "engine/HyggeConvolution.h"
#include "engine/SampleLoopState.h"
#include "engine/SmoothBypass.h"
#include "platform/ff_meters/LevelMeterSource.h"

#include <array>
#include <atomic>

class SolvarAudioProcessor : public juce::AudioProcessor,
                             public juce::Timer,
                             private juce::AudioProcessorValueTreeState::Listener
{
public:
    SolvarAudioProcessor();
    ~SolvarAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Solvar"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts and validators reject a program without a name.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // One-shot post-load timer: clears stateJustLoaded.
    void timerCallback() override;

    //==============================================================================
    FFAU::LevelMeterSource* getMeterSource() { return &meterSource; }
    void swapABSlots();
    // Makes the copies the next block would make, so that what is saved or
    // stored in a slot is what plays. Callback lock held (or audio thread).
    void completeLinkCopies();
    void startAutoGain (int channel);
    void processCompressor (const juce::dsp::ProcessContextReplacing<float>& context);

    static double clampValue (double x, double lo, double hi) noexcept { return ::clampValue (x, lo, hi); }
    static double maxOfThree (double a, double b, double c) noexcept { return ::maxOfThree (a, b, c); }
    static double fastTanh (double x) noexcept { return ::fastTanh (x); }

    // The host-bypass rule, shared with the editor's choice of window height:
    // these hosts get no plug-in bypass parameter.
    static bool hostWithholdsBypass (const juce::PluginHostType& host, const juce::String& hostExecutableFileName);
    // The file-name part of the host executable's path (empty when unknown).
    static juce::String hostExecutableFileName();
    bool isBypassWithheld() const noexcept { return bypassWithheld; }

    // Adds the "*" modified marker to the active slot's preset name. Message
    // thread only; parameterChanged only raises a flag that this consumes.
    void applyPendingPresetMarker();

    // Message-thread work, polled at 20 Hz (public so tests can run a tick).
    // Reports parameters the audio thread changed as user edits (gesture,
    // value, end), so that every host's view shows them.
    void reportParametersToHost();
    // After a load, takes the loaded values as the engine's remembered values
    // when no block has done so yet, so an idle instance never copies over them.
    void settleLoadedValues();
    // Completes an A/B switch that no block has performed since the last tick:
    // the editor already shows the new slot, so edits must land in it.
    void completeStalledSwitch();

    // Latency of a quality mode (1, 2, 3) at the prepared rate.
    int getLatencyForQuality (float quality) const noexcept;

    //==============================================================================
    juce::PluginHostType hostType;

    // Raw parameter values, first group.
    std::atomic<float>* qualityParameter = nullptr;
    std::atomic<float>* gainParameter = nullptr;
    std::atomic<float>* mixParameter = nullptr;
    std::atomic<float>* mixCh2Parameter = nullptr;
    std::atomic<float>* soloParameter = nullptr;
    std::atomic<float>* soloCh2Parameter = nullptr;
    std::atomic<float>* sc_hp_freqParameter = nullptr;
    std::atomic<float>* sc_hp_freqCh2Parameter = nullptr;
    std::atomic<float>* sc_peak_choiceParameter = nullptr;
    std::atomic<float>* sc_peak_choiceCh2Parameter = nullptr;
    std::atomic<float>* sc_eq_typeParameter = nullptr;
    std::atomic<float>* sc_eq_typeCh2Parameter = nullptr;
    std::atomic<float>* sc_peak_softParameter = nullptr;
    std::atomic<float>* sc_peak_softCh2Parameter = nullptr;
    std::atomic<float>* sc_lp_freqParameter = nullptr;
    std::atomic<float>* sc_lp_freqCh2Parameter = nullptr;
    std::atomic<float>* thresholdParameter = nullptr;
    std::atomic<float>* thresholdCh2Parameter = nullptr;
    std::atomic<float>* ratioParameter = nullptr;
    std::atomic<float>* ratioCh2Parameter = nullptr;
    std::atomic<float>* attackParameter = nullptr;
    std::atomic<float>* attackCh2Parameter = nullptr;
    std::atomic<float>* releaseParameter = nullptr;
    std::atomic<float>* releaseCh2Parameter = nullptr;
    std::atomic<float>* relCurveParameter = nullptr;
    std::atomic<float>* relCurveCh2Parameter = nullptr;
    std::atomic<float>* kneeParameter = nullptr;
    std::atomic<float>* kneeCh2Parameter = nullptr;
    std::atomic<float>* nonlinParameter = nullptr;
    std::atomic<float>* nonlinCh2Parameter = nullptr;
    std::atomic<float>* grLimitParameter = nullptr;
    std::atomic<float>* grLimitCh2Parameter = nullptr;
    std::atomic<float>* det_freq1Parameter = nullptr;
    std::atomic<float>* det_freq2Parameter = nullptr;
    std::atomic<float>* det_avg_lowParameter = nullptr;
    std::atomic<float>* det_avg_midParameter = nullptr;
    std::atomic<float>* det_avg_highParameter = nullptr;
    std::atomic<float>* det_weight_lowParameter = nullptr;
    std::atomic<float>* det_weight_midParameter = nullptr;
    std::atomic<float>* det_weight_highParameter = nullptr;
    std::atomic<float>* freqDepRatioLowParameter = nullptr;
    std::atomic<float>* freqDepRatioMidParameter = nullptr;
    std::atomic<float>* freqDepRatioHighParameter = nullptr;
    std::atomic<float>* env2AttAddParameter = nullptr;
    std::atomic<float>* env2RelAddParameter = nullptr;
    std::atomic<float>* envMixParameter = nullptr;
    std::atomic<float>* sc_env_smooth_freqParameter = nullptr;
    std::atomic<float>* useAttModParameter = nullptr;
    std::atomic<float>* useRelModParameter = nullptr;
    std::atomic<float>* xAttQuietRangeParameter = nullptr;
    std::atomic<float>* xAttQuietParameter = nullptr;
    std::atomic<float>* xAttLoudParameter = nullptr;
    std::atomic<float>* xRelQuietRangeParameter = nullptr;
    std::atomic<float>* xRelQuietParameter = nullptr;
    std::atomic<float>* xRelLoudParameter = nullptr;
    std::atomic<float>* xTransAttParameter = nullptr;
    std::atomic<float>* xTransRelParameter = nullptr;
    std::atomic<float>* xMemAttParameter = nullptr;
    std::atomic<float>* xMemRelParameter = nullptr;
    std::atomic<float>* det_peak_lowParameter = nullptr;
    std::atomic<float>* det_peak_midParameter = nullptr;
    std::atomic<float>* det_peak_highParameter = nullptr;
    std::atomic<float>* rmsPeakLinkParameter = nullptr;
    std::atomic<float>* channelLinkAmountParameter = nullptr;
    std::atomic<float>* paramLinkParameter = nullptr;

    std::atomic<bool> stereoLinked { false };

    // Raw parameter values, second group.
    std::atomic<float>* msModeParameter = nullptr;
    std::atomic<float>* gainCh2Parameter = nullptr;
    std::atomic<float>* meterZoomParameter = nullptr;
    std::atomic<float>* warmParameter = nullptr;
    std::atomic<float>* warmCh2Parameter = nullptr;
    std::atomic<float>* bypassParameter = nullptr;
    std::atomic<float>* channelLinkBiasParameter = nullptr;
    std::atomic<float>* channelLinkFilterParameter = nullptr;
    std::atomic<float>* channelLinkLimitParameter = nullptr;
    std::atomic<float>* meterModeParameter = nullptr;
    std::atomic<float>* xMemAltSpeedParameter = nullptr;
    std::atomic<float>* xRatioAltSpeedParameter = nullptr;
    std::atomic<float>* showTooltipsParameter = nullptr;
    std::atomic<float>* showStyleEditorParameter = nullptr;

    juce::Random noiseSource;
    std::array<std::atomic<float>, 6> bandLedLevels {};
    std::atomic<float> linkLimitActive { 0.0f };
    std::array<PeakFollower, 2> meterFollowers;
    std::array<PeakFollower, 2> detectorLevelFollowers;
    std::array<std::atomic<double>, 2> detectorLevelDb { { -60.0, -60.0 } };

    // Ring values as the editor's display timer last showed them.
    struct DisplaySnapshot
    {
        double ratio1 = 2.0, ratio2 = 2.0;
        float attackMs1 = 25.0f, releaseMs1 = 350.0f;
        float attackMs2 = 25.0f, releaseMs2 = 350.0f;
        double detectorLevel1 = -60.0, detectorLevel2 = -60.0;
    };
    DisplaySnapshot displaySnapshot;

    juce::AudioProcessorValueTreeState apvts;

    // A/B slots: the active slot lives in apvts, the inactive one here. The
    // four names share one lock (host saves read them on any thread).
    juce::ValueTree presetA, presetB;
    juce::CriticalSection slotNamesLock;
    SlotName presetNameA { slotNamesLock, "Default" }, presetNameB { slotNamesLock };
    SlotName styleNameA { slotNamesLock, "SOLVAR DEFAULT" }, styleNameB { slotNamesLock };
    std::atomic<int> activePreset { 0 };
    std::atomic<bool> abSwitchRequested { false };
    std::atomic<bool> stateJustLoaded { false };
    std::atomic<bool> parameterTouched { false };
    // Set when a load changes a parameter; the next engine pass copies nothing.
    std::atomic<bool> loadedValuesPending { false };

    PluginSettings settings;

    std::array<double, 2> lastGainDb { { -888.0, -888.0 } };

    // Auto makeup.
    std::atomic<bool> autoGainRequested { false };
    std::atomic<bool> autoGainMeasuring { false };
    int autoGainTarget = 17640;
    int autoGainInCount = 0;
    int autoGainOutCount = 0;
    std::array<double, 2> autoGainInSum { { 0.0, 0.0 } };
    std::array<double, 2> autoGainOutSum { { 0.0, 0.0 } };
    int autoGainMode = 0;

    std::array<std::atomic<double>, 2> lastEmphasisChoice { { 0.0, 0.0 } };

    // Engine constants.
    const double pi = 3.141592653589793;
    const double minusTwoPi = -6.283185307179586;
    const double ln10 = (double) std::log (10.0f);
    const float msGain = 0.70794576f; // -3 dB
    std::array<std::atomic<double>, 2> effectiveRatio { { 1.0, 1.0 } };

    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerHigh;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplerPristine;
    // The framework oversamplers above hold each mode's design and report its
    // latency; these run the same FIR stages on the audio thread, cheaper.
    HalfBandOversampler highStages, pristineStages;

    // Sidechain, detector band split and auto makeup weighting filters.
    std::array<juce::dsp::IIR::Filter<float>, 2> scHighPass, scLowPass, scEmphasis;
    std::array<juce::dsp::IIR::Filter<float>, 16> bandSplitFilters;
    std::array<juce::dsp::IIR::Filter<float>, 4> inputWeighting, outputWeighting; // [channel * 2 + stage]

    // The framework's convolution reads (and for other rates resamples) the
    // impulse response; hyggeConvolution runs it.
    juce::dsp::Convolution hyggeImpulseLoader;
    HyggeConvolution hyggeConvolution;
    std::array<juce::dsp::Gain<float>, 2> makeupGains;
    // Envelope coefficient tables, one pair per quality mode (1..3 at [0..2]),
    // built by prepareToPlay so a mode switch never tabulates on the audio thread.
    std::array<juce::dsp::LookupTableTransform<float>, 3> releaseTables, attackTables;
    SmoothBypass smoothBypass;
    FFAU::LevelMeterSource meterSource;
    std::array<double, 2> meterGainReduction { { 1.0, 1.0 } };

    std::array<PeakFollower, 6> bandPeakFollowers;
    std::array<CompressorChannel, 2> compressorChannels;
    std::array<ShelfFilter, 2> hyggeInShelf, hyggeOutShelf;

    //==============================================================================
    // Compressor engine: per-block values, remembered values and per-sample state.
    // Hot state is plain; display values above are published once per block.

    // Per-block values.
    int processingRate = 44100;
    bool freqRatioActive = false;
    bool linkLimitOn = false;
    bool hyggeCh2On = false;
    std::array<float, 2> kneeDb {}, relaxAmount {};   // read once per block with their inverses
    std::array<double, 2> inverseKnee {}, inverseRelax {};

    // Remembered values: the raw values as the last block used them.
    struct RememberedValues
    {
        double meterMode = 0.0;
        std::array<double, 2> scHighPass {}, scLowPass {}, scType {}, scSoft {};
        double detFreq1 = 0.0, detFreq2 = 0.0;
        std::array<double, 3> detAverage {}, detWeight {}, detPeak {};
        double linkAmount = 0.0, linkBias = 0.0, linkFilter = 0.0;
        std::array<double, 2> ratio {}, threshold {}, knee {}, relax {}, grLimit {}, mix {};
        double xRatioAltSpeed = -1.0;
    };
    RememberedValues remembered;

    std::array<EnvelopeInputs, 2> lastEnvelopeInputs {};
    int lastRate = 0;
    double lastQuality = 0.0;
    bool lastStereoLinked = false;

    // Computed per block.
    std::array<OnePoleCoefficients, 3> bandRmsCoefs {};
    std::array<double, 3> bandWeight {}, bandPeakScale {};
    std::array<double, 3> bandRmsLink { { 1.0, 1.0, 1.0 } }, bandPeakLink { { 1.0, 1.0, 1.0 } };
    OnePoleCoefficients ratioSmoother;
    OnePoleFilter ratioSpeedSmoother;
    std::array<float, 2> inverseRatio { { 0.5f, 0.5f } };
    std::array<double, 2> kneeThresholdDb {};
    std::array<double, 2> grLimitFloorDb {};
    std::array<float, 2> grLimitKneeDb {};
    std::array<float, 2> mixWetWeight { { 1.0f, 1.0f } }, mixDryWeight {};
    std::array<double, 2> peakPullLimit {}, peakPullOffset {};
    std::array<OnePoleCoefficients, 2> hyggePreLowpass, hyggeShaperFeedback, hyggeShaperHighpass;

    // The state the per-sample loop carries from sample to sample and block to block.
    SampleLoopState loopState;

    // Moves whenever a raw value that the sample loop reads for every sample
    // changes, so the loop reads them again only then.
    RawValueChanges sampleLoopChanges;

    // Link copies: the coupled pairs, resolved once so the audio thread never
    // looks a parameter up by ID.
    struct LinkedPair
    {
        std::atomic<float>* channel1;
        std::atomic<float>* channel2;
        juce::RangedAudioParameter* parameter1;
        juce::RangedAudioParameter* parameter2;
    };
    enum LinkedPairIndex { scHighPassPair, scLowPassPair, scTypePair, scChoicePair, attackPair, releasePair,
                           relCurvePair, ratioPair, thresholdPair, kneePair, relaxPair, gainPair, grLimitPair,
                           mixPair, numLinkedPairs };
    std::array<LinkedPair, numLinkedPairs> linkedPairs {};

    juce::AudioBuffer<float> convolutionScratch;
    bool enginePrepared = false;
    double hostSampleRate = 44100.0;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Soft-bypass step, engine and crossfade; true when the engine ran.
    bool runBlock (juce::AudioBuffer<float>& buffer);
    void feedMeterSource (int numChannels);
    void prepareAutoGainWeighting (double sampleRate);
    void measureAutoGainInput (const juce::dsp::AudioBlock<float>& block);
    void measureAutoGainOutput (const juce::dsp::AudioBlock<float>& block);
    void designAutoGainWeighting (double sampleRate);
    void finishAutoGain();

    friend struct AutoGainTestAccess;

    // Parameters that the state restore, the slot swap and the auto makeup
    // set; cached so the audio thread never looks them up by ID.
    juce::RangedAudioParameter* const rmsPeakLinkSwitch = apvts.getParameter ("rmsPeakLinkParam");
    juce::RangedAudioParameter* const paramLinkSwitch = apvts.getParameter ("paramLinkParam");
    juce::RangedAudioParameter* const makeupGainParam = apvts.getParameter ("gainParam");
    juce::RangedAudioParameter* const makeupGainCh2Param = apvts.getParameter ("gainCh2Param");

    // Auto makeup hand-over: startAutoGain posts the channel here (-1: none)
    // and the audio thread does every reset.
    std::atomic<int> autoGainStartRequest { -1 };
    double autoGainHostRate = 0.0; // set by prepareAutoGainWeighting

    // Engine steps.
    void resetEngineState();
    void prepareOversamplers (double sampleRate, int maximumBlockSize);
    void prepareFilters (double sampleRate);
    void resolveLinkedPairs();
    juce::dsp::AudioBlock<float> selectQualityAndUpsample (juce::dsp::AudioBlock<float>& hostBlock);
    void rebuildRateTables();
    void syncBlockParameters (bool touched);
    // The block sync's parts, one per concept, each in its concept's file.
    void syncOutputStage (const BlockSyncContext& sync);
    void syncSidechain (const BlockSyncContext& sync);
    bool syncDetector (const BlockSyncContext& sync);
    void syncEnvelopes (const BlockSyncContext& sync);
    void syncChannelLinkLimit (const BlockSyncContext& sync);
    void syncGainComputer (const BlockSyncContext& sync, bool detectorChanged);
    void runSampleLoop (juce::dsp::AudioBlock<float>& block, size_t numProcessChannels);
    void downsample (juce::dsp::AudioBlock<float>& hostBlock);
    void prepareHyggeConvolution (const juce::dsp::ProcessSpec& spec);
    void convolveHygge (juce::dsp::AudioBlock<float>& hostBlock);
    void publishDisplayValues();
    bool copyLinked (LinkedPairIndex pair, const std::array<double, 2>& last);
    bool copyLinkedEnvelope (int fromChannel);
    void makeLinkCopies();
    bool linkCopiesAllowed() const noexcept;
    void copyParameter (juce::RangedAudioParameter* from, juce::RangedAudioParameter* to);
    // Lock-free: any thread may mark a parameter for the message thread's report.
    void markForHostReport (int parameterIndex) noexcept;

    // Bumps sampleLoopChanges for the parameters the sample loop reads for
    // every sample; registered by watchSampleLoopParameters (EngineLoop.cpp).
    struct SampleLoopListener : juce::AudioProcessorValueTreeState::Listener
    {
        explicit SampleLoopListener (RawValueChanges& changesToBump) : changes (changesToBump) {}
        void parameterChanged (const juce::String&, float) override { changes.bump(); }
        RawValueChanges& changes;
    };

    SampleLoopListener sampleLoopListener { sampleLoopChanges };
    void watchSampleLoopParameters (bool watch);

    struct MessageThreadPoll : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    };

    bool bypassWithheld = false;
    // Parameters waiting for reportParametersToHost, one bit per parameter index.
    std::array<std::atomic<juce::uint64>, (numParameters + 63) / 64> parametersToReport {};
    static_assert (std::atomic<juce::uint64>::is_always_lock_free, "the audio thread marks parameters without a lock");
    std::atomic<juce::uint32> blocksProcessed { 0 };
    juce::uint32 blocksAtLastTick = 0; // message thread only
    std::atomic<bool> presetMarkerPending { false };
    std::array<std::atomic<int>, 4> latencyForQuality {}; // indexed by quality 1..3
    int preparedBlockSize = 0;
    MessageThreadPoll messageThreadPoll;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarAudioProcessor)
};
