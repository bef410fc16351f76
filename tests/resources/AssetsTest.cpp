#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <complex>

namespace
{
    // The identifier juceaide gives a file: "@" and "-" dropped, "." to "_".
    juce::String resourceIdentifier (const juce::String& fileName)
    {
        return fileName.removeCharacters ("@-").replaceCharacter ('.', '_');
    }

    juce::MemoryBlock namedResource (const juce::String& fileName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceIdentifier (fileName).toRawUTF8(), size);
        if (data == nullptr)
            return {};
        return { data, (size_t) size };
    }

    //==========================================================================
    struct ImpulseCase
    {
        const char* fileName;
        double sampleRate;
        int numFrames;
        int fileBytes;
    };

    const ImpulseCase impulseCases[] = {
        { "tone44.wav", 44100.0, 4915, 14826 },  { "tone48.wav", 48000.0, 4402, 13286 },
        { "tone88.wav", 88200.0, 5611, 16914 },  { "tone96.wav", 96000.0, 5761, 17364 },
        { "tone176.wav", 176400.0, 6121, 18444 }, { "tone192.wav", 192000.0, 7181, 21624 }
    };

    struct LoadedImpulse
    {
        double sampleRate = 0;
        unsigned int numChannels = 0, bitsPerSample = 0;
        juce::int64 numFrames = 0;
        std::vector<float> samples;
    };

    LoadedImpulse loadImpulse (const juce::String& fileName)
    {
        LoadedImpulse result;
        auto data = namedResource (fileName);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, true), true));

        if (reader == nullptr)
            return result;

        result.sampleRate = reader->sampleRate;
        result.numChannels = reader->numChannels;
        result.bitsPerSample = reader->bitsPerSample;
        result.numFrames = reader->lengthInSamples;

        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        result.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        return result;
    }

    // Magnitude of the impulse's Fourier transform at one frequency, in dB.
    double responseDb (const std::vector<float>& impulse, double sampleRate, double frequency)
    {
        std::complex<double> sum;
        const auto omega = -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        for (size_t n = 0; n < impulse.size(); ++n)
            sum += (double) impulse[n] * std::polar (1.0, omega * (double) n);
        return juce::Decibels::gainToDecibels (std::abs (sum), -400.0);
    }
}

//==============================================================================
TEST (AssetsImpulse, FilesHaveTheirFormatLengthAndByteSize)
{
    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        EXPECT_EQ ((int) namedResource (c.fileName).getSize(), c.fileBytes);

        const auto impulse = loadImpulse (c.fileName);
        EXPECT_EQ (impulse.sampleRate, c.sampleRate);
        EXPECT_EQ (impulse.numChannels, 1u);
        EXPECT_EQ (impulse.bitsPerSample, 24u);
        EXPECT_EQ (impulse.numFrames, c.numFrames);
    }
}

TEST (AssetsImpulse, PeakIsTheFirstSampleAndTheTailIsSilent)
{
    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        const auto impulse = loadImpulse (c.fileName);
        ASSERT_EQ ((int) impulse.samples.size(), c.numFrames);

        const auto peak = std::abs (impulse.samples[0]);
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 1.0f);

        for (size_t n = 1; n < impulse.samples.size(); ++n)
            ASSERT_LT (std::abs (impulse.samples[n]), peak) << "sample " << n;

        // The last tenth of the file lies below -90 dB of the peak.
        const auto tailStart = impulse.samples.size() - impulse.samples.size() / 10;
        for (size_t n = tailStart; n < impulse.samples.size(); ++n)
            ASSERT_LT (std::abs (impulse.samples[n]), peak * 3.1623e-5f) << "sample " << n;
    }
}

TEST (AssetsImpulse, WarmthCurveIsTheSameAtEveryRate)
{
    const double frequencies[] = { 30.0, 100.0, 220.0, 1000.0, 5000.0, 16000.0, 20000.0 };
    const auto reference = loadImpulse ("tone48.wav");

    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        const auto impulse = loadImpulse (c.fileName);

        EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, 1000.0), 0.0, 0.5);
        const auto lowMid = responseDb (impulse.samples, c.sampleRate, 220.0);
        EXPECT_GT (lowMid, 1.0);
        EXPECT_LT (lowMid, 1.5);
        const auto top = responseDb (impulse.samples, c.sampleRate, 16000.0);
        EXPECT_GT (top, -2.0);
        EXPECT_LT (top, -1.0);
        EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, 5.0), 0.0, 0.05);

        for (auto f : frequencies)
            EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, f),
                         responseDb (reference.samples, 48000.0, f), 0.05) << f << " Hz";
    }
}
