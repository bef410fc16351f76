/*
 * Feeds constant signals through the bypass so that the output reads directly as a gain: with the
 * input at 1 and the engine at 0 it is the dry gain, and with the two swapped it is the processed
 * gain. A change of request first holds the incoming side at zero for the latency, then ramps both
 * sides linearly. Driver keeps the call order, with preProcess on each block, then the engine and
 * postProcess if the block is not already finished. Later tests call the bypass directly for odd
 * block shapes, and the last one runs the whole processor.
 */
#include <gtest/gtest.h>

#include "engine/SmoothBypass.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <functional>
#include <vector>

namespace
{
struct LatencyCase
{
    double rate;
    int latency;
    // Thirty milliseconds at the rate, written out as a number: 44100 * 0.03 = 1323.
    int fadeLength;
};

// The latencies the quality modes report at these host rates.
const LatencyCase latencyCases[] = {
    { 44100.0, 0, 1323 }, { 44100.0, 44, 1323 }, { 44100.0, 51, 1323 }, { 48000.0, 34, 1440 },
    { 48000.0, 41, 1440 }, { 96000.0, 23, 2880 }, { 96000.0, 28, 2880 },
};

// 16 is shorter than each non-zero latency above, so the hold spans several blocks; with 512 the
// hold and the start of the ramp share one block.
const int blockSizes[] = { 16, 512 };

using SampleFunction = std::function<float (int)>;

// Drives the bypass the way the processor does: preProcess, the engine (here
// a replacement signal), postProcess while fading. Requests are read at the
// start of each block; both channels carry the same signal.
struct Driver
{
    SmoothBypass bypass;
    int blockSize;
    // Counts samples across calls of run, so the signal functions see one continuous time line
    // even when a test splits its signal over several runs.
    int position = 0;

    Driver (double rate, int block, int latency, int channels = 2) : blockSize (block)
    {
        bypass.prepare ({ rate, (juce::uint32) block, (juce::uint32) channels }, latency);
    }

    // input: the host's signal; processed: what the engine makes of it.
    std::vector<float> run (int numSamples, bool request, const SampleFunction& input,
                            const SampleFunction& processed, int channels = 2)
    {
        std::vector<float> output;
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (blockSize, numSamples - done);
            // The last block may be shorter than blockSize; the final argument lets the buffer
            // shrink without giving up its memory.
            buffer.setSize (channels, n, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, input (position + i));

            // A true result means that the buffer already holds the delayed input, so the engine's
            // signal must not be written over it.
            if (! bypass.preProcess (request, buffer))
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, processed (position + i));

                // fading is read after preProcess, which is where a new request starts a fade; in
                // the steady active state the engine's output stays as it is.
                if (bypass.fading)
                    bypass.postProcess (buffer);
            }

            for (int i = 0; i < n; ++i)
            {
                output.push_back (buffer.getSample (0, i));
                if (channels > 1)
                {
                    // Both channels get the same input and the same gains, so returning channel 0
                    // alone loses nothing.
                    EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i));
                }
            }

            position += n;
            done += n;
        }

        return output;
    }
};

const SampleFunction ones = [] (int) { return 1.0f; };
const SampleFunction zeros = [] (int) { return 0.0f; };

// Gain of the side that a fade brings in, j samples after the change.
double incomingGain (int j, int latency, int fadeLength)
{
    if (j < latency)
        return 0.0;
    return std::min (1.0, (double) (j - latency) / fadeLength);
}

// The difference at index from reaches back to from - 1, hence the lower limit of 1. A signal of
// fewer than two samples gives 0.
double largestStep (const std::vector<float>& signal, size_t from = 1)
{
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < signal.size(); ++i)
        step = std::max (step, (double) std::abs (signal[i] - signal[i - 1]));
    return step;
}

// Well below one ramp step, which is about 3.5e-4 at the longest fade in latencyCases, so a ramp
// that is one sample early or late still fails.
constexpr double gainTolerance = 2.0e-5;
} // namespace

TEST (SmoothBypass, FadeLengthIsThirtyMillisecondsRounded)
{
    struct Case { double rate; int fadeLength; };
    // The last two rows are the edge cases: 11025 * 0.03 = 330.75 rounds up to 331, and a rate of
    // 0 gives a length of 1 instead of 0.
    const Case cases[] = { { 44100.0, 1323 }, { 48000.0, 1440 }, { 96000.0, 2880 }, { 192000.0, 5760 },
                           { 8000.0, 240 }, { 11025.0, 331 }, { 0.0, 1 } };

    for (const auto& c : cases)
    {
        SmoothBypass bypass;
        EXPECT_EQ (bypass.fadeLength, 882);
        bypass.prepare ({ c.rate, 512, 2 }, 0);
        EXPECT_EQ (bypass.fadeLength, c.fadeLength) << c.rate;
    }
}

TEST (SmoothBypass, StartsSteadyActiveAndLeavesTheBlockAlone)
{
    Driver driver (48000.0, 64, 34);
    EXPECT_TRUE (driver.bypass.steadyActive);
    EXPECT_FALSE (driver.bypass.steadyBypassed);
    EXPECT_FALSE (driver.bypass.fading);

    // The engine's ramp differs at each sample and the input is 1, so a shift in time or a trace
    // of the dry signal would break the exact match.
    const auto output = driver.run (256, false, ones, [] (int k) { return 0.001f * (float) k; });
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ (output[(size_t) k], 0.001f * (float) k);
    EXPECT_TRUE (driver.bypass.steadyActive);
}

TEST (SmoothBypass, SteadyBypassDelaysByTheLatency)
{
    for (const auto& c : latencyCases)
        for (auto block : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << "latency " << c.latency << ", block " << block);

            Driver driver (c.rate, block, c.latency);
            // Long enough for the hold, the ramp and one block of slack. The zero input also
            // leaves nothing in the delay line that could be mistaken for the impulse.
            driver.run (c.fadeLength + c.latency + block, true, zeros, zeros);
            ASSERT_TRUE (driver.bypass.steadyBypassed);
            ASSERT_FALSE (driver.bypass.fading);

            // The engine must not run: its signal would show.
            const int start = driver.position;
            // Placed off the block boundary. With latency 44 it must come out 81 samples after
            // start, and each other sample must be exactly 0.
            const int impulseAt = start + 37;
            const auto output = driver.run (3 * block + 128, true,
                                            [=] (int k) { return k == impulseAt ? 1.0f : 0.0f; },
                                            [] (int) { return 0.5f; });

            for (int i = 0; i < (int) output.size(); ++i)
                ASSERT_EQ (output[(size_t) i], start + i == impulseAt + c.latency ? 1.0f : 0.0f) << i;
        }
}

TEST (SmoothBypass, FadeGainsHoldThenRampLinearly)
{
    for (const auto& c : latencyCases)
        for (auto block : blockSizes)
            for (bool intoBypass : { true, false })
            {
                SCOPED_TRACE (testing::Message() << "latency " << c.latency << ", block " << block
                                                 << (intoBypass ? ", into bypass" : ", out of bypass"));

                // Starting out of bypass needs a complete fade into it first, so the settling run
                // covers hold and ramp with blocks to spare. Going into bypass, the same run just
                // stays steadily active.
                const int settle = c.fadeLength + c.latency + 2 * block;
                const int length = c.latency + c.fadeLength + 3 * block;

                // Dry side: the input is 1, the engine makes 0.
                Driver dryDriver (c.rate, block, c.latency);
                dryDriver.run (settle, ! intoBypass, ones, zeros);
                const auto dry = dryDriver.run (length, intoBypass, ones, zeros);

                // Processed side: the input is 0, the engine makes 1.
                Driver wetDriver (c.rate, block, c.latency);
                wetDriver.run (settle, ! intoBypass, zeros, ones);
                const auto wet = wetDriver.run (length, intoBypass, zeros, ones);

                for (int j = 0; j < length; ++j)
                {
                    const double in = incomingGain (j, c.latency, c.fadeLength);
                    // The hold belongs to whichever side comes in, so on the way out of bypass it
                    // is the engine that stays silent for the latency while the dry signal keeps
                    // full level.
                    const double dryGain = intoBypass ? in : 1.0 - in;
                    ASSERT_NEAR (dry[(size_t) j], dryGain, gainTolerance) << j;
                    ASSERT_NEAR (wet[(size_t) j], 1.0 - dryGain, gainTolerance) << j;
                }

                // One ramp step plus the tolerance, so a click shows even where the gains
                // themselves look right.
                const double allowedStep = 1.0 / c.fadeLength + gainTolerance;
                EXPECT_LE (largestStep (dry), allowedStep);
                EXPECT_LE (largestStep (wet), allowedStep);

                EXPECT_FALSE (dryDriver.bypass.fading);
                EXPECT_EQ (dryDriver.bypass.steadyBypassed, intoBypass);
                EXPECT_EQ (dryDriver.bypass.steadyActive, ! intoBypass);
                // Both counters and the gain return to zero when a fade completes, which leaves
                // the next fade to begin with a full hold.
                EXPECT_EQ (dryDriver.bypass.fadePosition, 0);
                EXPECT_EQ (dryDriver.bypass.holdPosition, 0);
                EXPECT_EQ (dryDriver.bypass.fadeGain, 0.0f);
            }
}

TEST (SmoothBypass, BlockShorterThanTheHoldStaysInTheHold)
{
    Driver driver (44100.0, 16, 44);
    driver.run (16, false, ones, zeros);

    struct Step { int holdPosition, fadePosition; };
    // The third block crosses the boundary: 48 samples have passed, 44 of them held and 4 ramped.
    // From there the hold counter stays at 44 and only the ramp advances.
    const Step steps[] = { { 16, 0 }, { 32, 0 }, { 44, 4 }, { 44, 20 } };

    for (const auto& step : steps)
    {
        driver.run (16, true, ones, zeros);
        EXPECT_EQ (driver.bypass.holdPosition, step.holdPosition);
        EXPECT_EQ (driver.bypass.fadePosition, step.fadePosition);
    }
}

TEST (SmoothBypass, LatencyChangesDuringAFade)
{
    struct Case { int from, to, changeAfter; };
    const Case cases[] = {
        { 44, 23, 32 },  // lowered below the hold already spent: no negative hold
        { 44, 0, 16 },
        { 0, 51, 160 },  // raised after the ramp began: no new mute
        { 23, 51, 16 },  // raised during the hold: the longer hold applies
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " after " << c.changeAfter);

        // With the input at 0 the output is the engine's gain alone, so moving the read point of
        // the delay line cannot add a step of its own.
        Driver driver (48000.0, 16, c.from);
        driver.run (64, false, zeros, ones);

        auto output = driver.run (c.changeAfter, true, zeros, ones);
        driver.bypass.requestLatency (c.to);
        EXPECT_EQ (driver.bypass.latency, c.from); // applied on the audio thread only

        // Covers the longest rest among the cases: raised from 23 to 51 after 16 samples, 35
        // samples of hold and 1440 of ramp remain.
        const auto rest = driver.run (1440 + 128, true, zeros, ones);
        // Joined to the first part so that the step check also covers the sample at which the new
        // latency takes effect.
        output.insert (output.end(), rest.begin(), rest.end());

        EXPECT_EQ (driver.bypass.latency, c.to);
        EXPECT_EQ (driver.bypass.delayLine.getDelay(), (float) c.to);
        EXPECT_GE (driver.bypass.holdPosition, 0);
        EXPECT_TRUE (driver.bypass.steadyBypassed);
        EXPECT_LE (largestStep (output), 1.0 / 1440 + gainTolerance);

        for (auto v : output)
            ASSERT_TRUE (v >= -gainTolerance && v <= 1.0 + gainTolerance);
    }
}

TEST (SmoothBypass, ReversalMidFadeKeepsBothGains)
{
    constexpr int latency = 44, fadeLength = 1323;

    // Both block sizes divide 1024, so the reversal falls on the same sample in each pass.
    for (auto block : blockSizes)
    {
        SCOPED_TRACE (testing::Message() << "block " << block);

        // Into bypass for 1024 samples (980 of them ramped), then back.
        Driver dryDriver (44100.0, block, latency);
        Driver wetDriver (44100.0, block, latency);
        dryDriver.run (1024, false, ones, zeros);
        wetDriver.run (1024, false, zeros, ones);

        auto dry = dryDriver.run (1024, true, ones, zeros);
        auto wet = wetDriver.run (1024, true, zeros, ones);
        ASSERT_EQ (dryDriver.bypass.fadePosition, 1024 - latency);

        const auto dryBack = dryDriver.run (1024, false, ones, zeros);
        const auto wetBack = wetDriver.run (1024, false, zeros, ones);

        // Mirrored: the dry side falls back from where it was, over as many
        // samples as it had risen.
        const int reached = 1024 - latency;
        for (int j = 0; j < 1024; ++j)
        {
            // A reversal adds no second hold. The first sample back has the gain 980 / 1323, about
            // 0.74, and the dry side reaches 0 after 980 samples, inside this run.
            const double dryGain = std::max (0.0, (double) (reached - j) / fadeLength);
            ASSERT_NEAR (dryBack[(size_t) j], dryGain, gainTolerance) << j;
            ASSERT_NEAR (wetBack[(size_t) j], 1.0 - dryGain, gainTolerance) << j;
        }

        dry.insert (dry.end(), dryBack.begin(), dryBack.end());
        wet.insert (wet.end(), wetBack.begin(), wetBack.end());
        EXPECT_LE (largestStep (dry), 1.0 / fadeLength + gainTolerance);
        EXPECT_LE (largestStep (wet), 1.0 / fadeLength + gainTolerance);
        EXPECT_TRUE (dryDriver.bypass.steadyActive);
        EXPECT_FALSE (dryDriver.bypass.fading);
    }
}

TEST (SmoothBypass, ReversalDuringTheHoldEndsTheFadeSilently)
{
    for (bool startBypassed : { false, true })
    {
        SCOPED_TRACE (startBypassed ? "from bypass" : "from active");

        Driver dryDriver (44100.0, 16, 44);
        Driver wetDriver (44100.0, 16, 44);
        // 2000 samples exceed the 44 of hold and 1323 of ramp, so the case that starts bypassed is
        // settled before the request flips.
        dryDriver.run (2000, startBypassed, ones, zeros);
        wetDriver.run (2000, startBypassed, zeros, ones);

        auto dry = dryDriver.run (32, ! startBypassed, ones, zeros);
        auto wet = wetDriver.run (32, ! startBypassed, zeros, ones);
        ASSERT_TRUE (dryDriver.bypass.fading);
        // 32 of the 44 hold samples are spent, so the incoming side still has zero gain when the
        // request turns back.
        ASSERT_EQ (dryDriver.bypass.holdPosition, 32);

        const auto dryBack = dryDriver.run (64, startBypassed, ones, zeros);
        const auto wetBack = wetDriver.run (64, startBypassed, zeros, ones);
        dry.insert (dry.end(), dryBack.begin(), dryBack.end());
        wet.insert (wet.end(), wetBack.begin(), wetBack.end());

        // The side that played throughout keeps full level; the other never sounds.
        for (size_t i = 0; i < dry.size(); ++i)
        {
            // Exact comparison is possible because no ramped sample occurs; a fade that ran on
            // after the reversal would fail here at once.
            ASSERT_EQ (dry[i], startBypassed ? 1.0f : 0.0f) << i;
            ASSERT_EQ (wet[i], startBypassed ? 0.0f : 1.0f) << i;
        }

        EXPECT_FALSE (dryDriver.bypass.fading);
        EXPECT_EQ (dryDriver.bypass.steadyBypassed, startBypassed);
        EXPECT_EQ (dryDriver.bypass.steadyActive, ! startBypassed);
    }
}

TEST (SmoothBypass, ChannelCountsOtherThanPrepared)
{
    struct Case { int channels; };
    for (auto c : { Case { 1 }, Case { 3 } })
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels");

        // Prepared for two channels and then given one or three. A latency of 0 makes the ramp
        // begin with the first sample.
        Driver driver (48000.0, 64, 0);
        juce::AudioBuffer<float> buffer (c.channels, 64);

        auto fill = [&] (float inputValue)
        {
            for (int ch = 0; ch < c.channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), inputValue, 64);
        };

        // One fade into bypass with the input 1 and the engine making 0.
        for (int block = 0; block < 30; ++block)
        {
            fill (1.0f);
            if (! driver.bypass.preProcess (true, buffer))
            {
                // Overwrites the input just as an engine would, so the dry part of the mix has to
                // come from the copy that preProcess took.
                fill (0.0f);
                if (driver.bypass.fading)
                    driver.bypass.postProcess (buffer);
            }

            if (block == 10)
            {
                // Only channels 0 and 1 get the dry signal.
                const float expected = (10.0f * 64.0f + 63.0f) / 1440.0f;
                EXPECT_NEAR (buffer.getSample (0, 63), expected, gainTolerance);
                if (c.channels == 3)
                {
                    // The engine made 0 and no dry signal is mixed in, so the third channel stays
                    // at exactly 0.
                    EXPECT_EQ (buffer.getSample (2, 63), 0.0f);
                }
            }
        }

        ASSERT_TRUE (driver.bypass.steadyBypassed);

        fill (0.25f);
        EXPECT_TRUE (driver.bypass.preProcess (true, buffer));
        EXPECT_EQ (buffer.getSample (0, 10), 0.25f);
        if (c.channels == 3)
        {
            EXPECT_EQ (buffer.getSample (1, 10), 0.25f);
            EXPECT_EQ (buffer.getSample (2, 10), 0.0f); // no delayed signal exists for it
        }
    }
}

TEST (SmoothBypass, DryCopyReusesItsMemory)
{
    Driver driver (48000.0, 64, 23);
    // Taken right after the preparation for 64 samples and two channels; the later blocks must get
    // by with this allocation.
    const auto* memory = driver.bypass.dryBuffer.getReadPointer (0);

    // The samples sit behind the buffer's channel list, which is one slot
    // shorter for mono; anything farther means the memory moved.
    auto sameMemory = [memory] (const float* samples) { return std::abs (samples - memory) <= 4; };

    // Smaller, mono and oversized blocks during a fade: no reallocation.
    struct Case { int channels, samples; };
    // These blocks add up to 415 samples, far less than the 23 of hold and 1440 of ramp, so each
    // of them meets a running fade. The 200-sample and three-channel entries exceed the prepared
    // size, yet the copy must stay within 64 samples and two channels.
    const Case cases[] = { { 2, 64 }, { 1, 16 }, { 2, 7 }, { 2, 200 }, { 3, 64 }, { 2, 64 } };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (c.channels, c.samples);
        for (int ch = 0; ch < c.channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, c.samples);

        ASSERT_FALSE (driver.bypass.preProcess (true, buffer));
        driver.bypass.postProcess (buffer);
        EXPECT_TRUE (sameMemory (driver.bypass.dryBuffer.getReadPointer (0))) << c.channels << " x " << c.samples;
        EXPECT_LE (driver.bypass.dryBuffer.getNumSamples(), 64);
        EXPECT_LE (driver.bypass.dryBuffer.getNumChannels(), 2);
        EXPECT_TRUE (driver.bypass.fading);
    }

    // An oversized block while steadily bypassed is delayed whole.
    while (driver.bypass.fading)
        driver.run (64, true, ones, zeros);

    juce::AudioBuffer<float> big (2, 300);
    big.clear();
    big.setSample (0, 250, 1.0f);
    big.setSample (1, 250, 1.0f);
    // 64 zeros exceed the latency of 23, so none of the earlier ones can leak into the block
    // below.
    driver.run (64, true, zeros, zeros); // flush the delay line
    ASSERT_TRUE (driver.bypass.preProcess (true, big));
    // 250 + 23 = 273, well past the 64 prepared samples, which shows that the delay runs on
    // through the whole block.
    EXPECT_EQ (big.getSample (0, 273), 1.0f);
    EXPECT_EQ (big.getSample (1, 273), 1.0f);
    EXPECT_EQ (big.getSample (0, 250), 0.0f);
}

TEST (SmoothBypass, EmptyBlocksChangeNothing)
{
    Driver driver (48000.0, 64, 34);
    driver.run (64, true, ones, zeros);
    const auto hold = driver.bypass.holdPosition;

    juce::AudioBuffer<float> empty (2, 0);
    // The result is false because the fade is still in progress, even though there is nothing to
    // process.
    ASSERT_FALSE (driver.bypass.preProcess (true, empty));
    driver.bypass.postProcess (empty);
    EXPECT_EQ (driver.bypass.holdPosition, hold);
    // The first block spent 34 samples on the hold and 30 on the ramp; the empty one must add to
    // neither.
    EXPECT_EQ (driver.bypass.fadePosition, 64 - 34);
}

TEST (SmoothBypass, LatencyHandover)
{
    Driver driver (48000.0, 64, 0);
    // A request is only noted here. The latency and the delay line change together when the next
    // block is processed.
    driver.bypass.requestLatency (34);
    EXPECT_EQ (driver.bypass.latency, 0);
    EXPECT_EQ (driver.bypass.delayLine.getDelay(), 0.0f);

    driver.run (64, false, zeros, zeros); // steady active still applies it
    EXPECT_EQ (driver.bypass.latency, 34);
    EXPECT_EQ (driver.bypass.delayLine.getDelay(), 34.0f);

    // Out-of-range requests are limited to what the delay line holds.
    driver.bypass.requestLatency (500);
    driver.run (64, false, zeros, zeros);
    EXPECT_EQ (driver.bypass.latency, SmoothBypass::maximumLatency);
    driver.bypass.requestLatency (-3);
    driver.run (64, false, zeros, zeros);
    EXPECT_EQ (driver.bypass.latency, 0);

    // A request made before a new preparation is superseded by it.
    driver.bypass.requestLatency (44);
    driver.bypass.prepare ({ 48000.0, 64, 2 }, 41);
    // The check waits for a block, since that is when a leftover request for 44 would replace the
    // prepared 41.
    driver.run (64, false, zeros, zeros);
    EXPECT_EQ (driver.bypass.latency, 41);
}

TEST (SmoothBypass, PrepareKeepsTheBypassState)
{
    Driver driver (44100.0, 64, 44);
    driver.run (2000, true, ones, zeros);
    ASSERT_TRUE (driver.bypass.steadyBypassed);

    driver.bypass.prepare ({ 48000.0, 128, 2 }, 34);
    EXPECT_TRUE (driver.bypass.steadyBypassed);
    EXPECT_EQ (driver.bypass.fadeLength, 1440);
    EXPECT_EQ (driver.bypass.latency, 34);
    EXPECT_EQ (driver.bypass.dryBuffer.getNumSamples(), 128);

    // 34 samples of hold and 606 of ramp leave the fade unfinished when the second preparation
    // arrives.
    driver.run (640, false, ones, zeros);
    ASSERT_TRUE (driver.bypass.fading);
    driver.bypass.prepare ({ 48000.0, 128, 2 }, 34);
    EXPECT_TRUE (driver.bypass.fading);
    // The direction survives with the fade while both counters go back to zero.
    EXPECT_FALSE (driver.bypass.lastBypassRequest);
    EXPECT_EQ (driver.bypass.fadePosition, 0);
    EXPECT_EQ (driver.bypass.holdPosition, 0);
}

TEST (SmoothBypassInProcessor, ToggleCrossfadesAndSteadyBypassIsTheDelayedInput)
{
    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 512;
    constexpr int total = 72000, bypassOnAt = 4800, bypassOffAt = 40000;
    constexpr double frequency = 110.0, amplitude = 0.5;

    auto input = [] (int channel, int k)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * k / rate;
        // A sine on one channel and a cosine on the other, so that swapped channels would not
        // pass.
        return (float) (amplitude * (channel == 0 ? std::sin (phase) : std::cos (phase)));
    };

    // Host blocks equal to, above (split by the processor) and below the prepared size.
    for (int hostBlock : { 512, 700, 64 })
    {
        SCOPED_TRACE (testing::Message() << "host block " << hostBlock);

        SolvarAudioProcessor processor;
        processor.setRateAndBufferSizeDetails (rate, preparedBlock);
        processor.prepareToPlay (rate, preparedBlock);
        const int latency = processor.getLatencySamples();
        const int fadeLength = processor.smoothBypass.fadeLength;
        ASSERT_EQ (fadeLength, 1440);

        std::vector<float> output[2];
        juce::AudioBuffer<float> buffer (2, hostBlock);
        juce::MidiBuffer midi;
        // Stays negative until steady bypass is first seen.
        int steadyBypassedFrom = -1;

        for (int start = 0; start < total; start += hostBlock)
        {
            // The request is set once per host block, so it takes effect at the first block
            // starting at or after 4800: sample 5120 for blocks of 512, 4900 for 700 and 4800 for
            // 64.
            if (start >= bypassOnAt && start < bypassOffAt)
                testing_support::setParameterValue (processor.apvts, "bypassParam", 1.0f);
            else
                testing_support::setParameterValue (processor.apvts, "bypassParam", 0.0f);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    buffer.setSample (ch, i, input (ch, start + i));

            processor.processBlock (buffer, midi);

            if (steadyBypassedFrom < 0 && processor.smoothBypass.steadyBypassed)
                steadyBypassedFrom = start + hostBlock;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < hostBlock; ++i)
                    output[ch].push_back (buffer.getSample (ch, i));
        }

        ASSERT_GT (steadyBypassedFrom, 0);
        // Allows one host block until the request is seen, then the hold, the ramp and one
        // prepared block of rounding.
        EXPECT_LE (steadyBypassedFrom, bypassOnAt + hostBlock + latency + fadeLength + preparedBlock);
        EXPECT_TRUE (processor.smoothBypass.steadyActive);

        const double sineStep = amplitude * 2.0 * juce::MathConstants<double>::pi * frequency / rate;
        // The steepest step of the sine is about 0.0072. The second term leaves room for two gains
        // that each move by 1 / fadeLength per sample.
        const double allowedStep = sineStep * 1.01 + 2.0 / fadeLength;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The oversampler's delay starts the stream with silence; skip that onset.
            EXPECT_LE (largestStep (output[ch], (size_t) latency + 64), allowedStep) << "channel " << ch;

            // The delay must equal the latency that the processor reports to the host. Blocks that
            // start before bypassOffAt still request bypass, so the whole range is steady.
            for (int k = steadyBypassedFrom; k < bypassOffAt; ++k)
                ASSERT_NEAR (output[ch][(size_t) k], input (ch, k - latency), 1.0e-6) << "channel " << ch << ", " << k;
        }
    }
}
