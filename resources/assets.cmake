# Every file the asset generator writes, embedded in the plug-in's binary
# resources. The generator must write exactly these.
set(SOLVAR_IMPULSE_FILES
    tone44.wav tone48.wav tone88.wav tone96.wav tone176.wav tone192.wav)

# Images that exist at normal and at double size ("@2x").
set(solvar_image_pairs
    # knobs, rings and LEDs
    knob_big_arrow_94px knob_small_white_48px knob_small_dark_36px knob_mod_hole led_32px
    # toggles and image buttons
    link_button_on link_button_off bypass_button_sm_on bypass_button_sm_off
    abSwitch_a abSwitch_b abCopyButton abCopyButton_down
    button_solo_on button_solo_off button_warm_on button_warm_off
    power_on power_off support_on support_off info
    styleEditorButton_on styleEditorButton_off
    button_led_orange button_led_red button_led_off
    style_next style_next_down style_prev style_prev_down
    preset_next preset_next_down preset_prev preset_prev_down
    # meter, sidechain and speed displays, meter-mode switch
    meter2_overlay_20 meter2_overlay_5 meter2_overlay_2-5 meterZoomHint
    sc_filterType_ch1_emphasis sc_filterType_ch1_dip sc_filterType_ch1_lp
    sc_filterType_ch2_emphasis sc_filterType_ch2_dip sc_filterType_ch2_lp
    speedswitch_slow speedswitch_fast speedswitch_medslow speedswitch_medfast
    speedswitch_slowpeak speedswitch_rms speedswitch_rmspeak speedswitch_medium
    meterModeSwitch
    # backgrounds
    bg bg_about bottom_row)

set(SOLVAR_IMAGE_FILES
    # one size only
    knob_small_arrow_40px@2x.png arrow_down@2x.png
    modring_big_90frames.png modring_big_level_90frames.png modring_big_empty.png)
foreach(name IN LISTS solvar_image_pairs)
    list(APPEND SOLVAR_IMAGE_FILES ${name}.png ${name}@2x.png)
endforeach()

set(SOLVAR_ASSET_FILES ${SOLVAR_IMPULSE_FILES} ${SOLVAR_IMAGE_FILES})
