/*
 * Turns preset text into values lined up with the caller's parameter list. The file is read under
 * a size limit, the text is screened and parsed as XML, and each child of the root is matched to a
 * known parameter by id. A failure at any stage up to the root check gives nothing, while a bad or
 * missing value only leaves that one entry empty.
 */
#include "PresetParser.h"

namespace preset_file
{
std::optional<juce::String> readFileText (const juce::File& file)
{
    auto result = xmlguard::readDocumentFile (file, maxFileBytes);

    if (result.status != xmlguard::FileReadStatus::read)
        return std::nullopt;

    return std::move (result.text);
}

std::optional<ParsedPreset> parsePresetText (const juce::String& text, const std::vector<KnownParameter>& known)
{
    // Must come before the XmlDocument is parsed, so refused or too deeply nested markup does not
    // reach the parser.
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

        // Needed because HashMap's [] gives 0 for a missing key, which would send unknown ids to
        // the first parameter.
        if (! indexOfId.contains (id))
            continue;

        const auto index = (size_t) indexOfId[id];

        if (result.mentioned[index])
            continue; // the first entry for an id counts

        // Set before the value is checked: a first entry without a usable value still blocks later
        // duplicates.
        result.mentioned[index] = true;

        if (! child->hasAttribute ("value"))
            continue;

        if (const auto number = xmlguard::readNumber (child->getStringAttribute ("value")))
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
