/*
 * Provides the settings, the input signal and the run loop from which repeatable renders are made.
 * makeRig applies a setting's starting values, prepares the engine and seeds its noise;
 * runProgramme then generates each block, processes it in place and hands the result to a
 * callback. Pass the same setting to both. Use a new rig for each run, because the midway changes
 * and the engine's state stay in the rig afterwards.
 */
#pragma once

#include "EngineTestRig.h"

#include <utility>
#include <vector>

// The golden programme: a handful of settings that together use every stage
// of the engine, and a fixed, seeded input of sines, noise bursts, silence and
// clicks, 48 blocks of 512 samples at 48 kHz.
namespace engine_golden
{
// Both lists pair a parameter id with its value and are applied in the order written; parameters
// not named keep their defaults.
struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    // Applied between blocks halfway through, so the per-block sync runs on a live engine.
    std::vector<std::pair<const char*, float>> midwayChanges;
};

// The table is built on the first call and lives until the program ends, so references to its
// entries stay valid. Tests also pick entries by position, so adding one in the middle or
// reordering them changes what those tests render.
inline const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table {
        { "defaults", {}, { { "thresholdParam", -30.0f } } },

        { "modifiersAndTransients",
          { { "useAttModParam", 1.0f }, { "useRelModParam", 1.0f }, { "xMemAttParam", 6.0f },
            { "xMemRelParam", -40.0f }, { "xTransAttParam", 0.5f }, { "xTransRelParam", -0.6f },
            { "xAttLoudParam", 2.0f }, { "xAttQuietParam", 0.5f }, { "relCurveParam", -0.6f },
            { "thresholdParam", -28.0f }, { "ratioParam", 4.0f }, { "attackParam", 3.0f },
            { "xMemAltSpeedParam", 2.0f } },
          { { "xTransAttParam", -0.4f }, { "relCurveParam", 1.0f }, { "xTransRelParam", 0.7f } } },

        { "frequencyRatioMidSideUnlinked",
          { { "msModeParam", 1.0f }, { "channelLinkAmountParam", 0.5f }, { "channelLinkBiasParam", 0.3f },
            { "channelLinkFilterParam", 1.3f }, { "freqDepRatioLowParam", 1.6f },
            { "freqDepRatioHighParam", 0.6f }, { "xRatioAltSpeedParam", 4.0f }, { "thresholdParam", -26.0f },
            { "thresholdCh2Param", -34.0f }, { "ratioCh2Param", 6.0f }, { "grLimitParam", 8.0f },
            { "channelLinkLimitParam", 3.0f }, { "mixParam", 0.7f }, { "xTransAttParam", 0.4f },
            { "sc_peak_choiceParam", 3.5f }, { "sc_hp_freqParam", 120.0f } },
          { { "xRatioAltSpeedParam", 6.0f }, { "msModeParam", 0.0f }, { "soloCh2Param", 1.0f } } },

        { "hyggeUnlinkedLowPass",
          { { "warmParam", 1.0f }, { "warmCh2Param", 1.0f }, { "channelLinkAmountParam", 0.0f },
            { "sc_eq_typeParam", 2.0f }, { "sc_lp_freqParam", 3000.0f }, { "sc_eq_typeCh2Param", 2.0f },
            { "sc_lp_freqCh2Param", 6000.0f }, { "kneeParam", 0.0f }, { "nonlinParam", 0.0f },
            { "relCurveParam", -1.0f }, { "xRatioAltSpeedParam", 5.0f }, { "mixCh2Param", 0.5f },
            { "useAttModParam", 0.0f } },
          { { "warmCh2Param", 0.0f }, { "soloParam", 1.0f }, { "msModeParam", 1.0f } } },

        { "hyggeLinkedPlain",
          { { "warmParam", 1.0f }, { "freqDepRatioLowParam", 1.0f }, { "freqDepRatioMidParam", 1.0f },
            { "freqDepRatioHighParam", 1.0f }, { "useRelModParam", 0.0f }, { "meterModeParam", 2.0f } },
          { { "channelLinkAmountParam", 0.7f }, { "grLimitCh2Param", 4.0f } } },
    };
    return table;
}

// Sines, noise bursts and silence, with the two channels different.
inline void fillProgramme (juce::AudioBuffer<float>& buffer, int blockIndex, long long& phase, juce::Random& random)
{
    // Each section lasts six blocks: sines in blocks 0 to 5, noise in 6 to 11, silence in 12 to
    // 17, a low sine with clicks in 18 to 23, then from the start again. Section 2 has no branch
    // below, so its samples stay at zero.
    const auto section = (blockIndex / 6) % 4;

    for (int i = 0; i < buffer.getNumSamples(); ++i, ++phase)
    {
        const auto t = (double) phase / 48000.0;
        float left = 0.0f, right = 0.0f;

        if (section == 0)
        {
            left = (float) (0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                            + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3100.0 * t));
            right = (float) (0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t));
        }
        else if (section == 1)
        {
            // The noise changes level in steps of 1200 samples, 25 ms at 48 kHz: one loud step,
            // then two quiet ones. Samples 3600 to 4799 are loud, for instance, because 3600 /
            // 1200 = 3 divides by 3.
            const auto burst = (phase / 1200) % 3 == 0 ? 0.8f : 0.02f;
            // nextFloat gives 0 up to but not including 1, stretched here to -1 to 1. Left draws
            // before right; swapping the two lines would change both channels' noise.
            left = burst * (random.nextFloat() * 2.0f - 1.0f);
            right = burst * 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        }
        else if (section == 3)
        {
            left = (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t));
            // Counted from the start of the block, not from phase: a 512-sample block has six
            // clicks, at 0, 97, 194, 291, 388 and 485.
            right = i % 97 == 0 ? 0.7f : 0.0f; // clicks
        }

        buffer.setSample (0, i, left);
        buffer.setSample (1, i, right);
    }
}

// The 48 blocks make two full passes through the four sections, 24576 samples or about half a
// second.
constexpr int numBlocks = 48;
constexpr int blockSize = 512;

// A prepared rig with the setting applied and the noise seeded.
inline engine_test::Rig makeRig (const Setting& setting, float quality)
{
    engine_test::Rig rig (48000.0, blockSize, quality);

    // Set before prepare, so the engine is prepared with these values already in place.
    for (const auto& [id, value] : setting.values)
        rig.set (id, value);

    rig.prepare();
    // Seeded after prepare, so the noise starts from the same point whatever prepare does with the
    // source.
    rig.processor->noiseSource.setSeed (987654321);
    return rig;
}

// Runs the programme, calling afterBlock (blockIndex, buffer) after each block.
template <typename AfterBlock>
void runProgramme (engine_test::Rig& rig, const Setting& setting, AfterBlock&& afterBlock)
{
    // A fixed seed, created anew for each run, gives each render the same noise.
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, blockSize);
    long long phase = 0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // Block 24 is also where the sections start over, so each one is rendered once with the
        // starting values and once with the changed ones.
        if (b == numBlocks / 2)
            for (const auto& [id, value] : setting.midwayChanges)
                rig.set (id, value);

        fillProgramme (buffer, b, phase, random);
        rig.process (buffer);
        // The buffer is refilled for the next block, so the callback has to copy whatever it wants
        // to keep.
        afterBlock (b, buffer);
    }
}
} // namespace engine_golden
