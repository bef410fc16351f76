#include "PluginProcessor.h"
#include "editor/PluginEditor.h"

SolvarAudioProcessor::SolvarAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "hv_solvar", createParameterLayout()),
      oversamplerHigh (std::make_unique<juce::dsp::Oversampling<float>> (2)),
      oversamplerPristine (std::make_unique<juce::dsp::Oversampling<float>> (2))
{
    for (auto& spec : parameterTable)
        this->*spec.rawValue = apvts.getRawParameterValue (spec.id);

    // getBypassParameter is asked from the audio thread on every block, so the
    // host rule is decided once here.
    bypassWithheld = hostWithholdsBypass (
        hostType, hostExecutableFileName());

    designAutoGainWeighting (44100.0); // redesigned at the host rate by prepareToPlay

    settings.load();

    std::array<const char*, numListenedParameters> listenedIds {};
    for (auto& spec : parameterTable)
        if (spec.listenOrder >= 0)
            listenedIds[(size_t) spec.listenOrder] = spec.id;

    for (auto* id : listenedIds)
        apvts.addParameterListener (id, this);

    markerPoll.onTick = [this] { applyPendingPresetMarker(); };
    markerPoll.startTimerHz (20);
}

SolvarAudioProcessor::~SolvarAudioProcessor()
{
    stopTimer();
    markerPoll.stopTimer();
}

//==============================================================================
bool SolvarAudioProcessor::hostWithholdsBypass (const juce::PluginHostType& host,
                                                const juce::String& hostExecutableFileName)
{
    return host.isSamplitude() || host.isSequoia() || hostExecutableFileName.contains ("MusicStudio");
}

juce::String SolvarAudioProcessor::hostExecutableFileName()
{
    return juce::File (juce::PluginHostType().getHostPath()).getFileName();
}

juce::AudioProcessorParameter* SolvarAudioProcessor::getBypassParameter() const
{
    if (bypassWithheld)
        return nullptr;

    return apvts.getParameter ("bypassParam");
}

bool SolvarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* SolvarAudioProcessor::createEditor()
{
    return new SolvarAudioProcessorEditor (*this, apvts);
}

//==============================================================================
int SolvarAudioProcessor::getLatencyForQuality (float quality) const noexcept
{
    if (quality == 2.0f)
        return latencyForQuality[2].load();
    if (quality == 3.0f)
        return latencyForQuality[3].load();
    return 0;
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

    if (stateJustLoaded.load())
        return;

    parameterTouched.store (true, std::memory_order_release);

    // Preset names are message-thread strings: mark them there.
    presetMarkerPending.store (true, std::memory_order_release);

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingPresetMarker();
}

void SolvarAudioProcessor::applyPendingPresetMarker()
{
    if (! presetMarkerPending.exchange (false, std::memory_order_acq_rel))
        return;

    auto& name = activePreset.load() != 0 ? presetNameB : presetNameA;

    if (! name.startsWith ("*"))
        name = "*" + name;
}

void SolvarAudioProcessor::timerCallback()
{
    stateJustLoaded.store (false);
    stopTimer();
}

//==============================================================================
void SolvarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (abSwitchRequested.load (std::memory_order_acquire))
    {
        // A change made just before the switch has not been copied to its
        // linked twin yet: let this block's engine pass copy it, so the slot
        // snapshot never holds linked pairs that differ. At most one block.
        const auto linkCopyPending = parameterTouched.load (std::memory_order_acquire)
                                     && isSwitchOn (paramLinkParameter) && ! stateJustLoaded.load();

        if (linkCopyPending && ! abSwitchDeferred)
            abSwitchDeferred = true;
        else
        {
            abSwitchDeferred = false;
            swapABSlots();
        }
    }

    if (runBlock (buffer))
        feedMeterSource (buffer.getNumChannels());
}

void SolvarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runBlock (buffer);
}

bool SolvarAudioProcessor::runBlock (juce::AudioBuffer<float>& buffer)
{
    bool engineRan = false;

    const auto total = buffer.getNumSamples();
    const auto maxPiece = preparedBlockSize > 0 ? preparedBlockSize : total;

    // Hosts may send more than they announced: process in prepared-size pieces
    // so neither the oversamplers nor the bypass copy ever overrun.
    for (int start = 0; start < total; start += maxPiece)
    {
        const auto length = std::min (maxPiece, total - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);

        const auto bypassRequest = isSwitchOn (bypassParameter);

        if (smoothBypass.preProcess (bypassRequest, piece))
            continue;

        juce::dsp::AudioBlock<float> block (piece);
        processCompressor (juce::dsp::ProcessContextReplacing<float> (block));

        engineRan = true;

        if (smoothBypass.fading)
            smoothBypass.postProcess (piece);
    }

    return engineRan;
}

void SolvarAudioProcessor::feedMeterSource (int numChannels)
{
    meterSource.setLastMeasurementTime (juce::Time::currentTimeMillis());

    if (! meterSource.isSuspended())
        meterSource.resize (numChannels);

    meterSource.setReductionLevel (0, (float) meterGainReduction[0]);
    meterSource.setReductionLevel (1, (float) meterGainReduction[1]);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SolvarAudioProcessor();
}
