/*
 * Appends the image specs for the plug-in's buttons to a shared list, with a separate image for
 * each state instead of a filmstrip. Small factory functions take a state flag or a colour and
 * return a Painter closure holding copies of them. addPair stores that closure twice, for the
 * normal and the double-size file, without calling it. When a painter does run, it works in
 * logical pixels from the bounds it is given, and its layers go from back to front, so the order
 * of the draw calls decides what stays visible.
 */
#include "ImageTable.h"

// Toggles and image buttons: each in its on/off or up/down state.

namespace solvar::assets
{

namespace
{
    juce::Colour symbolColour (bool bright)
    {
        return bright ? palette::accent : palette::mark;
    }

    // The ring is open at twelve o'clock and the stem stands in the opening. The shape reaches
    // 1.25 radii above c but one radius below it, so it looks too high when c is the button's
    // centre. Callers therefore pass a point shifted down by about an eighth of the radius: 0.8
    // for radius 6, 0.6 for radius 4.6.
    void drawPowerSymbol (juce::Graphics& g, juce::Point<float> c, float radius, float thickness, juce::Colour colour)
    {
        // Half the opening, in radians from twelve o'clock. The arc runs clockwise from 0.62 to
        // two pi minus 0.62, which leaves about 71 degrees free for the stem.
        const auto gap = 0.62f;
        strokeArc (g, c, radius, gap, juce::MathConstants<float>::twoPi - gap, thickness, colour);
        strokeLine (g, c.translated (0.0f, -radius * 1.25f), c.translated (0.0f, -radius * 0.2f), thickness, colour);
    }

    void drawLinkSymbol (juce::Graphics& g, juce::Point<float> c, float size, juce::Colour colour)
    {
        // Two rounded chain links at 45 degrees.
        juce::Path links;
        // For size 13 a link is 7.28 long and 3.9 high. The first spans x from -5.46 to 1.82, the
        // second from -1.82 to 5.46, so they overlap by 3.64 and the pair is symmetric about the
        // origin.
        const auto w = size * 0.56f, h = size * 0.3f;
        links.addRoundedRectangle (-w + size * 0.14f, -h * 0.5f, w, h, h * 0.5f);
        links.addRoundedRectangle (-size * 0.14f, -h * 0.5f, w, h, h * 0.5f);
        g.setColour (colour);
        // The path is built around the origin so that the rotation turns it about its own middle;
        // only then is it moved to c. The negative angle makes the links rise to the right, since
        // y points down.
        g.strokePath (links, juce::PathStrokeType (size * 0.09f),
                      juce::AffineTransform::rotation (-juce::MathConstants<float>::pi * 0.25f).translated (c));
    }

    // Three layers: a soft shadow set one pixel lower, a rim, and a face 1.2 smaller that leaves
    // the rim showing as a thin ring. With radius 12.5 the shadow ends 16 pixels below the centre,
    // inside the 18 that a 36 pixel picture has.
    void drawRoundButtonBody (juce::Graphics& g, juce::Point<float> c, float radius)
    {
        fillGlow (g, c.translated (0.0f, 1.0f), radius + 2.5f, juce::Colours::black, 0.6f);
        fillDome (g, c, radius, palette::controlLight, juce::Colour (0xff1a1b1e));
        fillDome (g, c, radius - 1.2f, juce::Colour (0xff2b2e32), juce::Colour (0xff232528));
    }

    // The lamp colour matters in both states: unlit, the core is the same colour taken 78 percent
    // of the way to near black, so the solo and warm buttons keep a different tint when off.
    Painter lampButton (juce::Colour lampColour, bool lit)
    {
        return [lampColour, lit] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            const auto c = b.getCentre();
            drawRoundButtonBody (g, c, 12.5f);

            if (lit)
                fillGlow (g, c, 9.0f, lampColour, 0.55f);

            const auto core = lit ? lampColour : lampColour.interpolatedWith (juce::Colour (0xff151515), 0.78f);
            fillDome (g, c, 4.2f, core.brighter (lit ? 0.3f : 0.05f), core.darker (0.3f));
            if (lit)
            {
                // A small highlight up and to the left of the centre, drawn last so that it lies
                // on the lit core.
                g.setColour (juce::Colours::white.withAlpha (0.5f));
                g.fillEllipse (juce::Rectangle<float> (2.4f, 1.7f).withCentre (c.translated (-0.9f, -1.7f)));
            }
        };
    }

    // The symbol callback gets the centre and the colour chosen for the state, so one body serves
    // the power and the question mark buttons. The closure keeps its own copy of the callback,
    // which lets callers pass a local lambda.
    Painter symbolButton (bool bright, std::function<void (juce::Graphics&, juce::Point<float>, juce::Colour)> symbol)
    {
        return [bright, symbol] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            const auto c = b.getCentre();
            drawRoundButtonBody (g, c, 12.5f);
            if (bright)
                fillGlow (g, c, 12.0f, palette::accent, 0.12f);
            symbol (g, c, symbolColour (bright));
        };
    }

    // The flat 22 pixel variant. The outline is inset half a pixel more than the disc, so its 0.8
    // wide stroke stays on the disc instead of spilling over the edge.
    Painter smallSymbol (bool bright, bool power)
    {
        return [bright, power] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            const auto c = b.getCentre();
            g.setColour (palette::control.withAlpha (bright ? 1.0f : 0.7f));
            g.fillEllipse (b.reduced (2.0f));
            g.setColour (palette::line);
            g.drawEllipse (b.reduced (2.5f), 0.8f);

            if (power)
                drawPowerSymbol (g, c.translated (0.0f, 0.6f), 4.6f, 1.4f, symbolColour (bright));
            else
                drawLinkSymbol (g, c, 13.0f, symbolColour (bright));
        };
    }

    Painter abSwitch (bool bLit)
    {
        return [bLit] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            auto body = b.reduced (1.5f, 3.0f);
            g.setColour (palette::field);
            g.fillRoundedRectangle (body, 4.0f);
            g.setColour (palette::line);
            g.drawRoundedRectangle (body, 4.0f, 0.8f);

            // Each half is cut from a fresh temporary, so body itself is not changed. For 74 x 28
            // the body is 71 wide, the inset area 67, and each half 71 / 2 - 2 = 33.5, so the two
            // meet exactly in the middle.
            auto left = body.reduced (2.0f).removeFromLeft (body.getWidth() * 0.5f - 2.0f);
            auto right = body.reduced (2.0f).removeFromRight (body.getWidth() * 0.5f - 2.0f);
            g.setColour (palette::control);
            g.fillRoundedRectangle (bLit ? right : left, 3.0f);

            const auto font = uiFont (12.5f, true);
            drawText (g, "A", left, font, bLit ? palette::textDim : palette::accent);
            drawText (g, "B", right, font, bLit ? palette::accent : palette::textDim);
        };
    }

    void paintCopyButton (juce::Graphics& g, juce::Rectangle<float> b, bool down)
    {
        auto body = b.reduced (3.0f, 3.0f);
        g.setColour (down ? palette::controlLight : palette::field);
        g.fillRoundedRectangle (body, 4.0f);
        g.setColour (palette::line);
        g.drawRoundedRectangle (body, 4.0f, 0.8f);

        // Two overlapping sheets: copy the active slot into the other one.
        const auto c = body.getCentre();
        const auto sheet = juce::Rectangle<float> (8.0f, 10.0f);
        g.setColour (palette::textDim);
        g.drawRoundedRectangle (sheet.withCentre (c.translated (-1.8f, -1.5f)), 1.2f, 1.1f);
        // The front sheet is first filled with the body's own colour, which must match the fill
        // chosen above for the same down state. It hides the back sheet's lines where the two
        // overlap; without it both outlines would cross.
        g.setColour (down ? palette::controlLight : palette::field);
        g.fillRoundedRectangle (sheet.withCentre (c.translated (1.8f, 1.5f)), 1.2f);
        g.setColour (palette::text);
        g.drawRoundedRectangle (sheet.withCentre (c.translated (1.8f, 1.5f)), 1.2f, 1.1f);
    }

    void paintQuestionMark (juce::Graphics& g, juce::Point<float> c, juce::Colour colour)
    {
        drawText (g, "?", juce::Rectangle<float> (20.0f, 20.0f).withCentre (c.translated (0.0f, 0.5f)), uiFont (14.0f, true), colour);
    }

    // The letter is built from a dot and a rounded bar, not from a font. The dot ends 3.8 above
    // the centre and the bar starts 2.4 above it, which leaves a gap of 1.4.
    void paintInfo (juce::Graphics& g, juce::Rectangle<float> b, Frame)
    {
        const auto c = b.getCentre();
        drawRoundButtonBody (g, c, 12.5f);
        g.setColour (palette::text);
        g.fillEllipse (juce::Rectangle<float> (2.4f, 2.4f).withCentre (c.translated (0.0f, -5.0f)));
        g.fillRoundedRectangle (juce::Rectangle<float> (2.2f, 8.0f).withCentre (c.translated (0.0f, 1.6f)), 0.8f);
    }

    Painter styleEditorButton (bool on)
    {
        return [on] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            // For a 20 pixel high picture the body is 19 high, so the corner radius of 9.5 gives
            // fully round ends. Another height needs another radius.
            auto body = b.reduced (0.5f);
            g.setColour (on ? palette::controlRaised : palette::field);
            g.fillRoundedRectangle (body, 9.5f);
            g.setColour (on ? palette::accentDim.brighter (0.3f) : palette::line);
            g.drawRoundedRectangle (body, 9.5f, 0.8f);

            auto textArea = body.reduced (12.0f, 0.0f);
            // This also shortens textArea, so it has to come before the caption is drawn. Of 94
            // pixels the chevron's slot takes 10, and the caption is centred in the remaining 84.
            auto chevron = textArea.removeFromRight (10.0f).withSizeKeepingCentre (8.0f, 8.0f);
            drawText (g, on ? "Hide Controls" : "Edit Style", textArea, uiFont (10.5f), palette::text);
            drawChevron (g, chevron, on ? 'u' : 'd', 1.3f, on ? palette::accent : palette::textDim);
        };
    }

    // Unlike lampButton, the unlit core is a fixed grey brown and lampColour has no effect, so one
    // off picture can serve both the orange and the red lamp.
    Painter ledButton (juce::Colour lampColour, bool lit)
    {
        return [lampColour, lit] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            // A small key with a lamp, 27 x 30.
            const auto key = juce::Rectangle<float> (16.0f, 16.0f).withCentre (b.getCentre());
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.fillRoundedRectangle (key.translated (0.0f, 1.0f).expanded (1.0f), 4.0f);
            juce::ColourGradient face (palette::controlLight, key.getX(), key.getY(), juce::Colour (0xff1f2124), key.getX(), key.getBottom(), false);
            g.setGradientFill (face);
            g.fillRoundedRectangle (key, 3.5f);

            const auto c = key.getCentre();
            // The glow's radius of 7 stays within the key, whose half width is 8.
            if (lit)
                fillGlow (g, c, 7.0f, lampColour, 0.6f);
            const auto core = lit ? lampColour : juce::Colour (0xff3a3632);
            fillDome (g, c, 2.8f, core.brighter (0.25f), core.darker (0.3f));
        };
    }

    // The direction is a drawChevron code, here 'l' or 'r'. Without a background nothing but the
    // chevron is painted, so the pressed state then shows in its colour alone.
    Painter arrowButton (char direction, bool down, bool withBackground)
    {
        return [direction, down, withBackground] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            if (withBackground)
            {
                auto body = b.reduced (1.0f);
                g.setColour (down ? palette::control.brighter (0.12f) : palette::field);
                g.fillRoundedRectangle (body, 4.0f);
                g.setColour (palette::line);
                g.drawRoundedRectangle (body, 4.0f, 0.8f);
            }

            drawChevron (g, juce::Rectangle<float> (8.0f, 8.0f).withCentre (b.getCentre()), direction, 1.5f,
                         down ? palette::accent : palette::textDim);
        };
    }
}

// The names become file names, so renaming one changes the files that are written. The sizes are
// logical pixels and belong with the fixed measures in the painters above.
void addButtonImages (ImageList& list)
{
    addPair (list, "link_button_on", 22, 22, 1, smallSymbol (true, false));
    addPair (list, "link_button_off", 22, 22, 1, smallSymbol (false, false));
    addPair (list, "bypass_button_sm_on", 22, 22, 1, smallSymbol (true, true));
    addPair (list, "bypass_button_sm_off", 22, 22, 1, smallSymbol (false, true));

    addPair (list, "abSwitch_a", 74, 28, 1, abSwitch (false));
    addPair (list, "abSwitch_b", 74, 28, 1, abSwitch (true));
    addPair (list, "abCopyButton", 39, 28, 1, [] (juce::Graphics& g, juce::Rectangle<float> b, Frame) { paintCopyButton (g, b, false); });
    addPair (list, "abCopyButton_down", 39, 28, 1, [] (juce::Graphics& g, juce::Rectangle<float> b, Frame) { paintCopyButton (g, b, true); });

    addPair (list, "button_solo_on", 36, 36, 1, lampButton (palette::red, true));
    addPair (list, "button_solo_off", 36, 36, 1, lampButton (palette::red, false));
    addPair (list, "button_warm_on", 36, 36, 1, lampButton (palette::accent, true));
    addPair (list, "button_warm_off", 36, 36, 1, lampButton (palette::accent, false));

    // Wraps drawPowerSymbol to fit symbolButton's callback, adding the radius, the thickness and
    // the downward shift that centres the symbol.
    const auto power = [] (juce::Graphics& g, juce::Point<float> c, juce::Colour colour) { drawPowerSymbol (g, c.translated (0.0f, 0.8f), 6.0f, 1.8f, colour); };
    addPair (list, "power_on", 36, 36, 1, symbolButton (true, power));
    addPair (list, "power_off", 36, 36, 1, symbolButton (false, power));
    addPair (list, "support_on", 36, 36, 1, symbolButton (true, paintQuestionMark));
    addPair (list, "support_off", 36, 36, 1, symbolButton (false, paintQuestionMark));
    addPair (list, "info", 36, 36, 1, paintInfo);

    addPair (list, "styleEditorButton_on", 119, 20, 1, styleEditorButton (true));
    addPair (list, "styleEditorButton_off", 119, 20, 1, styleEditorButton (false));

    addPair (list, "button_led_orange", 27, 30, 1, ledButton (palette::accent, true));
    addPair (list, "button_led_red", 27, 30, 1, ledButton (palette::red, true));
    // The colour passed here is not used, because the lamp is unlit.
    addPair (list, "button_led_off", 27, 30, 1, ledButton (palette::accent, false));

    addPair (list, "style_next", 29, 18, 1, arrowButton ('r', false, true));
    addPair (list, "style_next_down", 29, 18, 1, arrowButton ('r', true, true));
    addPair (list, "style_prev", 29, 18, 1, arrowButton ('l', false, true));
    addPair (list, "style_prev_down", 29, 18, 1, arrowButton ('l', true, true));
    addPair (list, "preset_next", 21, 18, 1, arrowButton ('r', false, false));
    addPair (list, "preset_next_down", 21, 18, 1, arrowButton ('r', true, false));
    addPair (list, "preset_prev", 21, 18, 1, arrowButton ('l', false, false));
    addPair (list, "preset_prev_down", 21, 18, 1, arrowButton ('l', true, false));
}

} // namespace solvar::assets
