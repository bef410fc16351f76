#include <gtest/gtest.h>

#include "EngineGoldenProgramme.h"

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

using engine_golden::Setting;
using engine_golden::settings;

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

std::uint64_t render (const Setting& setting, float quality)
{
    auto rig = engine_golden::makeRig (setting, quality);
    auto& p = *rig.processor;
    Hash hash;

    engine_golden::runProgramme (rig, setting, [&] (int, const juce::AudioBuffer<float>& buffer)
    {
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
    });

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
