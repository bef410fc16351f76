/*
 * Checks how the looks paint rotary controls from film strips, images that hold the frames of a
 * turning knob one below the other. The first tests pin the helpers that choose the file, the
 * frame index and the target rectangle. Later ones let a look paint a slider through paintAtScale
 * and compare the result with an image drawn straight from the strip, so the look has to arrive at
 * the same file, frame and rectangle as the case. The KnobLooks tests cover the bubbles, tooltips
 * and text boxes that the looks supply.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

using namespace control_tests;

TEST (Filmstrip, ResourceNamesAndDoubleSizeNames)
{
    EXPECT_EQ (imageResourceName ("knob_big_arrow_94px@2x.png"), "knob_big_arrow_94px2x_png");
    EXPECT_EQ (imageResourceName ("meter2_overlay_2-5@2x.png"), "meter2_overlay_252x_png");
    EXPECT_EQ (imageResourceName ("led_32px.png"), "led_32px_png");
    EXPECT_EQ (doubleSizeFileName ("meter2_overlay_2-5.png"), "meter2_overlay_2-5@2x.png");
    EXPECT_FALSE (loadImage ("no_such_image.png").isValid());
    EXPECT_FALSE (loadImage ("").isValid());
    EXPECT_TRUE (loadImage ("knob_big_arrow_94px@2x.png").isValid());
}

TEST (Filmstrip, DoubleSizeFromScaleOnePointOne)
{
    EXPECT_FALSE (wantsDoubleSizeImages (1.0f));
    EXPECT_FALSE (wantsDoubleSizeImages (1.09f));
    EXPECT_TRUE (wantsDoubleSizeImages (1.1f));
    EXPECT_TRUE (wantsDoubleSizeImages (2.0f));

    for (float scale : { 1.0f, 1.09f, 1.1f, 1.25f, 2.0f })
    {
        SCOPED_TRACE (scale);
        paintAtScale (scale, 10, 10, [scale] (juce::Graphics& g)
        {
            EXPECT_NEAR (physicalPixelScaleOf (g), scale, 1.0e-6);
            EXPECT_EQ (wantsDoubleSizeImages (g), scale >= 1.1f);
        });
    }
}

TEST (Filmstrip, FrameIndexRoundsUp)
{
    struct Case { double p; int last; int frame; };
    // The index is the proportion times the last frame, rounded up: 0.0001 of 134 is 0.0134 and
    // gives frame 1, so the slightest turn leaves frame 0. Proportions outside 0 to 1 are held to
    // the first or last frame, and NaN gives 0 instead of an undefined conversion to int.
    const Case cases[] = { { 0.0, 134, 0 }, { 1.0, 134, 134 }, { 0.5, 134, 67 }, { 0.0001, 134, 1 },
                           { 0.0, 100, 0 }, { 1.0, 100, 100 }, { 0.001, 100, 1 }, { 1.0, 89, 89 },
                           { 0.3, 2, 1 }, { 0.5, 2, 1 }, { 1.0, 2, 2 }, { -0.5, 134, 0 }, { 1.5, 134, 134 },
                           { std::nan (""), 134, 0 } };

    for (auto& c : cases)
        EXPECT_EQ (filmstrip::frameIndex (c.p, c.last), c.frame) << c.p << " of " << c.last;
}

TEST (Filmstrip, DestinationRectangles)
{
    using R = juce::Rectangle<int>;
    // The 94-pixel picture is centred in the area and then moved one pixel left. For 100 by 120
    // that is (100 - 94) / 2 - 1 = 2 across and (120 - 94) / 2 = 13 down.
    EXPECT_EQ (filmstrip::bigKnobArea (0, 0, 94, 94), R (-1, 0, 94, 94));
    EXPECT_EQ (filmstrip::bigKnobArea (0, 0, 100, 120), R (2, 13, 94, 94));
    EXPECT_EQ (filmstrip::bigKnobArea (20, 0, 140, 116), R (42, 11, 94, 94));
    // The square takes the shorter side and gets the same one-pixel shift: 60 by 40 gives side 40
    // at (60 - 40) / 2 - 1 = 9. A side of 41 comes down to 40, and an empty area stays empty.
    EXPECT_EQ (filmstrip::fittedSquare (0, 0, 60, 40), R (9, 0, 40, 40));
    EXPECT_EQ (filmstrip::fittedSquare (0, 0, 41, 41), R (-1, 0, 40, 40));
    EXPECT_EQ (filmstrip::fittedSquare (0, 0, 48, 48), R (-1, 0, 48, 48));
    EXPECT_EQ (filmstrip::fittedSquare (0, 0, 0, 0), R (-1, 0, 0, 0));
    EXPECT_EQ (filmstrip::ledArea (5, 7), R (4, 7, 32, 32));
    EXPECT_EQ (filmstrip::ringArea (0, 0), R (-1, 0, 97, 97));
    EXPECT_EQ (filmstrip::emptyRingArea (0, 0), R (-1, 0, 96, 96));
}

namespace
{
// Guards against an empty match, since two blank images would also compare equal. It stops at the
// first pixel with alpha above zero; an image of zero size has none.
bool hasVisiblePixels (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;

    return false;
}

// Paints the picture a look should produce, without using the look. The strip's width is also the
// height of one frame, so frame n starts at source row n * w. With a double-size file w doubles as
// well, so the same frame number and the same logical rectangle serve both files.
juce::Image referenceFrame (float scale, juce::Rectangle<int> canvas, const char* file, int frame,
                            juce::Rectangle<int> dest)
{
    return paintAtScale (scale, canvas.getWidth(), canvas.getHeight(), [&] (juce::Graphics& g)
    {
        const auto strip = loadImage (file);
        const auto w = strip.getWidth();
        g.drawImage (strip, dest.getX(), dest.getY(), dest.getWidth(), dest.getHeight(), 0, frame * w, w, w);
    });
}

struct PaintCase
{
    const char* name;
    std::function<std::unique_ptr<juce::LookAndFeel_V4>()> look;
    juce::Rectangle<int> area;
    double proportion;
    float scale;
    const char* expectedFile;
    int expectedFrame;
    juce::Rectangle<int> expectedDest;
};

template <typename Look>
std::function<std::unique_ptr<juce::LookAndFeel_V4>()> lookOf()
{
    return [] { return std::make_unique<Look>(); };
}
} // namespace

TEST (Filmstrip, LooksDrawTheChosenFrameOfTheChosenFile)
{
    using R = juce::Rectangle<int>;
    // The frames follow from rounding up: 0.25 of 134 is 33.5 and gives 34, 0.75 gives 100.5 and
    // so 101, and half of the ring's 89 is 44.5 and so 45. Not every look switches files with the
    // scale: the dark small knob uses its double-size file even at scale 1, and the ring keeps one
    // file at both scales.
    const PaintCase cases[] = {
        { "big 0", lookOf<LookAndFeelBigKnob>(), { 0, 0, 100, 120 }, 0.0, 1.0f, "knob_big_arrow_94px.png", 0, R (2, 13, 94, 94) },
        { "big half", lookOf<LookAndFeelBigKnob>(), { 0, 0, 100, 120 }, 0.5, 1.0f, "knob_big_arrow_94px.png", 67, R (2, 13, 94, 94) },
        { "big full 1.09", lookOf<LookAndFeelBigKnob>(), { 0, 0, 94, 94 }, 1.0, 1.09f, "knob_big_arrow_94px.png", 134, R (-1, 0, 94, 94) },
        { "big full 1.1", lookOf<LookAndFeelBigKnob>(), { 0, 0, 94, 94 }, 1.0, 1.1f, "knob_big_arrow_94px@2x.png", 134, R (-1, 0, 94, 94) },
        { "big 2x", lookOf<LookAndFeelBigKnob>(), { 0, 0, 94, 94 }, 0.25, 2.0f, "knob_big_arrow_94px@2x.png", 34, R (-1, 0, 94, 94) },
        { "small", lookOf<LookAndFeelSmallKnob>(), { 0, 0, 60, 40 }, 0.5, 1.0f, "knob_small_white_48px.png", 67, R (9, 0, 40, 40) },
        { "small 1.25", lookOf<LookAndFeelSmallKnob>(), { 0, 0, 48, 48 }, 0.001, 1.25f, "knob_small_white_48px@2x.png", 1, R (-1, 0, 48, 48) },
        { "dark small", lookOf<LookAndFeelSmallDarkKnob>(), { 0, 0, 41, 41 }, 0.75, 1.0f, "knob_small_arrow_40px@2x.png", 101, R (-1, 0, 40, 40) },
        { "led", lookOf<LookAndFeelLed>(), { 0, 0, 32, 32 }, 0.5, 1.0f, "led_32px.png", 50, R (-1, 0, 32, 32) },
        { "led 2x", lookOf<LookAndFeelLed>(), { 0, 0, 32, 32 }, 1.0, 2.0f, "led_32px@2x.png", 100, R (-1, 0, 32, 32) },
        { "ring", lookOf<LookAndFeelModRingBig>(), { 0, 0, 97, 97 }, 0.5, 1.0f, "modring_big_90frames.png", 45, R (-1, 0, 97, 97) },
        { "ring 2x", lookOf<LookAndFeelModRingBig>(), { 0, 0, 97, 97 }, 1.0, 2.0f, "modring_big_90frames.png", 89, R (-1, 0, 97, 97) },
        { "level ring", lookOf<LookAndFeelModRingBigLevel>(), { 0, 0, 97, 97 }, 0.2, 1.0f, "modring_big_level_90frames.png", 18, R (-1, 0, 97, 97) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto look = c.look();
        juce::Slider slider;
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (c.proportion, juce::dontSendNotification);

        const auto actual = paintAtScale (c.scale, c.area.getWidth(), c.area.getHeight(), [&] (juce::Graphics& g)
        {
            // Position and angles are passed as zero, so the frame has to come from the slider
            // itself.
            look->drawRotarySlider (g, c.area.getX(), c.area.getY(), c.area.getWidth(), c.area.getHeight(),
                                    0.0f, 0.0f, 0.0f, slider);
        });

        const auto expected = referenceFrame (c.scale, c.area, c.expectedFile, c.expectedFrame, c.expectedDest);
        // A frame next to the expected one must differ from the result, or a look that is one
        // frame off could pass unnoticed. Frame 0 has no predecessor and is compared with frame 1.
        const auto neighbour = referenceFrame (c.scale, c.area, c.expectedFile,
                                               c.expectedFrame > 0 ? c.expectedFrame - 1 : 1, c.expectedDest);

        EXPECT_TRUE (hasVisiblePixels (actual));
        EXPECT_TRUE (sameImages (actual, expected));
        EXPECT_FALSE (sameImages (actual, neighbour));
    }
}

TEST (Filmstrip, ReversedKnobTurnsItsPictureTheOtherWay)
{
    LookAndFeelSmallDarkKnob look;
    ReversePercentSlider knob;
    knob.setRange (0.0, 1.0, 0.0);
    knob.setValue (1.0, juce::dontSendNotification);

    const auto actual = paintAtScale (1.0f, 40, 40, [&] (juce::Graphics& g)
    {
        look.drawRotarySlider (g, 0, 0, 40, 40, 0.0f, 0.0f, 0.0f, knob);
    });

    EXPECT_TRUE (sameImages (actual, referenceFrame (1.0f, { 0, 0, 40, 40 }, "knob_small_arrow_40px@2x.png", 0,
                                                     juce::Rectangle<int> (-1, 0, 40, 40))));
}

TEST (Filmstrip, ModKnobDimsOnlyTheKnobWhenDisabled)
{
    LookAndFeelModKnob look;
    juce::Component parent;
    juce::Slider slider;
    parent.addAndMakeVisible (slider);
    slider.setRange (0.0, 1.0, 0.0);
    slider.setValue (0.5, juce::dontSendNotification);

    const auto paintKnob = [&]
    {
        return paintAtScale (1.0f, 36, 36, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, 36, 36, 0.0f, 0.0f, 0.0f, slider);
        });
    };

    const auto reference = [&] (float knobOpacity)
    {
        return paintAtScale (1.0f, 36, 36, [&] (juce::Graphics& g)
        {
            const auto hole = loadImage ("knob_mod_hole.png");
            const auto strip = loadImage ("knob_small_dark_36px.png");
            // The hole is drawn first and at full opacity in both states; the opacity under test
            // applies to the knob on top. Half of 134 is frame 67, which starts 67 * 36 rows down
            // the strip.
            g.setOpacity (1.0f);
            g.drawImage (hole, -1, 0, 36, 36, 0, 0, hole.getWidth(), hole.getHeight());
            g.setOpacity (knobOpacity);
            g.drawImage (strip, -1, 0, 36, 36, 0, 67 * 36, 36, 36);
        });
    };

    EXPECT_TRUE (sameImages (paintKnob(), reference (1.0f)));
    EXPECT_FLOAT_EQ (LookAndFeelModKnob::knobOpacityFor (slider), 1.0f);

    // Disabling the parent is enough, because a JUCE component counts as disabled when one of its
    // parents is.
    parent.setEnabled (false);
    EXPECT_FLOAT_EQ (LookAndFeelModKnob::knobOpacityFor (slider), 0.68f);
    EXPECT_TRUE (sameImages (paintKnob(), reference (0.68f)));
    EXPECT_FALSE (sameImages (paintKnob(), reference (1.0f)));
}

TEST (Filmstrip, EmptyRingIgnoresTheValue)
{
    LookAndFeelModRingBigEmpty look;
    juce::Slider slider;
    slider.setRange (0.0, 1.0, 0.0);

    const auto reference = paintAtScale (1.0f, 97, 97, [] (juce::Graphics& g)
    {
        const auto empty = loadImage ("modring_big_empty.png");
        g.drawImage (empty, -1, 0, 96, 96, 0, 0, 194, 194);
    });

    for (double v : { 0.0, 0.5, 1.0 })
    {
        slider.setValue (v, juce::dontSendNotification);
        const auto actual = paintAtScale (1.0f, 97, 97, [&] (juce::Graphics& g)
        {
            look.drawRotarySlider (g, 0, 0, 97, 97, 0.0f, 0.0f, 0.0f, slider);
        });
        EXPECT_TRUE (sameImages (actual, reference)) << v;
    }
}

TEST (Filmstrip, LooksKeepTheirDecodedImages)
{
    {
        LookAndFeelBigKnob look;
        juce::Slider slider;
        paintAtScale (1.0f, 94, 94, [&] (juce::Graphics& g) { look.drawRotarySlider (g, 0, 0, 94, 94, 0, 0, 0, slider); });

        // Drops images that nothing but the cache holds. Had the look kept none, the next load
        // would decode afresh and count two references.
        juce::ImageCache::releaseUnusedImages();
        // The cache, the look and this reference.
        EXPECT_GE (loadImage ("knob_big_arrow_94px.png").getReferenceCount(), 3);
    }

    // With the look gone, the cache is the last holder and lets go, so a new load counts at most
    // the cache and the temporary.
    juce::ImageCache::releaseUnusedImages();
    EXPECT_LE (loadImage ("knob_big_arrow_94px.png").getReferenceCount(), 2);
}

TEST (KnobLooks, BubbleShapesAndPlacements)
{
    using R = juce::Rectangle<float>;
    // The first bubble grows five pixels to the left while its right edge stays at 70. The second
    // keeps its centre at (70, 25) and changes from 120 by 30 to 62 by 40.
    EXPECT_EQ (LookAndFeelBigKnob::bubbleShape ({ 10, 10, 60, 20 }), R (5, 10, 65, 20));
    EXPECT_EQ (LookAndFeelPercentDecibelsSlider::bubbleShape ({ 10, 10, 120, 30 }), R (39, 5, 62, 40));

    juce::Slider slider;
    LookAndFeelBigKnob big;
    LookAndFeelModKnob mod;
    LookAndFeelRmsPeakBiasSlider bias;
    LookAndFeelLed led;
    // Placements are the flag bits of juce::BubbleComponent: above 1, below 2, left 4, right 8. So
    // 3 allows above or below, and 5 above or left.
    EXPECT_EQ (big.getSliderPopupPlacement (slider), 2);
    EXPECT_EQ (led.getSliderPopupPlacement (slider), 2);
    EXPECT_EQ (mod.getSliderPopupPlacement (slider), 3);
    EXPECT_EQ (bias.getSliderPopupPlacement (slider), 5);

    EXPECT_EQ (big.findColour (juce::Slider::thumbColourId), juce::Colour (0xFFFF0000));
    EXPECT_EQ (mod.findColour (juce::BubbleComponent::backgroundColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (bias.findColour (juce::BubbleComponent::outlineColourId), juce::Colour (0xFF000000));
}

TEST (KnobLooks, TooltipBodyIsFilled)
{
    LookAndFeelBigKnob look;
    // The image starts cleared to transparent, so a matching pixel has to come from drawTooltip.
    // The context closes with its block, before the pixels are read.
    juce::Image image (juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, "Tip", 120, 20);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFF54587A));
    EXPECT_EQ (image.getPixelAt (118, 18), juce::Colour (0xFF54587A));
    EXPECT_EQ (image.getPixelAt (2, 10), juce::Colour (0xFF54587A));
}

TEST (KnobLooks, TextBoxColoursAndWheel)
{
    LookAndFeelBigKnob look;
    TextEntrySlider knob;
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xFF123456));
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (knob));

    ASSERT_NE (dynamic_cast<SliderLabelCompSolvar*> (box.get()), nullptr);
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0xFF123456));
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (box->findColour (juce::TextEditor::highlightColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (box->findColour (juce::Label::textWhenEditingColourId), juce::Colour (0xFF000000));
    // The look hooks the closing of the editor here. PlainLookStillClosesTheBox covers a stock
    // look, which adds no such hook.
    EXPECT_TRUE (box->onEditorHide != nullptr);
}
