// libFuzzer entry point for the preset file parser. Needs only
// editor/PresetParser.cpp and juce_core.
#include "editor/PresetParser.h"

#include <cmath>

namespace
{
// A few parameters of each kind: a switch, a skewed control, a wide range, a
// symmetric one and an id that differs from another only in letter case.
const std::vector<preset_file::KnownParameter>& fuzzParameters()
{
    static const std::vector<preset_file::KnownParameter> known {
        { "paramLinkParam", 0.0f, 1.0f },
        { "thresholdParam", -60.0f, 20.0f },
        { "ratioParam", 1.0f, 20.0f },
        { "sc_lp_freqParam", 1000.0f, 22050.0f },
        { "xMemRelParam", -150.0f, 150.0f },
        { "det_avg_lowParam", 0.5f, 5000.0f },
        { "Det_avg_lowParam", 0.5f, 5000.0f },
    };

    return known;
}

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void checkName (const juce::String& name)
{
    check (name.length() <= preset_file::maxNameLength + (name.startsWithChar ('*') ? 1 : 0));

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        check (p.getAndAdvance() >= 0x20);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) preset_file::maxFileBytes)
        return 0;

    const auto text = preset_file::textFromBytes (data, size);
    const auto& known = fuzzParameters();

    xmlguard::readNumber (text);
    checkName (preset_file::cleanName (text));

    if (const auto preset = preset_file::parsePresetText (text, known))
    {
        check (preset->values.size() == known.size());
        check (preset->mentioned.size() == known.size());
        checkName (preset->presetName);
        checkName (preset->styleName);

        for (size_t i = 0; i < known.size(); ++i)
        {
            if (const auto& value = preset->values[i])
            {
                check (preset->mentioned[i]);
                check (std::isfinite (*value));
                check (*value >= known[i].minimum && *value <= known[i].maximum);
            }
        }
    }

    return 0;
}
