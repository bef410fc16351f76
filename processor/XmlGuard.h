#pragma once

#include <juce_core/juce_core.h>

// JUCE's XML parser trusts its input: some markup makes it hang, recurse
// without bound or read past the end of the text. Text from outside (host
// state blocks, preset files) is checked here before the parser sees it.
// Needs only juce_core, so the fuzz targets can use it.
namespace xmlguard
{
// Our documents nest four levels at most (root, slot wrapper, tree, PARAM);
// the rest is room for older files.
constexpr int maxNestingDepth = 8;

// True for markup that none of our documents holds and that the parser must
// never see: text not in the shortest UTF-8 form, nesting deeper than
// maxDepth, a document type declaration (entity definitions), a processing
// instruction other than the leading XML declaration, a "<" inside a tag,
// "&<", or a hexadecimal character reference cut off by the end of the text.
bool isRefusedMarkup (const juce::String& text, int maxDepth = maxNestingDepth);
} // namespace xmlguard
