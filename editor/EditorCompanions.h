/*
 * Each class here is compiled only when __has_include does not find the matching header, so one
 * build never sees two definitions of it. They pass events on through std::function members, which
 * are tested before the call and may stay empty.
 */
#pragma once

// The editor's companions: the preset-name field, the style label and the
// about box. Until their own headers are in the tree, minimal stand-ins with
// the same interface keep the editor building.

#include "processor/PluginSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#if __has_include("editor/PresetFiles.h")
 #include "editor/PresetFiles.h"
#else
class PresetPopupLabel : public juce::Label
{
public:
    void mouseDown (const juce::MouseEvent&) override { if (mouseDownCallback) mouseDownCallback(); }
    void mouseEnter (const juce::MouseEvent&) override { if (mouseEnterCallback) mouseEnterCallback(); }
    // An exit also arrives when another component covers the pointer while it is still over the
    // label, so only a position outside the bounds is passed on. The edges count as inside: in a
    // label 100 wide, x = 100 is ignored and x = 101 reported.
    void mouseExit (const juce::MouseEvent& e) override
    {
        const auto p = e.getPosition();
        if ((p.x < 0 || p.x > getWidth() || p.y < 0 || p.y > getHeight()) && mouseExitCallback)
            mouseExitCallback();
    }

    std::function<void()> mouseDownCallback, mouseEnterCallback, mouseExitCallback;
};
#endif

#if __has_include("editor/StyleTable.h")
 #include "editor/StyleTable.h"
#else
class PopupLabel : public juce::Label, private juce::Timer
{
public:
    ~PopupLabel() override { stopTimer(); }
    void selectNextStyle() {}
    void selectPreviousStyle() {}
    int getCurrentStyleIndex() const { return 0; }

    int selectedStyleIndex = 0;
    bool styleJustChanged = false;

private:
    void timerCallback() override { styleJustChanged = false; }
};
#endif

#if __has_include("editor/AboutBox.h")
 #include "editor/AboutBox.h"
#else
class AboutBox : public juce::Component
{
public:
    explicit AboutBox (PluginSettings& s) : settings (s) {}
    void updateUiSizeButtonText() {}
    // Hidden first, so onClose already finds the box out of view.
    void closeAboutBox() { setVisible (false); if (onClose) onClose(); }

    PluginSettings& settings;
    std::function<void()> onClose, onUiScaleChanged;
};
#endif
