#pragma once

#include "controls/SwitchLookAndFeels.h"

#include <memory>

// Every popup menu here gets a menu look of its own for as long as it is
// shown, with an opaque black background; the look outlives the asynchronous
// menu and goes with it.
namespace menu_look
{
inline std::unique_ptr<juce::LookAndFeel> makeMenuLook()
{
    auto look = std::make_unique<LookAndFeelPopupMenu>();
    look->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    return look;
}

inline void showWithOwnLook (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    showMenuWithOwnLook (std::move (menu), options, makeMenuLook(), std::move (onResult));
}
} // namespace menu_look
