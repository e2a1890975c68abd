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
// The selection rules of a click on the node with id `id` (what a pick read
// back): sets pick_id, marks or toggles the node by the mouse buttons, makes it
// current and prints its line. An id outside 1..262143 counts as 0 (no node); an
// id whose node is gone leaves the selection as it is.
void npPickSelect(NPdata* data, int32_t id);
// Selects `node` as a left click on it does: an unmarked node becomes the only
// marked one (one step of the history), it is made current, its line is printed
// ("recordID: 12 " or "id: 73 ") and the camera glides onto its tower.
void npSelectAndFly(NPdata* data, NPnode* node);

#endif
