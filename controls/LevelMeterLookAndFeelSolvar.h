#pragma once

#include "platform/ff_meters/LevelMeter.h"

// The gain-reduction meter's look: each channel half of the meter's width, a
// bar hanging from the top down to an adjustable floor, 21 ticks (the
// numbers are the overlay image's), and neither clip light nor maximum number.
class LevelMeterLookAndFeelSolvar : public FFAU::LevelMeterLookAndFeel
{
public:
    LevelMeterLookAndFeelSolvar();
    ~LevelMeterLookAndFeelSolvar() override;

    // The reduction in dB (negative) that fills the whole bar.
    void setDecibelFloor (float newFloor) noexcept { decibelFloor = newFloor; }
    float getDecibelFloor() const noexcept { return decibelFloor; }

    juce::Rectangle<float> getMeterBounds (juce::Rectangle<float> bounds, FFAU::LevelMeter::MeterFlags,
                                           int numChannels, int channel) const override;
    juce::Rectangle<float> getMeterClipIndicatorBounds (juce::Rectangle<float> bounds, FFAU::LevelMeter::MeterFlags) const override;
    void drawMeterBar (juce::Graphics&, FFAU::LevelMeter::MeterFlags, juce::Rectangle<float> bounds,
                       float level, float secondLevel) override;
    void drawTickMarks (juce::Graphics&, FFAU::LevelMeter::MeterFlags, juce::Rectangle<float> bounds) override;
    juce::Rectangle<float> getMeterMaxNumberBounds (juce::Rectangle<float> bounds, FFAU::LevelMeter::MeterFlags) const override;

    // The filled bar for a bar area and level (empty when nothing shows).
    juce::Rectangle<float> reductionBarArea (juce::Rectangle<float> bounds, float level) const noexcept;

    float decibelFloor = -20.0f;
};
