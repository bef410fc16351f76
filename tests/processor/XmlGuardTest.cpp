#include <gtest/gtest.h>

#include "processor/XmlGuard.h"

using xmlguard::isRefusedMarkup;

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
        ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes))) << bytes;
        // Sized, as the readers build their text: JUCE's unsized constructor
        // allocates by the decoded length and overflows on overlong forms.
        EXPECT_TRUE (isRefusedMarkup (juce::String::fromUTF8 (bytes, (int) std::strlen (bytes)))) << bytes;
    }

    EXPECT_FALSE (isRefusedMarkup (juce::String (juce::CharPointer_UTF8 ("<a b=\"\xc3\xa5\xe2\x82\xac\xf0\x9f\x8e\xb9\"/>"))));
}

TEST (XmlGuard, WhatJuceWritesIsNeverRefused)
{
    juce::XmlElement root ("hv_solvar");
    root.setAttribute ("PresetName", juce::String (juce::CharPointer_UTF8 ("Drums & <Bass> \"x\" 'y' \xc3\xa5\xe2\x82\xac\xf0\x9f\x8e\xb9 \t\r\n\x01;")));
    auto* child = root.createNewChildElement ("PresetB");
    child->createNewChildElement ("hv_solvar")->createNewChildElement ("PARAM")->setAttribute ("value", "&#x41;");
    root.addTextElement ("a & b < c");

    for (auto format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine() })
    {
        const auto text = root.toString (format);
        EXPECT_FALSE (isRefusedMarkup (text)) << text;
        EXPECT_TRUE (juce::parseXML (text) != nullptr);
    }
}
