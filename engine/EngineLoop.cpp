#include "engine/CpuDispatch.h"
#include "engine/Detector.h"
#include "engine/DetectorWideLanes.h"
#include "engine/Hygge.h"
#include "engine/FastMath.h"
#include "engine/FrequencyRatio.h"
#include "engine/GainComputer.h"
#include "engine/NoiseStream.h"
#include "engine/OutputStage.h"
#include "engine/Sidechain.h"
#include "engine/SidechainRun.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <limits>
#include <type_traits>

// The per-sample compressor: Hygge pre-stage, mid/side, sidechain, three-band
// detector, envelopes, frequency-dependent ratio, Hygge waveshaper, gain
// computer, link limit, makeup, mix, solo and mid/side decode. Each stage's
// step lives with its concept; this file strings them together.
//
// The loop works on local copies of the per-block coefficients and of the
// state it carries, and writes the state back after the last sample. Locals
// cannot alias the audio buffers or the envelope channels, so the compiler
// keeps them in registers instead of reloading members after every store and
// call. The raw parameters that may change within a block are tested on
// every sample (the frequency-dependent ratio's and the gain computer's
// limits before every chunk, as their passes run a chunk at once) through a
// change count, and read again only when it moves.
// Nothing is allocated here.

namespace
{
// The raw values processSamples reads for every sample.
const std::array<std::atomic<float>* SolvarAudioProcessor::*, 28> perSampleRawValues { {
    &SolvarAudioProcessor::warmParameter,
    &SolvarAudioProcessor::msModeParameter,
    &SolvarAudioProcessor::xTransAttParameter,
    &SolvarAudioProcessor::xTransRelParameter,
    &SolvarAudioProcessor::sc_hp_freqParameter,
    &SolvarAudioProcessor::sc_hp_freqCh2Parameter,
    &SolvarAudioProcessor::sc_eq_typeParameter,
    &SolvarAudioProcessor::sc_eq_typeCh2Parameter,
    &SolvarAudioProcessor::sc_peak_choiceParameter,
    &SolvarAudioProcessor::sc_peak_choiceCh2Parameter,
    &SolvarAudioProcessor::sc_lp_freqParameter,
    &SolvarAudioProcessor::sc_lp_freqCh2Parameter,
    &SolvarAudioProcessor::freqDepRatioLowParameter,
    &SolvarAudioProcessor::freqDepRatioMidParameter,
    &SolvarAudioProcessor::freqDepRatioHighParameter,
    &SolvarAudioProcessor::xRatioAltSpeedParameter,
    &SolvarAudioProcessor::det_avg_lowParameter,
    &SolvarAudioProcessor::det_avg_midParameter,
    &SolvarAudioProcessor::det_avg_highParameter,
    &SolvarAudioProcessor::ratioParameter,
    &SolvarAudioProcessor::ratioCh2Parameter,
    &SolvarAudioProcessor::grLimitParameter,
    &SolvarAudioProcessor::grLimitCh2Parameter,
    &SolvarAudioProcessor::channelLinkLimitParameter,
    &SolvarAudioProcessor::mixParameter,
    &SolvarAudioProcessor::mixCh2Parameter,
    &SolvarAudioProcessor::soloParameter,
    &SolvarAudioProcessor::soloCh2Parameter,
} };

// Runs a piece of the sample loop as a function of its own, compiled for the
// loop's instruction set (and called once per chunk). Inlined, the Hygge
// pre-stage's runs change how the compiler allocates registers over the
// whole loop, and the blocks without a Hygge stage measured slower for it.
struct BaselineCalls
{
    using OutputLanes = output_stage::Sse2Lanes;

    template <typename Piece>
    static SOLVAR_FLATTENED __attribute__ ((noinline)) void call (Piece& piece) { piece(); }
};

struct Avx2Calls
{
    using OutputLanes = output_stage::Avx2Lanes;

    template <typename Piece>
    static SOLVAR_AVX2_FLATTENED __attribute__ ((noinline)) void call (Piece& piece) { piece(); }
};

// DetectorLanes: detector::Lanes<linked> or, in the AVX2 version, detector::wide::Lanes<linked>;
// Calls: BaselineCalls or Avx2Calls.
template <bool linked, typename DetectorLanes, typename Calls>
SOLVAR_ALWAYS_INLINE void processSamples (SolvarAudioProcessor& p, float* left, float* right, size_t numSamples)
{
    using engine_filters::Section;
    using OutputLanes = typename Calls::OutputLanes;

    const auto k = (double) p.msGain;
    const auto hyggeCh2On = p.hyggeCh2On;
    const auto freqRatioActive = p.freqRatioActive;
    const auto linkLimitOn = p.linkLimitOn;
    const auto ln10 = p.ln10;

    // Per-block coefficients.
    const sidechain::Sections sidechainSections {
        { { Section::of (p.scHighPass[0]), Section::of (p.scHighPass[1]) } },
        { { Section::of (p.scLowPass[0]), Section::of (p.scLowPass[1]) } },
        { { Section::of (p.scEmphasis[0]), Section::of (p.scEmphasis[1]) } },
    };
    std::array<Section, 16> splitSections;

    for (size_t i = 0; i < splitSections.size(); ++i)
        splitSections[i] = Section::of (p.bandSplitFilters[i]);

    const detector::Coefficients detectorCoefficients { p.bandRmsCoefs,  p.bandWeight,    p.bandPeakScale,
                                                        p.bandRmsLink,   p.bandPeakLink,  p.peakPullLimit,
                                                        p.peakPullOffset };
    const std::array<gain_computer::Curve, 2> curves { {
        { p.kneeDb[0], p.inverseKnee[0], p.relaxAmount[0], p.inverseRelax[0], p.grLimitFloorDb[0], p.grLimitKneeDb[0] },
        { p.kneeDb[1], p.inverseKnee[1], p.relaxAmount[1], p.inverseRelax[1], p.grLimitFloorDb[1], p.grLimitKneeDb[1] },
    } };
    const hygge::Coefficients hyggeCoefficients { p.hyggePreLowpass, p.hyggeShaperFeedback, p.hyggeShaperHighpass };
    const auto kneeThresholdDb = p.kneeThresholdDb;
    const auto mixWetWeight = p.mixWetWeight;
    const auto mixDryWeight = p.mixDryWeight;

    // Carried state, written back below.
    auto state = p.loopState;
    const sidechain::Lanes sidechainLanes (sidechainSections);
    auto sidechainStates = sidechain::Lanes::load (p.loopState);
    const detector::BandSplitLanes bandSplit (splitSections);
    auto bandSplitStates = detector::BandSplitLanes::load (p.loopState.bandSplitState);
    const DetectorLanes detectorLanes (detectorCoefficients, p.bandPeakFollowers);
    auto detectorStates = detectorLanes.load (p.bandPeakFollowers, p.loopState);
    auto hyggeInShelf = p.hyggeInShelf;
    auto hyggeOutShelf = p.hyggeOutShelf;
    const hygge::PreStageLanes hyggePreStageLanes (hyggeCoefficients, hyggeInShelf, hyggeOutShelf);
    auto detectorLevelFollowers = p.detectorLevelFollowers;
    auto ratioSmoother = p.ratioSmoother;
    auto ratioSpeedSmoother = p.ratioSpeedSmoother;
    auto inverseRatio = p.inverseRatio;
    auto meterFollowers = p.meterFollowers;
    auto meterGainReduction = p.meterGainReduction;
    auto makeupGains = p.makeupGains;
    std::array<EnvelopeCarried, 2> envelopes { { p.compressorChannels[0].carriedValues(),
                                                 p.compressorChannels[1].carriedValues() } };
    NoiseStream noise { p.noiseSource.getSeed() };
    auto tunedRatioFrequency = std::numeric_limits<double>::quiet_NaN();
    const frequency_ratio::Carried ratioCarried { ratioSmoother, ratioSpeedSmoother, state.ratioState, inverseRatio,
                                                  tunedRatioFrequency, -6.283185307179586 / (double) p.processingRate };

    // The raw parameters the loop reads for every sample (the list that
    // sampleLoopChanges counts, in watchSampleLoopParameters below). Each pass
    // keeps its own copy with the tests on them done, and takes it again
    // before the first sample after a change.
    struct FrontEndValues
    {
        bool warm = false, midSide = false, transients = false;
        sidechain::LaneSwitches sidechain {};
    };

    WatchedRawValues frontEndRaw { p.sampleLoopChanges, [&p]
    {
        const auto sidechainOf = [] (const std::atomic<float>* highPassHz, const std::atomic<float>* eqType,
                                     const std::atomic<float>* emphasisChoice, const std::atomic<float>* lowPassHz)
        {
            return sidechain::switchesFor (rawValueOf (highPassHz), rawValueOf (eqType), rawValueOf (emphasisChoice),
                                           rawValueOf (lowPassHz));
        };

        FrontEndValues v;
        v.warm = isSwitchOn (p.warmParameter);
        v.midSide = isSwitchOn (p.msModeParameter);
        v.transients = rawValueOf (p.xTransAttParameter) != 0.0f || rawValueOf (p.xTransRelParameter) != 0.0f;
        const auto sidechain1 = sidechainOf (p.sc_hp_freqParameter, p.sc_eq_typeParameter, p.sc_peak_choiceParameter,
                                             p.sc_lp_freqParameter);
        // While linked, channel 2 switches with channel 1's settings.
        const auto sidechain2 = linked ? sidechain1
                                       : sidechainOf (p.sc_hp_freqCh2Parameter, p.sc_eq_typeCh2Parameter,
                                                      p.sc_peak_choiceCh2Parameter, p.sc_lp_freqCh2Parameter);
        v.sidechain = sidechain::laneSwitchesFor (sidechain1, sidechain2);
        return v;
    } };

    WatchedRawValues ratioRaw { p.sampleLoopChanges, [&p]
    {
        return frequency_ratio::inputsFor ({ { rawValueOf (p.freqDepRatioLowParameter),
                                               rawValueOf (p.freqDepRatioMidParameter),
                                               rawValueOf (p.freqDepRatioHighParameter) } },
                                           { { rawValueOf (p.ratioParameter), rawValueOf (p.ratioCh2Parameter) } },
                                           rawValueOf (p.xRatioAltSpeedParameter),
                                           { { rawValueOf (p.det_avg_lowParameter), rawValueOf (p.det_avg_midParameter),
                                               rawValueOf (p.det_avg_highParameter) } });
    } };

    struct OutputValues
    {
        std::array<float, 2> grLimit {};
        float linkLimit = 0.0f;
        bool mix = false, solo1 = false, solo2 = false;
    };

    WatchedRawValues outputRaw { p.sampleLoopChanges, [&p]
    {
        OutputValues v;
        v.grLimit = { { rawValueOf (p.grLimitParameter), rawValueOf (p.grLimitCh2Parameter) } };
        v.linkLimit = rawValueOf (p.channelLinkLimitParameter);
        v.mix = rawValueOf (p.mixParameter) < 1.0f || rawValueOf (p.mixCh2Parameter) < 1.0f;
        v.solo1 = isSwitchOn (p.soloParameter);
        v.solo2 = isSwitchOn (p.soloCh2Parameter);
        return v;
    } };

    // The block runs in chunks, each in six passes: sidechain and band split,
    // then the detector's carried steps, then the band levels that follow from
    // them (no carried state, so the samples overlap); the level logarithms
    // (none either); the envelopes with the Hygge waveshapers beside them, and
    // the frequency-dependent ratio; the gain computer; the gains from dB to
    // linear (no carried state either); the rest of the audio path. Each pass
    // carries only its own short chains from sample to sample, so a sample's
    // steps wait less on the one before. Per sample, the arithmetic and its
    // order are those of one pass through the whole chain; the two flags a
    // sample's audio path needs from the first pass are kept with it.
    constexpr size_t chunkSize = 64;
    const auto isOn = [] (unsigned char flag) { return flag != 0; };
    static_assert (chunkSize <= frequency_ratio::maxChunkSize);
    constexpr size_t numDetectors = linked ? 1 : 2;

    struct Chunk
    {
        std::array<std::array<double, chunkSize>, 2> audio, levelSum, peakMax, rmsMax, levelDb, newPeakDb, newCrestDb,
                                                       envelope;
        std::array<std::array<std::array<double, 3>, chunkSize>, 2> bandLevels;
        std::array<std::array<double, 4>, chunkSize> noiseDraws;
        std::array<std::array<double, chunkSize>, 2> gain;
        std::array<std::array<float, chunkSize>, 2> inverseRatios;
        std::array<unsigned char, chunkSize> warm, midSide, transients, rmsWonBands;
        std::array<detector::BandSplitInput, chunkSize> splitInputs;
        std::array<detector::BandSplitOutput, chunkSize> bands;
        std::array<typename DetectorLanes::Snapshot, chunkSize> detectorSnapshots;
        std::array<std::array<float, chunkSize>, 2> makeup;
    } c;

    for (size_t chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - chunkStart);
        auto* chunkLeft = left + chunkStart;
        auto* chunkRight = right + chunkStart;

        // The chunk's noises, drawn before pass 1 uses the sidechain's and pass 6 the gain's.
        noise.drawPerSample (c.noiseDraws.data(), n);

        // Pass 1: Hygge pre-stage, mid/side, sidechain, noise and band split;
        // then the detector's followers and RMS one-poles.
        const auto encodeMidSide = [k] (double& x1, double& x2)
        {
            const auto mid = (x1 + x2) * k;
            x2 = (x1 - x2) * k;
            x1 = mid;
        };

        // One sample's Hygge pre-stage and mid/side while channel 2's stage
        // is off (channel 1's may come on within the chunk).
        const auto frontEnd = [&] (size_t i, const FrontEndValues& raw, double& x1, double& x2)
        {
            x1 = (double) chunkLeft[i];
            x2 = (double) chunkRight[i];

            c.warm[i] = raw.warm;

            if (raw.warm)
                x1 = hygge::preStage (0, x1, hyggeInShelf, hyggeOutShelf, hyggeCoefficients, state.hyggePreLowpassState);

            c.midSide[i] = raw.midSide;

            if (raw.midSide)
                encodeMidSide (x1, x2);

            c.audio[0][i] = x1;
            c.audio[1][i] = x2;
        };

        // Sidechain, then a small noise that keeps the detector level finite on silence.
        const auto sidechainAndSplit = [&] (size_t i, const FrontEndValues& raw, double x1, double x2)
        {
            const auto sc = sidechainLanes.process (sidechainStates, raw.sidechain, detector::lanes::pair (x1, x2));
            const auto& draws = c.noiseDraws[i];
            c.bands[i] = bandSplit.split (bandSplitStates, sidechain::withNoise (sc, draws[0], draws[1]));
            c.transients[i] = raw.transients;
        };

        // The Hygge pre-stages over the chunk, in runs up to the next change of
        // the raw values (or the chunk's end), their states in registers
        // through a run; then mid/side over the same samples.
        const auto preStageRuns = [&]
        {
            const auto unchanged = [&frontEndRaw] { return frontEndRaw.unchanged(); };

            for (size_t i = 0; i < n;)
            {
                const auto warm = frontEndRaw.now().warm;
                const auto midSide = frontEndRaw.now().midSide;
                auto* x1 = c.audio[0].data();
                auto* x2 = c.audio[1].data();
                size_t end;

                if (warm && hyggeCh2On)
                    end = hyggePreStageLanes.processRun (chunkLeft, chunkRight, x1, x2, i, n, unchanged, hyggeInShelf,
                                                         hyggeOutShelf, state.hyggePreLowpassState);
                else if (warm || hyggeCh2On)
                {
                    const size_t ch = warm ? 0 : 1;
                    end = hygge::preStageRun (ch, ch == 0 ? chunkLeft : chunkRight, c.audio[ch].data(), i, n, unchanged,
                                              hyggeInShelf, hyggeOutShelf, hyggeCoefficients, state.hyggePreLowpassState);
                    const auto* other = ch == 0 ? chunkRight : chunkLeft;
                    std::copy (other + i, other + end, c.audio[1 - ch].begin() + (std::ptrdiff_t) i);
                }
                else
                {
                    end = i;

                    do
                    {
                        x1[end] = (double) chunkLeft[end];
                        x2[end] = (double) chunkRight[end];
                    }
                    while (++end < n && unchanged());
                }

                std::fill (c.warm.begin() + (std::ptrdiff_t) i, c.warm.begin() + (std::ptrdiff_t) end, warm);
                std::fill (c.midSide.begin() + (std::ptrdiff_t) i, c.midSide.begin() + (std::ptrdiff_t) end, midSide);

                if (midSide)
                    for (; i < end; ++i)
                        encodeMidSide (x1[i], x2[i]);

                i = end;
            }
        };

        // With a Hygge stage on, its chains (and divisions) get a loop of
        // their own, so they no longer wait with the sidechain's; without
        // one, the audio goes straight on from the same loop.
        if (hyggeCh2On || frontEndRaw.now().warm)
        {
            Calls::call (preStageRuns);

            // The runs work on copies of the carried states: with their own
            // addresses never taken, the loop below keeps them in registers.
            auto runSidechainStates = sidechainStates;
            auto runBandSplitStates = bandSplitStates;
            const sidechain::RunBuffers<decltype (frontEndRaw)> sidechainChunk {
                sidechainLanes, bandSplit, { { c.audio[0].data(), c.audio[1].data() } }, c.noiseDraws.data(),
                c.splitInputs.data(), c.bands.data(), c.transients.data(), n, frontEndRaw, runSidechainStates, runBandSplitStates
            };

            for (size_t i = 0; i < n;)
            {
                const auto& raw = frontEndRaw.now();
                const auto sidechainRun = [&] { i = sidechain::runAndSplit (sidechainChunk, raw.sidechain, raw.transients, i); };
                Calls::call (sidechainRun);
            }

            sidechainStates = runSidechainStates;
            bandSplitStates = runBandSplitStates;
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
            {
                const auto& raw = frontEndRaw.now();
                double x1, x2;
                frontEnd (i, raw, x1, x2);
                sidechainAndSplit (i, raw, x1, x2);
            }
        }

        for (size_t i = 0; i < n; ++i)
        {
            detectorLanes.advance (detectorStates, c.bands[i]);
            c.detectorSnapshots[i] = DetectorLanes::snapshotOf (detectorStates);
        }

        // The detector's band levels and their sums; for the transient
        // modifiers, maxima; for the band-following ratio speeds, the RMS-won
        // bands. The ratio's raw values are taken per chunk, here for both passes.
        const auto& ratioInputs = ratioRaw.now();
        const auto anyTransients = std::any_of (c.transients.begin(), c.transients.begin() + (std::ptrdiff_t) n, isOn);
        detector::levelsOfChunk<linked> (detectorLanes, c.detectorSnapshots.data(),
                                         { { { c.bandLevels[0].data(), c.bandLevels[1].data() } },
                                           { { c.levelSum[0].data(), c.levelSum[1].data() } },
                                           { { c.peakMax[0].data(), c.peakMax[1].data() } },
                                           { { c.rmsMax[0].data(), c.rmsMax[1].data() } },
                                           c.rmsWonBands.data(),
                                           anyTransients,
                                           freqRatioActive && ratioInputs.followsBands },
                                         n);

        // Pass 2: levels in dB.
        const auto allTransients = std::all_of (c.transients.begin(), c.transients.begin() + (std::ptrdiff_t) n, isOn);

        for (size_t ch = 0; ch < numDetectors; ++ch)
        {
            fast_math::detectorLevelsDb (c.levelSum[ch].data(), allTransients ? c.peakMax[ch].data() : nullptr, c.rmsMax[ch].data(),
                                         1.4125380516052246, c.levelDb[ch].data(), c.newPeakDb[ch].data(),
                                         c.newCrestDb[ch].data(), n);

            if (! allTransients)
            {
                for (size_t i = 0; i < n; ++i)
                    if (c.transients[i])
                    {
                        const auto newPeakDb = fast_math::levelDb (1.4125380516052246 * c.peakMax[ch][i]);
                        c.newPeakDb[ch][i] = newPeakDb;
                        c.newCrestDb[ch][i] = newPeakDb - fast_math::levelDb (c.rmsMax[ch][i]);
                    }
            }
        }

        // Pass 3: display follower and envelopes, then the frequency-dependent ratio.
        // Below the threshold the envelopes hold still through a chunk, and
        // each step has only the memory and the transients to move.
        bool envelopesAtRest = true;

        for (size_t ch = 0; ch < numDetectors; ++ch)
            envelopesAtRest = envelopesAtRest
                              && p.compressorChannels[ch].restsThrough (envelopes[ch], c.levelDb[ch].data(),
                                                                        kneeThresholdDb[ch], n);

        // Steps at rest (atRest std::true_type) or in full.
        const auto envelopesOf = [&] (size_t i, auto atRest)
        {
            // Unrolled, each channel's carried values have registers of their own.
#pragma GCC unroll 2
            for (size_t ch = 0; ch < numDetectors; ++ch)
            {
                // Without transient modifiers the last crest and peak stay.
                if (c.transients[i])
                {
                    state.peakDb[ch] = c.newPeakDb[ch][i];
                    state.crestDb[ch] = c.newCrestDb[ch][i];
                }

                // The display follower rises with a 0.1 s half-life, never at once.
                const auto levelDb = c.levelDb[ch][i];
                detectorLevelFollowers[ch].processGradualRise (levelDb);
                auto& channel = p.compressorChannels[ch];

                if constexpr (decltype (atRest)::value)
                    c.envelope[ch][i] = channel.processSampleAtRest (envelopes[ch], state.crestDb[ch], state.peakDb[ch]);
                else
                    c.envelope[ch][i] = channel.processSample (envelopes[ch], levelDb, kneeThresholdDb[ch],
                                                               state.crestDb[ch], state.peakDb[ch]);
            }
        };

        // The chunk's envelope steps, each followed by alongside (i): the loop
        // twice, at rest and not, so that each form keeps its own registers.
        const auto envelopesBeside = [&] (auto alongside)
        {
            if (envelopesAtRest)
                for (size_t i = 0; i < n; ++i)
                {
                    envelopesOf (i, std::true_type {});
                    alongside (i);
                }
            else
                for (size_t i = 0; i < n; ++i)
                {
                    envelopesOf (i, std::false_type {});
                    alongside (i);
                }
        };

        // The Hygge waveshapers on the audio path need nothing from the
        // envelopes: they run beside them, so the waveshapers' chains through
        // the atan and the envelopes' chains wait at the same time. With both
        // on for the whole chunk, they run in lanes.
        const auto anyWarm = std::any_of (c.warm.begin(), c.warm.begin() + (std::ptrdiff_t) n, isOn);

        if (hyggeCh2On && anyWarm && std::all_of (c.warm.begin(), c.warm.begin() + (std::ptrdiff_t) n, isOn)
            && hygge::WaveshaperPair::fits (hyggeCoefficients, state.hyggeShaperFeedbackState,
                                            state.hyggeShaperHighpassState))
        {
            hygge::WaveshaperPair shapers (hyggeCoefficients, state.hyggeShaperFeedbackState);

            envelopesBeside ([&] (size_t i) { shapers.process (c.audio[0][i], c.audio[1][i]); });

            shapers.store (state.hyggeShaperFeedbackState, state.hyggeShaperHighpassState);
        }
        else if (hyggeCh2On || anyWarm)
        {
            hygge::Waveshaper shaper1 (0, hyggeCoefficients, state.hyggeShaperFeedbackState, state.hyggeShaperHighpassState);
            hygge::Waveshaper shaper2 (1, hyggeCoefficients, state.hyggeShaperFeedbackState, state.hyggeShaperHighpassState);
            const auto shape = [&] (size_t i)
            {
                if (c.warm[i])
                    c.audio[0][i] = shaper1.process (c.audio[0][i]);
                if (hyggeCh2On)
                    c.audio[1][i] = shaper2.process (c.audio[1][i]);
            };

            envelopesBeside (shape);

            shaper1.store (0, state.hyggeShaperFeedbackState, state.hyggeShaperHighpassState);
            shaper2.store (1, state.hyggeShaperFeedbackState, state.hyggeShaperHighpassState);
        }
        else
        {
            envelopesBeside ([] (size_t) {});
        }

        // The level and display the chunk's last sample leaves.
        for (size_t ch = 0; ch < numDetectors; ++ch)
        {
            state.detectorLevel[ch] = c.levelDb[ch][n - 1];
            state.detectorDisplayDb[ch] = -detectorLevelFollowers[ch].state;
        }

        // The frequency-dependent ratio over the chunk, and the inverse ratio
        // each sample's gain computer uses.
        if (freqRatioActive)
            frequency_ratio::processChunk<linked> (ratioInputs,
                                                   { { { c.bandLevels[0].data(), c.bandLevels[1].data() } },
                                                     { { c.levelSum[0].data(), c.levelSum[1].data() } },
                                                     c.rmsWonBands.data() },
                                                   ratioCarried, { { c.inverseRatios[0].data(), c.inverseRatios[1].data() } }, n);
        else
            for (size_t ch = 0; ch < 2; ++ch)
                std::fill_n (c.inverseRatios[ch].begin(), n, inverseRatio[ch]);

        // Pass 4: gain computer and channel-link limit, the reductions in dB.
        // Its limits are taken per chunk, as the pass runs a chunk at once.
        const auto& limitsRaw = outputRaw.now();

        const gain_computer::ChunkInputs reductionInputs { { { c.envelope[0].data(), c.envelope[1].data() } },
                                                           { { c.inverseRatios[0].data(), c.inverseRatios[1].data() } },
                                                           limitsRaw.grLimit, limitsRaw.linkLimit };
        const gain_computer::ChunkOutputs reductionOutputs { { { c.gain[0].data(), c.gain[1].data() } },
                                                             state.envelopeOutput, state.linkLimitActing };

        if (envelopesAtRest && gain_computer::reducesNothing<linked> (curves, linkLimitOn, reductionInputs, reductionOutputs, n))
        {
            // Pass 5 would turn the zero reductions into gains of 1: e^0, of
            // either zero, is 1 in expForGains.
            for (size_t ch = 0; ch < numDetectors; ++ch)
                std::fill_n (c.gain[ch].begin(), n, 1.0);
        }
        else
        {
            gain_computer::reduceChunk<linked> (curves, linkLimitOn, reductionInputs, reductionOutputs, n);

            // Pass 5: the reductions as linear gains.
            for (size_t ch = 0; ch < numDetectors; ++ch)
                fast_math::expForGains (c.gain[ch].data(), 0.05, ln10, c.gain[ch].data(), n);
        }

        // Pass 6: meters, makeup, mix, solo and decode. All but the meters
        // carry nothing from sample to sample and go in vectors, over runs of
        // samples up to the next change of the raw values or of the mid/side
        // flag; the meters step beside them.
        const auto* gain2 = linked ? c.gain[0].data() : c.gain[1].data();
        auto meters = output_stage::metersFor<OutputLanes> (meterFollowers, { { c.gain[0].data(), gain2 } }, n);

        for (size_t ch = 0; ch < 2; ++ch)
            output_stage::fillMakeup (makeupGains[ch], c.makeup[ch].data(), n);

        const output_stage::Inputs outputInputs { { { c.audio[0].data(), c.audio[1].data() } },
                                                  { { c.gain[0].data(), gain2 } },
                                                  c.noiseDraws.data(),
                                                  { { c.makeup[0].data(), c.makeup[1].data() } },
                                                  mixWetWeight,
                                                  mixDryWeight,
                                                  k };

        const auto midSideSteady = output_stage::allFlagsEqual (c.midSide.data(), n);

        for (size_t i = 0; i < n;)
        {
            const auto& raw = outputRaw.now();
            const auto midSide = c.midSide[i];
            auto end = i + 1;

            if (midSideSteady)
                while (end < n && outputRaw.unchanged())
                    ++end;
            else
                while (end < n && c.midSide[end] == midSide && outputRaw.unchanged())
                    ++end;

            output_stage::processRun<OutputLanes> (outputInputs, { raw.mix, raw.solo1, raw.solo2, midSide != 0 }, meters,
                                                   chunkLeft, chunkRight, i, end);
            i = end;
        }

        meterFollowers = meters.followers;
        meterGainReduction = { { meterFollowers[0].state, meterFollowers[1].state } };
    }

    sidechain::Lanes::store (sidechainStates, state);
    detector::BandSplitLanes::store (bandSplitStates, state.bandSplitState);
    detectorLanes.store (detectorStates, p.bandPeakFollowers, state, numSamples > 0);
    p.hyggeInShelf = hyggeInShelf;
    p.hyggeOutShelf = hyggeOutShelf;
    p.detectorLevelFollowers = detectorLevelFollowers;
    p.ratioSmoother = ratioSmoother;
    p.ratioSpeedSmoother = ratioSpeedSmoother;
    p.inverseRatio = inverseRatio;
    p.meterFollowers = meterFollowers;
    p.meterGainReduction = meterGainReduction;
    p.makeupGains = makeupGains;
    p.compressorChannels[0].carriedValues() = envelopes[0];
    p.compressorChannels[1].carriedValues() = envelopes[1];
    p.loopState = state;
    p.noiseSource.setSeed (noise.seed);
}
// The loop and every step it inlines, compiled once for the baseline and once
// for AVX2 machines.
template <bool linked>
SOLVAR_FLATTENED void processSamplesBaseline (SolvarAudioProcessor& p, float* left, float* right, size_t numSamples)
{
    processSamples<linked, detector::Lanes<linked>, BaselineCalls> (p, left, right, numSamples);
}

template <bool linked>
SOLVAR_AVX2_FLATTENED void processSamplesAvx2 (SolvarAudioProcessor& p, float* left, float* right, size_t numSamples)
{
    processSamples<linked, detector::wide::Lanes<linked>, Avx2Calls> (p, left, right, numSamples);
}

template <bool linked>
void processSamplesOnThisMachine (SolvarAudioProcessor& p, float* left, float* right, size_t numSamples)
{
    if (cpu_dispatch::hasAvx2())
        processSamplesAvx2<linked> (p, left, right, numSamples);
    else
        processSamplesBaseline<linked> (p, left, right, numSamples);
}
} // namespace

void SolvarAudioProcessor::runSampleLoop (juce::dsp::AudioBlock<float>& block, size_t numProcessChannels)
{
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (numProcessChannels - 1);

    if (stereoLinked.load (std::memory_order_relaxed))
        processSamplesOnThisMachine<true> (*this, left, right, block.getNumSamples());
    else
        processSamplesOnThisMachine<false> (*this, left, right, block.getNumSamples());
}

void SolvarAudioProcessor::watchSampleLoopParameters (bool watch)
{
    for (const auto& spec : parameterTable)
    {
        if (std::find (perSampleRawValues.begin(), perSampleRawValues.end(), spec.rawValue) == perSampleRawValues.end())
            continue;

        if (watch)
            apvts.addParameterListener (spec.id, &sampleLoopListener);
        else
            apvts.removeParameterListener (spec.id, &sampleLoopListener);
    }
}
