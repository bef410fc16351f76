/*
 * Checks what prepareToPlay sets up for a given sample rate and quality: the reported latency, the
 * oversampling factors, the impulse response, the makeup gain and the engine rate. Most tests
 * prepare a rig and read the processor's members, some after a short sine has run. Others change
 * quality or prepare a second time, to see which values must follow and which must hold. The last
 * test covers a processor without a usable rate.
 */
#include <gtest/gtest.h>

#include "EngineTestRig.h"
#include "engine/ImpulseResponses.h"

using engine_test::Rig;

TEST (EnginePrepare, LatencyPerQualityAndRate)
{
    struct Case { double rate; int high, pristine; size_t pristineFactor; };
    // The rates sit on both sides of two limits. From 45999 to 46000 Hz the high-quality latency
    // drops from 44 to 34 samples, and from 49999 to 50000 it drops to 23, while the pristine
    // factor goes from 8 to 4.
    const Case cases[] = {
        { 44100.0, 44, 51, 8 }, { 45999.0, 44, 51, 8 }, { 46000.0, 34, 41, 8 }, { 48000.0, 34, 41, 8 },
        { 49999.0, 34, 41, 8 }, { 50000.0, 23, 28, 4 }, { 96000.0, 23, 28, 4 },
    };

    for (auto& c : cases)
    {
        for (float quality : { 1.0f, 2.0f, 3.0f })
        {
            Rig rig (c.rate, 256, quality);
            rig.prepare();
            const auto expected = quality == 2.0f ? c.high : quality == 3.0f ? c.pristine : 0;
            EXPECT_EQ (rig.processor->getLatencySamples(), expected) << c.rate << " quality " << quality;
            // The latency of the other modes can be asked for whichever quality is selected, and
            // both oversamplers exist in each mode.
            EXPECT_EQ (rig.processor->getLatencyForQuality (2.0f), c.high) << c.rate;
            EXPECT_EQ (rig.processor->getLatencyForQuality (3.0f), c.pristine) << c.rate;
            EXPECT_EQ (rig.processor->oversamplerHigh->getOversamplingFactor(), (size_t) 2);
            EXPECT_EQ (rig.processor->oversamplerPristine->getOversamplingFactor(), c.pristineFactor);
        }
    }
}

TEST (EnginePrepare, QualityChangeReportsThePreparedLatency)
{
    Rig rig (44100.0, 256, 1.0f);
    rig.prepare();
    rig.set ("qualityParam", 3.0f);
    // Neither a new prepare nor a processed block comes before this check: the change of parameter
    // alone must update the reported latency.
    EXPECT_EQ (rig.processor->getLatencySamples(), 51);
    rig.set ("qualityParam", 2.0f);
    EXPECT_EQ (rig.processor->getLatencySamples(), 44);
    rig.set ("qualityParam", 1.0f);
    EXPECT_EQ (rig.processor->getLatencySamples(), 0);
}

TEST (EnginePrepare, ImpulseResponseByRate)
{
    struct Case { double rate; const char* name; };
    // Only an exact rate gets its own response. 44100.5 and 47999 are not rounded to a neighbour
    // but fall back to the 192 kHz one, as do the lower rates.
    const Case cases[] = {
        { 44100.0, "tone44.wav" }, { 48000.0, "tone48.wav" }, { 88200.0, "tone88.wav" },
        { 96000.0, "tone96.wav" }, { 176400.0, "tone176.wav" }, { 192000.0, "tone192.wav" },
        { 22050.0, "tone192.wav" }, { 32000.0, "tone192.wav" }, { 44100.5, "tone192.wav" }, { 47999.0, "tone192.wav" },
    };

    for (auto& c : cases)
    {
        const auto ir = impulseResponseForRate (c.rate);
        EXPECT_STREQ (ir.name, c.name) << c.rate;
        EXPECT_NE (ir.data, nullptr);
        EXPECT_GT (ir.size, 44);
    }
}

TEST (EnginePrepare, FirstBlockAlreadyUsesTheImpulseResponse)
{
    struct Case { double rate; int frames; };
    for (auto c : { Case { 44100.0, 4915 }, Case { 48000.0, 4402 }, Case { 96000.0, 5761 } })
    {
        Rig rig (c.rate, 512);
        rig.prepare();
        // Installed by prepareToPlay itself, not queued for a later block.
        EXPECT_EQ (rig.processor->hyggeConvolution.getImpulseLength(), c.frames) << c.rate;

        // And again after a second prepare.
        rig.prepare();
        EXPECT_EQ (rig.processor->hyggeConvolution.getImpulseLength(), c.frames) << c.rate;
    }
}

TEST (EnginePrepare, SecondPrepareKeepsMakeupWithoutRamp)
{
    Rig rig (48000.0, 256);
    rig.set ("gainParam", 6.0f);
    rig.prepare();
    rig.runSine (0.05);
    rig.prepare();
    // The makeup gain was already at 6 dB, so preparing again must not fade it in from another
    // value.
    EXPECT_FALSE (rig.processor->makeupGains[0].isSmoothing());
    EXPECT_NEAR (rig.processor->makeupGains[0].getGainDecibels(), 6.0f, 1e-5);
}

TEST (EnginePrepare, FirstBlockRatesAndRememberedValues)
{
    Rig rig (44100.0, 256, 2.0f);
    rig.prepare();
    rig.runSine (0.01);
    // Quality 2 runs at twice 44100. Quality 3 below runs at eight times, 352800, and takes effect
    // with the next block, without another prepare.
    EXPECT_EQ (rig.processor->processingRate, 88200);
    EXPECT_EQ (rig.processor->lastRate, 88200);
    EXPECT_DOUBLE_EQ (rig.processor->lastGainDb[0], 0.0);

    rig.set ("qualityParam", 3.0f);
    rig.runSine (0.01);
    EXPECT_EQ (rig.processor->processingRate, 352800);
    // The release halves in 3 ms, about 1058 samples at this rate, so a coefficient kept from the
    // earlier rate would fail.
    EXPECT_NEAR (rig.processor->bandPeakFollowers[0].releaseCoef, std::pow (0.5, 1.0 / (352800.0 * 0.003)), 1e-15);
}

TEST (EnginePrepare, UnpreparedOrUnusableRatePassesAudioThrough)
{
    for (double rate : { -1.0, 0.0, 1.0e9 })
    {
        // Built without the rig, so that the processor can be left unprepared. The rate -1 marks
        // that case and is never passed on; 0 and 1.0e9 do go to prepareToPlay.
        SolvarAudioProcessor processor;
        processor.noiseSource.setSeed (1);
        if (rate != -1.0)
            processor.prepareToPlay (rate, 64);

        juce::AudioBuffer<float> buffer (2, 64);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, 0.25f);
        buffer.copyFrom (1, 0, buffer, 0, 0, 64);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), 0.25f) << rate;
        // Audio that passes through untouched is not delayed, so no latency may be reported.
        EXPECT_EQ (processor.getLatencySamples(), 0);
    }
}
