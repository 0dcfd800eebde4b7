// The settings of an effect as its controls read them back: every control port's value (the
// frame size and the history as their by-rate choice, 0) and the settings that no port carries.
// On a fresh effect these are the defaults that the plug-in's description gives its ports.
#pragma once

#include "lv2/effect_settings.h"

class Controls;

EffectSettings ReadEffectSettings(const Controls& controls);
