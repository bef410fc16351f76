#include "engine/ChannelLinking.h"
#include "processor/PluginProcessor.h"

// "Link Parameters": the copies between the coupled parameter pairs, and the
// channel-link limit switch.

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

void SolvarAudioProcessor::syncChannelLinkLimit (const BlockSyncContext& sync)
{
    linkLimitOn = ! sync.linked && rawValueOf (channelLinkLimitParameter) < 12.0f;
    if (! linkLimitOn)
        loopState.linkLimitActing = false;
}
