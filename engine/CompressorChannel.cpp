/*
 * Turns envelope settings in milliseconds, hertz and plain amounts into the coefficients, weights
 * and flags that the per-sample step in the header reads. Once a block, syncEnvelopes gathers each
 * channel's raw parameters, compares them with the set it remembered, and calls setParameters on a
 * difference or a new rate. The attack and release coefficients themselves come from shared
 * tables, which have to be filled for the same engine rate beforehand. The second envelope,
 * smoother and memory get theirs here by pow and exp, so that cost falls on parameter changes and
 * not on samples.
 */
#include "CompressorChannel.h"
#include "FastMath.h"
#include "processor/PluginProcessor.h"

namespace
{
// Gives the factor that leaves 1 / base of the gap after the stated time. For base 10, 48000 Hz
// and 10 ms the exponent is -1000 / 480000 = -1 / 480, so 480 steps leave a tenth.
float coefficientFromMs (double base, int rate, float ms)
{
    // A thousand times the sample count, as ms is not divided by 1000; the -1000 in the exponent
    // makes up for it.
    const float samples = (float) rate * ms;

    // Zero or negative time is an instant move, stated rather than left to
    // pow (base, -inf).
    if (! (samples > 0.0f))
        return 0.0f;

    return (float) std::pow (base, -1000.0 / (double) samples);
}
} // namespace

float releaseCoefficientFromMs (int rate, float ms)
{
    return coefficientFromMs (20.0, rate, ms);
}

float attackCoefficientFromMs (int rate, float ms)
{
    return coefficientFromMs (10.0, rate, ms);
}

void initialiseCoefficientTables (juce::dsp::LookupTableTransform<float>& releaseTable,
                                  juce::dsp::LookupTableTransform<float>& attackTable,
                                  int rate)
{
    // The points lie about 2 ms apart here and 0.6 ms apart for the attack, with interpolation
    // between them. The table clamps its input, so a release below 0.5 ms moves with the 0.5 ms
    // coefficient.
    releaseTable.initialise ([rate] (float ms) { return releaseCoefficientFromMs (rate, ms); }, 0.5f, 26000.0f, 13000);
    attackTable.initialise ([rate] (float ms) { return attackCoefficientFromMs (rate, ms); }, 0.0f, 3000.0f, 5000);
}

CompressorChannel::CompressorChannel()
{
    // Depends on nothing that changes, and tabulating allocates: once, here.
    transientAttackCurve.initialise ([] (float ms) { return attackTimeCurve (ms); }, 0.0f, 250.0f, 250);
}

// syncEnvelopes relies on this to notice a change: a field added to the struct but not compared
// here would be ignored until another one moved.
bool EnvelopeInputs::operator== (const EnvelopeInputs& o) const noexcept
{
    return attack == o.attack && release == o.release && releaseCurve == o.releaseCurve
           && envelope2AttackAdd == o.envelope2AttackAdd && envelope2ReleaseAdd == o.envelope2ReleaseAdd
           && memorySpeed == o.memorySpeed && envelopeMix == o.envelopeMix
           && releaseQuietRange == o.releaseQuietRange && releaseLoud == o.releaseLoud && releaseQuiet == o.releaseQuiet
           && smoothingFrequency == o.smoothingFrequency
           && attackQuietRange == o.attackQuietRange && attackLoud == o.attackLoud && attackQuiet == o.attackQuiet
           && transientAttack == o.transientAttack && transientRelease == o.transientRelease
           && useAttackMods == o.useAttackMods && useReleaseMods == o.useReleaseMods
           && memoryAttack == o.memoryAttack && memoryRelease == o.memoryRelease;
}

void CompressorChannel::setParameters (const EnvelopeInputs& in, int rate,
                                       const juce::dsp::LookupTableTransform<float>* releaseCoefficients,
                                       const juce::dsp::LookupTableTransform<float>* attackCoefficients) noexcept
{
    // The order differs from the struct's and nearly all arguments are floats, so a swapped pair
    // would still compile.
    setParameters (in.attack, in.release, in.envelope2AttackAdd, in.envelope2ReleaseAdd, rate, in.memorySpeed,
                   in.releaseCurve, in.envelopeMix, in.releaseQuietRange, in.releaseLoud, in.releaseQuiet,
                   releaseCoefficients, in.smoothingFrequency, in.attackQuietRange, in.attackLoud, in.attackQuiet,
                   attackCoefficients, in.transientAttack, in.transientRelease, in.useAttackMods, in.useReleaseMods,
                   in.memoryAttack, in.memoryRelease);
}

// A fresh memo holds NaN as its last time, which differs from any time asked for and so forces a
// lookup. The memo's key is the time alone: without this, an unchanged time would keep a
// coefficient from another table, or lack the longer coefficient's level after the release curve
// becomes blended.
void CompressorChannel::forgetTableLookups() noexcept
{
    attackMemo = {};
    releaseMemo = {};
}

float CompressorChannel::attackTimeCurve (float ms) noexcept
{
    // 10 ms gives 28.875 ms; below about 1.6 ms the floor of 15 ms takes over.
    return (float) std::max (15.0, ((double) ms + 7.5) * (double) 1.65f);
}

// Leaves the carried envelope values as they are, so a change in mid-signal continues from the
// present level. The table pointers are kept, not the tables' contents, so the tables must outlive
// their use by the step. The rate must be above 0, since it is a divisor below.
void CompressorChannel::setParameters (float attack, float release, float envelope2AttackAdd, float envelope2ReleaseAdd,
                                       int rate, float memorySpeed, float releaseCurve, float envelopeMix,
                                       float releaseQuietRange, float releaseLoud, float releaseQuiet,
                                       const juce::dsp::LookupTableTransform<float>* releaseCoefficients,
                                       float smoothingFrequency,
                                       float attackQuietRange, float attackLoud, float attackQuiet,
                                       const juce::dsp::LookupTableTransform<float>* attackCoefficients,
                                       float transientAttack, float transientRelease,
                                       float useAttackMods, float useReleaseMods,
                                       float memoryAttack, float memoryRelease) noexcept
{
    const auto rf = (float) rate;
    forgetTableLookups();

    attackMs = attack;
    releaseMs = release;
    relCurve = releaseCurve;
    xRelQuietRange = releaseQuietRange;
    xRelLoud = releaseLoud;
    xRelQuiet = releaseQuiet;
    releaseTable = releaseCoefficients;
    xAttQuietRange = attackQuietRange;
    xAttLoud = attackLoud;
    xAttQuiet = attackQuiet;
    attackTable = attackCoefficients;
    xTransAtt = transientAttack;
    xTransRel = transientRelease;
    useAttMod = useAttackMods;
    useRelMod = useReleaseMods;
    xMemAtt = memoryAttack;
    xMemRel = memoryRelease;

    attackModsOn = useAttMod != 0.0f;
    releaseModsOn = useRelMod != 0.0f;

    transientAttackOn = xTransAtt != 0.0f;
    // The size of the amount sets how easily a transient triggers, its sign only the direction:
    // 0.5 and -0.5 both trigger above -15 dB.
    attackTriggerDb = (double) (-30.0f * std::abs (xTransAtt));
    transientReleaseOn = xTransRel != 0.0f;
    releaseTriggerDb = (double) (-30.0f * std::abs (xTransRel));

    // A side's transient weight and hold follow only while its modifiers and
    // its transients are on. With modifiers on and transients off the weight
    // is 0 at once and stays so; with modifiers off it is left as it is.
    followAttackTransients = attackModsOn && transientAttackOn;
    followReleaseTransients = releaseModsOn && transientReleaseOn;
    followTransientsOn = followAttackTransients || followReleaseTransients;
    // From 0 up the transient pulls towards a longer time, below 0 towards a fixed short one.
    attackTransientLonger = xTransAtt >= 0.0f;
    releaseTransientLonger = xTransRel >= 0.0f;
    // Milliseconds per dB of memory: an amount of 3 with the memory at 6 dB adds 18 ms to the
    // time.
    attackMemoryAmount = (double) xMemAtt;
    releaseMemoryAmount = (double) xMemRel;

    // Otherwise a weight left from earlier would blend in as soon as the transients are switched
    // on again.
    if (attackModsOn && ! transientAttackOn)
        attackTransientWeight.y = 0.0;
    if (releaseModsOn && ! transientReleaseOn)
        releaseTransientWeight.y = 0.0;

    memoryAttackOn = xMemAtt != 0.0f;
    memoryReleaseOn = xMemRel != 0.0f;

    // With both factors at 1 and a crossover of 0 or more, the level factor is exactly 1 at every
    // gap, so leaving it out changes nothing.
    attackLevelModOn = xAttLoud != 1.0f || xAttQuiet != 1.0f;
    // At the crossover range / gap is 1, and the formulas for the two sides must meet there. With
    // loud 0.5 and quiet 2 both give 1. With loud 2 and quiet 1.5 they give 2 and 1.5, and with
    // quiet 0.5 the lower side drops to 0.5: such steps need the crossfade.
    attackLevelBlend = xAttLoud > xAttQuiet || xAttQuiet < 1.0f;
    releaseLevelModOn = xRelLoud != 1.0f || xRelQuiet != 1.0f;
    releaseLevelBlend = xRelLoud > xRelQuiet || xRelQuiet < 1.0f;

    const auto factorByProducts = [] (float range, float loud, float quiet)
    {
        // levelFactor multiplies the comparisons out, which holds only for positive, finite terms.
        // A gap of 0 or below stands for a quotient of 9999, so a larger quiet factor could not be
        // returned outright. A NaN fails these tests and takes the quotient path.
        return range > 0.0f && range < std::numeric_limits<float>::infinity() && loud > 0.0f && quiet > 0.0f
               && quiet <= 9999.0f;
    };

    attackFactorByProducts = attackLevelModOn && ! attackLevelBlend
                             && factorByProducts (xAttQuietRange, xAttLoud, xAttQuiet);
    attackQuietRangeDb = (double) xAttQuietRange;
    attackLoudFactor = (double) xAttLoud;
    attackQuietFactor = (double) xAttQuiet;
    releaseFactorByProducts = releaseLevelModOn && ! releaseLevelBlend
                              && factorByProducts (xRelQuietRange, xRelLoud, xRelQuiet);
    releaseQuietRangeDb = (double) xRelQuietRange;
    releaseLoudFactor = (double) xRelLoud;
    releaseQuietFactor = (double) xRelQuiet;

    // Up to 10 ms the second envelope's extra attack scales with the attack.
    const float attackAdd = attack <= 10.0f ? attack / 10.0f * envelope2AttackAdd : envelope2AttackAdd;
    // An attack of 5 ms with 20 ms extra takes half the extra, 15 ms in total. A sum of 0 or less
    // gives coefficient 0, an instant move.
    const float attackSamples = (attack + attackAdd) * rf;
    envelope2AttackCoef = attackSamples > 0.0f ? std::pow (10.0, -1000.0 / (double) attackSamples) : 0.0;

    const float releaseSamples = (release + envelope2ReleaseAdd) * rf;
    envelope2ReleaseCoef = releaseSamples > 0.0f ? std::pow (20.0, -1000.0 / (double) releaseSamples) : 0.0;

    // One-pole low-pass with a gain of 1 for a steady input, since b and the pole add up to 1. At
    // 0 Hz the pole would be 1 and the output would stand still.
    smootherPole = std::exp ((double) smoothingFrequency * minusTwoPi / (double) rate);
    smootherB = 1.0 - smootherPole;
    smootherA = -smootherPole;

    // modulatedTime uses the holds just for the display; the blend of the times follows the
    // transient weights.
    attackTransientHoldFollower.releaseCoef = halfLifeCoefficient (rf, 0.2f);
    releaseTransientHoldFollower.releaseCoef = halfLifeCoefficient (rf, 0.2f);

    // Hertz, chosen by exact match: 1 gives a time constant of about 1 s, 2 about 0.1 s, and any
    // other value about 0.35 s.
    const double memoryFrequency = memorySpeed == 1.0f ? 0.16 : (memorySpeed == 2.0f ? 1.5 : 0.45);
    memoryPole = std::exp (memoryFrequency * minusTwoPi / (double) rate);
    memoryB = 1.0 - memoryPole;
    memoryA = -memoryPole;

    // At 1 the release is purely exponential and the linear part is skipped; 0 mixes both equally
    // and -1 leaves only the linear part. The two weights add up to 1.
    releaseCurveBlended = relCurve < 1.0f;
    releaseCurveExpWeight = (double) ((relCurve + 1.0f) * 0.5f);
    releaseCurveLinWeight = (double) ((1.0f - relCurve) * 0.5f);
    // -1 passes only the first envelope, 1 only the second, 0 half of each.
    envelope2Weight = (double) ((envelopeMix + 1.0f) * 0.5f);
    envelope1Weight = (double) ((1.0f - envelopeMix) * 0.5f);

    attackTransientWeight.design (7.0, rate);
    releaseTransientWeight.design (0.88, rate);
}

//==============================================================================
// The engine's per-block update of its two envelope channels.

void SolvarAudioProcessor::syncEnvelopes (const BlockSyncContext& sync)
{
    // Envelope channels. Attack, release and release curve are each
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

    auto applyEnvelope = [this, &sync] (size_t ch, const EnvelopeInputs& in)
    {
        // Each quality mode has its own pair of tables, and the pair chosen must have been filled
        // for processingRate.
        compressorChannels[ch].setParameters (in, processingRate, &releaseTables[(size_t) sync.mode],
                                              &attackTables[(size_t) sync.mode]);
    };

    auto setPeakPull = [this] (size_t ch, float attackMs)
    {
        // Attacks of 1 ms and longer all give 0.25 and -0.667; 0.4 ms gives -0.5 and about -0.867,
        // and 0 ms gives -1 for both.
        const auto m = std::min (1.0f, attackMs);
        peakPullLimit[ch] = (double) m * 1.25 - 1.0;
        peakPullOffset[ch] = (double) (m * 0.333f - 1.0f);
    };

    if (sync.rateChanged || gatherEnvelopeInputs (0) != lastEnvelopeInputs[0])
    {
        // Parameters can move between the comparison and this read, so the stored set, not a third
        // read, is what gets applied. copyLinkedEnvelope compares against it to find which channel
        // moved, so link copies have to come before this overwrites it.
        lastEnvelopeInputs[0] = gatherEnvelopeInputs (0);
        applyEnvelope (0, lastEnvelopeInputs[0]);
        setPeakPull (0, lastEnvelopeInputs[0].attack);
        setPeakPull (1, lastEnvelopeInputs[0].attack);
    }

    // While linked, changes to the second channel are remembered but not applied. Its inputs can
    // therefore equal the remembered ones when the link opens, and only linkFlip then brings its
    // settings up to date.
    if (sync.linkFlip || sync.rateChanged || gatherEnvelopeInputs (1) != lastEnvelopeInputs[1])
    {
        lastEnvelopeInputs[1] = gatherEnvelopeInputs (1);

        if (! sync.linked)
        {
            applyEnvelope (1, lastEnvelopeInputs[1]);
            setPeakPull (1, lastEnvelopeInputs[1].attack);
        }
    }
}
