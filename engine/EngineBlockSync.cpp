#include "engine/EngineFilterDesign.h"
#include "engine/GainComputer.h"
#include "engine/Makeup.h"
#include "engine/QualityModes.h"
#include "processor/PluginProcessor.h"

// Once per block: every group compares the raw values it depends on with the
// values it used last time and recomputes only when something really changed
// (values are compared themselves, never through sums). With "Link
// Parameters" on, a changed channel is first copied to its twin.

namespace
{

inline double valueOf (const std::atomic<float>* raw) noexcept
{
    return (double) rawValueOf (raw);
}

struct Bell
{
    float frequency, q;
};

// Emphasis choices 0.5 to 8 in steps of 0.5; anything else designs nothing.
const Bell* bellForChoice (double choice) noexcept
{
    static constexpr Bell bells[16] = { { 160.0f, 1.2f },   { 250.0f, 0.91f },  { 315.0f, 1.4f },   { 400.0f, 0.91f },
                                        { 539.0f, 1.06f },  { 750.0f, 0.91f },  { 1046.0f, 0.91f }, { 1400.0f, 0.91f },
                                        { 2093.0f, 0.91f }, { 3000.0f, 0.91f }, { 4275.0f, 0.91f }, { 6000.0f, 0.91f },
                                        { 7350.0f, 1.06f }, { 9000.0f, 0.91f }, { 10350.0f, 1.06f }, { 12000.0f, 0.91f } };

    for (int i = 0; i < 16; ++i)
        if (choice == 0.5 * (i + 1))
            return bells + i;

    return nullptr;
}

float bellGain (float type, bool soft) noexcept
{
    if (type < 1.0f)
        return soft ? 1.4125381f : 2.5118864f;

    return soft ? 0.707946f : 0.39810699f;
}

bool pairDiffers (const std::atomic<float>* a, const std::atomic<float>* b, const std::array<double, 2>& last) noexcept
{
    return valueOf (a) != last[0] || valueOf (b) != last[1];
}

void store (std::array<double, 2>& last, const std::atomic<float>* a, const std::atomic<float>* b) noexcept
{
    last = { { valueOf (a), valueOf (b) } };
}
} // namespace

void SolvarAudioProcessor::copyParameter (juce::RangedAudioParameter* from, juce::RangedAudioParameter* to)
{
    if (from == nullptr || to == nullptr || to->getValue() == from->getValue())
        return;

    // The copy notifies parameterChanged, which would mark the next block as
    // touched and let it copy values that a state load sets meanwhile.
    const auto wasTouched = parameterTouched.load (std::memory_order_acquire);
    to->setValueNotifyingHost (from->getValue());

    if (! wasTouched)
        parameterTouched.store (false, std::memory_order_release);

    // Made on the audio thread, the copy reaches some hosts' views only when
    // the message thread reports it as an edit.
    markForHostReport (to->getParameterIndex());
}

bool SolvarAudioProcessor::copyLinked (LinkedPairIndex pairIndex, const std::array<double, 2>& last)
{
    auto& pair = linkedPairs[(size_t) pairIndex];

    if (valueOf (pair.channel1) != last[0])
        copyParameter (pair.parameter1, pair.parameter2);
    else if (valueOf (pair.channel2) != last[1])
        copyParameter (pair.parameter2, pair.parameter1);
    else
        return false;

    return true;
}

// Attack, release and release curve are decided one by one; channel 2 is
// copied only when channel 1 had nothing to copy. True when any was copied.
bool SolvarAudioProcessor::copyLinkedEnvelope (int from)
{
    const auto& inputs = lastEnvelopeInputs[(size_t) from];
    const float last[3] = { inputs.attack, inputs.release, inputs.releaseCurve };
    const LinkedPairIndex pairIds[3] = { attackPair, releasePair, relCurvePair };
    bool copied = false;

    for (size_t k = 0; k < 3; ++k)
    {
        auto& pair = linkedPairs[(size_t) pairIds[k]];

        if (rawValueOf (from == 0 ? pair.channel1 : pair.channel2) != last[k])
        {
            if (from == 0)
                copyParameter (pair.parameter1, pair.parameter2);
            else
                copyParameter (pair.parameter2, pair.parameter1);
            copied = true;
        }
    }

    return copied;
}

// Every copy "Link Parameters" makes, each decided against the values the
// last pass remembered: a changed channel 1 is copied to channel 2, else a
// changed channel 2 to channel 1. The block pass makes them before its groups
// read any value. Made early (a save or an A/B switch before the next block),
// they leave the remembered values alone: the pass then finds the twins
// already equal and recomputes from them.
void SolvarAudioProcessor::makeLinkCopies()
{
    const std::array<double, 2> lastChoice { { lastEmphasisChoice[0].load(), lastEmphasisChoice[1].load() } };

    copyLinked (scHighPassPair, remembered.scHighPass);
    copyLinked (scLowPassPair, remembered.scLowPass);
    copyLinked (scTypePair, remembered.scType);
    copyLinked (scChoicePair, lastChoice);

    if (! copyLinkedEnvelope (0))
        copyLinkedEnvelope (1);

    copyLinked (ratioPair, remembered.ratio);
    copyLinked (thresholdPair, remembered.threshold);
    copyLinked (kneePair, remembered.knee);
    copyLinked (relaxPair, remembered.relax);
    copyLinked (gainPair, lastGainDb);
    copyLinked (grLimitPair, remembered.grLimit);
    copyLinked (mixPair, remembered.mix);
}

bool SolvarAudioProcessor::linkCopiesAllowed() const noexcept
{
    // While a state, slot or preset settles, both channels keep what was loaded.
    return isSwitchOn (paramLinkParameter) && ! stateJustLoaded.load();
}

void SolvarAudioProcessor::completeLinkCopies()
{
    if (enginePrepared && parameterTouched.load (std::memory_order_acquire) && linkCopiesAllowed()
        && ! loadedValuesPending.load())
        makeLinkCopies();
}

void SolvarAudioProcessor::rebuildRateTables()
{
    const auto rate = processingRate;

    const auto bandRelease = std::pow (0.5, 1.0 / ((double) rate * 0.003));
    for (auto& follower : bandPeakFollowers)
        follower.releaseCoef = bandRelease;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        hyggeInShelf[ch].setup (100.0f, 12.0f, rate);
        hyggeOutShelf[ch].setup (99.5f, -12.0f, rate);
    }

    hyggePreLowpass = { { OnePoleCoefficients::at (3.5, rate), OnePoleCoefficients::at (4.0, rate) } };
    hyggeShaperFeedback = { { OnePoleCoefficients::at (20.0, rate), OnePoleCoefficients::at (31.0, rate) } };
    hyggeShaperHighpass = hyggeShaperFeedback;

    for (auto& follower : detectorLevelFollowers)
    {
        follower.attackCoef = halfLifeCoefficient (rate, 0.1f);
        follower.releaseCoef = halfLifeCoefficient (rate, 0.005f);
    }

    const auto smoother = OnePoleCoefficients::at (100.0, rate);
    ratioSpeedSmoother.pole = smoother.pole;
    ratioSpeedSmoother.b = smoother.b;
    ratioSpeedSmoother.a = smoother.a;
}

void SolvarAudioProcessor::syncBlockParameters (bool touched)
{
    using namespace engine_filters;

    const auto rateChanged = processingRate != lastRate;
    const auto linked = stereoLinked.load (std::memory_order_relaxed);
    const auto linkFlip = linked != lastStereoLinked;
    // The first pass after a load takes the loaded values as its remembered
    // values, however long ago the load was: it copies nothing.
    const auto loadArrived = loadedValuesPending.exchange (false);
    const auto rate = (double) processingRate;
    const auto mode = qualityModeIndex ((float) lastQuality);

    if (touched && ! loadArrived && linkCopiesAllowed())
        makeLinkCopies();

    // 1: meter ballistics.
    if (rateChanged || valueOf (meterModeParameter) != remembered.meterMode)
    {
        remembered.meterMode = valueOf (meterModeParameter);
        const auto meterMode = rawValueOf (meterModeParameter);
        const auto rise = meterMode == 0.0f ? 0.04f : meterMode == 1.0f ? 0.185f : 0.052f;
        const auto fall = meterMode == 0.0f || meterMode == 1.0f ? 0.005f : 0.238f;

        for (auto& follower : meterFollowers)
        {
            follower.attackCoef = halfLifeCoefficient (processingRate, rise);
            follower.releaseCoef = halfLifeCoefficient (processingRate, fall);
        }
    }

    // 2, 3: sidechain high-pass and low-pass; channel 2 follows channel 1 while linked.
    if (rateChanged || linkFlip || pairDiffers (sc_hp_freqParameter, sc_hp_freqCh2Parameter, remembered.scHighPass))
    {
        store (remembered.scHighPass, sc_hp_freqParameter, sc_hp_freqCh2Parameter);
        const auto f1 = rawValueOf (sc_hp_freqParameter);
        install (scHighPass[0], firstOrderHighPass (rate, f1));
        install (scHighPass[1], firstOrderHighPass (rate, linked ? f1 : rawValueOf (sc_hp_freqCh2Parameter)));
    }

    if (rateChanged || linkFlip || pairDiffers (sc_lp_freqParameter, sc_lp_freqCh2Parameter, remembered.scLowPass))
    {
        store (remembered.scLowPass, sc_lp_freqParameter, sc_lp_freqCh2Parameter);
        const auto f1 = rawValueOf (sc_lp_freqParameter);
        install (scLowPass[0], firstOrderLowPass (rate, f1));
        install (scLowPass[1], firstOrderLowPass (rate, linked ? f1 : rawValueOf (sc_lp_freqCh2Parameter)));
    }

    // 4: sidechain type.
    bool typeChanged = false;
    if (rateChanged || linkFlip || pairDiffers (sc_eq_typeParameter, sc_eq_typeCh2Parameter, remembered.scType))
    {
        store (remembered.scType, sc_eq_typeParameter, sc_eq_typeCh2Parameter);
        typeChanged = true;
    }

    // 5: emphasis bells. The Soft switches are part of the test, so any change
    // of them (automation, presets, A/B) redesigns; the editor may also set a
    // remembered choice to -1 to force it.
    {
        const std::array<double, 2> lastChoice { { lastEmphasisChoice[0].load(), lastEmphasisChoice[1].load() } };

        if (rateChanged || linkFlip || typeChanged
            || pairDiffers (sc_peak_choiceParameter, sc_peak_choiceCh2Parameter, lastChoice)
            || pairDiffers (sc_peak_softParameter, sc_peak_softCh2Parameter, remembered.scSoft))
        {
            lastEmphasisChoice[0].store (valueOf (sc_peak_choiceParameter));
            lastEmphasisChoice[1].store (valueOf (sc_peak_choiceCh2Parameter));
            store (remembered.scSoft, sc_peak_softParameter, sc_peak_softCh2Parameter);

            const auto gain1 = bellGain (rawValueOf (sc_eq_typeParameter), isSwitchOn (sc_peak_softParameter));
            const auto gain2 = bellGain (rawValueOf (sc_eq_typeCh2Parameter), isSwitchOn (sc_peak_softCh2Parameter));
            const auto* bell1 = bellForChoice (valueOf (sc_peak_choiceParameter));
            const auto* bell2 = linked ? bell1 : bellForChoice (valueOf (sc_peak_choiceCh2Parameter));

            if (bell1 != nullptr)
                install (scEmphasis[0], peak (rate, bell1->frequency, bell1->q, gain1));
            if (bell2 != nullptr)
                install (scEmphasis[1], peak (rate, bell2->frequency, bell2->q, linked ? gain1 : gain2));
        }
    }

    // 6: band split.
    if (rateChanged || valueOf (det_freq1Parameter) != remembered.detFreq1 || valueOf (det_freq2Parameter) != remembered.detFreq2)
    {
        remembered.detFreq1 = valueOf (det_freq1Parameter);
        remembered.detFreq2 = valueOf (det_freq2Parameter);
        const auto freq1 = rawValueOf (det_freq1Parameter);
        const auto freq2 = rawValueOf (det_freq2Parameter);
        const auto low = firstOrderLowPass (rate, freq1);
        const auto high = firstOrderHighPass (rate, freq2);
        const auto midLow = firstOrderLowPass (rate, freq2);
        const auto midHigh = firstOrderHighPass (rate, freq1);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            auto* f = bandSplitFilters.data() + ch * 8;
            for (int i = 0; i < 2; ++i)
            {
                install (f[0 + i], low);
                install (f[2 + i], high);
                install (f[4 + i], midLow);
                install (f[6 + i], midHigh);
            }
        }
    }

    const std::array<std::atomic<float>*, 3> averages { { det_avg_lowParameter, det_avg_midParameter, det_avg_highParameter } };
    const std::array<std::atomic<float>*, 3> weights { { det_weight_lowParameter, det_weight_midParameter, det_weight_highParameter } };
    const std::array<std::atomic<float>*, 3> peaks { { det_peak_lowParameter, det_peak_midParameter, det_peak_highParameter } };

    auto anyDiffers = [] (const std::array<std::atomic<float>*, 3>& raw, const std::array<double, 3>& last)
    {
        return valueOf (raw[0]) != last[0] || valueOf (raw[1]) != last[1] || valueOf (raw[2]) != last[2];
    };

    // 7: RMS speeds.
    bool detectorChanged = false;
    if (rateChanged || anyDiffers (averages, remembered.detAverage))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detAverage[band] = valueOf (averages[band]);
            bandRmsCoefs[band] = OnePoleCoefficients::at (remembered.detAverage[band], processingRate);
        }
        detectorChanged = true;
    }

    // 8, 9: envelope channels. Attack, release and release curve are each
    // channel's own; the rest is shared.
    auto gatherEnvelopeInputs = [this] (int ch)
    {
        EnvelopeInputs in;
        in.attack = rawValueOf (ch == 0 ? attackParameter : attackCh2Parameter);
        in.release = rawValueOf (ch == 0 ? releaseParameter : releaseCh2Parameter);
        in.releaseCurve = rawValueOf (ch == 0 ? relCurveParameter : relCurveCh2Parameter);
        in.envelope2AttackAdd = rawValueOf (env2AttAddParameter);
        in.envelope2ReleaseAdd = rawValueOf (env2RelAddParameter);
        in.memorySpeed = rawValueOf (xMemAltSpeedParameter);
        in.envelopeMix = rawValueOf (envMixParameter);
        in.releaseQuietRange = rawValueOf (xRelQuietRangeParameter);
        in.releaseLoud = rawValueOf (xRelLoudParameter);
        in.releaseQuiet = rawValueOf (xRelQuietParameter);
        in.smoothingFrequency = rawValueOf (sc_env_smooth_freqParameter);
        in.attackQuietRange = rawValueOf (xAttQuietRangeParameter);
        in.attackLoud = rawValueOf (xAttLoudParameter);
        in.attackQuiet = rawValueOf (xAttQuietParameter);
        in.transientAttack = rawValueOf (xTransAttParameter);
        in.transientRelease = rawValueOf (xTransRelParameter);
        in.useAttackMods = rawValueOf (useAttModParameter);
        in.useReleaseMods = rawValueOf (useRelModParameter);
        in.memoryAttack = rawValueOf (xMemAttParameter);
        in.memoryRelease = rawValueOf (xMemRelParameter);
        return in;
    };

    auto applyEnvelope = [this, mode] (size_t ch, const EnvelopeInputs& in)
    {
        compressorChannels[ch].setParameters (in, processingRate, &releaseTables[(size_t) mode],
                                              &attackTables[(size_t) mode]);
    };

    auto setPeakPull = [this] (size_t ch, float attackMs)
    {
        const auto m = std::min (1.0f, attackMs);
        peakPullLimit[ch] = (double) m * 1.25 - 1.0;
        peakPullOffset[ch] = (double) (m * 0.333f - 1.0f);
    };

    if (rateChanged || gatherEnvelopeInputs (0) != lastEnvelopeInputs[0])
    {
        lastEnvelopeInputs[0] = gatherEnvelopeInputs (0);
        applyEnvelope (0, lastEnvelopeInputs[0]);
        setPeakPull (0, lastEnvelopeInputs[0].attack);
        setPeakPull (1, lastEnvelopeInputs[0].attack);
    }

    if (linkFlip || rateChanged || gatherEnvelopeInputs (1) != lastEnvelopeInputs[1])
    {
        lastEnvelopeInputs[1] = gatherEnvelopeInputs (1);

        if (! linked)
        {
            applyEnvelope (1, lastEnvelopeInputs[1]);
            setPeakPull (1, lastEnvelopeInputs[1].attack);
        }
    }

    // 10: band weights.
    if (rateChanged || anyDiffers (weights, remembered.detWeight))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detWeight[band] = valueOf (weights[band]);
            bandWeight[band] = juce::Decibels::decibelsToGain (remembered.detWeight[band]);
        }
        detectorChanged = true;
    }

    // 11: link shares. The rate is tested too, so the first block after
    // prepareToPlay always computes them.
    {
        const auto amountChanged = valueOf (channelLinkAmountParameter) != remembered.linkAmount;
        const auto biasChanged = valueOf (channelLinkBiasParameter) != remembered.linkBias;
        const auto filterChanged = valueOf (channelLinkFilterParameter) != remembered.linkFilter;

        if (rateChanged || (linked ? filterChanged : (amountChanged || biasChanged || filterChanged)))
        {
            remembered.linkAmount = valueOf (channelLinkAmountParameter);
            remembered.linkBias = valueOf (channelLinkBiasParameter);
            remembered.linkFilter = valueOf (channelLinkFilterParameter);

            const auto a = rawValueOf (channelLinkAmountParameter);
            const auto b = rawValueOf (channelLinkBiasParameter);
            const auto f = rawValueOf (channelLinkFilterParameter);
            auto rmsShare = a;
            auto peakShare = a;

            if (b < 0.5f)
                rmsShare = a + (1.0f - a) * (1.0f - 2.0f * b);
            if (b > 0.5f)
                peakShare = a + (b - 0.5f) * 2.0f * (1.0f - a);

            bandRmsLink.fill ((double) rmsShare);
            bandPeakLink.fill ((double) peakShare);

            if (f < 0.99f)
            {
                bandRmsLink[0] = (double) (rmsShare * f);
                bandPeakLink[0] = (double) (peakShare * f);
            }
            if (f > 1.01f)
            {
                bandRmsLink[2] = (double) (rmsShare * (2.0f - f));
                bandPeakLink[2] = (double) (peakShare * (2.0f - f));
            }
        }
    }

    linkLimitOn = ! linked && rawValueOf (channelLinkLimitParameter) < 12.0f;
    if (! linkLimitOn)
        loopState.linkLimitActing = false;

    // 12: ratio, and the ratio smoothing that the loop uses.
    if (pairDiffers (ratioParameter, ratioCh2Parameter, remembered.ratio))
    {
        store (remembered.ratio, ratioParameter, ratioCh2Parameter);
    }

    if (rawValueOf (freqDepRatioLowParameter) == 1.0f && rawValueOf (freqDepRatioMidParameter) == 1.0f
        && rawValueOf (freqDepRatioHighParameter) == 1.0f)
    {
        freqRatioActive = false;
        const auto ratio1 = rawValueOf (ratioParameter);
        inverseRatio = { { 1.0f / ratio1, 1.0f / ratio1 } };
        loopState.ratioState = { { (double) ratio1, valueOf (ratioCh2Parameter) } };

        // The smoother was designed for another rate: redesign it once the
        // frequency-dependent ratio comes back.
        if (rateChanged)
            remembered.xRatioAltSpeed = -1.0;
    }
    else
    {
        freqRatioActive = true;

        if (valueOf (xRatioAltSpeedParameter) != remembered.xRatioAltSpeed || rateChanged || detectorChanged)
        {
            remembered.xRatioAltSpeed = valueOf (xRatioAltSpeedParameter);
            const auto speed = rawValueOf (xRatioAltSpeedParameter);
            const double frequency = speed == 0.0f ? 0.68 : speed == 1.0f ? 3333.0 : speed == 2.0f ? 2.5 : speed == 3.0f ? 30.0 : -1.0;

            if (frequency > 0.0)
                ratioSmoother = OnePoleCoefficients::at (frequency, processingRate);
        }
    }

    // 13 to 15: threshold, knee and Relax pairs.
    if (pairDiffers (thresholdParameter, thresholdCh2Parameter, remembered.threshold))
    {
        store (remembered.threshold, thresholdParameter, thresholdCh2Parameter);
    }

    if (pairDiffers (kneeParameter, kneeCh2Parameter, remembered.knee))
    {
        store (remembered.knee, kneeParameter, kneeCh2Parameter);
    }

    if (pairDiffers (nonlinParameter, nonlinCh2Parameter, remembered.relax))
    {
        store (remembered.relax, nonlinParameter, nonlinCh2Parameter);
    }

    // Knee and Relax are read once, together with their inverses: the loop
    // tests the same value it divides by.
    {
        kneeDb[0] = rawValueOf (kneeParameter);
        relaxAmount[0] = rawValueOf (nonlinParameter);
        kneeThresholdDb[0] = valueOf (thresholdParameter) - 0.5 * (double) kneeDb[0];
        inverseKnee[0] = (double) (1.0f / kneeDb[0]);
        inverseRelax[0] = (double) (1.0f / relaxAmount[0]);

        if (linked)
        {
            kneeDb[1] = kneeDb[0];
            relaxAmount[1] = relaxAmount[0];
            kneeThresholdDb[1] = kneeThresholdDb[0];
            inverseKnee[1] = inverseKnee[0];
            inverseRelax[1] = inverseRelax[0];
        }
        else
        {
            kneeDb[1] = rawValueOf (kneeCh2Parameter);
            relaxAmount[1] = rawValueOf (nonlinCh2Parameter);
            kneeThresholdDb[1] = valueOf (thresholdCh2Parameter) - 0.5 * (double) kneeDb[1];
            inverseRatio[1] = 1.0f / rawValueOf (ratioCh2Parameter);
            inverseKnee[1] = (double) (1.0f / kneeDb[1]);
            inverseRelax[1] = (double) (1.0f / relaxAmount[1]);
        }
    }

    // 16: makeup.
    if (rateChanged || linkFlip || valueOf (gainParameter) != lastGainDb[0] || valueOf (gainCh2Parameter) != lastGainDb[1])
    {
        lastGainDb = { { valueOf (gainParameter), valueOf (gainCh2Parameter) } };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            makeupGains[ch].setRampDurationSeconds ((double) makeupRampSeconds);
            makeupGains[ch].setGainDecibels ((float) lastGainDb[ch]);
        }
    }

    // 17: peak levels; the minimum switches a band's peak path off.
    if (rateChanged || anyDiffers (peaks, remembered.detPeak))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detPeak[band] = valueOf (peaks[band]);
            bandPeakScale[band] = remembered.detPeak[band] > -12.0 ? juce::Decibels::decibelsToGain (remembered.detPeak[band]) : 0.0;
        }
    }

    // 18: gain-reduction limit.
    if (rateChanged || linkFlip || pairDiffers (grLimitParameter, grLimitCh2Parameter, remembered.grLimit))
    {
        store (remembered.grLimit, grLimitParameter, grLimitCh2Parameter);

        grLimitFloorDb = { { gain_computer::limitFloorDb (rawValueOf (grLimitParameter)),
                             gain_computer::limitFloorDb (rawValueOf (grLimitCh2Parameter)) } };
        grLimitKneeDb[0] = gain_computer::limitKneeDb (rawValueOf (grLimitParameter));
        grLimitKneeDb[1] = linked ? grLimitKneeDb[0] : gain_computer::limitKneeDb (rawValueOf (grLimitCh2Parameter));
    }

    // 19: mix.
    store (remembered.mix, mixParameter, mixCh2Parameter);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto mix = rawValueOf (ch == 0 ? mixParameter : mixCh2Parameter);
        mixWetWeight[ch] = (mix + 1.0f) * 0.5f;
        mixDryWeight[ch] = (1.0f - mix) * 0.5f;
    }

    hyggeCh2On = isSwitchOn (linked ? warmParameter : warmCh2Parameter);
    lastStereoLinked = linked;
    lastRate = processingRate;
}
