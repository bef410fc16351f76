#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DspHelpers.h"
#include "FastMath.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

// Time-to-coefficient conversions for env = (env - target) * c + target.
// The attack covers 90 % of a step in its time (base 10), the release 95 %
// (base 20). rate * ms is a single-precision product, the power is in double.
// A time of 0 (or less) is instant: coefficient 0.
float releaseCoefficientFromMs (int rate, float ms);
float attackCoefficientFromMs (int rate, float ms);

// Tabulates both conversions for the engine rate: the release over 0.5 to
// 26000 ms (13000 points), the attack over 0 to 3000 ms (5000 points).
// Allocates: call it when the rate changes, never per block.
void initialiseCoefficientTables (juce::dsp::LookupTableTransform<float>& releaseTable,
                                  juce::dsp::LookupTableTransform<float>& attackTable,
                                  int rate);

// One envelope channel's parameters, as the block sync reads them: attack,
// release and release curve are each channel's own, the rest is shared.
struct EnvelopeInputs
{
    float attack = 0.0f, release = 0.0f, releaseCurve = 0.0f;
    float envelope2AttackAdd = 0.0f, envelope2ReleaseAdd = 0.0f, memorySpeed = 0.0f, envelopeMix = 0.0f;
    float releaseQuietRange = 0.0f, releaseLoud = 0.0f, releaseQuiet = 0.0f;
    float smoothingFrequency = 0.0f;
    float attackQuietRange = 0.0f, attackLoud = 0.0f, attackQuiet = 0.0f;
    float transientAttack = 0.0f, transientRelease = 0.0f;
    float useAttackMods = 0.0f, useReleaseMods = 0.0f;
    float memoryAttack = 0.0f, memoryRelease = 0.0f;

    // Value by value, so a NaN never compares equal and is always applied.
    bool operator== (const EnvelopeInputs& other) const noexcept;
    bool operator!= (const EnvelopeInputs& other) const noexcept { return ! (*this == other); }
};

static_assert (std::atomic<float>::is_always_lock_free && std::atomic<double>::is_always_lock_free,
               "display values are published from the audio thread");

// The values one envelope step hands to the next. The sample loop keeps a
// copy in locals over a block, so they stay in registers, and writes it back.
struct EnvelopeCarried
{
    double envelopeDb = 0.0;
    double envelope2Db = 0.0;
    double smoothedEnvelopeDb = 0.0;
    double memoryDb = 0.0;
    // Overshoot minus envelope before the last step: the attack's gap; the
    // release's is its negation.
    double lastAttackGapDb = 0.0;
};

// One channel's envelope in dB above the threshold, with program-dependent
// attack and release (memory, transient override, level dependence), a
// second, slower envelope mixed in, a bendable release curve and a final
// one-pole smoother.
//
// Audio thread: setParameters, processSample, publishDisplayValues. The
// display values are relaxed atomics that the editor may read at any time;
// they hold what the last sample before publishDisplayValues used, and a
// reader may mix two publications.
struct CompressorChannel : EnvelopeCarried
{
    CompressorChannel();

    void setParameters (float attack, float release, float envelope2AttackAdd, float envelope2ReleaseAdd,
                        int rate, float memorySpeed, float releaseCurve, float envelopeMix,
                        float releaseQuietRange, float releaseLoud, float releaseQuiet,
                        const juce::dsp::LookupTableTransform<float>* releaseCoefficients,
                        float smoothingFrequency,
                        float attackQuietRange, float attackLoud, float attackQuiet,
                        const juce::dsp::LookupTableTransform<float>* attackCoefficients,
                        float transientAttack, float transientRelease,
                        float useAttackMods, float useReleaseMods,
                        float memoryAttack, float memoryRelease) noexcept;

    void setParameters (const EnvelopeInputs& inputs, int rate,
                        const juce::dsp::LookupTableTransform<float>* releaseCoefficients,
                        const juce::dsp::LookupTableTransform<float>* attackCoefficients) noexcept;

    // The coefficient tables were filled anew (prepare): look everything up again.
    void forgetTableLookups() noexcept;

    // Returns the smoothed envelope in dB above thresholdDb.
    inline double processSample (double levelDb, double thresholdDb, double crestDb, double peakDb) noexcept;

    // The same step on carried values held elsewhere: the loop's copy of
    // carriedValues(), written back before anything else reads them.
    inline double processSample (EnvelopeCarried& carried, double levelDb, double thresholdDb, double crestDb,
                                 double peakDb) noexcept;

    EnvelopeCarried& carriedValues() noexcept { return *this; }

    // Whether processSample, over a chunk of levels and from these carried
    // values, leaves the three envelopes as they stand, bit for bit: every
    // overshoot comes to +0 and one step from them at +0 gives them back.
    // Then each of the chunk's steps is processSampleAtRest.
    inline bool restsThrough (const EnvelopeCarried& carried, const double* levelDb, double thresholdDb,
                              size_t n) const noexcept;

    // processSample for a chunk that restsThrough: only the memory, the
    // transient weights and holds and the gap move, as the full step moves them.
    inline double processSampleAtRest (EnvelopeCarried& carried, double crestDb, double peakDb) noexcept;

    // Stores the times, gaps, factors, holds and memory offsets of the last
    // processed sample in the display values. Call it after a run of samples;
    // the step itself keeps only what they are derived from. Values a sample
    // leaves alone (a side's modifiers off) keep what they last showed.
    void publishDisplayValues() noexcept;

    // Raised-cosine crossfade from a (t = 0) to b (t = 1) with a rational
    // cosine; slightly overshoots b at t = 1 (weight 1.0000368).
    static float raisedCosineBlend (float a, float b, float t) noexcept;

    // Attack-time curve of a transient: ms -> max (15, (ms + 7.5) * 1.65).
    static float attackTimeCurve (float ms) noexcept;

    //==============================================================================
    // Constants and envelope state.
    const double ln10 = (double) std::log (10.0f);
    // ln10 is the single-precision ln (10): the linear release's slope per dB
    // of envelope lies just above 1.
    const double linearReleaseSlope = ln10 / 2.302585092994046;
    const double pi = 3.141592653589793;
    const double minusTwoPi = -6.283185307179586;
    double envelope2AttackCoef = 0.0, envelope2ReleaseCoef = 0.0;
    double smootherPole = 0.0, smootherB = 0.0, smootherA = 0.0;
    double memoryPole = 0.0, memoryB = 0.0, memoryA = 0.0;
    double attackTriggerDb = 0.0, releaseTriggerDb = 0.0;
    PeakFollower attackTransientHoldFollower, releaseTransientHoldFollower;
    OnePoleFilter attackTransientWeight, releaseTransientWeight;
    juce::dsp::LookupTableTransform<float> transientAttackCurve;
    // Single-precision weights, held in double for the double-precision sums.
    double releaseCurveExpWeight = 0.5, releaseCurveLinWeight = 0.5;
    double envelope2Weight = 0.5, envelope1Weight = 0.5;

    // Settings copied by setParameters.
    float releaseMs = 0.0f;
    float xRelQuietRange = 0.0f, xRelLoud = 0.0f, xRelQuiet = 0.0f;
    const juce::dsp::LookupTableTransform<float>* releaseTable = nullptr;
    float relCurve = 0.0f;
    float xAttQuietRange = 0.0f, xAttLoud = 0.0f, xAttQuiet = 0.0f;
    float attackMs = 0.0f;
    const juce::dsp::LookupTableTransform<float>* attackTable = nullptr;
    float xTransAtt = 0.0f, xTransRel = 0.0f;
    float useAttMod = 0.0f, useRelMod = 0.0f;
    float xMemAtt = 0.0f, xMemRel = 0.0f;

    // Derived by setParameters.
    bool attackModsOn = false, releaseModsOn = false;
    bool transientAttackOn = false, transientReleaseOn = false;
    bool followAttackTransients = false, followReleaseTransients = false, followTransientsOn = false;
    bool attackTransientLonger = false, releaseTransientLonger = false; // override amount >= 0
    double attackMemoryAmount = 0.0, releaseMemoryAmount = 0.0;
    bool memoryAttackOn = false, memoryReleaseOn = false;
    bool attackLevelModOn = false, releaseLevelModOn = false;
    bool attackLevelBlend = false, releaseLevelBlend = false;
    bool releaseCurveBlended = false;
    // Level modifier on, not blending, range, loud and quiet factors all
    // positive: the factor can be told from the gap by products, without the
    // quotient (see levelFactor).
    bool attackFactorByProducts = false, releaseFactorByProducts = false;
    double attackQuietRangeDb = 0.0, attackLoudFactor = 0.0, attackQuietFactor = 0.0;
    double releaseQuietRangeDb = 0.0, releaseLoudFactor = 0.0, releaseQuietFactor = 0.0;

    // Display values.
    std::atomic<float> releaseTimeMs { 0.0f };
    std::atomic<float> attackTimeMs { 0.0f };
    std::atomic<float> currentReleaseMs { 0.0f };
    std::atomic<float> currentAttackMs { 0.0f };
    std::atomic<double> attackGapDb { 0.0 };
    std::atomic<double> releaseGapDb { 0.0 };
    std::atomic<float> attackRangeFactor { 1.0f }, attackRangeFactorLimited { 1.0f };
    std::atomic<float> releaseRangeFactor { 1.0f }, releaseRangeFactorLimited { 1.0f };
    std::atomic<float> attackTransientHold { 0.0f }, releaseTransientHold { 0.0f };
    std::atomic<float> attackMemoryOffset { 0.0f }, releaseMemoryOffset { 0.0f };

private:
    // A table coefficient for the last time asked for. Times mostly hold for
    // a whole block, so the table is read only when they move. The table
    // changes only with setParameters or prepare, which forget the memo.
    struct CoefficientMemo
    {
        float lastMs = std::numeric_limits<float>::quiet_NaN();
        // The table's single-precision value, held in double for the step.
        double coefficient = 0.0;

        double get (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
        {
            if (ms != lastMs)
                lookUp (table, ms);

            return coefficient;
        }

        void lookUp (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
        {
            lastMs = ms;
            coefficient = (double) lookUpCoefficient (table, ms);
        }
    };

    static float lookUpCoefficient (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
    {
        // No table yet (or a NaN time): an instant move keeps the state finite.
        if (table == nullptr || ms != ms)
            return 0.0f;

        return table->processSample (ms);
    }

    // The release's memo also holds, for a bent release curve, the level in
    // dB of the coefficient of the longer time the linear part uses: both
    // follow from the same release time.
    struct ReleaseMemo : CoefficientMemo
    {
        double longerCoefficientDb = 0.0;

        // In place: with level-dependent times it runs on most samples, and
        // a call costs the loop the spills of everything live around it.
        void lookUpBoth (const juce::dsp::LookupTableTransform<float>* table, float ms, bool withLonger) noexcept
        {
            lastMs = ms;

            // No table yet (or a NaN time): an instant move keeps the state
            // finite, as lookUpCoefficient has it, for both times.
            if (table == nullptr || ms != ms)
            {
                coefficient = 0.0;

                if (withLonger)
                    longerCoefficientDb = -std::numeric_limits<double>::infinity();

                return;
            }

            // Both reads before the stores, so the table's fields are loaded once.
            const auto shorter = table->processSample (ms);

            if (! withLonger)
            {
                coefficient = (double) shorter;
                return;
            }

            const auto longer = table->processSample (ms * 0.333f + ms);
            coefficient = (double) shorter;
            longerCoefficientDb = fast_math::levelDbOfFloat (longer);
        }
    };

    // No real level lies this far above the threshold.
    static constexpr double maxOvershootDb = 1000.0;

    CoefficientMemo attackMemo;
    ReleaseMemo releaseMemo;

    struct AttackSide;
    struct ReleaseSide;
    template <typename Side>
    void followTransients (double crestDb, double peakDb) noexcept;
    template <typename Side>
    float levelFactor (double gapDb) const noexcept;
    template <typename Side, bool publish>
    float modulatedTime (double gapDb, double memoryDb) noexcept;
    template <typename Side>
    void publishSide (double gapDb) noexcept;
    double releaseStep (double e, double o, float timeMs) noexcept;
};

//==============================================================================
// The per-sample step, here so the sample loop compiles it in place.

//==============================================================================
// The attack and release sides run the same modifier chain on their own
// members; this names one side's members and constants, so the chain below is
// written once and compiled for each side with everything resolved.
struct CompressorChannel::AttackSide
{
    static constexpr bool isAttack = true;
    static constexpr double blendStart = (double) 0.0001f, blendFull = 0.95, blendSpan = 0.9499;
    static bool modsOn (const CompressorChannel& c) noexcept { return c.attackModsOn; }
    static float baseMs (const CompressorChannel& c) noexcept { return c.attackMs; }
    static bool transientOn (const CompressorChannel& c) noexcept { return c.transientAttackOn; }
    static double triggerDb (const CompressorChannel& c) noexcept { return c.attackTriggerDb; }
    static bool transientLonger (const CompressorChannel& c) noexcept { return c.attackTransientLonger; }
    static PeakFollower& holdFollower (CompressorChannel& c) noexcept { return c.attackTransientHoldFollower; }
    static OnePoleFilter& weight (CompressorChannel& c) noexcept { return c.attackTransientWeight; }
    static bool memoryOn (const CompressorChannel& c) noexcept { return c.memoryAttackOn; }
    static double memoryAmount (const CompressorChannel& c) noexcept { return c.attackMemoryAmount; }
    static bool levelModOn (const CompressorChannel& c) noexcept { return c.attackLevelModOn; }
    static bool levelBlend (const CompressorChannel& c) noexcept { return c.attackLevelBlend; }
    static bool factorByProducts (const CompressorChannel& c) noexcept { return c.attackFactorByProducts; }
    static float quietRange (const CompressorChannel& c) noexcept { return c.xAttQuietRange; }
    static double quietRangeDb (const CompressorChannel& c) noexcept { return c.attackQuietRangeDb; }
    static float loud (const CompressorChannel& c) noexcept { return c.xAttLoud; }
    static double loudFactor (const CompressorChannel& c) noexcept { return c.attackLoudFactor; }
    static float quiet (const CompressorChannel& c) noexcept { return c.xAttQuiet; }
    static double quietFactor (const CompressorChannel& c) noexcept { return c.attackQuietFactor; }
    static std::atomic<float>& timeMs (CompressorChannel& c) noexcept { return c.attackTimeMs; }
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
    static bool modsOn (const CompressorChannel& c) noexcept { return c.releaseModsOn; }
    static float baseMs (const CompressorChannel& c) noexcept { return c.releaseMs; }
    static bool transientOn (const CompressorChannel& c) noexcept { return c.transientReleaseOn; }
    static double triggerDb (const CompressorChannel& c) noexcept { return c.releaseTriggerDb; }
    static bool transientLonger (const CompressorChannel& c) noexcept { return c.releaseTransientLonger; }
    static PeakFollower& holdFollower (CompressorChannel& c) noexcept { return c.releaseTransientHoldFollower; }
    static OnePoleFilter& weight (CompressorChannel& c) noexcept { return c.releaseTransientWeight; }
    static bool memoryOn (const CompressorChannel& c) noexcept { return c.memoryReleaseOn; }
    static double memoryAmount (const CompressorChannel& c) noexcept { return c.releaseMemoryAmount; }
    static bool levelModOn (const CompressorChannel& c) noexcept { return c.releaseLevelModOn; }
    static bool levelBlend (const CompressorChannel& c) noexcept { return c.releaseLevelBlend; }
    static bool factorByProducts (const CompressorChannel& c) noexcept { return c.releaseFactorByProducts; }
    static float quietRange (const CompressorChannel& c) noexcept { return c.xRelQuietRange; }
    static double quietRangeDb (const CompressorChannel& c) noexcept { return c.releaseQuietRangeDb; }
    static float loud (const CompressorChannel& c) noexcept { return c.xRelLoud; }
    static double loudFactor (const CompressorChannel& c) noexcept { return c.releaseLoudFactor; }
    static float quiet (const CompressorChannel& c) noexcept { return c.xRelQuiet; }
    static double quietFactor (const CompressorChannel& c) noexcept { return c.releaseQuietFactor; }
    static std::atomic<float>& timeMs (CompressorChannel& c) noexcept { return c.releaseTimeMs; }
    static std::atomic<float>& currentMs (CompressorChannel& c) noexcept { return c.currentReleaseMs; }
    static std::atomic<double>& publishedGapDb (CompressorChannel& c) noexcept { return c.releaseGapDb; }
    static std::atomic<float>& rangeFactor (CompressorChannel& c) noexcept { return c.releaseRangeFactor; }
    static std::atomic<float>& rangeFactorLimited (CompressorChannel& c) noexcept { return c.releaseRangeFactorLimited; }
    static std::atomic<float>& transientHold (CompressorChannel& c) noexcept { return c.releaseTransientHold; }
    static std::atomic<float>& memoryOffset (CompressorChannel& c) noexcept { return c.releaseMemoryOffset; }
};

inline float CompressorChannel::raisedCosineBlend (float a, float b, float t) noexcept
{
    const double x = (double) t * 3.141592653589793;
    const double s = x * x;
    const double cosine = (((-14615.0 * s + 1075032.0) * s - 18471600.0) * s + 39251520.0)
                          / (((127.0 * s + 16632.0) * s + 1154160.0) * s + 39251520.0);
    const float w = (float) ((1.0 - cosine) * 0.5);
    return (1.0f - w) * a + w * b;
}

// A side's transient weight and hold follow every sample while its modifiers
// and transients are on, whichever side the envelope moves on.
//
// Both steps are their filters' own with the input's terms resolved. The
// weight's 0 * b - a * y is pole * y: b = 1 - pole is finite and not below 0,
// so 0 * b is +0, and -a is the pole itself; a * y is -0 or below for the
// weight's y (1 or its decay, never below +0), so +0 - a * y is exactly
// pole * y, +0 included. The hold follower rises at once (its attack
// coefficient stays 1) to an input of 1 or 0 and holds 0 to 1: a trigger
// sets 1, otherwise 0 >= state only at +0, where the fall gives +0 as well.
template <typename Side>
forcedinline void CompressorChannel::followTransients (double crestDb, double peakDb) noexcept
{
    auto& weight = Side::weight (*this);
    auto& hold = Side::holdFollower (*this);
    const bool trigger = peakDb > Side::triggerDb (*this) && crestDb > 6.0;

    weight.y = trigger ? 1.0 : weight.pole * weight.y;
    hold.state = trigger ? 1.0 : hold.state * hold.releaseCoef;
}

// The level factor of a non-blending side: above the crossover
// max (range / gap, loud), at or below it min (max (range / gap, loud), quiet),
// where a gap of 0 or below counts as a quotient of 9999. The quotient is
// taken only where it decides the result: when gap * loud >= range (in
// double) the quotient lies at most one double rounding above loud, so after
// its rounding to float it cannot exceed loud, and the result is loud; when
// gap * quiet <= range it cannot fall below quiet, and the result is quiet.
// The same values as the quotient gives, bit for bit.
template <typename Side>
forcedinline float CompressorChannel::levelFactor (double g) const noexcept
{
    const auto range = Side::quietRangeDb (*this);

    if (g > range)
    {
        if (g * Side::loudFactor (*this) >= range)
            return Side::loud (*this);

        return std::max ((float) (range / g), Side::loud (*this));
    }

    if (g * Side::quietFactor (*this) <= range)
        return Side::quiet (*this);

    const float q = g > 0.0 ? (float) (range / g) : 9999.0f;
    return std::min (std::max (q, Side::loud (*this)), Side::quiet (*this));
}

// The time of one side from the state the last step left: memory offset,
// transient blend and level factor. With publish, the display values too.
template <typename Side, bool publish>
forcedinline float CompressorChannel::modulatedTime (double gapDb, double memory) noexcept
{
    // The step takes the product even with the memory off: an amount of 0
    // gives +0 (the memory is an average of overshoots, never below 0), which
    // leaves the time as it is. The display shows a plain 0.
    const float memoryOffset = ! publish || Side::memoryOn (*this)
                                   ? (float) (Side::memoryAmount (*this) * memory) : 0.0f;
    const float t = Side::baseMs (*this) + memoryOffset;
    float time = t;
    float current = t;

    // Without transients the weight is 0, below either side's blend start.
    if (Side::transientOn (*this))
    {
        const double w = Side::weight (*this).y;

        if (w >= Side::blendStart)
        {
            float target;

            if constexpr (Side::isAttack)
                target = Side::transientLonger (*this) ? transientAttackCurve.processSample (t) : 0.5f;
            else
                target = Side::transientLonger (*this) ? t + 1750.0f : 25.0f;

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
    }

    if constexpr (publish)
    {
        const auto hold = Side::transientOn (*this) ? (float) Side::holdFollower (*this).state : 0.0f;
        Side::transientHold (*this).store (hold, std::memory_order_relaxed);
        Side::memoryOffset (*this).store (memoryOffset, std::memory_order_relaxed);
        Side::currentMs (*this).store (current, std::memory_order_relaxed);
    }

    if (! publish && Side::factorByProducts (*this))
    {
        time *= levelFactor<Side> (gapDb);
    }
    else if (Side::levelModOn (*this))
    {
        const double g = gapDb;
        const auto quietRange = Side::quietRange (*this);
        const float q = g > 0.0 ? (float) ((double) quietRange / g) : 9999.0f;
        const float rangeFactor = std::max (q, Side::loud (*this));
        const float limited = std::min (rangeFactor, Side::quiet (*this));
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

        if constexpr (publish)
        {
            Side::publishedGapDb (*this).store (g, std::memory_order_relaxed);
            Side::rangeFactor (*this).store (rangeFactor, std::memory_order_relaxed);
            Side::rangeFactorLimited (*this).store (limited, std::memory_order_relaxed);
        }

        time *= factor;
    }

    return time;
}

template <typename Side>
inline void CompressorChannel::publishSide (double gapDb) noexcept
{
    const float time = Side::modsOn (*this) ? modulatedTime<Side, true> (gapDb, memoryDb) : Side::baseMs (*this);

    if (! Side::modsOn (*this))
        Side::currentMs (*this).store (time, std::memory_order_relaxed);

    Side::timeMs (*this).store (time, std::memory_order_relaxed);
}

inline void CompressorChannel::publishDisplayValues() noexcept
{
    publishSide<AttackSide> (lastAttackGapDb);
    // Envelope minus overshoot, as the step takes it; 0 - x rather than -x
    // keeps a zero gap at +0.
    publishSide<ReleaseSide> (0.0 - lastAttackGapDb);
}

forcedinline double CompressorChannel::releaseStep (double e, double o, float timeMs) noexcept
{
    if (timeMs != releaseMemo.lastMs)
        releaseMemo.lookUpBoth (releaseTable, timeMs, releaseCurveBlended);

    const double exponential = (e - o) * releaseMemo.coefficient + o;

    if (! releaseCurveBlended)
        return exponential;

    // Linear in dB: a fixed step of 20 log10 (c2) per sample (c2 the
    // coefficient of a third longer a time), pulled back to the exponential
    // curve within 0.66 dB of the target. 20 log10 (exp (e * 0.05 * ln10) * c2)
    // with the log/exp round trip folded.
    double linear = e * linearReleaseSlope + releaseMemo.longerCoefficientDb;

    const double d = o - e;
    if (d > -0.66)
    {
        const double k = 1.5 * d + 1.0;
        linear = (exponential - linear) * k + linear;
    }

    return releaseCurveLinWeight * linear + releaseCurveExpWeight * exponential;
}

forcedinline double CompressorChannel::processSample (EnvelopeCarried& carried, double levelDb, double thresholdDb,
                                                      double crestDb, double peakDb) noexcept
{
    double o = levelDb - thresholdDb;

    // Bad detector input must not poison the envelope state for good: NaN
    // counts as silence, and no real level lies beyond 1000 dB.
    if (o != o)
        o = 0.0;
    o = juce::jlimit (0.0, maxOvershootDb, o);

    const double memory = o * memoryB - memoryA * carried.memoryDb;
    carried.memoryDb = memory;

    if (followTransientsOn)
    {
        if (followAttackTransients)
            followTransients<AttackSide> (crestDb, peakDb);
        if (followReleaseTransients)
            followTransients<ReleaseSide> (crestDb, peakDb);
    }

    // Only the side the envelope moves on needs its time; the display
    // derives both from the gap at publishDisplayValues.
    const double e = carried.envelopeDb;
    const double gap = o - e;
    carried.lastAttackGapDb = gap;
    double next;

    if (o > e)
    {
        const float attackTime = attackModsOn ? modulatedTime<AttackSide, false> (gap, memory) : attackMs;
        next = (e - o) * attackMemo.get (attackTable, attackTime) + o;
    }
    else if (e == 0.0)
    {
        // At rest below the threshold: the overshoot lies in [0, e], so it
        // is a zero too, and the release step gives +0 whatever its time
        // (0 * c + 0, and with the bent curve (0 - L) * 1 + L for the finite
        // level L of the longer coefficient). Its time and lookups are left.
        next = 0.0;
    }
    else
    {
        const float releaseTime = releaseModsOn ? modulatedTime<ReleaseSide, false> (e - o, memory) : releaseMs;
        next = releaseStep (e, o, releaseTime);
    }

    carried.envelopeDb = next;

    const double c = o > carried.envelope2Db ? envelope2AttackCoef : envelope2ReleaseCoef;
    const double next2 = (carried.envelope2Db - o) * c + o;
    carried.envelope2Db = next2;

    const double mixed = envelope2Weight * next2 + envelope1Weight * next;
    const double smoothed = mixed * smootherB - smootherA * carried.smoothedEnvelopeDb;
    carried.smoothedEnvelopeDb = smoothed;
    return smoothed;
}

inline bool CompressorChannel::restsThrough (const EnvelopeCarried& carried, const double* levelDb, double thresholdDb,
                                             size_t n) const noexcept
{
    const auto bitsOf = [] (double x)
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    };

    // The step at an overshoot of +0, as processSample takes it: an envelope
    // of 0 rests at +0, so only +0 itself stays.
    const double o = 0.0;
    const double next = 0.0;
    const double c = o > carried.envelope2Db ? envelope2AttackCoef : envelope2ReleaseCoef;
    const double next2 = (carried.envelope2Db - o) * c + o;
    const double mixed = envelope2Weight * next2 + envelope1Weight * next;
    const double smoothed = mixed * smootherB - smootherA * carried.smoothedEnvelopeDb;

    if (! (bitsOf (carried.envelopeDb) == bitsOf (next) && bitsOf (next2) == bitsOf (carried.envelope2Db)
           && bitsOf (smoothed) == bitsOf (carried.smoothedEnvelopeDb)))
        return false;

    // processSample makes +0 of a NaN overshoot and of any below 0 (jlimit
    // returns its lower limit); +0 stays, and so would -0. A lane moves when
    // its overshoot lies above 0 or is -0 (equal to 0 with the sign set).
    const auto zero = _mm_setzero_pd();
    const auto thresholds = _mm_set1_pd (thresholdDb);
    auto moves = zero;
    const auto addOvershoots = [&] (__m128d levels)
    {
        const auto overshoots = _mm_sub_pd (levels, thresholds);
        moves = _mm_or_pd (moves, _mm_or_pd (_mm_cmpgt_pd (overshoots, zero),
                                             _mm_and_pd (_mm_cmpeq_pd (overshoots, zero), overshoots)));
    };

    size_t i = 0;

    for (; i + 2 <= n; i += 2)
        addOvershoots (_mm_loadu_pd (levelDb + i));

    // The last odd one in both lanes.
    if (i < n)
        addOvershoots (_mm_load1_pd (levelDb + i));

    return _mm_movemask_pd (moves) == 0;
}

forcedinline double CompressorChannel::processSampleAtRest (EnvelopeCarried& carried, double crestDb, double peakDb) noexcept
{
    // processSample's steps at an overshoot of +0, with the same operands.
    const double o = 0.0;
    carried.memoryDb = o * memoryB - memoryA * carried.memoryDb;

    if (followTransientsOn)
    {
        if (followAttackTransients)
            followTransients<AttackSide> (crestDb, peakDb);
        if (followReleaseTransients)
            followTransients<ReleaseSide> (crestDb, peakDb);
    }

    // o - e, both +0.
    carried.lastAttackGapDb = 0.0;
    return carried.smoothedEnvelopeDb;
}

forcedinline double CompressorChannel::processSample (double levelDb, double thresholdDb, double crestDb, double peakDb) noexcept
{
    return processSample (carriedValues(), levelDb, thresholdDb, crestDb, peakDb);
}
