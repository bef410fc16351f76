/*
 * Checks that parameter changes reach the engine's working values when the next block is
 * processed. Most tests set parameters on a rig, prepare it, run a silent block and read the
 * processor's members directly; later changes are followed by one more block without a new
 * prepare. The expected numbers are worked out here from the same formulas. The last test instead
 * measures the level of the rendered output, since routing shows up only in the sound.
 */
#include <gtest/gtest.h>

#include "EngineTestRig.h"
#include "engine/EngineFilterDesign.h"

using engine_test::Rig;

namespace
{
// Reads five values, so the filter must hold a second-order design. The framework stores them
// divided by a0, in the order b0 b1 b2 a1 a2.
std::array<float, 5> coefficientsOf (juce::dsp::IIR::Filter<float>& filter)
{
    const auto* c = filter.coefficients->getRawCoefficients();
    return { { c[0], c[1], c[2], c[3], c[4] } };
}

// The expected bell takes the same design and install route into a float filter, so it is rounded
// in the same way and can be compared exactly.
std::array<float, 5> expectedBell (double rate, float frequency, float q, float gain)
{
    juce::dsp::IIR::Filter<float> filter;
    engine_filters::installAndClear (filter, engine_filters::peak (rate, frequency, q, gain));
    return coefficientsOf (filter);
}

// The sync happens inside the processing call, so even silence is enough to trigger it. The buffer
// is cleared on each pass so that nothing left by one block feeds the next.
void runBlocks (Rig& rig, int count)
{
    juce::AudioBuffer<float> buffer (2, rig.blockSize);
    for (int b = 0; b < count; ++b)
    {
        buffer.clear();
        rig.process (buffer);
    }
}
} // namespace

TEST (EngineBlockSync, EmphasisBellAndSoftSwitchFromAutomation)
{
    Rig rig (44100.0, 256, 2.0f);
    rig.set ("sc_peak_choiceParam", 6.5f);
    rig.prepare();
    runBlocks (rig, 1);
    // Quality 2 doubles the 44100 Hz rate, so the bell is designed for 88200 Hz. The gain
    // 2.5118864 is +8 dB; the Soft value below, 1.4125381, is +3 dB, and the dip's 0.707946 is -3
    // dB.
    EXPECT_EQ (coefficientsOf (rig.processor->scEmphasis[0]), expectedBell (88200.0, 7350.0f, 1.06f, 2.5118864f));

    // Soft from automation or a preset, with no editor involved.
    rig.set ("sc_peak_softParam", 1.0f);
    runBlocks (rig, 1);
    EXPECT_EQ (coefficientsOf (rig.processor->scEmphasis[0]), expectedBell (88200.0, 7350.0f, 1.06f, 1.4125381f));

    rig.set ("sc_eq_typeParam", 1.0f); // "SC Dip" with Soft
    runBlocks (rig, 1);
    EXPECT_EQ (coefficientsOf (rig.processor->scEmphasis[0]), expectedBell (88200.0, 7350.0f, 1.06f, 0.707946f));

    // The editor's invalidation still forces a redesign.
    rig.processor->scEmphasis[0].coefficients->coefficients.set (0, 123.0f);
    // No parameter has changed, so without this reset the remembered choice would still match. The
    // spoiled first coefficient shows whether a redesign really took place.
    rig.processor->lastEmphasisChoice[0] = -1.0;
    runBlocks (rig, 1);
    EXPECT_EQ (coefficientsOf (rig.processor->scEmphasis[0]), expectedBell (88200.0, 7350.0f, 1.06f, 0.707946f));
}

TEST (EngineBlockSync, ChoiceZeroDesignsNothing)
{
    Rig rig (48000.0, 256);
    rig.prepare();
    runBlocks (rig, 1);
    // The placeholder bell of prepareToPlay stays.
    EXPECT_EQ (coefficientsOf (rig.processor->scEmphasis[0]), expectedBell (48000.0, 6000.0f, 0.9f, 1.333f));
}

TEST (EngineBlockSync, SwappedEnvelopeValuesReachTheChannel)
{
    // Swapping two values leaves any sum unchanged; the channel must see it anyway.
    Rig rig (48000.0, 256);
    rig.set ("xAttLoudParam", 0.5f);
    rig.set ("xAttQuietParam", 2.0f);
    rig.prepare();
    runBlocks (rig, 1);
    auto& channel = rig.processor->compressorChannels[0];
    EXPECT_FLOAT_EQ (channel.xAttLoud, 0.5f);

    // Both pairs add up to 2.5, so a change check based on the sum would miss this swap. The two
    // switches further down are exchanged for the same reason: 0 and 1 become 1 and 0.
    rig.set ("xAttLoudParam", 2.0f);
    rig.set ("xAttQuietParam", 0.5f);
    runBlocks (rig, 1);
    EXPECT_FLOAT_EQ (channel.xAttLoud, 2.0f);
    EXPECT_FLOAT_EQ (channel.xAttQuiet, 0.5f);

    // One switch on and another off in the same load.
    rig.set ("useAttModParam", 0.0f);
    rig.set ("useRelModParam", 1.0f);
    runBlocks (rig, 1);
    rig.set ("useAttModParam", 1.0f);
    rig.set ("useRelModParam", 0.0f);
    runBlocks (rig, 1);
    EXPECT_FLOAT_EQ (channel.useAttMod, 1.0f);
    EXPECT_FLOAT_EQ (channel.useRelMod, 0.0f);
}

TEST (EngineBlockSync, LinkCopiesChangedChannel)
{
    Rig rig (48000.0, 256);
    rig.prepare();
    runBlocks (rig, 1);
    auto& p = *rig.processor;
    // The copies below depend on the link being on by default, so the test stops here if it is
    // not.
    ASSERT_TRUE (isSwitchOn (p.paramLinkParameter));

    rig.set ("attackParam", 40.0f);
    runBlocks (rig, 1);
    EXPECT_FLOAT_EQ (p.attackCh2Parameter->load(), 40.0f);

    // The link works in both directions: a change on channel 2 is carried back to channel 1.
    rig.set ("thresholdCh2Param", -12.0f);
    runBlocks (rig, 1);
    EXPECT_FLOAT_EQ (p.thresholdParameter->load(), -12.0f);

    // Both changed before one block: channel 1 wins.
    rig.set ("thresholdParam", -20.0f);
    rig.set ("thresholdCh2Param", -25.0f);
    runBlocks (rig, 1);
    EXPECT_FLOAT_EQ (p.thresholdCh2Parameter->load(), -20.0f);

    // Changes while a state is being loaded are not copied.
    p.stateJustLoaded = true;
    rig.set ("kneeParam", 3.0f);
    runBlocks (rig, 1);
    // Channel 2 keeps the knee it had; a copy would have made it 3.
    EXPECT_FLOAT_EQ (p.kneeCh2Parameter->load(), 14.0f);
}

// Checks how amount, bias and filter combine into the link shares of the low, mid and high bands.
// With amount 0.5 and bias 0.5, filter 0.5 halves the low share to 0.25, and filter 1.5 does the
// same to the high one. Filter 0.99 must leave 0.5 rather than 0.495, so a value that close to 1
// counts as neutral. Bias 0 raises the RMS share to 1 and leaves the peak share at the amount;
// bias 1 does the reverse.
TEST (EngineBlockSync, LinkShares)
{
    struct Case { float amount, bias, filter; double rmsLow, peakLow, rmsMid, peakMid, rmsHigh, peakHigh; };
    const Case cases[] = {
        { 0.5f, 0.5f, 1.0f, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 },
        { 0.5f, 0.5f, 0.5f, 0.25, 0.25, 0.5, 0.5, 0.5, 0.5 },
        { 0.5f, 0.5f, 1.5f, 0.5, 0.5, 0.5, 0.5, 0.25, 0.25 },
        { 0.5f, 0.5f, 0.99f, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 },
        { 0.5f, 0.0f, 1.0f, 1.0, 0.5, 1.0, 0.5, 1.0, 0.5 },
        { 0.5f, 1.0f, 1.0f, 0.5, 1.0, 0.5, 1.0, 0.5, 1.0 },
        { 0.0f, 0.0f, 0.0f, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0 },
    };

    for (auto& c : cases)
    {
        Rig rig (48000.0, 64);
        rig.prepare();
        // Raw values as given: the parameter's 0.01 grid would store 0.99 as 0.98999995.
        rig.processor->channelLinkAmountParameter->store (c.amount);
        rig.processor->channelLinkBiasParameter->store (c.bias);
        rig.processor->channelLinkFilterParameter->store (c.filter);
        runBlocks (rig, 1);
        const auto& p = *rig.processor;
        EXPECT_NEAR (p.bandRmsLink[0], c.rmsLow, 1e-6) << c.amount << " " << c.bias << " " << c.filter;
        EXPECT_NEAR (p.bandPeakLink[0], c.peakLow, 1e-6);
        EXPECT_NEAR (p.bandRmsLink[1], c.rmsMid, 1e-6);
        EXPECT_NEAR (p.bandPeakLink[1], c.peakMid, 1e-6);
        EXPECT_NEAR (p.bandRmsLink[2], c.rmsHigh, 1e-6);
        EXPECT_NEAR (p.bandPeakLink[2], c.peakHigh, 1e-6);
    }
}

TEST (EngineBlockSync, RatioSmoothingFollowsTheRateWhileInactive)
{
    Rig rig (48000.0, 256, 2.0f);
    rig.prepare();
    runBlocks (rig, 1);
    auto& p = *rig.processor;
    ASSERT_TRUE (p.freqRatioActive);
    // The pole is exp (-2 pi * 0.68 / rate), and the engine rate here is 48000 * 2 = 96000.
    EXPECT_DOUBLE_EQ (p.ratioSmoother.pole, std::exp (0.68 * -6.283185307179586 / 96000.0));

    // With the three ratios at 1 the smoothing is not needed, and one block runs in that state
    // before the rate changes.
    for (auto* id : { "freqDepRatioLowParam", "freqDepRatioMidParam", "freqDepRatioHighParam" })
        rig.set (id, 1.0f);
    runBlocks (rig, 1);
    rig.set ("qualityParam", 3.0f); // new engine rate while the smoothing is unused
    runBlocks (rig, 1);
    rig.set ("freqDepRatioHighParam", 1.5f);
    runBlocks (rig, 1);

    // Quality 3 runs at 48000 * 8 = 384000. A pole still worked out for 96000 would smooth at the
    // wrong speed once the ratio is used again.
    EXPECT_DOUBLE_EQ (p.ratioSmoother.pole, std::exp (0.68 * -6.283185307179586 / 384000.0));
}

TEST (EngineBlockSync, PeakScaleAndGainReductionLimit)
{
    Rig rig (48000.0, 64);
    rig.set ("det_peak_lowParam", -12.0f);
    rig.set ("det_peak_midParam", -11.99f);
    rig.set ("grLimitParam", 10.0f);
    rig.prepare();
    runBlocks (rig, 1);
    const auto& p = *rig.processor;
    // At -12 dB the peak path is switched off with an exact zero, not the gain of about 0.251 that
    // the decibel formula gives. Just above, at -11.99 dB, the formula applies.
    EXPECT_EQ (p.bandPeakScale[0], 0.0);
    EXPECT_NEAR (p.bandPeakScale[1], juce::Decibels::decibelsToGain ((double) -11.99f), 1e-12);
    EXPECT_DOUBLE_EQ (p.grLimitFloorDb[0], -10.0);
    // The knee starts 1 dB before the floor: a limit of 10 dB gives a floor of -10 and a knee of
    // -9.
    EXPECT_FLOAT_EQ (p.grLimitKneeDb[0], -9.0f);
    EXPECT_FLOAT_EQ (p.grLimitKneeDb[1], -9.0f); // linked: channel 2 takes channel 1's knee
}

TEST (EngineBlockSync, MeterBallistics)
{
    Rig rig (48000.0, 64);
    rig.set ("meterModeParam", 2.0f);
    rig.prepare();
    runBlocks (rig, 1);
    const auto& f = rig.processor->meterFollowers[0];
    // The follower halves its distance in 52 ms on attack (2496 samples at 48 kHz) and in 238 ms
    // on release. The sum is done in float and then widened, because a double calculation would
    // differ by more than the comparison allows.
    EXPECT_DOUBLE_EQ (f.attackCoef, (double) std::pow (0.5f, 1.0f / (48000.0f * 0.052f)));
    EXPECT_DOUBLE_EQ (f.releaseCoef, (double) std::pow (0.5f, 1.0f / (48000.0f * 0.238f)));
}

TEST (EngineBlockSync, HyggeConvolutionRouting)
{
    // A response of gain 0.25 makes the convolved channels plain to see; the
    // Hygge stages themselves keep a small signal's level, and ratio 1 keeps
    // the compressor out of the way.
    enum Out { none, both, first, second };
    struct Case { bool linked, warm1, warm2, solo1, solo2; Out convolved; };
    // When linked, channel 1's switch decides for both outputs and channel 2's is ignored. When
    // unlinked, each channel follows its own switch, unless one is soloed: then the soloed
    // channel's switch decides for both outputs.
    const Case cases[] = {
        { true, true, false, false, false, both },   { true, false, true, false, false, none },
        { false, true, true, false, false, both },   { false, true, false, true, false, both },
        { false, true, false, false, true, none },   { false, true, false, false, false, first },
        { false, false, true, false, true, both },   { false, false, true, true, false, none },
        { false, false, true, false, false, second }, { false, false, false, false, false, none },
    };

    for (auto& c : cases)
    {
        Rig rig (48000.0, 480);
        rig.set ("ratioParam", 1.0f);
        rig.set ("ratioCh2Param", 1.0f);
        rig.set ("channelLinkAmountParam", c.linked ? 1.0f : 0.5f);
        rig.set ("warmParam", c.warm1 ? 1.0f : 0.0f);
        rig.set ("warmCh2Param", c.warm2 ? 1.0f : 0.0f);
        rig.set ("soloParam", c.solo1 ? 1.0f : 0.0f);
        rig.set ("soloCh2Param", c.solo2 ? 1.0f : 0.0f);
        rig.prepare();

        // Has to come after prepare, which installs the response for the sample rate and would
        // replace this one.
        rig.processor->hyggeConvolution.setImpulseResponse ({ 0.25f });

        const auto out = rig.runSine (0.5, 0.1f);
        // Output level over input level for each channel: about 0.25 if it went through the
        // convolution and about 1 if it did not.
        const auto gain0 = engine_test::rmsOf (out, 0) / engine_test::rmsOf (rig.lastInput, 0);
        const auto gain1 = engine_test::rmsOf (out, 1) / engine_test::rmsOf (rig.lastInput, 1);
        const auto expect0 = (c.convolved == both || c.convolved == first) ? 0.25 : 1.0;
        const auto expect1 = (c.convolved == both || c.convolved == second) ? 0.25 : 1.0;

        EXPECT_NEAR (gain0, expect0, 0.05) << c.linked << c.warm1 << c.warm2 << c.solo1 << c.solo2;
        EXPECT_NEAR (gain1, expect1, 0.05) << c.linked << c.warm1 << c.warm2 << c.solo1 << c.solo2;
    }
}
