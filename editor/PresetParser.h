#pragma once

#include <juce_core/juce_core.h>

#include "processor/XmlGuard.h"

#include <optional>
#include <vector>

// Reading ".solvar" preset files. Preset files come from anywhere, so this
// part trusts nothing in them: it needs only juce_core, so it can be fuzzed
// on its own.
namespace preset_file
{
constexpr const char* treeType = "hv_solvar";
constexpr const char* fileExtension = ".solvar";
constexpr const char* versionString = SOLVAR_VERSION_STRING;

// A preset is a few kilobytes; anything bigger is not one of ours.
constexpr juce::int64 maxFileBytes = xmlguard::maxDocumentFileBytes;

constexpr int maxNestingDepth = xmlguard::maxNestingDepth;

// Names end up in labels and file names.
constexpr int maxNameLength = xmlguard::maxNameLength;

// What the parser needs to know of one parameter.
struct KnownParameter
{
    juce::String id;
    float minimum = 0.0f, maximum = 1.0f;
};

struct ParsedPreset
{
    juce::String presetName;     // "PresetName", empty when missing
    juce::String styleName;      // "StylePresetName" as written, may be empty
    // Parallel to the known parameters: the file's value, finite and clamped
    // to the range, or nothing when the file lacks it or it is not a number.
    std::vector<std::optional<float>> values;
    // Parallel to the known parameters: the file has a child with this id at
    // all (old files lack some parameters; a region import cares).
    std::vector<bool> mentioned;
};

using xmlguard::cleanName;
using xmlguard::textFromBytes;

// Reads at most maxFileBytes of a regular file; nothing for a missing,
// unreadable or larger file, nor for a folder, FIFO, socket or device.
std::optional<juce::String> readFileText (const juce::File& file);

// Parses a preset document. Fails (nothing) for text that is not XML, nests
// too deep or whose root is not the parameter tree (compared ignoring case).
std::optional<ParsedPreset> parsePresetText (const juce::String& text,
                                             const std::vector<KnownParameter>& known);

std::optional<ParsedPreset> parsePresetFile (const juce::File& file,
                                             const std::vector<KnownParameter>& known);
} // namespace preset_file
