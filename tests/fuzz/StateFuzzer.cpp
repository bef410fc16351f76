// Feeds arbitrary bytes to setStateInformation. Whatever the input, the
// processor must not crash, must keep every parameter finite and in range,
// must keep a valid slot index, and whatever it then saves must restore to the
// very same block.

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
SolvarAudioProcessor* processor = nullptr;
juce::MemoryBlock startState;

void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state invariant broken: %s\n", what);
        std::abort();
    }
}

void checkTree (const juce::ValueTree& tree, const char* what)
{
    check (tree.getNumChildren() == numParameters, what);
}

// A few well-formed blocks give the fuzzer the structure to mutate.
void writeSeeds (const juce::File& folder, SolvarAudioProcessor& p)
{
    if (! folder.createDirectory() || folder.getNumberOfChildFiles (juce::File::findFiles) > 0)
        return;

    juce::MemoryBlock block;
    p.getStateInformation (block);
    folder.getChildFile ("fresh").replaceWithData (block.getData(), block.getSize());

    p.activePreset = 1;
    p.abSwitchRequested = true;
    p.presetNameA = "Seed A";
    p.styleNameB = "";
    block.reset();
    p.getStateInformation (block); // completes the switch: B active, A wrapped
    folder.getChildFile ("slot-b").replaceWithData (block.getData(), block.getSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor loads and writes its settings file: keep it out of $HOME.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("solvar-fuzz-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);

    // Never shut down: the process ends straight from libFuzzer, and JUCE's
    // statics would otherwise be torn down in an order it does not expect.
    juce::initialiseJuce_GUI();
    processor = new SolvarAudioProcessor();
    processor->getStateInformation (startState);

    if (const auto* seedFolder = std::getenv ("SOLVAR_FUZZ_SEEDS"))
    {
        writeSeeds (juce::File (juce::String::fromUTF8 (seedFolder)), *processor);
        processor->setStateInformation (startState.getData(), (int) startState.getSize());
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = *processor;
    p.setStateInformation (startState.getData(), (int) startState.getSize());
    p.setStateInformation (data, (int) size);

    check (p.activePreset.load() == 0 || p.activePreset.load() == 1, "slot index");
    checkTree (p.apvts.state, "parameter tree");

    for (auto& spec : parameterTable)
    {
        const auto value = (p.*spec.rawValue)->load();
        check (std::isfinite (value) && value >= spec.start && value <= spec.end, spec.id);
    }

    for (auto* slot : { &p.presetA, &p.presetB })
        if (slot->isValid())
            checkTree (*slot, "slot tree");

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    check (first == second, "save, restore, save gives the same block");

    return 0;
}
