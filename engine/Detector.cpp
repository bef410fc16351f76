/*
 * Turns detector parameters into the coefficients, gains and shares held in processor members,
 * redoing only the work whose inputs moved. Each section compares current parameter values with
 * the copies in remembered, and on a difference stores the new values and derives its results from
 * them. A set sync.rateChanged forces every section to run, whatever the parameters say. The
 * sections do not depend on each other's results; only the speed and weight sections raise the
 * returned flag.
 */
#include "engine/Detector.h"
#include "engine/EngineFilterDesign.h"
#include "processor/PluginProcessor.h"

// The detector's per-block update: band split, RMS speeds, band weights,
// link shares and peak levels. Returns true when the speeds or weights
// changed (the frequency-dependent ratio's smoother depends on them).

bool SolvarAudioProcessor::syncDetector (const BlockSyncContext& sync)
{
    using namespace engine_filters;

    // Band split.
    if (sync.rateChanged || valueOf (det_freq1Parameter) != remembered.detFreq1 || valueOf (det_freq2Parameter) != remembered.detFreq2)
    {
        remembered.detFreq1 = valueOf (det_freq1Parameter);
        remembered.detFreq2 = valueOf (det_freq2Parameter);
        const auto freq1 = rawValueOf (det_freq1Parameter);
        const auto freq2 = rawValueOf (det_freq2Parameter);
        const auto low = firstOrderLowPass (sync.rate, freq1);
        const auto high = firstOrderHighPass (sync.rate, freq2);
        // The middle band is bounded by the opposite pair: a low-pass at the upper split frequency
        // and a high-pass at the lower one.
        const auto midLow = firstOrderLowPass (sync.rate, freq2);
        const auto midHigh = firstOrderHighPass (sync.rate, freq1);

        // Each channel owns eight consecutive filters, in pairs: low, high, then the middle band's
        // low-pass and high-pass. Channel 1 starts at index 8, so its high pair sits at 10 and 11.
        // Both filters of a pair get the same coefficients.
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

    // RMS speeds.
    bool detectorChanged = false;
    if (sync.rateChanged || anyDiffers (averages, remembered.detAverage))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detAverage[band] = valueOf (averages[band]);
            bandRmsCoefs[band] = OnePoleCoefficients::at (remembered.detAverage[band], processingRate);
        }
        detectorChanged = true;
    }

    // Band weights.
    if (sync.rateChanged || anyDiffers (weights, remembered.detWeight))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detWeight[band] = valueOf (weights[band]);
            bandWeight[band] = juce::Decibels::decibelsToGain (remembered.detWeight[band]);
        }
        detectorChanged = true;
    }

    // Link shares. The rate is tested too, so the first block after
    // prepareToPlay always computes them.
    {
        const auto amountChanged = valueOf (channelLinkAmountParameter) != remembered.linkAmount;
        const auto biasChanged = valueOf (channelLinkBiasParameter) != remembered.linkBias;
        const auto filterChanged = valueOf (channelLinkFilterParameter) != remembered.linkFilter;

        // While sync.linked is set, a change of amount or bias alone is not picked up here. The
        // remembered copies then stay old, so the difference still triggers the update on the
        // first block with linked off.
        if (sync.rateChanged || (sync.linked ? filterChanged : (amountChanged || biasChanged || filterChanged)))
        {
            remembered.linkAmount = valueOf (channelLinkAmountParameter);
            remembered.linkBias = valueOf (channelLinkBiasParameter);
            remembered.linkFilter = valueOf (channelLinkFilterParameter);

            const auto a = rawValueOf (channelLinkAmountParameter);
            const auto b = rawValueOf (channelLinkBiasParameter);
            const auto f = rawValueOf (channelLinkFilterParameter);
            auto rmsShare = a;
            auto peakShare = a;

            // Bias moves one share from the amount towards 1 and leaves the other at the amount;
            // 0.5 leaves both. With a = 0.5, b = 0.25 gives an RMS share of 0.75 and b = 0.75
            // gives a peak share of 0.75.
            if (b < 0.5f)
                rmsShare = a + (1.0f - a) * (1.0f - 2.0f * b);
            if (b > 0.5f)
                peakShare = a + (b - 0.5f) * 2.0f * (1.0f - a);

            // Filling all bands first undoes any earlier tilt, since the branches below overwrite
            // only an outer band.
            bandRmsLink.fill ((double) rmsShare);
            bandPeakLink.fill ((double) peakShare);

            // Below centre the low band's link shrinks, above it the high band's: f = 0.5 halves
            // the low shares, f = 1.5 the high ones. Values from 0.99 to 1.01 count as centre.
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

    // Peak levels; the minimum switches a band's peak path off.
    if (sync.rateChanged || anyDiffers (peaks, remembered.detPeak))
    {
        for (size_t band = 0; band < 3; ++band)
        {
            remembered.detPeak[band] = valueOf (peaks[band]);
            // At -12 dB or below the scale is exactly 0, not the gain of about 0.25 that the
            // conversion would give.
            bandPeakScale[band] = remembered.detPeak[band] > -12.0 ? juce::Decibels::decibelsToGain (remembered.detPeak[band]) : 0.0;
        }
    }

    return detectorChanged;
}
