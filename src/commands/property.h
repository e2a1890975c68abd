// SPDX-License-Identifier: MIT
// Property commands: palette colour, alpha, texture, geometry, topology, limits,
// segments, ratio, flags and the channel selection of one node.
#ifndef VEXA_COMMANDS_PROPERTY_H
#define VEXA_COMMANDS_PROPERTY_H

#include "core/data.h"
#include "core/palette.h"

void npPropertyCommand(int32_t code, NPdata* data);
void npChannelCommand(int32_t code, NPnode* node, NPdata* data);

#endif
