#include "HostedSolvar.h"

// "Link Parameters" through a real host: what the host shows, what is saved
// and what plays must agree after the plug-in copies a value to its twin.

namespace
{
struct LinkedPair
{
    const char* name1;
    const char* name2;
    const char* id1;
    const char* id2;
};

// Every pair "Link Parameters" couples.
const LinkedPair linkedPairs[] = {
    { "SC Highpass", "SC Highpass Ch2", "sc_hp_freqParam", "sc_hp_freqCh2Param" },
    { "SC Lowpass", "SC Lowpass Ch2", "sc_lp_freqParam", "sc_lp_freqCh2Param" },
    { "SC EQ Type", "SC EQ Type Ch2", "sc_eq_typeParam", "sc_eq_typeCh2Param" },
    { "SC Emphasis", "SC Emphasis Ch2", "sc_peak_choiceParam", "sc_peak_choiceCh2Param" },
    { "Attack", "Attack Ch2", "attackParam", "attackCh2Param" },
    { "Release", "Release Ch2", "releaseParam", "releaseCh2Param" },
    { "Release Curve", "Release Curve Ch2", "relCurveParam", "relCurveCh2Param" },
    { "Ratio", "Ratio Ch2", "ratioParam", "ratioCh2Param" },
    { "Threshold", "Threshold Ch2", "thresholdParam", "thresholdCh2Param" },
    { "Knee", "Knee Ch2", "kneeParam", "kneeCh2Param" },
    { "Relax", "Relax Ch2", "nonlinParam", "nonlinCh2Param" },
    { "Makeup Gain", "Makeup Gain Ch2", "gainParam", "gainCh2Param" },
    { "GR Limit", "GR Limit Ch2", "grLimitParam", "grLimitCh2Param" },
    { "Mix Ch1", "Mix Ch2", "mixParam", "mixCh2Param" },
};

// Threshold runs linearly from -60 to 20 dB.
float thresholdValue (float db) { return (db + 60.0f) / 80.0f; }

// Counts what the host hears about one parameter, from any thread.
struct HostViewWatch : juce::AudioProcessorParameter::Listener
{
    explicit HostViewWatch (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostViewWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> changes { 0 }, begins { 0 }, ends { 0 };
};
} // namespace

TEST (Vst3HostLink, HostShowsEveryCopiedValue)
{
    hosted::Instance host;
    ASSERT_NE (host.plugin, nullptr);
    ASSERT_EQ (host.parameter ("Link Parameters").getValue(), 1.0f);
    host.process (0.1);

    HostViewWatch watch (host.parameter ("Threshold Ch2"));
    std::map<juce::String, float> targets;

    // Each channel-1 control to the end of its range farther from where it is:
    // an end is a legal value of every range.
    for (auto& pair : linkedPairs)
    {
        const auto target = host.parameter (pair.name1).getValue() < 0.5f ? 1.0f : 0.0f;
        targets[pair.name1] = target;
        host.edit (pair.name1, target);
    }

    host.process (1.5);

    auto hostShowsCopies = [&]
    {
        for (auto& pair : linkedPairs)
            if (std::abs (host.parameter (pair.name2).getValue() - targets[pair.name1]) > 1.0e-6f)
                return false;
        return true;
    };

    EXPECT_TRUE (hosted::idleUntil (hostShowsCopies, 2000));

    const auto saved = host.saved();

    for (auto& pair : linkedPairs)
    {
        auto& twin = host.parameter (pair.name2);
        auto& source = host.parameter (pair.name1);
        EXPECT_NEAR (twin.getValue(), targets[pair.name1], 1.0e-6f) << pair.name2;
        EXPECT_EQ (twin.getText (twin.getValue(), 100), source.getText (source.getValue(), 100)) << pair.name2;
        EXPECT_EQ (saved.at (pair.id2), saved.at (pair.id1)) << pair.id2;
    }

    // Reported as a user's edit is: inside a gesture.
    EXPECT_GE (watch.begins.load(), 1);
    EXPECT_EQ (watch.begins.load(), watch.ends.load());
}

TEST (Vst3HostLink, HostShowsTheCopiedThreshold)
{
    hosted::Instance host;
    ASSERT_NE (host.plugin, nullptr);
    host.process (0.1);

    host.edit ("Threshold", thresholdValue (-23.5f));
    host.process (1.5);

    auto& twin = host.parameter ("Threshold Ch2");
    EXPECT_TRUE (hosted::idleUntil ([&] { return std::abs (twin.getValue() - thresholdValue (-23.5f)) < 1.0e-6f; }, 2000));
    EXPECT_TRUE (twin.getText (twin.getValue(), 100).contains ("-23.5")) << twin.getText (twin.getValue(), 100);
    EXPECT_FLOAT_EQ (host.saved().at ("thresholdCh2Param"), -23.5f);

    // The host's view is what plays: moving the twin by the host's control
    // from its shown value keeps the pair linked.
    host.edit ("Threshold Ch2", thresholdValue (-30.0f));
    host.process (0.2);
    const auto saved = host.saved();
    EXPECT_FLOAT_EQ (saved.at ("thresholdParam"), -30.0f);
    EXPECT_FLOAT_EQ (saved.at ("thresholdCh2Param"), -30.0f);
}

TEST (Vst3HostLink, WithLinkOffNothingIsEverCopied)
{
    hosted::Instance host;
    ASSERT_NE (host.plugin, nullptr);
    host.edit ("Link Parameters", 0.0f);
    host.process (0.1);

    const auto before = host.saved();
    std::map<juce::String, float> twinsShown;

    for (auto& pair : linkedPairs)
    {
        twinsShown[pair.name2] = host.parameter (pair.name2).getValue();
        host.edit (pair.name1, host.parameter (pair.name1).getValue() < 0.5f ? 1.0f : 0.0f);
    }

    host.process (1.5);
    hosted::idle (300);
    host.process (0.1);

    const auto after = host.saved();

    for (auto& pair : linkedPairs)
    {
        EXPECT_NE (after.at (pair.id1), before.at (pair.id1)) << pair.id1;
        EXPECT_EQ (after.at (pair.id2), before.at (pair.id2)) << pair.id2;
        EXPECT_EQ (host.parameter (pair.name2).getValue(), twinsShown[pair.name2]) << pair.name2;
    }
}

TEST (Vst3HostLink, RestoreThenIdleKeepsTheRestoredTwin)
{
    // A linked state whose twins differ: nothing is copied until a coupled
    // value changes.
    juce::MemoryBlock state;
    {
        hosted::Instance source;
        ASSERT_NE (source.plugin, nullptr);
        source.edit ("Link Parameters", 0.0f);
        source.edit ("Threshold", thresholdValue (-10.0f));
        source.edit ("Threshold Ch2", thresholdValue (-20.0f));
        source.process (0.1);
        source.edit ("Link Parameters", 1.0f);
        source.process (0.1);

        const auto saved = source.saved();
        ASSERT_EQ (saved.at ("paramLinkParam"), 1.0f);
        ASSERT_FLOAT_EQ (saved.at ("thresholdParam"), -10.0f);
        ASSERT_FLOAT_EQ (saved.at ("thresholdCh2Param"), -20.0f);
        source.plugin->getStateInformation (state);
    }

    hosted::Instance host;
    ASSERT_NE (host.plugin, nullptr);
    host.process (0.1);

    // A stopped track: restored, then no block for longer than any settling time.
    host.plugin->setStateInformation (state.getData(), (int) state.getSize());
    hosted::idle (1500);

    host.edit ("Attack", 0.5f);
    host.process (0.5);

    const auto saved = host.saved();
    EXPECT_FLOAT_EQ (saved.at ("thresholdParam"), -10.0f);
    EXPECT_FLOAT_EQ (saved.at ("thresholdCh2Param"), -20.0f);
    // The edit made after the restore is still copied.
    EXPECT_EQ (saved.at ("attackCh2Param"), saved.at ("attackParam"));
    EXPECT_NE (saved.at ("attackParam"), hosted::Instance().saved().at ("attackParam"));
}

TEST (Vst3HostLink, SaveRightAfterALinkedEditStoresBothTwins)
{
    // Either channel's edit, saved before any block ran.
    for (const auto* edited : { "Threshold", "Threshold Ch2" })
    {
        SCOPED_TRACE (edited);
        juce::MemoryBlock state;
        {
            hosted::Instance host;
            ASSERT_NE (host.plugin, nullptr);
            host.process (0.1);

            host.edit (edited, thresholdValue (-23.5f));
            host.plugin->getStateInformation (state);

            // What was saved is what the next block plays.
            const auto saved = host.saved();
            EXPECT_FLOAT_EQ (saved.at ("thresholdParam"), -23.5f);
            EXPECT_FLOAT_EQ (saved.at ("thresholdCh2Param"), -23.5f);
            host.process (0.1);
            EXPECT_EQ (host.saved(), saved);
        }

        hosted::Instance reopened;
        ASSERT_NE (reopened.plugin, nullptr);
        reopened.plugin->setStateInformation (state.getData(), (int) state.getSize());
        reopened.process (0.2);

        const auto saved = reopened.saved();
        EXPECT_FLOAT_EQ (saved.at ("thresholdParam"), -23.5f);
        EXPECT_FLOAT_EQ (saved.at ("thresholdCh2Param"), -23.5f);
    }
}
