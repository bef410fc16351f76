/*
 * Compares what the switch looks draw with reference pictures built from the same image files,
 * pixel by pixel and at more than one scale. A slider's value is set without notification, the
 * look draws it through drawRotarySlider, and the expected image goes through the same
 * paintAtScale helper, so both sides get identical scaling. Text buttons and the popup menu have
 * no picture files and are checked by colour, corner pixels and sizes. The last test follows the
 * lifetime of a menu look through its result handler, which needs the message loop to run.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

using namespace control_tests;
using testing_support::pumpMessages;

namespace
{
// There is no tolerance, so both images have to come from the same drawing route. Comparing the
// bounds first also keeps the pixel loop inside both images.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

// Position and angles are passed as zero, so the looks have to take what they show from the slider
// itself.
juce::Image paintSlider (juce::LookAndFeel_V4& look, juce::Slider& slider, float scale, int w, int h)
{
    return paintAtScale (scale, w, h, [&] (juce::Graphics& g)
    {
        look.drawRotarySlider (g, 0, 0, w, h, 0.0f, 0.0f, 0.0f, slider);
    });
}

// Builds the expected image by drawing the files on top of each other in list order. From a scale
// of 1.1 upwards the double size file is used, still fitted into the same w by h area. The
// placement may shrink a picture but never enlarges it.
juce::Image pictures (float scale, int w, int h, std::initializer_list<juce::String> files)
{
    return paintAtScale (scale, w, h, [&] (juce::Graphics& g)
    {
        for (auto& f : files)
            g.drawImageWithin (loadImage ((scale >= 1.1f ? doubleSizeFileName (f) : f).toRawUTF8()), 0, 0, w, h,
                               juce::RectanglePlacement::onlyReduceInSize);
    });
}
} // namespace

// Values lose their fraction before the lookup, so 1.9 picks the picture for 1. The same number
// can mean different pictures in different looks: 1 is fast for xratio but slow for xmem. Values
// outside a look's table give an empty name and an untouched image.
TEST (SwitchLooks, PictureDisplaysPickByTruncatedValue)
{
    struct Case { const char* name; std::function<std::unique_ptr<PictureDisplayLookAndFeel>()> make;
                  double value; const char* file; int w, h; };
    const Case cases[] = {
        { "sc ch1 emphasis", [] { return std::make_unique<LookAndFeelScEqTypeBgCh1>(); }, 0, "sc_filterType_ch1_emphasis.png", 120, 94 },
        { "sc ch1 dip", [] { return std::make_unique<LookAndFeelScEqTypeBgCh1>(); }, 1, "sc_filterType_ch1_dip.png", 120, 94 },
        { "sc ch1 lp", [] { return std::make_unique<LookAndFeelScEqTypeBgCh1>(); }, 2, "sc_filterType_ch1_lp.png", 120, 94 },
        { "sc ch1 none", [] { return std::make_unique<LookAndFeelScEqTypeBgCh1>(); }, 3, "", 120, 94 },
        { "sc ch2 dip", [] { return std::make_unique<LookAndFeelScEqTypeBgCh2>(); }, 1, "sc_filterType_ch2_dip.png", 120, 94 },
        { "xratio 1.9", [] { return std::make_unique<LookAndFeelXratioSpeedDisplay>(); }, 1.9, "speedswitch_fast.png", 54, 19 },
        { "xratio 4", [] { return std::make_unique<LookAndFeelXratioSpeedDisplay>(); }, 4, "speedswitch_slowpeak.png", 54, 19 },
        { "xratio 6", [] { return std::make_unique<LookAndFeelXratioSpeedDisplay>(); }, 6, "speedswitch_rmspeak.png", 54, 19 },
        { "xratio 7", [] { return std::make_unique<LookAndFeelXratioSpeedDisplay>(); }, 7, "", 54, 19 },
        { "xmem 0", [] { return std::make_unique<LookAndFeelXmemSpeedDisplay>(); }, 0, "speedswitch_medium.png", 54, 19 },
        { "xmem 1", [] { return std::make_unique<LookAndFeelXmemSpeedDisplay>(); }, 1, "speedswitch_slow.png", 54, 19 },
        { "xmem 2", [] { return std::make_unique<LookAndFeelXmemSpeedDisplay>(); }, 2, "speedswitch_fast.png", 54, 19 },
        { "xmem -1", [] { return std::make_unique<LookAndFeelXmemSpeedDisplay>(); }, -1, "", 54, 19 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto look = c.make();
        juce::Slider slider;
        // The wide range without a step lets -1 and 1.9 reach the look unchanged. A range starting
        // at 0 would turn -1 into 0, and a step of 1 would round 1.9 to 2.
        slider.setRange (-10.0, 10.0, 0.0);
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (look->pictureFileFor (c.value), juce::String (c.file));

        for (float scale : { 1.0f, 2.0f })
        {
            const auto actual = paintSlider (*look, slider, scale, c.w, c.h);

            if (juce::String (c.file).isEmpty())
                EXPECT_TRUE (isBlank (actual));
            else
                EXPECT_TRUE (sameImages (actual, pictures (scale, c.w, c.h, { c.file }))) << scale;
        }
    }
}

// The overlay stores its hover state in the slider's velocity mode flag, and the look reads it
// from there. The hint is drawn after the scale picture, so the file order in the cases matters.
// Value 3 has no scale picture but still shows the hint on hover.
TEST (SwitchLooks, MeterOverlayScaleAndHint)
{
    LookAndFeelMeterOverlay look;
    MeterOverlaySwitch overlay;
    overlay.setRange (0.0, 3.0, 1.0);

    struct Case { double value; bool hover; std::vector<juce::String> files; };
    const Case cases[] = {
        { 0, false, { "meter2_overlay_20.png" } },
        { 1, false, { "meter2_overlay_5.png" } },
        { 1, true, { "meter2_overlay_5.png", "meterZoomHint.png" } },
        { 2, false, { "meter2_overlay_2-5.png" } },
        { 3, true, { "meterZoomHint.png" } },
    };

    for (auto& c : cases)
    {
        overlay.setValue (c.value, juce::dontSendNotification);
        overlay.setVelocityBasedMode (c.hover);

        for (float scale : { 1.0f, 2.0f })
        {
            // A vector does not convert to the initializer list that pictures() takes, so the same
            // drawing is repeated here.
            auto expected = paintAtScale (scale, 109, 261, [&] (juce::Graphics& g)
            {
                for (auto& f : c.files)
                    g.drawImageWithin (loadImage ((scale >= 1.1f ? doubleSizeFileName (f) : f).toRawUTF8()),
                                       0, 0, 109, 261, juce::RectanglePlacement::onlyReduceInSize);
            });
            EXPECT_TRUE (sameImages (paintSlider (look, overlay, scale, 109, 261), expected))
                << c.value << " hover " << c.hover << " at " << scale;
        }
    }

    EXPECT_EQ (LookAndFeelMeterOverlay::scaleFileFor (1.0), "meter2_overlay_5.png");
    EXPECT_EQ (LookAndFeelMeterOverlay::scaleFileFor (3.0), "");
}

TEST (SwitchLooks, MeterModeFrames)
{
    using R = juce::Rectangle<int>;
    // The frames are stacked from top to bottom in one strip, so a frame starts at value times
    // frame height: 1 * 14 = 14 in the normal strip, and 2 * 28 = 56 in the double size one, where
    // both sides of the frame are doubled.
    EXPECT_EQ (LookAndFeelTriToggle::frameRectangle (1, false), R (0, 14, 57, 14));
    EXPECT_EQ (LookAndFeelTriToggle::frameRectangle (2, true), R (0, 56, 114, 28));

    LookAndFeelTriToggle look;
    TriToggleSwitch tri;
    tri.setRange (0.0, 2.0, 1.0);

    for (int v = 0; v <= 2; ++v)
    {
        tri.setValue (v, juce::dontSendNotification);

        for (float scale : { 1.0f, 2.0f })
        {
            const bool twice = scale >= 1.1f;
            const auto expected = paintAtScale (scale, 57, 14, [&] (juce::Graphics& g)
            {
                const auto strip = loadImage (twice ? "meterModeSwitch@2x.png" : "meterModeSwitch.png");
                g.drawImageWithin (strip.getClippedImage (LookAndFeelTriToggle::frameRectangle (v, twice)), 0, 0, 57, 14,
                                   juce::RectanglePlacement::onlyReduceInSize);
            });
            EXPECT_TRUE (sameImages (paintSlider (look, tri, scale, 57, 14), expected)) << v << " at " << scale;
        }
    }
}

// Pressing moves the two looks in opposite directions: from a base of 33 the rounded one brightens
// to 51 and the purple one darkens to 26. The font height stays 15 for a tall button as well as
// for one lower than the text.
TEST (SwitchLooks, TextButtonFillAndCorners)
{
    LookAndFeelRoundedTextButton rounded;
    LookAndFeelPurpleTextButton purple;
    const auto base = juce::Colour::fromRGB (33, 33, 33);

    EXPECT_EQ (rounded.fillColourFor (base, false), base);
    EXPECT_EQ (purple.fillColourFor (base, false), base);
    EXPECT_EQ (rounded.fillColourFor (base, true), juce::Colour::fromRGB (51, 51, 51));
    EXPECT_EQ (purple.fillColourFor (base, true), juce::Colour::fromRGB (26, 26, 26));

    juce::TextButton button;
    EXPECT_EQ (rounded.getTextButtonFont (button, 40).getHeight(), 15.0f);
    EXPECT_EQ (purple.getTextButtonFont (button, 10).getHeight(), 15.0f);

    button.setSize (100, 30);
    // The button counts as highlighted whenever it is not down, so the check for the plain base
    // colour below also proves that hovering leaves the fill alone.
    const auto paintBody = [&] (juce::LookAndFeel_V4& look, bool down)
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, base, ! down, down);
        return image;
    };

    auto plain = paintBody (rounded, false);
    EXPECT_EQ (plain.getPixelAt (50, 15), base);
    EXPECT_EQ (plain.getPixelAt (1, 1).getAlpha(), 0);       // rounded corner
    EXPECT_EQ (paintBody (rounded, true).getPixelAt (50, 15), juce::Colour::fromRGB (51, 51, 51));

    // A connected edge loses its rounding so that neighbouring buttons join without a gap, while
    // the free side keeps its round corners. The limit of 200 instead of 255 leaves room for a
    // softened edge pixel.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    auto left = paintBody (rounded, false);
    EXPECT_GT (left.getPixelAt (1, 1).getAlpha(), 200);        // square left corner
    EXPECT_EQ (left.getPixelAt (98, 1).getAlpha(), 0);         // rounded right corner
}

TEST (SwitchLooks, PopupMenuLook)
{
    LookAndFeelPopupMenu look;
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), 24.0f);
    EXPECT_EQ (look.getPopupMenuBorderSize(), 2);
}

namespace
{
// Reports its own lifetime through a flag owned by the test. The flag is held by reference, so it
// has to outlive the look; the test declares it first for that reason.
struct WatchedMenuLook : LookAndFeelPopupMenu
{
    explicit WatchedMenuLook (bool& aliveFlag) : alive (aliveFlag) { alive = true; }
    ~WatchedMenuLook() override { alive = false; }
    bool& alive;
};
} // namespace

// Showing a menu needs a display; the result handler carries the lifetime.
TEST (SwitchLooks, MenuLookLivesUntilTheMenuHasClosed)
{
    bool lookAlive = false;
    int result = -1;

    // The look is passed as a temporary shared pointer and the test keeps no copy, so whatever
    // keeps it alive from here on comes from the handler. Starting result at -1 makes the 0 of the
    // callback visible.
    auto handler = makeMenuResultHandler (std::make_shared<WatchedMenuLook> (lookAlive), [&] (int r) { result = r; });
    pumpMessages (10);
    EXPECT_TRUE (lookAlive);

    handler (0);
    EXPECT_EQ (result, 0);
    handler = nullptr;
    EXPECT_TRUE (lookAlive);  // still held for the closing window

    // The last reference is dropped from the message loop, not when the handler is destroyed, so
    // messages have to run before the look can go.
    pumpMessages (20);
    EXPECT_FALSE (lookAlive);
}
