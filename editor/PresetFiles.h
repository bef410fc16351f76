#pragma once

#include "editor/PresetParser.h"
#include "processor/PluginProcessor.h"

// Loading, importing and saving preset files on the processor. Everything
// here runs on the message thread; the editor calls it and then refreshes its
// controls (updateGuiState, storeReferenceValues) and labels.
namespace preset_file
{
// The 79 parameters in layout order, with their ranges.
const std::vector<KnownParameter>& knownParameters();

// A folder named by a settings string; an invalid File for a path that is not
// absolute (a hand-edited settings file).
juce::File folderFromSetting (const juce::String& path);

// The active A/B slot's names.
SlotName& activePresetName (SolvarAudioProcessor&);
SlotName& activeStyleName (SolvarAudioProcessor&);

// Stores the file's parent folder as the load dialog's next start.
void rememberPresetFolder (PluginSettings&, const juce::File& file);

//==============================================================================
// Current real values of the known parameters, in layout order.
std::vector<float> currentValues (juce::AudioProcessorValueTreeState&);

// A parameter tree holding exactly one PARAM child per known parameter.
juce::ValueTree buildState (const juce::Identifier& type, const std::vector<float>& values);

struct LoadResult
{
    bool loaded = false;
    juce::String presetName, styleName; // as now stored in the active slot
};

// Whole preset into the active slot: both link switches off, the new state
// from the file's known values (the rest keep their current values), names.
LoadResult applyWholePreset (SolvarAudioProcessor&, const ParsedPreset&);

// Reads, checks and applies a whole preset. A file that fails changes no
// parameter and no name; rememberDirectory (the load dialog) stores the
// file's folder either way.
LoadResult loadPresetFile (SolvarAudioProcessor&, const juce::File&, bool rememberDirectory);

//==============================================================================
// Drop regions in editor coordinates: 0 whole preset, 1 channel controls,
// 2 channel link, 3 detector, 4 envelope modifiers; -1 outside them all.
int findDropRegion (int x, int y) noexcept;

// The parameters a region import copies, in order (regions 1 to 4).
const juce::StringArray& regionParameterIds (int region);

// The one preset-file test of the menu, the arrows, the dialogs and drops:
// ".solvar" in any letter case, on an absolute path.
bool hasPresetExtension (const juce::String& path);

// The dialogs' file pattern. Their wildcards follow the file system's letter
// case, so the usual spellings of the extension are listed.
constexpr const char* dialogFilePattern = "*.solvar;*.SOLVAR;*.Solvar";

// Copies only the region's parameters from the file into the current state;
// names stay. False (nothing changed) for a region outside 1 to 4.
bool applyRegion (SolvarAudioProcessor&, const ParsedPreset&, int region);

enum class DropOutcome
{
    ignored,        // outside every region, no file or another extension
    refused,        // not a preset: the editor refreshes its controls only
    presetLoaded,   // whole preset: names changed
    regionImported  // names unchanged
};

struct DropResult
{
    DropOutcome outcome = DropOutcome::ignored;
    LoadResult load;
    juce::File file;
};

DropResult filesDropped (SolvarAudioProcessor&, const juce::StringArray& files, int x, int y);

//==============================================================================
// The preset label's text without the modified mark, as a legal file name.
juce::String suggestedPresetName (const juce::String& labelText);

// Where the save dialog starts: the user folder with the suggested name.
juce::File suggestedSaveFile (const PluginSettings&, const juce::String& labelText);

// The file as saved: the chosen name with ".solvar" appended, unless it
// already ends in ".solvar" (any letter case). The preset name is then the
// file name without that ending: the whole name the user chose.
juce::File withPresetExtension (const juce::File&);

// The file's XML: the tree with "Version", "PresetName", "StylePresetName".
std::unique_ptr<juce::XmlElement> createPresetXml (const juce::ValueTree& state,
                                                   const juce::String& presetName,
                                                   const juce::String& styleName);

struct SaveResult
{
    bool saved = false;
    juce::File file;
    juce::String presetName;
    // Why a chosen file was not written, in the system's words; empty when
    // it was saved or nothing was chosen.
    juce::String error;
};

// Writes the current state. Only a written file renames the active slot and,
// outside the user folder, becomes the load dialog's next start.
SaveResult savePreset (SolvarAudioProcessor&, const juce::File& chosen);

// The short message a failed save shows.
juce::String failedSaveMessage (const SaveResult&);
} // namespace preset_file
