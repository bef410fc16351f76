#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

class SolvarAudioProcessorEditor;
class TextEntrySlider;

namespace preset_file
{
struct LoadResult;
}

// Every rule by which the editor reacts: to its sliders and buttons, its
// display timer, its labels' callbacks, presets, styles, the about box, its
// menus and the A/B slots. The editor's members are its framework overrides,
// its construction and its layout; each of them that reacts to something
// hands over to a function here, which works on the editor's public members,
// so each rule can be run and tested on its own.
namespace editor_behaviour
{
// Alpha of a control that its mode has made meaningless.
constexpr float dimmedAlpha = 0.68f;

// envMix above this leaves only the second envelope: no modifier applies.
// Knob values are compared as the parameters' floats, so a parameter at
// exactly the limit counts as at the limit.
constexpr float envMixModifierLimit = 0.999f;

// Link amounts above this leave nothing for the bias knob to weigh.
constexpr float biasKnobLinkLimit = 0.995f;

// "Peak Level" at its minimum means the band's peak detector is off.
constexpr float peakDetectorOffDb = -12.0f;

// Display-only sliders must never see a NaN or an infinity.
inline double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// The loud and quiet modifier LED levels of one envelope (attack or release):
// loud lights above the crossover level, quiet at or below it.
struct ModifierLeds
{
    double loud = 0.0;
    double quiet = 0.0;
};

ModifierLeds modifierLedValues (double gapDb, double crossoverLevel, double loudAmount,
                                double rangeFactor, double rangeFactorLimited, double quietAmount) noexcept;

// Decibel floor of the gain-reduction meter for a zoom switch value.
float meterFloorForZoom (double zoomValue) noexcept;

//==============================================================================
// Control groups.
std::array<juce::Component*, 5> attackModifierKnobs (SolvarAudioProcessorEditor&);
std::array<juce::Component*, 5> releaseModifierKnobs (SolvarAudioProcessorEditor&);
std::array<juce::Slider*, 4> attackModifierLeds (SolvarAudioProcessorEditor&);
std::array<juce::Slider*, 4> releaseModifierLeds (SolvarAudioProcessorEditor&);

// The 58 value knobs that keep A/B reference values, with their parameters.
struct ReferenceKnob
{
    TextEntrySlider* knob;
    const std::atomic<float>* rawValue;
};
std::vector<ReferenceKnob> referenceKnobs (SolvarAudioProcessorEditor&);

void setEnabledAndAlpha (juce::Component&, bool enabled);

// Active: the timer feeds the group's LEDs and its knobs are usable.
// Inactive: the knobs are dimmed and disabled and the LEDs go dark.
void setAttackModifiersActive (SolvarAudioProcessorEditor&, bool active);
void setReleaseModifiersActive (SolvarAudioProcessorEditor&, bool active);

// The transient knobs are off while all three peak detectors are off, and
// with the rest of their modifier group.
void updateTransientKnobs (SolvarAudioProcessorEditor&);

// envMix above the limit switches every modifier off; otherwise a group whose
// switch is on becomes active and one whose switch is off keeps its state.
void applyEnvMixRule (SolvarAudioProcessorEditor&);

void updateBiasKnob (SolvarAudioProcessorEditor&);
void updateMeterFloor (SolvarAudioProcessorEditor&);

// While the band link is on, a change of one band's RMS speed or peak level
// is copied to the other two bands (not while constructing or loading).
void linkBands (SolvarAudioProcessorEditor&, juce::Slider& changed);

// The style name of the active A/B slot becomes "CUSTOM" and the label shows it.
void showCustomStyle (SolvarAudioProcessorEditor&);

//==============================================================================
// The editor's listeners and timer. These also run for loads, styles and host
// automation, because the attachments update their controls with notification.
void sliderValueChanged (SolvarAudioProcessorEditor&, juce::Slider&);
void buttonClicked (SolvarAudioProcessorEditor&, juce::Button&);

// One tick of the 40 Hz display timer: a pending resize, then the LEDs and
// rings from the values the audio thread publishes.
void runDisplayTick (SolvarAudioProcessorEditor&);

// Derives dependent GUI state (labels, enablement, meter floor) from the
// parameters.
void updateGuiState (SolvarAudioProcessorEditor&);

// The knobs' A/B reference values: taken from the parameters, or swapped
// with the other slot's.
void storeReferenceValues (SolvarAudioProcessorEditor&);
void swapReferenceValues (SolvarAudioProcessorEditor&);

//==============================================================================
// The callbacks the editor installs on its controls.
void scEqTypeChanged (SolvarAudioProcessorEditor&, int channel);
void markStyleCustom (SolvarAudioProcessorEditor&);
void presetLabelTextChanged (SolvarAudioProcessorEditor&);
void presetLabelMouseDown (SolvarAudioProcessorEditor&);
void styleLabelTextChanged (SolvarAudioProcessorEditor&);
void showPresetArrows (SolvarAudioProcessorEditor&);
void hidePresetArrows (SolvarAudioProcessorEditor&);

//==============================================================================
// Styles.
void applyStyle (SolvarAudioProcessorEditor&, int styleIndex);

//==============================================================================
// Presets. Menus and dialogs answer asynchronously: their callbacks change
// nothing once the editor is gone.

// Shows a loaded or dropped preset's names and takes its values as the
// knobs' reference values.
void showLoadedPreset (SolvarAudioProcessorEditor&, const preset_file::LoadResult&);
void loadPresetFile (SolvarAudioProcessorEditor&, juce::File file, bool rememberDirectory);
void filesDropped (SolvarAudioProcessorEditor&, const juce::StringArray& files, int x, int y);

// The menu over the factory and user folders; the arrows then step through
// the same files in menu order.
juce::PopupMenu rebuildPresetMenu (SolvarAudioProcessorEditor&);
void showPresetMenu (SolvarAudioProcessorEditor&);

// The preset menu's answer: the browse-list entry with that id is loaded;
// 0 (dismissed) or an id outside the list loads nothing.
void loadPresetMenuItem (SolvarAudioProcessorEditor&, int chosenId);

void showLoadDialog (SolvarAudioProcessorEditor&);
void showSaveDialog (SolvarAudioProcessorEditor&);

//==============================================================================
// The about box and the UI size. The box covers the whole tall window, so the
// editor grows while it is shown and returns to the height the style-editor
// switch asks for when it closes.
void applyUiScale (SolvarAudioProcessorEditor&);
void showAboutBox (SolvarAudioProcessorEditor&);

//==============================================================================
// Menus: each is built by one function and its result applied by another,
// so a result of 0 (dismissed) is handled in one place and tests need no
// open menu.
juce::PopupMenu createScTypeMenu();
juce::PopupMenu createRatioSpeedMenu();
juce::PopupMenu createMemSpeedMenu();

void applyScTypeChoice (SolvarAudioProcessorEditor&, int channel, int menuResult);
void applyRatioSpeedChoice (SolvarAudioProcessorEditor&, int menuResult);
void applyMemSpeedChoice (SolvarAudioProcessorEditor&, int menuResult);

// Shows a menu at the button and applies the result when (and if) it comes,
// as long as the editor still exists.
void showMenuAt (SolvarAudioProcessorEditor&, juce::Button&, juce::PopupMenu menu,
                 std::function<void (SolvarAudioProcessorEditor&, int)> applyResult);

//==============================================================================
// A/B slots.
// Flips the active slot and asks the audio thread to swap the parameters. A
// click while an earlier switch is still waiting for the audio thread undoes
// that switch instead (the parameters were never swapped).
void switchActiveSlot (SolvarAudioProcessorEditor&);

// Copies the current state and names into the inactive slot. A switch still
// waiting for the audio thread is completed first, so what is copied is what
// the editor shows.
void copyToInactiveSlot (SolvarAudioProcessorEditor&);
} // namespace editor_behaviour
