#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Loads the built bundle the way a host does, through JUCE's VST3 hosting.
namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadSolvar()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, SOLVAR_VST3_PATH);

    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;

    return nullptr;
}
} // namespace

TEST (Vst3Host, DescribesThePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, SOLVAR_VST3_PATH);

    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0]->name, "Solvar");
    EXPECT_EQ (types[0]->manufacturerName, "Halvenor");
    EXPECT_EQ (types[0]->version, "1.1.6");
    EXPECT_TRUE (types[0]->category.contains ("Dynamics")) << types[0]->category;
    EXPECT_FALSE (types[0]->isInstrument);
}

TEST (Vst3Host, Exposes79ParametersAndItsOwnBypass)
{
    auto plugin = loadSolvar();
    ASSERT_NE (plugin, nullptr);

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 79);
    EXPECT_EQ (params.getFirst()->getName (100), "RMS Peak Link");
    EXPECT_EQ (params.getLast()->getName (100), "Show Style editor");

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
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

    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.25f * std::sin ((float) (block * 512 + i) * 0.05f));

        plugin->processBlock (buffer, midi);
    }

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
    threshold->setValueNotifyingHost (0.25f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    auto second = loadSolvar();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findByName (*second, "Threshold")->getValue(), 0.25f, 1e-4f);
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

    for (int block = 0; block < 400; ++block)
    {
        if (block == 100)
            bypass->setValueNotifyingHost (1.0f);
        if (block == 250)
            bypass->setValueNotifyingHost (0.0f);

        for (int i = 0; i < blockSize; ++i, ++n)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * (float) n / (float) rate));

        plugin->processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const auto y = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (y));
            if (block > 20)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
        }
    }

    EXPECT_LT (largestStep, 0.02f);
}

int main (int argc, char** argv)
{
    // The loaded plug-in writes its per-user settings: keep it away from the
    // real home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("solvar-host-test-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
