#include <gtest/gtest.h>

#include "EngineGoldenProgramme.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The engine's sound against figures recorded from the scalar double-precision
// engine: the golden programme in every quality mode, and after each block,
// per channel, the output's RMS and peak and every published display value.
// Faster arithmetic may move the sound by no more than these tolerances:
//   - block RMS and peak within 0.001 dB, or within 1e-6 absolute near silence;
//   - display values within 0.01 dB (values in dB: 0.01 absolute; linear
//     values, times and factors: a ratio within 0.01 dB, or 1e-6 absolute).
// SOLVAR_WRITE_ENGINE_REFERENCE=<file> writes the figures of the engine as it
// is now, in the form of EngineReferenceData.inc (only for a change of sound
// that is meant).

using engine_golden::Setting;
using engine_golden::settings;

namespace
{
enum class Kind { decibels, linear };

struct Figure
{
    double value;
    Kind kind;
};

constexpr size_t numFigures = 47;
constexpr size_t numRenders = 15;
using BlockFigures = std::array<double, numFigures>;

// Figure 0-3: RMS and peak of channel 1, then of channel 2; then the display
// values of each channel; then the six band LEDs and the link-limit LED.
std::array<Figure, numFigures> figuresOf (const SolvarAudioProcessor& p, const juce::AudioBuffer<float>& buffer)
{
    std::array<Figure, numFigures> f {};
    size_t n = 0;
    const auto add = [&] (double v, Kind kind) { f[n++] = { v, kind }; };

    for (int ch = 0; ch < 2; ++ch)
    {
        add ((double) buffer.getRMSLevel (ch, 0, buffer.getNumSamples()), Kind::linear);
        add ((double) buffer.getMagnitude (ch, 0, buffer.getNumSamples()), Kind::linear);
    }

    for (size_t ch = 0; ch < 2; ++ch)
    {
        const auto& c = p.compressorChannels[ch];
        add (p.meterGainReduction[ch], Kind::linear);
        add (p.detectorLevelDb[ch].load(), Kind::decibels);
        add (p.effectiveRatio[ch].load(), Kind::linear);
        add (c.smoothedEnvelopeDb, Kind::decibels);
        add (c.attackTimeMs.load(), Kind::linear);
        add (c.releaseTimeMs.load(), Kind::linear);
        add (c.currentAttackMs.load(), Kind::linear);
        add (c.currentReleaseMs.load(), Kind::linear);
        add (c.attackGapDb.load(), Kind::decibels);
        add (c.releaseGapDb.load(), Kind::decibels);
        add (c.attackRangeFactor.load(), Kind::linear);
        add (c.attackRangeFactorLimited.load(), Kind::linear);
        add (c.releaseRangeFactor.load(), Kind::linear);
        add (c.releaseRangeFactorLimited.load(), Kind::linear);
        add (c.attackTransientHold.load(), Kind::linear);
        add (c.releaseTransientHold.load(), Kind::linear);
        add (c.attackMemoryOffset.load(), Kind::linear);
        add (c.releaseMemoryOffset.load(), Kind::linear);
    }

    for (const auto& led : p.bandLedLevels)
        add (led.load(), Kind::linear);

    add (p.linkLimitActive.load(), Kind::linear);
    return f;
}

// Within maxDb as a level ratio, or within absolute of each other.
bool levelsAgree (double value, double reference, double maxDb, double absolute)
{
    if (std::abs (value - reference) <= absolute)
        return true;

    if (value == 0.0 || reference == 0.0 || (value < 0.0) != (reference < 0.0))
        return false;

    return std::abs (20.0 * std::log10 (value / reference)) <= maxDb;
}

const float referenceFigures[numRenders][engine_golden::numBlocks][numFigures] = {
#include "EngineReferenceData.inc"
};

constexpr float qualities[] = { 1.0f, 2.0f, 3.0f };
} // namespace

TEST (EngineReference, EveryModeAndSettingSoundsAsRecorded)
{
    const auto* writePath = std::getenv ("SOLVAR_WRITE_ENGINE_REFERENCE");
    FILE* out = writePath != nullptr ? std::fopen (writePath, "w") : nullptr;
    size_t render = 0;

    ASSERT_EQ (settings().size() * std::size (qualities), numRenders);

    for (const auto& setting : settings())
    {
        for (float quality : qualities)
        {
            SCOPED_TRACE (testing::Message() << setting.name << ", quality " << quality);
            auto rig = engine_golden::makeRig (setting, quality);
            int failures = 0;

            if (out != nullptr)
                std::fprintf (out, "// %s, quality %.0f\n{\n", setting.name, (double) quality);

            engine_golden::runProgramme (rig, setting, [&] (int block, const juce::AudioBuffer<float>& buffer)
            {
                const auto figures = figuresOf (*rig.processor, buffer);

                if (out != nullptr)
                {
                    std::fprintf (out, "{");
                    for (const auto& f : figures)
                        std::fprintf (out, "%.9g,", f.value);
                    std::fprintf (out, "},\n");
                    return;
                }

                for (size_t i = 0; i < numFigures && failures < 10; ++i)
                {
                    const auto reference = (double) referenceFigures[render][block][i];
                    const auto value = (double) (float) figures[i].value;
                    const auto agree = i < 4 ? levelsAgree (value, reference, 0.001, 1.0e-6)
                                     : figures[i].kind == Kind::decibels ? std::abs (value - reference) <= 0.01
                                                                         : levelsAgree (value, reference, 0.01, 1.0e-6);
                    if (! agree)
                    {
                        ++failures;
                        ADD_FAILURE() << "block " << block << ", figure " << i << ": " << value
                                      << ", recorded " << reference;
                    }
                }
            });

            if (out != nullptr)
                std::fprintf (out, "},\n");

            ++render;
        }
    }

    if (out != nullptr)
        std::fclose (out);
}
