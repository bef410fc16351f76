#include "PluginProcessor.h"
#include "XmlGuard.h"

#include <cstring>

// Host state block and A/B slots.
//
// The block is the parameter tree's XML with the active slot's names on the
// root and the inactive slot wrapped in a "PresetA"/"PresetB" child, in JUCE's
// binary XML form. Restoring never trusts the block's structure: every tree
// that reaches apvts or a slot is rebuilt from the 79 known IDs, each value
// finite and on its parameter's grid.

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

constexpr const char* stateVersion = SOLVAR_VERSION_STRING;

bool isSlotWrapper (const juce::XmlElement& element)
{
    return element.getTagName().equalsIgnoreCase ("PresetA") || element.getTagName().equalsIgnoreCase ("PresetB");
}

void removeSlotWrappers (juce::XmlElement& tree)
{
    for (auto* child = tree.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (isSlotWrapper (*child))
            tree.removeChildElement (child, true);

        child = next;
    }
}

// A real block is about 10 KB; parsing a huge one costs seconds and
// hundreds of megabytes on the host's thread.
constexpr int maxStateBlockBytes = 4 << 20;

float defaultValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

// A stored value made safe: anything that is not a finite number becomes the
// default; numbers are clamped and put on the parameter's grid. Values that
// came from this plug-in pass through unchanged, so a restored state saves
// back byte for byte.
float restoredValue (const juce::RangedAudioParameter& parameter, const juce::XmlElement& element)
{
    const auto value = xmlguard::readNumber (element.getStringAttribute (valueProperty));

    if (! value.has_value())
        return defaultValueOf (parameter);

    const auto& range = parameter.getNormalisableRange();
    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, *value);
    return range.snapToLegalValue (clamped);
}

juce::ValueTree makeParameterChild (const juce::String& id, float value)
{
    juce::ValueTree child (paramType);
    child.setProperty (idProperty, id, nullptr);
    child.setProperty (valueProperty, value, nullptr);
    return child;
}

// The parameter tree described by one element of a block: known IDs in the
// element's own order (first occurrence wins), then every ID it lacks with its
// default. Unknown elements and attributes are dropped.
juce::ValueTree buildParameterTree (const juce::AudioProcessorValueTreeState& apvts, const juce::XmlElement& source)
{
    juce::ValueTree tree (apvts.state.getType());
    juce::StringArray restoredIds;

    for (auto* element : source.getChildIterator())
    {
        if (element->getTagName() != paramType.toString())
            continue;

        const auto id = element->getStringAttribute (idProperty);
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr || restoredIds.contains (id))
            continue;

        restoredIds.add (id);
        tree.appendChild (makeParameterChild (id, restoredValue (*parameter, *element)), nullptr);
    }

    for (auto& spec : parameterTable)
        if (! restoredIds.contains (spec.id))
            if (auto* parameter = apvts.getParameter (spec.id))
                tree.appendChild (makeParameterChild (spec.id, defaultValueOf (*parameter)), nullptr);

    return tree;
}

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// The framework's block form, read with the checks its reader lacks: JUCE's
// XML parser walks past the end of text that is not valid UTF-8, and hangs or
// overreads on some markup, so such a block is refused before it is parsed.
std::unique_ptr<juce::XmlElement> readBlockXml (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize || sizeInBytes > maxStateBlockBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (std::memcmp (bytes, "VC2!", 4) != 0)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto textBytes = juce::jmin (sizeInBytes - headerSize, length);

    if (! juce::CharPointer_UTF8::isValidString (bytes + headerSize, textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + headerSize, textBytes);

    if (xmlguard::isRefusedMarkup (text))
        return {};

    return juce::parseXML (text);
}

// "0" or "1"; anything else (missing, "2", "-1", "one") gives -1.
int parseActivePreset (const juce::XmlElement& root)
{
    if (! root.hasAttribute ("ActivePreset"))
        return -1;

    const auto text = root.getStringAttribute ("ActivePreset").trim();

    if (text == "0")
        return 0;
    if (text == "1")
        return 1;

    return -1;
}
} // namespace

//==============================================================================
void SolvarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree current, inactiveSlot;
    int active = 0;
    juce::String activeName, activeStyle, inactiveName, inactiveStyle;

    {
        // The audio thread swaps slots under this lock; taking it here makes a
        // switch the host has not yet processed part of what is saved, and
        // keeps the slot trees from changing while they are read. The link
        // copies the next block would make are made first, so that the block
        // saved is the one that plays.
        const juce::ScopedLock lock (getCallbackLock());

        completeLinkCopies();

        if (abSwitchRequested.load())
            swapABSlots();

        current = apvts.copyState();
        active = activePreset.load();

        // Slot trees are only ever replaced, never edited in place, so these
        // references stay valid after the lock is released.
        inactiveSlot = active == 1 ? presetA : presetB;
        const juce::ScopedLock names (slotNamesLock);
        activeName = active == 1 ? presetNameB : presetNameA;
        activeStyle = active == 1 ? styleNameB : styleNameA;
        inactiveName = active == 1 ? presetNameA : presetNameB;
        inactiveStyle = active == 1 ? styleNameA : styleNameB;
    }

    auto xml = current.createXml();

    if (xml == nullptr)
        return;

    // A preset file may have brought stale wrappers into the tree.
    removeSlotWrappers (*xml);

    xml->setAttribute ("Version", stateVersion);
    xml->setAttribute ("ActivePreset", active);

    if (active == 0 || active == 1)
    {
        xml->setAttribute ("PresetName", activeName);
        xml->setAttribute ("StylePresetName", activeStyle);

        auto wrapper = std::make_unique<juce::XmlElement> (active == 0 ? "PresetB" : "PresetA");
        std::unique_ptr<juce::XmlElement> inner;

        if (inactiveSlot.isValid())
        {
            inner = inactiveSlot.createXml();
            inner->setAttribute ("PresetName", inactiveName);
            inner->setAttribute ("StylePresetName", inactiveStyle);
        }
        else
        {
            inner = current.createXml();
            removeSlotWrappers (*inner);

            inner->setAttribute ("PresetName", juce::String());
            inner->setAttribute ("StylePresetName", juce::String());
        }

        wrapper->addChildElement (inner.release());
        xml->addChildElement (wrapper.release());
    }

    copyXmlToBinary (*xml, destData);
}

void SolvarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readBlockXml (data, sizeInBytes);

    // Damaged data, or data of another plug-in: keep everything as it is.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    const auto restoredSlot = parseActivePreset (*xml);
    const auto activeTree = buildParameterTree (apvts, *xml);

    juce::ValueTree inactiveTree;
    juce::String activeName, activeStyle, inactiveName, inactiveStyle;

    if (restoredSlot >= 0)
    {
        activeName = xmlguard::cleanName (xml->getStringAttribute ("PresetName"));
        activeStyle = xmlguard::cleanName (xml->getStringAttribute ("StylePresetName"));

        if (activeStyle.isEmpty())
            activeStyle = "CUSTOM";

        // A wrapper without a usable tree leaves the other slot empty: this
        // block's project had nothing there, so nothing of the old one stays.
        if (auto* wrapper = findChildIgnoringCase (*xml, restoredSlot == 0 ? "PresetB" : "PresetA"))
        {
            if (auto* inner = wrapper->getFirstChildElement();
                inner != nullptr && inner->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
            {
                inactiveTree = buildParameterTree (apvts, *inner);
                inactiveName = xmlguard::cleanName (inner->getStringAttribute ("PresetName"));
                inactiveStyle = xmlguard::cleanName (inner->getStringAttribute ("StylePresetName"));
            }
        }
    }

    // A "*" still waiting for the old name must not land on the restored one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingPresetMarker();

    stateJustLoaded.store (true);

    {
        const juce::ScopedLock lock (getCallbackLock());

        if (restoredSlot >= 0)
        {
            // The block says which slot is active; a switch asked for before
            // the restore would otherwise overwrite the restored slot.
            abSwitchRequested.store (false);
            activePreset.store (restoredSlot);

            const juce::ScopedLock names (slotNamesLock);
            auto& activeSlotName = restoredSlot == 0 ? presetNameA : presetNameB;
            auto& activeSlotStyle = restoredSlot == 0 ? styleNameA : styleNameB;
            auto& inactiveSlotName = restoredSlot == 0 ? presetNameB : presetNameA;
            auto& inactiveSlotStyle = restoredSlot == 0 ? styleNameB : styleNameA;

            activeSlotName = activeName;
            activeSlotStyle = activeStyle;
            inactiveSlotName = inactiveName;
            inactiveSlotStyle = inactiveStyle;
            (restoredSlot == 0 ? presetB : presetA) = inactiveTree;
        }

        rmsPeakLinkSwitch->setValueNotifyingHost (0.0f);
        paramLinkSwitch->setValueNotifyingHost (0.0f);
        apvts.replaceState (activeTree);
    }

    startTimer (1000);
}

void SolvarAudioProcessor::swapABSlots()
{
    // The slot being left keeps its linked pairs as the next block would play them.
    completeLinkCopies();

    auto current = apvts.copyState();
    const auto bBecomesActive = activePreset.load() == 1;

    auto& leavingSlot = bBecomesActive ? presetA : presetB;
    auto& arrivingSlot = bBecomesActive ? presetB : presetA;

    leavingSlot = current;

    if (arrivingSlot.isValid())
    {
        const auto& parameters = getParameters();
        std::array<float, numParameters> before {};

        for (int i = 0; i < parameters.size() && i < numParameters; ++i)
            before[(size_t) i] = parameters[i]->getValue();

        stateJustLoaded.store (true);
        rmsPeakLinkSwitch->setValueNotifyingHost (0.0f);
        paramLinkSwitch->setValueNotifyingHost (0.0f);

        // A copy, so that later edits never reach the stored snapshot.
        apvts.replaceState (arrivingSlot.createCopy());

        // Usually made on the audio thread: the host hears of the new slot's
        // values from the message thread.
        for (int i = 0; i < parameters.size() && i < numParameters; ++i)
            if (parameters[i]->getValue() != before[(size_t) i])
                markForHostReport (i);
    }

    abSwitchRequested.store (false);
    startTimer (500);
}

void SolvarAudioProcessor::completeStalledSwitch()
{
    const auto blocks = blocksProcessed.load (std::memory_order_relaxed);
    const auto stalled = blocks == blocksAtLastTick;
    blocksAtLastTick = blocks;

    if (! stalled || ! abSwitchRequested.load (std::memory_order_acquire))
        return;

    const juce::ScopedLock lock (getCallbackLock());

    if (abSwitchRequested.load (std::memory_order_acquire))
        swapABSlots();
}

void SolvarAudioProcessor::settleLoadedValues()
{
    if (! loadedValuesPending.load())
        return;

    // The engine pass, run here with no copies, as the next block's would.
    const juce::ScopedLock lock (getCallbackLock());

    if (enginePrepared && loadedValuesPending.load())
        syncBlockParameters (false);
}
