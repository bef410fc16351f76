/*
 * Moves parameter values between preset files, the processor's parameter tree and the names of the
 * active A/B slot. Values travel as plain vectors in parameterTable order, so one index means the
 * same parameter in knownParameters, currentValues and a parsed preset. Loads and region imports
 * overlay the file's values on the current ones, then swap the whole state in through
 * replaceStateAfterLoad. Drops choose between those two by where the file lands. Saving runs the
 * other way: it checks the name, settles linked copies, builds the XML and replaces the target
 * through a temporary file.
 */
#include "PresetFiles.h"

namespace preset_file
{
const std::vector<KnownParameter>& knownParameters()
{
    // Built on the first call and never changed, so the returned reference stays valid and its
    // order is fixed.
    static const std::vector<KnownParameter> known = []
    {
        std::vector<KnownParameter> list;

        for (auto& spec : parameterTable)
            list.push_back ({ spec.id, spec.start, spec.end });

        return list;
    }();

    return known;
}

juce::File folderFromSetting (const juce::String& path)
{
    // juce::File expects an absolute path, so an empty or relative setting is caught here and
    // becomes an empty File, which callers test for.
    if (! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

SlotName& activePresetName (SolvarAudioProcessor& p)
{
    // Zero selects slot A, any other value slot B. The slot is read on each call, so a reference
    // kept across an A/B switch would still point at the old slot.
    return p.activePreset.load() != 0 ? p.presetNameB : p.presetNameA;
}

SlotName& activeStyleName (SolvarAudioProcessor& p)
{
    return p.activePreset.load() != 0 ? p.styleNameB : p.styleNameA;
}

void rememberPresetFolder (PluginSettings& settings, const juce::File& file)
{
    settings.latestPresetDir = file.getParentDirectory().getFullPathName();
    settings.writeSetting ("latestPresetDir", settings.latestPresetDir);
}

//==============================================================================
std::vector<float> currentValues (juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<float> values;

    for (auto& spec : parameterTable)
    {
        // The pointer is used without a check, so each id in parameterTable must exist in the
        // tree.
        auto* parameter = apvts.getParameter (spec.id);
        // getValue is normalised; a linear range from -60 to 0 at 0.5 is stored here as -30.
        values.push_back (parameter->convertFrom0to1 (parameter->getValue()));
    }

    return values;
}

juce::ValueTree buildState (const juce::Identifier& type, const std::vector<float>& values)
{
    juce::ValueTree state (type);
    const auto& known = knownParameters();

    // Stops at the shorter of the two lists, so a short vector yields a tree without the last
    // parameters.
    for (size_t i = 0; i < known.size() && i < values.size(); ++i)
    {
        // PARAM, id and value are the names AudioProcessorValueTreeState uses in its own tree;
        // with others, replaceState could not match the children to parameters. The value is the
        // real one, not the normalised one.
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", known[i].id, nullptr);
        child.setProperty ("value", values[i], nullptr);
        state.appendChild (child, nullptr);
    }

    return state;
}

namespace
{
void switchOff (juce::AudioProcessorValueTreeState& apvts, const char* id)
{
    auto* parameter = apvts.getParameter (id);
    // The gesture pair tells the host that this is one complete edit, as if the user had clicked
    // the switch.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (0.0f);
    parameter->endChangeGesture();
}

void replaceStateAfterLoad (SolvarAudioProcessor& p, const std::vector<float>& values)
{
    // Raised before the state is replaced, so that anything reacting to the replacement already
    // sees the flag.
    p.stateJustLoaded.store (true);
    p.apvts.replaceState (buildState (p.apvts.state.getType(), values));
    p.startTimer (500);
}

int indexOfParameter (const juce::String& id)
{
    const auto& known = knownParameters();

    for (size_t i = 0; i < known.size(); ++i)
        if (known[i].id == id)
            return (int) i;

    // Callers that cast this to size_t get a huge index, which a bounds check then rejects.
    return -1;
}
} // namespace

LoadResult applyWholePreset (SolvarAudioProcessor& p, const ParsedPreset& preset)
{
    // Switched off before the values are read, so a preset that says nothing about the links
    // leaves them off. applyRegion reads first and so keeps them.
    switchOff (p.apvts, "rmsPeakLinkParam");
    switchOff (p.apvts, "paramLinkParam");

    auto values = currentValues (p.apvts);

    // A parameter without a usable value in the file keeps its current one: with -20 set now, an
    // empty entry leaves -20 and an entry of -12 replaces it.
    for (size_t i = 0; i < values.size() && i < preset.values.size(); ++i)
        if (preset.values[i].has_value())
            values[i] = *preset.values[i];

    replaceStateAfterLoad (p, values);

    LoadResult result;
    result.loaded = true;
    result.presetName = preset.presetName;
    result.styleName = preset.styleName.isEmpty() ? juce::String ("CUSTOM") : preset.styleName;

    activePresetName (p) = result.presetName;
    activeStyleName (p) = result.styleName;
    return result;
}

LoadResult loadPresetFile (SolvarAudioProcessor& p, const juce::File& file, bool rememberDirectory)
{
    LoadResult result;

    // The preset must be parsed against knownParameters, because applyWholePreset matches values
    // by index. On failure the result keeps loaded as false.
    if (const auto preset = parsePresetFile (file, knownParameters()))
        result = applyWholePreset (p, *preset);

    if (rememberDirectory && file != juce::File())
        rememberPresetFolder (p.settings, file);

    return result;
}

//==============================================================================
int findDropRegion (int x, int y) noexcept
{
    // The tests below overlap and the first match wins, so their order matters. The point (100,
    // 20) also fits region 1 but returns 0 because the top strip is tested first, while (800, 20)
    // lies right of that strip and returns 1.
    const bool middleColumn = 491 <= x && x <= 595;

    if ((x < 713 && y < 40) || (middleColumn && y < 375))
        return 0;
    if ((x < 490 && y < 442) || (x > 596 && y < 442))
        return 1;
    // The middle column gets here only from y 375 down to 441, as region 0 has taken everything
    // above: (540, 400) returns 2.
    if ((middleColumn && y < 442) || (x > 926 && y > 442))
        return 2;
    if (x < 432 && y > 442)
        return 3;
    // The limits are strict, so a point at y 442 matches nothing and returns -1.
    if (433 <= x && x <= 925 && y > 442)
        return 4;

    return -1;
}

const juce::StringArray& regionParameterIds (int region)
{
    // Static like the others, since the function returns a reference. Region 0 and unknown regions
    // get this empty list, which applyRegion takes as its sign to refuse.
    static const juce::StringArray none;
    static const juce::StringArray channelControls {
        "msModeParam", "paramLinkParam", "sc_hp_freqParam", "sc_hp_freqCh2Param", "sc_peak_choiceParam",
        "sc_peak_choiceCh2Param", "nonlinParam", "nonlinCh2Param", "grLimitParam", "grLimitCh2Param",
        "thresholdParam", "thresholdCh2Param", "ratioParam", "ratioCh2Param", "kneeParam", "kneeCh2Param",
        "gainParam", "gainCh2Param", "attackParam", "attackCh2Param", "releaseParam", "releaseCh2Param",
        "relCurveParam", "relCurveCh2Param", "mixParam", "mixCh2Param", "warmParam", "warmCh2Param",
        "channelLinkAmountParam", "sc_eq_typeParam", "sc_eq_typeCh2Param", "sc_lp_freqParam", "sc_lp_freqCh2Param"
    };
    // The regions are not disjoint: channelLinkAmountParam is in channelControls too, so either
    // import can set it.
    static const juce::StringArray channelLink {
        "channelLinkAmountParam", "channelLinkBiasParam", "channelLinkFilterParam", "channelLinkLimitParam"
    };
    static const juce::StringArray detector {
        "det_freq1Param", "det_freq2Param", "det_avg_lowParam", "det_avg_midParam", "det_avg_highParam",
        "det_peak_lowParam", "det_peak_midParam", "det_peak_highParam", "det_weight_lowParam",
        "det_weight_midParam", "det_weight_highParam", "freqDepRatioLowParam", "freqDepRatioMidParam",
        "freqDepRatioHighParam", "rmsPeakLinkParam", "xRatioAltSpeedParam"
    };
    static const juce::StringArray envelopeModifiers {
        "useAttModParam", "useRelModParam", "xAttLoudParam", "xAttQuietParam", "xAttQuietRangeParam",
        "xRelLoudParam", "xRelQuietParam", "xRelQuietRangeParam", "xMemAttParam", "xMemRelParam",
        "xMemAltSpeedParam", "xTransAttParam", "xTransRelParam", "sc_env_smooth_freqParam", "envMixParam",
        "env2AttAddParam", "env2RelAddParam"
    };

    switch (region)
    {
        case 1: return channelControls;
        case 2: return channelLink;
        case 3: return detector;
        case 4: return envelopeModifiers;
        default: return none;
    }
}

bool hasPresetExtension (const juce::String& path)
{
    // Tested first because the text may come straight from a drop and juce::File expects an
    // absolute path.
    if (! juce::File::isAbsolutePath (path))
        return false;

    return juce::File (path).getFileExtension().equalsIgnoreCase (fileExtension);
}

bool applyRegion (SolvarAudioProcessor& p, const ParsedPreset& preset, int region)
{
    const auto& ids = regionParameterIds (region);

    if (ids.isEmpty())
        return false;

    // Taken before the link switches go off, so they come back unless the
    // region itself carries them.
    auto values = currentValues (p.apvts);

    for (auto& id : ids)
    {
        // An unknown id gives -1, which becomes the largest size_t and fails the bounds check
        // below.
        const auto index = (size_t) indexOfParameter (id);

        if (index < preset.mentioned.size() && preset.mentioned[index])
        {
            // A parameter that is mentioned but has no value keeps its current setting and does
            // not fall into the older-file case below.
            if (preset.values[index].has_value())
                values[index] = *preset.values[index];
        }
        else if (id == "sc_eq_typeParam")
        {
            // Files from before the sidechain filter types: emphasis on both.
            values[(size_t) indexOfParameter ("sc_eq_typeParam")] = 0.0f;
            // The Ch2 id comes later in channelControls, so if the file does mention it with a
            // value, that value still replaces this 0.
            values[(size_t) indexOfParameter ("sc_eq_typeCh2Param")] = 0.0f;
        }
    }

    switchOff (p.apvts, "rmsPeakLinkParam");
    switchOff (p.apvts, "paramLinkParam");
    replaceStateAfterLoad (p, values);
    return true;
}

DropResult filesDropped (SolvarAudioProcessor& p, const juce::StringArray& files, int x, int y)
{
    DropResult result;
    const auto region = findDropRegion (x, y);

    // Only the first file counts, however many are dropped. Returning here leaves the outcome at
    // ignored, and the file is not read.
    if (region < 0 || files.isEmpty() || ! hasPresetExtension (files[0]))
        return result;

    result.file = juce::File (files[0]);
    const auto preset = parsePresetFile (result.file, knownParameters());

    if (! preset.has_value())
    {
        result.outcome = DropOutcome::refused;
        return result;
    }

    if (region == 0)
    {
        result.load = applyWholePreset (p, *preset);
        result.outcome = DropOutcome::presetLoaded;
        return result;
    }

    // The region is 1 to 4 here, each with a non-empty list, so the returned bool needs no check.
    // result.load stays at its defaults because names do not change.
    applyRegion (p, *preset, region);
    result.outcome = DropOutcome::regionImported;
    return result;
}

//==============================================================================
juce::String suggestedPresetName (const juce::String& labelText)
{
    // Cuts a single star, the modified mark: "*Lead" becomes "Lead".
    auto name = labelText.startsWith ("*") ? labelText.substring (1) : labelText;

    // Leading dots would hide the file or climb out of the folder.
    name = juce::File::createLegalFileName (cleanName (name)).trim().trimCharactersAtStart (".").trim();
    return name;
}

juce::File suggestedSaveFile (const PluginSettings& settings, const juce::String& labelText)
{
    auto folder = folderFromSetting (settings.userPresetDir);

    // An unset or relative user folder falls back to the home folder.
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto name = suggestedPresetName (labelText);
    // With no usable name the dialog starts in the folder itself.
    return name.isEmpty() ? folder : folder.getChildFile (name);
}

// Applying this twice changes nothing more: "Lead" becomes "Lead.solvar", which then comes back as
// it is. saveChecked and savePreset both call it on the chosen file and so agree on the target.
juce::File withPresetExtension (const juce::File& file)
{
    if (hasPresetExtension (file.getFullPathName()))
        return file;

    // Appended, not swapped: the part after a dot in "Vocal 1.5" is the
    // user's name, not an extension.
    return file.getSiblingFile (file.getFileName() + fileExtension);
}

std::unique_ptr<juce::XmlElement> createPresetXml (const juce::ValueTree& state,
                                                   const juce::String& presetName,
                                                   const juce::String& styleName)
{
    auto xml = state.createXml();

    if (xml == nullptr)
        return nullptr;

    xml->setAttribute ("Version", versionString);
    xml->setAttribute ("PresetName", presetName);
    xml->setAttribute ("StylePresetName", styleName);
    return xml;
}

namespace
{
// Through a temporary file, as XmlElement::writeTo does, so a failed write
// leaves any earlier file of that name intact; but the stream's own error is
// kept, to tell the user why.
juce::Result writeXml (const juce::XmlElement& xml, const juce::File& file)
{
    // Deletes its file when it goes out of scope, so the early returns below leave no partial copy
    // behind.
    juce::TemporaryFile temporary (file);

    {
        // The inner block closes the stream before the replacement, since some systems refuse to
        // move a file that is still open.
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return out.getStatus();

        xml.writeTo (out);
        // Output is buffered, so a full disk may show up only once the data is flushed; the status
        // is therefore read afterwards.
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("The file could not be replaced");

    return juce::Result::ok();
}
} // namespace

SaveResult savePreset (SolvarAudioProcessor& p, const juce::File& chosen)
{
    SaveResult result;

    // Leaves the error empty, which saveChecked takes as no reason for an alert.
    if (chosen == juce::File())
        return result;

    // Choosing "Vocal 1.5" gives the file "Vocal 1.5.solvar"; dropping the seven characters of the
    // extension brings back "Vocal 1.5" for cleanName.
    result.file = withPresetExtension (chosen);
    // The name is all before the extension: JUCE's own split reads ".solvar"
    // alone as a name without extension.
    result.presetName = cleanName (result.file.getFileName().dropLastCharacters (juce::String (fileExtension).length()));

    // The chosen name is tested as well as the final one: picking an existing folder "Vocals"
    // would otherwise write "Vocals.solvar" beside it.
    if (chosen.isDirectory() || result.file.isDirectory())
    {
        result.error = "A folder of that name is in the way";
        return result;
    }

    // ".solvar" alone would be a hidden file that no list shows by a name.
    if (result.presetName.trim().isEmpty())
    {
        result.error = "The preset needs a name";
        return result;
    }

    {
        // The file gets what plays: a linked edit's copy included.
        const juce::ScopedLock lock (p.getCallbackLock());
        // The lock covers only this call. Audio processing waits while it is held, so building the
        // XML and writing to disk stay outside.
        p.completeLinkCopies();
    }

    // Copied after the link copies are complete, so they are in the file. The slot's style name is
    // saved unchanged.
    const auto xml = createPresetXml (p.apvts.copyState(), result.presetName, activeStyleName (p));

    if (xml == nullptr)
    {
        result.error = "The preset could not be written as XML";
        return result;
    }

    if (const auto written = writeXml (*xml, result.file); written.failed())
    {
        result.error = written.getErrorMessage();
        return result;
    }

    result.saved = true;
    activePresetName (p) = result.presetName;

    const auto userFolder = folderFromSetting (p.settings.userPresetDir);

    // isAChildOf accepts subfolders at any depth, so saving anywhere below the user folder leaves
    // the load dialog's start alone. Without a user folder, each successful save moves it.
    if (userFolder == juce::File() || ! result.file.isAChildOf (userFolder))
        rememberPresetFolder (p.settings, result.file);

    return result;
}

juce::String failedSaveMessage (const SaveResult& result)
{
    // A name of hundreds of characters would fill the whole box.
    constexpr int longestShownName = 40;
    auto name = result.presetName;

    // A name of 60 characters is shown as its first 40 and an ellipsis; trimEnd avoids a space
    // before the ellipsis.
    if (name.length() > longestShownName)
        name = name.substring (0, longestShownName).trimEnd() + juce::String::fromUTF8 ("\xe2\x80\xa6");

    // The full stop is added here, so the error texts set in savePreset end without one.
    return "The preset \"" + name + "\" was not saved.\n\n" + result.error + ".";
}
} // namespace preset_file
