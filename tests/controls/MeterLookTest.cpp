/*
 * Checks the gain reduction meter in two ways: the look's geometry functions are called directly
 * with fixed rectangles, and whole meters are painted into images whose pixels are then counted.
 * Levels are linear gains, which the look measures in decibels against its decibel floor. That
 * floor is state kept in the look, so tests that sweep several floors set it before each
 * measurement. Where a meter is given a look and a source, it refers to objects on the test's
 * stack, so both are declared ahead of the meter and outlive it.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

using namespace control_tests;
using Flags = FFAU::LevelMeter::MeterFlags;

// A channel gets half the width even when it is the sole one: 103 / 2 = 51.5, so channel 1 starts
// at 10 + 51.5 = 61.5. The clip indicator and the maximum number take no room in this look, and
// -20 dB is the floor before one is set.
TEST (MeterLook, ChannelsAreHalfTheMeterWide)
{
    LevelMeterLookAndFeelSolvar look;
    const juce::Rectangle<float> bounds (10, 20, 103, 255);
    using R = juce::Rectangle<float>;
    EXPECT_EQ (look.getMeterBounds (bounds, FFAU::LevelMeter::Reduction, 2, 0), R (10, 20, 51.5f, 255));
    EXPECT_EQ (look.getMeterBounds (bounds, FFAU::LevelMeter::Reduction, 2, 1), R (61.5f, 20, 51.5f, 255));
    EXPECT_EQ (look.getMeterBounds (bounds, FFAU::LevelMeter::Reduction, 1, 0), R (10, 20, 51.5f, 255));
    EXPECT_TRUE (look.getMeterClipIndicatorBounds (bounds, FFAU::LevelMeter::Reduction).isEmpty());
    EXPECT_TRUE (look.getMeterMaxNumberBounds (bounds, FFAU::LevelMeter::Reduction).isEmpty());
    EXPECT_EQ (look.getDecibelFloor(), -20.0f);
}

// The bar height is the level's share of the floor, held between 0 and the inner height. A gain of
// 0.5 is about -6.02 dB, so at a floor of -20 it fills 6.02 / 20 of 100 rows, about 30.1, while at
// a floor of -5 it is past the end and fills 100. Gains of 1 and above give no bar, and neither
// does NaN.
TEST (MeterLook, ReductionBarRows)
{
    LevelMeterLookAndFeelSolvar look;
    // Inner area: left 1, top 1, width 50 - 2 = 48, height 102 - 2 = 100.
    const juce::Rectangle<float> bar (0, 0, 50, 102);

    struct Case { float floor; float level; float expectedHeight; };
    const Case cases[] = {
        { -20.0f, 1.0f, 0.0f },
        { -20.0f, 2.0f, 0.0f },
        { -20.0f, 0.1f, 100.0f },
        { -20.0f, juce::Decibels::decibelsToGain (-10.0f), 50.0f },
        { -20.0f, 0.01f, 100.0f },
        { -20.0f, 0.001f, 100.0f },
        { -20.0f, 0.0f, 100.0f },
        { -20.0f, 0.5f, 100.0f * 20.0f * std::log10 (0.5f) / -20.0f },
        { -5.0f, 0.5f, 100.0f },
        { -2.5f, juce::Decibels::decibelsToGain (-1.25f), 50.0f },
        { -20.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.floor) + " / " + juce::String (c.level));
        look.setDecibelFloor (c.floor);
        const auto area = look.reductionBarArea (bar, c.level);
        EXPECT_NEAR (area.getHeight(), c.expectedHeight, 1.0e-3);

        if (c.expectedHeight > 0.0f)
        {
            // Dropping the height leaves the corner and the width, which shows that the bar hangs
            // from the top of the inner area and grows downwards. The position of an empty bar is
            // left open.
            EXPECT_EQ (area.withHeight (0), juce::Rectangle<float> (1, 1, 48, 0));
        }
    }
}

// The meter's own scale is 21 ticks and no numbers (the overlay beside the
// meter carries them): only the tick rows are drawn on, and each of them
// only from x + 4, long ticks across, short ones to the middle.
TEST (MeterLook, ScaleIsTicksWithoutNumbers)
{
    for (auto floor : { -20.0f, -5.0f, -2.5f })
    {
        SCOPED_TRACE (floor);
        LevelMeterLookAndFeelSolvar look;
        look.setDecibelFloor (floor);
        look.setColour (FFAU::LevelMeter::lmTicksColour, juce::Colours::white);

        juce::Image image (juce::Image::ARGB, 44, 256, true);
        {
            juce::Graphics g (image);
            look.drawTickMarks (g, FFAU::LevelMeter::Reduction, { 0.0f, 0.0f, 44.0f, 256.0f });
        }

        int longRows = 0, shortRows = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            int drawn = 0;

            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    ++drawn;

            if (drawn == 0)
                continue;

            // At a width of 44 a long tick covers x 4 to 43, which is 40 pixels, and a short one
            // stops at the middle, 22 - 4 = 18. A tick smeared over two rows would show up as an
            // extra row in the totals below.
            EXPECT_EQ (image.getPixelAt (3, y).getAlpha(), 0) << "row " << y;
            EXPECT_TRUE (drawn == 40 || drawn == 18) << "row " << y << ": " << drawn << " pixels";
            ++(drawn == 40 ? longRows : shortRows);
        }

        EXPECT_EQ (longRows, 11);
        EXPECT_EQ (shortRows, 10);
    }
}

namespace
{
juce::Image paintMeter (FFAU::LevelMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    juce::Graphics g (image);
    meter.paintEntireComponent (g, false);
    return image;
}

// Compares exact colours, so a row blended at the end of a bar is not counted. The cases below
// therefore end their bars on whole rows.
int countRows (const juce::Image& image, int x, juce::Colour colour)
{
    int rows = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y) == colour)
            ++rows;

    return rows;
}
} // namespace

TEST (MeterLook, MeterPaintsBarsFromTheSource)
{
    FFAU::LevelMeterSource source;
    source.resize (2);
    source.setReductionLevel (0, 0.1f);  // -20 dB
    source.setReductionLevel (1, 1.0f);  // none

    LevelMeterLookAndFeelSolvar look;
    const juce::Colour bar (0xFF111111), background (0xFFD4D4D2);
    look.setColour (FFAU::LevelMeter::lmMeterReductionColour, bar);
    look.setColour (FFAU::LevelMeter::lmMeterBackgroundColour, background);
    look.setColour (FFAU::LevelMeter::lmBackgroundColour, juce::Colour (0x00FFFFFF));
    look.setColour (FFAU::LevelMeter::lmTicksColour, background); // keep the columns clean

    FFAU::LevelMeter meter (FFAU::LevelMeter::Minimal);
    meter.setMeterFlags (FFAU::LevelMeter::Reduction);
    EXPECT_EQ (meter.getMeterFlags(), FFAU::LevelMeter::Reduction);
    meter.setLookAndFeel (&look);
    meter.setMeterSource (&source);
    meter.setBounds (0, 0, 100, 102);

    // Column 10 crosses channel 0 and column 75 crosses channel 1. The height of 102 leaves 100
    // inner rows, so -20 dB fills them at a floor of -20, half of them at -40, and is capped at
    // 100 at -5.
    struct Case { float floor; int rowsLeft; };
    const Case cases[] = { { -20.0f, 100 }, { -40.0f, 50 }, { -5.0f, 100 } };

    for (auto& c : cases)
    {
        look.setDecibelFloor (c.floor);
        const auto image = paintMeter (meter);
        EXPECT_EQ (countRows (image, 10, bar), c.rowsLeft) << c.floor;
        EXPECT_EQ (countRows (image, 75, bar), 0) << c.floor;
        EXPECT_EQ (image.getPixelAt (0, 50), background);
    }

    meter.setLookAndFeel (nullptr);
}

TEST (MeterLook, OneChannelSourceDrawsOnTheLeftHalf)
{
    FFAU::LevelMeterSource source;
    source.resize (1);
    // A gain of 0.01 is -40 dB, past the default floor of -20, so the bar has full height and row
    // 50 lies inside it.
    source.setReductionLevel (0, 0.01f);

    LevelMeterLookAndFeelSolvar look;
    look.setColour (FFAU::LevelMeter::lmMeterReductionColour, juce::Colours::red);
    look.setColour (FFAU::LevelMeter::lmBackgroundColour, juce::Colours::transparentWhite);

    FFAU::LevelMeter meter (FFAU::LevelMeter::Reduction);
    meter.setLookAndFeel (&look);
    meter.setMeterSource (&source);
    meter.setBounds (0, 0, 100, 102);

    const auto image = paintMeter (meter);
    EXPECT_EQ (image.getPixelAt (25, 50), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (75, 50).isTransparent());
    meter.setLookAndFeel (nullptr);
}

TEST (MeterLook, KitLookHasADefaultForEveryColour)
{
    FFAU::LevelMeterLookAndFeel look;

    // Walks the colour ids as consecutive integers, so a new id placed between these two needs a
    // default as well, while one placed outside them is not checked.
    for (int id = FFAU::LevelMeter::lmTextColour; id <= FFAU::LevelMeter::lmMeterReductionColour; ++id)
        EXPECT_TRUE (look.isColourSpecified (id)) << id;

    EXPECT_EQ (look.findColour (FFAU::LevelMeter::lmTicksColour), juce::Colour (0xFF000000));
}

TEST (MeterLook, MeterWithoutSourceOrLookPaintsSafely)
{
    FFAU::LevelMeter meter;
    meter.setBounds (0, 0, 40, 100);
    // The picture is thrown away: what counts is that painting with neither a source nor a look
    // set returns at all.
    paintMeter (meter);
    meter.setRefreshRateHz (60);
    EXPECT_EQ (meter.getRefreshRateHz(), 60);
    SUCCEED();
}
