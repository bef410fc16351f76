/*
 * Saves and restores the processor's whole state through the binary block a host stores, and
 * checks both A/B slots, their names and the parameter values. The active slot lives in the live
 * parameter tree; the other slot is a stored tree that travels inside a PresetA or PresetB
 * wrapper. Switching slots takes two steps: set activePreset and raise abSwitchRequested, then let
 * processBlock or a save carry it out. Both a switch and a restore open a short window in which
 * changes do not mark the preset as modified, and tests call timerCallback to close it without
 * waiting. Further tests feed in damaged or hostile blocks.
 */
#include <gtest/gtest.h>

#include <optional>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

using testing_support::setParameterValue;

namespace
{
juce::MemoryBlock save (SolvarAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (SolvarAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The host block form: "VC2!", little-endian text length, UTF-8 text, a zero.
juce::MemoryBlock makeBlock (const juce::String& text, std::optional<juce::uint32> lengthField = {})
{
    // A given lengthField goes into the header in place of the real length while the text stays
    // whole, which lets a test build blocks whose header lies.
    const auto utf8 = text.toRawUTF8();
    const auto numBytes = (juce::uint32) std::strlen (utf8);
    const auto length = lengthField.value_or (numBytes);

    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // Lowest byte first: a length of 300, which is 0x012C, becomes 2C 01 00 00.
    const juce::uint8 lengthBytes[] = { (juce::uint8) length, (juce::uint8) (length >> 8),
                                        (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    block.append (lengthBytes, 4);
    block.append (utf8, numBytes);
    block.append ("", 1);
    return block;
}

// Reads with JUCE's own function, so blocks written by the processor are checked by a reader that
// does not share its code.
std::unique_ptr<juce::XmlElement> blockXml (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    return makeBlock (xml.toString (juce::XmlElement::TextFormat().singleLine()));
}

// Looks at direct children only, so the parameters inside a slot wrapper are not mixed in.
// Repeated ids collapse to the last one, which is why the layout test also counts the children.
std::map<juce::String, juce::String> paramValues (const juce::XmlElement& tree)
{
    std::map<juce::String, juce::String> values;
    for (auto* e : tree.getChildWithTagNameIterator ("PARAM"))
        values[e->getStringAttribute ("id")] = e->getStringAttribute ("value");
    return values;
}

juce::String treeText (const juce::ValueTree& tree)
{
    // An unfilled slot gets its own text, so that it never compares equal to a slot holding a
    // tree.
    if (! tree.isValid())
        return "<invalid>";
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Everything a restore may change.
struct Snapshot
{
    // Holds copies, with trees turned into text, because a ValueTree is a shared reference and
    // would follow later edits.
    std::vector<float> values;
    int active;
    juce::String slotA, slotB, nameA, nameB, styleA, styleB;

    explicit Snapshot (SolvarAudioProcessor& p)
        : active (p.activePreset.load()), slotA (treeText (p.presetA)), slotB (treeText (p.presetB)),
          nameA (p.presetNameA), nameB (p.presetNameB), styleA (p.styleNameA), styleB (p.styleNameB)
    {
        // rawValue is a pointer to a member of the processor; that member in turn points to the
        // parameter's atomic value.
        for (auto& spec : parameterTable)
            values.push_back ((p.*spec.rawValue)->load());
    }

    // Kept apart from the values, because a block with a bad ActivePreset may change the values
    // but not the slots or names.
    bool sameSlotsAndNames (const Snapshot& o) const
    {
        return active == o.active && slotA == o.slotA && slotB == o.slotB && nameA == o.nameA && nameB == o.nameB
               && styleA == o.styleA && styleB == o.styleB;
    }

    bool operator== (const Snapshot& o) const { return values == o.values && sameSlotsAndNames (o); }
};

// Every parameter to a position of its range (switches on for >= 0.5).
void setAllNormalised (SolvarAudioProcessor& p, float normalised)
{
    for (auto& spec : parameterTable)
        p.apvts.getParameter (spec.id)->setValueNotifyingHost (normalised);
}

// One silent block. The tests need it for its side effect: a requested slot switch is carried out
// here.
void runOneBlock (SolvarAudioProcessor& p)
{
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// The slot is set before the flag is raised, so whoever sees the flag finds the new slot number.
// Nothing is swapped until a block runs or the state is saved.
void requestSwitch (SolvarAudioProcessor& p, int slot)
{
    p.activePreset = slot;
    p.abSwitchRequested = true;
}

float raw (SolvarAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}
} // namespace

TEST (StateBlock, FreshBlockLayout)
{
    SolvarAudioProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Eight header bytes and the closing zero make nine, so anything above that holds some text
    // and the reads below stay inside the block.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::string ((const char*) bytes, 4), "VC2!");

    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const std::string text ((const char*) bytes + 8, length);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);

    auto root = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "hv_solvar");

    // The attributes are checked by index, so their order is part of the format and not only their
    // presence.
    const char* expected[][2] = { { "Version", SOLVAR_VERSION_STRING }, { "ActivePreset", "0" },
                                  { "PresetName", "Default" }, { "StylePresetName", "SOLVAR DEFAULT" } };
    ASSERT_EQ (root->getNumAttributes(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (root->getAttributeName (i), expected[i][0]);
        EXPECT_EQ (root->getAttributeValue (i), expected[i][1]);
    }

    // One PARAM per parameter plus the wrapper for slot B, which comes last and so has the index
    // numParameters.
    EXPECT_EQ (root->getNumChildElements(), numParameters + 1);
    EXPECT_EQ (paramValues (*root).size(), (size_t) numParameters);

    auto* wrapper = root->getChildElement (numParameters);
    ASSERT_NE (wrapper, nullptr);
    EXPECT_EQ (wrapper->getTagName(), "PresetB");
    ASSERT_EQ (wrapper->getNumChildElements(), 1);

    auto* inner = wrapper->getFirstChildElement();
    EXPECT_EQ (inner->getTagName(), "hv_solvar");
    // Presence is tested separately, because getStringAttribute also returns an empty string for
    // an attribute that does not exist.
    EXPECT_TRUE (inner->hasAttribute ("PresetName"));
    EXPECT_TRUE (inner->hasAttribute ("StylePresetName"));
    EXPECT_EQ (inner->getStringAttribute ("PresetName"), "");
    EXPECT_EQ (inner->getStringAttribute ("StylePresetName"), "");
    // Slot B was never filled, yet it is saved with the current values of slot A.
    EXPECT_EQ (paramValues (*inner), paramValues (*root));
}

// The target is edited and renamed first, so that the expected defaults can only come from the
// block. Slot B becomes valid but nameless, since a fresh block carries its values with empty
// names.
TEST (StateBlock, FreshBlockRestoresSlotADefaultAndAnEmptyNamedB)
{
    SolvarAudioProcessor source;
    const auto block = save (source);

    SolvarAudioProcessor p;
    setParameterValue (p.apvts, "thresholdParam", -33.0f);
    p.presetNameA = "Changed";
    restore (p, block);

    EXPECT_EQ (p.activePreset.load(), 0);
    EXPECT_EQ (p.presetNameA, "Default");
    EXPECT_EQ (p.styleNameA, "SOLVAR DEFAULT");
    EXPECT_TRUE (p.presetB.isValid());
    EXPECT_EQ (p.presetNameB, "");
    EXPECT_EQ (p.styleNameB, "");
    EXPECT_EQ (raw (p, "thresholdParam"), 0.0f);
    EXPECT_EQ (p.apvts.state.getNumChildren(), numParameters); // no wrapper left in the tree
}

// Fills A at position 0.3 and B at 0.7, saves while B is active, then restores into a second
// processor. The switches are off at 0.3 and on at 0.7, so they differ between the slots as well.
TEST (StateBlock, FullRoundTripKeepsBothSlotsAndNames)
{
    SolvarAudioProcessor original;
    original.prepareToPlay (48000.0, 64);

    setAllNormalised (original, 0.3f);
    original.presetNameA = "Drums";
    original.styleNameA = "CUSTOM";
    const Snapshot slotAValues (original);

    requestSwitch (original, 1);
    runOneBlock (original); // the audio thread performs the switch
    ASSERT_FALSE (original.abSwitchRequested.load());
    ASSERT_TRUE (original.presetA.isValid());

    original.timerCallback(); // the post-switch window ends
    setAllNormalised (original, 0.7f);
    original.presetNameB = "Bass";
    original.styleNameB = "WARM BUS";
    const Snapshot before (original);
    // Guards the test itself: with equal values in both slots, mixing them up would go unnoticed.
    ASSERT_NE (before.values, slotAValues.values);

    const auto first = save (original);

    SolvarAudioProcessor restored;
    restored.prepareToPlay (48000.0, 64);
    restore (restored, first);

    const Snapshot after (restored);
    EXPECT_EQ (after.active, 1);
    EXPECT_EQ (after.values, before.values); // all 79, including both link switches
    EXPECT_EQ (after.slotA, before.slotA);
    EXPECT_EQ (restored.presetNameA, "Drums");
    EXPECT_EQ (restored.styleNameA, "CUSTOM");
    EXPECT_EQ (restored.presetNameB, "Bass");
    EXPECT_EQ (restored.styleNameB, "WARM BUS");

    // Saving the restored processor must give the same bytes, so repeated saving and loading does
    // not drift.
    const auto second = save (restored);
    EXPECT_TRUE (second == first) << blockXml (second)->toString();

    // Slot A comes back with its own values.
    restored.timerCallback();
    // Only the values of B were visible so far. Switching back shows that the stored slot A really
    // works.
    requestSwitch (restored, 0);
    runOneBlock (restored);
    EXPECT_EQ (Snapshot (restored).values, slotAValues.values);
    EXPECT_EQ (restored.presetNameA, "Drums"); // a switch is not a modification
}

TEST (StateBlock, NameRules)
{
    struct Case
    {
        const char* activePreset;
        const char* rootStyle;   // nullptr: attribute absent
        const char* innerStyle;
        const char* expectActiveStyle;
        const char* expectInnerStyle;
    };
    // The style rules differ by slot. For the active slot a blank or missing style becomes
    // "CUSTOM"; for the inactive slot, inside the wrapper, it stays empty.
    const Case cases[] = {
        { "0", "", "", "CUSTOM", "" },
        { "0", nullptr, nullptr, "CUSTOM", "" },
        { "0", "PUNCHY", "", "PUNCHY", "" },
        { "1", "", "GLUE", "CUSTOM", "GLUE" },
        { "1", "SMOOTH", nullptr, "SMOOTH", "" },
    };

    for (auto& c : cases)
    {
        SolvarAudioProcessor source;
        auto xml = blockXml (save (source));
        xml->setAttribute ("ActivePreset", c.activePreset);
        xml->removeAttribute ("StylePresetName");
        if (c.rootStyle != nullptr)
            xml->setAttribute ("StylePresetName", c.rootStyle);
        xml->setAttribute ("PresetName", "Root name");

        auto* wrapper = xml->getChildByName ("PresetB");
        ASSERT_NE (wrapper, nullptr);
        // The wrapper is named after the slot that is not active, so making B active means it has
        // to be called PresetA.
        if (std::string (c.activePreset) == "1")
            wrapper->setTagName ("PresetA");

        auto* inner = wrapper->getFirstChildElement();
        inner->setAttribute ("PresetName", "Inner name");
        inner->removeAttribute ("StylePresetName");
        if (c.innerStyle != nullptr)
            inner->setAttribute ("StylePresetName", c.innerStyle);

        SolvarAudioProcessor p;
        restore (p, blockFromXml (*xml));

        // Root attributes belong to the active slot and those inside the wrapper to the other, so
        // the expected members swap with ActivePreset.
        const bool bActive = std::string (c.activePreset) == "1";
        SCOPED_TRACE (juce::String (c.activePreset) + " / " + (c.rootStyle ? c.rootStyle : "<none>"));
        EXPECT_EQ (p.activePreset.load(), bActive ? 1 : 0);
        EXPECT_EQ (bActive ? p.presetNameB : p.presetNameA, "Root name");
        EXPECT_EQ (bActive ? p.styleNameB : p.styleNameA, c.expectActiveStyle);
        EXPECT_EQ (bActive ? p.presetNameA : p.presetNameB, "Inner name");
        EXPECT_EQ (bActive ? p.styleNameA : p.styleNameB, c.expectInnerStyle);
        EXPECT_TRUE ((bActive ? p.presetA : p.presetB).isValid());
    }
}

namespace
{
// A processor with edited values, a filled slot B and names, as a user leaves it.
std::unique_ptr<SolvarAudioProcessor> makeWorkedOnProcessor()
{
    // Ends with B active: the switch stores the 0.6 values as slot A, and the 0.4 values are then
    // live. The timer call closes the switch's window, so later tests can tell whether a restore
    // opened a new one. Names are set last, because the edits before them would add a star.
    auto p = std::make_unique<SolvarAudioProcessor>();
    setAllNormalised (*p, 0.6f);
    requestSwitch (*p, 1);
    runOneBlock (*p);
    p->timerCallback();
    setAllNormalised (*p, 0.4f);
    p->presetNameA = "Lead";
    p->presetNameB = "*Backing";
    p->styleNameA = "GLUE";
    p->styleNameB = "CUSTOM";
    return p;
}

// A null value removes the attribute, which is a different case from an empty one.
juce::MemoryBlock withActivePreset (const juce::MemoryBlock& good, const char* value)
{
    auto xml = blockXml (good);
    if (value == nullptr)
        xml->removeAttribute ("ActivePreset");
    else
        xml->setAttribute ("ActivePreset", value);
    return blockFromXml (*xml);
}
} // namespace

TEST (StateBlock, MalformedBlocksChangeNothing)
{
    SolvarAudioProcessor donor;
    // An unusual value, so that a block which is only partly applied shows up in the threshold.
    setParameterValue (donor.apvts, "thresholdParam", -41.0f);
    const auto good = save (donor);
    // Skips the eight header bytes and drops those and the closing zero from the length.
    const auto goodText = juce::String::fromUTF8 ((const char*) good.getData() + 8, (int) good.getSize() - 9);

    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[2] = '3';

    // A close tag broken by bytes that are not UTF-8: JUCE's parser would
    // read past the end of the text.
    auto invalidUtf8 = juce::MemoryBlock (good.getData(), good.getSize() - 12);
    const std::string tail = std::string (40, '\xff') + "ar>";
    // The extra byte copies the string's closing zero, which ends the block.
    invalidUtf8.append (tail.data(), tail.size() + 1);
    // Corrects the header to the new size, so the block is refused for its text and not for a
    // wrong length. The source block has no text; only its first eight bytes are used.
    invalidUtf8.copyFrom (makeBlock ({}, (juce::uint32) invalidUtf8.getSize() - 9).getData(), 0, 8);

    // A good block made bigger than any real one (about 10 KB) by one attribute.
    auto huge = blockXml (good);
    // 5 << 20 is 5242880 bytes, above the limit of 4 MiB, which is 4194304.
    huge->setAttribute ("Padding", juce::String::repeatedString ("x", 5 << 20));

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    // Each entry fails at a different stage: size, header, length field, text encoding, XML markup
    // or root tag. The length 0xfffffff0 is -16 when read as a signed number.
    const Case cases[] = {
        { "larger than 4 MiB", blockFromXml (*huge) },
        { "empty", {} },
        { "magic only", juce::MemoryBlock ("VC2!", 4) },
        { "header only", juce::MemoryBlock (good.getData(), 8) },
        { "bad magic", badMagic },
        { "length zero", makeBlock (goodText, 0) },
        { "length negative", makeBlock (goodText, 0xfffffff0u) },
        { "cut in the middle", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        { "length cuts the text", makeBlock (goodText, (juce::uint32) goodText.length() / 2) },
        { "not XML", makeBlock ("this is not a state") },
        { "invalid UTF-8", invalidUtf8 },
        { "foreign root", makeBlock ("<OtherPlugin ActivePreset=\"0\"><PARAM id=\"thresholdParam\" value=\"-41\"/></OtherPlugin>") },
        { "foreign root with our wrapper", makeBlock ("<Other><PresetB><hv_solvar/></PresetB></Other>") },
        // Markup that makes JUCE's parser overread, hang or recurse deeply.
        { "character reference cut off", makeBlock ("<hv_solvar ActivePreset=\"0\">&#x") },
        { "processing instruction in the text", makeBlock ("<hv_solvar ActivePreset=\"0\"><?x?>text</hv_solvar>") },
        { "document type", makeBlock ("<!DOCTYPE hv_solvar [<!ENTITY x \"&x;\">]><hv_solvar ActivePreset=\"0\">&x;</hv_solvar>") },
        { "nested too deep", makeBlock ("<hv_solvar ActivePreset=\"0\">" + juce::String::repeatedString ("<a>", 100000)) },
    };

    for (auto& c : cases)
    {
        // A new processor for each case, so damage from one block cannot hide in the next
        // comparison.
        auto p = makeWorkedOnProcessor();
        const Snapshot before (*p);
        restore (*p, c.block);
        EXPECT_TRUE (Snapshot (*p) == before) << c.what;
        // A refused block must not open the load window either, or the user's next edit would go
        // unmarked.
        EXPECT_FALSE (p->stateJustLoaded.load()) << c.what;
        EXPECT_FALSE (p->isTimerRunning()) << c.what;
    }
}

TEST (StateBlock, BadActivePresetLoadsValuesButKeepsSlotsAndNames)
{
    SolvarAudioProcessor donor;
    setParameterValue (donor.apvts, "thresholdParam", -41.0f);
    setParameterValue (donor.apvts, "ratioParam", 8.0f);
    donor.presetNameA = "Donor";
    const auto good = save (donor);

    // A lenient number reader would turn some of these into a valid slot: "1.5" into 1, "0x1" or
    // "one" into 0. Only the exact text may count.
    const char* values[] = { nullptr, "2", "-1", "one", "", "0x1", "1.5" };

    for (auto* value : values)
    {
        auto p = makeWorkedOnProcessor();
        const Snapshot before (*p);
        restore (*p, withActivePreset (good, value));

        SCOPED_TRACE (value == nullptr ? "<missing>" : value);
        // Without a usable slot number there is no telling where the names belong, so the live
        // values load and the rest stays.
        EXPECT_TRUE (Snapshot (*p).sameSlotsAndNames (before));
        EXPECT_EQ (raw (*p, "thresholdParam"), -41.0f);
        EXPECT_EQ (raw (*p, "ratioParam"), 8.0f);
        EXPECT_EQ (p->apvts.state.getNumChildren(), numParameters); // the wrapper never reaches the tree
    }
}

TEST (StateBlock, HostileValuesLoadAsSafeValues)
{
    struct Case
    {
        const char* id;
        const char* stored; // nullptr: no value attribute
        float expected;
    };
    // A number outside the range is clamped, while text that is not a finite number gives the
    // default. The values that overflow a 32-bit exponent need care: 4294967297 is 2^32 + 1 and
    // wraps to 1, so "1e4294967297" would read as 10, a legal ratio that looks right.
    const Case cases[] = {
        { "thresholdParam", "nan", 0.0f },        // default
        { "ratioParam", "inf", 2.0f },            // default
        { "kneeParam", "1e999", 14.0f },          // overflows: default
        { "releaseParam", "fast", 350.0f },       // not a number: default
        { "attackParam", "-5", 0.0f },            // clamped to the range
        { "sc_lp_freqParam", "99999", 22050.0f }, // clamped
        { "qualityParam", "2.6", 3.0f },          // on the step grid
        { "warmParam", "0.7", 1.0f },             // a switch is 0 or 1
        { "soloParam", "0.2", 0.0f },
        { "mixParam", nullptr, 1.0f },            // default
        { "gainParam", " 3.5 ", 3.5f },
        // Exponents that overflow inside JUCE's number reader (10 and -10 there).
        { "ratioCh2Param", "1e4294967297", 2.0f },
        { "thresholdCh2Param", "-1e4294967297", 0.0f },
        { "kneeCh2Param", "1e-4294967297", 14.0f },
    };

    juce::String text ("<hv_solvar ActivePreset=\"0\" PresetName=\"Hostile\">");
    for (auto& c : cases)
        text << "<PARAM id=\"" << c.id << "\"" << (c.stored ? juce::String (" value=\"") + c.stored + "\"" : juce::String()) << "/>";
    text << "<PARAM id=\"gainParam\" value=\"-7\"/>"   // a duplicate: the first one counts
         << "<PARAM id=\"noSuchParam\" value=\"1\"/>"
         << "<Unknown><PARAM id=\"kneeParam\" value=\"3\"/></Unknown>"
         << "<PresetB><hv_solvar PresetName=\"B\"><PARAM id=\"thresholdParam\" value=\"-inf\"/></hv_solvar></PresetB>"
         << "</hv_solvar>";

    // Starts from edited values, so a parameter the block does not mention has to be reset to
    // reach its default.
    auto p = makeWorkedOnProcessor();
    restore (*p, makeBlock (text));

    // gainParam appears twice in the text and must be 3.5, not -7. kneeParam must be 14: its own
    // entry overflows, and the 3 inside the unknown element does not count.
    for (auto& c : cases)
        EXPECT_EQ (raw (*p, c.id), c.expected) << c.id;

    // Every parameter is finite and in range, the rest at their defaults.
    for (auto& spec : parameterTable)
    {
        const auto value = ((*p).*spec.rawValue)->load();
        EXPECT_TRUE (std::isfinite (value)) << spec.id;
        EXPECT_GE (value, spec.start) << spec.id;
        EXPECT_LE (value, spec.end) << spec.id;
    }
    // Not in the block at all, so its default replaces the value at position 0.4.
    EXPECT_EQ (raw (*p, "det_freq1Param"), 150.0f);

    EXPECT_EQ (p->apvts.state.getNumChildren(), numParameters);
    EXPECT_EQ (p->presetNameA, "Hostile");
    EXPECT_EQ (p->presetNameB, "B");
    ASSERT_TRUE (p->presetB.isValid());
    // The block gave slot B a single parameter; the stored tree is completed to the full set, so a
    // later switch finds every value.
    EXPECT_EQ (p->presetB.getNumChildren(), numParameters);
    EXPECT_EQ ((float) p->presetB.getChildWithProperty ("id", "thresholdParam").getProperty ("value"), 0.0f);
}

TEST (StateBlock, NamesFromTheBlockAreCappedAndClean)
{
    SolvarAudioProcessor donor;
    auto xml = blockXml (save (donor));
    const auto longName = juce::String::repeatedString ("n", 1 << 20);
    xml->setAttribute ("PresetName", longName);
    // Line breaks and tabs are dropped rather than replaced, which leaves "GLUE".
    xml->setAttribute ("StylePresetName", "GL\nUE\t");
    auto* inner = xml->getChildByName ("PresetB")->getFirstChildElement();
    inner->setAttribute ("PresetName", "*" + longName);
    inner->setAttribute ("StylePresetName", longName);

    SolvarAudioProcessor p;
    restore (p, blockFromXml (*xml));
    // Lengths first: a failure message of a megabyte helps nobody.
    ASSERT_EQ (p.presetNameA.length(), 128);
    EXPECT_TRUE (p.presetNameA == longName.substring (0, 128));
    EXPECT_EQ (p.styleNameA, "GLUE");
    // The modified mark is not part of the capped name.
    ASSERT_EQ (p.presetNameB.length(), 129);
    EXPECT_TRUE (p.presetNameB == "*" + longName.substring (0, 128));
    ASSERT_EQ (p.styleNameB.length(), 128);
    EXPECT_TRUE (p.styleNameB == longName.substring (0, 128));
}

TEST (StateBlock, AMarkedNameAtTheCapReopensWhole)
{
    // 127 letters and a "z" make exactly 128. Counting the star towards the cap would cut off the
    // "z".
    const auto nameAtCap = juce::String::repeatedString ("n", 127) + "z";
    SolvarAudioProcessor donor;
    donor.presetNameA = "*" + nameAtCap;

    SolvarAudioProcessor p;
    restore (p, save (donor));
    EXPECT_TRUE (p.presetNameA == "*" + nameAtCap);
}

// The processor had names and values in both slots before. A block without a wrapper must clear
// slot B and not leave the earlier contents beside the new slot A.
TEST (StateBlock, MissingWrapperLeavesTheOtherSlotEmpty)
{
    SolvarAudioProcessor donor;
    auto xml = blockXml (save (donor));
    xml->deleteAllChildElementsWithTagName ("PresetB");

    auto p = makeWorkedOnProcessor();
    restore (*p, blockFromXml (*xml));
    EXPECT_EQ (p->activePreset.load(), 0);
    EXPECT_EQ (p->presetNameA, "Default");
    EXPECT_FALSE (p->presetB.isValid());
    EXPECT_EQ (p->presetNameB, "");
    EXPECT_EQ (p->styleNameB, "");
}

// The request is still open when the host saves. The save has to perform the switch first, or the
// block would name B as active while the edited values of A had no place of their own.
TEST (StateBlock, SaveCompletesAPendingSwitch)
{
    SolvarAudioProcessor p;
    setParameterValue (p.apvts, "thresholdParam", -20.0f);
    p.presetNameB = "Second";
    requestSwitch (p, 1); // the host saves before the next block

    const auto block = save (p);
    EXPECT_FALSE (p.abSwitchRequested.load());

    auto xml = blockXml (block);
    EXPECT_EQ (xml->getStringAttribute ("ActivePreset"), "1");
    EXPECT_EQ (xml->getStringAttribute ("PresetName"), "Second");
    auto* wrapper = xml->getChildByName ("PresetA");
    ASSERT_NE (wrapper, nullptr);
    auto* inner = wrapper->getFirstChildElement();
    // The edit above marked slot A, and the star goes with it into the wrapper.
    EXPECT_EQ (inner->getStringAttribute ("PresetName"), "*Default");
    EXPECT_EQ (paramValues (*inner)["thresholdParam"].getFloatValue(), -20.0f);

    SolvarAudioProcessor restored;
    restore (restored, block);
    EXPECT_EQ (restored.activePreset.load(), 1);
    EXPECT_TRUE (restored.presetA.isValid());
}

TEST (StateBlock, RestoreCancelsASwitchRequestedBefore)
{
    auto source = makeWorkedOnProcessor();
    // Asks for the switch back to A, so the saved block has A active and a filled B.
    source->activePreset = 0;
    source->abSwitchRequested = true;
    runOneBlock (*source); // back to A; B holds the 0.4 values
    const auto block = save (*source);
    const auto savedSlotB = treeText (source->presetB);

    SolvarAudioProcessor p;
    // Left open on purpose. If the restore did not clear it, the next block would switch to B and
    // move the freshly loaded slots about.
    requestSwitch (p, 1);
    restore (p, block);
    EXPECT_FALSE (p.abSwitchRequested.load());

    runOneBlock (p);
    EXPECT_EQ (p.activePreset.load(), 0);
    EXPECT_EQ (treeText (p.presetB), savedSlotB);
}

TEST (StateBlock, SwitchToAnUnfilledSlotKeepsTheValues)
{
    SolvarAudioProcessor p;
    setParameterValue (p.apvts, "kneeParam", 6.0f);
    requestSwitch (p, 1);
    runOneBlock (p); // a linked change is copied to its twin first
    runOneBlock (p);

    // Slot B was empty, so the switch had nothing to load: the sound stays as it was, and slot A
    // receives a copy.
    EXPECT_EQ (raw (p, "kneeParam"), 6.0f);
    ASSERT_TRUE (p.presetA.isValid());
    EXPECT_EQ ((float) p.presetA.getChildWithProperty ("id", "kneeParam").getProperty ("value"), 6.0f);
    EXPECT_TRUE (p.isTimerRunning());
    // A switch opens a window of half a second, shorter than the full second after a restore.
    EXPECT_EQ (p.getTimerInterval(), 500);

    p.timerCallback();
    setParameterValue (p.apvts, "kneeParam", 20.0f);
    requestSwitch (p, 0);
    runOneBlock (p);
    runOneBlock (p);
    EXPECT_EQ (raw (p, "kneeParam"), 6.0f);
    EXPECT_TRUE (p.stateJustLoaded.load());

    // The stored snapshot is a copy: edits of the live tree do not reach it.
    p.timerCallback();
    setParameterValue (p.apvts, "kneeParam", 30.0f);
    // Writes the parameter values through into the live tree. Before that, a snapshot sharing the
    // tree might still show the old number.
    p.apvts.copyState();
    EXPECT_EQ ((float) p.presetA.getChildWithProperty ("id", "kneeParam").getProperty ("value"), 6.0f);
}

TEST (StateBlock, RestoreOpensTheLoadWindowAndDoesNotMarkThePreset)
{
    SolvarAudioProcessor donor;
    setParameterValue (donor.apvts, "attackParam", 3.0f);
    donor.presetNameA = "Clean";
    const auto block = save (donor);

    SolvarAudioProcessor p;
    restore (p, block);
    EXPECT_TRUE (p.stateJustLoaded.load());
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (p.getTimerInterval(), 1000);

    // Gives a delayed star the chance to appear. 60 ms is well inside the window of 1000 ms, so
    // the changes made by the restore itself must not count as edits.
    testing_support::pumpMessages (60);
    EXPECT_EQ (p.presetNameA, "Clean");
    EXPECT_EQ (raw (p, "attackParam"), 3.0f);
}

TEST (StateBlock, StaleWrapperBroughtIntoTheTreeIsNotSaved)
{
    SolvarAudioProcessor p;
    juce::ValueTree stale ("PresetB");
    juce::ValueTree staleInner ("hv_solvar");
    staleInner.setProperty ("PresetName", "Stale", nullptr);
    stale.appendChild (staleInner, nullptr);
    p.apvts.state.appendChild (stale, nullptr); // as a preset file with a wrapper would

    auto xml = blockXml (save (p));
    int wrappers = 0;
    for (auto* child : xml->getChildIterator())
        wrappers += child->getTagName() == "PresetB" ? 1 : 0;

    // The stale wrapper has to be left out, not joined by a second one, as a reader might then
    // pick the wrong one.
    EXPECT_EQ (wrappers, 1);
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_EQ (last->getTagName(), "PresetB");
    EXPECT_EQ (last->getFirstChildElement()->getStringAttribute ("PresetName"), "");
    // Slot B was never filled and is written from the live values, so the stale wrapper could also
    // slip in one level deeper.
    EXPECT_EQ (last->getFirstChildElement()->getChildByName ("PresetB"), nullptr);
}
