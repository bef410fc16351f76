#pragma once

#include "EditorTestSupport.h"

#include "editor/EditorBehaviour.h"
#include "editor/PresetFiles.h"
#include "support/SettingsTestHelpers.h"

#include <gtest/gtest.h>

// A processor whose settings live in a temporary folder (factory and user
// preset folders inside it), with its editor open.
namespace editor_preset_testing
{
using testing_support::TempFolder;
using testing_support::useSettingsIn;

// A parameter's value after its range has clamped and snapped it.
inline float legalValue (SolvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
}

// Every continuous parameter at a value of its own (by normalised position),
// every switch at or against its default; the two link switches stay off so
// that no load marks the preset name as modified.
inline void setDistinctValues (SolvarAudioProcessor& p, float normalisedA, float normalisedB, bool flipSwitches)
{
    int i = 0;

    for (auto& spec : parameterTable)
    {
        auto* parameter = p.apvts.getParameter (spec.id);
        const juce::String id (spec.id);

        if (id == "paramLinkParam" || id == "rmsPeakLinkParam")
            parameter->setValueNotifyingHost (0.0f);
        else if (spec.isSwitch)
            parameter->setValueNotifyingHost ((spec.defaultValue > 0.5f) == flipSwitches ? 0.0f : 1.0f);
        else
            parameter->setValueNotifyingHost ((i++ % 2) == 0 ? normalisedA : normalisedB);
    }
}

inline juce::File writeFile (const juce::File& folder, const juce::String& name, const juce::String& text)
{
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.replaceWithText (text);
    return file;
}

// A preset file of the processor's current state, as the save button writes it.
inline juce::File writePresetOf (SolvarAudioProcessor& source, const juce::File& folder, const juce::String& name,
                                 const juce::String& presetName, const juce::String& styleName)
{
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    auto xml = preset_file::createPresetXml (source.apvts.copyState(), presetName, styleName);
    xml->writeTo (file);
    return file;
}

inline juce::String presetText (const juce::String& children, const juce::String& attributes = {},
                                const juce::String& root = "hv_solvar")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " " + attributes + ">" + children + "</" + root + ">";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

class EditorPresetsTest : public ::testing::Test
{
protected:
    EditorPresetsTest()
    {
        useSettingsIn (processor.settings, temp.folder);
        editor = std::make_unique<editor_testing::OpenEditor> (processor);
        // The first paint installs the style label's callback, as it does in a host.
        ed().createComponentSnapshot (ed().getLocalBounds());
    }

    ~EditorPresetsTest() override
    {
        editor.reset();
        // The post-load timer must not fire into a deleted processor.
        processor.stopTimer();
    }

    SolvarAudioProcessorEditor& ed() { return **editor; }

    juce::File factoryFolder() const { return temp.folder.getChildFile ("Factory"); }
    juce::File userFolder() const { return temp.folder.getChildFile ("User"); }

    float get (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    TempFolder temp { "solvar_editor_presets" };
    SolvarAudioProcessor processor;
    std::unique_ptr<editor_testing::OpenEditor> editor;
};
} // namespace editor_preset_testing
