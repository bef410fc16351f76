/*
 * Exercises the toggles, picture buttons, blinking button and meter overlay as components: states
 * are set or mouse events sent, then the painted pixels, the reported state or a processor
 * parameter are checked. Picture controls are painted through paintAtScale and must match a
 * reference image drawn the same way from the expected file. Asynchronous steps, such as a
 * triggered click, need pumpMessages before their effect can be checked. Timer ticks are delivered
 * by calling timerCallback directly, so the blinking test does not wait for a real interval.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

using namespace control_tests;
using testing_support::pumpMessages;

namespace
{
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

// The button needs its size before this call, since the image takes its width and height from it.
// Down wins over hover when both are asked for, and the state stays on the button until the next
// call sets it again.
juce::Image paintButtonAt (juce::Button& b, float scale, bool down = false, bool over = false)
{
    b.setState (down ? juce::Button::buttonDown : (over ? juce::Button::buttonOver : juce::Button::buttonNormal));
    return paintAtScale (scale, b.getWidth(), b.getHeight(), [&] (juce::Graphics& g)
    {
        b.paintEntireComponent (g, false);
    });
}

// Draws the file exactly as named, so callers pick the double size name themselves. A transparent
// fill, which is the default, means no backdrop; otherwise the colour goes under the picture.
juce::Image referenceImage (const juce::String& file, float scale, int w, int h, juce::Colour fill = {})
{
    return paintAtScale (scale, w, h, [&] (juce::Graphics& g)
    {
        if (! fill.isTransparent())
            g.fillAll (fill);

        g.drawImageWithin (loadImage (file.toRawUTF8()), 0, 0, w, h, juce::RectanglePlacement::onlyReduceInSize);
    });
}
} // namespace

// The on and off files are given per control because they do not follow one pattern: the power
// toggle shows its off picture when it is on, the info toggle shows one picture for both states,
// and the A/B switch shows B when on.
TEST (Toggles, ImagePerStateAndScale)
{
    struct Case { const char* name; std::function<std::unique_ptr<ImageToggle>()> make; int w, h;
                  const char* onFile; const char* offFile; };
    const Case cases[] = {
        { "link", [] { return std::make_unique<LinkToggle>(); }, 22, 22, "link_button_on.png", "link_button_off.png" },
        { "on/off", [] { return std::make_unique<OnOffToggle>(); }, 22, 22, "bypass_button_sm_on.png", "bypass_button_sm_off.png" },
        { "ab", [] { return std::make_unique<ABswitch>(); }, 74, 28, "abSwitch_b.png", "abSwitch_a.png" },
        { "solo", [] { return std::make_unique<RedToggle>(); }, 36, 36, "button_solo_on.png", "button_solo_off.png" },
        { "power", [] { return std::make_unique<PowerToggle>(); }, 36, 36, "power_off.png", "power_on.png" },
        { "support", [] { return std::make_unique<SupportToggle>(); }, 36, 36, "support_on.png", "support_off.png" },
        { "info", [] { return std::make_unique<InfoToggle>(); }, 36, 36, "info.png", "info.png" },
        { "editor", [] { return std::make_unique<EditorToggle>(); }, 119, 20, "styleEditorButton_on.png", "styleEditorButton_off.png" },
        { "warm", [] { return std::make_unique<WarmToggle>(); }, 36, 36, "button_warm_on.png", "button_warm_off.png" },
        { "orange", [] { return std::make_unique<SmallToggleOrange>(); }, 27, 30, "button_led_orange.png", "button_led_off.png" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto toggle = c.make();
        toggle->setSize (c.w, c.h);

        for (bool on : { false, true })
        {
            toggle->setToggleState (on, juce::dontSendNotification);
            const juce::String file = on ? c.onFile : c.offFile;
            EXPECT_EQ (toggle->getImageFileFor (false), file);
            EXPECT_EQ (toggle->getImageFileFor (true), doubleSizeFileName (file));

            // 1.09 and 1.1 sit on both sides of the switch to the double size file: 1.09 still
            // uses the normal one, and 1.1 itself already uses the larger one.
            for (float scale : { 1.0f, 1.09f, 1.1f, 1.25f })
            {
                const auto expectedFile = scale >= 1.1f ? doubleSizeFileName (file) : file;
                EXPECT_TRUE (sameImages (paintButtonAt (*toggle, scale), referenceImage (expectedFile, scale, c.w, c.h)))
                    << on << " at " << scale;
            }

            // Hover never changes the picture.
            EXPECT_TRUE (sameImages (paintButtonAt (*toggle, 1.0f, false, true), paintButtonAt (*toggle, 1.0f)));
        }
    }
}

// These buttons choose their picture by whether they are held down, not by a toggle state. The
// preset arrows also paint a grey backdrop, which shows wherever their picture is transparent, so
// their reference needs the same fill.
TEST (Toggles, ImageButtonsUseTheDownState)
{
    struct Case { const char* name; std::function<std::unique_ptr<ImageStateButton>()> make; int w, h;
                  const char* downFile; const char* upFile; juce::Colour fill; };
    const juce::Colour grey = juce::Colour::fromRGB (33, 33, 33);
    const Case cases[] = {
        { "copy", [] { return std::make_unique<ABcopyButton>(); }, 39, 28, "abCopyButton_down.png", "abCopyButton.png", {} },
        { "style next", [] { return std::make_unique<StyleNextButton>(); }, 29, 18, "style_next_down.png", "style_next.png", {} },
        { "style prev", [] { return std::make_unique<StylePrevButton>(); }, 29, 18, "style_prev_down.png", "style_prev.png", {} },
        { "preset next", [] { return std::make_unique<PresetNextButton>(); }, 21, 18, "preset_next_down.png", "preset_next.png", grey },
        { "preset prev", [] { return std::make_unique<PresetPrevButton>(); }, 21, 18, "preset_prev_down.png", "preset_prev.png", grey },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = c.make();
        button->setSize (c.w, c.h);

        for (bool down : { false, true })
            for (float scale : { 1.0f, 2.0f })
            {
                const juce::String file = down ? c.downFile : c.upFile;
                const auto expectedFile = scale >= 1.1f ? doubleSizeFileName (file) : file;
                EXPECT_TRUE (sameImages (paintButtonAt (*button, scale, down),
                                         referenceImage (expectedFile, scale, c.w, c.h, c.fill)))
                    << down << " at " << scale;
            }
    }
}

TEST (Toggles, TextToggleTexts)
{
    TextToggle toggle;
    EXPECT_EQ (toggle.getShownText(), "OFF");
    // The text for on comes first and the one for off second. The toggle is still off here, so the
    // second text appears at once, without a state change.
    toggle.setOnOffTexts ("MS", "LR");
    EXPECT_EQ (toggle.getShownText(), "LR");
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (toggle.getShownText(), "MS");
}

TEST (Toggles, ArrowMouseExitCallback)
{
    PresetNextButton preset;
    StyleNextButton style;
    int calls = 0;
    preset.mouseExitCallback = [&] { ++calls; };
    preset.mouseExit (mouseEvent (preset, {}));
    // Leaving the style arrow, which has no callback set, must not add to the count, so the single
    // call comes from the preset arrow.
    style.mouseExit (mouseEvent (style, {}));
    EXPECT_EQ (calls, 1);
}

// A click lights the LED at once, and each tick flips it for as long as the watched flag is true.
// The tick that finds the flag false turns the LED off and stops the blinking. The flag is handed
// over by address and declared before the button, so it outlives it.
TEST (Toggles, BlinkingButtonFollowsTheWatchedFlag)
{
    std::atomic<bool> running { true };
    BlinkingButton button;
    button.setWatchedFlag (&running);
    EXPECT_FALSE (button.isLedOn());

    button.triggerClick();
    // The triggered click is posted as a message, so the LED does not light until the loop has
    // run.
    pumpMessages (20);
    EXPECT_TRUE (button.isLedOn());
    EXPECT_TRUE (button.isBlinking());

    button.timerCallback();
    EXPECT_FALSE (button.isLedOn());
    button.timerCallback();
    EXPECT_TRUE (button.isLedOn());

    running = false;
    button.timerCallback();
    EXPECT_FALSE (button.isLedOn());
    EXPECT_FALSE (button.isBlinking());

    // Already false at the first tick: dark at once and stays dark.
    button.startBlinking();
    EXPECT_TRUE (button.isLedOn());
    button.timerCallback();
    EXPECT_FALSE (button.isLedOn());
    EXPECT_FALSE (button.isBlinking());

    // With no flag to watch, the first tick ends the blinking just as a false flag does.
    BlinkingButton unwatched;
    unwatched.startBlinking();
    unwatched.timerCallback();
    EXPECT_FALSE (unwatched.isBlinking());
}

// The cases fence in an area that does not count as hovering: x from 20 to 89 and y from 225 down.
// Pairs one pixel apart pin its edges, such as y 224 against 225, x 19 against 20 and x 89 against
// 90. Leaving the overlay clears the flag wherever the pointer had entered. The overlay is
// disabled here, and hovering still registers.
TEST (Toggles, MeterOverlayHoverZones)
{
    struct Case { int x, y; bool sets; };
    const Case cases[] = { { 50, 240, false }, { 50, 100, true }, { 100, 240, true }, { 50, 225, false },
                           { 50, 231, false }, { 19, 232, true }, { 20, 232, false }, { 89, 250, false },
                           { 90, 250, true }, { 50, 224, true } };

    for (auto& c : cases)
    {
        MeterOverlaySwitch overlay;
        overlay.setEnabled (false);
        overlay.mouseEnter (mouseEvent (overlay, {}, 1, false, { (float) c.x, (float) c.y }));
        EXPECT_EQ (overlay.getVelocityBasedMode(), c.sets) << c.x << ", " << c.y;
        overlay.mouseExit (mouseEvent (overlay, {}));
        EXPECT_FALSE (overlay.getVelocityBasedMode());
    }
}

// Each click moves the zoom one step and wraps after 2, so from 1 it runs 2, 0, 1. Clicks count
// although the overlay is disabled.
TEST (Toggles, MeterOverlayClicksCycleTheZoom)
{
    SolvarAudioProcessor processor;
    MeterOverlaySwitch overlay;
    // Declared after the processor and the overlay so that it is destroyed before them, as it
    // detaches itself from both on destruction.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.apvts, "meterZoomParam", overlay);
    overlay.setEnabled (false);
    testing_support::setParameterValue (processor.apvts, "meterZoomParam", 1.0f);

    for (float expected : { 2.0f, 0.0f, 1.0f })
    {
        click (overlay, left);
        pumpMessages (20);
        EXPECT_FLOAT_EQ (parameterValue (processor, "meterZoomParam"), expected);
    }

    // With the last argument true the click leaves the zoom at 1, where a plain click would have
    // moved it to 2.
    click (overlay, left, 1, true);
    pumpMessages (20);
    EXPECT_FLOAT_EQ (parameterValue (processor, "meterZoomParam"), 1.0f);
}

TEST (Toggles, MeterDimmerIsHalfTransparentGrey)
{
    MeterDimmer dimmer;
    dimmer.setSize (103, 255);
    juce::Image image (juce::Image::ARGB, 103, 255, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        dimmer.paint (g);
    }
    const auto centre = image.getPixelAt (50, 100);
    // Half of white and half of a grey of 41 gives (255 + 41) / 2 = 148, with 2 allowed for
    // rounding. The corner pixel has to stay lighter than the centre, so the dimmer must not cover
    // the corners fully.
    EXPECT_NEAR (centre.getRed(), (255 + 41) / 2, 2);
    EXPECT_EQ (centre.getRed(), centre.getBlue());
    EXPECT_GT (image.getPixelAt (0, 0).getRed(), centre.getRed());
}
