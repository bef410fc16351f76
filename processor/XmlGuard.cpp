#include "XmlGuard.h"

#include <string_view>

namespace xmlguard
{
namespace
{
// Two entity forms the parser mishandles, wherever they stand: "&<", whose
// text up to the next ";" it takes for an unknown entity and then parses as
// markup of its own, unchecked; and a hexadecimal character reference whose
// digits run to the end of the text, where it steps over the terminating
// zero and reads on.
bool hasMisreadEntity (std::string_view bytes)
{
    const auto npos = std::string_view::npos;

    for (auto at = bytes.find ('&'); at != npos; at = bytes.find ('&', at + 1))
    {
        const auto rest = bytes.substr (at + 1);

        if (! rest.empty() && rest[0] == '<')
            return true;

        if (rest.size() >= 2 && rest[0] == '#' && (rest[1] == 'x' || rest[1] == 'X')
            && rest.find_first_not_of ("0123456789abcdefABCDEF", 2) == npos)
            return true;
    }

    return false;
}
} // namespace

bool isRefusedMarkup (const juce::String& text, int maxDepth)
{
    // In the shortest UTF-8 form markup characters are ASCII and never part of
    // a longer sequence, so the bytes can be scanned directly, in linear time.
    // JUCE also decodes overlong forms (a two-byte "<", a zero that ends the
    // text early): markup to the parser, invisible to a byte scan. No writer
    // of ours produces them, so such text is refused.
    const std::string_view bytes (text.toRawUTF8());

    if (bytes.size() != text.getNumBytesAsUTF8() || hasMisreadEntity (bytes))
        return true;

    const auto length = bytes.size();
    const auto npos = std::string_view::npos;

    const auto skipPast = [&] (size_t from, std::string_view terminator)
    {
        const auto found = bytes.find (terminator, from);
        return found == npos ? npos : found + terminator.size();
    };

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
