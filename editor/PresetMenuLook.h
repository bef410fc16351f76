#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Every popup menu gets a look of its own for as long as it is shown, with an
// opaque black background. The look lives in the menu's result callback, so
// it outlasts the asynchronously shown menu and goes with it.
namespace menulook
{
inline std::shared_ptr<juce::LookAndFeel> makeMenuLook()
{
    // Plain V4 look until the shared menu look-and-feel is wired in.
    auto look = std::make_shared<juce::LookAndFeel_V4>();
    look->setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    return look;
}

inline void showWithOwnLook (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult)
{
    auto look = makeMenuLook();
    menu.setLookAndFeel (look.get());
    menu.showMenuAsync (options, [look, onResult = std::move (onResult)] (int result)
    {
        if (onResult != nullptr)
            onResult (result);
    });
}
} // namespace menulook
