#include "editor/EditorBehaviour.h"

#include "editor/PluginEditor.h"

// The sidechain-type menu and the two speed menus. A menu item's id is the
// parameter value plus one, so that 0 stays free for "dismissed".

namespace editor_behaviour
{
juce::PopupMenu createScTypeMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "SC Emphasis");
    menu.addItem (2, "SC Dip");
    menu.addItem (3, "SC Lowpass");
    return menu;
}

juce::PopupMenu createRatioSpeedMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Slow (default)");
    menu.addItem (3, "Medium Slow");
    menu.addItem (4, "Medium Fast");
    menu.addItem (2, "Fast");
    menu.addSeparator();
    menu.addItem (5, "Slow + Peak");
    menu.addItem (6, "Adaptive RMS");
    menu.addItem (7, "Adaptive RMS + Peak");
    return menu;
}

juce::PopupMenu createMemSpeedMenu()
{
    juce::PopupMenu menu;
    menu.addItem (2, "Slow");
    menu.addItem (1, "Medium (default)");
    menu.addItem (3, "Fast");
    return menu;
}

namespace
{
// Ids outside the menu (a dismissed menu gives 0) change nothing.
bool isItemOf (int menuResult, int numItems) noexcept
{
    return menuResult >= 1 && menuResult <= numItems;
}

void applySpeedChoice (SolvarAudioProcessorEditor& e, juce::Slider& display, int menuResult, int numItems)
{
    if (! isItemOf (menuResult, numItems))
        return;

    const auto value = (double) (menuResult - 1);

    // The speeds belong to a style, but have no style callback of their own.
    if (value != display.getValue())
        showCustomStyle (e);

    display.setValue (value, juce::sendNotificationSync);
}
} // namespace

void applyScTypeChoice (SolvarAudioProcessorEditor& e, int channel, int menuResult)
{
    if (! isItemOf (menuResult, 3))
        return;

    auto& display = channel == 0 ? e.sc_eq_typeDisplay : e.sc_eq_typeCh2Display;
    display.setValue ((double) (menuResult - 1), juce::sendNotificationSync);
}

void applyRatioSpeedChoice (SolvarAudioProcessorEditor& e, int menuResult)
{
    applySpeedChoice (e, e.xRatioAltSpeedDisplay, menuResult, 7);
}

void applyMemSpeedChoice (SolvarAudioProcessorEditor& e, int menuResult)
{
    applySpeedChoice (e, e.xMemAltSpeedDisplay, menuResult, 3);
}

void showMenuAt (SolvarAudioProcessorEditor& e, juce::Button& button, juce::PopupMenu menu,
                 std::function<void (SolvarAudioProcessorEditor&, int)> applyResult)
{
    // The window may close before the user chooses: the result then finds
    // no editor and changes nothing.
    juce::Component::SafePointer<SolvarAudioProcessorEditor> editor (&e);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        [editor, applyResult = std::move (applyResult)] (int result)
                        {
                            if (auto* target = editor.getComponent())
                                applyResult (*target, result);
                        });
}
} // namespace editor_behaviour
