/*
 * Drives the built plug-in bundle from the host's side only, so every value checked has passed
 * through the VST3 wrapper. The first test scans the bundle for its description; the others work
 * on instances from loadSolvar, which they check for null before use. Tests that process audio
 * first set a stereo layout, then call prepareToPlay, then send blocks through one buffer that is
 * overwritten in place. main moves the user's home to a temporary folder before any plug-in is
 * loaded and keeps JUCE initialised for the whole run.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostedSolvar.h"
#include "support/TemporaryHome.h"

// Loads the built bundle the way a host does, through JUCE's VST3 hosting.
using hosted::findByName;
using hosted::loadSolvar;

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, SOLVAR_VST3_PATH);

    // Fatal on purpose: with an empty scan types[0] is null, and the lines below dereference it.
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Solvar");
    EXPECT_EQ (types[0]->manufacturerName, "Halvenor");
    EXPECT_EQ (types[0]->version, SOLVAR_VERSION_STRING);
    // Searched rather than compared, because a VST3 category can join several names with a
    // separator.
    EXPECT_TRUE (types[0]->category.contains ("Dynamics")) << types[0]->category;
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (Vst3Host, Exposes79ParametersAndItsOwnBypass)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    // The host's order is the layout order.
    const char* const expectedNames[] = {
        "RMS Peak Link", "MS Mode", "Link Parameters", "Quality", "Makeup Gain", "Mix Ch1", "Mix Ch2",
        "Solo Ch1", "Solo Ch2", "SC Highpass", "SC Highpass Ch2", "SC EQ Type", "SC EQ Type Ch2",
        "SC Emphasis", "SC Emphasis Ch2", "SC Emphasis/Dip Soft", "SC Emphasis/Dip Soft Ch2", "SC Lowpass",
        "SC Lowpass Ch2", "Threshold", "Threshold Ch2", "Ratio", "Ratio Ch2", "Attack", "Attack Ch2",
        "Release", "Release Ch2", "Release Curve", "Release Curve Ch2", "Knee", "Knee Ch2", "Relax",
        "Relax Ch2", "GR Limit", "GR Limit Ch2", "Freq 1", "Freq 2", "Low RMS Speed", "Mid RMS Speed",
        "High RMS Speed", "Low Weight", "Mid Weight", "High Weight", "Low xRatio", "Mid xRatio",
        "High xRatio", "+2nd Att", "+2nd Rel", "2nd Env Mix", "Env Smooth", "Attack Mods", "Release Mods",
        "xAtt Crossover Level", "Quiet xAtt", "Loud xAtt", "xRel Crossover Level", "Quiet xRel", "Loud xRel",
        "Transient Attack Override", "Transient Release Override", "Memory Effect Attack",
        "Memory Effect Release", "Peak Level Low", "Peak Level Mid", "Peak Level high",
        "Channel Link Amount", "Makeup Gain Ch2", "Zoom Meter", "Hygge Ch1", "Hygge Ch2", "Bypass",
        "Channel Link Bias", "Channel Link Filter", "Channel Link Limit", "Meter Mode", "xMem Speed",
        "xRatio Speed", "Show tooltips", "Show Style editor"
    };

    const auto& params = plugin->getParameters();
    // Checked before the loop, which indexes both lists up to 78. Adding, removing or moving a
    // parameter fails here or at the first shifted position.
    ASSERT_EQ (params.size(), 79);
    for (int i = 0; i < 79; ++i)
        EXPECT_EQ (params[i]->getName (100), expectedNames[i]) << "position " << i;

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    // Both lookups must give the same object: the bypass the host is offered is the one listed
    // among the 79, not an extra one added by the wrapper.
    EXPECT_EQ (bypass, findByName (*plugin, "Bypass"));
}

TEST (Vst3Host, ProcessesStereoBlocks)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // The buffer is refilled each time because processBlock leaves its output in it. Counting
    // block * 512 + i keeps the sine continuous across block edges; 50 blocks are 25600 samples,
    // about half a second.
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (block * 512 + i) * 0.05f));

        plugin->processBlock (buffer, midi);
    }

    // The buffer now holds the output of the last block only.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
    plugin->releaseResources();
}

TEST (Vst3Host, StateRoundTripsThroughTheHost)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    auto* threshold = findByName (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);
    // Hosted values are normalised to 0..1, so 0.25 on the -60..20 dB range means -40 dB. No block
    // runs before the state is saved: the save itself must pick up the edit.
    threshold->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // A fresh instance starts from its own defaults, so a threshold of 0.25 can only have come
    // from the saved state.
    auto second = loadSolvar();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findByName (*second, "Threshold")->getValue(), 0.25f, 1e-4f);
}

TEST (Vst3Host, CompressesALoudSine)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    // Threshold -18 dB on its linear -60..20 dB range; ratio stays at 2.
    auto* threshold = findByName (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);
    // 42 / 80 gives the normalised value 0.525.
    threshold->setValueNotifyingHost ((-18.0f + 60.0f) / 80.0f);

    const auto reductionDb = hosted::reduceLoudSine (*plugin, rate, blockSize).reductionDb;
    // A level drop is negative in dB. An ideal compressor at ratio 2 takes off half of what
    // exceeds the threshold, so a reduction of 2 to 12 dB corresponds to 4 to 24 dB over it.
    EXPECT_LT (reductionDb, -2.0);
    EXPECT_GT (reductionDb, -12.0);
}

TEST (Vst3Host, BypassCrossfadesWithoutClicks)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    plugin->setPlayConfigDetails (2, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // A 200 Hz sine moves at most 0.0065 per sample; a click is a step far
    // beyond that.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float previous = 0.0f, largestStep = 0.0f;
    int n = 0;

    // Bypass goes on at sample 25600 and off at 64000. The sine's period is 240 samples and both
    // points lie 160 samples into it, where the input is about -0.217, so neither change hides in
    // a zero crossing.
    for (int block = 0; block < 400; ++block)
    {
        if (block == 100)
            bypass->setValueNotifyingHost (1.0f);
        if (block == 250)
            bypass->setValueNotifyingHost (0.0f);

        // n advances once per frame and is never reset, so both channels get the same sample and
        // the input has no step of its own at block edges.
        for (int i = 0; i < blockSize; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) n / (float) rate));

        plugin->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto y = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (y));
            // The first 21 blocks, about 112 ms, are left out of the measurement. previous is
            // still updated during them, so the first step counted compares two neighbouring
            // output samples.
            if (block > 20)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
        }
    }

    // About three times the input's own largest step.
    EXPECT_LT (largestStep, 0.02f);
}

int main (int argc, char** argv)
{
    // The loaded plug-in writes its per-user settings.
    const auto home = testing_support::useTemporaryHome ("solvar-host-test-");

    ::testing::InitGoogleTest (&argc, argv);
    // Declared outside the inner scope so that JUCE is shut down before the temporary home is
    // deleted, while the exit code survives.
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
