/*
 * Decides whether a tip may appear by checking, in turn, the foreground process, the mouse
 * buttons, the nearest registered owner's flag and modal blocking. The owner list is shared by all
 * editors and has no lock, so it belongs to the message thread.
 */
#include "controls/TooltipWindowWithBypass.h"

TooltipWindowWithBypass::TooltipWindowWithBypass()
{
    setLookAndFeel (&look);
}

TooltipWindowWithBypass::~TooltipWindowWithBypass()
{
    // Must be set first: clearing the look calls lookAndFeelChanged, which would otherwise install
    // the dying member again.
    destroying = true;
    setLookAndFeel (nullptr);
}

void TooltipWindowWithBypass::lookAndFeelChanged()
{
    // The window outlives any one editor, so it never paints with an
    // editor's look-and-feel.
    if (! destroying && &getLookAndFeel() != &look)
    {
        // This call re-enters the method with the right look in place, and that inner call reaches
        // the base class; hence the return.
        setLookAndFeel (&look);
        return;
    }

    juce::TooltipWindow::lookAndFeelChanged();
}

void TooltipWindowWithBypass::setTooltipsEnabled (juce::Component& owner, bool enabled)
{
    // Entries of deleted owners are dropped here, so the list does not grow as editors come and
    // go.
    owners.erase (std::remove_if (owners.begin(), owners.end(), [] (const Owner& o) { return o.component == nullptr; }),
                  owners.end());

    for (auto& o : owners)
    {
        if (o.component == &owner)
        {
            o.enabled = enabled;
            return;
        }
    }

    owners.push_back ({ juce::Component::SafePointer<juce::Component> (&owner), enabled });
}

void TooltipWindowWithBypass::removeOwner (juce::Component& owner)
{
    owners.erase (std::remove_if (owners.begin(), owners.end(),
                                  [&owner] (const Owner& o) { return o.component == nullptr || o.component == &owner; }),
                  owners.end());
}

bool TooltipWindowWithBypass::areTooltipsEnabledFor (juce::Component& component)
{
    // Walks from the component outwards, so with nested owners the innermost one decides, even
    // when its flag is off and an outer one is on.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        for (auto& o : owners)
            if (o.component != nullptr && o.component == c)
                return o.enabled;

    return tooltipsEnabled;
}

juce::String TooltipWindowWithBypass::getTipFor (juce::Component& component)
{
    const bool foreground = isProcessInForeground ? isProcessInForeground() : juce::Process::isForegroundProcess();

    // An empty text means no tip.
    if (! foreground || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};

    if (! areTooltipsEnabledFor (component))
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}
