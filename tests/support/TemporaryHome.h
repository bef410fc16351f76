#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testing_support
{
// Points HOME, XDG_CONFIG_HOME and TMPDIR (JUCE's temporary folder) into a
// fresh folder of this program's own, so processors made by a test program
// never read or write the user's own settings, and test programs running at
// the same time (CTest runs several, the unit suite in shards) never share a
// file. Call before JUCE starts; delete the returned folder at the end.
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
    home.getChildFile ("tmp").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("TMPDIR", home.getChildFile ("tmp").getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace testing_support
