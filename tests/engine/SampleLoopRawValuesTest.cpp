#include <gtest/gtest.h>

#include "engine/EngineTestRig.h"

#include <atomic>
#include <thread>
#include <vector>

// The raw parameters that the sample loop reads for every sample: a change
// made while a block runs reaches the next sample of that block.

namespace
{
// Which parameters the loop must follow inside a block, with a value other
// than their default.
struct PerSampleParameter
{
    const char* id;
    float changedValue;
};

const PerSampleParameter perSampleParameters[] = {
    { "warmParam", 1.0f },           { "msModeParam", 1.0f },           { "xTransAttParam", 0.5f },
    { "xTransRelParam", -0.5f },     { "sc_hp_freqParam", 5.0f },       { "sc_hp_freqCh2Param", 200.0f },
    { "sc_eq_typeParam", 2.0f },     { "sc_eq_typeCh2Param", 1.0f },    { "sc_peak_choiceParam", 3.5f },
    { "sc_peak_choiceCh2Param", 2.0f }, { "sc_lp_freqParam", 8000.0f }, { "sc_lp_freqCh2Param", 9000.0f },
    { "freqDepRatioLowParam", 1.6f }, { "freqDepRatioMidParam", 2.0f }, { "freqDepRatioHighParam", 0.5f },
    { "xRatioAltSpeedParam", 5.0f }, { "det_avg_lowParam", 40.0f },    { "det_avg_midParam", 50.0f },
    { "det_avg_highParam", 60.0f },  { "ratioParam", 4.0f },            { "ratioCh2Param", 5.0f },
    { "grLimitParam", 10.0f },       { "grLimitCh2Param", 12.0f },      { "channelLinkLimitParam", 3.0f },
    { "mixParam", 0.5f },            { "mixCh2Param", -0.5f },          { "soloParam", 1.0f },
    { "soloCh2Param", 1.0f },
};

TEST (SampleLoopRawValues, EveryPerSampleParameterMovesTheChangeCount)
{
    engine_test::Rig rig;

    for (const auto& parameter : perSampleParameters)
    {
        const auto before = rig.processor->sampleLoopChanges.current();
        rig.set (parameter.id, parameter.changedValue);
        EXPECT_NE (rig.processor->sampleLoopChanges.current(), before) << parameter.id;
    }
}

TEST (SampleLoopRawValues, StateLoadMovesTheChangeCount)
{
    engine_test::Rig donor;
    donor.set ("soloCh2Param", 1.0f);
    juce::MemoryBlock state;
    donor.processor->getStateInformation (state);

    engine_test::Rig rig;
    const auto before = rig.processor->sampleLoopChanges.current();
    rig.processor->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (rig.processor->soloCh2Parameter->load(), 1.0f);
    EXPECT_NE (rig.processor->sampleLoopChanges.current(), before);
}

// Stereo noise loud enough to be compressed, the same for every render.
juce::AudioBuffer<float> programme (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (7);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.4f - 0.7f);

    return buffer;
}

// A change to make inside a block, over settings made before it.
struct ChangeCase
{
    PerSampleParameter change;
    std::vector<PerSampleParameter> settings;
};

std::unique_ptr<engine_test::Rig> preparedRig (int blockSize, const std::vector<PerSampleParameter>& settings)
{
    auto rig = std::make_unique<engine_test::Rig> (48000.0, blockSize);
    rig->set ("thresholdParam", -30.0f);
    rig->set ("xRatioAltSpeedParam", 3.0f);

    for (const auto& setting : settings)
        rig->set (setting.id, setting.changedValue);

    rig->prepare();
    return rig;
}

// The programme as one block; the parameter is set once `changeAt` samples
// have been processed (never, if changeAt is the length), between blocks of
// one sample each.
juce::AudioBuffer<float> renderInSingleSamples (const ChangeCase& changeCase, int changeAt, int numSamples)
{
    auto rig = preparedRig (numSamples, changeCase.settings);
    auto buffer = programme (numSamples);
    juce::MidiBuffer midi;

    for (int i = 0; i < numSamples; ++i)
    {
        if (i == changeAt)
            rig->set (changeCase.change.id, changeCase.change.changedValue);

        juce::AudioBuffer<float> sample (buffer.getArrayOfWritePointers(), 2, i, 1);
        rig->processor->processBlock (sample, midi);
    }

    return buffer;
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (0, i) != b.getSample (0, i) || a.getSample (1, i) != b.getSample (1, i))
            return i;

    return a.getNumSamples();
}

TEST (SampleLoopRawValues, ChangeFromAnotherThreadReachesTheNextSampleOfTheBlock)
{
    // About 10 ms of work in one block at real-time quality, so a change
    // made a moment after the block starts lands inside it.
    constexpr int numSamples = 1 << 16;

    // One parameter per pass that reads them: front end, ratio, output;
    // then the front end's over Hygge pre-stages, which run up to a change:
    // both channels' (linked), channel 1's alone, channel 2's alone. (The
    // stages' own switches also route the convolution, once per block.)
    const ChangeCase changes[] = {
        { { "msModeParam", 1.0f }, {} },
        { { "freqDepRatioLowParam", 1.6f }, {} },
        { { "soloParam", 1.0f }, {} },
        { { "msModeParam", 1.0f }, { { "warmParam", 1.0f } } },
        { { "msModeParam", 1.0f }, { { "channelLinkAmountParam", 0.0f }, { "warmParam", 1.0f } } },
        { { "msModeParam", 1.0f }, { { "channelLinkAmountParam", 0.0f }, { "warmCh2Param", 1.0f } } },
    };

    for (const auto& changeCase : changes)
    {
        const auto& change = changeCase.change;
        const auto* over = changeCase.settings.empty() ? "" : " over Hygge settings";
        const auto unchanged = renderInSingleSamples (changeCase, numSamples, numSamples);
        bool landedInside = false;

        for (int attempt = 0; attempt < 20 && ! landedInside; ++attempt)
        {
            auto rig = preparedRig (numSamples, changeCase.settings);
            auto buffer = programme (numSamples);
            juce::MidiBuffer midi;

            std::atomic<bool> started { false };
            std::thread changer ([&]
            {
                while (! started.load())
                    std::this_thread::yield();

                std::this_thread::sleep_for (std::chrono::microseconds (200 + 400 * attempt));
                rig->set (change.id, change.changedValue);
            });

            started.store (true);
            rig->processor->processBlock (buffer, midi);
            changer.join();

            const auto changedAt = firstDifference (buffer, unchanged);

            if (changedAt == 0 || changedAt == numSamples)
                continue; // the change came before or after the block: try again

            landedInside = true;
            const auto expected = renderInSingleSamples (changeCase, changedAt, numSamples);
            EXPECT_EQ (firstDifference (buffer, expected), numSamples) << change.id << over << " changed at " << changedAt;
        }

        EXPECT_TRUE (landedInside) << change.id << over;
    }
}
} // namespace
