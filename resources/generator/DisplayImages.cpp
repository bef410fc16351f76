/*
 * Appends the specs for pictures that show a value or a mode. Painters are closures that keep
 * their settings by copy, since addPair stores them and they run after the functions that made
 * them have returned. The meter and filter painters ignore the bounds they are given and use fixed
 * coordinates that match controls laid over or under them, so their positions and the sizes in
 * addDisplayImages must change together. The speed tags and the mode switch follow their bounds,
 * and the mode switch is the one filmstrip here.
 */
#include "ImageTable.h"

// Pictures shown by value: meter scales, the sidechain filter displays, the
// speed tags and the meter-mode switch.

namespace solvar::assets
{

namespace
{
    //==========================================================================
    // The meter scale lies over the gain-reduction meter: the meter starts 20 px
    // in and 2 px down, is 88 x 256, and the scale's labels sit to its left.
    constexpr float meterLeft = 20.0f, meterTop = 2.0f, meterWidth = 88.0f, meterHeight = 256.0f;

    // floorDb is negative and labelStep positive, and the step must divide the range evenly: -20
    // with a step of 2 gives 10 steps and 11 labels. A step of 3 would round to 7 steps and put
    // the last tick at -21, below the scale.
    Painter meterScale (double floorDb, double labelStep)
    {
        return [floorDb, labelStep] (juce::Graphics& g, juce::Rectangle<float>, Frame)
        {
            g.setColour (palette::line);
            g.drawRoundedRectangle ({ meterLeft - 0.5f, meterTop - 0.5f, meterWidth + 1.0f, meterHeight + 1.0f }, 2.0f, 0.8f);

            const auto innerTop = meterTop + 1.0f, innerHeight = meterHeight - 3.0f;
            const auto numSteps = juce::roundToInt (-floorDb / labelStep);
            const auto font = uiFont (7.5f);

            for (int i = 0; i <= numSteps; ++i)
            {
                const auto db = -labelStep * i;
                // Both values are negative or zero, so the ratio runs from 0 at the top to 1 at
                // the floor. On the 20 dB scale, -10 gives 3 + 253 * 0.5 = 129.5.
                const auto y = innerTop + innerHeight * (float) (db / floorDb);
                strokeLine (g, { meterLeft - 4.5f, y }, { meterLeft - 1.5f, y }, 0.8f, palette::textDim);

                // Labels carry no minus sign. Steps below 1 need one decimal, and a trailing ".0"
                // is then cut, so the 2.5 dB scale reads 0, 0.5, 1, 1.5, 2, 2.5.
                auto text = juce::String (std::abs (db), labelStep < 1.0 ? 1 : 0);
                if (text.endsWith (".0"))
                    text = text.dropLastCharacters (2);
                auto area = juce::Rectangle<float> (0.0f, y - 5.0f, meterLeft - 5.5f, 10.0f);
                // The end labels are moved inwards. Centred on its tick at y 3, the first box
                // would start at -2, outside the picture; the last one is lifted to end at 258,
                // level with the meter's bottom edge.
                if (i == 0)
                    area = area.withY (y - 2.0f);
                else if (i == numSteps)
                    area = area.withY (y - 8.0f);
                drawText (g, text, area, font, palette::textDim, juce::Justification::centredRight);
            }
        };
    }

    void paintZoomHint (juce::Graphics& g, juce::Rectangle<float>, Frame)
    {
        const juce::Point<float> c (meterLeft + meterWidth * 0.5f, meterTop + 112.0f);
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillEllipse (juce::Rectangle<float> (40.0f, 40.0f).withCentre (c));
        g.setColour (palette::accent.withAlpha (0.9f));
        g.drawEllipse (juce::Rectangle<float> (40.0f, 40.0f).withCentre (c), 1.0f);

        // The lens sits up and to the left of the disc's centre to make room for the handle, which
        // starts on the lens's rim: 5 across and 5 down is about 7 from its centre, the lens's
        // radius.
        const auto lens = c.translated (-3.0f, -3.0f);
        g.setColour (palette::text);
        g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (lens), 1.6f);
        strokeLine (g, lens.translated (5.0f, 5.0f), lens.translated (10.5f, 10.5f), 2.4f, palette::text);
        strokeLine (g, lens.translated (-3.5f, 0.0f), lens.translated (3.5f, 0.0f), 1.3f, palette::text);
        strokeLine (g, lens.translated (0.0f, -3.5f), lens.translated (0.0f, 3.5f), 1.3f, palette::text);
    }

    //==========================================================================
    // Sidechain filter display, 120 x 94: the knob sits at (39, 12, 48, 48),
    // the type menu button covers (8, 61, 104, 26), the soft switch is at x 90
    // (emphasis) or 74 (dip).
    const juce::Point<float> scKnobCentre (63.0f, 36.0f);

    // The two lists run in parallel, and proportions needs at least as many entries as labels. A
    // proportion of 0 is the lower left end of the knob's sweep, 0.5 the top and 1 the lower
    // right. Ticks start at radius 24.5, just outside the 48 pixel knob.
    void drawKnobScale (juce::Graphics& g, const juce::StringArray& labels, const std::vector<float>& proportions)
    {
        const auto font = uiFont (6.8f);

        for (int i = 0; i < labels.size(); ++i)
        {
            const auto angle = sweepAngle (proportions[(size_t) i]);
            strokeLine (g, scKnobCentre.getPointOnCircumference (24.5f, angle), scKnobCentre.getPointOnCircumference (26.5f, angle), 0.8f, palette::mark);

            // Push each label out by its own half-extent along the radius.
            const auto halfWidth = font.getStringWidthFloat (labels[i]) * 0.5f, halfHeight = 3.6f;
            // Keeps the gap to the ticks even for wide and narrow labels: at the top the text's
            // centre lies at 28 + 3.6, straight out to the side at 28 plus half the text's width.
            const auto radius = 28.0f + std::abs (std::sin (angle)) * halfWidth + std::abs (std::cos (angle)) * halfHeight;
            const auto centre = scKnobCentre.getPointOnCircumference (radius, angle);
            drawText (g, labels[i], juce::Rectangle<float> (halfWidth * 2.0f + 4.0f, 9.0f).withCentre (centre), font, palette::textDim);
        }
    }

    // The type is 0 for emphasis, 1 for dip and 2 for low-pass. It selects the knob scale, the
    // width of the type field and the place of the "soft" label, which low-pass does not have.
    Painter scFilterDisplay (const juce::String& title, int type)
    {
        return [title, type] (juce::Graphics& g, juce::Rectangle<float>, Frame)
        {
            if (type == 2)
            {
                // 1 kHz to 22.05 kHz, square-root skew.
                std::vector<float> positions;
                // The same skew has to apply to the knob for the ticks to be true. For example, 2
                // kHz gives sqrt (1000 / 21050), about 0.22, and 5 kHz about 0.44.
                for (auto hz : { 1000.0, 2000.0, 5000.0, 10000.0, 22050.0 })
                    positions.push_back ((float) std::sqrt ((hz - 1000.0) / 21050.0));
                drawKnobScale (g, { "1k", "2k", "5k", "10k", "22k" }, positions);
            }
            else
            {
                // Nine evenly spaced positions, placed by index and not by frequency: "off" is at
                // 0 and "1k4", the fifth, at 0.5, the top.
                std::vector<float> positions;
                for (int i = 0; i <= 8; ++i)
                    positions.push_back ((float) i / 8.0f);
                drawKnobScale (g, { "off", "250", "400", "750", "1k4", "3k", "6k", "9k", "12k" }, positions);
            }

            // The clickable type field along the bottom.
            const auto switchX = type == 0 ? 90.0f : 74.0f;
            // The field ends 2 pixels before the soft switch: at x 88 for emphasis, at 72 for dip.
            // Low-pass takes the full 104 pixels, and switchX is then not used.
            auto field = juce::Rectangle<float> (8.0f, 64.0f, type == 2 ? 104.0f : switchX - 10.0f, 20.0f);
            g.setColour (palette::field);
            g.fillRoundedRectangle (field, 4.0f);
            g.setColour (palette::line);
            g.drawRoundedRectangle (field, 4.0f, 0.8f);

            auto textArea = field.reduced (6.0f, 0.0f);
            // Taking the chevron's 7 pixels off textArea first keeps the title from running into
            // it.
            drawChevron (g, textArea.removeFromRight (7.0f).withSizeKeepingCentre (7.0f, 7.0f), 'd', 1.2f, palette::textDim);
            drawText (g, title, textArea, uiFont (7.5f, true, 0.02f), palette::accent, juce::Justification::centredLeft);

            if (type == 0)
                drawText (g, "soft", { 90.0f, 48.5f, 29.0f, 10.0f }, uiFont (7.5f), palette::textDim);
            else if (type == 1)
                drawText (g, "soft", { 100.0f, 68.0f, 20.0f, 10.0f }, uiFont (7.5f), palette::textDim);
        };
    }

    //==========================================================================
    Painter speedTag (const juce::String& text)
    {
        return [text] (juce::Graphics& g, juce::Rectangle<float> b, Frame)
        {
            // The corner radius is half the body's height, so the tag has round ends at whatever
            // size it is drawn.
            auto body = b.reduced (1.0f, 1.5f);
            g.setColour (palette::field);
            g.fillRoundedRectangle (body, body.getHeight() * 0.5f);
            g.setColour (palette::line);
            g.drawRoundedRectangle (body, body.getHeight() * 0.5f, 0.8f);
            drawText (g, text, body.reduced (4.0f, 0.0f), uiFont (8.5f), palette::accent);
        };
    }

    // One frame per mode, in the order of the names: 0 is TRUE GR, 1 PPM, 2 VU. The index is
    // clamped, so a larger frame count would repeat VU instead of reading past the array. A new
    // mode needs a new name, a new upper limit and a higher frame count in addDisplayImages.
    void paintMeterMode (juce::Graphics& g, juce::Rectangle<float> b, Frame frame)
    {
        static const char* names[] = { "TRUE GR", "PPM", "VU" };
        auto body = b.reduced (0.5f, 0.5f);
        g.setColour (palette::field);
        g.fillRoundedRectangle (body, 3.0f);
        g.setColour (palette::line);
        g.drawRoundedRectangle (body, 3.0f, 0.7f);

        drawText (g, names[juce::jlimit (0, 2, frame.index)], body, uiFont (7.5f, true, 0.05f), palette::text);
    }
}

void addDisplayImages (ImageList& list)
{
    addPair (list, "meter2_overlay_20", 109, 261, 1, meterScale (-20.0, 2.0));
    addPair (list, "meter2_overlay_5", 109, 261, 1, meterScale (-5.0, 1.0));
    addPair (list, "meter2_overlay_2-5", 109, 261, 1, meterScale (-2.5, 0.5));
    addPair (list, "meterZoomHint", 109, 261, 1, paintZoomHint);

    for (auto channel : { "ch1", "ch2" })
    {
        // Both channels get identical pictures under their own names, such as
        // sc_filterType_ch1_dip. Starting from a juce::String is needed because two plain
        // character pointers cannot be added.
        const juce::String prefix = juce::String ("sc_filterType_") + channel + "_";
        addPair (list, prefix + "emphasis", 120, 94, 1, scFilterDisplay ("SC EMPHASIS", 0));
        addPair (list, prefix + "dip", 120, 94, 1, scFilterDisplay ("SC DIP", 1));
        addPair (list, prefix + "lp", 120, 94, 1, scFilterDisplay ("SC LP", 2));
    }

    // First the end of the file name, then the text drawn on the tag. They differ where the text
    // is shortened or holds a slash, which would act as a folder separator in a path.
    const std::pair<const char*, const char*> tags[] = {
        { "slow", "slow" }, { "fast", "fast" }, { "medslow", "m.slow" }, { "medfast", "m.fast" },
        { "slowpeak", "slow/peak" }, { "rms", "rms" }, { "rmspeak", "rms/peak" }, { "medium", "medium" }
    };
    for (auto& [name, text] : tags)
        addPair (list, juce::String ("speedswitch_") + name, 54, 19, 1, speedTag (text));

    addPair (list, "meterModeSwitch", 57, 14, 3, paintMeterMode);
}

} // namespace solvar::assets
