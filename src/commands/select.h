// Selection and creation commands: create, delete, step through pins, grids and
// cameras, mark nodes, cycle the active axes, numbered scene slots.
#ifndef VEXA_COMMANDS_SELECT_H
#define VEXA_COMMANDS_SELECT_H

#include "core/data.h"

void npSelectCommand(int32_t code, NPdata* data);

#endif
