/*
 * Tests the checks applied to text and files meant for JUCE's XML parser: refusing markup,
 * converting numbers and reading a file under a size limit. Tables pair each input with its
 * expected outcome, and EXPECT in the loops lets the later rows run after a failure. One test goes
 * the other way and passes JUCE's own output through the markup check, so that the check cannot
 * grow strict enough to refuse documents JUCE has written.
 */
#include <gtest/gtest.h>

#include "processor/XmlGuard.h"
#include "support/SpecialFiles.h"
#include "support/TestHelpers.h"

#include <optional>

using xmlguard::isRefusedMarkup;

// Eight nested elements pass and a ninth is refused, while tags inside a comment or CDATA section
// add no depth. A processing instruction at the start, after optional whitespace, passes; one
// further on is refused, even inside a comment.
TEST (XmlGuard, MarkupNoneOfOurDocumentsHolds)
{
    struct Case { const char* text; bool refused; };
    const Case cases[] = {
        { "<a><b/><b></b></a>", false },
        { "<a><b><c><d><e><f><g><h/></g></f></e></d></c></b></a>", false },           // 8 levels
        { "<a><b><c><d><e><f><g><h><i/></h></g></f></e></d></c></b></a>", true },     // 9
        { "<a x=\"b>c>d\"/>", false },                                                 // quoted text is no tag end
        { "<a x=\"<b>\"/>", true },                                                    // "<" inside a tag
        { "<a x <b>", true },
        { "<a><!-- <?x?> --></a>", true },
        { "<a><!-- <b><c><d><e><f><g><h><i><j> --></a>", false },
        { "<a><![CDATA[<b><c><d><e><f><g><h><i><j>]]></a>", false },
        { "<?xml version=\"1.0\"?><a/>", false },
        { "\n  <?xml version=\"1.0\"?>\n<a/>", false },
        { "<a><?x?>text</a>", true },        // would hang the framework's parser
        { "<?xml?><a/><?x?>", true },
        { "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", true },
        { "<a>&#x", true },                  // the parser would read past the end
        { "<a b=\"&#xE", true },
        { "<a>&#X0a1F", true },
        { "<a>&<b>&#x;</a>", true },          // the parser would read "<b>&#x" as markup
        { "<a></a <!-- >&<b>&#x1;-->", true },  // a close tag is skipped to its ">", comment or not
        { "<a b=\"&<\"/>", true },
        { "<a b=\"&x;\">Drums & Bass &#xZ; &#; &#12 &#x12;</a>", false }, // malformed, but the parser copes
        { "<a>&", false },
        { "<a b=\"&amp;&lt;&gt;&quot;&apos;&AMP;\">&#x41;&#X1f;&#65;</a>", false },
        { "<a>", false }, // unterminated: left to the parser, which rejects it
    };

    for (auto& c : cases)
        EXPECT_EQ (isRefusedMarkup (c.text), c.refused) << c.text;
}

// An overlong form spends more bytes than its character needs, so a scan of the bytes for ASCII
// markup would miss it. For example, 0xc0 0xbc carries the bits 00000 and 111100, which join to
// 0x3c, the less-than sign.
TEST (XmlGuard, OverlongUtf8IsRefused)
{
    // JUCE takes these as valid UTF-8 and decodes them to ASCII.
    const char* texts[] = {
        "<a>\xc0\xbc?x?>text</a>",   // a two-byte "<"
        "<a>\xc1\x89</a>",           // a two-byte "I"
        "<a>&#x\xc0\x80<b>&#x</a>",  // a two-byte zero
        "<a>\xe0\x80\xa6#x</a>",     // a three-byte "&"
    };

    for (auto* bytes : texts)
    {
        // This is the premise of the test: if JUCE rejected the bytes itself, the refusal below
        // would prove nothing.
        ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes))) << bytes;
        // Sized, as the readers build their text: JUCE's unsized constructor
        // allocates by the decoded length and overflows on overlong forms.
        EXPECT_TRUE (isRefusedMarkup (juce::String::fromUTF8 (bytes, (int) std::strlen (bytes)))) << bytes;
    }

    // Well-formed characters of two, three and four bytes must still pass, so the check cannot
    // simply refuse whatever lies outside ASCII.
    EXPECT_FALSE (isRefusedMarkup (juce::String (juce::CharPointer_UTF8 ("<a b=\"\xc3\xa5\xe2\x82\xac\xf0\x9f\x8e\xb9\"/>"))));
}

TEST (XmlGuard, WhatJuceWritesIsNeverRefused)
{
    juce::XmlElement root ("hv_solvar");
    root.setAttribute ("PresetName", juce::String (juce::CharPointer_UTF8 ("Drums & <Bass> \"x\" 'y' \xc3\xa5\xe2\x82\xac\xf0\x9f\x8e\xb9 \t\r\n\x01;")));
    auto* child = root.createNewChildElement ("PresetB");
    // The value is literal text that looks like a character reference. The writer escapes its
    // ampersand, so it must not be taken for a reference.
    child->createNewChildElement ("hv_solvar")->createNewChildElement ("PARAM")->setAttribute ("value", "&#x41;");
    root.addTextElement ("a & b < c");

    for (auto format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format);
        EXPECT_FALSE (isRefusedMarkup (text)) << text;
        EXPECT_TRUE (juce::parseXML (text) != nullptr);
    }
}

TEST (XmlGuard, NumbersAreReadWholeAndFinite)
{
    // An empty optional means the text is refused. Spaces around a number are accepted, but not
    // spaces alone. 4294967297 is 2^32 + 1 and wraps to 1 in a 32-bit int, which is how
    // 1e4294967297 could come out as 10. The rows 1e308 and -1.5e-300 make sure that large
    // exponents within the range of a double still pass.
    struct Case { const char* text; std::optional<double> value; };
    const Case cases[] = {
        { "14", 14.0 }, { " -0.5 ", -0.5 }, { "1e-05", 1.0e-5 }, { "+3", 3.0 }, { "2.", 2.0 }, { ".5", 0.5 },
        { "0.6600000262260437", 0.6600000262260437 }, { "-0", -0.0 }, { "1E3", 1000.0 },
        { "", {} }, { "  ", {} }, { "abc", {} }, { "12abc", {} }, { "1-2", {} }, { "--1", {} }, { "+-1", {} },
        { "+", {} }, { ".", {} }, { "1,5", {} }, { "0x10", {} }, { "1e", {} }, { "e5", {} },
        { "nan", {} }, { "inf", {} }, { "-infinity", {} }, { "1e999", {} }, { "-1e999", {} },
        // Exponents that overflow an int inside JUCE's reader, which then
        // gives 10, -10, 1 or 0.
        { "1e4294967297", {} }, { "-1e4294967297", {} }, { "1e4294967296", {} }, { "1e-4294967297", {} },
        { "1e99999999999999999999", {} }, { "1e2147483648", {} },
        { "1e308", 1e308 }, { "-1.5e-300", -1.5e-300 },
        // Longer than any number we write.
        { "0.00000000000000000000000000000000000000000000000000000000000000001", {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (xmlguard::readNumber (c.text), c.value) << '"' << c.text << '"';
}

TEST (XmlGuard, OnlyRegularFilesAreReadAndNothingWaits)
{
    using xmlguard::FileReadStatus;
    const testing_support::TempFolder temp;
    const auto& folder = temp.folder;

    const auto exact = folder.getChildFile ("exact.solvar");
    // A space is one byte in UTF-8, so the two files hold 1000 and 1001 bytes. With the limit of
    // 1000 used below, a file exactly at the limit is still read.
    ASSERT_TRUE (exact.replaceWithText (juce::String::repeatedString (" ", 1000)));
    const auto over = folder.getChildFile ("over.solvar");
    ASSERT_TRUE (over.replaceWithText (juce::String::repeatedString (" ", 1001)));
    const auto linkToRegular = folder.getChildFile ("link.solvar");
    ASSERT_TRUE (exact.createSymbolicLink (linkToRegular, false));

    struct Case { juce::File file; FileReadStatus status; };
    std::vector<Case> cases {
        { exact, FileReadStatus::read },
        { linkToRegular, FileReadStatus::read },
        { over, FileReadStatus::tooLarge },
        { folder.getChildFile ("missing.solvar"), FileReadStatus::missing },
        { exact.getChildFile ("below a file"), FileReadStatus::missing },
        { juce::File(), FileReadStatus::missing },
    };

    for (auto kind : testing_support::allSpecialFiles)
    {
        const auto file = folder.getChildFile (juce::String (testing_support::describe (kind)) + ".solvar");
        ASSERT_TRUE (testing_support::makeSpecialFile (kind, file)) << testing_support::describe (kind);
        cases.push_back ({ file, FileReadStatus::notRegular });

        // A link to it is the same thing.
        const auto link = folder.getChildFile (juce::String ("link to ") + testing_support::describe (kind));
        ASSERT_TRUE (file.createSymbolicLink (link, false));
        cases.push_back ({ link, FileReadStatus::notRegular });
    }

    for (auto& c : cases)
    {
        xmlguard::FileText result;
        // Opening some special files, such as a pipe without a writer, can block, so the read runs
        // under a time limit.
        EXPECT_TRUE (testing_support::finishesWithin (5000, folder, [&] { result = xmlguard::readDocumentFile (c.file, 1000); }))
            << c.file.getFullPathName();
        EXPECT_EQ (result.status, c.status) << c.file.getFullPathName();
        // Size plays no part in being regular, so a file over the limit still counts.
        EXPECT_EQ (xmlguard::isRegularFile (c.file), c.status == FileReadStatus::read || c.status == FileReadStatus::tooLarge)
            << c.file.getFullPathName();
    }

    // The status alone does not show that the text arrived whole.
    EXPECT_EQ (xmlguard::readDocumentFile (exact, 1000).text.length(), 1000);
}
