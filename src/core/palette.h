// SPDX-License-Identifier: MIT
// The colour palette: twenty fixed colours a node's colour index selects from
// (files, channels and the colour commands all go through it).
#ifndef VEXA_CORE_PALETTE_H
#define VEXA_CORE_PALETTE_H

#include "core/types.h"

constexpr int32_t kNPpaletteSize = 20;
extern const NPubyteRGBA kNPpalette[kNPpaletteSize];   // alpha unused

// Brings *index into 0..19 (modulo 20, written back) and copies that palette
// entry into color's r, g, b; alpha is untouched.
void npPaletteColor(int32_t* index, NPubyteRGBA* color);

#endif
