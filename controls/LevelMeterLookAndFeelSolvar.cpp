/*
 * Lays out and draws a gain-reduction meter. getMeterBounds gives each channel its half,
 * reductionBarArea turns a linear gain and decibelFloor into a rectangle, and drawMeterBar fills
 * it. The clip light and maximum number get empty rectangles. The tick marks use the same
 * one-pixel margins as the bar, so scale and bar line up.
 */
#include "controls/LevelMeterLookAndFeelSolvar.h"

#include <cmath>

LevelMeterLookAndFeelSolvar::LevelMeterLookAndFeelSolvar() = default;
LevelMeterLookAndFeelSolvar::~LevelMeterLookAndFeelSolvar() = default;

juce::Rectangle<float> LevelMeterLookAndFeelSolvar::getMeterBounds (juce::Rectangle<float> bounds,
                                                                    FFAU::LevelMeter::MeterFlags, int, int channel) const
{
    // Every channel is half as wide as the meter, whatever the channel count.
    const auto half = bounds.getWidth() / 2.0f;
    return { bounds.getX() + (float) channel * half, bounds.getY(), juce::jmax (half, 0.0f), bounds.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeelSolvar::getMeterClipIndicatorBounds (juce::Rectangle<float>,
                                                                                 FFAU::LevelMeter::MeterFlags) const
{
    return {};
}

juce::Rectangle<float> LevelMeterLookAndFeelSolvar::getMeterMaxNumberBounds (juce::Rectangle<float>,
                                                                             FFAU::LevelMeter::MeterFlags) const
{
    return {};
}

juce::Rectangle<float> LevelMeterLookAndFeelSolvar::reductionBarArea (juce::Rectangle<float> b, float level) const noexcept
{
    // A non-finite level (from NaN audio) shows no bar rather than a full one.
    if (! std::isfinite (level) || decibelFloor >= 0.0f)
        return {};

    // Whole-pixel edges with a one-pixel margin all round: bounds 15 wide and 100 high at the
    // origin give a bar area at (1, 1), 13 wide and 98 high.
    const auto left = std::ceil (b.getX()) + 1.0f;
    const auto top = std::ceil (b.getY()) + 1.0f;
    const auto width = std::floor (b.getRight()) - std::ceil (b.getX() + 2.0f);
    const auto height = std::floor (b.getBottom()) - (std::ceil (b.getY()) + 2.0f);

    // A level of zero has no logarithm and counts as the floor, a full bar. With the floor at -20,
    // level 0.5 is about -6 dB and fills 30 % of the height.
    const auto dB = level > 0.0f ? juce::jmax (20.0f * std::log10 (level), decibelFloor) : decibelFloor;
    const auto end = top + height * dB / decibelFloor;

    // A level above 1 gives positive dB and an end above the top; the clamps turn that into zero
    // height.
    return { left, juce::jmin (end, top), width, juce::jmax (end - top, 0.0f) };
}

void LevelMeterLookAndFeelSolvar::drawMeterBar (juce::Graphics& g, FFAU::LevelMeter::MeterFlags,
                                                juce::Rectangle<float> bounds, float level, float)
{
    const auto bar = reductionBarArea (bounds, level);

    if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f)
        return;

    g.setColour (findColour (FFAU::LevelMeter::lmMeterReductionColour));
    g.fillRect (bar);
}

void LevelMeterLookAndFeelSolvar::drawTickMarks (juce::Graphics& g, FFAU::LevelMeter::MeterFlags,
                                                 juce::Rectangle<float> bounds)
{
    // Ticks only: the scale's numbers are the meter overlay's, beside the
    // meter, where neither the bar nor the meter-mode switch covers them.
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (findColour (FFAU::LevelMeter::lmTicksColour));
    // Twenty steps span the height less two pixels: at height 102 a step is 5, and the last tick
    // lands on row 101, where a full bar ends.
    const auto step = (float) (((double) h - 2.0) * 0.05);

    for (int i = 0; i <= 20; ++i)
    {
        const auto yi = y + (float) i * step;

        if (i % 2 == 0)
        {
            if (w > 4.0f)
                g.fillRect (x + 4.0f, (float) (int) (yi + 1.0f), w - 4.0f, 1.0f);
        }
        else if (w / 2.0f > 4.0f)
        {
            g.fillRect (x + 4.0f, (float) (int) (yi + 2.0f), w / 2.0f - 4.0f, 1.0f);
        }
    }
}
