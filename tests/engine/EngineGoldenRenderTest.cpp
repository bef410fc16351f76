#include <gtest/gtest.h>

#include "EngineGoldenProgramme.h"
#include "engine/CpuDispatch.h"
#include "support/DispatchTesting.h"

#include <cstdint>
#include <vector>

// Golden renders: the golden programme reduced to a 64-bit hash of the output
// samples and of the display values after each block, so that a render can be
// compared bit for bit with another render. The sound itself is held against
// recorded figures in EngineReferenceTest.cpp.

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

} // namespace

TEST (EngineGoldenRender, RenderIsRepeatable)
{
    // A render that depends on uninitialised or leftover state would make the
    // recorded reference figures meaningless.
    const auto& setting = settings()[2];
    EXPECT_EQ (render (setting, 2.0f), render (setting, 2.0f));
}

TEST (EngineGoldenRender, AvxAndBaselineVersionsRenderTheSame)
{
    // The AVX2 versions of the hot loops promise the baseline's arithmetic in
    // the baseline's order: every setting and mode renders bit for bit alike.
    if (! cpu_dispatch::hasAvx2())
        GTEST_SKIP() << "this machine runs the baseline versions only";

    const testing_support::RestoreMachineDispatch restore;

    for (const auto& setting : settings())
    {
        for (const auto quality : { 1.0f, 2.0f, 3.0f })
        {
            cpu_dispatch::forceBaseline (true);
            const auto baseline = render (setting, quality);
            cpu_dispatch::forceBaseline (false);
            EXPECT_EQ (render (setting, quality), baseline) << setting.name << ", quality " << quality;
        }
    }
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

    // Full blocks, single samples, and sizes that leave every narrower group
    // of lanes (32, 8, 4, 1 outputs at a time) something to do.
    constexpr size_t maxBlock = 256;
    const size_t blockSizes[] = { maxBlock, 1, 45, 7, 26, 13, 2, 3, maxBlock, 39, 100, 1, 255, 64, 5 };

    const testing_support::RestoreMachineDispatch restore;

    // The baseline version, then the AVX2 one where the machine has it.
    for (const auto baselineOnly : { true, false })
    {
        cpu_dispatch::forceBaseline (baselineOnly);
        const auto* version = baselineOnly ? "baseline" : "this machine's";

        for (const auto& designs : designSets)
        {
            for (size_t numStages = 1; numStages <= designs.size(); ++numStages)
            {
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

                for (const auto numSamples : blockSizes)
                {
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

                EXPECT_TRUE (identical) << version << " version, width " << designs[0].widthUp << ", " << numStages << " stages";
            }
        }
    }
}
