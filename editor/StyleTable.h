#pragma once

#include "processor/PluginProcessor.h"

#include <array>

// The fifteen built-in styles: named value sets for the 36 controls that
// shape the compressor's character. Every other control is left alone.
namespace styles
{
constexpr int numStyles = 15;
constexpr int numStyleControls = 36;

struct StyleInfo
{
    const char* name;
    const char* description;
    int menuGroup; // 1 to 4; the menu puts a separator between groups
};

extern const std::array<StyleInfo, numStyles> styleInfos;

struct StyleControl
{
    const char* parameterId;
    std::array<float, numStyles> values; // by style index
};

// In the order they are applied: "rmsPeakLinkParam" first.
extern const std::array<StyleControl, numStyleControls> styleControls;

// The name as the style label and the A/B slots hold it; empty outside 0..14.
juce::String upperCaseName (int styleIndex);

// Sets the 36 controls through their parameters, with host notification.
// Does nothing for an index outside 0 to 14.
void applyStyle (juce::AudioProcessorValueTreeState&, int styleIndex);

// The style label's text-change action: the label's text becomes the active
// slot's style name, then the selected style is applied.
void storeStyleNameAndApply (SolvarAudioProcessor&, const juce::String& labelText, int selectedStyleIndex);
} // namespace styles
