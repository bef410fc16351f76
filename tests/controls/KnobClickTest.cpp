/*
 * Drives knobs with made-up mouse events and checks the parameter behind them, the knob's
 * lastValue, the gestures reported for the parameter and the text box for typed values. A test
 * binds a knob or switch to a parameter of a real processor, puts it in a start state and then
 * clicks. A double click opens the text box, hiding its editor with false commits the text, and
 * pumpMessages lets queued work finish before the result is read.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

using namespace control_tests;
using testing_support::pumpMessages;
using testing_support::setParameterValue;

namespace
{
struct ClickStep
{
    juce::ModifierKeys mods;
    double expectedValue;
    double expectedLastValue;
};

// The steps share one knob and nothing is reset in between, so each expectation depends on the
// clicks before it. The trace names the failing click by its index from 0.
void runClicks (TextEntrySlider& knob, std::initializer_list<ClickStep> steps)
{
    int index = 0;

    for (auto& step : steps)
    {
        SCOPED_TRACE ("click " + juce::String (index++));
        click (knob, step.mods);
        EXPECT_NEAR (knob.getValue(), step.expectedValue, 1.0e-6);
        EXPECT_NEAR (knob.lastValue, step.expectedLastValue, 1.0e-6);
    }
}
} // namespace

TEST (KnobClicks, ResetToggleGoesThereAndBack)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);

    // The first click saves -10 in lastValue and goes to the reset value 0. The second finds the
    // knob already there and returns to lastValue, which it leaves at -10, so the pair can repeat.
    runClicks (*bound.knob, { { right, 0.0, -10.0 },
                              { right, -10.0, -10.0 },
                              { altLeft, 0.0, -10.0 },
                              { altLeft, -10.0, -10.0 } });
    EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -10.0f);
}

TEST (KnobClicks, SnapshotToggleSharesTheLastValue)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    bound.knob->snapshotValue = -20.0;
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);

    // Reset, snapshot, reset: the value from before the first click is gone.
    runClicks (*bound.knob, { { right, 0.0, -10.0 },
                              { shiftRight, -20.0, 0.0 },
                              { right, 0.0, -20.0 },
                              { shiftAltLeft, -20.0, 0.0 } });
}

TEST (KnobClicks, ClickAtTheResetValueReturnsToLastValue)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "attackParam", " ms", 25.0);
    // A knob that already stands at its reset value has nothing to reset, so the click goes to
    // lastValue instead. It is filled by hand because no earlier click has done so.
    bound.knob->lastValue = 100.0;
    setParameterValue (processor.apvts, "attackParam", 25.0f);

    runClicks (*bound.knob, { { right, 100.0, 100.0 } });
}

TEST (KnobClicks, CtrlAndPlainClicksDoNotToggle)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);

    // lastValue has to stay at 0 as well: a click that does not toggle must not overwrite the
    // value a later toggle returns to.
    runClicks (*bound.knob, { { ctrlLeft, -10.0, 0.0 }, { left, -10.0, 0.0 } });
}

TEST (KnobClicks, GesturesBalanceAndNoBubbleLingers)
{
    struct Case { const char* name; juce::ModifierKeys mods; int clicks; bool dragged; };
    const Case cases[] = {
        { "plain", left, 1, false },
        { "right", right, 1, false },
        { "alt", altLeft, 1, false },
        { "shift right", shiftRight, 1, false },
        { "shift alt", shiftAltLeft, 1, false },
        { "alt double", altLeft, 2, false },
        { "double", left, 2, false },
        { "triple", left, 3, false },
        { "drag", left, 1, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SolvarAudioProcessor processor;
        BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
        setParameterValue (processor.apvts, "thresholdParam", -10.0f);
        // Created after the start value is set, so that call is not counted. Each case has its own
        // processor and counter, which keeps the counts apart.
        GestureCounter gestures (*processor.apvts.getParameter ("thresholdParam"));

        const auto e = mouseEvent (*bound.knob, c.mods, c.clicks, c.dragged);
        bound.knob->mouseDown (e);
        // The bubble has to appear on the press. Otherwise its absence at the end could mean that
        // it never came, not that it was taken away.
        EXPECT_NE (bound.knob->getCurrentPopupDisplay(), nullptr);
        bound.knob->mouseUp (e);

        // The plain double click leaves the text box open. It is closed here, with its text
        // discarded, before the gestures and the bubble are judged.
        if (bound.knob->isTypingValue())
            bound.knob->hideTextBox (true);

        pumpMessages (30);
        EXPECT_EQ (gestures.begins, gestures.ends);
        // Zero begins and zero ends would also balance, so at least one gesture is demanded.
        EXPECT_GE (gestures.begins, 1);
        EXPECT_EQ (bound.knob->getCurrentPopupDisplay(), nullptr);
    }
}

TEST (KnobClicks, DoubleClickOpensTheBoxOnlyWithoutToggleModifiers)
{
    struct Case { const char* name; juce::ModifierKeys mods; int clicks; bool entryEnabled; bool opens; };
    // The box needs a click count of exactly two, the plain left button and typed entry enabled.
    // Each of the rows that must not open it breaks one of these conditions.
    const Case cases[] = {
        { "double", left, 2, true, true },
        { "alt double", altLeft, 2, true, false },
        { "right double", right, 2, true, false },
        { "triple", left, 3, true, false },
        { "single", left, 1, true, false },
        { "disabled entry", left, 2, false, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SolvarAudioProcessor processor;
        BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);

        if (! c.entryEnabled)
            bound.knob->disableTextEntry();

        click (*bound.knob, c.mods, c.clicks);
        EXPECT_EQ (bound.knob->isTypingValue(), c.opens);
        EXPECT_EQ (textBoxOf (*bound.knob) != nullptr, c.opens);
    }
}

TEST (KnobClicks, SteppedKnobAdvancesByHalfSteps)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<steppedSliderWithClick>(), processor, "sc_peak_choiceParam", "", 0.0);
    GestureCounter gestures (*processor.apvts.getParameter ("sc_peak_choiceParam"));

    struct Step { float start; bool dragged; float expected; };
    // A click adds 0.5, and at the top value 8 it wraps to 0. A press that turned into a drag adds
    // nothing, so 3 stays 3.
    const Step steps[] = { { 7.5f, false, 8.0f }, { 8.0f, false, 0.0f }, { 3.0f, false, 3.5f }, { 3.0f, true, 3.0f } };

    for (auto& s : steps)
    {
        SCOPED_TRACE (s.start);
        setParameterValue (processor.apvts, "sc_peak_choiceParam", s.start);
        click (*bound.knob, left, 1, s.dragged);
        pumpMessages (20);
        EXPECT_FLOAT_EQ (parameterValue (processor, "sc_peak_choiceParam"), s.expected);
    }

    setParameterValue (processor.apvts, "sc_peak_choiceParam", 3.0f);
    click (*bound.knob, right);
    EXPECT_FLOAT_EQ (parameterValue (processor, "sc_peak_choiceParam"), 0.0f);
    EXPECT_EQ (gestures.begins, gestures.ends);
}

TEST (KnobClicks, TriToggleCycles)
{
    SolvarAudioProcessor processor;
    TriToggleSwitch tri;
    tri.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "meterModeParam", tri);
    GestureCounter gestures (*processor.apvts.getParameter ("meterModeParam"));
    setParameterValue (processor.apvts, "meterModeParam", 0.0f);

    // Each click goes on from the value the previous one left, wrapping from 2 to 0. The loop ends
    // at 1, which the dragged click below must leave alone.
    for (float expected : { 1.0f, 2.0f, 0.0f, 1.0f })
    {
        click (tri, left);
        pumpMessages (20);
        EXPECT_FLOAT_EQ (parameterValue (processor, "meterModeParam"), expected);
    }

    click (tri, left, 1, true);
    pumpMessages (20);
    EXPECT_FLOAT_EQ (parameterValue (processor, "meterModeParam"), 1.0f);
    EXPECT_EQ (gestures.begins, gestures.ends);
}

//==============================================================================
namespace
{
// Opens the box by a double click, as a user would. The result is null if no box or no editor came
// up. The editor belongs to the label, so the pointer must not be used once the editor is hidden.
juce::TextEditor* openBox (TextEntrySlider& knob)
{
    click (knob, left, 2);
    auto* box = textBoxOf (knob);
    return box != nullptr ? box->getCurrentTextEditor() : nullptr;
}
} // namespace

TEST (KnobTypedEntry, BoxPlacementAndBoundsRestore)
{
    struct Case { int y; juce::Rectangle<int> open; };
    // Opening widens the knob from 60 to 100 about its centre, so x moves from 100 to 80, and adds
    // the 22-pixel box to the height: 60 + 22 = 82. With y greater than 444 the box goes on top
    // and the knob's area starts 22 higher, so 445 becomes 423. At 444 the box still goes below
    // and y stays.
    const Case cases[] = { { 445, { 80, 423, 100, 82 } }, { 444, { 80, 444, 100, 82 } }, { 100, { 80, 100, 100, 82 } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.y);
        SolvarAudioProcessor processor;
        BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
        bound.knob->setBounds (100, c.y, 60, 60);

        auto* editor = openBox (*bound.knob);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (bound.knob->getBounds(), c.open);
        EXPECT_EQ (bound.knob->getTextBoxPosition(), c.y > 444 ? juce::Slider::TextBoxAbove : juce::Slider::TextBoxBelow);
        EXPECT_EQ (bound.knob->getTextBoxWidth(), 100);
        EXPECT_EQ (bound.knob->getTextBoxHeight(), 22);
        EXPECT_EQ (editor->getText(), bound.knob->getTextFromValue (bound.knob->getValue()));

        editor->setText ("-12", false);
        textBoxOf (*bound.knob)->hideEditor (false);
        pumpMessages (30);

        EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -12.0f);
        EXPECT_EQ (bound.knob->getBounds(), juce::Rectangle<int> (100, c.y, 60, 60));
        EXPECT_EQ (textBoxOf (*bound.knob), nullptr);
        EXPECT_FALSE (bound.knob->isTypingValue());
    }
}

TEST (KnobTypedEntry, ClosingWithUnchangedTextChangesNothing)
{
    struct Case { const char* name; std::function<std::unique_ptr<TextEntrySlider>()> factory;
                  const char* id; const char* suffix; float value; };
    // The shown text can hold less than the value: 1234.56 reads 1235 Hz, and the off ends read as
    // a word. Opening and closing the box without an edit must not write such a text back over the
    // exact value.
    const Case cases[] = {
        { "lowpass off", [] { return std::make_unique<OffAtMaxHzSlider>(); }, "sc_lp_freqParam", " Hz", 22050.0f },
        { "highpass off", [] { return std::make_unique<OffAtMinHzSlider>(); }, "sc_hp_freqParam", " Hz", 5.0f },
        { "rms speed", [] { return std::make_unique<DynamicDecimalSlider>(); }, "det_avg_lowParam", " Hz", 1234.56f },
        { "percent", [] { return std::make_unique<PercentSlider>(); }, "nonlinParam", "", 0.0123f },
        { "gr limit", [] { return std::make_unique<OffAtMaxdBSlider>(); }, "grLimitParam", "", 30.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SolvarAudioProcessor processor;
        BoundKnob bound (c.factory(), processor, c.id, c.suffix, 0.0);
        setParameterValue (processor.apvts, c.id, c.value);
        // Read back instead of taken from the table, because the trip through the normalised float
        // can change the value slightly while the comparison below is exact.
        const auto before = parameterValue (processor, c.id);

        ASSERT_NE (openBox (*bound.knob), nullptr);
        textBoxOf (*bound.knob)->hideEditor (false);
        pumpMessages (30);
        EXPECT_EQ (parameterValue (processor, c.id), before);
        EXPECT_EQ (textBoxOf (*bound.knob), nullptr);
    }
}

TEST (KnobTypedEntry, EscapeDiscardsTypedText)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);

    auto* editor = openBox (*bound.knob);
    ASSERT_NE (editor, nullptr);
    editor->setText ("-30", false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);

    EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -10.0f);
    EXPECT_EQ (textBoxOf (*bound.knob), nullptr);
}

TEST (KnobTypedEntry, BadTextKeepsTheValue)
{
    // The threshold knob has no off end, so Off means as little to it as abc, and 1e999 is too
    // large for a double. The text goes through the real editor here, while the KnobText tests
    // call getValueFromText directly.
    for (auto* typed : { "nan", "inf", "-inf", "", "abc", "1e999", "Off" })
    {
        SCOPED_TRACE (typed);
        SolvarAudioProcessor processor;
        BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
        setParameterValue (processor.apvts, "thresholdParam", -10.0f);

        auto* editor = openBox (*bound.knob);
        ASSERT_NE (editor, nullptr);
        editor->setText (typed, false);
        textBoxOf (*bound.knob)->hideEditor (false);
        pumpMessages (30);
        EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -10.0f);
    }
}

TEST (KnobTypedEntry, WheelWhileTypingIsIgnored)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);

    ASSERT_NE (openBox (*bound.knob), nullptr);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    const auto e = mouseEvent (*bound.knob, juce::ModifierKeys());
    bound.knob->mouseWheelMove (e, wheel);
    // Both the knob and its label receive the wheel, since the pointer can be over either while
    // the box is open.
    textBoxOf (*bound.knob)->mouseWheelMove (e, wheel);
    pumpMessages (30);

    EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -10.0f);
    ASSERT_NE (textBoxOf (*bound.knob), nullptr);
    EXPECT_TRUE (textBoxOf (*bound.knob)->isBeingEdited());
}

TEST (KnobTypedEntry, ClickOnTheKnobWhileTypingConfirms)
{
    SolvarAudioProcessor processor;
    BoundKnob bound (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);
    setParameterValue (processor.apvts, "thresholdParam", -10.0f);
    GestureCounter gestures (*processor.apvts.getParameter ("thresholdParam"));

    auto* editor = openBox (*bound.knob);
    ASSERT_NE (editor, nullptr);
    editor->setText ("-20", false);
    // The click lands on the knob, not in the box. It must commit -20 and close the box without
    // leaving a gesture open or a bubble behind.
    click (*bound.knob, left);
    pumpMessages (30);

    EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -20.0f);
    EXPECT_EQ (textBoxOf (*bound.knob), nullptr);
    EXPECT_EQ (gestures.begins, gestures.ends);
    EXPECT_EQ (bound.knob->getCurrentPopupDisplay(), nullptr);
}

TEST (KnobTypedEntry, KnobDeletedWhileTheBoxClosesIsSafe)
{
    SolvarAudioProcessor processor;
    auto bound = std::make_unique<BoundKnob> (std::make_unique<TextEntrySlider>(), processor, "thresholdParam", " dB", 0.0);

    auto* editor = openBox (*bound->knob);
    ASSERT_NE (editor, nullptr);
    editor->setText ("-5", false);
    textBoxOf (*bound->knob)->hideEditor (false);
    // The knob goes while work queued by the closing editor may still be waiting. Running the
    // messages afterwards gives such work its chance to reach the deleted knob, which it must not
    // do.
    bound.reset();
    pumpMessages (30);
    SUCCEED();
}

TEST (KnobTypedEntry, PlainLookStillClosesTheBox)
{
    SolvarAudioProcessor processor;
    // A stock look sets no closing hook on the label, so the knob has to notice the end of typing
    // on its own.
    juce::LookAndFeel_V4 plainLook;
    TextEntrySlider knob;
    knob.setLookAndFeel (&plainLook);
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    {
        juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "thresholdParam", knob);
        knob.setBounds (0, 0, 60, 60);

        click (knob, left, 2);
        auto* box = textBoxOf (knob);
        ASSERT_NE (box, nullptr);
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText ("-7", false);
        box->hideEditor (false);
        pumpMessages (30);

        EXPECT_FLOAT_EQ (parameterValue (processor, "thresholdParam"), -7.0f);
        EXPECT_EQ (textBoxOf (knob), nullptr);
        EXPECT_FALSE (knob.isTypingValue());
    }
    // Detaches the look while both it and the knob still exist, as JUCE expects before a look is
    // destroyed.
    knob.setLookAndFeel (nullptr);
}
