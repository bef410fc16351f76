#include <gtest/gtest.h>

#include "EngineTestRig.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Golden renders: a fixed, seeded programme through the engine in every
// quality mode under a handful of settings, reduced to a 64-bit hash of the
// output samples and of the display values after each block. Speed work on
// the engine must keep these bit for bit; a change of sound has to update the
// table knowingly (run with SOLVAR_PRINT_GOLDEN=1 to print the new values).
//
// The hashes hold for this toolchain (x86-64, g++, glibc libm, no fast-math).

using engine_test::Rig;

namespace
{
struct Hash
{
    std::uint64_t value = 1469598103934665603ull; // FNV-1a

    void addBytes (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < size; ++i)
        {
            value ^= bytes[i];
            value *= 1099511628211ull;
        }
    }

    void add (float v) { addBytes (&v, sizeof (v)); }
    void add (double v) { addBytes (&v, sizeof (v)); }
};

struct Setting
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
    // Applied between blocks halfway through, so the per-block sync runs on a live engine.
    std::vector<std::pair<const char*, float>> midwayChanges;
};

const std::vector<Setting>& settings()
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
void fillProgramme (juce::AudioBuffer<float>& buffer, int blockIndex, long long& phase, juce::Random& random)
{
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
            const auto burst = (phase / 1200) % 3 == 0 ? 0.8f : 0.02f;
            left = burst * (random.nextFloat() * 2.0f - 1.0f);
            right = burst * 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        }
        else if (section == 3)
        {
            left = (float) (0.9 * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t));
            right = i % 97 == 0 ? 0.7f : 0.0f; // clicks
        }

        buffer.setSample (0, i, left);
        buffer.setSample (1, i, right);
    }
}

std::uint64_t render (const Setting& setting, float quality)
{
    Rig rig (48000.0, 512, quality);

    for (const auto& [id, value] : setting.values)
        rig.set (id, value);

    rig.prepare();
    rig.processor->noiseSource.setSeed (987654321);

    juce::Random random (42);
    juce::AudioBuffer<float> buffer (2, 512);
    long long phase = 0;
    Hash hash;
    constexpr int numBlocks = 48;
    auto& p = *rig.processor;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (b == numBlocks / 2)
            for (const auto& [id, value] : setting.midwayChanges)
                rig.set (id, value);

        fillProgramme (buffer, b, phase, random);
        rig.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                hash.add (buffer.getSample (ch, i));

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& c = p.compressorChannels[ch];
            hash.add (p.meterGainReduction[ch]);
            hash.add (p.detectorLevelDb[ch].load());
            hash.add (p.effectiveRatio[ch].load());
            hash.add (c.smoothedEnvelopeDb);
            hash.add (c.attackTimeMs.load());
            hash.add (c.releaseTimeMs.load());
            hash.add (c.currentAttackMs.load());
            hash.add (c.currentReleaseMs.load());
            hash.add (c.attackGapDb.load());
            hash.add (c.releaseGapDb.load());
            hash.add (c.attackRangeFactor.load());
            hash.add (c.attackRangeFactorLimited.load());
            hash.add (c.releaseRangeFactor.load());
            hash.add (c.releaseRangeFactorLimited.load());
            hash.add (c.attackTransientHold.load());
            hash.add (c.releaseTransientHold.load());
            hash.add (c.attackMemoryOffset.load());
            hash.add (c.releaseMemoryOffset.load());
        }

        for (const auto& led : p.bandLedLevels)
            hash.add (led.load());

        hash.add (p.linkLimitActive.load());
    }

    return hash.value;
}

struct Golden
{
    const char* setting;
    float quality;
    std::uint64_t hash;
};

// Recorded from the engine as first completed.
const Golden goldenHashes[] {
    { "defaults", 1.0f, 0x58a62119b244c3d4ull },
    { "defaults", 2.0f, 0x2651c19e4b7d15ecull },
    { "defaults", 3.0f, 0xccf0523ea8902ca7ull },
    { "modifiersAndTransients", 1.0f, 0xacfb49bea849de03ull },
    { "modifiersAndTransients", 2.0f, 0x8646af0e8f05fcbeull },
    { "modifiersAndTransients", 3.0f, 0x5b010cbd6a59b363ull },
    { "frequencyRatioMidSideUnlinked", 1.0f, 0x7d9eed8e9fb38fc4ull },
    { "frequencyRatioMidSideUnlinked", 2.0f, 0xd34e6d1a67f4382eull },
    { "frequencyRatioMidSideUnlinked", 3.0f, 0x628dfa663a94a246ull },
    { "hyggeUnlinkedLowPass", 1.0f, 0x46b39ed62b191e17ull },
    { "hyggeUnlinkedLowPass", 2.0f, 0xc2b044a4be01b482ull },
    { "hyggeUnlinkedLowPass", 3.0f, 0x19ebdb8e664963a7ull },
    { "hyggeLinkedPlain", 1.0f, 0x23e81ae811a87ce5ull },
    { "hyggeLinkedPlain", 2.0f, 0x309c5e6c157f9681ull },
    { "hyggeLinkedPlain", 3.0f, 0xb2910dfccfddbfb4ull },
};
} // namespace

TEST (EngineGoldenRender, EveryModeAndSettingRendersBitForBit)
{
    const auto printing = std::getenv ("SOLVAR_PRINT_GOLDEN") != nullptr;

    for (const auto& setting : settings())
    {
        for (float quality : { 1.0f, 2.0f, 3.0f })
        {
            const auto hash = render (setting, quality);

            if (printing)
            {
                std::printf ("    { \"%s\", %.1ff, 0x%016llxull },\n", setting.name, (double) quality,
                             (unsigned long long) hash);
                continue;
            }

            const Golden* golden = nullptr;

            for (const auto& g : goldenHashes)
                if (std::strcmp (g.setting, setting.name) == 0 && g.quality == quality)
                    golden = &g;

            ASSERT_NE (golden, nullptr) << setting.name << " quality " << quality;
            EXPECT_EQ (hash, golden->hash) << setting.name << " quality " << quality;
        }
    }
}

TEST (EngineGoldenRender, RenderIsRepeatable)
{
    // A hash that depends on uninitialised or leftover state would make the
    // table above meaningless.
    const auto& setting = settings()[2];
    EXPECT_EQ (render (setting, 2.0f), render (setting, 2.0f));
}

TEST (EngineGoldenRender, HalfBandStagesMatchTheFrameworkOversamplerBitForBit)
{
    // The stage sets the engine uses below 46 kHz, below 50 kHz and above.
    using Design = HalfBandOversampler::StageDesign;
    const std::vector<std::vector<Design>> designSets {
        { { 0.06f, -90.0f, 0.065f, -80.0f }, { 0.255f, -85.0f, 0.255f, -75.0f }, { 0.26f, -70.0f, 0.26f, -60.0f } },
        { { 0.08f, -90.0f, 0.085f, -80.0f }, { 0.255f, -85.0f, 0.255f, -75.0f }, { 0.26f, -70.0f, 0.26f, -60.0f } },
        { { 0.12f, -90.0f, 0.125f, -80.0f }, { 0.255f, -85.0f, 0.255f, -75.0f } },
    };

    for (const auto& designs : designSets)
    {
        for (size_t numStages = 1; numStages <= designs.size(); ++numStages)
        {
            constexpr size_t maxBlock = 256;
            juce::dsp::Oversampling<float> reference (2);
            for (size_t s = 0; s < numStages; ++s)
                reference.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                designs[s].widthUp, designs[s].stopUp,
                                                designs[s].widthDown, designs[s].stopDown);
            reference.initProcessing (maxBlock);
            reference.reset();

            HalfBandOversampler stages;
            stages.prepare (designs.data(), (int) numStages, 2, maxBlock);

            juce::Random random (7);
            juce::AudioBuffer<float> input (2, (int) maxBlock), outReference (2, (int) maxBlock), out (2, (int) maxBlock);
            bool identical = true;

            for (int block = 0; block < 12 && identical; ++block)
            {
                const auto numSamples = block % 3 == 0 ? maxBlock : (size_t) (17 + block * 9); // odd sizes too

                for (int ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < numSamples; ++i)
                        input.setSample (ch, (int) i, random.nextFloat() * 2.0f - 1.0f);

                const auto in = juce::dsp::AudioBlock<const float> (input).getSubBlock (0, numSamples);
                auto upReference = reference.processSamplesUp (in);
                auto up = stages.processSamplesUp (in);
                ASSERT_EQ (up.getNumSamples(), upReference.getNumSamples());

                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < up.getNumSamples(); ++i)
                    {
                        identical = identical && up.getSample ((int) ch, (int) i) == upReference.getSample ((int) ch, (int) i);
                        // Something for the way down that differs from the way up.
                        const auto shaped = std::tanh (3.0f * upReference.getSample ((int) ch, (int) i));
                        upReference.setSample ((int) ch, (int) i, shaped);
                        up.setSample ((int) ch, (int) i, shaped);
                    }

                auto downReference = juce::dsp::AudioBlock<float> (outReference).getSubBlock (0, numSamples);
                auto down = juce::dsp::AudioBlock<float> (out).getSubBlock (0, numSamples);
                reference.processSamplesDown (downReference);
                stages.processSamplesDown (down);

                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < numSamples; ++i)
                        identical = identical && down.getSample ((int) ch, (int) i) == downReference.getSample ((int) ch, (int) i);
            }

            EXPECT_TRUE (identical) << "width " << designs[0].widthUp << ", " << numStages << " stages";
        }
    }
}
