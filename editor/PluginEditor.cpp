#include "editor/PluginEditor.h"

#include "editor/EditorBehaviour.h"
#include "editor/EditorTooltips.h"

SolvarAudioProcessorEditor::SolvarAudioProcessorEditor (SolvarAudioProcessor& p,
                                                        juce::AudioProcessorValueTreeState& vts)
    : juce::AudioProcessorEditor (&p),
      audioProcessor (p),
      aboutBox (p.settings),
      valueTreeState (vts),
      hostFileName (SolvarAudioProcessor::hostExecutableFileName()),
      fixedSizeHost (SolvarAudioProcessor::hostWithholdsBypass (pluginHostType, hostFileName)),
      // Created before the box has items: it selects nothing until the
      // items exist and the current value is selected explicitly.
      qualityAttachment (vts, "qualityParam", qualityBox)
{
    buildSetupTables();

    setOpaque (true);

    // The default look-and-feel is shared by every instance in the process.
    getLookAndFeel().setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xFF000000));
    getLookAndFeel().setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));

    setUpMeter();
    applyUiScale();
    setEditorHeight (editorWidth, initialHeightFor (fixedSizeHost, audioProcessor.showStyleEditorParameter->load()));

    setUpTopBarToggles();
    setUpQualityBox();

    // Registered before the attachments exist, so each attachment has written
    // its parameter before the editor's own callback reads the raw value.
    registerListeners();
    addControls();

    // The shared window paints with its own look: it outlives any editor, so
    // it is not given this editor's look-and-feel.
    tooltipWindow->setMillisecondsBeforeTipAppears (400);

    setUpOverlays();
    setUpStyleEditorButton();

    // paint installs it too; a style chosen before the first paint must apply.
    styleLabel.onTextChange = [this] { editor_behaviour::styleLabelTextChanged (*this); };

    constructing = false;

    startTimerHz (40);
    updateGuiState (false);

    // The layout ran once before the controls were added, and adding a
    // control makes it visible: show and hide by the current parameters again.
    resized();
}

SolvarAudioProcessorEditor::~SolvarAudioProcessorEditor()
{
    stopTimer();
    tooltipWindow->removeOwner (*this);
}

//==============================================================================
int SolvarAudioProcessorEditor::initialHeightFor (bool fixedSizeHostToUse, float showStyleEditorRawValue) noexcept
{
    if (fixedSizeHostToUse)
        return tallHeight;

    return showStyleEditorRawValue == 0.0f ? shortHeight : tallHeight;
}

void SolvarAudioProcessorEditor::setEditorHeight (int /*width*/, int height)
{
    setResizable (true, false);
    setSize (editorWidth, height);
    setResizable (false, false);
}

//==============================================================================
bool SolvarAudioProcessorEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return true;
}

void SolvarAudioProcessorEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    editor_behaviour::filesDropped (*this, files, x, y);
}

void SolvarAudioProcessorEditor::timerCallback()
{
    editor_behaviour::runDisplayTick (*this);
}

void SolvarAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != nullptr)
        editor_behaviour::sliderValueChanged (*this, *slider);
}

void SolvarAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button != nullptr)
        editor_behaviour::buttonClicked (*this, *button);
}

//==============================================================================
void SolvarAudioProcessorEditor::applyStyle (int styleIndex)
{
    editor_behaviour::applyStyle (*this, styleIndex);
}

void SolvarAudioProcessorEditor::loadPresetFile (juce::File file, bool rememberDirectory)
{
    editor_behaviour::loadPresetFile (*this, std::move (file), rememberDirectory);
}

void SolvarAudioProcessorEditor::showPresetMenu()
{
    editor_behaviour::showPresetMenu (*this);
}

void SolvarAudioProcessorEditor::showAboutBox()
{
    editor_behaviour::showAboutBox (*this);
}

void SolvarAudioProcessorEditor::applyUiScale()
{
    editor_behaviour::applyUiScale (*this);
}

void SolvarAudioProcessorEditor::updateGuiState (bool)
{
    editor_behaviour::updateGuiState (*this);
}

void SolvarAudioProcessorEditor::storeReferenceValues()
{
    editor_behaviour::storeReferenceValues (*this);
}

void SolvarAudioProcessorEditor::swapReferenceValues()
{
    editor_behaviour::swapReferenceValues (*this);
}

//==============================================================================

void SolvarAudioProcessorEditor::setUpMeter()
{
    meterLookAndFeel = std::make_unique<LevelMeterLookAndFeelSolvar>();
    meterLookAndFeel->setColour (FFAU::LevelMeter::lmMeterGradientLowColour, juce::Colour (0xFF008000));
    meterLookAndFeel->setColour (FFAU::LevelMeter::lmMeterReductionColour, juce::Colour (0xFF111111));
    meterLookAndFeel->setColour (FFAU::LevelMeter::lmMeterBackgroundColour, juce::Colour (0xFFD4D4D2));
    meterLookAndFeel->setColour (FFAU::LevelMeter::lmBackgroundColour, juce::Colour (0x00FFFFFF));
    meterLookAndFeel->setDecibelFloor (-5.0f);

    grMeter = std::make_unique<FFAU::LevelMeter> (FFAU::LevelMeter::Minimal);
    grMeter->setMeterFlags (FFAU::LevelMeter::Reduction);
    grMeter->setLookAndFeel (meterLookAndFeel.get());
    grMeter->setRefreshRateHz (60);
    grMeter->setWantsKeyboardFocus (false);
    grMeter->setMeterSource (audioProcessor.getMeterSource());
    addAndMakeVisible (*grMeter);
}

void SolvarAudioProcessorEditor::setUpQualityBox()
{
    qualityBox.addItem ("REAL-TIME", 1);
    qualityBox.addItem ("HIGH", 2);
    qualityBox.addItem ("PRISTINE", 3);

    for (auto id : { juce::ComboBox::backgroundColourId, juce::ComboBox::outlineColourId,
                     juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId })
        qualityBox.setColour (id, juce::Colour (0x00000000));

    qualityBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xFFFFFFFF));
    qualityBox.setJustificationType (juce::Justification::centred);
    const auto quality = audioProcessor.qualityParameter->load();
    qualityBox.setSelectedId (std::isfinite (quality) ? (int) quality : 0, juce::sendNotificationAsync);
    qualityBox.setWantsKeyboardFocus (false);
    qualityBox.setTooltip (editorTooltipFor ("qualityBox"));

    // The box has no look-and-feel of its own, so this is the process-wide
    // default one: every default-look popup menu in the process turns black.
    qualityBox.getLookAndFeel().setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF000000));
    addAndMakeVisible (qualityBox);
}
