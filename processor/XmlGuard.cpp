#include "XmlGuard.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <string_view>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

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
//==============================================================================
juce::String textFromBytes (const void* data, size_t size)
{
    // JUCE's decoder reads one byte past data that holds nothing but a UTF-8
    // byte order mark.
    if (size == 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
        return {};

    return juce::String::createStringFromData (data, (int) size);
}

#if ! JUCE_WINDOWS
namespace
{
struct ScopedDescriptor
{
    explicit ScopedDescriptor (int d) : descriptor (d) {}
    ~ScopedDescriptor() { if (descriptor >= 0) ::close (descriptor); }
    ScopedDescriptor (const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator= (const ScopedDescriptor&) = delete;
    int descriptor;
};
} // namespace

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

FileText readDocumentFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (file == juce::File())
        return { FileReadStatus::missing, {} };

    if (::stat (path.toRawUTF8(), &info) != 0)
        return { errno == ENOENT || errno == ENOTDIR ? FileReadStatus::missing : FileReadStatus::unreadable, {} };

    // A FIFO would block the open until someone writes; a device never ends.
    if (! S_ISREG (info.st_mode))
        return { FileReadStatus::notRegular, {} };

    if (info.st_size > maxBytes)
        return { FileReadStatus::tooLarge, {} };

    const ScopedDescriptor in (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (in.descriptor < 0)
        return { FileReadStatus::unreadable, {} };

    // The path may name something else by now.
    if (::fstat (in.descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return { FileReadStatus::notRegular, {} };

    // Room for one byte more than the file held, to notice one that grew
    // since the check; it may grow up to one byte past the limit.
    const auto capacityLimit = (size_t) maxBytes + 1;
    juce::MemoryBlock bytes ((size_t) juce::jmin ((juce::int64) info.st_size, maxBytes) + 1);
    size_t numRead = 0;

    for (;;)
    {
        if (numRead == bytes.getSize())
        {
            if (bytes.getSize() == capacityLimit)
                break;

            bytes.setSize (juce::jmin (capacityLimit, bytes.getSize() * 2));
        }

        const auto result = ::read (in.descriptor, static_cast<char*> (bytes.getData()) + numRead, bytes.getSize() - numRead);

        if (result < 0 && errno == EINTR)
            continue;

        if (result < 0)
            return { FileReadStatus::unreadable, {} };

        if (result == 0)
            break;

        numRead += (size_t) result;
    }

    if ((juce::int64) numRead > maxBytes)
        return { FileReadStatus::tooLarge, {} };

    return { FileReadStatus::read, textFromBytes (bytes.getData(), numRead) };
}
#else
bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

FileText readDocumentFile (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.exists())
        return { FileReadStatus::missing, {} };

    if (! file.existsAsFile())
        return { FileReadStatus::notRegular, {} };

    if (file.getSize() > maxBytes)
        return { FileReadStatus::tooLarge, {} };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return { FileReadStatus::unreadable, {} };

    juce::MemoryBlock bytes;
    const auto numRead = in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if (in.getStatus().failed())
        return { FileReadStatus::unreadable, {} };

    if ((juce::int64) numRead > maxBytes)
        return { FileReadStatus::tooLarge, {} };

    return { FileReadStatus::read, textFromBytes (bytes.getData(), bytes.getSize()) };
}
#endif

//==============================================================================
std::optional<double> readNumber (const juce::String& text)
{
    // Far longer than any number we write; a bound on the work for the rest.
    constexpr size_t maxNumberBytes = 64;

    std::string_view bytes (text.toRawUTF8());
    const auto first = bytes.find_first_not_of (" \t\r\n");

    if (first == std::string_view::npos)
        return std::nullopt;

    bytes = bytes.substr (first, bytes.find_last_not_of (" \t\r\n") + 1 - first);

    // from_chars takes no "+"; a sign must still be followed by the number.
    if (bytes.size() > 1 && bytes[0] == '+' && bytes[1] != '-' && bytes[1] != '+')
        bytes.remove_prefix (1);

    // Only decimal forms: no "inf", "nan" or hexadecimal, which from_chars
    // would read too.
    if (bytes.empty() || bytes.size() > maxNumberBytes || bytes.find_first_not_of ("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;

    double value = 0.0;
    const auto end = bytes.data() + bytes.size();
    const auto [stop, error] = std::from_chars (bytes.data(), end, value, std::chars_format::general);

    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String cleanName (const juce::String& name)
{
    juce::String result;
    int kept = 0;
    const auto cap = maxNameLength + (name.startsWithChar ('*') ? 1 : 0);

    for (auto p = name.getCharPointer(); ! p.isEmpty() && kept < cap;)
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
} // namespace xmlguard
