#pragma once

#include "controls/Images.h"
#include "controls/SliderLabelCompSolvar.h"

// Frame arithmetic shared by the filmstrip looks; pure, so it can be checked
// without images.
namespace filmstrip
{
// ceil (proportion * lastFrame), kept inside 0 .. lastFrame.
int frameIndex (double proportion, int lastFrame) noexcept;

// Number of square frames in a strip (height / width, integer division).
int frameCount (const juce::Image& strip) noexcept;

// The big knob's 94 x 94 face, centred and one pixel to the left.
juce::Rectangle<int> bigKnobArea (int x, int y, int width, int height) noexcept;

// Largest even-sided square centred in the area, one pixel to the left.
juce::Rectangle<int> fittedSquare (int x, int y, int width, int height) noexcept;

juce::Rectangle<int> ledArea (int x, int y) noexcept;        // (x - 1, y, 32, 32)
juce::Rectangle<int> ringArea (int x, int y) noexcept;       // (x - 1, y, 97, 97)
juce::Rectangle<int> emptyRingArea (int x, int y) noexcept;  // (x - 1, y, 96, 96)

// Draws frame i of a vertical strip of square frames scaled into the area.
void drawFrame (juce::Graphics& g, const juce::Image& strip, int frame, juce::Rectangle<int> area);

// The proportion the slider's own mapping gives its current value (so a
// reversed knob turns its picture the other way), kept within 0 .. 1.
double proportionOf (juce::Slider& slider);
} // namespace filmstrip

class LookAndFeelBigKnob : public juce::LookAndFeel_V4
{
public:
    LookAndFeelBigKnob();
    ~LookAndFeelBigKnob() override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The rounded rectangle a bubble body is drawn as.
    static juce::Rectangle<float> bubbleShape (juce::Rectangle<float> body) noexcept;

protected:
    // Puts the knob colours (thumb red, bubble black) into the colour table.
    void setKnobColours();

private:
    KeptImagePair knobImages { "knob_big_arrow_94px.png" };
};

class LookAndFeelSmallKnob : public LookAndFeelBigKnob
{
public:
    LookAndFeelSmallKnob();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImagePair knobImages { "knob_small_white_48px.png" };
};

class LookAndFeelPercentDecibelsSlider : public LookAndFeelSmallKnob
{
public:
    LookAndFeelPercentDecibelsSlider() = default;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

    static juce::Rectangle<float> bubbleShape (juce::Rectangle<float> body) noexcept;
};

class LookAndFeelModKnob : public LookAndFeelBigKnob
{
public:
    LookAndFeelModKnob();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    // Opacity of the knob layer (the recess is always opaque).
    static float knobOpacityFor (const juce::Component& slider) noexcept;

private:
    KeptImagePair knobImages { "knob_small_dark_36px.png" };
    KeptImagePair holeImages { "knob_mod_hole.png" };
};

class LookAndFeelRmsPeakBiasSlider : public LookAndFeelModKnob
{
public:
    LookAndFeelRmsPeakBiasSlider() = default;
    int getSliderPopupPlacement (juce::Slider&) override;
};

class LookAndFeelSmallDarkKnob : public LookAndFeelBigKnob
{
public:
    LookAndFeelSmallDarkKnob();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImagePair knobImages { "knob_small_arrow_40px@2x.png", true };
};

class LookAndFeelLed : public LookAndFeelBigKnob
{
public:
    LookAndFeelLed();
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImagePair ledImages { "led_32px.png" };
};

class LookAndFeelModRingBig : public LookAndFeelBigKnob
{
public:
    LookAndFeelModRingBig() = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImage ringImage { "modring_big_90frames.png" };
};

class LookAndFeelModRingBigLevel : public LookAndFeelBigKnob
{
public:
    LookAndFeelModRingBigLevel() = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImage ringImage { "modring_big_level_90frames.png" };
};

class LookAndFeelModRingBigEmpty : public LookAndFeelBigKnob
{
public:
    LookAndFeelModRingBigEmpty() = default;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    KeptImage stripImage { "modring_big_90frames.png" };
    KeptImage emptyImage { "modring_big_empty.png" };
};
