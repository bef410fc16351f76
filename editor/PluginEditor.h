#pragma once

#include "processor/PluginProcessor.h"

#include "controls/KnobLookAndFeels.h"
#include "controls/LevelMeterLookAndFeelSolvar.h"
#include "controls/SwitchLookAndFeels.h"
#include "controls/TextEntrySlider.h"
#include "controls/Toggles.h"
#include "controls/TooltipWindowWithBypass.h"
#include "platform/ff_meters/LevelMeter.h"

#include "editor/AboutBox.h"
#include "editor/PresetDialogs.h"
#include "editor/PresetMenu.h"
#include "editor/PresetPopupLabel.h"
#include "editor/StylePopupLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The plug-in's window: a fixed 1085-pixel-wide layout of image-drawn
// controls bound to the processor's parameters, 668 pixels high with the style
// controls shown and 472 without.
//
// The class holds the framework overrides, the construction (PluginEditor.cpp,
// EditorControls.cpp) and the layout and painting (EditorLayout.cpp). How the
// editor reacts -- to its controls, its timer, drops, presets, styles, menus
// and the A/B slots -- is kept in editor_behaviour (EditorBehaviour.h), which
// the overrides and callbacks hand over to.
//
// Members are declared in the order they must be destroyed in reverse: the
// attachments last (so they go first, before the controls they observe), the
// look-and-feels before every control that uses them, and the meter after its
// look-and-feel.
class SolvarAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer,
                                   public juce::FileDragAndDropTarget,
                                   private juce::Slider::Listener,
                                   private juce::Button::Listener
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    static constexpr int editorWidth = 1085;
    static constexpr int tallHeight = 668;
    static constexpr int shortHeight = 472;
    // Heights above this use the tall layout of the bottom strip.
    static constexpr int shortLayoutMaxHeight = 550;

    SolvarAudioProcessorEditor (SolvarAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~SolvarAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Resizes to 1085 by the height; the host may resize only during this call.
    void setEditorHeight (int width, int height);

    // 668 in fixed-size hosts (those that get no bypass parameter either) or
    // when the style controls are shown (any raw value but exactly 0, NaN
    // included), else 472.
    static int initialHeightFor (bool fixedSizeHost, float showStyleEditorRawValue) noexcept;

    //==============================================================================
    // The editor's named operations. Each hands over to its rule in
    // editor_behaviour, where every reaction of the editor is kept.
    void applyStyle (int styleIndex);
    void loadPresetFile (juce::File file, bool rememberDirectory);
    void showPresetMenu();
    void showAboutBox();
    void applyUiScale();

    // Derive dependent GUI state (labels, enablement, meter floor) from the
    // parameters, and keep the knobs' A/B reference values.
    void updateGuiState (bool unused);
    void storeReferenceValues();
    void swapReferenceValues();

    //==============================================================================
    // Layout: places and shows the sidechain controls of a channel (0 or 1)
    // for a filter type: emphasis (below 1) and dip (below 2) show the
    // emphasis knob and soft switch, low-pass (and NaN) the low-pass knob; the
    // others are hidden.
    void placeSidechainControls (int channel, float filterType);

    // True while the constructor runs. The attachments' first updates reach
    // the listeners then, but the controls they would mirror or link to may
    // not be attached yet, so nothing may be written to other parameters.
    bool isConstructing() const noexcept { return constructing; }

    // Every parameter-bound control, by parameter ID (79 entries).
    struct ParameterControl
    {
        juce::String parameterId;
        juce::Component* control;
    };
    std::vector<ParameterControl> getParameterControls();

    //==============================================================================
    // The gain-reduction meter, destroyed before its look.
    std::unique_ptr<LevelMeterLookAndFeelSolvar> meterLookAndFeel;
    std::unique_ptr<FFAU::LevelMeter> grMeter;

    // One look-and-feel of each kind, alive as long as any control.
    LookAndFeelBigKnob lookAndFeelBigKnob;
    LookAndFeelSmallKnob lookAndFeelSmallKnob;
    LookAndFeelSmallDarkKnob lookAndFeelSmallDarkKnob;
    LookAndFeelModKnob lookAndFeelModKnob;
    LookAndFeelLed lookAndFeelLed;
    LookAndFeelTriToggle lookAndFeelTriToggle;
    LookAndFeelModRingBig lookAndFeelModRingBig;
    LookAndFeelModRingBigLevel lookAndFeelModRingBigLevel;
    LookAndFeelModRingBigEmpty lookAndFeelModRingBigEmpty;
    LookAndFeelMeterOverlay lookAndFeelMeterOverlay;
    LookAndFeelRoundedTextButton lookAndFeelRoundedTextButton;
    LookAndFeelRmsPeakBiasSlider lookAndFeelRmsPeakBiasSlider;
    LookAndFeelPercentDecibelsSlider lookAndFeelPercentDecibelsSlider;
    LookAndFeelScEqTypeBgCh1 lookAndFeelScEqTypeBgCh1;
    LookAndFeelScEqTypeBgCh2 lookAndFeelScEqTypeBgCh2;
    LookAndFeelXratioSpeedDisplay lookAndFeelXratioSpeedDisplay;
    LookAndFeelXmemSpeedDisplay lookAndFeelXmemSpeedDisplay;

    SolvarAudioProcessor& audioProcessor;
    AboutBox aboutBox;
    juce::SharedResourcePointer<TooltipWindowWithBypass> tooltipWindow;
    juce::ImageComponent bottomRowImage { {} };
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::ComboBox qualityBox { {} };

    // Value knobs.
    TextEntrySlider gainKnob, gainCh2Knob;
    PercentSliderWithDecibels mixKnob, mixCh2Knob;
    TextEntrySlider thresholdKnob, thresholdCh2Knob;
    OffAtMinHzSlider sc_hp_freqKnob, sc_hp_freqCh2Knob;
    steppedSliderWithClick sc_peak_choiceKnob, sc_peak_choiceCh2Knob;
    TextEntrySlider ratioKnob, ratioCh2Knob;
    TextEntrySlider attackKnob, attackCh2Knob;
    TextEntrySlider releaseKnob, releaseCh2Knob;
    PercentSlider relCurveKnob, relCurveCh2Knob;
    TextEntrySlider kneeKnob, kneeCh2Knob;
    PercentSlider nonlinKnob, nonlinCh2Knob;
    OffAtMaxdBSlider grLimitKnob, grLimitCh2Knob;
    TextEntrySlider det_freq1Knob, det_freq2Knob;
    DynamicDecimalSlider det_avg_lowKnob, det_avg_midKnob, det_avg_highKnob;
    TextEntrySlider det_weight_lowKnob, det_weight_midKnob, det_weight_highKnob;
    TextEntrySlider freqDepRatioLowKnob, freqDepRatioMidKnob, freqDepRatioHighKnob;
    TextEntrySlider env2AttAddKnob, env2RelAddKnob;
    PercentSlider envMixKnob;
    DynamicDecimalSlider sc_env_smooth_freqKnob;
    TextEntrySlider xRelQuietRangeKnob, xRelQuietKnob, xRelLoudKnob;
    TextEntrySlider xAttQuietRangeKnob, xAttQuietKnob, xAttLoudKnob;
    FastSlowPercentSlider xTransAttKnob, xTransRelKnob;
    PlusMinusPercentSlider xMemAttKnob, xMemRelKnob;
    OffAtMindBSlider det_peak_lowKnob, det_peak_midKnob, det_peak_highKnob;

    // Rings around the big knobs, moved by the display timer.
    TextEntrySlider ratioRing, ratioRingCh2, attackRing, releaseRing,
                    attackRingCh2, releaseRingCh2, levelRing, levelRingCh2;

    // Channel link.
    ReversePercentSlider channelLinkAmountKnob;
    RmsPeakBiasSlider channelLinkBiasKnob;
    chLinkFilterSlider channelLinkFilterKnob;
    OffAtMaxdBFineSlider channelLinkLimitKnob;

    // LEDs.
    juce::Slider releaseLoudLed, releaseQuietLed, attackLoudLed, attackQuietLed,
                 attackTransientLed, releaseTransientLed,
                 lowBandRmsLed, lowBandPeakLed, midBandRmsLed, midBandPeakLed, highBandRmsLed, highBandPeakLed,
                 attackMemoryLed, releaseMemoryLed, linkLimitLed;

    bool attackModsActive = true;
    bool releaseModsActive = true;
    LinkToggle rmsPeakLinkButton;
    OnOffToggle useAttModButton, useRelModButton;

    // Speed pictures with transparent menu buttons over them.
    juce::Slider xMemAltSpeedDisplay;
    juce::TextButton xMemSpeedButton;
    juce::Slider xRatioAltSpeedDisplay;
    juce::TextButton xRatioSpeedButton;

    RedToggle soloButton, soloCh2Button;
    MeterOverlaySwitch meterZoomSwitch;
    MeterDimmer meterDimmer;
    WarmToggle warmButton, warmCh2Button;
    PowerToggle bypassButton;
    SupportToggle showTooltipsButton;
    InfoToggle infoToggle;
    StylePrevButton stylePrevButton;
    StyleNextButton styleNextButton;
    EditorToggle showStyleEditorButton;
    TextToggle msModeButton, paramLinkButton;
    TriToggleSwitch meterModeSwitch;
    ABswitch abSwitch;
    ABcopyButton abCopyButton;

    // Preset field, browse list, arrows, auto-gain buttons and soft switches.
    PresetPopupLabel presetLabel;
    juce::TextButton saveButton, loadButton;
    // The presets the preset arrows step through, with the current one's
    // index; the dialogs point it at the folder of a file they load.
    preset_menu::BrowseList presetBrowseList;
    PresetDialogs presetDialogs { audioProcessor, presetBrowseList };
    PresetNextButton presetNextButton;
    PresetPrevButton presetPrevButton;
    BlinkingButton autoGainButton, autoGainButtonCh2;
    SmallToggleOrange sc_peak_softButton, sc_peak_softCh2Button;

    // Sidechain type pictures, their menu buttons, low-pass knobs, style label.
    juce::TextButton scTypeButton, scTypeButtonCh2;
    juce::Slider sc_eq_typeDisplay, sc_eq_typeCh2Display;
    OffAtMaxHzSlider sc_lp_freqKnob, sc_lp_freqCh2Knob;
    PopupLabel styleLabel;

    juce::PluginHostType pluginHostType;
    juce::String hostFileName;
    bool fixedSizeHost = false;
    bool resizePending = false;

private:
    bool constructing = true;

public:
    // Attachments, declared last so they are destroyed first.
    ComboBoxAttachment qualityAttachment;

    std::unique_ptr<SliderAttachment> gainAttachment, mixAttachment, mixCh2Attachment,
        thresholdAttachment, thresholdCh2Attachment, sc_hp_freqAttachment, sc_hp_freqCh2Attachment,
        sc_peak_choiceAttachment, sc_peak_choiceCh2Attachment, ratioAttachment, ratioCh2Attachment,
        attackAttachment, attackCh2Attachment, releaseAttachment, releaseCh2Attachment,
        relCurveAttachment, relCurveCh2Attachment, kneeAttachment, kneeCh2Attachment,
        nonlinAttachment, nonlinCh2Attachment, grLimitAttachment, grLimitCh2Attachment,
        det_freq1Attachment, det_freq2Attachment, det_avg_lowAttachment, det_avg_midAttachment,
        det_avg_highAttachment, det_weight_lowAttachment, det_weight_midAttachment,
        det_weight_highAttachment, freqDepRatioLowAttachment, freqDepRatioMidAttachment,
        freqDepRatioHighAttachment, env2AttAddAttachment, env2RelAddAttachment, envMixAttachment,
        sc_env_smooth_freqAttachment;
    std::unique_ptr<ButtonAttachment> useAttModAttachment, useRelModAttachment;
    std::unique_ptr<SliderAttachment> xMemAltSpeedAttachment, xRatioAltSpeedAttachment,
        xAttQuietRangeAttachment, xAttQuietAttachment, xAttLoudAttachment,
        xRelQuietRangeAttachment, xRelQuietAttachment, xRelLoudAttachment,
        xTransAttAttachment, xTransRelAttachment, xMemAttAttachment, xMemRelAttachment,
        det_peak_lowAttachment, det_peak_midAttachment, det_peak_highAttachment;
    std::unique_ptr<ButtonAttachment> rmsPeakLinkAttachment, msModeAttachment, paramLinkAttachment;
    std::unique_ptr<SliderAttachment> gainCh2Attachment;
    std::unique_ptr<ButtonAttachment> soloAttachment, soloCh2Attachment;
    std::unique_ptr<SliderAttachment> meterZoomAttachment;
    std::unique_ptr<ButtonAttachment> warmAttachment, warmCh2Attachment, bypassAttachment,
        showTooltipsAttachment, showStyleEditorAttachment;
    std::unique_ptr<SliderAttachment> channelLinkAmountAttachment, channelLinkBiasAttachment,
        channelLinkFilterAttachment, channelLinkLimitAttachment, meterModeAttachment;
    std::unique_ptr<ButtonAttachment> sc_peak_softAttachment, sc_peak_softCh2Attachment;
    std::unique_ptr<SliderAttachment> sc_eq_typeAttachment, sc_eq_typeCh2Attachment,
        sc_lp_freqAttachment, sc_lp_freqCh2Attachment;

private:
    //==============================================================================
    // The listeners and the timer hand over to editor_behaviour.
    void timerCallback() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    // Construction steps (EditorControls.cpp).
    void setUpMeter();
    void setUpTopBarToggles();
    void setUpQualityBox();
    void registerListeners();
    void addControls();
    void addValueKnob (TextEntrySlider& knob);
    void addRing (TextEntrySlider& ring);
    void addLed (juce::Slider& led);
    void addDisplay (juce::Slider& display);
    void addMenuButton (juce::TextButton& button);
    void addToggle (juce::Button& button);
    void addTextButton (juce::TextButton& button, const char* text, const char* tooltip);
    void setUpPresetLabel();
    void setUpMeterSwitches();
    void setUpOverlays();
    void setUpStyleEditorButton();

    // How each value knob and toggle is configured (EditorControls.cpp).
    struct ValueKnobSetup
    {
        TextEntrySlider* knob;
        juce::LookAndFeel* look;
        const char* parameterId;
        std::unique_ptr<SliderAttachment>* attachment;
        const char* suffix; // nullptr: none
        double resetValue;
        int flags;
    };

    struct ToggleSetup
    {
        juce::Button* button;
        const char* parameterId;                       // nullptr: not bound
        std::unique_ptr<ButtonAttachment>* attachment; // nullptr: not bound
        const char* tooltipKey;                        // nullptr: no tooltip
        int flags;
    };

    const ValueKnobSetup* findValueKnobSetup (const juce::Component&) const;
    const ToggleSetup* findToggleSetup (const juce::Component&) const;
    std::vector<ValueKnobSetup> valueKnobSetups;
    std::vector<ToggleSetup> toggleSetups;
    void buildSetupTables();

    // Layout (EditorLayout.cpp).
    void placeBottomStrip (bool tall);

    // Held for the editor's lifetime, so the image cache never has to decode
    // them again while the window is open.
    KeptImagePair backgroundImages { "bg.png" };
    KeptImagePair bottomRowImages { "bottom_row.png" };
    KeptImage presetArrowImage { "arrow_down@2x.png" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvarAudioProcessorEditor)
};
