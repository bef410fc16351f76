/*
 * Checks the measurement that sets the makeup gain so that the output becomes as loud as the
 * input. startAutoGain only leaves a request; the next audio block picks it up, weighted levels
 * are gathered before and after the engine for 2.25 seconds, and then the makeup parameter is
 * written and the request cleared. The first tests call the two measuring stages directly, with a
 * fixed gain in place of the engine. The later ones run whole blocks through prepareToPlay and
 * processBlock.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

using testing_support::setParameterValue;

// Drives the two measurement stages the way the engine does around its work
// on one host block; "the engine" here is a fixed gain per channel.
struct AutoGainTestAccess
{
    static void prepare (SolvarAudioProcessor& p, double rate) { p.prepareAutoGainWeighting (rate); }

    // The order is that of a real block: measure the input, change the samples in place, measure
    // the output.
    static void process (SolvarAudioProcessor& p, juce::AudioBuffer<float>& buffer, float gainLeft, float gainRight)
    {
        // The block refers to the buffer's own samples and copies nothing, so the gains applied to
        // the buffer below are visible to the output stage.
        juce::dsp::AudioBlock<float> block (buffer);
        p.measureAutoGainInput (block);
        buffer.applyGain (0, 0, buffer.getNumSamples(), gainLeft);
        if (buffer.getNumChannels() > 1)
            buffer.applyGain (1, 0, buffer.getNumSamples(), gainRight);
        p.measureAutoGainOutput (block);
    }
};

namespace
{
// Converts amplitude, not power: 20 dB is a factor of 10, and -6 dB about 0.501.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

struct SineSource
{
    double rate = 48000.0, frequency = 1000.0;
    float amplitudeLeft = 0.5f, amplitudeRight = 0.5f;
    // Kept from one block to the next, so the sine runs on without a jump at block borders that
    // would add other frequencies to the measurement.
    double phase = 0.0;

    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Both channels get the same sine, differing only in amplitude. With equal amplitudes
            // the side signal is therefore exactly zero, which the mid/side cases rely on.
            const auto s = (float) std::sin (phase);
            phase += juce::MathConstants<double>::twoPi * frequency / rate;
            buffer.setSample (0, i, amplitudeLeft * s);
            if (buffer.getNumChannels() > 1)
                buffer.setSample (1, i, amplitudeRight * s);
        }
    }
};

struct Harness
{
    SolvarAudioProcessor p;
    SineSource source;
    int blockSize = 512;
    float outLeft = 1.0f, outRight = 1.0f; // the engine's overall gain
    bool applyMakeup = true;               // the engine applies the makeup parameters

    // The source and the weighting must get the same rate, or the sine would have another
    // frequency than the filters assume.
    explicit Harness (double rate = 48000.0)
    {
        source.rate = rate;
        AutoGainTestAccess::prepare (p, rate);
    }

    void runBlocks (int count)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int b = 0; b < count; ++b)
        {
            source.fill (buffer);
            // Read anew for each block, so a makeup written by the measurement acts from the next
            // block on. When applyMakeup is off, the parameter has a value but the output doesn't
            // contain it, as when the engine passes the signal through.
            const auto makeup1 = applyMakeup ? dbToGain (p.gainParameter->load()) : 1.0f;
            const auto makeup2 = applyMakeup ? dbToGain (p.gainCh2Parameter->load()) : 1.0f;
            AutoGainTestAccess::process (p, buffer, outLeft * makeup1, outRight * makeup2);
        }
    }

    // Runs until the measurement has ended; returns the number of blocks.
    int runMeasurement (int maxBlocks = 1000)
    {
        for (int b = 1; b <= maxBlocks; ++b)
        {
            // One block at a time, so the returned count is exact to the block in which the
            // request was cleared. The -1 for a measurement that never ends fails the callers'
            // check for a positive count.
            runBlocks (1);
            if (! p.autoGainRequested.load())
                return b;
        }
        return -1;
    }

    float gain1() const { return p.gainParameter->load(); }
    float gain2() const { return p.gainCh2Parameter->load(); }
};
} // namespace

TEST (AutoGain, LastsTwoAndAQuarterSecondsAndEndsMidBlock)
{
    Harness h (48000.0);
    h.blockSize = 512; // 108000 / 512 = 210.94 blocks
    h.p.startAutoGain (0);
    EXPECT_TRUE (h.p.autoGainRequested.load());
    // The request alone starts nothing: measuring begins with the first block that arrives.
    EXPECT_FALSE (h.p.autoGainMeasuring.load());

    // 210 blocks are 107520 samples, 480 short of the 108000 that make 2.25 seconds at 48 kHz.
    h.runBlocks (210);
    EXPECT_TRUE (h.p.autoGainRequested.load());
    EXPECT_TRUE (h.p.autoGainMeasuring.load());
    EXPECT_EQ (h.p.autoGainTarget, 108000);
    EXPECT_EQ (h.p.autoGainInCount, 210 * 512);

    // The last block has 512 samples, but only the 480 still needed are counted, on the input and
    // the output alike.
    h.runBlocks (1);
    EXPECT_FALSE (h.p.autoGainRequested.load());
    EXPECT_FALSE (h.p.autoGainMeasuring.load());
    EXPECT_EQ (h.p.autoGainInCount, 108000);
    EXPECT_EQ (h.p.autoGainOutCount, 108000);

    Harness slow (44100.0);
    slow.blockSize = 1000;
    slow.p.startAutoGain (0);
    // 44100 * 2.25 is 99225, so the measurement ends a quarter of the way into the hundredth block
    // of 1000.
    EXPECT_EQ (slow.runMeasurement(), 100); // 99225 samples
    EXPECT_EQ (slow.p.autoGainTarget, 99225);
}

TEST (AutoGain, UnchangedSignalGivesZeroAndPresentMakeupIsDividedOut)
{
    struct Case
    {
        const char* what;
        float startMakeup, engineGainDb;
        bool engineAppliesMakeup;
        float expected;
    };
    // The result is the present makeup minus the level change from input to output. With 6 dB of
    // reduction and +6 applied, the change is 0 and the makeup stays 6. With +5 applied and no
    // reduction, the change is 5 and the makeup becomes 0. In the pass-through row the output
    // lacks the makeup, so the change is 0 and the 6 remains.
    const Case cases[] = {
        { "ratio 1, makeup applied", 5.0f, 0.0f, true, 0.0f },
        { "pass-through with +6 makeup set", 6.0f, 0.0f, false, 6.0f },
        { "6 dB of reduction, +6 makeup applied", 6.0f, -6.0f, true, 6.0f },
        { "6 dB of reduction, no makeup", 0.0f, -6.0f, true, 6.0f },
        { "louder output", 0.0f, 2.5f, true, -2.5f },
    };

    for (auto& c : cases)
    {
        Harness h; // linked, as a fresh instance is: channel 2 carries the same makeup
        setParameterValue (h.p.apvts, "gainParam", c.startMakeup);
        setParameterValue (h.p.apvts, "gainCh2Param", c.startMakeup);
        h.applyMakeup = c.engineAppliesMakeup;
        h.outLeft = h.outRight = dbToGain (c.engineGainDb);

        h.p.startAutoGain (0);
        ASSERT_GT (h.runMeasurement(), 0) << c.what;
        EXPECT_NEAR (h.gain1(), c.expected, 1.0e-4) << c.what;
    }
}

TEST (AutoGain, RoutingByLinkModeAndChannel)
{
    // Linked channels are measured by their summed power. Outputs at -4 and -8 dB have powers of
    // 0.398 and 0.158, against 2 for the two inputs at 0 dB, which gives about 5.55 dB. That is
    // neither 4 nor 8, nor their average of 6.
    const auto linkedResult = (float) (10.0 * std::log10 (2.0 / (std::pow (10.0, -0.4) + std::pow (10.0, -0.8))));

    struct Case
    {
        const char* what;
        bool linked, midSide;
        int channel;
        float outLeftDb, outRightDb;
        float expect1, expect2;
    };
    // An expected -1 is the starting value and means that the parameter isn't touched. Linked, the
    // result goes to the first makeup parameter whichever button was pressed; unlinked, it goes to
    // the one of the channel asked for.
    const Case cases[] = {
        { "linked, button 1", true, false, 0, -4.0f, -8.0f, linkedResult, -1.0f },
        { "linked, button 2", true, false, 1, -4.0f, -8.0f, linkedResult, -1.0f },
        { "unlinked, channel 1", false, false, 0, -4.0f, -8.0f, 4.0f, -1.0f },
        { "unlinked, channel 2", false, false, 1, -4.0f, -8.0f, -1.0f, 8.0f },
        // Equal channels: all mid, no side. Linked M/S measures left/right.
        { "M/S unlinked, mid", false, true, 0, -3.0f, -3.0f, 3.0f, -1.0f },
        { "M/S unlinked, side is silent", false, true, 1, -3.0f, -3.0f, -1.0f, -1.0f },
        { "M/S linked", true, true, 1, -3.0f, -3.0f, 3.0f, -1.0f },
    };

    for (auto& c : cases)
    {
        Harness h;
        setParameterValue (h.p.apvts, "paramLinkParam", c.linked ? 1.0f : 0.0f);
        setParameterValue (h.p.apvts, "msModeParam", c.midSide ? 1.0f : 0.0f);
        // Both channels start from the same makeup, so it has to be divided out of the result and
        // also shows which parameter was left alone.
        setParameterValue (h.p.apvts, "gainParam", -1.0f);
        setParameterValue (h.p.apvts, "gainCh2Param", -1.0f);
        h.outLeft = dbToGain (c.outLeftDb);
        h.outRight = dbToGain (c.outRightDb);

        // With M/S on, the output pair is what the engine decoded: equal gains
        // on left and right scale mid and side alike.
        h.p.startAutoGain (c.channel);
        ASSERT_GT (h.runMeasurement(), 0) << c.what;
        EXPECT_NEAR (h.gain1(), c.expect1, 0.051) << c.what;
        EXPECT_NEAR (h.gain2(), c.expect2, 0.051) << c.what;
    }
}

TEST (AutoGain, SoloedMidIsBroughtBackToMidLevel)
{
    Harness h;
    setParameterValue (h.p.apvts, "paramLinkParam", 0.0f);
    setParameterValue (h.p.apvts, "msModeParam", 1.0f);
    setParameterValue (h.p.apvts, "soloParam", 1.0f);
    // A soloed mid leaves the engine as k * mid on both outputs; for equal
    // inputs mid = k * 2 * l, so each output is 2 k^2 l = l * 10^(-3/10) * 2.
    const auto k = 0.70794576f;
    // k is 10^(-3/20), so k * k is 0.501 and the gain on both outputs is about 1.002. That is
    // nearly unity, yet the mid signal itself has another level than left or right, so the solo
    // case needs its own scaling.
    h.outLeft = h.outRight = 2.0f * k * k;

    h.p.startAutoGain (0);
    ASSERT_GT (h.runMeasurement(), 0);
    // Output measured: 2 k^2 l * 10^(3/20) = k * 2 l * (k * 10^(3/20)) = mid * 1.0
    EXPECT_NEAR (h.gain1(), 0.0f, 0.051);
}

TEST (AutoGain, WeightingFollowsTheShelfAndHighPass)
{
    // Analogue prototypes: a 48 Hz second-order high-pass with Q 0.64 takes
    // 9.39 dB off 30 Hz; the 1500 Hz shelf adds its full 4 dB at 12 kHz.
    const auto r = 30.0 / 48.0;
    // The magnitude of a second-order high-pass at r times its corner frequency. For r = 0.625 it
    // is 0.391 / 1.151 = 0.339, which is the 9.39 dB of loss.
    const auto highPassAt30 = r * r / std::sqrt (std::pow (1.0 - r * r, 2.0) + std::pow (r / 0.64, 2.0));

    struct Case
    {
        double frequency, expectedGainDb, tolerance;
    };
    const Case cases[] = {
        { 30.0, 20.0 * std::log10 (highPassAt30), 0.15 },
        { 12000.0, 4.0, 0.2 },
    };

    for (auto& c : cases)
    {
        Harness h;
        // Each frequency tests one filter: 30 Hz lies below the high-pass corner, 12 kHz well
        // above the shelf.
        h.source.frequency = c.frequency;
        h.source.amplitudeLeft = h.source.amplitudeRight = 0.5f;
        h.p.startAutoGain (0);
        ASSERT_GT (h.runMeasurement(), 0);

        // Mean square of a sine of amplitude a: a^2 / 2.
        const auto measuredDb = 10.0 * std::log10 (h.p.autoGainInSum[0] / (0.25 / 2.0));
        // 0.25 / 2 is the mean square without weighting, so the ratio is the power gain of the
        // filters alone. This needs autoGainInSum to be averaged over the samples already when the
        // measurement has ended.
        EXPECT_NEAR (measuredDb, c.expectedGainDb, c.tolerance) << c.frequency << " Hz";
    }
}

TEST (AutoGain, SecondClickRestartsFromZero)
{
    Harness h;
    h.blockSize = 1000;
    h.p.startAutoGain (0);
    h.runBlocks (50);
    ASSERT_EQ (h.p.autoGainInCount, 50000);

    h.p.startAutoGain (1); // restarts, now for channel 2
    h.runBlocks (1);
    // 1000 and not 51000: the samples from before the second click must not mix with those of the
    // new measurement.
    EXPECT_EQ (h.p.autoGainInCount, 1000);
    EXPECT_EQ (h.p.autoGainOutCount, 1000);
    EXPECT_EQ (h.p.autoGainMode, 1);

    // One block was counted before this call, so 107 more make up the 108 blocks of 1000 samples.
    EXPECT_EQ (h.runMeasurement(), 107); // 108000 samples after the restart
}

TEST (AutoGain, QuietButRealSignalsAreMeasured)
{
    // At -60 dB the squared levels lie far below -100 dB; the result must
    // still be the level difference.
    Harness h;
    // Unlinked, so the result rests on the first channel alone.
    setParameterValue (h.p.apvts, "paramLinkParam", 0.0f);
    h.source.amplitudeLeft = h.source.amplitudeRight = 0.001f;
    h.outLeft = h.outRight = dbToGain (-6.0f);
    h.p.startAutoGain (0);
    ASSERT_GT (h.runMeasurement(), 0);
    // The tolerance is as tight as for a loud signal, so a fixed offset added to the levels to
    // avoid a logarithm of zero would show up here.
    EXPECT_NEAR (h.gain1(), 6.0f, 1.0e-4);
}

TEST (AutoGain, UnusableMeasurementsLeaveTheMakeupAlone)
{
    struct Case
    {
        const char* what;
        // A linear factor here, not decibels, so that silence, NaN and infinity can be set
        // directly.
        float amplitude, engineGain;
    };
    const Case cases[] = {
        { "silent input", 0.0f, 1.0f },
        { "input below the silence floor", 1.0e-6f, 1.0f },
        { "silent output", 0.5f, 0.0f },
        { "NaN output", 0.5f, std::numeric_limits<float>::quiet_NaN() },
        { "infinite output", 0.5f, std::numeric_limits<float>::infinity() },
    };

    for (auto& c : cases)
    {
        Harness h;
        // A makeup other than the default, compared exactly below, so that both a reset to 0 and a
        // small correction would be noticed.
        setParameterValue (h.p.apvts, "gainParam", 3.5f);
        h.source.amplitudeLeft = h.source.amplitudeRight = c.amplitude;
        h.outLeft = h.outRight = c.engineGain;

        h.p.startAutoGain (0);
        // An unusable level must not keep the request pending, since the end is decided by the
        // sample count and not by the signal.
        ASSERT_GT (h.runMeasurement(), 0) << c.what; // it still ends
        EXPECT_EQ (h.gain1(), 3.5f) << c.what;
        EXPECT_FALSE (h.p.autoGainMeasuring.load()) << c.what;
    }
}

TEST (AutoGain, WaitsForAKnownRateAndFollowsARateChange)
{
    SolvarAudioProcessor p; // never prepared
    p.startAutoGain (0);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    AutoGainTestAccess::process (p, buffer, 1.0f, 1.0f);
    // Without a sample rate the length in samples can't be worked out. The request therefore stays
    // pending and nothing is counted, rather than the click being lost.
    EXPECT_TRUE (p.autoGainRequested.load());
    EXPECT_FALSE (p.autoGainMeasuring.load());
    EXPECT_EQ (p.autoGainInCount, 0);

    AutoGainTestAccess::prepare (p, 96000.0);
    AutoGainTestAccess::process (p, buffer, 1.0f, 1.0f);
    EXPECT_TRUE (p.autoGainMeasuring.load());
    // 2.25 seconds at 96 kHz are 216000 samples.
    EXPECT_EQ (p.autoGainTarget, 216000);

    AutoGainTestAccess::prepare (p, 48000.0); // measured so far at the wrong rate
    AutoGainTestAccess::process (p, buffer, 1.0f, 1.0f);
    EXPECT_EQ (p.autoGainTarget, 108000);
    // Only the 256 samples of the latest block count. Those taken at 96 kHz are dropped, and the
    // request starts over with the target for the new rate.
    EXPECT_EQ (p.autoGainInCount, 256);
}

//==============================================================================
// Through the whole engine, as a host drives it.
namespace
{
struct EngineRun
{
    SolvarAudioProcessor p;
    SineSource source;
    int blockSize;
    juce::MidiBuffer midi;

    EngineRun (double rate, int block) : blockSize (block)
    {
        // The source has to follow the rate given to prepareToPlay, or the sine would not be at
        // its stated frequency.
        source.rate = rate;
        p.prepareToPlay (rate, block);
    }

    // Processes the given number of samples; returns the output's RMS.
    double run (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        double sum = 0.0;
        int counted = 0;

        // Works in whole blocks and so rounds up: 4800 samples in blocks of 512 become 10 blocks,
        // or 5120 samples. The mean below divides by the number really processed.
        while (counted < numSamples)
        {
            source.fill (buffer);
            p.processBlock (buffer, midi);
            // Only the left output is summed, which is enough while both channels carry the same
            // signal and settings.
            for (int i = 0; i < blockSize; ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            counted += blockSize;
        }

        return std::sqrt (sum / counted);
    }

    int blocksUntilDone (int maxBlocks)
    {
        for (int b = 1; b <= maxBlocks; ++b)
        {
            // Asking for blockSize samples processes exactly one block, so the loop counter equals
            // the number of host blocks.
            run (blockSize);
            if (! p.autoGainRequested.load())
                return b;
        }
        return -1;
    }
};
} // namespace

TEST (AutoGainEngine, LengthIsIndependentOfQualityAndBlockSize)
{
    struct Case
    {
        float quality;
        int blockSize, expectedBlocks;
    };
    // The target is 108000 host samples whatever the quality: 210.94 blocks of 512 round up to
    // 211, 480 divides evenly into 225, and 1000 does so into 108.
    const Case cases[] = { { 1.0f, 512, 211 }, { 3.0f, 512, 211 }, { 2.0f, 480, 225 }, { 3.0f, 1000, 108 } };

    for (auto& c : cases)
    {
        EngineRun e (48000.0, c.blockSize);
        setParameterValue (e.p.apvts, "qualityParam", c.quality);
        // Some audio passes before the click, so the measurement starts on an engine already
        // running with the chosen quality.
        e.run (4800);
        e.p.startAutoGain (0);
        EXPECT_EQ (e.blocksUntilDone (400), c.expectedBlocks) << c.quality << " / " << c.blockSize;
        EXPECT_EQ (e.p.autoGainInCount, 108000);
    }
}

TEST (AutoGainEngine, UnchangedSignalGivesZero)
{
    EngineRun e (48000.0, 512);
    // At a ratio of 1 there is no compression, which leaves the makeup as the only intended change
    // of level. The right result is therefore 0, not the 4 set below.
    setParameterValue (e.p.apvts, "ratioParam", 1.0f);
    setParameterValue (e.p.apvts, "gainParam", 4.0f); // the engine applies it; it is divided out
    e.run (48000);
    e.p.startAutoGain (0);
    ASSERT_GT (e.blocksUntilDone (400), 0);
    EXPECT_NEAR (e.p.gainParameter->load(), 0.0f, 0.051);
}

TEST (AutoGainEngine, CompressedSignalGetsItsReductionBackNotTheMakeupOnTop)
{
    EngineRun e (48000.0, 512);
    e.source.amplitudeLeft = e.source.amplitudeRight = 0.5f;
    setParameterValue (e.p.apvts, "thresholdParam", -15.0f);
    setParameterValue (e.p.apvts, "ratioParam", 4.0f);
    setParameterValue (e.p.apvts, "gainParam", 6.0f);
    e.run (96000); // settle

    // The steady reduction, measured on the output with the makeup taken off.
    const auto inputRms = 0.5 / std::sqrt (2.0);
    // This level still contains the 6 dB of makeup. If the output were 1 dB above the input, the
    // reduction would be 6 - 1 = 5 dB.
    const auto outputRms = e.run (24000);
    const auto reductionDb = 6.0 - 20.0 * std::log10 (outputRms / inputRms);
    // With hardly any reduction the comparison below would say little about compression, so the
    // settings are checked first.
    ASSERT_GT (reductionDb, 3.0) << "the settings must compress";

    e.p.startAutoGain (0);
    ASSERT_GT (e.blocksUntilDone (400), 0);
    // The RMS here is unweighted while the measurement is weighted. For a single steady sine the
    // weighting changes input and output alike and cancels out in the difference.
    EXPECT_NEAR (e.p.gainParameter->load(), reductionDb, 0.25);
    EXPECT_NEAR (e.p.gainParameter->load(), 6.0f, 1.0f); // about +6 dB, not +12
}
