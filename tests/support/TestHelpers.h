#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce
{
// Defined by juce_events on Linux; lets a test run queued messages and timers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace testing_support
{
// Runs the message loop for about the given time.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// A fresh folder under the temporary directory, removed with its contents.
struct TempFolder
{
    explicit TempFolder (const juce::String& prefix = "solvar_test")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, ""))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

inline juce::RangedAudioParameter* parameter (juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    return apvts.getParameter (id);
}

// Sets a parameter to a real value the way a host or control would.
inline void setParameterValue (juce::AudioProcessorValueTreeState& apvts, const char* id, float value)
{
    auto* p = apvts.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}
} // namespace testing_support
