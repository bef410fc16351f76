/*
 * Checks what must hold when the plug-in editor is opened, used and closed on a live processor.
 * The tests that need an editor build a SolvarAudioProcessor first, write its stored state with
 * set, and only then create an OpenEditor, so the editor's constructor meets that state. The
 * processor is declared before the editor and therefore outlives it. Where updates may travel
 * through the message queue, pumpMessages runs them before the checks. The lifetime tests add
 * worker threads, a second instance or a second opening to the same pattern.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace editor_testing;

namespace
{
// One row of the height rule: a fixed-size host gives 668 whatever the switch holds, and otherwise
// only a switch value equal to zero gives 472.
struct HeightCase
{
    bool fixedSizeHost;
    // A float rather than a bool, so that rows can also hold values that are neither on nor off,
    // such as 0.5 and NaN.
    float showStyleEditor;
    int expectedHeight;
};

class EditorHeightRule : public ::testing::TestWithParam<HeightCase> {};

TEST_P (EditorHeightRule, FollowsHostAndStyleEditorSwitch)
{
    const auto& c = GetParam();
    EXPECT_EQ (SolvarAudioProcessorEditor::initialHeightFor (c.fixedSizeHost, c.showStyleEditor), c.expectedHeight);
}

// The odd rows pin the rule to "not equal to zero". -0.0f compares equal to 0.0f and gives 472,
// while 0.5f and NaN compare unequal and give 668. Written as value > 0, the rule would fail the
// NaN row, because ordered comparisons with NaN are false.
INSTANTIATE_TEST_SUITE_P (Cases, EditorHeightRule,
                          ::testing::Values (HeightCase { true, 0.0f, 668 },
                                             HeightCase { true, 1.0f, 668 },
                                             HeightCase { false, 0.0f, 472 },
                                             HeightCase { false, -0.0f, 472 },
                                             HeightCase { false, 1.0f, 668 },
                                             HeightCase { false, 0.5f, 668 },
                                             HeightCase { false, std::numeric_limits<float>::quiet_NaN(), 668 }));

TEST (EditorHostRule, FixedSizeHostIsTheBypassRuleOnTheExecutableName)
{
    const juce::PluginHostType thisHost; // the test runner is neither Samplitude nor Sequoia

    // The match is case-sensitive and need not start at the first character: "MusicStudio" is
    // found after "MAGIX " too, but the lower-case spelling is not, and an empty name does not
    // match.
    EXPECT_TRUE (SolvarAudioProcessor::hostWithholdsBypass (thisHost, "MusicStudio.exe"));
    EXPECT_TRUE (SolvarAudioProcessor::hostWithholdsBypass (thisHost, "MAGIX MusicStudio 2022"));
    EXPECT_FALSE (SolvarAudioProcessor::hostWithholdsBypass (thisHost, "musicstudio.exe"));
    EXPECT_FALSE (SolvarAudioProcessor::hostWithholdsBypass (thisHost, ""));
    EXPECT_FALSE (SolvarAudioProcessor::hostWithholdsBypass (thisHost, "SolvarTests"));
}

TEST (EditorConstruction, OpensAt1085ByTheHeightOfTheStyleEditorSwitch)
{
    for (auto [showStyleEditor, expectedHeight] : { std::pair { 0.0f, 472 }, std::pair { 1.0f, 668 } })
    {
        // A fresh processor each round, so 668 comes from opening with the switch on and not from
        // changing it under an open editor.
        SolvarAudioProcessor processor;
        set (processor, "showStyleEditorParam", showStyleEditor);
        OpenEditor editor (processor);

        ASSERT_NE (editor.get(), nullptr);
        // Precondition for the heights: on a fixed-size host the first round would open at 668
        // instead of 472.
        EXPECT_FALSE (editor->fixedSizeHost);
        EXPECT_EQ (editor->getWidth(), 1085);
        EXPECT_EQ (editor->getHeight(), expectedHeight);
        EXPECT_FALSE (editor->isResizable());
        EXPECT_FALSE (editor->isConstructing());
    }
}

TEST (EditorConstruction, MeterRunsAt60HzOnTheProcessorsSourceAndReductionAlone)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    ASSERT_NE (editor->grMeter, nullptr);
    EXPECT_EQ (editor->grMeter->getRefreshRateHz(), 60);
    EXPECT_EQ (editor->grMeter->getMeterFlags(), FFAU::LevelMeter::Reduction);
    EXPECT_EQ (editor->grMeter->getMeterSource(), processor.getMeterSource());
    // Compares addresses: the meter must use the very object the editor owns, not the default
    // look-and-feel it would otherwise inherit.
    EXPECT_EQ (&editor->grMeter->getLookAndFeel(), editor->meterLookAndFeel.get());
    EXPECT_FLOAT_EQ (editor->meterLookAndFeel->getDecibelFloor(), -5.0f);
    EXPECT_EQ (editor->getIndexOfChildComponent (editor->grMeter.get()), 0); // everything else lies above it
}

TEST (EditorConstruction, SetsTheProcessWideColoursBlack)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    // This object is shared by the whole process, so the colours set by opening an editor also
    // reach windows outside it, and nothing here sets them back.
    auto& shared = juce::LookAndFeel::getDefaultLookAndFeel();

    for (int id : std::initializer_list<int> { juce::AlertWindow::backgroundColourId, juce::TextButton::buttonColourId,
                     juce::PopupMenu::backgroundColourId })
        EXPECT_EQ (shared.findColour (id), juce::Colour (0xFF000000));
}

TEST (EditorConstruction, QualityBoxShowsTheStoredModeThoughAttachedBeforeItsItems)
{
    SolvarAudioProcessor processor;
    set (processor, "qualityParam", 3.0f);
    OpenEditor editor (processor);
    // Lets queued attachment updates arrive first. A late one must neither blank the box nor write
    // another value over the stored 3.
    testing_support::pumpMessages (50);

    EXPECT_EQ (editor->qualityBox.getText(), "PRISTINE");
    EXPECT_EQ (get (processor, "qualityParam"), 3.0f);

    // The synchronous notification runs the box's listeners inside this call, so the parameter can
    // be read on the next line without pumping messages.
    editor->qualityBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (get (processor, "qualityParam"), 1.0f);
}

//==============================================================================
// Opening the editor must leave every parameter as it was, also when the
// stored state has both solos on, or linked channels whose twin switches
// differ, or linked detector bands with different values.
struct ConflictingState
{
    // Becomes the test name's suffix as well as the printed value, so it must be unique among the
    // rows and use only letters, digits and underscores.
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConflictingState. Failures then show the row's name instead of a dump of its contents.
void PrintTo (const ConflictingState& state, std::ostream* os) { *os << state.name; }

class EditorOpeningChangesNoParameter : public ::testing::TestWithParam<ConflictingState> {};

TEST_P (EditorOpeningChangesNoParameter, WhateverTheStoredState)
{
    SolvarAudioProcessor processor;

    // Written while no editor is open, so no editor code can resolve the conflict between one
    // write and the next.
    for (auto& [id, value] : GetParam().values)
        set (processor, id, value);

    // Read back from the processor rather than taken from the row, so the comparison covers the
    // unlisted parameters too and starts from what the processor really holds.
    const auto before = parameterValues (processor);
    {
        // The inner scope closes the editor before the second pump, so updates left over from
        // closing also get their chance to change a parameter before the comparison.
        OpenEditor editor (processor);
        testing_support::pumpMessages (150);
    }
    testing_support::pumpMessages (50);

    EXPECT_EQ (parameterValues (processor), before);
}

// Parameters a row does not list keep their defaults. The two Soft rows set just one twin, so they
// conflict only as long as the other twin is off by default.
INSTANTIATE_TEST_SUITE_P (
    States, EditorOpeningChangesNoParameter,
    ::testing::Values (
        ConflictingState { "BothSolosOn", { { "soloParam", 1.0f }, { "soloCh2Param", 1.0f } } },
        ConflictingState { "LinkedHyggeOnlyCh1", { { "paramLinkParam", 1.0f }, { "warmParam", 1.0f }, { "warmCh2Param", 0.0f } } },
        ConflictingState { "LinkedHyggeOnlyCh2", { { "paramLinkParam", 1.0f }, { "warmParam", 0.0f }, { "warmCh2Param", 1.0f } } },
        ConflictingState { "LinkedSoftOnlyCh1", { { "paramLinkParam", 1.0f }, { "sc_peak_softParam", 1.0f } } },
        ConflictingState { "LinkedSoftOnlyCh2", { { "paramLinkParam", 1.0f }, { "sc_peak_softCh2Param", 1.0f } } },
        ConflictingState { "LinkedBandsDiffer",
                           { { "rmsPeakLinkParam", 1.0f },
                             { "det_avg_lowParam", 3.0f }, { "det_avg_midParam", 40.0f }, { "det_avg_highParam", 900.0f },
                             { "det_peak_lowParam", -6.0f }, { "det_peak_midParam", 2.0f }, { "det_peak_highParam", 7.5f } } },
        ConflictingState { "AllAtOnceWithStyleEditor",
                           { { "soloParam", 1.0f }, { "soloCh2Param", 1.0f }, { "paramLinkParam", 1.0f },
                             { "warmCh2Param", 1.0f }, { "sc_peak_softParam", 1.0f }, { "rmsPeakLinkParam", 1.0f },
                             { "det_avg_highParam", 900.0f }, { "det_peak_lowParam", -6.0f },
                             { "showStyleEditorParam", 1.0f }, { "sc_eq_typeParam", 2.0f } } }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (EditorConstruction, TwinSwitchesFollowUserClicksOnceOpen)
{
    SolvarAudioProcessor processor;
    set (processor, "paramLinkParam", 1.0f);
    set (processor, "soloParam", 1.0f);
    OpenEditor editor (processor);

    // No messages are pumped before the check, so the whole way from the click through the link to
    // the channel 2 parameter must run inside this call.
    editor->warmButton.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (get (processor, "warmCh2Param"), 1.0f);

    // Solo 1 is on from the stored state. Turning on solo 2 must switch it off, even with the
    // channels linked: solos exclude each other where the other switches are copied.
    editor->soloCh2Button.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (get (processor, "soloCh2Param"), 1.0f);
    EXPECT_EQ (get (processor, "soloParam"), 0.0f);
}

//==============================================================================
// Editors open and close on the message thread while a host thread automates
// parameters and the audio thread runs. Each cycle closes its editor with the
// attachments' updates still queued: at once after opening, or after its
// timers have run and it has painted.
TEST (EditorLifetime, OpensAndClosesWhileAnotherThreadAutomatesAndAudioRuns)
{
    SolvarAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    // The flag stops both workers, and the counters show that they did some work. Each is used by
    // more than one thread, hence atomic.
    std::atomic<bool> running { true };
    std::atomic<int> changes { 0 }, blocks { 0 };

    std::thread automation ([&]
    {
        // A fixed seed repeats the same sequence of parameters and values in every run; only the
        // interleaving of the threads varies.
        juce::Random random (7);

        // Four changes a millisecond: more than any host sends, yet few enough
        // that the message thread keeps up instead of drowning in updates.
        while (running)
        {
            for (int n = 0; n < 4; ++n)
            {
                auto& spec = parameterTable[(size_t) random.nextInt (numParameters)];

                // A skipped pick is not drawn again, so a round may send fewer than four changes.
                if (juce::String (spec.id) == "bypassParam" || juce::String (spec.id) == "showStyleEditorParam")
                    continue;

                // Expects a normalised value; nextFloat gives 0 up to but not including 1, which
                // covers the range of any parameter.
                processor.apvts.getParameter (spec.id)->setValueNotifyingHost (random.nextFloat());
                ++changes;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    std::thread audio ([&]
    {
        // The length matches the 256 samples announced to prepareToPlay.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (3);

        // The buffer is processed in place, so it is filled with new noise between -1 and 1 before
        // each block.
        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Runs what is queued, but only for the given time, so that updates are
    // still pending when the editor closes.
    const auto runMessagesFor = [] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        // The dispatch call returns false when nothing is queued. The short sleep then keeps the
        // loop from spinning until the time is up.
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    };

    // Sixteen cycles use each wait of 0, 20, 40 and 60 ms four times. Snapshots fall on the odd
    // cycles, so after 20 or 60 ms.
    for (int cycle = 0; cycle < 16; ++cycle)
    {
        OpenEditor editor (processor);
        ASSERT_NE (editor.get(), nullptr);
        runMessagesFor (cycle % 4 * 20); // 0 to 60 ms: the 40 Hz display timer runs in the longer ones

        if (cycle % 2 == 1)
            juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
    }

    // The workers hold references to the processor and the counters, so both must be joined before
    // these go out of scope. The pump then runs what the workers left queued while the processor
    // still exists.
    running = false;
    automation.join();
    audio.join();
    testing_support::pumpMessages (20);

    EXPECT_GT (changes.load(), 0);
    EXPECT_GT (blocks.load(), 0);
}

TEST (EditorLifetime, TwoInstancesShareOneTooltipWindowAndClosingOneLeavesTheOther)
{
    SolvarAudioProcessor processorA, processorB;
    // Held by pointer so that it can be closed while editorB, declared later, stays open.
    auto editorA = std::make_unique<OpenEditor> (processorA);
    OpenEditor editorB (processorB);

    auto& window = editorB->tooltipWindow.getObject();
    EXPECT_EQ (&(*editorA)->tooltipWindow.getObject(), &window);
    EXPECT_EQ (editorB->tooltipWindow.getReferenceCount(), 2);

    // Replaces the foreground check, so the tip text does not depend on which program has the
    // focus during the run.
    window.isProcessInForeground = [] { return true; };
    window.setTooltipsEnabled (*editorB, true);

    editorA.reset();
    testing_support::pumpMessages (20);

    EXPECT_EQ (editorB->tooltipWindow.getReferenceCount(), 1);
    EXPECT_EQ (window.getTipFor (editorB->bypassButton), "Switches processing on and off.");

    // It still paints, with a look-and-feel that outlived the closed editor.
    window.setSize (200, 40);
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    juce::Graphics g (image);
    window.paintEntireComponent (g, false);
    // Cleared while editorB still keeps the shared window alive.
    window.isProcessInForeground = nullptr;
}

TEST (EditorLifetime, ReopenedEditorStartsReferenceValuesAtTheResetValues)
{
    SolvarAudioProcessor processor;
    set (processor, "det_freq1Param", 500.0f);

    // The first round leaves 321 in snapshotValue. The second must find 200 again, so reference
    // values belong to the editor and end with it, while the parameter's 500 stays in the
    // processor.
    for (int round = 0; round < 2; ++round)
    {
        OpenEditor editor (processor);
        EXPECT_NEAR (editor->det_freq1Knob.getValue(), 500.0, 1e-3);
        EXPECT_EQ (editor->det_freq1Knob.resetValue, 200.0);
        EXPECT_EQ (editor->det_freq1Knob.snapshotValue, 200.0);
        EXPECT_EQ (editor->det_freq1Knob.otherSnapshotValue, 200.0);
        editor->det_freq1Knob.snapshotValue = 321.0;
    }
}
} // namespace
