/*
 * Checks how preset text, raw bytes and files become a preset, and which inputs are refused.
 * parsePresetText takes the text and a list of known parameters, and its values and mentioned
 * arrays follow the order of that list. An unusable number leaves a value empty, while markup that
 * can't be parsed makes the whole result empty. textFromBytes comes before the parser when the
 * input is raw bytes, and readFileText guards the step from disk by size and file kind.
 */
#include <gtest/gtest.h>

#include "editor/PresetParser.h"
#include "support/SpecialFiles.h"

using namespace preset_file;

namespace
{
// The order matters: the tests read index 0 as kneeParam with its range 0 to 36, and index 1 as
// mixParam with its range -1 to 1.
const std::vector<KnownParameter> known { { "kneeParam", 0.0f, 36.0f }, { "mixParam", -1.0f, 1.0f } };
} // namespace

TEST (PresetParser, ValuesAreClampedAndMissingOnesStayEmpty)
{
    // The root tag is in capitals here and in lower case in the other texts, so its case must not
    // matter. The 99 lies above kneeParam's upper limit and has to come back as 36.
    const auto preset = parsePresetText ("<HV_SOLVAR PresetName=\"N\"><PARAM id=\"kneeParam\" value=\"99\"/>"
                                         "<PARAM id=\"mixParam\"/><PARAM id=\"mixParam\" value=\"0.5\"/></HV_SOLVAR>",
                                         known);
    ASSERT_TRUE (preset.has_value());
    EXPECT_EQ (preset->presetName, "N");
    EXPECT_EQ (preset->styleName, "");
    ASSERT_EQ (preset->values.size(), 2u);
    EXPECT_EQ (preset->values[0], std::optional<float> (36.0f));
    EXPECT_FALSE (preset->values[1].has_value()); // the first mixParam counts, and it has no value
    EXPECT_TRUE (preset->mentioned[1]);

    // A number beyond the range of a float must still end at the nearest limit: -1e300 becomes -1.
    // kneeParam isn't in this text at all, so its mentioned flag stays false.
    const auto low = parsePresetText ("<hv_solvar><PARAM id=\"mixParam\" value=\"-1e300\"/></hv_solvar>", known);
    ASSERT_TRUE (low.has_value());
    EXPECT_EQ (low->values[1], std::optional<float> (-1.0f));
    EXPECT_FALSE (low->mentioned[0]);
}

TEST (PresetParser, NumbersJuceWouldMisreadKeepTheCurrentValue)
{
    struct Case { const char* value; std::optional<float> knee; };
    // An empty expectation means that no value is taken. The exponents lie around 2^32, where a
    // 32-bit counter wraps round: 4294967297 is 2^32 + 1 and would count as 1, which turns the
    // text into 10. The last two rows show that ordinary exponents and decimals still pass.
    const Case cases[] = {
        { "1e4294967297", {} },   // JUCE's reader: 10
        { "-1e4294967297", {} },  // -10, clamped to 0
        { "1e4294967296", {} },   // 1
        { "12e-4294967295", {} },
        { "1e1", 10.0f },
        { "12.5", 12.5f },
    };

    for (auto& c : cases)
    {
        const auto preset = parsePresetText (juce::String ("<hv_solvar><PARAM id=\"kneeParam\" value=\"") + c.value
                                                 + "\"/></hv_solvar>",
                                             known);
        ASSERT_TRUE (preset.has_value()) << c.value;
        EXPECT_EQ (preset->values[0], c.knee) << c.value;
        // A parameter with an unusable number still counts as mentioned, which sets it apart from
        // one that the text leaves out.
        EXPECT_TRUE (preset->mentioned[0]) << c.value;
    }
}

TEST (PresetParser, NamesLoseControlCharactersAndLength)
{
    // The line break, the tab and the DEL character are removed without a space in their place, so
    // the words join.
    EXPECT_EQ (cleanName ("Bass\n\tLine\x7f"), "BassLine");
    // The input has 400 characters, so the check needs maxNameLength to be no larger than that.
    EXPECT_EQ (cleanName (juce::String::repeatedString ("ab", 200)).length(), maxNameLength);
    // Only control characters go; letters outside ASCII must survive. CharPointer_UTF8 is needed
    // because a juce::String built from a plain char pointer expects ASCII.
    EXPECT_EQ (cleanName (juce::CharPointer_UTF8 ("Bl\xc3\xa5 st\xc3\xb8j")), juce::String (juce::CharPointer_UTF8 ("Bl\xc3\xa5 st\xc3\xb8j")));
}

TEST (PresetParser, FileReadingIsBounded)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("solvar_parser_test", "");
    folder.createDirectory();

    const auto exact = folder.getChildFile ("exact.solvar");
    // A space is one byte in UTF-8, so the number of characters equals the file size. The limit is
    // inclusive: maxFileBytes is read, one byte more is refused.
    exact.replaceWithText (juce::String::repeatedString (" ", (int) maxFileBytes));
    EXPECT_TRUE (readFileText (exact).has_value());

    const auto over = folder.getChildFile ("over.solvar");
    over.replaceWithText (juce::String::repeatedString (" ", (int) maxFileBytes + 1));
    EXPECT_FALSE (readFileText (over).has_value());

    EXPECT_FALSE (readFileText (folder.getChildFile ("missing.solvar")).has_value());
    // A folder exists but has no text to read, so it gives an empty result just as a missing file
    // does.
    EXPECT_FALSE (readFileText (folder).has_value());

    // Only regular files: a FIFO would wait for a writer, a device never ends.
    for (auto kind : testing_support::allSpecialFiles)
    {
        const auto file = folder.getChildFile (juce::String (testing_support::describe (kind)) + ".solvar");
        ASSERT_TRUE (testing_support::makeSpecialFile (kind, file));
        // Two things are checked at once: the read returns at all, and it returns empty. Without
        // the time limit, a read that waits on a FIFO would hang the whole test run.
        EXPECT_TRUE (testing_support::finishesWithin (5000, folder, [&] { EXPECT_FALSE (readFileText (file).has_value()); }))
            << testing_support::describe (kind);
    }

    folder.deleteRecursively();
}

TEST (PresetParser, MarkupThatBreaksTheXmlParserIsRefused)
{
    // Not UTF-8, so read as Windows-1252; ends inside a character reference.
    const unsigned char found[] = { 0x3c, 0x38, 0x3e, 0x3a, 0x09, 0x09, 0x09, 0xff, 0x3a, 0x3b, 0xdd, 0x01, 0x0e, 0xd9,
                                    0xdc, 0xc2, 0x44, 0x7e, 0x26, 0x23, 0x78, 0x45, 0x00, 0x3c, 0x87, 0x09, 0x45, 0x48 };
    // The first text stops inside a character reference, with its quotes and tags still open. The
    // second is closed properly but has a processing instruction followed by text inside the root.
    const char* texts[] = {
        "<hv_solvar PresetName=\"x\"><PARAM id=\"kneeParam\" value=\"&#x",
        "<hv_solvar><?x?>text</hv_solvar>",
    };

    // The size goes along with the pointer because the array contains a zero byte, at which a C
    // string would end.
    EXPECT_FALSE (parsePresetText (textFromBytes (found, sizeof (found)), known).has_value());

    for (auto* text : texts)
        EXPECT_FALSE (parsePresetText (text, known).has_value()) << text;
}

// The encoding is found from the bytes alone. A byte order mark decides first and isn't kept in
// the text; without one, valid UTF-8 is taken as such, and the rest is read as Windows-1252. In
// the last row 0xe5 ends the input without the bytes that UTF-8 would need after it. The empty
// vector may hand over a null pointer with size 0.
TEST (PresetParser, BytesBecomeText)
{
    struct Case { std::vector<unsigned char> bytes; juce::String text; };
    const Case cases[] = {
        { {}, {} },
        { { 0xef, 0xbb, 0xbf }, {} }, // only a byte order mark
        { { 0xef, 0xbb, 0xbf, 'a', 0xc3, 0xa5 }, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa5")) },
        { { 'a', 0xc3, 0xa5 }, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa5")) },
        { { 0xff, 0xfe, 'a', 0, 0xe5, 0 }, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa5")) }, // UTF-16 LE
        { { 'a', 0xe5 }, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa5")) },                 // Windows-1252
    };

    // Each vector holds exactly its bytes: the address sanitizer sees a read past them.
    for (auto& c : cases)
        EXPECT_EQ (textFromBytes (c.bytes.data(), c.bytes.size()), c.text) << c.bytes.size();
}
