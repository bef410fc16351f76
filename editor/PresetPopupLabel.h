#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset-name field: a click opens the preset menu instead of editing,
// and moving onto the preset arrows lying over it does not count as leaving.
class PresetPopupLabel : public juce::Label
{
public:
    PresetPopupLabel() : juce::Label ({}, {}) {}

    std::function<void()> mouseDownCallback;
    std::function<void()> mouseEnterCallback;
    std::function<void()> mouseExitCallback;

    void mouseDown (const juce::MouseEvent&) override
    {
        if (mouseDownCallback != nullptr)
            mouseDownCallback();
    }

    void mouseEnter (const juce::MouseEvent&) override
    {
        if (mouseEnterCallback != nullptr)
            mouseEnterCallback();
    }

    void mouseExit (const juce::MouseEvent& event) override
    {
        if (isOutside (event.getEventRelativeTo (this).getPosition()) && mouseExitCallback != nullptr)
            mouseExitCallback();
    }

    bool isOutside (juce::Point<int> position) const noexcept
    {
        return position.x < 0 || position.y < 0 || position.x > getWidth() || position.y > getHeight();
    }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPopupLabel)
};
