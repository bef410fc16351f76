/*
 * Draws the static artwork behind the editor and the about box, plus the bottom strip and a small
 * arrow. A background is built from back to front: paintWindow fills the frame, drawPanel puts
 * rounded boxes on it, and the text helpers write on the boxes. Most coordinates are absolute, so
 * moving a control in the editor means moving its label here by hand. addPanelImages registers the
 * painters as single-frame images whose sizes match what they assume.
 */
#include "ImageTable.h"

// The editor's backgrounds. Every panel, title and control label sits where
// the editor places its controls, in the editor's own 1085 x 668 pixels.

namespace solvar::assets
{

namespace
{
    using Rect = juce::Rectangle<float>;

    void drawPanel (juce::Graphics& g, Rect area)
    {
        juce::ColourGradient shade (palette::panelTop, area.getX(), area.getY(),
                                    palette::panelBottom, area.getX(), area.getBottom(), false);
        g.setGradientFill (shade);
        g.fillRoundedRectangle (area, 6.0f);
        g.setColour (palette::panelEdge);
        // Pulled in by half a pixel, the 1 px outline fills whole pixels inside the area instead
        // of blurring across its edge.
        g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        // A faint light line one row below the top; the 6 px inset at both ends equals the corner
        // radius and keeps it off the curves.
        g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + 6.0f, area.getRight() - 6.0f);
    }

    void drawSectionTitle (juce::Graphics& g, const juce::String& text, float x, float y, float lineEnd)
    {
        const auto font = uiFont (9.0f, true, 0.12f);
        drawText (g, text, { x, y, 200.0f, 11.0f }, font, palette::text, juce::Justification::centredLeft);
        // Measured with the font that draws the text, so the rule begins 8 px after the title
        // whatever its length; a title that reaches lineEnd gets no rule. The offset of 5.5 is the
        // middle of the 11 px text box.
        const auto textEnd = x + font.getStringWidthFloat (text) + 8.0f;
        if (lineEnd > textEnd)
            strokeLine (g, { textEnd, y + 5.5f }, { lineEnd, y + 5.5f }, 0.8f, palette::line);
    }

    /** A caption centred over or under a control's bounds. */
    void labelAbove (juce::Graphics& g, const juce::String& text, float x, float y, float width)
    {
        // Takes the control's left, top and width: a 48 px wide control at x 49, y 69 gets its
        // caption at centre 73, y 56.5.
        drawCaption (g, text, x + width * 0.5f, y - 12.5f);
    }

    // Wants the control's bottom edge, not its top: THRESHOLD passes 261 and gets its caption at y
    // 263.
    void labelBelow (juce::Graphics& g, const juce::String& text, float x, float bottom, float width)
    {
        drawCaption (g, text, x + width * 0.5f, bottom + 2.0f);
    }

    void paintWindow (juce::Graphics& g, Rect b)
    {
        juce::ColourGradient back (palette::windowTop, 0.0f, 0.0f, palette::windowBottom, 0.0f, b.getBottom(), false);
        g.setGradientFill (back);
        g.fillRect (b);
    }

    void paintWordmark (juce::Graphics& g, Rect area, float height, juce::Justification justification)
    {
        drawText (g, "SOLVAR", area, uiFont (height, true, 0.28f), palette::text, justification);
    }

    //==========================================================================
    void paintTopBar (juce::Graphics& g)
    {
        g.setColour (palette::bar);
        g.fillRect (0.0f, 0.0f, 1085.0f, 41.0f);
        g.setColour (palette::panelEdge);
        g.drawHorizontalLine (41, 0.0f, 1085.0f);

        paintWordmark (g, { 18.0f, 8.0f, 160.0f, 24.0f }, 17.0f, juce::Justification::centredLeft);
        g.setColour (palette::accent);
        g.fillRoundedRectangle (18.0f, 31.0f, 14.0f, 2.0f, 1.0f);

        // Captions over the three text switches of the top bar.
        drawCaption (g, "CONTROLS", 780.0f, 4.0f, palette::textFaint, 7.5f);
        drawCaption (g, "STEREO", 874.0f, 4.0f, palette::textFaint, 7.5f);
        drawCaption (g, "QUALITY", 982.0f, 4.0f, palette::textFaint, 7.5f);
        g.setColour (palette::line);
        for (auto x : { 827.0f, 929.0f, 1035.0f })
            g.drawVerticalLine ((int) x, 9.0f, 33.0f);
    }

    // The x positions are those of channel 1 and dx moves them: with 614 the SC HP control at 49
    // lands on 663. The panel is passed separately because it doesn't follow dx exactly; 8 + 614
    // is 622, but the second panel starts at 625 and is 1 px wider.
    void paintChannel (juce::Graphics& g, Rect panel, float dx, const juce::String& name)
    {
        drawPanel (g, panel);

        // Sidechain row.
        labelAbove (g, "SC HP", 49.0f + dx, 69.0f, 48.0f);
        labelAbove (g, "RELAX", 287.0f + dx, 69.0f, 48.0f);
        labelAbove (g, "GR LIMIT", 385.0f + dx, 69.0f, 48.0f);

        drawSectionTitle (g, name, 22.0f + dx, 150.0f, 446.0f + dx);

        // Compressor: big knobs with rings, small knobs beside them.
        labelBelow (g, "THRESHOLD", 25.0f + dx, 261.0f, 94.0f);
        labelBelow (g, "RATIO", 153.0f + dx, 261.0f, 94.0f);
        labelBelow (g, "ATTACK", 25.0f + dx, 401.0f, 94.0f);
        labelBelow (g, "RELEASE", 153.0f + dx, 401.0f, 94.0f);

        labelAbove (g, "KNEE", 287.0f + dx, 173.0f, 48.0f);
        labelAbove (g, "MAKEUP", 385.0f + dx, 173.0f, 48.0f);
        drawCaption (g, "AUTO", 431.5f + dx, 246.0f, palette::textFaint, 7.0f);
        labelAbove (g, "REL CURVE", 287.0f + dx, 274.0f, 48.0f);
        labelAbove (g, "MIX", 385.0f + dx, 274.0f, 48.0f);
        labelBelow (g, "HYGGE", 291.0f + dx, 395.0f, 36.0f);
        labelBelow (g, "SOLO", 390.0f + dx, 395.0f, 36.0f);

        g.setColour (palette::line);
        // Halfway between the big knobs, which end at 153 + 94 = 247, and the small ones, which
        // start at 287.
        g.drawVerticalLine ((int) (267.0f + dx), 170.0f, 420.0f);
    }

    void paintCentreColumn (juce::Graphics& g)
    {
        // Runs from 465 to 619, which leaves 6 px to the channel panels ending at 459 and starting
        // at 625.
        drawPanel (g, { 465.0f, 47.0f, 154.0f, 390.0f });
        drawCaption (g, "GAIN", 542.5f, 78.0f, palette::text, 9.0f);
        drawCaption (g, "REDUCTION", 542.5f, 90.0f, palette::text, 9.0f);

        g.setColour (palette::well);
        g.fillRoundedRectangle (506.0f, 117.0f, 92.0f, 260.0f, 3.0f);

        drawText (g, "LINK", { 474.0f, 404.0f, 46.0f, 11.0f }, uiFont (8.5f, true, 0.06f), palette::textDim, juce::Justification::centredRight);
    }

    // Three panels side by side: 8 to 434, 440 to 934 and 940 to 1077, with 6 px between them.
    // Widening one means shifting the next along with its captions.
    void paintLowerPanel (juce::Graphics& g)
    {
        // Detector: three bands, each with RMS speed, peak, weight and ratio.
        drawPanel (g, { 8.0f, 443.0f, 426.0f, 190.0f });
        drawSectionTitle (g, "DETECTOR", 22.0f, 452.0f, 210.0f);
        drawCaption (g, "CROSSOVER", 84.0f, 476.0f, palette::textFaint, 7.5f);
        labelAbove (g, "MID / HIGH", 66.0f, 515.0f, 36.0f);
        labelAbove (g, "LOW / MID", 66.0f, 575.0f, 36.0f);

        labelAbove (g, "RMS", 182.0f, 502.0f, 36.0f);
        labelAbove (g, "PEAK", 248.0f, 502.0f, 36.0f);
        labelAbove (g, "WEIGHT", 309.0f, 502.0f, 36.0f);
        labelAbove (g, "X-RATIO", 370.0f, 502.0f, 36.0f);
        drawCaption (g, "SPEED", 337.0f, 459.0f, palette::textFaint, 7.5f);

        // Each y is the top of a row of 36 px controls; adding 13 centres the 11 px text on them
        // to within half a pixel, 502 + 13 + 5.5 being 520.5 against 520.
        const std::pair<const char*, float> rows[] = { { "HIGH", 502.0f }, { "MID", 546.0f }, { "LOW", 590.0f } };
        for (auto& [name, y] : rows)
            drawText (g, name, { 126.0f, y + 13.0f, 50.0f, 11.0f }, uiFont (8.5f, true, 0.06f), palette::textDim, juce::Justification::centredRight);
        g.setColour (palette::line.withAlpha (0.6f));
        // Rows are 44 px apart, so 8 px remain between controls; 542 is the middle of 538 to 546,
        // and 586 of 582 to 590.
        g.drawHorizontalLine (542, 130.0f, 420.0f);
        g.drawHorizontalLine (586, 130.0f, 420.0f);
        g.setColour (palette::line);
        g.drawVerticalLine (120, 480.0f, 625.0f);

        // Envelope modifiers: attack and release rows.
        drawPanel (g, { 440.0f, 443.0f, 494.0f, 190.0f });
        drawSectionTitle (g, "ENVELOPE", 454.0f, 452.0f, 630.0f);
        labelBelow (g, "SC SMOOTH", 645.0f, 493.0f, 36.0f);
        labelBelow (g, "ENV MIX", 870.0f, 493.0f, 36.0f);
        drawCaption (g, "MEMORY SPEED", 737.0f, 472.0f, palette::textFaint, 7.5f);

        // Each x is a control's left edge, so LOUD is centred on 519 + 18 = 537. The captions
        // stand only over the attack row at y 545.
        const std::pair<const char*, float> columns[] = { { "LOUD", 519.0f }, { "QUIET", 585.0f }, { "RANGE", 646.0f },
                                                          { "MEMORY", 721.0f }, { "TRANSIENT", 787.0f }, { "ENV 2", 870.0f } };
        for (auto& [name, x] : columns)
            labelAbove (g, name, x, 545.0f, 36.0f);

        const auto rowFont = uiFont (8.0f, true, 0.04f);
        drawText (g, "ATT", { 476.0f, 557.0f, 40.0f, 11.0f }, rowFont, palette::textDim, juce::Justification::centredLeft);
        drawText (g, "REL", { 476.0f, 601.0f, 40.0f, 11.0f }, rowFont, palette::textDim, juce::Justification::centredLeft);
        g.setColour (palette::line.withAlpha (0.6f));
        g.drawHorizontalLine (585, 450.0f, 920.0f);
        g.setColour (palette::line);
        g.drawVerticalLine (703, 530.0f, 625.0f);
        g.drawVerticalLine (853, 530.0f, 625.0f);

        // Stereo link between the channels.
        drawPanel (g, { 940.0f, 443.0f, 137.0f, 190.0f });
        drawSectionTitle (g, "STEREO LINK", 952.0f, 452.0f, 1064.0f);
        labelAbove (g, "BIAS", 1013.0f, 511.0f, 36.0f);
        // The two words flank the BIAS control, which spans 1013 to 1049: RMS ends at 1008 and
        // PEAK starts at 1050.
        drawText (g, "RMS", { 958.0f, 523.0f, 50.0f, 11.0f }, uiFont (7.5f), palette::textFaint, juce::Justification::centredRight);
        drawText (g, "PEAK", { 1050.0f, 523.0f, 26.0f, 11.0f }, uiFont (7.5f), palette::textFaint, juce::Justification::centredLeft);
        labelAbove (g, "FILTER", 952.0f, 589.0f, 36.0f);
        labelAbove (g, "LIMIT", 1012.0f, 589.0f, 36.0f);
    }

    /** The style strip along the bottom, 1085 x 29 from its own top. */
    void paintBottomStrip (juce::Graphics& g, float top)
    {
        // Every y is relative to top because two images share this code: the background draws it
        // at 639, ending at 668, and the bottom_row image at 0. An absolute y would be wrong in
        // one of them.
        g.setColour (palette::bar);
        g.fillRect (0.0f, top, 1085.0f, 29.0f);
        g.setColour (palette::panelEdge);
        g.drawHorizontalLine ((int) top, 0.0f, 1085.0f);

        drawText (g, "STYLE", { 12.0f, top + 8.0f, 38.0f, 15.0f }, uiFont (8.5f, true, 0.1f), palette::textDim, juce::Justification::centredRight);
        g.setColour (palette::field);
        g.fillRoundedRectangle (52.0f, top + 6.0f, 121.0f, 19.0f, 4.0f);
        g.setColour (palette::line);
        g.drawRoundedRectangle (52.0f, top + 6.0f, 121.0f, 19.0f, 4.0f, 0.8f);

        drawText (g, "HALVENOR", { 860.0f, top + 8.0f, 140.0f, 15.0f }, uiFont (8.0f, true, 0.2f), palette::textFaint, juce::Justification::centredRight);
    }

    void paintBackground (juce::Graphics& g, Rect b, Frame)
    {
        paintWindow (g, b);
        paintTopBar (g);
        paintChannel (g, { 8.0f, 47.0f, 451.0f, 390.0f }, 0.0f, "CHANNEL 1");
        paintChannel (g, { 625.0f, 47.0f, 452.0f, 390.0f }, 614.0f, "CHANNEL 2");
        paintCentreColumn (g);
        paintLowerPanel (g);
        paintBottomStrip (g, 639.0f);
    }

    void paintBottomRow (juce::Graphics& g, Rect, Frame)
    {
        paintBottomStrip (g, 0.0f);
    }

    void paintAboutBackground (juce::Graphics& g, Rect b, Frame)
    {
        paintWindow (g, b);
        // The panel is centred on 120 + 152 = 272, and so are the accent bar and the text boxes
        // below; the wordmark's own box centres on 276.
        drawPanel (g, { 120.0f, 70.0f, 304.0f, 300.0f });

        // Centred over the version line that the about box draws at y 175.
        paintWordmark (g, { 160.0f, 110.0f, 232.0f, 40.0f }, 30.0f, juce::Justification::centred);
        g.setColour (palette::accent);
        g.fillRoundedRectangle (260.0f, 152.0f, 24.0f, 2.5f, 1.2f);

        const auto body = uiFont (11.0f);
        drawText (g, "Stereo compressor", { 179.0f, 200.0f, 186.0f, 14.0f }, body, palette::text);
        drawText (g, "by Halvenor", { 179.0f, 216.0f, 186.0f, 14.0f }, body, palette::textDim);
        drawText (g, "Licensed under the GPL-3.0-or-later.", { 140.0f, 300.0f, 264.0f, 13.0f }, uiFont (9.0f), palette::textFaint);
        drawText (g, "Built with JUCE.", { 140.0f, 314.0f, 264.0f, 13.0f }, uiFont (9.0f), palette::textFaint);

        drawPanel (g, { 734.0f, 396.0f, 160.0f, 230.0f });
        drawCaption (g, "INTERFACE", 814.0f, 404.0f);
    }

    void paintArrowDown (juce::Graphics& g, Rect b, Frame)
    {
        juce::Path arrow;
        // Flat side up and tip down: in the 8 x 6 frame the corners are (0.5, 0.75), (7.5, 0.75)
        // and (4, 5.5).
        arrow.addTriangle (b.getX() + 0.5f, b.getY() + 0.75f, b.getRight() - 0.5f, b.getY() + 0.75f, b.getCentreX(), b.getBottom() - 0.5f);
        g.setColour (palette::textDim);
        g.fillPath (arrow);
    }
}

void addPanelImages (ImageList& list)
{
    // The painters assume these sizes: paintBackground ends its strip at 668 and paintBottomStrip
    // is 29 px tall, so a new size needs new coordinates too.
    addPair (list, "bg", 1085, 668, 1, paintBackground);
    addPair (list, "bg_about", 1085, 668, 1, paintAboutBackground);
    addPair (list, "bottom_row", 1085, 29, 1, paintBottomRow);
    addDoubleOnly (list, "arrow_down", 8, 6, 1, paintArrowDown);
}

} // namespace solvar::assets
