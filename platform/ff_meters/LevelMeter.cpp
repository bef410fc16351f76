/*
 * Shows audio levels as a component that polls its source: a timer triggers repaints, and each
 * paint reads the source's current values afresh. The component holds only settings and leaves all
 * geometry and drawing to a look-and-feel object. That object splits the area into one strip per
 * channel, then divides each strip into clip indicator, bar and number. The same bounds methods
 * serve both layout and drawing, so a changed size carries through to the neighbouring parts.
 */
#include "platform/ff_meters/LevelMeter.h"

#include <cmath>

namespace FFAU
{

namespace
{
// Tests for a shared bit, so a combined value passed as flag counts as set when just one of its
// bits is present.
bool hasFlag (LevelMeter::MeterFlags flags, LevelMeter::MeterFlags flag) noexcept
{
    return (static_cast<int> (flags) & static_cast<int> (flag)) != 0;
}

// One instance shared by the meters whose look-and-feel lacks the meter methods. It is built on
// the first call, not at program start.
LevelMeterLookAndFeel& fallbackLook()
{
    static LevelMeterLookAndFeel look;
    return look;
}
} // namespace

//==============================================================================
LevelMeter::LevelMeter (MeterFlags newFlags) : meterFlags (newFlags)
{
    // Clicks pass through the meter and its children to whatever lies behind.
    setInterceptsMouseClicks (false, false);
}

LevelMeter::~LevelMeter()
{
    // Stops the callbacks before the rest of the object is torn down.
    stopTimer();
}

void LevelMeter::setMeterFlags (MeterFlags newFlags)
{
    meterFlags = newFlags;
    repaint();
}

void LevelMeter::setMeterSource (const LevelMeterSource* source)
{
    meterSource = source;
    // A null source stops the timer, so the repaint below is what clears the old bars from the
    // screen.
    updateTimer();
    repaint();
}

void LevelMeter::setRefreshRateHz (int hz)
{
    // The clamp keeps the timer interval valid: a request for 0 becomes 1 Hz, one for 1000 becomes
    // 200 Hz. A running timer takes the new rate at once through updateTimer.
    refreshRate = juce::jlimit (1, 200, hz);
    updateTimer();
}

void LevelMeter::visibilityChanged()
{
    updateTimer();
}

// The timer runs only while there is a source and the component is visible. Whatever changes
// either condition, or the rate, has to call this. isVisible reports the component's own flag, so
// a hidden parent does not stop the timer.
void LevelMeter::updateTimer()
{
    if (meterSource != nullptr && isVisible())
        startTimerHz (refreshRate);
    else
        stopTimer();
}

void LevelMeter::timerCallback()
{
    repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    // The look-and-feel in force may be any JUCE one, inherited from a parent, so support for the
    // meter methods is found out at run time.
    auto* look = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (look == nullptr)
        look = &fallbackLook();

    const auto bounds = getLocalBounds().toFloat();
    look->drawBackground (g, meterFlags, bounds);
    look->drawMeterBars (g, meterFlags, look->getMeterInnerBounds (bounds, meterFlags),
                         meterSource, fixedNumChannels, selectedChannel);
}

//==============================================================================
LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    // Defaults for the colour ids that the drawing methods look up. An id used there needs a value
    // here, because findColour expects it to be registered.
    setColour (LevelMeter::lmTextColour,             juce::Colour (0xFFBBBBBB));
    setColour (LevelMeter::lmTextDeactiveColour,     juce::Colour (0xFF444444));
    setColour (LevelMeter::lmTextClipColour,         juce::Colour (0xFFFFFFFF));
    setColour (LevelMeter::lmTicksColour,            juce::Colour (0xFF000000));
    setColour (LevelMeter::lmOutlineColour,          juce::Colour (0xFF000000));
    setColour (LevelMeter::lmBackgroundColour,       juce::Colour (0xFF050A1A));
    setColour (LevelMeter::lmBackgroundClipColour,   juce::Colour (0xFFFF0000));
    setColour (LevelMeter::lmMeterForegroundColour,  juce::Colour (0xFF00FF00));
    setColour (LevelMeter::lmMeterOutlineColour,     juce::Colour (0xFF808080));
    setColour (LevelMeter::lmMeterBackgroundColour,  juce::Colour (0xFF202020));
    setColour (LevelMeter::lmMeterMaxNormalColour,   juce::Colour (0xFF808080));
    setColour (LevelMeter::lmMeterMaxWarnColour,     juce::Colour (0xFFFFFF00));
    setColour (LevelMeter::lmMeterMaxOverColour,     juce::Colour (0xFFFF0000));
    setColour (LevelMeter::lmMeterGradientLowColour, juce::Colour (0xFF00C000));
    setColour (LevelMeter::lmMeterGradientMidColour, juce::Colour (0xFFC0C000));
    setColour (LevelMeter::lmMeterGradientMaxColour, juce::Colour (0xFFC00000));
    setColour (LevelMeter::lmMeterReductionColour,   juce::Colour (0xFFFF8000));
}

LevelMeterLookAndFeel::~LevelMeterLookAndFeel() = default;

void LevelMeterLookAndFeel::drawBackground (juce::Graphics& g, LevelMeter::MeterFlags, juce::Rectangle<float> bounds)
{
    // This asks the look-and-feel's own colour table, so a colour set on the meter component has
    // no effect here.
    g.setColour (findColour (LevelMeter::lmBackgroundColour));
    g.fillRect (bounds);
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterInnerBounds (juce::Rectangle<float> bounds,
                                                                   LevelMeter::MeterFlags flags) const
{
    return hasFlag (flags, LevelMeter::HasBorder) ? bounds.reduced (4.0f) : bounds;
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags flags,
                                                              int numChannels, int channel) const
{
    // Avoids a division by zero; drawMeterChannel skips the empty rectangle.
    if (numChannels <= 0)
        return {};

    if (hasFlag (flags, LevelMeter::Horizontal))
    {
        const auto h = bounds.getHeight() / (float) numChannels;
        return { bounds.getX(), bounds.getY() + (float) channel * h, bounds.getWidth(), h };
    }

    // Equal columns from left to right: with a width of 92 and two channels, channel 1 starts 46
    // to the right of channel 0.
    const auto w = bounds.getWidth() / (float) numChannels;
    return { bounds.getX() + (float) channel * w, bounds.getY(), w, bounds.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterBarBounds (juce::Rectangle<float> bounds,
                                                                 LevelMeter::MeterFlags flags) const
{
    if (hasFlag (flags, LevelMeter::Minimal))
        return bounds;

    // Both heights are computed from the untrimmed bounds, as drawMeterChannel does, so the bar
    // meets the other two parts exactly. A strip of 46 by 192 with MaxNumber set loses 19.2 at the
    // top and 16 at the bottom, leaving 156.8.
    auto bar = bounds;
    bar.removeFromTop (getMeterClipIndicatorBounds (bounds, flags).getHeight());
    bar.removeFromBottom (getMeterMaxNumberBounds (bounds, flags).getHeight());
    return bar;
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterTickmarksBounds (juce::Rectangle<float> bounds,
                                                                       LevelMeter::MeterFlags flags) const
{
    // The same area as the bar, which keeps the marks aligned with its scale.
    return getMeterBarBounds (bounds, flags);
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterClipIndicatorBounds (juce::Rectangle<float> bounds,
                                                                           LevelMeter::MeterFlags flags) const
{
    if (hasFlag (flags, LevelMeter::Minimal))
        return {};

    return bounds.withHeight (juce::jmin (bounds.getWidth() * 0.5f, bounds.getHeight() * 0.1f));
}

juce::Rectangle<float> LevelMeterLookAndFeel::getMeterMaxNumberBounds (juce::Rectangle<float> bounds,
                                                                       LevelMeter::MeterFlags flags) const
{
    if (hasFlag (flags, LevelMeter::Minimal) || ! hasFlag (flags, LevelMeter::MaxNumber))
        return {};

    const auto h = juce::jmin (16.0f, bounds.getHeight() * 0.1f);
    return bounds.withTrimmedTop (bounds.getHeight() - h);
}

void LevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, LevelMeter::MeterFlags flags, juce::Rectangle<float> bounds,
                                           const LevelMeterSource* source, int fixedNumChannels, int selectedChannel)
{
    if (source == nullptr)
        return;

    // A positive fixed count overrides the source's own, and the strips are sized by the count
    // chosen here.
    auto numChannels = fixedNumChannels > 0 ? fixedNumChannels : source->getNumChannels();

    if (hasFlag (flags, LevelMeter::SingleChannel))
        numChannels = juce::jmin (numChannels, 1);

    for (int channel = 0; channel < numChannels; ++channel)
        drawMeterChannel (g, flags, getMeterBounds (bounds, flags, numChannels, channel), source, channel,
                          channel == selectedChannel);
}

void LevelMeterLookAndFeel::drawMeterChannel (juce::Graphics& g, LevelMeter::MeterFlags flags,
                                              juce::Rectangle<float> meterBounds, const LevelMeterSource* source,
                                              int channel, bool)
{
    if (source == nullptr || meterBounds.isEmpty())
        return;

    // Order matters: the bar is painted over the tick marks, so its fill hides those it covers.
    const auto bar = getMeterBarBounds (meterBounds, flags);
    drawMeterBarBackground (g, flags, bar);
    drawTickMarks (g, flags, getMeterTickmarksBounds (meterBounds, flags));

    if (hasFlag (flags, LevelMeter::Reduction))
        drawMeterBar (g, flags, bar, source->getReductionLevel (channel), 0.0f);
    else
        drawMeterBar (g, flags, bar, source->getRMSLevel (channel), source->getMaxLevel (channel));

    const auto clip = getMeterClipIndicatorBounds (meterBounds, flags);

    if (! clip.isEmpty())
        drawClipIndicator (g, flags, clip, source->getClipFlag (channel));

    const auto number = getMeterMaxNumberBounds (meterBounds, flags);

    if (! number.isEmpty())
        drawMaxNumber (g, flags, number, source->getMaxOverallLevel (channel));
}

void LevelMeterLookAndFeel::drawMeterBarBackground (juce::Graphics& g, LevelMeter::MeterFlags, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (LevelMeter::lmMeterBackgroundColour));
    g.fillRect (bounds);
}

void LevelMeterLookAndFeel::drawMeterBar (juce::Graphics& g, LevelMeter::MeterFlags flags, juce::Rectangle<float> bounds,
                                          float level, float)
{
    // A NaN or infinite level leaves just the background and ticks.
    if (! std::isfinite (level) || bounds.isEmpty())
        return;

    constexpr float range = -80.0f;
    // Zero and negative levels have no logarithm and take the bottom of the range.
    const auto dB = level > 0.0f ? juce::jmax (range, 20.0f * std::log10 (level)) : range;

    if (hasFlag (flags, LevelMeter::Reduction))
    {
        // Reduction hangs from the top and grows as the gain falls: a gain of 1 gives nothing, 0.5
        // is about -6 dB and fills 7.5 percent.
        const auto fraction = juce::jlimit (0.0f, 1.0f, dB / range);
        g.setColour (findColour (LevelMeter::lmMeterReductionColour));
        g.fillRect (bounds.withHeight (bounds.getHeight() * fraction));
        return;
    }

    // A level of 0.1 is -20 dB, so the lower 75 percent is filled; levels above 1 stop at full
    // height.
    const auto fraction = juce::jlimit (0.0f, 1.0f, 1.0f - dB / range);
    const auto filled = bounds.withTrimmedTop (bounds.getHeight() * (1.0f - fraction));
    // The gradient spans the whole bar, not the filled part, so a given height keeps its colour as
    // the level moves.
    g.setGradientFill (juce::ColourGradient::vertical (findColour (LevelMeter::lmMeterGradientMaxColour), bounds.getY(),
                                                       findColour (LevelMeter::lmMeterGradientLowColour), bounds.getBottom()));
    g.fillRect (filled);
}

void LevelMeterLookAndFeel::drawTickMarks (juce::Graphics& g, LevelMeter::MeterFlags, juce::Rectangle<float> bounds)
{
    g.setColour (findColour (LevelMeter::lmTicksColour));

    for (int dB = 0; dB >= -78; dB -= 6)
    {
        // Uses the same 80 dB range as drawMeterBar, and the two must change together. On a bar
        // 160 high, the -6 mark sits 12 below the top. Rounding down puts each line on a whole
        // pixel row.
        const auto y = bounds.getY() + bounds.getHeight() * (float) dB / -80.0f;
        g.fillRect (bounds.getX(), std::floor (y), bounds.getWidth() * 0.25f, 1.0f);
    }
}

void LevelMeterLookAndFeel::drawClipIndicator (juce::Graphics& g, LevelMeter::MeterFlags, juce::Rectangle<float> bounds,
                                               bool hasClipped)
{
    g.setColour (findColour (hasClipped ? LevelMeter::lmMeterMaxOverColour : LevelMeter::lmBackgroundClipColour));
    g.fillRect (bounds);
}

void LevelMeterLookAndFeel::drawMaxNumber (juce::Graphics& g, LevelMeter::MeterFlags, juce::Rectangle<float> bounds,
                                           float maxLevel)
{
    // Silence reads -80.0, but quieter positive levels are not limited and can show lower numbers.
    const auto dB = maxLevel > 0.0f ? 20.0f * std::log10 (maxLevel) : -80.0f;
    g.setColour (findColour (LevelMeter::lmTextColour));
    g.setFont (bounds.getHeight() * 0.8f);
    g.drawFittedText (juce::String (dB, 1), bounds.toNearestInt(), juce::Justification::centred, 1);
}

} // namespace FFAU
