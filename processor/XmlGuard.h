#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Documents from outside (host state blocks, preset files, the settings file)
// are read and checked here before anything else sees them. JUCE's XML parser
// trusts its input: some markup makes it hang, recurse without bound or read
// past the end of the text; its file reading opens whatever the path names,
// and its number reading overflows on huge exponents. Needs only juce_core, so
// the fuzz targets can use it.
namespace xmlguard
{
// Our documents nest four levels at most (root, slot wrapper, tree, PARAM);
// the rest is room for older files.
constexpr int maxNestingDepth = 8;

// Preset and settings files are a few kilobytes; anything bigger is not ours.
constexpr juce::int64 maxDocumentFileBytes = 1 << 20;

// Preset and style names end up in labels and file names.
constexpr int maxNameLength = 128;

// True for markup that none of our documents holds and that the parser must
// never see: text not in the shortest UTF-8 form, nesting deeper than
// maxDepth, a document type declaration (entity definitions), a processing
// instruction other than the leading XML declaration, a "<" inside a tag,
// "&<", or a hexadecimal character reference cut off by the end of the text.
bool isRefusedMarkup (const juce::String& text, int maxDepth = maxNestingDepth);

// A file's bytes as text: UTF-8 or UTF-16 with a byte order mark, UTF-8,
// else Windows-1252.
juce::String textFromBytes (const void* data, size_t size);

// True when the path names a regular file (a link to one counts); FIFOs,
// sockets, devices and folders do not, and nothing is opened to find out.
bool isRegularFile (const juce::File& file);

enum class FileReadStatus
{
    read,         // the text is in FileText::text
    missing,      // nothing at that path
    notRegular,   // a folder, FIFO, socket or device: never opened
    tooLarge,     // more than the limit, or grew past it while being read
    unreadable    // no permission, or a read error
};

struct FileText
{
    FileReadStatus status = FileReadStatus::missing;
    juce::String text;
};

// The whole text of a regular file of at most maxBytes. The type is checked
// before opening, and the open never waits (should the path turn into a FIFO
// in between, the descriptor is checked again before reading).
FileText readDocumentFile (const juce::File& file, juce::int64 maxBytes = maxDocumentFileBytes);

// A number as our writers put it in an attribute ("0.5", "-10", "1e-05";
// surrounding spaces and one leading "+" allowed), read whole by the standard
// library. Nothing for any other text, and for values that are not finite or
// do not fit a double ("nan", "1e999", "1e4294967297").
std::optional<double> readNumber (const juce::String& text);

// Control characters removed, length capped at maxNameLength characters; a
// leading "*" (the modified mark) does not count, so a name at the cap keeps
// every character when it is marked and saved.
juce::String cleanName (const juce::String& name);
} // namespace xmlguard
