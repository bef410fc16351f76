#include "XmlGuard.h"

#include <string_view>

namespace xmlguard
{
namespace
{
bool startsWithIgnoringCase (std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;

    for (size_t i = 0; i < prefix.size(); ++i)
        if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) text[i]) != (juce::juce_wchar) prefix[i])
            return false;

    return true;
}

// One of the five predefined entities (the parser compares them ignoring
// case), or a decimal or hexadecimal character reference, each with its ";".
bool isWellFormedReference (std::string_view text)
{
    for (auto name : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWithIgnoringCase (text, name))
            return true;

    if (! startsWithIgnoringCase (text, "&#"))
        return false;

    const auto hex = text.size() > 2 && (text[2] == 'x' || text[2] == 'X');
    auto end = hex ? size_t (3) : size_t (2);
    const auto firstDigit = end;

    const auto isDigit = [hex] (char c)
    {
        return hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c) >= 0
                   : (c >= '0' && c <= '9');
    };

    while (end < text.size() && isDigit (text[end]))
        ++end;

    return end > firstDigit && end < text.size() && text[end] == ';';
}

// Any other "&" outside comments, character data and processing
// instructions. The parser reads an unknown entity's text up to the next ";"
// as markup of its own, unchecked, and steps past the end of the text when a
// hexadecimal reference is cut off there.
bool hasMalformedReference (std::string_view bytes)
{
    const auto npos = std::string_view::npos;
    size_t i = 0;

    while ((i = bytes.find_first_of ("&<", i)) != npos)
    {
        const auto rest = bytes.substr (i);

        if (rest[0] == '&')
        {
            if (! isWellFormedReference (rest))
                return true;

            ++i;
            continue;
        }

        std::string_view terminator;

        if (rest.rfind ("<!--", 0) == 0)
            terminator = "-->";
        else if (rest.rfind ("<![CDATA[", 0) == 0)
            terminator = "]]>";
        else if (rest.rfind ("<?", 0) == 0)
            terminator = "?>";

        if (terminator.empty())
        {
            ++i;
            continue;
        }

        const auto end = bytes.find (terminator, i + 2);

        if (end == npos)
            return true; // unterminated: not a document at all

        i = end + terminator.size();
    }

    return false;
}
} // namespace

bool isRefusedMarkup (const juce::String& text, int maxDepth)
{
    // Markup characters are ASCII and never part of a UTF-8 sequence, so the
    // bytes can be scanned directly, in linear time.
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto length = bytes.size();
    const auto npos = std::string_view::npos;

    const auto skipPast = [&] (size_t from, std::string_view terminator)
    {
        const auto found = bytes.find (terminator, from);
        return found == npos ? npos : found + terminator.size();
    };

    if (hasMalformedReference (bytes))
        return true;

    // Processing instructions: only the leading declaration, wherever else
    // they stand (the framework's parser never ends on one that is followed
    // by text inside an element).
    const auto start = bytes.find_first_not_of (" \t\r\n");

    for (auto at = bytes.find ("<?"); at != npos; at = bytes.find ("<?", at + 2))
        if (at != start)
            return true;

    int depth = 0;
    size_t i = 0;

    while (i < length)
    {
        i = bytes.find ('<', i);

        if (i == npos)
            break;

        const auto rest = bytes.substr (i, 9);

        if (rest.rfind ("<!--", 0) == 0)
        {
            i = skipPast (i + 4, "-->");
        }
        else if (rest.rfind ("<![CDATA[", 0) == 0)
        {
            i = skipPast (i + 9, "]]>");
        }
        else if (rest.rfind ("<?", 0) == 0)
        {
            i = skipPast (i + 2, "?>");
        }
        else if (rest.rfind ("<!", 0) == 0)
        {
            return true;
        }
        else if (rest.rfind ("</", 0) == 0)
        {
            depth = std::max (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            // An opening tag: find its end outside quoted attribute values.
            // A "<" before that end is malformed, and the one place where this
            // scan and the parser could see different tags: refused.
            char quote = 0;
            char previous = 0;
            size_t j = i + 1;

            for (; j < length; ++j)
            {
                const auto c = bytes[j];

                if (c == '<')
                    return true;

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }

                previous = c;
            }

            if (j >= length)
                break; // unterminated: the parser rejects it

            if (++depth > maxDepth)
                return true;

            if (previous == '/')
                --depth;

            i = j + 1;
        }
    }

    return false;
}
} // namespace xmlguard
