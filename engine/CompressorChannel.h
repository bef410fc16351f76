#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DspHelpers.h"
#include "FastMath.h"

#include <atomic>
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

// One channel's envelope in dB above the threshold, with program-dependent
// attack and release (memory, transient override, level dependence), a
// second, slower envelope mixed in, a bendable release curve and a final
// one-pole smoother.
//
// Audio thread: setParameters, processSample. The display values are relaxed
// atomics that the editor may read at any time; a reader may mix samples.
struct CompressorChannel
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
    double processSample (double levelDb, double thresholdDb, double crestDb, double peakDb) noexcept;

    // Raised-cosine crossfade from a (t = 0) to b (t = 1) with a rational
    // cosine; slightly overshoots b at t = 1 (weight 1.0000368).
    static float raisedCosineBlend (float a, float b, float t) noexcept;

    // Attack-time curve of a transient: ms -> max (15, (ms + 7.5) * 1.65).
    static float attackTimeCurve (float ms) noexcept;

    //==============================================================================
    // Constants and envelope state.
    const double ln10 = (double) std::log (10.0f);
    const double pi = 3.141592653589793;
    const double minusTwoPi = -6.283185307179586;
    double envelopeDb = 0.0;
    double envelope2Db = 0.0;
    double envelope2AttackCoef = 0.0, envelope2ReleaseCoef = 0.0;
    double smoothedEnvelopeDb = 0.0;
    double smootherPole = 0.0, smootherB = 0.0, smootherA = 0.0;
    double memoryDb = 0.0;
    double memoryPole = 0.0, memoryB = 0.0, memoryA = 0.0;
    double attackTriggerDb = 0.0, releaseTriggerDb = 0.0;
    PeakFollower attackTransientHoldFollower, releaseTransientHoldFollower;
    OnePoleFilter attackTransientWeight, releaseTransientWeight;
    juce::dsp::LookupTableTransform<float> transientAttackCurve;
    float releaseCurveExpWeight = 0.5f, releaseCurveLinWeight = 0.5f;
    float envelope2Weight = 0.5f, envelope1Weight = 0.5f;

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

    // Flags derived by setParameters.
    bool transientAttackOn = false, transientReleaseOn = false;
    bool memoryAttackOn = false, memoryReleaseOn = false;
    bool attackLevelModOn = false, releaseLevelModOn = false;
    bool attackLevelBlend = false, releaseLevelBlend = false;

    // Working and display values.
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
    // a whole block, so the table is read only when they move.
    struct CoefficientMemo
    {
        float lastMs = std::numeric_limits<float>::quiet_NaN();
        const juce::dsp::LookupTableTransform<float>* lastTable = nullptr;
        float coefficient = 0.0f;

        float get (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
        {
            if (ms != lastMs || table != lastTable)
                lookUp (table, ms);

            return coefficient;
        }

        void lookUp (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept;
    };

    // The same, with the coefficient's level in dB, taken only when it moves.
    struct CoefficientDbMemo : CoefficientMemo
    {
        double coefficientDb = 0.0;

        double getDb (const juce::dsp::LookupTableTransform<float>* table, float ms) noexcept
        {
            if (ms != lastMs || table != lastTable)
            {
                lookUp (table, ms);
                coefficientDb = fast_math::levelDb ((double) coefficient);
            }

            return coefficientDb;
        }
    };

    CoefficientMemo attackMemo, releaseMemo;
    CoefficientDbMemo longerReleaseMemo;

    struct AttackSide;
    struct ReleaseSide;
    template <typename Side>
    float modulatedTime (double gapDb, double crestDb, double peakDb) noexcept;
    double releaseStep (double e, double o, float timeMs) noexcept;
};
