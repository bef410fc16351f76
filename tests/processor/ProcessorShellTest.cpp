/*
 * Checks the processor as a host meets it: fixed answers, accepted bus layouts, bypass, metering
 * and latency reports, plus the star that marks a preset as modified. Parameter changes go in
 * through setParameterValue and their effects are read from the processor's public members. Some
 * effects appear at once, some only after the message loop has run, and some only in the next
 * processBlock, so the order of calls inside a test matters. The tests build fresh processors,
 * because a preset name, once marked, keeps its star.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

using testing_support::setParameterValue;

TEST (ProcessorShell, FixedAnswersToTheHost)
{
    SolvarAudioProcessor p;
    EXPECT_EQ (p.getName(), "Solvar");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    // The same name is the root tag of the state block given to the host, so changing it would
    // make older saved sessions look foreign.
    EXPECT_EQ (p.apvts.state.getType().toString(), "hv_solvar");
}

// The rule looks for "MusicStudio" anywhere in the executable name and respects case:
// "MyMusicStudio Pro" matches, "Musicstudio" does not. The name is passed in, so the cases do not
// depend on the program running the test.
TEST (ProcessorShell, HostBypassRule)
{
    struct Case { const char* exe; bool withheld; };
    const Case cases[] = {
        { "Reaper", false },
        { "MusicStudio.exe", true },
        { "MyMusicStudio Pro", true },
        { "musicstudio", false },
        { "Musicstudio", false },
        { "", false },
    };

    juce::PluginHostType host;
    for (auto& c : cases)
        EXPECT_EQ (SolvarAudioProcessor::hostWithholdsBypass (host, c.exe), c.withheld) << c.exe;

    SolvarAudioProcessor p;
    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (p.getBypassParameter())->getParameterID(), "bypassParam");
}

// Mono to mono and stereo to stereo are accepted. Equal input and output is not enough by itself,
// as the 5.1 and disabled pairs show.
TEST (ProcessorShell, BusLayouts)
{
    SolvarAudioProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool ok; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::disabled(), false },
    };
    for (auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Each block uses its own processor for one rule: unlistened parameters leave the name alone,
// repeated edits add one star, the star goes to the active slot, and edits made while a state is
// loading do not count.
TEST (ProcessorShell, ModifiedMarkerOnlyForListenedParametersAndOnce)
{
    const char* notListened[] = { "soloParam", "soloCh2Param", "bypassParam", "meterZoomParam", "meterModeParam",
                                  "rmsPeakLinkParam", "showTooltipsParam", "showStyleEditorParam" };
    {
        SolvarAudioProcessor p;
        for (auto* id : notListened)
            setParameterValue (p.apvts, id, 1.0f);
        p.applyPendingPresetMarker();
        EXPECT_EQ (p.presetNameA, "Default");
        EXPECT_FALSE (p.parameterTouched.load());
    }
    {
        SolvarAudioProcessor p;
        setParameterValue (p.apvts, "thresholdParam", -10.0f);
        setParameterValue (p.apvts, "ratioParam", 4.0f);
        // On the message thread the star is already set by the edit itself, as the next block
        // shows without this call. Applying again must not give "**Default".
        p.applyPendingPresetMarker();
        EXPECT_EQ (p.presetNameA, "*Default");
        EXPECT_TRUE (p.parameterTouched.load());
        EXPECT_EQ (p.presetNameB, "");
    }
    {
        SolvarAudioProcessor p;
        p.activePreset = 1;
        p.presetNameB = "Vocals";
        setParameterValue (p.apvts, "kneeParam", 3.0f);
        EXPECT_EQ (p.presetNameB, "*Vocals");
        EXPECT_EQ (p.presetNameA, "Default");
    }
    {
        SolvarAudioProcessor p;
        p.stateJustLoaded = true;
        setParameterValue (p.apvts, "thresholdParam", -10.0f);
        p.applyPendingPresetMarker();
        EXPECT_EQ (p.presetNameA, "Default");
        EXPECT_FALSE (p.parameterTouched.load());

        p.timerCallback(); // the post-load window ends
        EXPECT_FALSE (p.stateJustLoaded.load());
        // Uses a value other than the -10 set before, so that a real change reaches the listener.
        setParameterValue (p.apvts, "thresholdParam", -12.0f);
        EXPECT_EQ (p.presetNameA, "*Default");
    }
}

// A change made on another thread may only leave a note; the name is rewritten once the message
// loop runs. Joining first means the change is complete when the untouched name is checked.
TEST (ProcessorShell, MarkerFromAnotherThreadIsAppliedOnTheMessageThread)
{
    SolvarAudioProcessor p;
    std::thread automation ([&] { setParameterValue (p.apvts, "attackParam", 10.0f); });
    automation.join();

    EXPECT_EQ (p.presetNameA, "Default"); // strings are not touched off the message thread
    testing_support::pumpMessages (200);
    EXPECT_EQ (p.presetNameA, "*Default");
}

// The bypassed path must not consume the request, or a switch made during bypass would be lost.
// The next normal block carries it out.
TEST (ProcessorShell, BypassedBlockLeavesABSwitchPending)
{
    SolvarAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;

    p.abSwitchRequested = true;
    p.processBlockBypassed (buffer, midi);
    EXPECT_TRUE (p.abSwitchRequested.load());
    p.processBlock (buffer, midi);
    EXPECT_FALSE (p.abSwitchRequested.load());
}

// The meter follows the channel count of the buffer it is given, not the stereo layout the
// processor was prepared with, and it can change from one block to the next.
TEST (ProcessorShell, MeterSourceGetsOneEntryPerChannel)
{
    SolvarAudioProcessor p;
    p.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> mono (1, 64);
    mono.clear();
    p.processBlock (mono, midi);
    EXPECT_EQ (p.getMeterSource()->getNumChannels(), 1);
    EXPECT_GT (p.getMeterSource()->getLastMeasurementTime(), 0);

    juce::AudioBuffer<float> stereo (2, 64);
    stereo.clear();
    p.processBlock (stereo, midi);
    EXPECT_EQ (p.getMeterSource()->getNumChannels(), 2);
}

TEST (ProcessorShell, QualityChangesNotifyTheHostOnlyWhenTheLatencyChanges)
{
    struct LatencyListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // This callback also reports other kinds of change, so only those flagged as latency
            // are counted.
            if (details.latencyChanged)
                ++latencyNotifications;
        }
        int latencyNotifications = 0;
    };

    SolvarAudioProcessor p;
    // The default quality is 2. Starting from 1 gives a known latency of 0, and the listener joins
    // only after prepareToPlay, so set-up notifications are not counted.
    setParameterValue (p.apvts, "qualityParam", 1.0f);
    p.prepareToPlay (48000.0, 256);

    LatencyListener listener;
    p.addListener (&listener);

    setParameterValue (p.apvts, "qualityParam", 3.0f);
    // The host learns the new latency straight from the parameter change, before any block has
    // run.
    EXPECT_EQ (p.getLatencySamples(), 41);
    EXPECT_EQ (listener.latencyNotifications, 1);

    // The bypass delay follows on the audio thread.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.smoothBypass.latency, 41);

    setParameterValue (p.apvts, "qualityParam", 1.0f);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyNotifications, 2);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.smoothBypass.latency, 0);

    // The same quality again: nothing new for the host.
    setParameterValue (p.apvts, "qualityParam", 1.0f);
    EXPECT_EQ (listener.latencyNotifications, 2);

    // The listener was declared after the processor and is destroyed before it, so it has to be
    // taken off the list while both exist.
    p.removeListener (&listener);
}
