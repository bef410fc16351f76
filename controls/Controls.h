#pragma once

// Every control and look-and-feel class of the editor.
#include "controls/Images.h"
#include "controls/KnobLookAndFeels.h"
#include "controls/LevelMeterLookAndFeelSolvar.h"
#include "controls/SliderLabelCompSolvar.h"
#include "controls/SwitchLookAndFeels.h"
#include "controls/TextEntrySlider.h"
#include "controls/Toggles.h"
#include "controls/TooltipWindowWithBypass.h"
#include "platform/ff_meters/LevelMeter.h"
