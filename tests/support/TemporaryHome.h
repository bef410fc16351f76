#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder, so processors
// made by a test program never read or write the user's own settings. Call
// before JUCE starts; delete the returned folder at the end.
inline juce::File useTemporaryHome (const juce::String& prefix)
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (prefix + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace testing_support
