// Property commands: palette colour, alpha, texture, geometry, topology, limits,
// segments, ratio, flags and the channel selection of one node.
#ifndef VEXA_COMMANDS_PROPERTY_H
#define VEXA_COMMANDS_PROPERTY_H

#include "core/data.h"

constexpr int32_t kNPpaletteSize = 20;
extern const NPubyteRGBA kNPpalette[kNPpaletteSize];   // alpha unused

// Brings *index into 0..19 (modulo 20, written back) and copies that palette
// entry into color's r, g, b; alpha is untouched.
void npPaletteColor(int32_t* index, NPubyteRGBA* color);

void npPropertyCommand(int32_t code, NPdata* data);
void npChannelCommand(int32_t code, NPnode* node, NPdata* data);

#endif
