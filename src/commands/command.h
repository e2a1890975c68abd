// SPDX-License-Identifier: MIT
// The command dispatcher: routes codes by range, with the rule that node
// commands go to every marked node when the current pin is marked. Main thread
// only, as is every command.
#ifndef VEXA_COMMANDS_COMMAND_H
#define VEXA_COMMANDS_COMMAND_H

#include "core/command_code.h"
#include "core/data.h"

// Routes a code to its handler; unknown codes are ignored silently. Re-entrant.
void npCommand(int32_t code, NPdata* data);
// Applies a code to the marked nodes of one tree, children before their parent.
void npTreeCommand(int32_t code, NPnode* node, NPdata* data);
// Routes a node command to its handler; the handler acts on selected_node.
void npNodeCommand(int32_t code, NPdata* data);
// Background, normalize, shading, alpha mode, full screen, stereo request, toggles.
void npGlobalCommand(int32_t code, NPdata* data);

// Fills the command layer's entries of the context hooks (the dispatcher, the
// mouse history reset).
void npCommandsInstallHooks(NPdataHooks* hooks);

#endif
