// SPDX-License-Identifier: MIT
// Motion commands: a key press sets a rate of the selection, its release clears it.
#ifndef VEXA_COMMANDS_MOTION_H
#define VEXA_COMMANDS_MOTION_H

#include "core/data.h"

void npMotionCommand(int32_t code, NPdata* data);

#endif
