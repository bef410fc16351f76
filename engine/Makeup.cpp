/*
 * Turns parameter values into the coefficients, ramp targets and weights of the output stage.
 * Meter and makeup settings are recomputed only after a change, while the mix weights are worked
 * out on every call.
 */
#include "engine/Makeup.h"
#include "processor/PluginProcessor.h"

// The output stage's per-block update: meter ballistics, makeup gains and
// the dry/wet mix weights.

void SolvarAudioProcessor::syncOutputStage (const BlockSyncContext& sync)
{
    // Meter ballistics.
    if (sync.rateChanged || valueOf (meterModeParameter) != remembered.meterMode)
    {
        remembered.meterMode = valueOf (meterModeParameter);
        const auto meterMode = rawValueOf (meterModeParameter);
        const auto rise = meterMode == 0.0f ? 0.04f : meterMode == 1.0f ? 0.185f : 0.052f;
        // Modes 0 and 1 share the 0.005 fall and differ only in rise; any other value takes 0.052
        // and 0.238.
        const auto fall = meterMode == 0.0f || meterMode == 1.0f ? 0.005f : 0.238f;

        for (auto& follower : meterFollowers)
        {
            follower.attackCoef = halfLifeCoefficient (processingRate, rise);
            follower.releaseCoef = halfLifeCoefficient (processingRate, fall);
        }
    }

    // Makeup.
    if (sync.rateChanged || sync.linkFlip || valueOf (gainParameter) != lastGainDb[0] || valueOf (gainCh2Parameter) != lastGainDb[1])
    {
        lastGainDb = { { valueOf (gainParameter), valueOf (gainCh2Parameter) } };

        for (size_t ch = 0; ch < 2; ++ch)
        {
            // Duration before target: a changed duration resets the ramp, so a target set earlier
            // would be jumped to.
            makeupGains[ch].setRampDurationSeconds ((double) makeupRampSeconds);
            makeupGains[ch].setGainDecibels ((float) lastGainDb[ch]);
        }
    }

    // Mix.
    rememberPair (remembered.mix, mixParameter, mixCh2Parameter);

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto mix = rawValueOf (ch == 0 ? mixParameter : mixCh2Parameter);
        // The weights sum to 1: a mix of 1 is all wet, 0 gives 0.5 each, and -1 is all dry.
        mixWetWeight[ch] = (mix + 1.0f) * 0.5f;
        mixDryWeight[ch] = (1.0f - mix) * 0.5f;
    }
}
