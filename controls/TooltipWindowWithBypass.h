#pragma once

#include "controls/KnobLookAndFeels.h"

#include <functional>
#include <vector>

// The process-wide tooltip window (held through
// juce::SharedResourcePointer<TooltipWindowWithBypass>). It paints with a look
// of its own, so it never refers to an editor's look-and-feel, and each editor
// decides for its own components whether tips show.
class TooltipWindowWithBypass : public juce::TooltipWindow
{
public:
    TooltipWindowWithBypass();
    ~TooltipWindowWithBypass() override;

    juce::String getTipFor (juce::Component&) override;
    void lookAndFeelChanged() override;

    // Tips for components inside owner (usually an editor) show only while
    // its flag is on. Owners are held weakly; a deleted owner is forgotten.
    void setTooltipsEnabled (juce::Component& owner, bool enabled);
    void removeOwner (juce::Component& owner);

    // Whether tips show for a component (its nearest registered owner's flag;
    // tooltipsEnabled for components outside every owner).
    bool areTooltipsEnabledFor (juce::Component&);

    // Used for components that belong to no registered owner.
    bool tooltipsEnabled = false;

    // Whether this process is in the foreground; replaceable for tests.
    std::function<bool()> isProcessInForeground;

private:
    struct Owner
    {
        juce::Component::SafePointer<juce::Component> component;
        bool enabled = false;
    };

    std::vector<Owner> owners;
    LookAndFeelBigKnob look;
    bool destroying = false;
};
