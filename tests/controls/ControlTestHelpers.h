/*
 * Gives control tests simulated mouse input, gesture counting, a knob wired to a parameter, and
 * painting at a chosen scale. A test can build a BoundKnob on a processor, send clicks to its
 * knob, then check the outcome with parameterValue or a GestureCounter. The processor must outlive
 * both objects, since they stay attached to its parameters until destroyed.
 */
#pragma once

#include "controls/Controls.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <map>

namespace control_tests
{
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, int clicks = 1,
                                    bool dragged = false, juce::Point<float> position = { 10.0f, 10.0f })
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // Current and mouse-down position and time are the same, so the event reports no distance and
    // no duration; dragged only sets the flag that mouseWasDraggedSinceMouseDown returns.
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &target, &target, now, position, now, clicks, dragged);
}

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
inline const juce::ModifierKeys shiftRight { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys shiftAltLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier
                                               | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// A press and release as the framework delivers them.
inline void click (juce::Component& c, juce::ModifierKeys mods, int clicks = 1, bool dragged = false)
{
    // The handlers are called directly and share one event, so clicks = 2 sets the count but
    // doesn't call mouseDoubleClick.
    const auto e = mouseEvent (c, mods, clicks, dragged);
    c.mouseDown (e);
    c.mouseUp (e);
}

// Counts gesture begins and ends of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override {}
    // A finished gesture raises both counters by one; more begins than ends means a gesture is
    // still open.
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};

// A knob set up the way the editor sets up its value knobs.
struct BoundKnob
{
    BoundKnob (std::unique_ptr<TextEntrySlider> k, SolvarAudioProcessor& processor, const char* id,
               const juce::String& suffix, double reset)
        : knob (std::move (k))
    {
        parent.setBounds (0, 0, 1085, 668);
        knob->setLookAndFeel (&look);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setPopupDisplayEnabled (true, true, &parent, 2000);
        knob->setMouseDragSensitivity (450);
        // The attachment sets the slider's range and text functions and enables a double-click
        // value, so the double-click setting below has to come after it or it would be
        // overwritten.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, id, *knob);
        knob->setTextValueSuffix (suffix);
        knob->setDoubleClickReturnValue (false, reset, juce::ModifierKeys::altModifier);
        knob->setResetValue (reset);
        parent.addAndMakeVisible (*knob);
        knob->setBounds (100, 100, 60, 60);
    }

    ~BoundKnob()
    {
        // The attachment goes while its slider still exists, and the slider lets go of look before
        // look is destroyed. Members die in reverse order, so declaring look and parent first
        // makes them outlive the knob.
        attachment.reset();
        knob->setLookAndFeel (nullptr);
    }

    LookAndFeelBigKnob look;
    juce::Component parent;
    std::unique_ptr<TextEntrySlider> knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

inline float parameterValue (SolvarAudioProcessor& p, const char* id)
{
    // The value is in the parameter's own range, not 0 to 1. The id must exist, because an unknown
    // one yields a null pointer here.
    return p.apvts.getRawParameterValue (id)->load();
}

inline juce::Label* textBoxOf (juce::Component& c)
{
    // Only direct children are searched and the first label wins; the result is null when there is
    // none.
    for (auto* child : c.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Paints with a given physical pixel scale.
inline juce::Image paintAtScale (float scale, int width, int height,
                                 const std::function<void (juce::Graphics&)>& painter)
{
    // The size rounds to whole pixels, 33 at scale 1.25 giving 41, while the painter keeps drawing
    // in unscaled units.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                       juce::roundToInt ((float) height * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    painter (g);
    return image;
}
} // namespace control_tests
