#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// Value knobs: modifier clicks toggle to a reset or A/B reference value, a
// double-click opens a typed-entry box, and subclasses format and parse their
// own value texts.
class TextEntrySlider : public juce::Slider
{
public:
    TextEntrySlider();
    ~TextEntrySlider() override;

    // Sets the reset value and starts the last and both reference values at it.
    void setResetValue (double value);
    void disableTextEntry() noexcept { textEntryEnabled = false; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The typed number itself (see readTypedNumber); any other text, "Off"
    // included, keeps the current value.
    double getValueFromText (const juce::String& text) override;

    // The typed-entry reader every knob shares: blanks trimmed, leading '+'
    // signs dropped, ',' read as the decimal point, then the number the text
    // starts with, an exponent included; what follows it (a unit, in any
    // letter case) plays no part. Nothing when the text starts with no
    // number, or with one a double cannot hold ("nan", "1e999", "1e-999").
    static std::optional<double> readTypedNumber (const juce::String& text);

    // "Off" in any letter case, blanks around it allowed.
    static bool isOffText (const juce::String& text);

    // True from the double-click that opens the box until the box is gone.
    bool isTypingValue() const noexcept { return typingValue; }

    // Opens the typed-entry box as a double-click does (when enabled).
    void openTextEntry();

    // Called when the box's editor has been hidden (typedText null when the
    // entry was cancelled or left unchanged); the value is applied and the
    // box removed asynchronously.
    void textEntryFinished (const juce::String* typedText);

    double resetValue = 0.0;
    double lastValue = 0.0;
    bool textEntryEnabled = true;
    double snapshotValue = 0.0;
    double otherSnapshotValue = 0.0;

protected:
    // Right/Alt-click toggles to the reset value, with Shift to the snapshot
    // value. Returns true when the click was one of these.
    bool handleModifierToggle (const juce::MouseEvent&);
    void toggleTo (double target);

    // The value a typed text gives on this knob: the typed number through
    // the knob's mapping; "Off" the knob's off end, or the current value on a
    // knob without one; the current value for text without a number.
    double valueFromTypedText (const juce::String& text, const std::function<double (double)>& mapping,
                               std::optional<double> offEnd) const;
    double valueFromTypedText (const juce::String& text, std::optional<double> offEnd) const;

    // The typed number as a percentage of the range.
    double valueFromPercentText (const juce::String& text) const;

private:
    void closeTextEntry();
    juce::Label* findTextBox() const;

    bool typingValue = false;
    bool swallowNextMouseUp = false;
    std::optional<juce::String> pendingTypedText;
    juce::Rectangle<int> boundsBeforeTextEntry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextEntrySlider)
};

// Installed by the knob look-and-feel as the box's onEditorHide.
void onSliderTextEntryDone (juce::Slider& slider, juce::Label& box);

class DynamicDecimalSlider : public TextEntrySlider
{
public:
    juce::String getTextFromValue (double value) override;
};

class PercentSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class ReversePercentSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
};

class PercentSliderWithDecibels : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class FastSlowPercentSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class PlusMinusPercentSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class OffAtMaxdBSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class OffAtMaxdBFineSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class OffAtMindBSlider : public TextEntrySlider
{
public:
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class OffAtMinHzSlider : public TextEntrySlider
{
public:
    // "Off" (any letter case) is the off end of the range.
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class OffAtMaxHzSlider : public TextEntrySlider
{
public:
    // "Off" (any letter case) is the off end of the range.
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
};

class RmsPeakBiasSlider : public TextEntrySlider
{
public:
    juce::String getTextFromValue (double value) override;

    // The channel link amount (0 to 1) that the text is based on; the editor
    // keeps it current.
    float linkAmount = 1.0f;
};

class chLinkFilterSlider : public TextEntrySlider
{
public:
    juce::String getTextFromValue (double value) override;
};

// A stepped knob that also advances by one half step per click.
class steppedSliderWithClick : public TextEntrySlider
{
public:
    void mouseUp (const juce::MouseEvent&) override;
};

// Three-way switch: a click cycles 0, 1, 2, 0.
class TriToggleSwitch : public juce::Slider
{
public:
    TriToggleSwitch() = default;
    void mouseUp (const juce::MouseEvent&) override;
};
