#include "engine/GainComputer.h"
#include "processor/PluginProcessor.h"

// The gain computer's per-block update: ratio and its smoothing, threshold,
// knee and Relax (each read once with its inverse), and the reduction limit.

void SolvarAudioProcessor::syncGainComputer (const BlockSyncContext& sync, bool detectorChanged)
{
    // Ratio, and the ratio smoothing that the loop uses.
    if (pairDiffers (ratioParameter, ratioCh2Parameter, remembered.ratio))
    {
        rememberPair (remembered.ratio, ratioParameter, ratioCh2Parameter);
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
        if (sync.rateChanged)
            remembered.xRatioAltSpeed = -1.0;
    }
    else
    {
        freqRatioActive = true;

        if (valueOf (xRatioAltSpeedParameter) != remembered.xRatioAltSpeed || sync.rateChanged || detectorChanged)
        {
            remembered.xRatioAltSpeed = valueOf (xRatioAltSpeedParameter);
            const auto speed = rawValueOf (xRatioAltSpeedParameter);
            const double frequency = speed == 0.0f ? 0.68 : speed == 1.0f ? 3333.0 : speed == 2.0f ? 2.5 : speed == 3.0f ? 30.0 : -1.0;

            if (frequency > 0.0)
                ratioSmoother = OnePoleCoefficients::at (frequency, processingRate);
        }
    }

    // Threshold, knee and Relax pairs.
    if (pairDiffers (thresholdParameter, thresholdCh2Parameter, remembered.threshold))
    {
        rememberPair (remembered.threshold, thresholdParameter, thresholdCh2Parameter);
    }

    if (pairDiffers (kneeParameter, kneeCh2Parameter, remembered.knee))
    {
        rememberPair (remembered.knee, kneeParameter, kneeCh2Parameter);
    }

    if (pairDiffers (nonlinParameter, nonlinCh2Parameter, remembered.relax))
    {
        rememberPair (remembered.relax, nonlinParameter, nonlinCh2Parameter);
    }

    // Knee and Relax are read once, together with their inverses: the loop
    // tests the same value it divides by.
    {
        kneeDb[0] = rawValueOf (kneeParameter);
        relaxAmount[0] = rawValueOf (nonlinParameter);
        kneeThresholdDb[0] = valueOf (thresholdParameter) - 0.5 * (double) kneeDb[0];
        inverseKnee[0] = (double) (1.0f / kneeDb[0]);
        inverseRelax[0] = (double) (1.0f / relaxAmount[0]);

        if (sync.linked)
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

    // Gain-reduction limit.
    if (sync.rateChanged || sync.linkFlip || pairDiffers (grLimitParameter, grLimitCh2Parameter, remembered.grLimit))
    {
        rememberPair (remembered.grLimit, grLimitParameter, grLimitCh2Parameter);

        grLimitFloorDb = { { gain_computer::limitFloorDb (rawValueOf (grLimitParameter)),
                             gain_computer::limitFloorDb (rawValueOf (grLimitCh2Parameter)) } };
        grLimitKneeDb[0] = gain_computer::limitKneeDb (rawValueOf (grLimitParameter));
        grLimitKneeDb[1] = sync.linked ? grLimitKneeDb[0] : gain_computer::limitKneeDb (rawValueOf (grLimitCh2Parameter));
    }
}
