#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/SwitchLookAndFeels.h"
#include "processor/PluginSettings.h"

// UI size: a percentage in the settings, applied to the process-wide scale.
namespace ui_scale
{
constexpr int minimumPercent = 75, maximumPercent = 150, defaultPercent = 100;

// A stored size outside 75 to 150 (a damaged or hand-edited settings file,
// 0 for text that is no number) counts as 100.
int sanitisedPercent (int storedPercent) noexcept;

// Never 0: always within 0.75 to 1.5.
float scaleFactorFor (int storedPercent) noexcept;

// Sets juce::Desktop's global scale factor from the settings.
void applyUiScale (const PluginSettings&);
} // namespace ui_scale

// The manual is opened only when it is a plain document: a regular file
// without execute permission, named ".pdf". Opening goes through a file URL,
// so the system's document opener shows it and nothing is ever run.
namespace manual
{
juce::File defaultManualFile();
bool isSafeToOpen (const juce::File&);
bool open (const juce::File&);
} // namespace manual

// Built-in images by file name ("bg_about@2x.png" is looked up as
// bg_about2x_png); an empty image when the resource is missing.
juce::Image loadBuiltInImage (const juce::String& fileName);

//==============================================================================
// The overlay with the version, "Open Manual" (only when the manual is
// installed), the UI size menu and "Close". The editor owns it, covers itself
// with it and installs the two callbacks each time it shows it.
class AboutBox : public juce::Component,
                 private juce::Button::Listener
{
public:
    explicit AboutBox (PluginSettings&, juce::File manualFile = manual::defaultManualFile());
    ~AboutBox() override;

    std::function<void()> onClose;           // after the box has hidden itself
    std::function<void()> onUiScaleChanged;  // after a new size was stored

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;

    void updateUiSizeButtonText();
    void closeAboutBox();

    // Ids are the percentages; the menu ticks nothing.
    static juce::PopupMenu createUiSizeMenu();

    // The size menu's result: 0 (dismissed) or a size outside 75..150 does
    // nothing; otherwise it stores "uiScale" and calls onUiScaleChanged.
    void chooseUiScale (int percent);

    juce::TextButton closeButton, openManualButton, uiSizeButton;

private:
    void buttonClicked (juce::Button*) override;
    void showUiSizeMenu();
    void showManualButtonIfInstalled();

    PluginSettings& settings;
    LookAndFeelPurpleTextButton buttonLookAndFeel;
    juce::ImageComponent uiSizeArrow;
    juce::File manualFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutBox)
};
