#include "engine/EngineHygge.h"
#include "engine/GainComputer.h"
#include "processor/PluginProcessor.h"

// The per-sample compressor: Hygge pre-stage, mid/side, sidechain, three-band
// detector, envelopes, frequency-dependent ratio, Hygge waveshaper, gain
// computer, link limit, makeup, mix, solo and mid/side decode. All state is
// in members, so nothing is allocated here.

namespace
{
inline float rawOf (const std::atomic<float>* raw) noexcept { return raw->load (std::memory_order_relaxed); }

inline double filtered (const juce::dsp::IIR::Filter<float>& filter, engine_filters::BiquadState& state, double x) noexcept
{
    return (double) engine_filters::processBiquad (filter, state, (float) x);
}

inline double filteredFirstOrder (const juce::dsp::IIR::Filter<float>& filter, engine_filters::BiquadState& state, double x) noexcept
{
    return (double) engine_filters::processFirstOrder (filter, state, (float) x);
}
} // namespace

void SolvarAudioProcessor::runSampleLoop (juce::dsp::AudioBlock<float>& block, size_t numProcessChannels)
{
    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (numProcessChannels - 1);

    const auto linked = stereoLinked.load (std::memory_order_relaxed);
    const auto k = (double) msGain;
    const auto rate = processingRate;

    auto preStage = [this] (size_t ch, double x)
    {
        const auto s = hyggeInShelf[ch].process (x);
        const auto y = hygge::preShape (s, hyggeVoices[ch]);
        const auto lowpassed = hyggePreLowpass[ch].step (y, hyggePreLowpassState[ch]);
        return hyggeOutShelf[ch].process (y - lowpassed);
    };

    auto waveshaper = [this] (size_t ch, double x)
    {
        const auto y = hygge::waveshape (x, hyggeShaperFeedbackState[ch], hyggeVoices[ch]);
        hyggeShaperFeedback[ch].step (y, hyggeShaperFeedbackState[ch]);
        const auto h = hyggeShaperHighpass[ch].step (y, hyggeShaperHighpassState[ch]);
        return y - h;
    };

    auto sidechain = [this] (size_t ch, double x, size_t settingsOf)
    {
        const auto hp = rawOf (settingsOf == 0 ? sc_hp_freqParameter : sc_hp_freqCh2Parameter);
        const auto type = rawOf (settingsOf == 0 ? sc_eq_typeParameter : sc_eq_typeCh2Parameter);
        const auto choice = rawOf (settingsOf == 0 ? sc_peak_choiceParameter : sc_peak_choiceCh2Parameter);
        const auto lp = rawOf (settingsOf == 0 ? sc_lp_freqParameter : sc_lp_freqCh2Parameter);

        if (hp > 5.0f)
            x = filteredFirstOrder (scHighPass[ch], scHighPassState[ch], x);

        if (type < 2.0f && choice != 0.0f)
            x = filtered (scEmphasis[ch], scEmphasisState[ch], x);
        else if (type == 2.0f && lp < 22000.0f)
            x = filteredFirstOrder (scLowPass[ch], scLowPassState[ch], x);

        return x;
    };

    // Band split of one channel's sidechain into low, mid and high.
    auto split = [this] (size_t ch, double x, std::array<double, 3>& bands)
    {
        const auto pass = [] (const juce::dsp::IIR::Filter<float>& filter, engine_filters::BiquadState& state, float v)
        {
            return engine_filters::processFirstOrder (filter, state, v);
        };
        const auto* f = bandSplitFilters.data() + ch * 8;
        auto* s = bandSplitState.data() + ch * 8;
        const auto in = (float) x;
        bands[0] = (double) pass (f[1], s[1], pass (f[0], s[0], in));
        bands[1] = (double) pass (f[7], s[7], pass (f[6], s[6], pass (f[5], s[5], pass (f[4], s[4], in))));
        bands[2] = (double) pass (f[3], s[3], pass (f[2], s[2], in));
    };

    auto pullTowardsRms = [this] (size_t ch, double p, double rms)
    {
        return p + (rms - p) * (clampValue (p - rms, -1.0, peakPullLimit[ch]) - peakPullOffset[ch]) * 0.5;
    };

    // Frequency-dependent ratio of one channel, from its band level shares.
    auto frequencyRatio = [this, rate] (size_t ch, float ratio)
    {
        const auto& levels = bandLevel[ch];
        const auto sum = levels[0] + levels[1] + levels[2];
        const std::array<double, 3> shares { { levels[0] / sum, levels[1] / sum, levels[2] / sum } };

        const auto target = std::max (1.0, (double) ratio * ((double) rawOf (freqDepRatioLowParameter) * shares[0]
                                                             + (double) rawOf (freqDepRatioMidParameter) * shares[1]
                                                             + (double) rawOf (freqDepRatioHighParameter) * shares[2]));

        if (ch == 0)
        {
            const auto speed = rawOf (xRatioAltSpeedParameter);

            if (speed == 4.0f || speed == 5.0f || speed == 6.0f)
            {
                const std::array<float, 3> averages { { rawOf (det_avg_lowParameter), rawOf (det_avg_midParameter),
                                                        rawOf (det_avg_highParameter) } };
                double frequency = 0.0;

                for (size_t band = 0; band < 3; ++band)
                {
                    const auto rmsWon = ledLevels[band * 2 + 1] == 0.0f;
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

    auto computeReduction = [this] (size_t ch)
    {
        auto o = envelopeOutput[ch];
        o = gain_computer::applyKnee (o, kneeDb[ch], inverseKnee[ch]);
        o = gain_computer::applyRelax (o, relaxAmount[ch], inverseRelax[ch]);
        envelopeOutput[ch] = o;

        const auto reduction = gain_computer::reductionDb (o, inverseRatio[ch]);
        const auto limit = rawOf (ch == 0 ? grLimitParameter : grLimitCh2Parameter);
        return gain_computer::limitReduction (reduction, limit, grLimitFloorDb[ch], grLimitKneeDb[ch]);
    };

    std::array<std::array<double, 3>, 2> bands {};

    for (size_t i = 0; i < numSamples; ++i)
    {
        double x1 = (double) left[i];
        double x2 = (double) right[i];

        const auto warm1 = isSwitchOn (warmParameter);

        if (warm1)
            x1 = preStage (0, x1);
        if (hyggeCh2On)
            x2 = preStage (1, x2);

        const auto midSide = isSwitchOn (msModeParameter);

        if (midSide)
        {
            const auto mid = (x1 + x2) * k;
            x2 = (x1 - x2) * k;
            x1 = mid;
        }

        // Sidechain, then a small noise that keeps the detector level finite on silence.
        auto sc1 = sidechain (0, x1, 0);
        auto sc2 = sidechain (1, x2, linked ? 0 : 1);
        sc1 += 0.0006 * noiseSource.nextDouble() - 0.0003;
        sc2 += 0.0006 * noiseSource.nextDouble() - 0.0003;

        split (0, sc1, bands[0]);
        split (1, sc2, bands[1]);

        // Three-band peak and RMS detector.
        for (size_t band = 0; band < 3; ++band)
        {
            const auto b1 = bands[0][band];
            const auto b2 = bands[1][band];
            const auto& rmsCoefs = bandRmsCoefs[band];
            auto& follower1 = bandPeakFollowers[band];
            auto& follower2 = bandPeakFollowers[3 + band];

            if (linked)
            {
                const auto rms = std::sqrt (rmsCoefs.step (b1 * b1 + b2 * b2, bandRmsState[0][band]));
                const auto p2 = follower2.process (b2);
                auto p = juce::jmax (p2, follower1.process (b1)) * bandPeakScale[band];
                p = pullTowardsRms (0, p, rms);

                bandRmsLevel[0][band] = rms;
                bandPeakLevel[0][band] = p;

                const auto rmsWins = rms > p;
                bandLevel[0][band] = (rmsWins ? rms : p) * bandWeight[band];
                ledLevels[band * 2] = rmsWins ? (float) rms : 0.0f;
                ledLevels[band * 2 + 1] = rmsWins ? 0.0f : (float) rms;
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

                const auto rmsWins = rms1 > peak1;
                bandLevel[0][band] = (rmsWins ? rms1 : peak1) * bandWeight[band];
                ledLevels[band * 2] = rmsWins ? (float) rms1 : 0.0f;
                ledLevels[band * 2 + 1] = rmsWins ? 0.0f : (float) rms1;
                bandLevel[1][band] = (rms2 > peak2 ? rms2 : peak2) * bandWeight[band];
            }
        }

        const auto numDetectors = linked ? (size_t) 1 : (size_t) 2;
        const auto transients = rawOf (xTransAttParameter) != 0.0f || rawOf (xTransRelParameter) != 0.0f;

        for (size_t ch = 0; ch < numDetectors; ++ch)
        {
            const auto& levels = bandLevel[ch];
            detectorLevel[ch] = 20.0 * std::log10 (levels[0] + levels[1] + levels[2]);

            if (transients)
            {
                const auto& peaks = bandPeakLevel[ch];
                const auto& rms = bandRmsLevel[ch];
                peakDb[ch] = 20.0 * std::log10 (1.4125380516052246 * maxOfThree (peaks[0], peaks[1], peaks[2]));
                crestDb[ch] = peakDb[ch] - 20.0 * std::log10 (maxOfThree (rms[0], rms[1], rms[2]));
            }

            detectorDisplayDb[ch] = -detectorLevelFollowers[ch].process (detectorLevel[ch]);
            envelopeOutput[ch] = compressorChannels[ch].processSample (detectorLevel[ch], kneeThresholdDb[ch],
                                                                       crestDb[ch], peakDb[ch]);
        }

        if (freqRatioActive)
        {
            frequencyRatio (0, rawOf (ratioParameter));
            if (! linked)
                frequencyRatio (1, rawOf (ratioCh2Parameter));
        }

        if (warm1)
            x1 = waveshaper (0, x1);
        if (hyggeCh2On)
            x2 = waveshaper (1, x2);

        // Gain computer and channel-link limit.
        auto reduction1 = computeReduction (0);
        auto reduction2 = linked ? reduction1 : computeReduction (1);

        if (linkLimitOn)
            linkLimitActing = gain_computer::limitLinkDifference (reduction1, reduction2,
                                                                  rawOf (channelLinkLimitParameter));

        auto gain1 = std::exp (reduction1 * 0.05 * ln10);
        auto gain2 = linked ? gain1 : std::exp (reduction2 * 0.05 * ln10);

        meterGainReduction[0] = meterFollowers[0].process (gain1);
        meterGainReduction[1] = meterFollowers[1].process (gain2);

        gain1 += (double) 3.0e-6f * noiseSource.nextDouble() - (double) 1.5e-6f;
        gain2 += (double) 3.0e-6f * noiseSource.nextDouble() - (double) 1.5e-6f;

        // Makeup, mix, solo and mid/side decode.
        const auto wet1 = (double) makeupGains[0].processSample ((float) (x1 * gain1));
        const auto wet2 = (double) makeupGains[1].processSample ((float) (x2 * gain2));

        auto out1 = wet1;
        auto out2 = wet2;

        if (rawOf (mixParameter) < 1.0f || rawOf (mixCh2Parameter) < 1.0f)
        {
            out1 = wet1 * (double) mixWetWeight[0] + x1 * (double) mixDryWeight[0];
            out2 = wet2 * (double) mixWetWeight[1] + x2 * (double) mixDryWeight[1];
        }

        double outLeft, outRight;

        if (isSwitchOn (soloParameter))
            outLeft = outRight = midSide ? k * out1 : out1;
        else if (isSwitchOn (soloCh2Parameter))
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

        right[i] = (float) outRight;
        left[i] = (float) outLeft;
    }
}
