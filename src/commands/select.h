// SPDX-License-Identifier: MIT
// Selection and creation commands: create, delete, step through pins, grids and
// cameras, mark nodes, cycle the active axes, numbered scene slots.
#ifndef VEXA_COMMANDS_SELECT_H
#define VEXA_COMMANDS_SELECT_H

#include "core/data.h"

void npSelectCommand(int32_t code, NPdata* data);
// Makes `node` current: its tree's root becomes the root of the selection and it
// is remembered as that kind's last (pin, grid or camera). NULL does nothing.
void npSelectNode(NPdata* data, NPnode* node);
// Selects `node` as a left click on it does: an unmarked node becomes the only
// marked one (one step of the history), it is made current, its line is printed
// ("recordID: 12 " or "id: 73 ") and the camera glides onto its tower.
void npSelectAndFly(NPdata* data, NPnode* node);

#endif
