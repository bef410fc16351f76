/*
 * Draws buttons from pairs of images: each paint picks a picture from the toggle state, the
 * pressed flag or an LED flag, and picks the normal or double-size file from the graphics context.
 * Most concrete classes only hand file names and a box size to a base class that does the
 * painting. BlinkingButton adds a timer that polls a flag it does not own. MeterOverlaySwitch is a
 * slider used as a three-position click switch.
 */
#include "controls/Toggles.h"

namespace
{
void drawInBox (juce::Graphics& g, const juce::Image& image, int width, int height)
{
    // An image that failed to load leaves the box unpainted. A picture larger than the box is
    // shrunk with its proportions kept, so a 44 x 44 image fills a 22 x 22 box, while a smaller
    // one is never enlarged.
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, width, height, juce::RectanglePlacement::onlyReduceInSize);
}

juce::String fileForSize (const juce::String& normal, bool doubleSize)
{
    return doubleSize ? doubleSizeFileName (normal) : normal;
}
} // namespace

//==============================================================================
ImageToggle::ImageToggle (const char* onImageFile, const char* offImageFile, int width, int height)
    : onFile (onImageFile), offFile (offImageFile),
      onImages (onFile), offImages (offFile),
      boxWidth (width), boxHeight (height)
{
}

void ImageToggle::paintButton (juce::Graphics& g, bool, bool)
{
    // Decided at every paint, because the scale belongs to the context and can change when the
    // window moves to another display.
    const bool doubleSize = wantsDoubleSizeImages (g);
    drawInBox (g, getToggleState() ? onImages.get (doubleSize) : offImages.get (doubleSize), boxWidth, boxHeight);
}

juce::String ImageToggle::getImageFileFor (bool doubleSize) const
{
    // Tests the same toggle state as paintButton, so the two must change together or the reported
    // name no longer matches the picture.
    return fileForSize (getToggleState() ? onFile : offFile, doubleSize);
}

LinkToggle::LinkToggle() : ImageToggle ("link_button_on.png", "link_button_off.png", 22, 22) {}
OnOffToggle::OnOffToggle() : ImageToggle ("bypass_button_sm_on.png", "bypass_button_sm_off.png", 22, 22) {}
// The on state shows the "b" image and the off state the "a" image.
ABswitch::ABswitch() : ImageToggle ("abSwitch_b.png", "abSwitch_a.png", 74, 28) {}
RedToggle::RedToggle() : ImageToggle ("button_solo_on.png", "button_solo_off.png", 36, 36) {}
// The power symbol is dim while bypass is on.
PowerToggle::PowerToggle() : ImageToggle ("power_off.png", "power_on.png", 36, 36) {}
SupportToggle::SupportToggle() : ImageToggle ("support_on.png", "support_off.png", 36, 36) {}
// Both states use one image, so toggling makes no visible difference.
InfoToggle::InfoToggle() : ImageToggle ("info.png", "info.png", 36, 36) {}
EditorToggle::EditorToggle() : ImageToggle ("styleEditorButton_on.png", "styleEditorButton_off.png", 119, 20) {}
WarmToggle::WarmToggle() : ImageToggle ("button_warm_on.png", "button_warm_off.png", 36, 36) {}
SmallToggleOrange::SmallToggleOrange() : ImageToggle ("button_led_orange.png", "button_led_off.png", 27, 30) {}

//==============================================================================
TextToggle::TextToggle() = default;
TextToggle::~TextToggle() = default;

void TextToggle::setOnOffTexts (const juce::String& newOnText, const juce::String& newOffText)
{
    onText = newOnText;
    offText = newOffText;
    // The text fields are public, but assigning them directly does not redraw; going through this
    // setter does.
    repaint();
}

void TextToggle::paintButton (juce::Graphics& g, bool, bool)
{
    g.setFont (juce::Font (16.0f));
    g.setColour (juce::Colours::white);
    // The final false turns the ellipsis off, so a text too wide for the button is cut instead of
    // ending in dots.
    g.drawText (getShownText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
ImageStateButton::ImageStateButton (const char* downImageFile, const char* upImageFile, int width, int height,
                                    juce::Colour backgroundToFill)
    : juce::ImageButton (juce::String()),
      downFile (downImageFile), upFile (upImageFile),
      downImages (downFile), upImages (upFile),
      boxWidth (width), boxHeight (height),
      background (backgroundToFill)
{
}

void ImageStateButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // The default background is transparent and skips the fill. The preset arrows pass an opaque
    // grey, which covers the whole button and not just the image box.
    if (! background.isTransparent())
        g.fillAll (background);

    const bool doubleSize = wantsDoubleSizeImages (g);
    drawInBox (g, shouldDrawButtonAsDown ? downImages.get (doubleSize) : upImages.get (doubleSize),
               boxWidth, boxHeight);
}

juce::String ImageStateButton::getImageFileFor (bool down, bool doubleSize) const
{
    return fileForSize (down ? downFile : upFile, doubleSize);
}

ABcopyButton::ABcopyButton() : ImageStateButton ("abCopyButton_down.png", "abCopyButton.png", 39, 28) {}

ArrowButton::~ArrowButton() = default;

void ArrowButton::mouseExit (const juce::MouseEvent&)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (mouseExitCallback)
        mouseExitCallback();
}

StyleNextButton::StyleNextButton() : ArrowButton ("style_next_down.png", "style_next.png", 29, 18) {}
StylePrevButton::StylePrevButton() : ArrowButton ("style_prev_down.png", "style_prev.png", 29, 18) {}
PresetNextButton::PresetNextButton()
    : ArrowButton ("preset_next_down.png", "preset_next.png", 21, 18, juce::Colour::fromRGB (33, 33, 33)) {}
PresetPrevButton::PresetPrevButton()
    : ArrowButton ("preset_prev_down.png", "preset_prev.png", 21, 18, juce::Colour::fromRGB (33, 33, 33)) {}

//==============================================================================
BlinkingButton::BlinkingButton() : juce::ImageButton (juce::String()) {}

BlinkingButton::~BlinkingButton()
{
    // Ends the ticks before the images and the flag pointer they use go away.
    stopTimer();
}

void BlinkingButton::clicked (const juce::ModifierKeys&)
{
    // Starting a running timer restarts its interval, so the LED stays lit for a full 350 ms after
    // a click. The flag is first looked at on that tick, which gives the click's handler time to
    // set it.
    startTimer (blinkIntervalMs);
    ledOn = true;
}

void BlinkingButton::startBlinking()
{
    startTimer (blinkIntervalMs);
    ledOn = true;
    repaint();
}

void BlinkingButton::timerCallback()
{
    ledOn = ! ledOn;

    // Overrides the flip above, so blinking always ends dark. Lit at 0 ms, the LED is dark at 350
    // and lit at 700; if the flag clears at 800, the tick at 1050 puts it out and stops the timer.
    // Setting the flag again does not restart it: that takes a click or startBlinking. The flag
    // must outlive the blinking, as only the pointer is kept.
    if (watchedFlag == nullptr || ! watchedFlag->load())
    {
        ledOn = false;
        stopTimer();
    }

    repaint();
}

void BlinkingButton::paintButton (juce::Graphics& g, bool, bool)
{
    const bool doubleSize = wantsDoubleSizeImages (g);
    drawInBox (g, ledOn ? onImages.get (doubleSize) : offImages.get (doubleSize), 27, 30);
}

//==============================================================================
bool MeterOverlaySwitch::entryShowsHint (juce::Point<int> p) noexcept
{
    // Rows 225 to 231 never count, and from row 232 down only the side strips do: (10, 240) is
    // accepted, (50, 240) and (10, 228) are not.
    if (p.y < 225)
        return true;

    return p.y >= 232 && (p.x < 20 || p.x > 89);
}

void MeterOverlaySwitch::mouseEnter (const juce::MouseEvent& e)
{
    // Only the entry point is tested. Moving on to another area inside the component changes
    // nothing until the pointer leaves.
    if (entryShowsHint (e.getPosition()))
    {
        setVelocityBasedMode (true);
        repaint();
    }
}

void MeterOverlaySwitch::mouseExit (const juce::MouseEvent&)
{
    setVelocityBasedMode (false);
    repaint();
}

void MeterOverlaySwitch::mouseUp (const juce::MouseEvent& e)
{
    // The slider must finish its own mouse handling first; a release that ends a drag then keeps
    // the dragged value and does not cycle.
    juce::Slider::mouseUp (e);

    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // From 1 this gives 2; from 2 it gives 3, which is past the end and wraps to 0.
    auto next = (float) getValue() + 1.0f;

    if (next > 2.0f)
        next = 0.0f;

    // Listeners hear of the change later, from the message loop, and not inside this mouse
    // handler.
    setValue (next, juce::sendNotificationAsync);
}

//==============================================================================
void MeterDimmer::paint (juce::Graphics& g)
{
    // The half alpha and the unpainted corners let the meter show through, so this component must
    // not be marked opaque.
    g.setColour (juce::Colour::fromRGB (41, 41, 41).withMultipliedAlpha (0.5f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 2.0f);
}
