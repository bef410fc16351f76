#include "PresetParser.h"

#include <cmath>

namespace preset_file
{
juce::String textFromBytes (const void* data, size_t size)
{
    // JUCE's decoder reads one byte past data that holds nothing but a UTF-8
    // byte order mark.
    if (size == 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        return {};

    return juce::String::createStringFromData (data, (int) size);
}

std::optional<juce::String> readFileText (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxFileBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    // The size may change between the check and the read: read one byte more
    // than allowed to notice a file that grew.
    juce::MemoryBlock bytes;
    const auto numRead = in.readIntoMemoryBlock (bytes, maxFileBytes + 1);

    if (numRead > maxFileBytes || in.getStatus().failed())
        return std::nullopt;

    return textFromBytes (bytes.getData(), bytes.getSize());
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE") || ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    auto p = trimmed.getCharPointer();
    const auto value = juce::CharacterFunctions::readDoubleValue (p);

    if (! p.isEmpty() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String cleanName (const juce::String& name)
{
    juce::String result;
    int kept = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty() && kept < maxNameLength;)
    {
        const auto c = p.getAndAdvance();

        if (c >= 0x20 && c != 0x7f)
        {
            result << juce::String::charToString (c);
            ++kept;
        }
    }

    return result;
}

std::optional<ParsedPreset> parsePresetText (const juce::String& text, const std::vector<KnownParameter>& known)
{
    if (text.length() > maxFileBytes || xmlguard::isRefusedMarkup (text, maxNestingDepth))
        return std::nullopt;

    juce::XmlDocument document (text);
    const auto root = document.getDocumentElement();

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (treeType))
        return std::nullopt;

    ParsedPreset result;
    result.presetName = cleanName (root->getStringAttribute ("PresetName"));
    result.styleName = cleanName (root->getStringAttribute ("StylePresetName"));
    result.values.assign (known.size(), std::nullopt);
    result.mentioned.assign (known.size(), false);

    juce::HashMap<juce::String, int> indexOfId;

    for (size_t i = 0; i < known.size(); ++i)
        indexOfId.set (known[i].id, (int) i);

    for (auto* child : root->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (! indexOfId.contains (id))
            continue;

        const auto index = (size_t) indexOfId[id];

        if (result.mentioned[index])
            continue; // the first entry for an id counts

        result.mentioned[index] = true;

        if (! child->hasAttribute ("value"))
            continue;

        if (const auto number = parseNumber (child->getStringAttribute ("value")))
        {
            const auto& range = known[index];
            // Clamped in double precision: a huge number never overflows the float.
            result.values[index] = (float) juce::jlimit ((double) range.minimum, (double) range.maximum, *number);
        }
    }

    return result;
}

std::optional<ParsedPreset> parsePresetFile (const juce::File& file, const std::vector<KnownParameter>& known)
{
    if (const auto text = readFileText (file))
        return parsePresetText (*text, known);

    return std::nullopt;
}
} // namespace preset_file
