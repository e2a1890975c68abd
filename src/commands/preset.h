// SPDX-License-Identifier: MIT
// Preset scenes built from the sample tree through the node store and dispatcher.
#ifndef VEXA_COMMANDS_PRESET_H
#define VEXA_COMMANDS_PRESET_H

#include "core/data.h"

void npPresetCommand(int32_t code, NPdata* data);

#endif
