#pragma once

#include "controls/Images.h"

#include <atomic>
#include <functional>

// A toggle drawn from an on and an off image (each with an "@2x" twin) into a
// fixed W x H box at the origin.
class ImageToggle : public juce::ToggleButton
{
public:
    ImageToggle (const char* onImageFile, const char* offImageFile, int width, int height);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The file name this toggle draws for its current state and scale.
    juce::String getImageFileFor (bool doubleSize) const;

private:
    juce::String onFile, offFile;
    KeptImagePair onImages, offImages;
    int boxWidth, boxHeight;
};

class LinkToggle : public ImageToggle { public: LinkToggle(); };
class OnOffToggle : public ImageToggle { public: OnOffToggle(); };
class ABswitch : public ImageToggle { public: ABswitch(); };
class RedToggle : public ImageToggle { public: RedToggle(); };
class PowerToggle : public ImageToggle { public: PowerToggle(); };
class SupportToggle : public ImageToggle { public: SupportToggle(); };
class InfoToggle : public ImageToggle { public: InfoToggle(); };
class EditorToggle : public ImageToggle { public: EditorToggle(); };
class WarmToggle : public ImageToggle { public: WarmToggle(); };
class SmallToggleOrange : public ImageToggle { public: SmallToggleOrange(); };

// White text that reads onText while on and offText while off.
class TextToggle : public juce::ToggleButton
{
public:
    TextToggle();
    ~TextToggle() override;

    void setOnOffTexts (const juce::String& newOnText, const juce::String& newOffText);
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The text currently shown.
    juce::String getShownText() const { return getToggleState() ? onText : offText; }

    juce::String onText { "ON" };
    juce::String offText { "OFF" };
};

// An image button drawn from its up and down images into a fixed box.
class ImageStateButton : public juce::ImageButton
{
public:
    ImageStateButton (const char* downImageFile, const char* upImageFile, int width, int height,
                      juce::Colour backgroundToFill = juce::Colours::transparentBlack);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::String getImageFileFor (bool down, bool doubleSize) const;

private:
    juce::String downFile, upFile;
    KeptImagePair downImages, upImages;
    int boxWidth, boxHeight;
    juce::Colour background;
};

class ABcopyButton : public ImageStateButton { public: ABcopyButton(); };

// The style and preset arrows; they report the pointer leaving them.
class ArrowButton : public ImageStateButton
{
public:
    using ImageStateButton::ImageStateButton;
    ~ArrowButton() override;

    void mouseExit (const juce::MouseEvent&) override;

    std::function<void()> mouseExitCallback;
};

class StyleNextButton : public ArrowButton { public: StyleNextButton(); };
class StylePrevButton : public ArrowButton { public: StylePrevButton(); };
class PresetNextButton : public ArrowButton { public: PresetNextButton(); };
class PresetPrevButton : public ArrowButton { public: PresetPrevButton(); };

// An LED button that blinks every 350 ms while a watched flag is set.
class BlinkingButton : public juce::ImageButton, private juce::Timer
{
public:
    static constexpr int blinkIntervalMs = 350;

    BlinkingButton();
    ~BlinkingButton() override;

    // The flag is read on the message thread and never written.
    void setWatchedFlag (const std::atomic<bool>* flag) noexcept { watchedFlag = flag; }
    void startBlinking();

    bool isLedOn() const noexcept { return ledOn; }
    bool isBlinking() const noexcept { return isTimerRunning(); }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // One blink step, as the timer runs it (public so it can be driven directly).
    void timerCallback() override;

protected:
    using juce::ImageButton::clicked;
    void clicked (const juce::ModifierKeys&) override;

private:
    bool ledOn = false;
    const std::atomic<bool>* watchedFlag = nullptr;
    KeptImagePair onImages { "button_led_red.png" };
    KeptImagePair offImages { "button_led_off.png" };
};

// The click-to-zoom layer over the gain-reduction meter. It keeps "pointer is
// over the meter" in the slider's velocity-mode flag for its look-and-feel.
class MeterOverlaySwitch : public juce::Slider
{
public:
    MeterOverlaySwitch() = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Whether an entry at this point (own coordinates) counts as over the meter.
    static bool entryShowsHint (juce::Point<int> position) noexcept;
};

// Half-transparent grey over the meter while the plug-in is bypassed.
class MeterDimmer : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};
