#include "editor/EditorBehaviour.h"

#include "editor/PluginEditor.h"

// A/B switching and copying. The parameters of a switch are swapped on the
// audio thread at its next block; the editor only flips the active index and
// raises the request. The audio thread holds the callback lock around every
// block, so whatever must not overlap a swap is done under that lock here.

namespace editor_behaviour
{
void switchActiveSlot (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;
    bool toSlotB = false;

    {
        const juce::ScopedLock lock (p.getCallbackLock());

        toSlotB = p.activePreset.load() != 1;
        p.activePreset.store (toSlotB ? 1 : 0);

        // An earlier switch that the audio thread has not performed yet is
        // undone rather than followed by a second one: the parameters still
        // belong to the slot we are returning to.
        const auto earlierSwitchPending = p.abSwitchRequested.load (std::memory_order_acquire);
        p.abSwitchRequested.store (! earlierSwitchPending, std::memory_order_release);
    }

    if (toSlotB && p.styleNameB.isEmpty())
        p.styleNameB = p.styleNameA;

    e.abSwitch.setToggleState (toSlotB, juce::dontSendNotification);
    // With notification, so the name is stored back into the active slot.
    e.presetLabel.setText (toSlotB ? p.presetNameB : p.presetNameA, juce::sendNotification);
    e.styleLabel.setText (toSlotB ? p.styleNameB : p.styleNameA, juce::dontSendNotification);

    e.swapReferenceValues();
}

void copyToInactiveSlot (SolvarAudioProcessorEditor& e)
{
    auto& p = e.audioProcessor;

    {
        const juce::ScopedLock lock (p.getCallbackLock());

        if (p.abSwitchRequested.load (std::memory_order_acquire))
            p.swapABSlots();
    }

    // No switch is pending now, and only this thread starts one, so the audio
    // thread leaves the slots alone while the state is copied.
    auto state = p.apvts.copyState();
    const auto slotB = p.activePreset.load() != 0;

    {
        const juce::ScopedLock lock (p.getCallbackLock());
        (slotB ? p.presetA : p.presetB) = state;
    }

    if (slotB)
    {
        p.presetNameA = p.presetNameB;
        p.styleNameA = p.styleNameB;
    }
    else
    {
        p.presetNameB = p.presetNameA;
        p.styleNameB = p.styleNameA;
    }
}
} // namespace editor_behaviour
