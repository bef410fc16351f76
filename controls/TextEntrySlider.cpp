/*
 * Implements knobs that accept typed values, plus the text formats and click behaviour of their
 * variants. A double click makes openTextEntry enlarge the knob and show a box; when its editor
 * closes, onSliderTextEntryDone passes the text to textEntryFinished, which posts closeTextEntry
 * to restore the knob and apply the value. The typingValue flag guards this cycle. Variants
 * override getTextFromValue and getValueFromText, most parsing through valueFromTypedText, which
 * falls back to the current value on unusable input.
 */
#include "controls/TextEntrySlider.h"
#include "controls/SliderLabelCompSolvar.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace
{
// Slack for comparing with a range end or zero, so that a value a rounding error away still counts
// as being there.
constexpr float valueEpsilon = 0.000001f;

juce::String percentText (double value, double minimum, double maximum)
{
    // The share of the range, not of the value: in a range of -1 to 1, 0.5 prints as 75.0.
    return juce::String (100.0 * (value - minimum) / (maximum - minimum), 1);
}
} // namespace

//==============================================================================
TextEntrySlider::TextEntrySlider() = default;
TextEntrySlider::~TextEntrySlider() = default;

void TextEntrySlider::setResetValue (double value)
{
    // The toggle memory starts at the same value, so a first toggle made while already at the
    // reset value moves nothing.
    resetValue = value;
    lastValue = value;
    snapshotValue = value;
    otherSnapshotValue = value;
}

void TextEntrySlider::mouseDown (const juce::MouseEvent& e)
{
    if (typingValue)
    {
        // A click on the knob while typing confirms the entry; it starts no drag.
        swallowNextMouseUp = true;
        // Passing false keeps the typed text instead of discarding it. The base never sees this
        // mouse-down, so the matching mouse-up must be withheld as well.
        hideTextBox (false);
        return;
    }

    swallowNextMouseUp = false;
    juce::Slider::mouseDown (e);
}

void TextEntrySlider::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so just one mouse-up is dropped.
    if (std::exchange (swallowNextMouseUp, false))
        return;

    if (handleModifierToggle (e))
        return;

    // The base ends the drag gesture and the value bubble of the mouse-down.
    juce::Slider::mouseUp (e);

    // Runs after the base has finished the gesture, because opening the entry changes the knob's
    // bounds. A third click counts as 3 and does not ask again.
    if (e.getNumberOfClicks() == 2 && textEntryEnabled)
        openTextEntry();
}

void TextEntrySlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Keeps the value from moving under an entry that is still open.
    if (typingValue)
        return;

    juce::Slider::mouseWheelMove (e, wheel);
}

bool TextEntrySlider::handleModifierToggle (const juce::MouseEvent& e)
{
    const auto m = e.mods;
    // In a mouse-up event the button flags describe what was held just before the release, so this
    // does recognise a right click.
    const bool rightOrAlt = m.isRightButtonDown() || m.isAltDown();

    if (! rightOrAlt)
        return false;

    // Ends the base's drag gesture before the value jumps. Callers that get true must not call the
    // base again.
    juce::Slider::mouseUp (e);
    toggleTo (m.isShiftDown() ? snapshotValue : resetValue);
    return true;
}

void TextEntrySlider::toggleTo (double target)
{
    const auto v = getValue();

    // With target 0 and the knob at 3, the first call stores 3 and goes to 0, and the next finds
    // the knob at the target and returns to 3. The reset and snapshot toggles share this one
    // remembered value.
    if (std::abs (v - target) > 0.001)
    {
        lastValue = v;
        setValue (target, juce::sendNotificationSync);
    }
    else
    {
        setValue (lastValue, juce::sendNotificationSync);
    }
}

void TextEntrySlider::openTextEntry()
{
    if (! textEntryEnabled || typingValue)
        return;

    if (auto* popup = getCurrentPopupDisplay())
        popup->setVisible (false);

    // closeTextEntry puts these bounds back, so they must be taken before the knob grows.
    boundsBeforeTextEntry = getBounds();
    const auto b = boundsBeforeTextEntry;
    auto position = juce::Slider::TextBoxBelow;

    // A knob low in its parent gets the box above it. Bounds (100, 500, 60, 60) become (80, 478,
    // 100, 82): the extra 22 pixels go on top and the knob stays where it was.
    if (b.getY() > 444)
    {
        setBounds (b.getX() - 20, b.getY() - 22, b.getWidth() + 40, b.getHeight() + 22);
        position = juce::Slider::TextBoxAbove;
    }
    else
    {
        setBounds (b.getX() - 20, b.getY(), b.getWidth() + 40, b.getHeight() + 22);
    }

    typingValue = true;
    setTextBoxStyle (position, false, 100, 22);

    // The look creates the label when the text box style is set, so the search has to come after
    // that.
    if (auto* box = findTextBox())
    {
        // A look that makes a plain label leaves the parsing to the framework;
        // the box must still go away when its editor closes.
        if (box->onEditorHide == nullptr)
            box->onEditorHide = [this, box] { onSliderTextEntryDone (*this, *box); };

        showTextBox();
    }
    else
    {
        // Without a label no editor would ever close, and the knob would stay enlarged and refuse
        // drags; the entry is undone at once.
        closeTextEntry();
    }
}

void TextEntrySlider::textEntryFinished (const juce::String* typedText)
{
    // A null text means there is nothing to apply, and the box is still removed. Reports that
    // arrive when no entry is open are ignored.
    if (! typingValue)
        return;

    pendingTypedText.reset();

    if (typedText != nullptr)
        pendingTypedText = *typedText;

    // The box is in the middle of its own callback: it must not be deleted
    // here, and its text must not change under it (the framework would read
    // it back as an edit), so the value is applied and the box removed later.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<TextEntrySlider> (this)]
                                     {
                                         // The knob may be deleted before the message arrives; the
                                         // safe pointer is then null.
                                         if (safeThis != nullptr)
                                             safeThis->closeTextEntry();
                                     });
}

void TextEntrySlider::closeTextEntry()
{
    if (! typingValue)
        return;

    // Cleared first, so that a report from the editor while the box is being removed finds no open
    // entry, and a second posted close does nothing.
    typingValue = false;
    setBounds (boundsBeforeTextEntry);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // Taking the text out of the member makes sure it is applied once. The virtual
    // getValueFromText then reads it in the variant's own units, after the knob has its normal
    // size back.
    if (auto typed = std::exchange (pendingTypedText, std::nullopt))
    {
        const auto value = getValueFromText (*typed);

        if (std::isfinite (value))
            setValue (value, juce::sendNotificationSync);
    }
}

juce::Label* TextEntrySlider::findTextBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

double TextEntrySlider::getValueFromText (const juce::String& text)
{
    return valueFromTypedText (text, std::nullopt);
}

std::optional<double> TextEntrySlider::readTypedNumber (const juce::String& text)
{
    auto t = text.trim();

    // std::from_chars accepts no leading plus sign, so it is removed here: "+ 1,5 dB" ends up as
    // 1.5.
    while (t.startsWithChar ('+'))
        t = t.substring (1).trimStart();

    const auto chars = t.replaceCharacter (',', '.').toStdString();
    size_t end = 0;
    const auto digitsFrom = [&chars] (size_t i)
    {
        while (i < chars.size() && chars[i] >= '0' && chars[i] <= '9')
            ++i;

        return i;
    };

    if (end < chars.size() && chars[end] == '-')
        ++end;

    const auto integerEnd = digitsFrom (end);
    auto mantissaEnd = integerEnd;

    if (mantissaEnd < chars.size() && chars[mantissaEnd] == '.')
        mantissaEnd = digitsFrom (mantissaEnd + 1);

    // Counts digits without the sign and the point: "-.5" has one and is accepted, "-." has none
    // and is refused.
    const auto mantissaDigits = (integerEnd - end) + (mantissaEnd > integerEnd ? mantissaEnd - integerEnd - 1 : 0);

    if (mantissaDigits == 0)
        return std::nullopt;

    // Whatever follows the number is left out, so "12 dB" reads as 12 without any list of units.
    end = mantissaEnd;

    // An exponent counts only with digits: "2e" is 2, "1e999" is too big.
    if (end < chars.size() && (chars[end] == 'e' || chars[end] == 'E'))
    {
        auto exponentStart = end + 1;

        if (exponentStart < chars.size() && (chars[exponentStart] == '+' || chars[exponentStart] == '-'))
            ++exponentStart;

        if (const auto exponentEnd = digitsFrom (exponentStart); exponentEnd > exponentStart)
            end = exponentEnd;
    }

    // Read by the standard library: the framework's reader wraps exponents
    // past the range of an int round to small ones ("1e4294967297" is 10).
    // A number too big or too small for a double is refused.
    double number = 0.0;
    const auto* first = chars.data();
    const auto* last = first + end;
    const auto [stop, error] = std::from_chars (first, last, number, std::chars_format::general);

    // The whole scanned stretch must have been consumed, so a partial read is not taken for the
    // number.
    if (error != std::errc() || stop != last || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

bool TextEntrySlider::isOffText (const juce::String& text)
{
    return text.trim().equalsIgnoreCase ("Off");
}

double TextEntrySlider::valueFromTypedText (const juce::String& text, const std::function<double (double)>& mapping,
                                            std::optional<double> offEnd) const
{
    // "Off" is tested before any number is read. A variant without an off end passes none, and the
    // word then leaves the value as it is.
    if (isOffText (text))
        return offEnd.value_or (getValue());

    const auto number = readTypedNumber (text);

    if (! number.has_value())
        return getValue();

    // The mapping turns the typed unit into a slider value and receives finite numbers; its result
    // is checked again because it may overflow.
    const auto value = mapping (*number);
    return std::isfinite (value) ? value : getValue();
}

double TextEntrySlider::valueFromTypedText (const juce::String& text, std::optional<double> offEnd) const
{
    return valueFromTypedText (text, [] (double x) { return x; }, offEnd);
}

double TextEntrySlider::valueFromPercentText (const juce::String& text) const
{
    const auto minimum = getMinimum(), maximum = getMaximum();
    // The inverse of percentText: in a range of -1 to 1, typing 75 gives 0.5.
    return valueFromTypedText (text, [=] (double x) { return minimum + (maximum - minimum) * x / 100.0; }, std::nullopt);
}

void onSliderTextEntryDone (juce::Slider& slider, juce::Label& box)
{
    auto* knob = dynamic_cast<TextEntrySlider*> (&slider);

    if (knob == nullptr)
        return;

    // Stays empty for a plain label, a cancelled entry or unchanged text; the knob then just
    // closes its box. The pointer passed below is valid during the call, and textEntryFinished
    // copies the text.
    std::optional<juce::String> typed;

    if (auto* solvarBox = dynamic_cast<SliderLabelCompSolvar*> (&box))
        typed = solvarBox->takeTypedText();

    knob->textEntryFinished (typed.has_value() ? &*typed : nullptr);
}

//==============================================================================
juce::String DynamicDecimalSlider::getTextFromValue (double v)
{
    // The decimals go by the value as it prints: the skewed range stores 10
    // as 9.999999, which at three decimals would read "10.000" beside
    // "10.50" -- so it takes the two decimals of the 10s.
    const auto printsBelow = [v] (double limit, int decimals)
    {
        // Rounds as the text will, then compares: 99.996 becomes 100.00 at two decimals, so it
        // moves on to one decimal and prints "100.0".
        const auto scale = std::pow (10.0, decimals);
        return std::round (v * scale) / scale < limit;
    };

    juce::String text;

    if (printsBelow (10.0, 3))
        text = juce::String (v, 3);
    else if (printsBelow (100.0, 2))
        text = juce::String (v, 2);
    else if (printsBelow (1000.0, 1))
        text = juce::String (v, 1);
    else
        text = juce::String (std::round (v), 0);

    return text + getTextValueSuffix();
}

//==============================================================================
double PercentSlider::getValueFromText (const juce::String& text)
{
    return valueFromPercentText (text);
}

juce::String PercentSlider::getTextFromValue (double v)
{
    return percentText (v, getMinimum(), getMaximum()) + " %";
}

double ReversePercentSlider::getValueFromText (const juce::String& text)
{
    return valueFromPercentText (text);
}

juce::String ReversePercentSlider::getTextFromValue (double v)
{
    return percentText (v, getMinimum(), getMaximum()) + " %";
}

double ReversePercentSlider::proportionOfLengthToValue (double proportion)
{
    // Flips the travel but not the value or its text. This and valueToProportionOfLength must stay
    // inverses: in a linear range of 0 to 1, proportion 0.25 is value 0.75 and the other way
    // round.
    return juce::Slider::proportionOfLengthToValue (1.0 - proportion);
}

double ReversePercentSlider::valueToProportionOfLength (double value)
{
    return 1.0 - juce::Slider::valueToProportionOfLength (value);
}

double PercentSliderWithDecibels::getValueFromText (const juce::String& text)
{
    return valueFromPercentText (text);
}

juce::String PercentSliderWithDecibels::getTextFromValue (double v)
{
    const auto pct = percentText (v, getMinimum(), getMaximum());

    // An open entry box has a height, and its text must be a single percentage; with the box
    // closed the height is 0 and the decibel line is added.
    if (getTextBoxHeight() >= 1)
        return pct + " %";

    const auto levelOf = [] (double gain)
    {
        // Silence has no logarithm, so it gets -100 dB, which levelText prints as "Off".
        return gain > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gain)) : -100.0;
    };

    const auto levelText = [] (double level, double offset)
    {
        return level < -60.0 ? juce::String ("Off") : juce::String (level + offset, 1) + " dB";
    };

    // The value runs from -1, all dry, to 1, all wet. At 0 both gains are 0.5 and both levels read
    // -6.0 dB.
    const auto wet = levelOf ((1.0 + v) / 2.0);
    const auto dry = levelOf ((1.0 - v) / 2.0);

    // Dry comes first. The tiny offset lifts a wet level just under 0 dB, so that it prints "0.0"
    // and not "-0.0".
    return pct + " %  \n" + levelText (dry, 0.0) + " /" + levelText (wet, 0.000001);
}

//==============================================================================
double FastSlowPercentSlider::getValueFromText (const juce::String& text)
{
    auto t = text.trim();
    const bool slow = t.startsWithIgnoreCase ("Slow");
    const bool fast = t.startsWithIgnoreCase ("Fast");

    // Both mode words have four letters, so one cut serves either.
    if (slow || fast)
        t = t.substring (4);

    // Typed without a mode word, a negative number is the fast side.
    return valueFromTypedText (t, [slow, fast] (double x)
                               {
                                   // With a mode word the sign is ignored, because the display
                                   // prints a minus on both sides: "Slow -15.00 dB" reads back as
                                   // 0.5 and "Fast -15.00 dB" as -0.5.
                                   if (slow)
                                       return std::abs (x) / 30.0;

                                   return fast ? -std::abs (x) / 30.0 : x / 30.0;
                               },
                               0.0);
}

juce::String FastSlowPercentSlider::getTextFromValue (double v)
{
    // Values within 0.005 of the centre, about 0.15 dB, read as "Off".
    if (v < -0.005f)
        return "Fast " + juce::String (-30.0 * std::abs (v), 2) + " dB";

    if (v > 0.005f)
        return "Slow " + juce::String (-30.0 * std::abs (v), 2) + " dB";

    return "Off";
}

//==============================================================================
double PlusMinusPercentSlider::getValueFromText (const juce::String& text)
{
    const auto minimum = getMinimum(), maximum = getMaximum();

    return valueFromTypedText (text, [=] (double x)
                               {
                                   // Each side is a share of its own range end: from -2 to 2,
                                   // typing -50 gives -1.
                                   return x >= 0.0 ? x / 100.0 * maximum : -(std::abs (x) / 100.0 * std::abs (minimum));
                               },
                               std::nullopt);
}

juce::String PlusMinusPercentSlider::getTextFromValue (double v)
{
    const auto p = std::abs (v) * 100.0 / std::abs (getMaximum());
    // The sign needs a value clearly below zero, so a rounding remainder prints "0.00 %" without a
    // minus.
    return (v < -valueEpsilon ? "-" : "") + juce::String (p, 2) + " %";
}

//==============================================================================
double OffAtMaxdBSlider::getValueFromText (const juce::String& text)
{
    // Typing the "Off" that the display shows at the top leads back to the maximum; numbers are
    // taken as they stand.
    return valueFromTypedText (text, getMaximum());
}

juce::String OffAtMaxdBSlider::getTextFromValue (double v)
{
    if (v >= getMaximum() - valueEpsilon)
        return "Off";

    return juce::String (v, 1) + " dB";
}

double OffAtMaxdBFineSlider::getValueFromText (const juce::String& text)
{
    return valueFromTypedText (text, getMaximum());
}

juce::String OffAtMaxdBFineSlider::getTextFromValue (double v)
{
    if (v >= getMaximum() - valueEpsilon)
        return "Off";

    return juce::String (v, 2) + " dB";
}

double OffAtMindBSlider::getValueFromText (const juce::String& text)
{
    // Here "Off" is the lower end, matching the test in getTextFromValue.
    return valueFromTypedText (text, getMinimum());
}

juce::String OffAtMindBSlider::getTextFromValue (double v)
{
    if (v <= getMinimum() + valueEpsilon)
        return "Off";

    return juce::String (v, 2) + " dB";
}

//==============================================================================
double OffAtMinHzSlider::getValueFromText (const juce::String& text)
{
    return valueFromTypedText (text, getMinimum());
}

juce::String OffAtMinHzSlider::getTextFromValue (double v)
{
    if (v <= getMinimum() + valueEpsilon)
        return "Off";

    return juce::String (v, 2) + " Hz";
}

double OffAtMaxHzSlider::getValueFromText (const juce::String& text)
{
    return valueFromTypedText (text, getMaximum());
}

juce::String OffAtMaxHzSlider::getTextFromValue (double v)
{
    if (v >= getMaximum() - valueEpsilon)
        return "Off";

    return juce::String (v, 0) + " Hz";
}

//==============================================================================
juce::String RmsPeakBiasSlider::getTextFromValue (double v)
{
    if (v >= 0.498f && v <= 0.502f)
        return "Off";

    // This share is the least either side shows; the bias lifts one side from it towards 100 %.
    // With 0.2, a value of 0.25 gives RMS 60 % and peak 20 %, and a value of 1 gives RMS 20 % and
    // peak 100 %.
    const float f = linkAmount;
    float rms, peak;

    if (v < 0.498f)
    {
        rms = (float) (((1.0 - 2.0 * v) * (1.0f - f) + f) * 100.0);
        peak = f * 100.0f;
    }
    else
    {
        rms = f * 100.0f;
        peak = (float) (((1.0f - f) * 2.0 * (v - 0.5) + f) * 100.0);
    }

    return "RMS: " + juce::String (rms, 1) + " %  Peak: " + juce::String (peak, 1) + " %";
}

juce::String chLinkFilterSlider::getTextFromValue (double v)
{
    if (v < 0.99f)
        return "Low " + juce::String (v, 2) + " x";

    // Mirrored around 1: both 0.5 and 1.5 show 0.50, as "Low" and "High".
    if (v > 1.01f)
        return "High " + juce::String (2.0 - v, 2) + " x";

    return "Off";
}

//==============================================================================
void steppedSliderWithClick::mouseUp (const juce::MouseEvent& e)
{
    if (handleModifierToggle (e))
        return;

    juce::Slider::mouseUp (e);

    // A drag has already set the value, so only a plain click steps it. Double clicks open no text
    // entry here.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    auto next = getValue() + 0.5;

    // Wraps round: in a range of 0 to 1 the clicks give 0, 0.5, 1 and 0 again.
    if (next > getMaximum())
        next = getMinimum();

    setValue (next, juce::sendNotificationAsync);
    repaint();
}

void TriToggleSwitch::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (e.mouseWasDraggedSinceMouseDown())
        return;

    auto next = getValue() + 1.0;

    // Cycles 0, 1, 2 and back to 0 by fixed numbers, so the range must cover 0 to 2. Modifiers are
    // not checked, so a right click steps as well.
    if (next > 2.0)
        next = 0.0;

    setValue (next, juce::sendNotificationAsync);
    repaint();
}
