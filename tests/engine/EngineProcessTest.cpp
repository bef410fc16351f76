/*
 * Runs the whole processor on synthetic signals and compares what comes out with levels or samples
 * worked out by hand. Each test builds its own Rig, sets parameters, calls prepare and then feeds
 * blocks, so no engine state passes from one test to the next. Level tests run a sine long enough
 * to settle and measure the last block against the input kept in lastInput. Routing tests use a
 * ratio of 1, which leaves the signal path itself to be checked sample by sample. The remaining
 * tests feed mono, silent, non-finite or oversized buffers and chiefly ask for finite output.
 */
#include <gtest/gtest.h>

#include "EngineTestRig.h"

using engine_test::allFinite;
using engine_test::rmsOf;
using engine_test::Rig;

namespace
{
// 1 kHz at 0.5 on both channels, ratio 2, threshold -18 dB. With the detector
// neutral, both channels' squares are summed, so the level is
// 20 log10 (sqrt (2) * 0.5 / sqrt (2)) = -6.02 dB: 11.98 dB over, 5.99 dB of reduction.
constexpr double expectedReductionDb = -(20.0 * -0.3010299956639812 + 18.0) * 0.5;
} // namespace

TEST (EngineProcess, SteadyStateReductionInEveryQualityMode)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (float quality : { 1.0f, 2.0f, 3.0f })
        {
            // A hundredth of a second holds whole cycles of 1 kHz (441 samples at 44.1 kHz), so a
            // block's RMS does not depend on the phase it starts at.
            Rig rig (rate, (int) (rate / 100.0), quality); // blocks of ten cycles
            rig.neutralDetector (2.0f, -18.0f);
            rig.prepare();
            const auto out = rig.runSine (1.5);

            // The meter holds a linear gain, so its logarithm is negative under reduction and
            // compares directly with expectedReductionDb.
            const auto meterDb = 20.0 * std::log10 (rig.processor->meterGainReduction[0]);
            EXPECT_NEAR (meterDb, expectedReductionDb, 0.15) << rate << " quality " << quality;

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto gainDb = 20.0 * std::log10 (rmsOf (out, ch) / rmsOf (rig.lastInput, ch));
                EXPECT_NEAR (gainDb, expectedReductionDb, 0.15) << rate << " quality " << quality << " ch " << ch;
            }
        }
    }
}

TEST (EngineProcess, UnlinkedChannelsReduceAlike)
{
    Rig rig (48000.0, 480);
    rig.neutralDetector (2.0f, -18.0f);
    // An amount of 0.5 unlinks the channels, as the stereoLinked check below confirms. Both carry
    // the same sine, so the linked figure still applies to each.
    rig.set ("channelLinkAmountParam", 0.5f);
    rig.prepare();
    const auto out = rig.runSine (1.5);
    EXPECT_FALSE (rig.processor->stereoLinked.load());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (20.0 * std::log10 (rmsOf (out, ch) / rmsOf (rig.lastInput, ch)), expectedReductionDb, 0.15) << ch;
}

TEST (EngineProcess, MixBlendsDryAndWet)
{
    // Every mix value gets a fresh rig with the same noise seed and the sine starting at phase 0,
    // so the three runs can be compared sample by sample. The input is returned too because the
    // rig ends with the call.
    auto runWithMix = [] (float mix)
    {
        Rig rig (48000.0, 480);
        rig.neutralDetector (4.0f, -30.0f);
        rig.set ("mixParam", mix);
        rig.set ("mixCh2Param", mix);
        rig.prepare();
        auto out = rig.runSine (0.3);
        return std::make_pair (out, rig.lastInput);
    };

    const auto [wet, input] = runWithMix (1.0f);
    const auto [dry, input2] = runWithMix (-1.0f);
    const auto [half, input3] = runWithMix (0.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < wet.getNumSamples(); ++i)
        {
            // Fully dry (-1) must equal the input with no tolerance, which also rules out any
            // delay or gain on the dry path.
            EXPECT_EQ (dry.getSample (ch, i), input.getSample (ch, i));
            EXPECT_NEAR (half.getSample (ch, i), 0.5f * (wet.getSample (ch, i) + input.getSample (ch, i)), 1e-6f);
        }

    // Guards the checks above: if wet were nearly the same as dry, any blend would pass. Half the
    // RMS means more than 6 dB of reduction.
    EXPECT_LT (rmsOf (wet, 0), 0.5 * rmsOf (input, 0)); // about -12 dB of reduction
}

namespace
{
// Ratio 1 leaves only the gain noise (a few 1e-6): the engine is transparent.
Rig transparentRig (float quality = 1.0f)
{
    Rig rig (48000.0, 256, quality);
    rig.set ("ratioParam", 1.0f);
    rig.set ("ratioCh2Param", 1.0f);
    for (auto* id : { "freqDepRatioLowParam", "freqDepRatioMidParam", "freqDepRatioHighParam" })
        rig.set (id, 1.0f);
    // Returned unprepared, so that a test can set further parameters before it calls prepare.
    return rig;
}

// The channels differ in level, frequency and phase, so a swap or a leak between them shows:
// sample 0 is 0 on the left and 0.3 on the right. The buffer needs two channels.
void fillStereo (juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        b.setSample (0, i, 0.4f * std::sin (0.05f * (float) i));
        b.setSample (1, i, 0.3f * std::cos (0.031f * (float) i));
    }
}
} // namespace

TEST (EngineProcess, MidSideRoundTrip)
{
    auto rig = transparentRig();
    rig.set ("msModeParam", 1.0f);
    rig.prepare();

    juce::AudioBuffer<float> buffer (2, 256);
    fillStereo (buffer);
    juce::AudioBuffer<float> input;
    // Processing overwrites the buffer, so the input must be copied first.
    input.makeCopyOf (buffer);
    rig.process (buffer);

    // Encoding and decoding each scale by -3 dB: the round trip gives 2 k^2.
    const auto k = (double) 0.70794576f;
    // 2 k^2 is about 1.00237, so a peak of 0.4 comes back about 0.00095 higher. That is far beyond
    // the tolerance, and comparing with the bare input would fail.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR (buffer.getSample (ch, i), 2.0 * k * k * input.getSample (ch, i), 1e-5) << ch << " " << i;
}

TEST (EngineProcess, SoloRouting)
{
    const auto k = (double) 0.70794576f;
    struct Case { bool midSide, solo1, solo2; };
    // The third case sets both solos, to show which one takes precedence.
    for (auto c : { Case { false, true, false }, Case { false, false, true }, Case { false, true, true },
                    Case { true, true, false }, Case { true, false, true } })
    {
        auto rig = transparentRig();
        rig.set ("msModeParam", c.midSide ? 1.0f : 0.0f);
        rig.set ("soloParam", c.solo1 ? 1.0f : 0.0f);
        rig.set ("soloCh2Param", c.solo2 ? 1.0f : 0.0f);
        rig.prepare();

        juce::AudioBuffer<float> buffer (2, 256);
        fillStereo (buffer);
        juce::AudioBuffer<float> input;
        input.makeCopyOf (buffer);
        rig.process (buffer);

        for (int i = 0; i < 256; ++i)
        {
            const double l = input.getSample (0, i), r = input.getSample (1, i);
            double expected;
            if (c.solo1)
            {
                // At sample 0, l = 0 and r = 0.3: the mid gives 0.3 k^2, about 0.150, and the side
                // below gives -0.3 k, about -0.212.
                expected = c.midSide ? k * (l + r) * k : l; // channel 1 wins over channel 2
            }
            else
            {
                expected = c.midSide ? (l - r) * k : r; // the side comes out unscaled
            }

            // The soloed signal must appear on both outputs alike.
            EXPECT_NEAR (buffer.getSample (0, i), expected, 1e-5) << i;
            EXPECT_NEAR (buffer.getSample (1, i), expected, 1e-5) << i;
        }
    }
}

TEST (EngineProcess, MonoBuffersInEveryMode)
{
    for (float quality : { 1.0f, 2.0f, 3.0f })
    {
        for (bool hygge : { false, true })
        {
            Rig rig (48000.0, 480, quality);
            rig.neutralDetector (2.0f, -18.0f);
            rig.set ("warmParam", hygge ? 1.0f : 0.0f);
            rig.set ("warmCh2Param", hygge ? 1.0f : 0.0f);
            rig.set ("channelLinkAmountParam", 0.5f); // unlinked: channel-2 routing has no channel 2 in mono
            rig.prepare();
            const auto out = rig.runSine (1.0, 0.5f, 1000.0, 1);
            ASSERT_TRUE (allFinite (out)) << quality;
            // The expected figure presumes Hygge off; with it on, only finite output is required.
            if (! hygge)
            {
                EXPECT_NEAR (20.0 * std::log10 (rmsOf (out, 0) / rmsOf (rig.lastInput, 0)), expectedReductionDb, 0.2)
                    << quality;
            }
        }
    }
}

TEST (EngineProcess, HyggeOnChannelTwoOnlyLeavesMonoAlone)
{
    Rig rig (48000.0, 256);
    rig.set ("channelLinkAmountParam", 0.5f);
    rig.set ("warmCh2Param", 1.0f);
    rig.prepare();
    const auto out = rig.runSine (0.2, 0.5f, 1000.0, 1);
    EXPECT_TRUE (allFinite (out));
}

TEST (EngineProcess, SilenceAndBadInputStayFinite)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (float quality : { 1.0f, 2.0f, 3.0f })
        {
            Rig rig (rate, 256, quality);
            rig.set ("warmParam", 1.0f);
            rig.set ("warmCh2Param", 1.0f);
            rig.prepare();

            juce::AudioBuffer<float> buffer (2, 256);
            for (int b = 0; b < 20; ++b)
            {
                buffer.clear();
                rig.process (buffer);
                ASSERT_TRUE (allFinite (buffer)) << rate << " " << quality;
            }
            // Silence has a level of minus infinity in plain decibels, so the published value must
            // be kept finite.
            EXPECT_TRUE (std::isfinite (rig.processor->detectorLevelDb[0].load()));

            // The last value is finite, but its square, or even its double, overflows a float.
            const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 3.0e38f };
            for (int b = 0; b < 4; ++b)
            {
                fillStereo (buffer);
                buffer.setSample (0, 17, bad[b]);
                // The second channel gets the next value in the list, so both channels are hit in
                // the same block by different kinds of bad input.
                buffer.setSample (1, 100, bad[(b + 1) % 4]);
                rig.process (buffer);
                ASSERT_TRUE (allFinite (buffer)) << rate << " " << quality << " " << b;
            }

            // Afterwards the engine still compresses normally.
            const auto out = rig.runSine (0.3);
            EXPECT_TRUE (allFinite (out));
            // A sine of 0.5 has an RMS of 0.354, so this allows about 17 dB of reduction but
            // catches an engine left muted.
            EXPECT_GT (rmsOf (out, 0), 0.05);
            // A NaN in state carried from block to block could persist, so the state is checked as
            // well as the audio.
            EXPECT_TRUE (std::isfinite (rig.processor->loopState.envelopeOutput[0]));
            EXPECT_TRUE (std::isfinite (rig.processor->effectiveRatio[0].load()));
        }
    }
}

TEST (EngineProcess, OddRatesAndLargeHostBlocks)
{
    for (double rate : { 22050.0, 32000.0 })
    {
        Rig rig (rate, 128, 1.0f);
        rig.set ("sc_eq_typeParam", 2.0f);
        // Above half of either sample rate; the 12 kHz below is above half of 22.05 kHz only.
        rig.set ("sc_lp_freqParam", 20000.0f);
        rig.set ("det_freq2Param", 12000.0f);
        rig.set ("sc_peak_choiceCh2Param", 8.0f);
        rig.set ("channelLinkAmountParam", 0.5f);
        rig.prepare();

        // 643 samples leave a remainder of 3 after five full blocks of 128.
        juce::AudioBuffer<float> big (2, 128 * 5 + 3); // larger than prepared: processed in pieces
        for (int b = 0; b < 10; ++b)
        {
            fillStereo (big);
            rig.process (big);
            ASSERT_TRUE (allFinite (big)) << rate;
        }
    }
}

TEST (EngineProcess, KneeAndRelaxAtZeroStayFinite)
{
    Rig rig (48000.0, 256);
    rig.set ("kneeParam", 0.0f);
    rig.set ("nonlinParam", 0.0f);
    // Puts the sine far above the threshold, so that gain reduction is really computed with both
    // settings at zero.
    rig.set ("thresholdParam", -40.0f);
    rig.prepare();
    const auto out = rig.runSine (0.3);
    EXPECT_TRUE (allFinite (out));
    // A buffer of zeros would pass allFinite, so some signal is required too.
    EXPECT_GT (rmsOf (out, 0), 0.0);
    // Changed without another prepare, so the running engine must take the step away from zero
    // with the state it has.
    rig.set ("kneeParam", 14.0f);
    rig.set ("nonlinParam", 0.02f);
    EXPECT_TRUE (allFinite (rig.runSine (0.1)));
}
