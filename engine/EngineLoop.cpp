#include "engine/EngineHygge.h"
#include "engine/EngineLoopParts.h"
#include "engine/FastMath.h"
#include "engine/GainComputer.h"
#include "processor/PluginProcessor.h"

// The per-sample compressor: Hygge pre-stage, mid/side, sidechain, three-band
// detector, envelopes, frequency-dependent ratio, Hygge waveshaper, gain
// computer, link limit, makeup, mix, solo and mid/side decode.
//
// The loop works on local copies of the per-block coefficients and of the
// state it carries, and writes the state back after the last sample. Locals
// cannot alias the audio buffers or the envelope channels, so the compiler
// keeps them in registers instead of reloading members after every store and
// call. The raw parameters that may change within a block are still read on
// every sample. Nothing is allocated here.

namespace
{
inline float rawOf (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed); }

using engine_loop::BandSplitLanes;
using engine_loop::NoiseStream;
using engine_loop::Section;

template <bool linked>
void processSamples (SolvarAudioProcessor& p, float* left, float* right, size_t numSamples)
{
    const auto k = (double) p.msGain;
    const auto rate = p.processingRate;
    const auto hyggeCh2On = p.hyggeCh2On;
    const auto freqRatioActive = p.freqRatioActive;
    const auto linkLimitOn = p.linkLimitOn;
    const auto ln10 = p.ln10;

    // Per-block coefficients.
    const std::array<Section, 2> scHighPass { { Section::of (p.scHighPass[0]), Section::of (p.scHighPass[1]) } };
    const std::array<Section, 2> scLowPass { { Section::of (p.scLowPass[0]), Section::of (p.scLowPass[1]) } };
    const std::array<Section, 2> scEmphasis { { Section::of (p.scEmphasis[0]), Section::of (p.scEmphasis[1]) } };
    std::array<Section, 16> splitSections;

    for (size_t i = 0; i < splitSections.size(); ++i)
        splitSections[i] = Section::of (p.bandSplitFilters[i]);

    const auto bandRmsCoefs = p.bandRmsCoefs;
    const auto bandWeight = p.bandWeight;
    const auto bandPeakScale = p.bandPeakScale;
    const auto bandRmsLink = p.bandRmsLink;
    const auto bandPeakLink = p.bandPeakLink;
    const auto peakPullLimit = p.peakPullLimit;
    const auto peakPullOffset = p.peakPullOffset;
    const auto kneeThresholdDb = p.kneeThresholdDb;
    const auto kneeDb = p.kneeDb;
    const auto inverseKnee = p.inverseKnee;
    const auto relaxAmount = p.relaxAmount;
    const auto inverseRelax = p.inverseRelax;
    const auto grLimitFloorDb = p.grLimitFloorDb;
    const auto grLimitKneeDb = p.grLimitKneeDb;
    const auto mixWetWeight = p.mixWetWeight;
    const auto mixDryWeight = p.mixDryWeight;
    const auto hyggePreLowpass = p.hyggePreLowpass;
    const auto hyggeShaperFeedback = p.hyggeShaperFeedback;
    const auto hyggeShaperHighpass = p.hyggeShaperHighpass;

    // Carried state, written back below.
    auto scHighPassState = p.scHighPassState;
    auto scLowPassState = p.scLowPassState;
    auto scEmphasisState = p.scEmphasisState;
    BandSplitLanes bandSplit (splitSections, p.bandSplitState);
    auto hyggeInShelf = p.hyggeInShelf;
    auto hyggeOutShelf = p.hyggeOutShelf;
    auto hyggePreLowpassState = p.hyggePreLowpassState;
    auto hyggeShaperFeedbackState = p.hyggeShaperFeedbackState;
    auto hyggeShaperHighpassState = p.hyggeShaperHighpassState;
    auto bandPeakFollowers = p.bandPeakFollowers;
    auto bandRmsState = p.bandRmsState;
    auto bandRmsLevel = p.bandRmsLevel;
    auto bandPeakLevel = p.bandPeakLevel;
    auto bandLevel = p.bandLevel;
    auto ledLevels = p.ledLevels;
    auto detectorLevel = p.detectorLevel;
    auto crestDb = p.crestDb;
    auto peakDb = p.peakDb;
    auto detectorLevelFollowers = p.detectorLevelFollowers;
    auto detectorDisplayDb = p.detectorDisplayDb;
    auto envelopeOutput = p.envelopeOutput;
    auto ratioSmoother = p.ratioSmoother;
    auto ratioSpeedSmoother = p.ratioSpeedSmoother;
    auto ratioState = p.ratioState;
    auto inverseRatio = p.inverseRatio;
    auto meterFollowers = p.meterFollowers;
    auto meterGainReduction = p.meterGainReduction;
    auto linkLimitActing = p.linkLimitActing;
    NoiseStream noise { p.noiseSource.getSeed() };

    auto preStage = [&] (size_t ch, double x)
    {
        const auto s = hyggeInShelf[ch].process (x);
        const auto y = hygge::preShape (s, hyggeVoices[ch]);
        const auto lowpassed = hyggePreLowpass[ch].step (y, hyggePreLowpassState[ch]);
        return hyggeOutShelf[ch].process (y - lowpassed);
    };

    auto waveshaper = [&] (size_t ch, double x)
    {
        const auto y = hygge::waveshape (x, hyggeShaperFeedbackState[ch], hyggeVoices[ch]);
        hyggeShaperFeedback[ch].step (y, hyggeShaperFeedbackState[ch]);
        const auto h = hyggeShaperHighpass[ch].step (y, hyggeShaperHighpassState[ch]);
        return y - h;
    };

    auto sidechain = [&] (size_t ch, double x, size_t settingsOf)
    {
        const auto hp = rawOf (settingsOf == 0 ? p.sc_hp_freqParameter : p.sc_hp_freqCh2Parameter);
        const auto type = rawOf (settingsOf == 0 ? p.sc_eq_typeParameter : p.sc_eq_typeCh2Parameter);
        const auto choice = rawOf (settingsOf == 0 ? p.sc_peak_choiceParameter : p.sc_peak_choiceCh2Parameter);
        const auto lp = rawOf (settingsOf == 0 ? p.sc_lp_freqParameter : p.sc_lp_freqCh2Parameter);

        if (hp > 5.0f)
            x = (double) scHighPass[ch].firstOrder (scHighPassState[ch], (float) x);

        if (type < 2.0f && choice != 0.0f)
            x = (double) scEmphasis[ch].biquad (scEmphasisState[ch], (float) x);
        else if (type == 2.0f && lp < 22000.0f)
            x = (double) scLowPass[ch].firstOrder (scLowPassState[ch], (float) x);

        return x;
    };

    auto pullTowardsRms = [&] (size_t ch, double peak, double rms)
    {
        return peak + (rms - peak) * (SolvarAudioProcessor::clampValue (peak - rms, -1.0, peakPullLimit[ch])
                                      - peakPullOffset[ch]) * 0.5;
    };

    // Frequency-dependent ratio of one channel, from its band level shares.
    auto frequencyRatio = [&] (size_t ch, float ratio, const std::array<double, 3>& levels, unsigned rmsWonBands)
    {
        const auto sum = levels[0] + levels[1] + levels[2];
        const std::array<double, 3> shares { { levels[0] / sum, levels[1] / sum, levels[2] / sum } };

        const auto target = std::max (1.0, (double) ratio * ((double) rawOf (p.freqDepRatioLowParameter) * shares[0]
                                                             + (double) rawOf (p.freqDepRatioMidParameter) * shares[1]
                                                             + (double) rawOf (p.freqDepRatioHighParameter) * shares[2]));

        if (ch == 0)
        {
            const auto speed = rawOf (p.xRatioAltSpeedParameter);

            if (speed == 4.0f || speed == 5.0f || speed == 6.0f)
            {
                const std::array<float, 3> averages { { rawOf (p.det_avg_lowParameter), rawOf (p.det_avg_midParameter),
                                                        rawOf (p.det_avg_highParameter) } };
                double frequency = 0.0;

                for (size_t band = 0; band < 3; ++band)
                {
                    const auto rmsWon = (rmsWonBands & (1u << band)) != 0;
                    const auto bandFrequency = speed == 4.0f ? (rmsWon ? 0.68 : 3333.0)
                                             : speed == 5.0f ? (double) averages[band]
                                                             : (rmsWon ? (double) averages[band] : 3333.0);
                    frequency += shares[band] * bandFrequency;
                }

                frequency = (double) (float) frequency;

                if (speed != 5.0f)
                    frequency = (double) (float) ratioSpeedSmoother.process (frequency);

                ratioSmoother = OnePoleCoefficients::at (frequency, rate);
            }
        }

        ratioSmoother.step (target, ratioState[ch]);
        inverseRatio[ch] = (float) (1.0 / ratioState[ch]);
    };

    auto computeReduction = [&] (size_t ch, double envelope, float inverseRatioOfSample)
    {
        auto o = envelope;
        o = gain_computer::applyKnee (o, kneeDb[ch], inverseKnee[ch]);
        o = gain_computer::applyRelax (o, relaxAmount[ch], inverseRelax[ch]);
        envelopeOutput[ch] = o;

        const auto reduction = gain_computer::reductionDb (o, inverseRatioOfSample);
        const auto limit = rawOf (ch == 0 ? p.grLimitParameter : p.grLimitCh2Parameter);
        return gain_computer::limitReduction (reduction, limit, grLimitFloorDb[ch], grLimitKneeDb[ch]);
    };

    // The block runs in chunks, each in four passes: sidechain and detector;
    // the level logarithms (no carried state, so the samples overlap); the
    // envelopes and the frequency-dependent ratio; the audio path. Each pass
    // carries only its own short chains from sample to sample. Per sample,
    // the arithmetic and its order are those of one pass through the whole
    // chain; the two flags a sample's audio path needs from the first pass
    // are kept with it.
    constexpr size_t chunkSize = 64;
    constexpr size_t numDetectors = linked ? 1 : 2;

    struct Chunk
    {
        std::array<std::array<double, chunkSize>, 2> audio, levelSum, peakMax, rmsMax, levelDb, newPeakDb, newCrestDb,
                                                       envelope;
        std::array<std::array<std::array<double, 3>, chunkSize>, 2> bandLevels;
        std::array<std::array<double, chunkSize>, 2> gainNoise;
        std::array<std::array<float, chunkSize>, 2> inverseRatios;
        std::array<unsigned char, chunkSize> warm, midSide, transients, rmsWonBands;
    } c;

    std::array<std::array<double, 3>, 2> bands {};

    for (size_t chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - chunkStart);
        auto* chunkLeft = left + chunkStart;
        auto* chunkRight = right + chunkStart;

        // Pass 1: Hygge pre-stage, mid/side, sidechain, noise, band split and detector.
        for (size_t i = 0; i < n; ++i)
        {
            double x1 = (double) chunkLeft[i];
            double x2 = (double) chunkRight[i];

            const auto warm1 = isSwitchOn (p.warmParameter);
            c.warm[i] = warm1;

            if (warm1)
                x1 = preStage (0, x1);
            if (hyggeCh2On)
                x2 = preStage (1, x2);

            const auto midSide = isSwitchOn (p.msModeParameter);
            c.midSide[i] = midSide;

            if (midSide)
            {
                const auto mid = (x1 + x2) * k;
                x2 = (x1 - x2) * k;
                x1 = mid;
            }

            c.audio[0][i] = x1;
            c.audio[1][i] = x2;

            // Sidechain, then a small noise that keeps the detector level finite on silence.
            auto sc1 = sidechain (0, x1, 0);
            auto sc2 = sidechain (1, x2, linked ? 0 : 1);
            sc1 += 0.0006 * noise.nextDouble() - 0.0003;
            sc2 += 0.0006 * noise.nextDouble() - 0.0003;
            // The gain noise of the same sample, drawn in the same order.
            c.gainNoise[0][i] = (double) 3.0e-6f * noise.nextDouble() - (double) 1.5e-6f;
            c.gainNoise[1][i] = (double) 3.0e-6f * noise.nextDouble() - (double) 1.5e-6f;

            bandSplit.process ((float) sc1, (float) sc2, bands);

            // Channel 1's band level is the louder of RMS and peak; its LED pair shows which.
            const auto setChannel1Band = [&] (size_t band, double rms, double peak)
            {
                const auto rmsWins = rms > peak;
                bandLevel[0][band] = (rmsWins ? rms : peak) * bandWeight[band];
                ledLevels[band * 2] = rmsWins ? (float) rms : 0.0f;
                ledLevels[band * 2 + 1] = rmsWins ? 0.0f : (float) rms;
            };

            // Three-band peak and RMS detector.
            for (size_t band = 0; band < 3; ++band)
            {
                const auto b1 = bands[0][band];
                const auto b2 = bands[1][band];
                const auto& rmsCoefs = bandRmsCoefs[band];
                auto& follower1 = bandPeakFollowers[band];
                auto& follower2 = bandPeakFollowers[3 + band];

                if constexpr (linked)
                {
                    const auto rms = std::sqrt (rmsCoefs.step (b1 * b1 + b2 * b2, bandRmsState[0][band]));
                    const auto p2 = follower2.process (b2);
                    auto peak = juce::jmax (p2, follower1.process (b1)) * bandPeakScale[band];
                    peak = pullTowardsRms (0, peak, rms);

                    bandRmsLevel[0][band] = rms;
                    bandPeakLevel[0][band] = peak;

                    setChannel1Band (band, rms, peak);
                }
                else
                {
                    const auto peakShare = bandPeakLink[band];
                    const auto rmsShare = bandRmsLink[band];
                    const auto p1 = follower1.process (b1);
                    const auto p2 = follower2.process (b2);
                    const auto m = std::max (p1, p2);
                    auto peak1 = ((1.0 - peakShare) * p1 + peakShare * m) * bandPeakScale[band];
                    auto peak2 = ((1.0 - peakShare) * p2 + peakShare * m) * bandPeakScale[band];

                    const auto e1 = (2.0 - rmsShare) * b1 * b1 + rmsShare * b2 * b2;
                    const auto e2 = (2.0 - rmsShare) * b2 * b2 + rmsShare * b1 * b1;
                    const auto rms1 = std::sqrt (rmsCoefs.step (e1, bandRmsState[0][band]));
                    const auto rms2 = std::sqrt (rmsCoefs.step (e2, bandRmsState[1][band]));

                    peak1 = pullTowardsRms (0, peak1, rms1);
                    peak2 = pullTowardsRms (1, peak2, rms2);

                    bandRmsLevel[0][band] = rms1;
                    bandRmsLevel[1][band] = rms2;
                    bandPeakLevel[0][band] = peak1;
                    bandPeakLevel[1][band] = peak2;

                    setChannel1Band (band, rms1, peak1);
                    bandLevel[1][band] = (rms2 > peak2 ? rms2 : peak2) * bandWeight[band];
                }
            }

            const auto transients = rawOf (p.xTransAttParameter) != 0.0f || rawOf (p.xTransRelParameter) != 0.0f;
            c.transients[i] = transients;
            c.rmsWonBands[i] = (unsigned char) ((ledLevels[1] == 0.0f ? 1 : 0) | (ledLevels[3] == 0.0f ? 2 : 0)
                                                | (ledLevels[5] == 0.0f ? 4 : 0));

            for (size_t ch = 0; ch < numDetectors; ++ch)
            {
                const auto& levels = bandLevel[ch];
                c.bandLevels[ch][i] = levels;
                c.levelSum[ch][i] = levels[0] + levels[1] + levels[2];

                if (transients)
                {
                    const auto& peaks = bandPeakLevel[ch];
                    const auto& rms = bandRmsLevel[ch];
                    c.peakMax[ch][i] = SolvarAudioProcessor::maxOfThree (peaks[0], peaks[1], peaks[2]);
                    c.rmsMax[ch][i] = SolvarAudioProcessor::maxOfThree (rms[0], rms[1], rms[2]);
                }
            }
        }

        // Pass 2: levels in dB.
        for (size_t ch = 0; ch < numDetectors; ++ch)
        {
            for (size_t i = 0; i < n; ++i)
            {
                c.levelDb[ch][i] = fast_math::levelDb (c.levelSum[ch][i]);

                if (c.transients[i])
                {
                    const auto newPeakDb = fast_math::levelDb (1.4125380516052246 * c.peakMax[ch][i]);
                    c.newPeakDb[ch][i] = newPeakDb;
                    c.newCrestDb[ch][i] = newPeakDb - fast_math::levelDb (c.rmsMax[ch][i]);
                }
            }
        }

        // Pass 3: display follower, envelopes and the frequency-dependent ratio.
        for (size_t i = 0; i < n; ++i)
        {
            for (size_t ch = 0; ch < numDetectors; ++ch)
            {
                // Without transient modifiers the last crest and peak stay.
                if (c.transients[i])
                {
                    peakDb[ch] = c.newPeakDb[ch][i];
                    crestDb[ch] = c.newCrestDb[ch][i];
                }

                detectorLevel[ch] = c.levelDb[ch][i];
                detectorDisplayDb[ch] = -detectorLevelFollowers[ch].process (detectorLevel[ch]);
                c.envelope[ch][i] = p.compressorChannels[ch].processSample (detectorLevel[ch], kneeThresholdDb[ch],
                                                                            crestDb[ch], peakDb[ch]);
            }

            if (freqRatioActive)
            {
                frequencyRatio (0, rawOf (p.ratioParameter), c.bandLevels[0][i], c.rmsWonBands[i]);
                if (! linked)
                    frequencyRatio (1, rawOf (p.ratioCh2Parameter), c.bandLevels[1][i], c.rmsWonBands[i]);
            }

            c.inverseRatios[0][i] = inverseRatio[0];
            c.inverseRatios[1][i] = inverseRatio[1];
        }

        // Pass 4: Hygge waveshaper, gain computer, link limit, makeup, mix, solo and decode.
        for (size_t i = 0; i < n; ++i)
        {
            auto x1 = c.audio[0][i];
            auto x2 = c.audio[1][i];

            if (c.warm[i])
                x1 = waveshaper (0, x1);
            if (hyggeCh2On)
                x2 = waveshaper (1, x2);

            // Gain computer and channel-link limit.
            auto reduction1 = computeReduction (0, c.envelope[0][i], c.inverseRatios[0][i]);
            auto reduction2 = linked ? reduction1 : computeReduction (1, c.envelope[1][i], c.inverseRatios[1][i]);

            if (linkLimitOn)
                linkLimitActing = gain_computer::limitLinkDifference (reduction1, reduction2,
                                                                      rawOf (p.channelLinkLimitParameter));

            auto gain1 = std::exp (reduction1 * 0.05 * ln10);
            auto gain2 = linked ? gain1 : std::exp (reduction2 * 0.05 * ln10);

            meterGainReduction[0] = meterFollowers[0].process (gain1);
            meterGainReduction[1] = meterFollowers[1].process (gain2);

            gain1 += c.gainNoise[0][i];
            gain2 += c.gainNoise[1][i];

            // Makeup, mix, solo and mid/side decode.
            const auto wet1 = (double) p.makeupGains[0].processSample ((float) (x1 * gain1));
            const auto wet2 = (double) p.makeupGains[1].processSample ((float) (x2 * gain2));

            auto out1 = wet1;
            auto out2 = wet2;

            if (rawOf (p.mixParameter) < 1.0f || rawOf (p.mixCh2Parameter) < 1.0f)
            {
                out1 = wet1 * (double) mixWetWeight[0] + x1 * (double) mixDryWeight[0];
                out2 = wet2 * (double) mixWetWeight[1] + x2 * (double) mixDryWeight[1];
            }

            const auto midSide = c.midSide[i] != 0;
            double outLeft, outRight;

            if (isSwitchOn (p.soloParameter))
                outLeft = outRight = midSide ? k * out1 : out1;
            else if (isSwitchOn (p.soloCh2Parameter))
                outLeft = outRight = out2;
            else if (midSide)
            {
                outLeft = (out1 + out2) * k;
                outRight = (out1 - out2) * k;
            }
            else
            {
                outLeft = out1;
                outRight = out2;
            }

            chunkRight[i] = (float) outRight;
            chunkLeft[i] = (float) outLeft;
        }
    }

    p.scHighPassState = scHighPassState;
    p.scLowPassState = scLowPassState;
    p.scEmphasisState = scEmphasisState;
    bandSplit.storeStates (p.bandSplitState);
    p.hyggeInShelf = hyggeInShelf;
    p.hyggeOutShelf = hyggeOutShelf;
    p.hyggePreLowpassState = hyggePreLowpassState;
    p.hyggeShaperFeedbackState = hyggeShaperFeedbackState;
    p.hyggeShaperHighpassState = hyggeShaperHighpassState;
    p.bandPeakFollowers = bandPeakFollowers;
    p.bandRmsState = bandRmsState;
    p.bandRmsLevel = bandRmsLevel;
    p.bandPeakLevel = bandPeakLevel;
    p.bandLevel = bandLevel;
    p.ledLevels = ledLevels;
    p.detectorLevel = detectorLevel;
    p.crestDb = crestDb;
    p.peakDb = peakDb;
    p.detectorLevelFollowers = detectorLevelFollowers;
    p.detectorDisplayDb = detectorDisplayDb;
    p.envelopeOutput = envelopeOutput;
    p.ratioSmoother = ratioSmoother;
    p.ratioSpeedSmoother = ratioSpeedSmoother;
    p.ratioState = ratioState;
    p.inverseRatio = inverseRatio;
    p.meterFollowers = meterFollowers;
    p.meterGainReduction = meterGainReduction;
    p.linkLimitActing = linkLimitActing;
    p.noiseSource.setSeed (noise.seed);
}
} // namespace

void SolvarAudioProcessor::runSampleLoop (juce::dsp::AudioBlock<float>& block, size_t numProcessChannels)
{
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (numProcessChannels - 1);

    if (stereoLinked.load (std::memory_order_relaxed))
        processSamples<true> (*this, left, right, block.getNumSamples());
    else
        processSamples<false> (*this, left, right, block.getNumSamples());
}
