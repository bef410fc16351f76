#include "CompressorChannel.h"
#include "FastMath.h"
#include "processor/PluginProcessor.h"

namespace
{
constexpr double maxOvershootDb = 1000.0;

float coefficientFromMs (double base, int rate, float ms)
{
    const float samples = (float) rate * ms;

    // Zero or negative time is an instant move, stated rather than left to
    // pow (base, -inf).
    if (! (samples > 0.0f))
        return 0.0f;

    return (float) std::pow (base, -1000.0 / (double) samples);
}

float lookUpCoefficient (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
{
    // No table yet (or a NaN time): an instant move keeps the state finite.
    if (table == nullptr || ms != ms)
        return 0.0f;

    return table->processSample (ms);
}
} // namespace

void CompressorChannel::CoefficientMemo::lookUp (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
{
    lastMs = ms;
    lastTable = table;
    coefficient = lookUpCoefficient (table, ms);
}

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
    releaseTable.initialise ([rate] (float ms) { return releaseCoefficientFromMs (rate, ms); }, 0.5f, 26000.0f, 13000);
    attackTable.initialise ([rate] (float ms) { return attackCoefficientFromMs (rate, ms); }, 0.0f, 3000.0f, 5000);
}

//==============================================================================
// The attack and release sides run the same modifier chain on their own
// members; this names one side's members and constants, so the chain below is
// written once and compiled for each side with everything resolved.
struct CompressorChannel::AttackSide
{
    static constexpr bool isAttack = true;
    static constexpr double blendStart = (double) 0.0001f, blendFull = 0.95, blendSpan = 0.9499;
    static float baseMs (const CompressorChannel& c) noexcept { return c.attackMs; }
    static bool transientOn (const CompressorChannel& c) noexcept { return c.transientAttackOn; }
    static double triggerDb (const CompressorChannel& c) noexcept { return c.attackTriggerDb; }
    static float transientOverride (const CompressorChannel& c) noexcept { return c.xTransAtt; }
    static PeakFollower& holdFollower (CompressorChannel& c) noexcept { return c.attackTransientHoldFollower; }
    static OnePoleFilter& weight (CompressorChannel& c) noexcept { return c.attackTransientWeight; }
    static bool memoryOn (const CompressorChannel& c) noexcept { return c.memoryAttackOn; }
    static float memoryAmount (const CompressorChannel& c) noexcept { return c.xMemAtt; }
    static bool levelModOn (const CompressorChannel& c) noexcept { return c.attackLevelModOn; }
    static bool levelBlend (const CompressorChannel& c) noexcept { return c.attackLevelBlend; }
    static float quietRange (const CompressorChannel& c) noexcept { return c.xAttQuietRange; }
    static float loud (const CompressorChannel& c) noexcept { return c.xAttLoud; }
    static float quiet (const CompressorChannel& c) noexcept { return c.xAttQuiet; }
    static std::atomic<float>& currentMs (CompressorChannel& c) noexcept { return c.currentAttackMs; }
    static std::atomic<double>& publishedGapDb (CompressorChannel& c) noexcept { return c.attackGapDb; }
    static std::atomic<float>& rangeFactor (CompressorChannel& c) noexcept { return c.attackRangeFactor; }
    static std::atomic<float>& rangeFactorLimited (CompressorChannel& c) noexcept { return c.attackRangeFactorLimited; }
    static std::atomic<float>& transientHold (CompressorChannel& c) noexcept { return c.attackTransientHold; }
    static std::atomic<float>& memoryOffset (CompressorChannel& c) noexcept { return c.attackMemoryOffset; }
};

struct CompressorChannel::ReleaseSide
{
    static constexpr bool isAttack = false;
    static constexpr double blendStart = 0.25, blendFull = 0.88, blendSpan = 0.63;
    static float baseMs (const CompressorChannel& c) noexcept { return c.releaseMs; }
    static bool transientOn (const CompressorChannel& c) noexcept { return c.transientReleaseOn; }
    static double triggerDb (const CompressorChannel& c) noexcept { return c.releaseTriggerDb; }
    static float transientOverride (const CompressorChannel& c) noexcept { return c.xTransRel; }
    static PeakFollower& holdFollower (CompressorChannel& c) noexcept { return c.releaseTransientHoldFollower; }
    static OnePoleFilter& weight (CompressorChannel& c) noexcept { return c.releaseTransientWeight; }
    static bool memoryOn (const CompressorChannel& c) noexcept { return c.memoryReleaseOn; }
    static float memoryAmount (const CompressorChannel& c) noexcept { return c.xMemRel; }
    static bool levelModOn (const CompressorChannel& c) noexcept { return c.releaseLevelModOn; }
    static bool levelBlend (const CompressorChannel& c) noexcept { return c.releaseLevelBlend; }
    static float quietRange (const CompressorChannel& c) noexcept { return c.xRelQuietRange; }
    static float loud (const CompressorChannel& c) noexcept { return c.xRelLoud; }
    static float quiet (const CompressorChannel& c) noexcept { return c.xRelQuiet; }
    static std::atomic<float>& currentMs (CompressorChannel& c) noexcept { return c.currentReleaseMs; }
    static std::atomic<double>& publishedGapDb (CompressorChannel& c) noexcept { return c.releaseGapDb; }
    static std::atomic<float>& rangeFactor (CompressorChannel& c) noexcept { return c.releaseRangeFactor; }
    static std::atomic<float>& rangeFactorLimited (CompressorChannel& c) noexcept { return c.releaseRangeFactorLimited; }
    static std::atomic<float>& transientHold (CompressorChannel& c) noexcept { return c.releaseTransientHold; }
    static std::atomic<float>& memoryOffset (CompressorChannel& c) noexcept { return c.releaseMemoryOffset; }
};

CompressorChannel::CompressorChannel()
{
    // Depends on nothing that changes, and tabulating allocates: once, here.
    transientAttackCurve.initialise ([] (float ms) { return attackTimeCurve (ms); }, 0.0f, 250.0f, 250);
}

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
    setParameters (in.attack, in.release, in.envelope2AttackAdd, in.envelope2ReleaseAdd, rate, in.memorySpeed,
                   in.releaseCurve, in.envelopeMix, in.releaseQuietRange, in.releaseLoud, in.releaseQuiet,
                   releaseCoefficients, in.smoothingFrequency, in.attackQuietRange, in.attackLoud, in.attackQuiet,
                   attackCoefficients, in.transientAttack, in.transientRelease, in.useAttackMods, in.useReleaseMods,
                   in.memoryAttack, in.memoryRelease);
}

void CompressorChannel::forgetTableLookups() noexcept
{
    attackMemo = {};
    releaseMemo = {};
    longerReleaseMemo = {};
}

float CompressorChannel::attackTimeCurve (float ms) noexcept
{
    return (float) std::max (15.0, ((double) ms + 7.5) * (double) 1.65f);
}

float CompressorChannel::raisedCosineBlend (float a, float b, float t) noexcept
{
    const double x = (double) t * 3.141592653589793;
    const double s = x * x;
    const double cosine = (((-14615.0 * s + 1075032.0) * s - 18471600.0) * s + 39251520.0)
                          / (((127.0 * s + 16632.0) * s + 1154160.0) * s + 39251520.0);
    const float w = (float) ((1.0 - cosine) * 0.5);
    return (1.0f - w) * a + w * b;
}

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

    transientAttackOn = xTransAtt != 0.0f;
    attackTriggerDb = (double) (-30.0f * std::abs (xTransAtt));
    transientReleaseOn = xTransRel != 0.0f;
    releaseTriggerDb = (double) (-30.0f * std::abs (xTransRel));

    memoryAttackOn = xMemAtt != 0.0f;
    memoryReleaseOn = xMemRel != 0.0f;

    attackLevelModOn = xAttLoud != 1.0f || xAttQuiet != 1.0f;
    attackLevelBlend = xAttLoud > xAttQuiet || xAttQuiet < 1.0f;
    releaseLevelModOn = xRelLoud != 1.0f || xRelQuiet != 1.0f;
    releaseLevelBlend = xRelLoud > xRelQuiet || xRelQuiet < 1.0f;

    // Up to 10 ms the second envelope's extra attack scales with the attack.
    const float attackAdd = attack <= 10.0f ? attack / 10.0f * envelope2AttackAdd : envelope2AttackAdd;
    const float attackSamples = (attack + attackAdd) * rf;
    envelope2AttackCoef = attackSamples > 0.0f ? std::pow (10.0, -1000.0 / (double) attackSamples) : 0.0;

    const float releaseSamples = (release + envelope2ReleaseAdd) * rf;
    envelope2ReleaseCoef = releaseSamples > 0.0f ? std::pow (20.0, -1000.0 / (double) releaseSamples) : 0.0;

    smootherPole = std::exp ((double) smoothingFrequency * minusTwoPi / (double) rate);
    smootherB = 1.0 - smootherPole;
    smootherA = -smootherPole;

    attackTransientHoldFollower.releaseCoef = halfLifeCoefficient (rf, 0.2f);
    releaseTransientHoldFollower.releaseCoef = halfLifeCoefficient (rf, 0.2f);

    const double memoryFrequency = memorySpeed == 1.0f ? 0.16 : (memorySpeed == 2.0f ? 1.5 : 0.45);
    memoryPole = std::exp (memoryFrequency * minusTwoPi / (double) rate);
    memoryB = 1.0 - memoryPole;
    memoryA = -memoryPole;

    releaseCurveExpWeight = (relCurve + 1.0f) * 0.5f;
    releaseCurveLinWeight = (1.0f - relCurve) * 0.5f;
    envelope2Weight = (envelopeMix + 1.0f) * 0.5f;
    envelope1Weight = (1.0f - envelopeMix) * 0.5f;

    attackTransientWeight.design (7.0, rate);
    releaseTransientWeight.design (0.88, rate);
}

template <typename Side>
forcedinline float CompressorChannel::modulatedTime (double gapDb, double crestDb, double peakDb) noexcept
{
    // This side's members.
    auto& weight = Side::weight (*this);
    auto& holdFollower = Side::holdFollower (*this);
    auto& publishedTransientHold = Side::transientHold (*this);
    auto& publishedMemoryOffset = Side::memoryOffset (*this);
    auto& publishedCurrentMs = Side::currentMs (*this);
    auto& publishedGapDb = Side::publishedGapDb (*this);
    auto& publishedRangeFactor = Side::rangeFactor (*this);
    auto& publishedRangeFactorLimited = Side::rangeFactorLimited (*this);
    const auto quietRange = Side::quietRange (*this);

    if (Side::transientOn (*this))
    {
        const bool trigger = peakDb > Side::triggerDb (*this) && crestDb > 6.0;

        if (trigger)
            weight.y = 1.0;
        else
            weight.process (0.0);

        publishedTransientHold.store ((float) holdFollower.process (trigger ? 1.0 : 0.0), std::memory_order_relaxed);
    }
    else
    {
        weight.y = 0.0;
        publishedTransientHold.store (0.0f, std::memory_order_relaxed);
    }

    const float memoryOffset = Side::memoryOn (*this) ? (float) ((double) Side::memoryAmount (*this) * memoryDb) : 0.0f;
    publishedMemoryOffset.store (memoryOffset, std::memory_order_relaxed);

    const float t = Side::baseMs (*this) + memoryOffset;
    float time = t;
    float current = t;

    const double w = weight.y;

    if (w >= Side::blendStart)
    {
        float target;

        if constexpr (Side::isAttack)
            target = Side::transientOverride (*this) >= 0.0f ? transientAttackCurve.processSample (t) : 0.5f;
        else
            target = Side::transientOverride (*this) >= 0.0f ? t + 1750.0f : 25.0f;

        if (w < Side::blendFull)
        {
            const double u = (w - Side::blendStart) / Side::blendSpan;
            time = (float) ((1.0 - u) * (double) t + u * (double) target);
        }
        else
        {
            time = target;
        }

        current = target;
    }

    publishedCurrentMs.store (current, std::memory_order_relaxed);

    if (Side::levelModOn (*this))
    {
        const double g = gapDb;
        publishedGapDb.store (g, std::memory_order_relaxed);

        const float q = g > 0.0 ? (float) ((double) quietRange / g) : 9999.0f;
        const float rangeFactor = std::max (q, Side::loud (*this));
        const float limited = std::min (rangeFactor, Side::quiet (*this));
        publishedRangeFactor.store (rangeFactor, std::memory_order_relaxed);
        publishedRangeFactorLimited.store (limited, std::memory_order_relaxed);

        float factor;

        if (! Side::levelBlend (*this))
        {
            factor = g > (double) quietRange ? rangeFactor : limited;
        }
        else
        {
            // Crossfade over the 10 dB above the crossover.
            const float s = juce::jlimit (1.0e-7f, 1.0f, (float) ((g - (double) quietRange) * 0.1));
            factor = raisedCosineBlend (limited, rangeFactor, s);
        }

        time *= factor;
    }

    return time;
}

forcedinline double CompressorChannel::releaseStep (double e, double o, float timeMs) noexcept
{
    const double exponential = (e - o) * (double) releaseMemo.get (releaseTable, timeMs) + o;

    if (! (relCurve < 1.0f))
        return exponential;

    // Linear in dB: a fixed step of 20 log10 (c2) per sample, pulled back to
    // the exponential curve within 0.66 dB of the target.
    const float longerTime = timeMs * 0.333f + timeMs;
    // 20 log10 (exp (e * 0.05 * ln10) * c2), the log/exp round trip folded:
    // ln10 is the single-precision ln (10), hence the factor just above 1.
    double linear = e * (ln10 / 2.302585092994046) + longerReleaseMemo.getDb (releaseTable, longerTime);

    const double d = o - e;
    if (d > -0.66)
    {
        const double k = 1.5 * d + 1.0;
        linear = (exponential - linear) * k + linear;
    }

    return (double) releaseCurveLinWeight * linear + (double) releaseCurveExpWeight * exponential;
}

double CompressorChannel::processSample (double levelDb, double thresholdDb, double crestDb, double peakDb) noexcept
{
    double o = levelDb - thresholdDb;

    // Bad detector input must not poison the envelope state for good: NaN
    // counts as silence, and no real level lies beyond 1000 dB.
    if (o != o)
        o = 0.0;
    o = juce::jlimit (0.0, maxOvershootDb, o);

    memoryDb = o * memoryB - memoryA * memoryDb;

    float attackTime = attackMs;

    if (useAttMod == 0.0f)
    {
        currentAttackMs.store (attackMs, std::memory_order_relaxed);
    }
    else
    {
        attackTime = modulatedTime<AttackSide> (o - envelopeDb, crestDb, peakDb);
    }

    attackTimeMs.store (attackTime, std::memory_order_relaxed);

    float releaseTime = releaseMs;

    if (useRelMod == 0.0f)
    {
        currentReleaseMs.store (releaseMs, std::memory_order_relaxed);
    }
    else
    {
        releaseTime = modulatedTime<ReleaseSide> (envelopeDb - o, crestDb, peakDb);
    }

    releaseTimeMs.store (releaseTime, std::memory_order_relaxed);

    const double e = envelopeDb;
    const double next = o > e ? (e - o) * (double) attackMemo.get (attackTable, attackTime) + o
                              : releaseStep (e, o, releaseTime);
    envelopeDb = next;

    const double c = o > envelope2Db ? envelope2AttackCoef : envelope2ReleaseCoef;
    envelope2Db = (envelope2Db - o) * c + o;

    const double mixed = (double) envelope2Weight * envelope2Db + (double) envelope1Weight * next;
    smoothedEnvelopeDb = mixed * smootherB - smootherA * smoothedEnvelopeDb;
    return smoothedEnvelopeDb;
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
        compressorChannels[ch].setParameters (in, processingRate, &releaseTables[(size_t) sync.mode],
                                              &attackTables[(size_t) sync.mode]);
    };

    auto setPeakPull = [this] (size_t ch, float attackMs)
    {
        const auto m = std::min (1.0f, attackMs);
        peakPullLimit[ch] = (double) m * 1.25 - 1.0;
        peakPullOffset[ch] = (double) (m * 0.333f - 1.0f);
    };

    if (sync.rateChanged || gatherEnvelopeInputs (0) != lastEnvelopeInputs[0])
    {
        lastEnvelopeInputs[0] = gatherEnvelopeInputs (0);
        applyEnvelope (0, lastEnvelopeInputs[0]);
        setPeakPull (0, lastEnvelopeInputs[0].attack);
        setPeakPull (1, lastEnvelopeInputs[0].attack);
    }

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
