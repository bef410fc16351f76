#include "EditorPresetsTestSupport.h"

#include "editor/StyleTable.h"

#include <atomic>
#include <thread>

// Hosts save from threads of their own. A worker saving every millisecond
// while the editor renames presets and styles on the message thread: every
// saved name is one of those written whole, and the thread sanitizer sees
// no race on the names.
namespace
{
using editor_preset_testing::EditorPresetsTest;

struct SavedNames
{
    juce::String activeName, activeStyle, inactiveName, inactiveStyle;
};

SavedNames namesInBlock (const juce::MemoryBlock& block)
{
    SavedNames names;

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
    {
        names.activeName = xml->getStringAttribute ("PresetName");
        names.activeStyle = xml->getStringAttribute ("StylePresetName");

        if (auto* wrapper = xml->getChildByName ("PresetB"))
            if (auto* inner = wrapper->getFirstChildElement())
            {
                names.inactiveName = inner->getStringAttribute ("PresetName");
                names.inactiveStyle = inner->getStringAttribute ("StylePresetName");
            }
    }

    return names;
}
} // namespace

TEST_F (EditorPresetsTest, HostSavesOnAnotherThreadWhileTheEditorRenames)
{
    std::atomic<bool> stop { false };
    std::atomic<int> saves { 0 };
    juce::StringArray badNames;

    // Names the editor writes: "Name <n>", "*Name <n>" (the modified mark),
    // a style's name or "CUSTOM"; "Default" and "SOLVAR DEFAULT" at the start.
    const auto isWrittenName = [] (const juce::String& name)
    {
        const auto plain = name.trimCharactersAtStart ("*");
        return name.isEmpty() || plain == "Default" || (plain.startsWith ("Name ") && plain.substring (5).containsOnly ("0123456789"));
    };
    const auto isWrittenStyle = [] (const juce::String& style)
    {
        return style.isEmpty() || style == "CUSTOM" || style == "SOLVAR DEFAULT" || style == "GLUE";
    };

    std::thread host ([&]
    {
        while (! stop.load())
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto names = namesInBlock (block);

            for (auto& name : { names.activeName, names.inactiveName })
                if (! isWrittenName (name))
                    badNames.add (name);

            for (auto& style : { names.activeStyle, names.inactiveStyle })
                if (! isWrittenStyle (style))
                    badNames.add (style);

            ++saves;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto presetFile = temp.folder.getChildFile ("Saved.solvar");

    for (int i = 0; i < 200; ++i)
    {
        const auto name = "Name " + juce::String (i);

        switch (i % 5)
        {
            case 0: ed().presetLabel.setText (name, juce::sendNotification); break;
            case 1: editor_behaviour::showCustomStyle (ed()); break;
            case 2: styles::storeStyleNameAndApply (processor, "GLUE", -1); break;
            case 3: editor_behaviour::copyToInactiveSlot (ed()); break;
            case 4: preset_file::savePreset (processor, presetFile.getSiblingFile (name + ".solvar")); break;
        }

        // An edit marks the active preset modified ("*").
        testing_support::setParameterValue (processor.apvts, "thresholdParam", -(float) (i % 30));
        testing_support::pumpMessages (1);
    }

    stop = true;
    host.join();

    EXPECT_GT (saves.load(), 20);
    EXPECT_TRUE (badNames.isEmpty()) << badNames.joinIntoString (" | ");

    // The last save holds the names as they are now.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto names = namesInBlock (block);
    EXPECT_EQ (names.activeName, processor.presetNameA.get());
    EXPECT_EQ (names.activeStyle, processor.styleNameA.get());
    EXPECT_EQ (names.inactiveName, processor.presetNameB.get());
}
