#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Vst3Bundle.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace juce
{
// JUCE's own message pump (juce_events), used by its dispatch loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// The built bundle, loaded and driven the way a host does it, through JUCE's
// VST3 hosting. Hosted parameter IDs are hashes, so parameters are found by
// their display names; the plug-in's own values are read from its saved state.
namespace hosted
{
inline std::unique_ptr<juce::AudioPluginInstance> loadSolvar()
{
    return loadVst3Bundle (SOLVAR_VST3_PATH);
}

inline juce::AudioProcessorParameter* findByName (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    return findParameterByName (plugin, name);
}

// Runs the host's message loop for a while: the host's timers, and what the
// plug-in posts to it.
inline void idle (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

template <typename Condition>
bool idleUntil (Condition&& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        idle (5);
    }

    return true;
}

// The plug-in's own state XML inside the state the host saves.
inline std::unique_ptr<juce::XmlElement> savedState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock block;
    block.fromBase64Encoding (component->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// The "PARAM" values ("id" to real value) of one tree of a state.
inline std::map<juce::String, float> parameterValues (const juce::XmlElement* tree)
{
    std::map<juce::String, float> values;

    if (tree != nullptr)
        for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");

    return values;
}

// The plug-in's parameter values in the state the host saves.
inline std::map<juce::String, float> savedValues (juce::AudioPluginInstance& plugin)
{
    return parameterValues (savedState (plugin).get());
}

// A loud sine through a prepared instance: 0.5 in amplitude, 1 kHz, on every
// channel of its layout, for 200 blocks. How much quieter channel 0 comes out
// over the last 50, once the envelope has settled, and whether every sample
// out was finite.
struct SineReduction
{
    double reductionDb;
    bool allFinite;
};

inline SineReduction reduceLoudSine (juce::AudioPluginInstance& plugin, double rate, int blockSize)
{
    const auto numChannels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    double inSquares = 0.0, outSquares = 0.0;
    bool allFinite = true;
    int n = 0;

    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++n)
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 1000.0f * (float) n / (float) rate));

        if (block >= 150)
            for (int i = 0; i < blockSize; ++i)
                inSquares += buffer.getSample (0, i) * buffer.getSample (0, i);

        plugin.processBlock (buffer, midi);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                allFinite = allFinite && std::isfinite (buffer.getSample (ch, i));

        if (block >= 150)
            for (int i = 0; i < blockSize; ++i)
                outSquares += buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    return { 10.0 * std::log10 (outSquares / inSquares), allFinite };
}

// One prepared instance at 48 kHz with 512-sample blocks.
struct Instance
{
    Instance()
    {
        if (plugin != nullptr)
        {
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
        }
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    juce::AudioProcessorParameter& parameter (const juce::String& name)
    {
        auto* p = findByName (*plugin, name);

        if (p == nullptr)
            throw std::runtime_error ("no parameter named " + name.toStdString());

        return *p;
    }

    // What a user's edit in the host's own controls does.
    void edit (const juce::String& name, float normalisedValue)
    {
        auto& p = parameter (name);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalisedValue);
        p.endChangeGesture();
    }

    // Audio for a while, as fast as it can be processed, on a thread of its
    // own as a host's audio thread: never on the plug-in's message thread.
    void process (double seconds)
    {
        std::thread audioThread ([this, seconds]
        {
            juce::AudioBuffer<float> buffer (2, 512);

            for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
                processBlockAt (buffer, done);
        });

        audioThread.join();
    }

    std::map<juce::String, float> saved() { return savedValues (*plugin); }

    // One block of the test signal, starting at sample `done`.
    void processBlockAt (juce::AudioBuffer<float>& buffer, int done)
    {
        juce::MidiBuffer midi;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.1f * std::sin ((float) (done + i) * 0.05f));

        plugin->processBlock (buffer, midi);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin = loadSolvar();
};

// A playing transport: blocks one after another on a thread of their own, as
// a host's audio thread, for as long as this lives, while the test's thread
// runs the message loop. What the plug-in does at its next block is then done
// on the audio thread.
struct Playing
{
    explicit Playing (Instance& instance)
        : audioThread ([this, &instance]
                       {
                           juce::AudioBuffer<float> buffer (2, 512);

                           // A block about every millisecond: far closer together than
                           // the plug-in's 50 ms test for a stopped transport, and with
                           // room for the message thread to take the callback lock.
                           for (int done = 0; playing.load(); done += 512)
                           {
                               instance.processBlockAt (buffer, done);
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                       })
    {
    }

    ~Playing()
    {
        playing = false;
        audioThread.join();
    }

    std::atomic<bool> playing { true };
    std::thread audioThread;
};
} // namespace hosted
