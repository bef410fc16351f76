#include "HostedSolvar.h"
#include "X11Click.h"

// The A/B switch, clicked in the plug-in's own editor inside a host window.

namespace
{
// Threshold runs linearly from -60 to 20 dB.
float thresholdValue (float db) { return (db + 60.0f) / 80.0f; }

// The plug-in's editor, open in a window of the host's on the test display.
struct OpenEditor
{
    explicit OpenEditor (juce::AudioPluginInstance& plugin)
    {
        if (! x11_click::ignoreErrors())
            return;

        editor.reset (plugin.createEditorIfNeeded());

        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);

        attached = hosted::idleUntil ([this] { return x11_click::depthAt (window(), abSwitchX, abSwitchY) >= 2; }, 5000);
        hosted::idle (200);
    }

    unsigned long window() const
    {
        auto* peer = editor->getPeer();
        return peer != nullptr ? (unsigned long) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()) : 0;
    }

    void clickABSwitch()
    {
        x11_click::clickAt (window(), abSwitchX, abSwitchY);
        hosted::idle (200);
    }

    // The middle of the editor's A/B switch at 100 % size.
    static constexpr int abSwitchX = 240, abSwitchY = 20;

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool attached = false;
};

int activeSlot (juce::AudioPluginInstance& plugin)
{
    auto state = hosted::savedState (plugin);
    return state != nullptr ? state->getIntAttribute ("ActivePreset", -1) : -1;
}

// The inactive slot's tree in a saved state.
std::map<juce::String, float> inactiveSlotValues (const juce::XmlElement& state)
{
    for (auto* wrapper : state.getChildIterator())
        if (wrapper->getTagName() == "PresetA" || wrapper->getTagName() == "PresetB")
            return hosted::parameterValues (wrapper->getFirstChildElement());

    return {};
}
} // namespace

TEST (Vst3HostABSwitch, HostShowsTheSlotSwitchedToAndEditsLandInTheActiveSlot)
{
    hosted::Instance host;
    ASSERT_NE (host.plugin, nullptr);
    OpenEditor ui (*host.plugin);

    if (! ui.attached)
        GTEST_SKIP() << "no display, or the plug-in's window did not attach";

    host.process (0.1);

    // Slot B: a copy of A with its own threshold.
    ui.clickABSwitch();
    host.process (0.1);
    ASSERT_EQ (activeSlot (*host.plugin), 1);
    hosted::idle (600);
    host.edit ("Threshold", thresholdValue (-20.0f));
    host.process (0.1);

    // Back to A while the transport plays, so the switch is made by a block
    // on the audio thread: the host shows A's values.
    auto& threshold = host.parameter ("Threshold");
    auto& thresholdCh2 = host.parameter ("Threshold Ch2");
    {
        hosted::Playing playing (host);
        ui.clickABSwitch();
        EXPECT_TRUE (hosted::idleUntil ([&] { return threshold.getValue() == thresholdValue (0.0f)
                                                     && thresholdCh2.getValue() == thresholdValue (0.0f); }, 2000))
            << threshold.getText (threshold.getValue(), 100) << ", " << thresholdCh2.getText (thresholdCh2.getValue(), 100);
    }
    ASSERT_EQ (activeSlot (*host.plugin), 0);

    // The transport stops: the user switches to B, then moves "Ratio".
    hosted::idle (600);
    ui.clickABSwitch();
    EXPECT_TRUE (hosted::idleUntil ([&] { return threshold.getValue() == thresholdValue (-20.0f); }, 2000))
        << "the host shows B's threshold";
    host.edit ("Ratio", 0.8f);

    host.process (0.2);
    auto state = hosted::savedState (*host.plugin);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("ActivePreset"), 1);

    const auto slotB = hosted::parameterValues (state.get());
    const auto slotA = inactiveSlotValues (*state);
    EXPECT_FLOAT_EQ (slotB.at ("thresholdParam"), -20.0f);
    EXPECT_GT (slotB.at ("ratioParam"), 2.0f) << "the edit is in B, the slot shown";
    EXPECT_FLOAT_EQ (slotA.at ("ratioParam"), 2.0f) << "A keeps its ratio";
    EXPECT_FLOAT_EQ (slotA.at ("thresholdParam"), 0.0f);
}
