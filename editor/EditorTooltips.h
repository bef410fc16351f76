#pragma once

#include <juce_core/juce_core.h>

// The help text of a control, looked up by its parameter ID ("ratioParam") or,
// for controls without a parameter, by its member name ("abSwitch"). Channel-2
// names ("ratioCh2Param", "autoGainButtonCh2") give their twin's text.
const char* editorTooltipFor (const juce::String& parameterIdOrMemberName);
