#pragma once

#include "controls/KnobLookAndFeels.h"

#include <functional>
#include <memory>
#include <vector>

// Picture switches and displays: the slider's value (truncated) picks a
// picture drawn into a fixed box at the origin.
class PictureDisplayLookAndFeel : public LookAndFeelBigKnob
{
public:
    // fileNames[v] is the normal-size picture for value v.
    PictureDisplayLookAndFeel (std::vector<juce::String> fileNames, int boxWidth, int boxHeight);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The picture for a value, or an empty string when the value has none.
    juce::String pictureFileFor (double value) const;

private:
    std::vector<juce::String> files;
    std::vector<std::unique_ptr<KeptImagePair>> pictures;
    int boxWidth, boxHeight;
};

class LookAndFeelScEqTypeBgCh1 : public PictureDisplayLookAndFeel { public: LookAndFeelScEqTypeBgCh1(); };
class LookAndFeelScEqTypeBgCh2 : public PictureDisplayLookAndFeel { public: LookAndFeelScEqTypeBgCh2(); };
class LookAndFeelXratioSpeedDisplay : public PictureDisplayLookAndFeel { public: LookAndFeelXratioSpeedDisplay(); };
class LookAndFeelXmemSpeedDisplay : public PictureDisplayLookAndFeel { public: LookAndFeelXmemSpeedDisplay(); };

// The meter-zoom switch: the scale for the zoom, and the zoom hint on hover.
class LookAndFeelMeterOverlay : public LookAndFeelBigKnob
{
public:
    LookAndFeelMeterOverlay();

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    static juce::String scaleFileFor (double value); // empty when none
    static constexpr const char* hintFile = "meterZoomHint.png";

private:
    KeptImagePair scales[3];
    KeptImagePair hint { hintFile };
};

// The three-frame meter-mode switch.
class LookAndFeelTriToggle : public LookAndFeelBigKnob
{
public:
    LookAndFeelTriToggle() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Frame rectangle in the strip for frame i at the chosen size.
    static juce::Rectangle<int> frameRectangle (int frame, bool doubleSize) noexcept;

private:
    KeptImagePair strip { "meterModeSwitch.png" };
};

// Rounded text buttons (Load/Save; the about box's buttons).
class LookAndFeelRoundedTextButton : public juce::LookAndFeel_V4
{
public:
    LookAndFeelRoundedTextButton() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    // The fill colour for a background colour and the pressed state.
    virtual juce::Colour fillColourFor (juce::Colour background, bool down) const;

    // The body: rounded, with square corners on connected edges.
    static juce::Path bodyPath (juce::Button&);
};

class LookAndFeelPurpleTextButton : public LookAndFeelRoundedTextButton
{
public:
    LookAndFeelPurpleTextButton() = default;
    juce::Colour fillColourFor (juce::Colour background, bool down) const override;
};

class LookAndFeelPopupMenu : public juce::LookAndFeel_V4
{
public:
    LookAndFeelPopupMenu() = default;

    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;
};

// Shows a menu asynchronously with a look-and-feel that lives until the menu
// has closed and its result has been handled. onResult gets the chosen item
// id (0 when dismissed). Returns at once.
void showMenuWithOwnLook (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                          std::unique_ptr<juce::LookAndFeel> look,
                          std::function<void (int)> onResult);

// The menu callback showMenuWithOwnLook uses: it runs onResult, then lets the
// look go one message later (the closing menu window may still refer to it).
std::function<void (int)> makeMenuResultHandler (std::shared_ptr<juce::LookAndFeel> look,
                                                 std::function<void (int)> onResult);
