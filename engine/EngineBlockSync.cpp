#include "engine/Hygge.h"
#include "engine/QualityModes.h"
#include "processor/PluginProcessor.h"

// Once per block: every concept's update compares the raw values it depends
// on with the values it used last time and recomputes only when something
// really changed. With "Link Parameters" on, a changed channel is first
// copied to its twin.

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
    const auto linked = stereoLinked.load (std::memory_order_relaxed);
    const BlockSyncContext sync { processingRate != lastRate, linked, linked != lastStereoLinked,
                                  (double) processingRate, qualityModeIndex ((float) lastQuality) };

    // The first pass after a load takes the loaded values as its remembered
    // values, however long ago the load was: it copies nothing.
    const auto loadArrived = loadedValuesPending.exchange (false);

    if (touched && ! loadArrived && linkCopiesAllowed())
        makeLinkCopies();

    syncOutputStage (sync);
    syncSidechain (sync);
    const auto detectorChanged = syncDetector (sync);
    syncEnvelopes (sync);
    syncChannelLinkLimit (sync);
    syncGainComputer (sync, detectorChanged);

    hyggeCh2On = isSwitchOn (linked ? warmParameter : warmCh2Parameter);
    lastStereoLinked = linked;
    lastRate = processingRate;
}
