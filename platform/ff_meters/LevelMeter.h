/*
 * Declares a meter component, the interface it draws through, and a default implementation of that
 * interface. LevelMeter holds only what to show: its flags, a pointer to a source, a channel count
 * and a selected channel. Those are the arguments drawMeterBars takes, so a look-and-feel can draw
 * a meter without knowing the component. From there the work narrows step by step, from all
 * channels to one channel to one bar, and the last steps get plain numbers instead of the source.
 */
#pragma once

#include "platform/ff_meters/LevelMeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Our own small meter component for the level-meter kit: it repaints from a
// LevelMeterSource on a timer and leaves all drawing to its look-and-feel.
namespace FFAU
{

// Timer is a private base, so code outside cannot start or stop the repaints directly and has to
// go through setRefreshRateHz.
class LevelMeter : public juce::Component, private juce::Timer
{
public:
    // Each flag is a single bit, so flags combine with the operator| below: Horizontal | HasBorder
    // is 0x0009.
    enum MeterFlags
    {
        // Has no bits set, so masking with it gives 0 whatever the flags are; compare for equality
        // to detect it.
        Default       = 0x0000,
        Horizontal    = 0x0001,
        Vintage       = 0x0002,
        SingleChannel = 0x0004,
        HasBorder     = 0x0008,
        Reduction     = 0x0010, // bars show gain reduction (1 = none)
        Minimal       = 0x0020, // no clip lights or numbers of the kit's own
        MaxNumber     = 0x0040
    };

    // The IDs count up by one from the first, which makes lmMeterReductionColour 0x2200011.
    // Inserting an entry in the middle renumbers all those after it, so add new ones at the end.
    // The range must not overlap the colour IDs of other components sharing the look-and-feel.
    enum ColourIds
    {
        lmTextColour = 0x2200001,
        lmTextDeactiveColour,
        lmTextClipColour,
        lmTicksColour,
        lmOutlineColour,
        lmBackgroundColour,
        lmBackgroundClipColour,
        lmMeterForegroundColour,
        lmMeterOutlineColour,
        lmMeterBackgroundColour,
        lmMeterMaxNormalColour,
        lmMeterMaxWarnColour,
        lmMeterMaxOverColour,
        lmMeterGradientLowColour,
        lmMeterGradientMidColour,
        lmMeterGradientMaxColour,
        lmMeterReductionColour
    };

    // The drawing and layout operations a meter look-and-feel provides.
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds) = 0;
        // The layout queries are const and receive no Graphics: they answer with a rectangle and
        // leave the drawing to the operations further down.
        virtual juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, MeterFlags) const = 0;
        virtual juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, MeterFlags,
                                                       int numChannels, int channel) const = 0;
        virtual juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> bounds, MeterFlags) const = 0;
        virtual juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> bounds, MeterFlags) const = 0;
        virtual juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> bounds, MeterFlags) const = 0;
        virtual juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> bounds, MeterFlags) const = 0;

        // Draws every channel; the default kit implementation calls the
        // operations below for each.
        virtual void drawMeterBars (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds,
                                    const LevelMeterSource* source, int fixedNumChannels, int selectedChannel) = 0;
        // Still receives the source and a channel index, so an override can read whichever values
        // it needs.
        virtual void drawMeterChannel (juce::Graphics&, MeterFlags, juce::Rectangle<float> meterBounds,
                                       const LevelMeterSource* source, int channel, bool selected) = 0;
        virtual void drawMeterBarBackground (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds) = 0;
        // Receives finished numbers with no source or channel, so whatever a bar should show must
        // be chosen by the caller.
        virtual void drawMeterBar (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds,
                                   float level, float secondLevel) = 0;
        virtual void drawTickMarks (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds) = 0;
        virtual void drawClipIndicator (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds, bool hasClipped) = 0;
        virtual void drawMaxNumber (juce::Graphics&, MeterFlags, juce::Rectangle<float> bounds, float maxLevel) = 0;
    };

    // Explicit, so a bare flag value does not turn into a meter by accident.
    explicit LevelMeter (MeterFlags newFlags = HasBorder);
    ~LevelMeter() override;

    // Replaces all flags.
    void setMeterFlags (MeterFlags newFlags);
    // To add one flag and keep the rest, combine it with this result, as in setMeterFlags
    // (getMeterFlags() | LevelMeter::Minimal).
    MeterFlags getMeterFlags() const noexcept { return meterFlags; }

    // The meter keeps a plain pointer and does not own the source, which must stay alive for as
    // long as it is set here.
    void setMeterSource (const LevelMeterSource* source);
    const LevelMeterSource* getMeterSource() const noexcept { return meterSource; }

    void setRefreshRateHz (int hz);
    int getRefreshRateHz() const noexcept { return refreshRate; }

    // Channels drawn: the source's count, or 1 with SingleChannel.
    void setFixedNumChannels (int numChannels) noexcept { fixedNumChannels = numChannels; }
    // Like setFixedNumChannels, this only stores the number. It neither checks the range nor asks
    // for a repaint, so a change shows at the next one.
    void setSelectedChannel (int channel) noexcept { selectedChannel = channel; }

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void updateTimer();

    // Has no initialiser, unlike the fields below, so a constructor has to set it.
    MeterFlags meterFlags;
    const LevelMeterSource* meterSource = nullptr;
    int refreshRate = 30;
    // -1 is neither a possible count nor a valid index, so here and in selectedChannel it marks
    // that nothing has been chosen.
    int fixedNumChannels = -1;
    int selectedChannel = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

// Combining two of these enum values with the built-in operator gives an int, which does not
// convert back to MeterFlags by itself. This overload keeps the type: HasBorder | Reduction is
// 0x0008 | 0x0010 = 0x0018.
inline LevelMeter::MeterFlags operator| (LevelMeter::MeterFlags a, LevelMeter::MeterFlags b)
{
    return static_cast<LevelMeter::MeterFlags> (static_cast<int> (a) | static_cast<int> (b));
}

// The kit's default meter look: every colour of LevelMeter::ColourIds has a
// default, and the drawing calls the layout and drawing operations in a fixed
// order so a subclass can replace single steps.
class LevelMeterLookAndFeel : public juce::LookAndFeel_V3, public LevelMeter::LookAndFeelMethods
{
public:
    LevelMeterLookAndFeel();
    ~LevelMeterLookAndFeel() override;

    void drawBackground (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds) override;
    // The layout overrides must stay const to match the interface; without it they would be new
    // functions, and the override keyword would stop the build.
    juce::Rectangle<float> getMeterInnerBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags) const override;
    juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags,
                                           int numChannels, int channel) const override;
    juce::Rectangle<float> getMeterBarBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags) const override;
    juce::Rectangle<float> getMeterTickmarksBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags) const override;
    juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags) const override;
    juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> bounds, LevelMeter::MeterFlags) const override;

    void drawMeterBars (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds,
                        const LevelMeterSource* source, int fixedNumChannels, int selectedChannel) override;
    void drawMeterChannel (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> meterBounds,
                           const LevelMeterSource* source, int channel, bool selected) override;
    void drawMeterBarBackground (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds) override;
    void drawMeterBar (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds,
                       float level, float secondLevel) override;
    void drawTickMarks (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds) override;
    void drawClipIndicator (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds, bool hasClipped) override;
    void drawMaxNumber (juce::Graphics&, LevelMeter::MeterFlags, juce::Rectangle<float> bounds, float maxLevel) override;
};

} // namespace FFAU
