#include "ImpulseResponses.h"

#include <complex>

namespace solvar::assets
{

namespace
{
    using Complex = std::complex<double>;

    // The warmth curve, as an analog magnitude response so that every rate
    // gets the same curve: a broad low-mid bell and a gentle first-order top.
    constexpr double bellFrequency = 220.0;
    constexpr double bellGainDb = 1.4;
    constexpr double bellQ = 0.6;
    constexpr double topCornerFrequency = 26000.0;

    double warmthMagnitude (double frequency)
    {
        const auto a = std::pow (10.0, bellGainDb / 40.0);
        const auto x = frequency / bellFrequency;
        const auto real = 1.0 - x * x;
        const auto numerator = real * real + std::pow (a * x / bellQ, 2.0);
        const auto denominator = real * real + std::pow (x / (a * bellQ), 2.0);
        const auto bell = std::sqrt (numerator / denominator);

        const auto top = 1.0 / std::sqrt (1.0 + std::pow (frequency / topCornerFrequency, 2.0));
        return bell * top;
    }

    // Plain iterative radix-2 FFT in double precision: the impulse tail must
    // reach far below -90 dB, and the result must be the same on every run.
    void fft (std::vector<Complex>& data, bool inverse)
    {
        const auto size = data.size();

        for (size_t i = 1, j = 0; i < size; ++i)
        {
            auto bit = size >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;

            if (i < j)
                std::swap (data[i], data[j]);
        }

        for (size_t length = 2; length <= size; length <<= 1)
        {
            const auto angle = (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi / (double) length;
            const Complex step (std::cos (angle), std::sin (angle));

            for (size_t start = 0; start < size; start += length)
            {
                Complex twiddle (1.0, 0.0);

                for (size_t k = 0; k < length / 2; ++k)
                {
                    const auto even = data[start + k];
                    const auto odd = data[start + k + length / 2] * twiddle;
                    data[start + k] = even + odd;
                    data[start + k + length / 2] = even - odd;
                    twiddle *= step;
                }
            }
        }

        if (inverse)
            for (auto& value : data)
                value /= (double) size;
    }
}

const std::vector<ImpulseFile>& getImpulseFiles()
{
    static const std::vector<ImpulseFile> files {
        { "tone44.wav", 44100.0, 4915 },  { "tone48.wav", 48000.0, 4402 },
        { "tone88.wav", 88200.0, 5611 },  { "tone96.wav", 96000.0, 5761 },
        { "tone176.wav", 176400.0, 6121 }, { "tone192.wav", 192000.0, 7181 }
    };
    return files;
}

std::vector<double> makeWarmthImpulse (double sampleRate, int numFrames)
{
    // Minimum phase by the real cepstrum: fold the cepstrum of the log
    // magnitude onto positive quefrencies, then exponentiate.
    constexpr size_t size = 1 << 17;
    std::vector<Complex> spectrum (size);

    for (size_t k = 0; k <= size / 2; ++k)
    {
        const auto logMagnitude = std::log (warmthMagnitude ((double) k * sampleRate / (double) size));
        spectrum[k] = logMagnitude;
        if (k > 0 && k < size / 2)
            spectrum[size - k] = logMagnitude;
    }

    fft (spectrum, true);

    for (size_t n = 1; n < size / 2; ++n)
        spectrum[n] = 2.0 * spectrum[n].real();
    spectrum[0] = spectrum[0].real();
    spectrum[size / 2] = spectrum[size / 2].real();
    for (size_t n = size / 2 + 1; n < size; ++n)
        spectrum[n] = 0.0;

    fft (spectrum, false);
    for (auto& value : spectrum)
        value = std::exp (value);
    fft (spectrum, true);

    // The response has died away long before the end; a half-Hann fade
    // over the last quarter makes sure the file ends in silence.
    std::vector<double> impulse ((size_t) numFrames);
    const auto fadeStart = numFrames - numFrames / 4;

    for (int n = 0; n < numFrames; ++n)
    {
        auto gain = 1.0;
        if (n >= fadeStart)
            gain = 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (n - fadeStart + 1) / (numFrames - fadeStart + 1)));
        impulse[(size_t) n] = spectrum[(size_t) n].real() * gain;
    }

    return impulse;
}

namespace
{
    // The framework's writer reserves 52 bytes of "JUNK" so that a huge file
    // could become RF64 later. These files are tiny, so keep only the 28 bytes
    // of the ds64 placeholder: same samples, a smaller standard header.
    bool shrinkJunkChunk (juce::MemoryBlock& wavData)
    {
        constexpr size_t junkStart = 12, keptJunk = 28;
        const auto* bytes = static_cast<const char*> (wavData.getData());

        if (wavData.getSize() < junkStart + 8 || juce::String (bytes + junkStart, 4) != "JUNK")
            return false;

        const auto junkSize = (size_t) juce::ByteOrder::littleEndianInt (bytes + junkStart + 4);
        const auto restStart = junkStart + 8 + junkSize;
        if (junkSize < keptJunk || restStart > wavData.getSize())
            return false;

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt ((int) (wavData.getSize() - (junkSize - keptJunk) - 8));
        out.write ("WAVEJUNK", 8);
        out.writeInt ((int) keptJunk);
        out.writeRepeatedByte (0, keptJunk);
        out.write (bytes + restStart, wavData.getSize() - restStart);
        wavData = out.getMemoryBlock();
        return true;
    }
}

bool writeImpulseResponses (const juce::File& folder)
{
    juce::WavAudioFormat wav;

    for (auto& file : getImpulseFiles())
    {
        const auto impulse = makeWarmthImpulse (file.sampleRate, file.numFrames);
        juce::AudioBuffer<float> buffer (1, file.numFrames);
        for (int n = 0; n < file.numFrames; ++n)
            buffer.setSample (0, n, (float) impulse[(size_t) n]);

        juce::MemoryBlock wavData;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (wavData, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), file.sampleRate, 1, 24, {}, 0));
            if (writer == nullptr)
                return false;

            stream.release(); // the writer owns the stream now
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, file.numFrames))
                return false;
        }

        if (! shrinkJunkChunk (wavData) || ! folder.getChildFile (file.fileName).replaceWithData (wavData.getData(), wavData.getSize()))
            return false;
    }

    return true;
}

} // namespace solvar::assets
