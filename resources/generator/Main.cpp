#include <juce_audio_formats/juce_audio_formats.h>

// Writes every embedded resource into the folder given as the only argument.
int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    struct Impulse { const char* name; double rate; int frames; };
    const Impulse impulses[] = { { "tone44.wav", 44100, 4915 }, { "tone48.wav", 48000, 4402 },
                                 { "tone88.wav", 88200, 5611 }, { "tone96.wav", 96000, 5761 },
                                 { "tone176.wav", 176400, 6121 }, { "tone192.wav", 192000, 7181 } };

    for (auto& ir : impulses)
    {
        juce::AudioBuffer<float> data (1, ir.frames);
        data.clear();
        data.setSample (0, 0, 1.0f);

        auto file = dir.getChildFile (ir.name);
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), ir.rate, 1, 24, {}, 0));
        if (writer == nullptr)
            return 1;
        out.release();
        writer->writeFromAudioSampleBuffer (data, 0, ir.frames);
    }

    return 0;
}
