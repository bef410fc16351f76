/*
 * Connects the compressor to the host: it sets up the parameters, runs the audio blocks and
 * reports back. Audio passes from processBlock through runBlock, which cuts it into pieces and
 * decides per piece between bypass and engine. Work that belongs on the message thread is not done
 * where it arises; it is marked in atomics, and a timer started in the constructor picks it up.
 */
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "engine/QualityModes.h"

#include <algorithm>

SolvarAudioProcessor::SolvarAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "hv_solvar", createParameterLayout()),
      oversamplerHigh (std::make_unique<juce::dsp::Oversampling<float>> (2)),
      oversamplerPristine (std::make_unique<juce::dsp::Oversampling<float>> (2))
{
    // Fills the cached pointers named in the table. This must come before the listeners are added,
    // because parameterChanged reads qualityParameter.
    for (auto& spec : parameterTable)
        this->*spec.rawValue = apvts.getRawParameterValue (spec.id);

    // getBypassParameter is asked from the audio thread on every block, so the
    // host rule is decided once here.
    bypassWithheld = hostWithholdsBypass (
        hostType, hostExecutableFileName());

    designAutoGainWeighting (44100.0); // redesigned at the host rate by prepareToPlay

    settings.load();

    // Sorts the IDs by listenOrder, so thresholdParam (0) is registered first wherever it stands
    // in the table. The orders must be distinct and fill 0 to 70, since a gap would leave a null
    // ID for the loop below.
    std::array<const char*, numListenedParameters> listenedIds {};
    for (auto& spec : parameterTable)
        if (spec.listenOrder >= 0)
            listenedIds[(size_t) spec.listenOrder] = spec.id;

    for (auto* id : listenedIds)
        apvts.addParameterListener (id, this);

    watchSampleLoopParameters (true);

    messageThreadPoll.onTick = [this]
    {
        applyPendingPresetMarker();
        completeStalledSwitch();
        settleLoadedValues();
        reportParametersToHost();
    };
    // A tick comes about every 50 ms, which is roughly how long a mark waits.
    messageThreadPoll.startTimerHz (20);
}

SolvarAudioProcessor::~SolvarAudioProcessor()
{
    // Both timers stop before any member is destroyed, because their callbacks use this object.
    stopTimer();
    messageThreadPoll.stopTimer();
    watchSampleLoopParameters (false);
}

//==============================================================================
bool SolvarAudioProcessor::hostWithholdsBypass (const juce::PluginHostType& host,
                                                const juce::String& hostExecutableFileName)
{
    return host.isSamplitude() || host.isSequoia() || hostExecutableFileName.contains ("MusicStudio");
}

juce::String SolvarAudioProcessor::hostExecutableFileName()
{
    // Keeps only the file name, so a folder in the path that contains the same text cannot match.
    return juce::File (juce::PluginHostType().getHostPath()).getFileName();
}

juce::AudioProcessorParameter* SolvarAudioProcessor::getBypassParameter() const
{
    // Null tells the host there is no bypass parameter; bypassParam itself still exists in apvts.
    if (bypassWithheld)
        return nullptr;

    return apvts.getParameter ("bypassParam");
}

bool SolvarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // Input and output must match, so mono to stereo is refused.
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* SolvarAudioProcessor::createEditor()
{
    return new SolvarAudioProcessorEditor (*this, apvts);
}

//==============================================================================
int SolvarAudioProcessor::getLatencyForQuality (float quality) const noexcept
{
    const auto mode = qualityModeIndex (quality);
    return mode == 0 ? 0 : latencyForQuality[(size_t) mode + 1].load();
}

void SolvarAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (parameterID == "qualityParam")
    {
        // The per-mode latencies are computed by prepareToPlay; the bypass
        // delay picks the new figure up on the audio thread.
        const auto latency = getLatencyForQuality (qualityParameter->load());
        setLatencySamples (latency);
        smoothBypass.requestLatency (latency);
    }

    // Changes that arrive while a state is loading are only noted, which keeps a freshly loaded
    // preset from being marked as edited.
    if (stateJustLoaded.load())
    {
        loadedValuesPending.store (true);
        return;
    }

    parameterTouched.store (true, std::memory_order_release);

    // Preset names are message-thread strings: mark them there.
    presetMarkerPending.store (true, std::memory_order_release);

    // On other threads the mark waits for the next tick.
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingPresetMarker();
}

void SolvarAudioProcessor::applyPendingPresetMarker()
{
    // Taking and clearing the mark in one step means a change that comes later sets it again.
    // Several changes before a tick are handled once.
    if (! presetMarkerPending.exchange (false, std::memory_order_acq_rel))
        return;

    const juce::ScopedLock lock (slotNamesLock);
    auto& name = activePreset.load() != 0 ? presetNameB : presetNameA;

    // The check keeps a second edit from adding another star.
    if (! name.startsWith ("*"))
        name = "*" + name.get();
}

void SolvarAudioProcessor::markForHostReport (int parameterIndex) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= numParameters)
        return;

    // One bit per parameter: index 70 is bit 6 of word 1. The atomic OR keeps marks set by other
    // threads at the same moment.
    parametersToReport[(size_t) parameterIndex / 64].fetch_or ((juce::uint64) 1 << (parameterIndex % 64),
                                                              std::memory_order_acq_rel);
}

void SolvarAudioProcessor::reportParametersToHost()
{
    std::array<juce::uint64, std::tuple_size<decltype (parametersToReport)>::value> marked {};
    const auto& parameters = getParameters();

    auto isMarked = [&marked] (int index) { return ((marked[(size_t) index / 64] >> (index % 64)) & 1) != 0; };

    for (size_t word = 0; word < marked.size(); ++word)
        marked[word] = parametersToReport[word].exchange (0, std::memory_order_acq_rel);

    for (int i = 0; i < parameters.size() && i < numParameters; ++i)
    {
        if (! isMarked (i))
            continue;

        // The value as it is now, not as it was when it was marked: the host
        // (or a later block) may have moved it since, and an older value
        // sent now would be written back over the newer one. A change after
        // the mark was taken marks the parameter again for the next tick.
        parameters[i]->beginChangeGesture();
        // getValue is already normalised to 0 to 1, which is what this call expects.
        parameters[i]->setValueNotifyingHost (parameters[i]->getValue());
        parameters[i]->endChangeGesture();
    }
}

void SolvarAudioProcessor::timerCallback()
{
    // Ends the loading period. Stopping the timer makes this fire once per start.
    stateJustLoaded.store (false);
    stopTimer();
}

//==============================================================================
void SolvarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);

    // Done before any audio is processed, so the swap never falls between two pieces of a block.
    if (abSwitchRequested.load (std::memory_order_acquire))
        swapABSlots();

    // If every piece was bypassed, the meter's timestamp is left alone and its data ages.
    if (runBlock (buffer))
        feedMeterSource (buffer.getNumChannels());
}

void SolvarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The same path as processBlock, so bypassParameter still decides what happens; only the block
    // count, the slot swap and the meter feed are left out.
    runBlock (buffer);
}

bool SolvarAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer)
{
    bool engineRan = false;

    const auto total = buffer.getNumSamples();
    // With 512 prepared, a block of 1200 runs as 512, 512 and 176. Before preparation the whole
    // block is one piece.
    const auto maxPiece = preparedBlockSize > 0 ? preparedBlockSize : total;

    // Hosts may send more than they announced: process in prepared-size pieces
    // so neither the oversamplers nor the bypass copy ever overrun.
    for (int start = 0; start < total; start += maxPiece)
    {
        const auto length = std::min (maxPiece, total - start);
        // Refers to the host's samples without copying, so the piece is processed in place.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        const auto bypassRequest = isSwitchOn (bypassParameter);

        // True means this piece is finished and the engine must be skipped.
        if (smoothBypass.preProcess (bypassRequest, piece))
            continue;

        juce::dsp::AudioBlock<float> block (piece);
        processCompressor (juce::dsp::ProcessContextReplacing<float> (block));

        engineRan = true;

        // Has to follow the engine, since the fade works on the piece it has just processed.
        if (smoothBypass.fading)
            smoothBypass.postProcess (piece);
    }

    return engineRan;
}

void SolvarAudioProcessor::feedMeterSource (int numChannels)
{
    meterSource.setLastMeasurementTime (juce::Time::currentTimeMillis());

    // While suspended the channel count stays as it is, but the values below are still stored.
    if (! meterSource.isSuspended())
        meterSource.resize (numChannels);

    meterSource.setReductionLevel (0, (float) meterGainReduction[0]);
    meterSource.setReductionLevel (1, (float) meterGainReduction[1]);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this for each instance and owns the result.
    return new SolvarAudioProcessor();
}
