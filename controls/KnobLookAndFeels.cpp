/*
 * Draws rotary sliders from filmstrips, images whose square frames are stacked downwards, each as
 * high as the strip is wide. A slider's value becomes a proportion from 0 to 1, the proportion a
 * frame index, and that frame is scaled into a target square. The look-and-feels differ in their
 * images, in whether the last frame is fixed or counted from the strip, and in how they place the
 * square and the value bubble. A missing image draws nothing.
 */
#include "controls/KnobLookAndFeels.h"
#include "controls/TextEntrySlider.h"

#include <cmath>

//==============================================================================
namespace filmstrip
{
// Rounds up, so the knob leaves frame 0 as soon as the value leaves its minimum: with lastFrame
// 134, 0.001 gives 0.134 and so frame 1, and 0.5 gives 67. NaN and infinity are caught first
// because converting them to int is undefined. lastFrame must not be negative, or the limits are
// reversed.
int frameIndex (double proportion, int lastFrame) noexcept
{
    if (! std::isfinite (proportion))
        return 0;

    return juce::jlimit (0, lastFrame, (int) std::ceil (proportion * lastFrame));
}

// The division drops an incomplete frame at the bottom. An invalid image has width 0 and counts as
// 0 frames.
int frameCount (const juce::Image& strip) noexcept
{
    return strip.getWidth() > 0 ? strip.getHeight() / strip.getWidth() : 0;
}

// Centres a square of fixed size, whatever the component's size, then moves it one pixel left: a
// 100 by 100 area at the origin gives x 2, y 3. In a component smaller than 94 the square runs
// over the edges.
juce::Rectangle<int> bigKnobArea (int x, int y, int width, int height) noexcept
{
    const auto dx = (float) x + (float) width * 0.5f - 47.0f - 1.0f;
    const auto dy = (float) y + (float) height * 0.5f - 47.0f;
    return { (int) dx, (int) dy, 94, 94 };
}

// The largest square that fits, centred and moved one pixel left like the big knob's. The side is
// twice the truncated half size, so it is even: 41 by 60 at the origin gives r 20.5, side 40, x -1
// and y 9.
juce::Rectangle<int> fittedSquare (int x, int y, int width, int height) noexcept
{
    const auto r = juce::jmin ((float) width * 0.5f, (float) height * 0.5f);
    const auto side = 2 * (int) r;
    const auto dx = (float) x + (float) width * 0.5f - r - 1.0f;
    const auto dy = (float) y + (float) height * 0.5f - r;
    return { (int) dx, (int) dy, side, side };
}

// These three areas hang from the top left corner with fixed sizes, so resizing the slider moves
// nothing and scales nothing.
juce::Rectangle<int> ledArea (int x, int y) noexcept { return { x - 1, y, 32, 32 }; }
juce::Rectangle<int> ringArea (int x, int y) noexcept { return { x - 1, y, 97, 97 }; }
juce::Rectangle<int> emptyRingArea (int x, int y) noexcept { return { x - 1, y, 96, 96 }; }

void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, juce::Rectangle<int> area)
{
    const auto w = strip.getWidth();

    // A frame that does not lie wholly inside the strip is skipped instead of being drawn cut off
    // or stretched. With w 94, frame 134 needs a strip at least 12690 pixels high.
    if (! strip.isValid() || w <= 0 || frame < 0 || (frame + 1) * w > strip.getHeight())
        return;

    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, frame * w, w, w);
}

double proportionOf (juce::Slider& slider)
{
    // An empty range has no proportion and would divide by zero, so it shows the first frame.
    if (slider.getMaximum() <= slider.getMinimum())
        return 0.0;

    // Goes through the slider's own mapping, so a skewed slider turns evenly with the drag
    // position and not with the raw value.
    const auto p = slider.valueToProportionOfLength (slider.getValue());
    return std::isfinite (p) ? juce::jlimit (0.0, 1.0, p) : 0.0;
}
} // namespace filmstrip

//==============================================================================
LookAndFeelBigKnob::LookAndFeelBigKnob()
{
    setKnobColours();
}

LookAndFeelBigKnob::~LookAndFeelBigKnob() = default;

// drawBubbleShape reads the two bubble colours back through findColour, so changing them here
// recolours the value popup.
void LookAndFeelBigKnob::setKnobColours()
{
    setColour (juce::Slider::thumbColourId, juce::Colour (0xFFFF0000));
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (0xFF000000));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (0xFF000000));
}

// Adds 5 pixels on the left only; the right edge stays. A body from 10 to 50 gives a shape from 5
// to 50.
juce::Rectangle<float> LookAndFeelBigKnob::bubbleShape (juce::Rectangle<float> body) noexcept
{
    return { body.getX() - 5.0f, body.getY(), body.getWidth() + 5.0f, body.getHeight() };
}

static void drawBubbleShape (juce::Graphics& g, juce::BubbleComponent& bubble, juce::Rectangle<float> shape)
{
    juce::Path path;
    path.addRoundedRectangle (shape, 5.0f);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);

    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The tip position is ignored, so the bubble is a plain rounded box with no arrow.
void LookAndFeelBigKnob::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                     const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    drawBubbleShape (g, bubble, bubbleShape (body));
}

void LookAndFeelBigKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float, float, float, juce::Slider& slider)
{
    const auto& strip = knobImages.get (g);
    // The last frame is fixed at 134, so the strip must hold 135 frames. With fewer, drawFrame
    // would skip the high values and the knob would vanish there. The slider angles are not used,
    // since the rotation is in the pictures.
    filmstrip::drawFrame (g, strip, filmstrip::frameIndex (filmstrip::proportionOf (slider), 134),
                          filmstrip::bigKnobArea (x, y, width, height));
}

// The slider takes ownership of the returned label and asks for a new one when its look-and-feel
// changes, so settings made on an old box do not carry over.
juce::Label* LookAndFeelBigKnob::createSliderTextBox (juce::Slider& slider)
{
    auto* box = new SliderLabelCompSolvar();

    box->setJustificationType (juce::Justification::centred);
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);

    box->setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    box->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, juce::Colour (0x00FFFFFF));
    box->setColour (juce::TextEditor::textColourId, juce::Colour (0xFF000000));
    box->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFFFFFFFF));
    box->setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00FFFFFF));
    box->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF000000));
    box->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF000000));

    // The cast tests the slider's real type, so for other sliders the flag is false.
    box->setHandsTextToKnob (dynamic_cast<TextEntrySlider*> (&slider) != nullptr);
    // The callback is stored in the box and the slider owns the box, so both captured objects
    // exist for as long as the callback does.
    box->onEditorHide = [&slider, box] { onSliderTextEntryDone (slider, *box); };

    return box;
}

int LookAndFeelBigKnob::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::below;
}

void LookAndFeelBigKnob::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (juce::Colour (0xFF54587A));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.0f);

    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Lines wrap at 400 pixels at most, balanced to similar lengths.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    // The text is centred between 7 and width - 13, not across the full width: a tooltip 120 wide
    // centres it between 7 and 107.
    layout.draw (g, { 7.0f, 2.0f, (float) width - 20.0f, (float) height });
}

//==============================================================================
static void drawFittedKnob (juce::Graphics& g, const juce::Image& strip, int x, int y, int width, int height,
                            juce::Slider& slider)
{
    // Counted from the strip, so a strip with another number of frames works unchanged: 135 frames
    // give 134. A missing image gives -1 and must stop here, before frameIndex gets a negative
    // limit.
    const auto last = filmstrip::frameCount (strip) - 1;

    if (last < 0)
        return;

    filmstrip::drawFrame (g, strip, filmstrip::frameIndex (filmstrip::proportionOf (slider), last),
                          filmstrip::fittedSquare (x, y, width, height));
}

LookAndFeelSmallKnob::LookAndFeelSmallKnob()
{
    setKnobColours();
}

void LookAndFeelSmallKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float, float, float, juce::Slider& slider)
{
    drawFittedKnob (g, knobImages.get (g), x, y, width, height, slider);
}

// Takes 29 pixels off each side and adds 5 above and below: a body of 100 by 20 gives 42 by 30.
// The body must be wider than 58 to leave any width.
juce::Rectangle<float> LookAndFeelPercentDecibelsSlider::bubbleShape (juce::Rectangle<float> body) noexcept
{
    return { body.getX() + 29.0f, body.getY() - 5.0f, body.getWidth() - 58.0f, body.getHeight() + 10.0f };
}

void LookAndFeelPercentDecibelsSlider::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                                   const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    drawBubbleShape (g, bubble, bubbleShape (body));
}

LookAndFeelModKnob::LookAndFeelModKnob()
{
    setKnobColours();
}

// Dims only the moving knob of a disabled slider; the hole behind it is drawn at full opacity.
float LookAndFeelModKnob::knobOpacityFor (const juce::Component& slider) noexcept
{
    return slider.isEnabled() ? 1.0f : 0.68f;
}

void LookAndFeelModKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float, float, float, juce::Slider& slider)
{
    const bool doubleSize = wantsDoubleSizeImages (g);
    const auto area = filmstrip::fittedSquare (x, y, width, height);

    // drawImage applies the context's current opacity, so it is set before each layer, and the
    // hole does not depend on what was painted earlier.
    g.setOpacity (1.0f);

    const auto& hole = holeImages.get (doubleSize);

    // The hole goes first because the knob is painted over it. Both use fittedSquare with the same
    // arguments, so they line up. A missing hole still leaves the knob drawn.
    if (hole.isValid())
        g.drawImage (hole, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, hole.getWidth(), hole.getHeight());

    g.setOpacity (knobOpacityFor (slider));
    drawFittedKnob (g, knobImages.get (doubleSize), x, y, width, height, slider);
    g.setOpacity (1.0f);
}

int LookAndFeelModKnob::getSliderPopupPlacement (juce::Slider&)
{
    // Allowing two sides lets the bubble component choose between them by the space around the
    // slider.
    return juce::BubbleComponent::above | juce::BubbleComponent::below;
}

int LookAndFeelRmsPeakBiasSlider::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above | juce::BubbleComponent::left;
}

LookAndFeelSmallDarkKnob::LookAndFeelSmallDarkKnob()
{
    setKnobColours();
}

void LookAndFeelSmallDarkKnob::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float, float, float, juce::Slider& slider)
{
    // This knob exists only at double size.
    drawFittedKnob (g, knobImages.get (true), x, y, width, height, slider);
}

LookAndFeelLed::LookAndFeelLed()
{
    setKnobColours();
}

void LookAndFeelLed::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                       float, float, float, juce::Slider& slider)
{
    // Expects 101 frames, 0 to 100, so half way shows frame 50.
    filmstrip::drawFrame (g, ledImages.get (g), filmstrip::frameIndex (filmstrip::proportionOf (slider), 100),
                          filmstrip::ledArea (x, y));
}

void LookAndFeelModRingBig::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                              float, float, float, juce::Slider& slider)
{
    // Expects 90 frames: a proportion of 0.25 gives 22.25 and so frame 23. The ring has one image
    // for every display scale, so get() takes no context.
    filmstrip::drawFrame (g, ringImage.get(), filmstrip::frameIndex (filmstrip::proportionOf (slider), 89),
                          filmstrip::ringArea (x, y));
}

void LookAndFeelModRingBigLevel::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                                   float, float, float, juce::Slider& slider)
{
    filmstrip::drawFrame (g, ringImage.get(), filmstrip::frameIndex (filmstrip::proportionOf (slider), 89),
                          filmstrip::ringArea (x, y));
}

// A still picture that ignores the slider's value. The strip is loaded only for its width, which
// sets how much of the empty image is taken from its top left corner; without the strip, the empty
// image's own width serves.
void LookAndFeelModRingBigEmpty::drawRotarySlider (juce::Graphics& g, int x, int y, int, int,
                                                   float, float, float, juce::Slider&)
{
    const auto& strip = stripImage.get();
    const auto& empty = emptyImage.get();

    if (! empty.isValid())
        return;

    // The source square is as wide as the ring strip.
    const auto side = strip.isValid() ? strip.getWidth() : empty.getWidth();
    // One pixel smaller each way than the area of the moving rings.
    const auto area = filmstrip::emptyRingArea (x, y);
    g.drawImage (empty, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, side, side);
}
