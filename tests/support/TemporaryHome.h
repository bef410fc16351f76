#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder, so processors
// made by a test program never read or write the user's own settings. Call
// before JUCE starts; delete the returned folder at the end. The folder is
// made by mkdtemp, so test programs started at the same moment (CTest runs
// several at once) never share one.
inline juce::File useTemporaryHome (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();

    // Without a folder of its own a test would write into the real home.
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();

    const juce::File home (pattern);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace testing_support
