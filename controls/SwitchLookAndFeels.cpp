/*
 * Draws switches and displays from pictures, and styles text buttons and popup menus. In the
 * picture looks the slider's value becomes an index or a strip frame, and drawInBox paints that
 * picture at a fixed size, ignoring the bounds passed in. A value without a picture paints
 * nothing. The menu functions hand shared ownership of a look to the result callback, so it
 * outlives the call that opened the menu.
 */
#include "controls/SwitchLookAndFeels.h"

#include <cmath>

namespace
{
void drawInBox (juce::Graphics& g, const juce::Image& image, int width, int height)
{
    // Pictures larger than the box shrink to fit with their proportions kept, while smaller ones
    // stay at their own size, centred. An image that failed to load is skipped.
    if (image.isValid())
        g.drawImageWithin (image, 0, 0, width, height, juce::RectanglePlacement::onlyReduceInSize);
}

// The slider value truncated toward zero, or -1 when it names no picture.
int pictureIndexFor (double value, size_t count)
{
    // The range is checked before the cast, because converting a NaN or a double too big for an
    // int is undefined. With three pictures 2.9 gives 2, 3.0 gives -1, and -0.5 still truncates to
    // 0.
    if (! std::isfinite (value) || value <= -1.0 || value >= (double) count)
        return -1;

    const auto v = (int) value;
    return v >= 0 ? v : -1;
}
} // namespace

//==============================================================================
PictureDisplayLookAndFeel::PictureDisplayLookAndFeel (std::vector<juce::String> fileNames, int width, int height)
    : files (std::move (fileNames)), boxWidth (width), boxHeight (height)
{
    // Filled in the order of the file names, so one index serves both lists.
    for (auto& f : files)
        pictures.push_back (std::make_unique<KeptImagePair> (f));
}

juce::String PictureDisplayLookAndFeel::pictureFileFor (double value) const
{
    const auto index = pictureIndexFor (value, files.size());
    return index >= 0 ? files[(size_t) index] : juce::String();
}

void PictureDisplayLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                  juce::Slider& slider)
{
    const auto index = pictureIndexFor (slider.getValue(), pictures.size());

    if (index >= 0)
        drawInBox (g, pictures[(size_t) index]->get (g), boxWidth, boxHeight);
}

LookAndFeelScEqTypeBgCh1::LookAndFeelScEqTypeBgCh1()
    : PictureDisplayLookAndFeel ({ "sc_filterType_ch1_emphasis.png", "sc_filterType_ch1_dip.png",
                                   "sc_filterType_ch1_lp.png" }, 120, 94) {}

LookAndFeelScEqTypeBgCh2::LookAndFeelScEqTypeBgCh2()
    : PictureDisplayLookAndFeel ({ "sc_filterType_ch2_emphasis.png", "sc_filterType_ch2_dip.png",
                                   "sc_filterType_ch2_lp.png" }, 120, 94) {}

// A picture's place in the list is the slider value that shows it, so the order must follow the
// parameter's choices and not the speeds: 0 is slow, 1 is fast, 2 is medslow.
LookAndFeelXratioSpeedDisplay::LookAndFeelXratioSpeedDisplay()
    : PictureDisplayLookAndFeel ({ "speedswitch_slow.png", "speedswitch_fast.png", "speedswitch_medslow.png",
                                   "speedswitch_medfast.png", "speedswitch_slowpeak.png", "speedswitch_rms.png",
                                   "speedswitch_rmspeak.png" }, 54, 19) {}

// The order differs from the ratio display: here 0 is medium, 1 is slow and 2 is fast.
LookAndFeelXmemSpeedDisplay::LookAndFeelXmemSpeedDisplay()
    : PictureDisplayLookAndFeel ({ "speedswitch_medium.png", "speedswitch_slow.png", "speedswitch_fast.png" }, 54, 19) {}

//==============================================================================
LookAndFeelMeterOverlay::LookAndFeelMeterOverlay()
    : scales { KeptImagePair ("meter2_overlay_20.png"), KeptImagePair ("meter2_overlay_5.png"),
               KeptImagePair ("meter2_overlay_2-5.png") }
{
}

juce::String LookAndFeelMeterOverlay::scaleFileFor (double value)
{
    // Must stay in the same order as the scales array, which drawRotarySlider indexes with the
    // same number.
    static const char* const names[] = { "meter2_overlay_20.png", "meter2_overlay_5.png", "meter2_overlay_2-5.png" };
    const auto index = pictureIndexFor (value, 3);
    return index >= 0 ? juce::String (names[index]) : juce::String();
}

void LookAndFeelMeterOverlay::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                                juce::Slider& slider)
{
    // Asked once, so that the scale and the hint come from the same picture size.
    const bool doubleSize = wantsDoubleSizeImages (g);
    const auto index = pictureIndexFor (slider.getValue(), 3);

    if (index >= 0)
        drawInBox (g, scales[index].get (doubleSize), 109, 261);

    // The slider's velocity mode serves here as the flag for showing the hint. The hint goes on
    // top of the scale, and is drawn even when the value has no scale.
    if (slider.getVelocityBasedMode())
        drawInBox (g, hint.get (doubleSize), 109, 261);
}

//==============================================================================
juce::Rectangle<int> LookAndFeelTriToggle::frameRectangle (int frame, bool doubleSize) noexcept
{
    // Frames are stacked downwards: frame 2 starts at row 28 in the normal strip and at row 56 in
    // the double-size one.
    return doubleSize ? juce::Rectangle<int> (0, 28 * frame, 114, 28)
                      : juce::Rectangle<int> (0, 14 * frame, 57, 14);
}

void LookAndFeelTriToggle::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                             juce::Slider& slider)
{
    const auto& image = strip.get (g);

    if (! image.isValid())
        return;

    // Proportions 0, 0.5 and 1 give frames 0, 1 and 2; anything in between rounds up to the next
    // frame.
    const auto frame = filmstrip::frameIndex (filmstrip::proportionOf (slider), 2);
    // Clipping to the image keeps a strip shorter than three frames from being read past its end;
    // a frame wholly outside it is not drawn.
    const auto area = frameRectangle (frame, wantsDoubleSizeImages (g)).getIntersection (image.getBounds());

    if (! area.isEmpty())
        drawInBox (g, image.getClippedImage (area), 57, 14);
}

//==============================================================================
juce::Colour LookAndFeelRoundedTextButton::fillColourFor (juce::Colour background, bool down) const
{
    // Sets the brightness outright, so pressed buttons share one brightness whatever their
    // background; hue and saturation stay.
    return down ? background.withBrightness (0.2f) : background;
}

juce::Colour LookAndFeelPurpleTextButton::fillColourFor (juce::Colour background, bool down) const
{
    // Scales the brightness instead of replacing it: 0.5 becomes 0.4 when pressed.
    return down ? background.withMultipliedBrightness (0.8f) : background;
}

juce::Path LookAndFeelRoundedTextButton::bodyPath (juce::Button& button)
{
    // Inset by half a pixel on each side. The clamp keeps a button less than a pixel wide or high
    // from getting a negative size.
    const juce::Rectangle<float> body (0.5f, 0.5f,
                                       juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                       juce::jmax ((float) button.getHeight() - 1.0f, 0.0f));
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();

    juce::Path path;
    // The flags run top left, top right, bottom left, bottom right, so a connected side loses both
    // of its curves and meets its neighbour flush.
    path.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), body.getHeight(), 14.0f, 14.0f,
                              ! left, ! right, ! left, ! right);
    return path;
}

void LookAndFeelRoundedTextButton::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour& backgroundColour,
                                                         bool, bool shouldDrawButtonAsDown)
{
    // The virtual call lets a subclass change the pressed colour without repeating the drawing.
    g.setColour (fillColourFor (backgroundColour, shouldDrawButtonAsDown));

    // A free-standing button needs no path. Its inset and radius must match those in bodyPath, or
    // connected and single buttons would differ in shape.
    if (! button.isConnectedOnLeft() && ! button.isConnectedOnRight())
    {
        g.fillRoundedRectangle (0.5f, 0.5f,
                                juce::jmax ((float) button.getWidth() - 1.0f, 0.0f),
                                juce::jmax ((float) button.getHeight() - 1.0f, 0.0f), 14.0f);
        return;
    }

    g.fillPath (bodyPath (button));
}

juce::Font LookAndFeelRoundedTextButton::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (15.0f);
}

//==============================================================================
juce::Font LookAndFeelPopupMenu::getPopupMenuFont()
{
    return juce::Font (24.0f);
}

int LookAndFeelPopupMenu::getPopupMenuBorderSize()
{
    return 2;
}

std::function<void (int)> makeMenuResultHandler (std::shared_ptr<juce::LookAndFeel> look,
                                                 std::function<void (int)> onResult)
{
    // The lambda is mutable so that the look can be moved out of it; with a const capture the move
    // would be a copy and the handler would keep its own share. After one call the handler holds
    // no look.
    return [look = std::move (look), onResult = std::move (onResult)] (int result) mutable
    {
        if (onResult)
            onResult (result);

        juce::MessageManager::callAsync ([keep = std::move (look)] {});
    };
}

void showMenuWithOwnLook (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                          std::unique_ptr<juce::LookAndFeel> look, std::function<void (int)> onResult)
{
    std::shared_ptr<juce::LookAndFeel> sharedLook (std::move (look));
    // The menu gets a plain pointer and does not own the look; the handler's share keeps it alive
    // once this function returns.
    menu.setLookAndFeel (sharedLook.get());
    menu.showMenuAsync (options, makeMenuResultHandler (sharedLook, std::move (onResult)));
}
