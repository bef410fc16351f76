/*
 * Supplies the painters for the rotary controls and lights, and puts them in the image list.
 * addKnobImages only hands over functions with sizes and frame counts; the painting happens later,
 * when renderImage calls a painter once per frame. Each painter works in the unscaled pixels of
 * its own frame and keeps no state between frames. Shapes go down from back to front, so later
 * ones cover earlier ones.
 */
#include "ImageTable.h"

// Filmstrip knobs, modulation rings and LEDs. Each frame is drawn afresh at
// its angle, so the pointer turns smoothly across 135 frames.

namespace solvar::assets
{

namespace
{
    void paintBigKnob (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        const auto angle = sweepAngle (frame.proportion());

        fillGlow (g, c.translated (0.0f, 2.0f), 41.0f, juce::Colours::black, 0.55f);
        fillDome (g, c, 37.0f, palette::controlLight, juce::Colour (0xff17181a));
        fillDome (g, c, 33.5f, juce::Colour (0xff2c2f33), juce::Colour (0xff222427));
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        // The 67 px circle has radius 33.5, so its faint line lies exactly on the rim of the inner
        // dome.
        g.drawEllipse (juce::Rectangle<float> (67.0f, 67.0f).withCentre (c), 0.8f);

        strokeLine (g, c.getPointOnCircumference (15.0f, angle), c.getPointOnCircumference (30.0f, angle), 3.0f, palette::accent);
    }

    void paintSmallWhiteKnob (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        const auto p = frame.proportion();
        const auto angle = sweepAngle (p);

        strokeArc (g, c, 22.0f, sweepStart, sweepEnd, 1.4f, palette::line);
        // The full track goes down first and the accent arc covers its start; at proportion 0 the
        // arc would have no length, so it is left out.
        if (p > 0.0f)
            strokeArc (g, c, 22.0f, sweepStart, angle, 1.4f, palette::accent);

        fillGlow (g, c.translated (0.0f, 1.5f), 20.5f, juce::Colours::black, 0.6f);
        fillDome (g, c, 17.5f, juce::Colour (0xffdcdee1), juce::Colour (0xff9fa3a9));
        fillDome (g, c, 15.0f, juce::Colour (0xffc5c8cc), juce::Colour (0xffd3d6d9));

        strokeLine (g, c.getPointOnCircumference (6.5f, angle), c.getPointOnCircumference (14.0f, angle), 2.2f, juce::Colour (0xff1b1c1e));
    }

    void paintModHole (juce::Graphics& g, juce::Rectangle<float> b, Frame)
    {
        const auto c = b.getCentre();
        // Dark at the top and lighter at the bottom, the gradient reads as a hollow. The 29 px
        // disc on top of it leaves 1.5 px visible as a rim.
        juce::ColourGradient recess (juce::Colour (0xff08090a), c.x, c.y - 16.0f, juce::Colour (0xff24262a), c.x, c.y + 16.0f, false);
        g.setGradientFill (recess);
        g.fillEllipse (juce::Rectangle<float> (32.0f, 32.0f).withCentre (c));
        g.setColour (palette::well);
        g.fillEllipse (juce::Rectangle<float> (29.0f, 29.0f).withCentre (c));

        for (auto p : { 0.0f, 0.5f, 1.0f })
        {
            // The marks reach radius 17.2, just inside the 18 px half-width of the 36 px frame.
            const auto angle = sweepAngle (p);
            strokeLine (g, c.getPointOnCircumference (15.2f, angle), c.getPointOnCircumference (17.2f, angle), 0.9f, palette::mark);
        }
    }

    void paintSmallDarkKnob (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        const auto angle = sweepAngle (frame.proportion());

        fillDome (g, c, 12.5f, palette::controlLight, juce::Colour (0xff1e2023));
        fillDome (g, c, 10.8f, juce::Colour (0xff303337), juce::Colour (0xff26282b));
        strokeLine (g, c.getPointOnCircumference (3.5f, angle), c.getPointOnCircumference (10.5f, angle), 1.6f, juce::Colours::white);
    }

    void paintSmallArrowKnob (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        const auto angle = sweepAngle (frame.proportion());

        fillGlow (g, c.translated (0.0f, 1.0f), 19.5f, juce::Colours::black, 0.6f);
        fillDome (g, c, 16.5f, juce::Colour (0xffc9ccd1), juce::Colour (0xff7f838a));
        fillDome (g, c, 14.8f, juce::Colour (0xff2d3034), juce::Colour (0xff1d1f22));

        juce::Path arrow;
        // Built around the origin and pointing up, which is angle 0 in JUCE. The rotation has to
        // come before the move to the centre, or the arrow would swing around the frame's corner.
        arrow.addTriangle (0.0f, -13.0f, -3.6f, -7.0f, 3.6f, -7.0f);
        arrow.addRectangle (-0.9f, -7.5f, 1.8f, 5.0f);
        g.setColour (palette::accent);
        g.fillPath (arrow, juce::AffineTransform::rotation (angle).translated (c));
    }

    void paintLed (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        // Neighbouring LEDs are only 14 px apart, so the glow stays small.
        const auto c = b.getCentre();
        const auto lit = frame.proportion();

        g.setColour (juce::Colour (0xff0a0a0b));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (c));

        if (lit > 0.0f)
            fillGlow (g, c, 7.0f, palette::accent, 0.5f * lit);

        const auto core = juce::Colour (0xff3b3026).interpolatedWith (juce::Colour (0xffffb864), lit);
        // The second colour is darkened by 0.25 when the LED is off, by 0.125 at half level and
        // not at all when it is fully lit.
        fillDome (g, c, 3.6f, core.brighter (0.15f), core.darker (0.25f * (1.0f - lit)));

        if (lit > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.45f * lit));
            g.fillEllipse (juce::Rectangle<float> (2.2f, 1.6f).withCentre (c.translated (-0.6f, -1.3f)));
        }
    }

    // The rings are drawn in a 97 px square around a 94 px knob.
    constexpr float ringRadius = 45.0f;
    constexpr float ringThickness = 2.6f;

    void paintRingTrack (juce::Graphics& g, juce::Point<float> c)
    {
        strokeArc (g, c, ringRadius, sweepStart, sweepEnd, ringThickness, juce::Colour (0xff26282c));
    }

    void paintRingEmpty (juce::Graphics& g, juce::Rectangle<float> b, Frame)
    {
        paintRingTrack (g, b.getCentre());
    }

    void paintRingSegment (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        paintRingTrack (g, c);

        const auto angle = sweepAngle (frame.proportion());
        // In radians: at radius 45 the bright segment is 2 x 0.11 x 45 = 9.9 px long, and the halo
        // beneath it, 1.8 times as wide, about 17.8 px.
        constexpr auto halfWidth = 0.11f;
        strokeArc (g, c, ringRadius, angle - halfWidth * 1.8f, angle + halfWidth * 1.8f, ringThickness + 2.0f, palette::accent.withAlpha (0.18f));
        strokeArc (g, c, ringRadius, angle - halfWidth, angle + halfWidth, ringThickness, palette::accent);
    }

    void paintRingLevel (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        const auto c = b.getCentre();
        paintRingTrack (g, c);

        // Dividing by count keeps extent below 1: of 90 frames, frame 45 gives 0.5 and frame 89
        // gives 0.989. Frame 0 is the bare track, the same picture as paintRingEmpty draws.
        const auto extent = (float) frame.index / (float) frame.count;
        if (extent > 0.0f)
            strokeArc (g, c, ringRadius, sweepStart, sweepAngle (extent), ringThickness, juce::Colour (0xffa9adb3));
    }
}

void addKnobImages (ImageList& list)
{
    // The painters use fixed radii, so a size given here can't change without its painter.
    // addSingle is passed complete file names, while the other two helpers get names without .png.
    addPair (list, "knob_big_arrow_94px", 94, 94, 135, paintBigKnob);
    addPair (list, "knob_small_white_48px", 48, 48, 135, paintSmallWhiteKnob);
    addPair (list, "knob_small_dark_36px", 36, 36, 135, paintSmallDarkKnob);
    addPair (list, "knob_mod_hole", 36, 36, 1, paintModHole);
    addDoubleOnly (list, "knob_small_arrow_40px", 40, 40, 135, paintSmallArrowKnob);
    addPair (list, "led_32px", 32, 32, 101, paintLed);
    addSingle (list, "modring_big_90frames.png", 97, 97, 90, 2, paintRingSegment);
    addSingle (list, "modring_big_level_90frames.png", 97, 97, 90, 2, paintRingLevel);
    addSingle (list, "modring_big_empty.png", 97, 97, 1, 2, paintRingEmpty);
}

} // namespace solvar::assets
