// The palette of 20 colours that colour_index names. It lives in core because
// the file readers and the importer colour nodes as well as the commands.
#ifndef VEXA_CORE_PALETTE_H
#define VEXA_CORE_PALETTE_H

#include "core/types.h"

constexpr int32_t kNPpaletteSize = 20;
extern const NPubyteRGBA kNPpalette[kNPpaletteSize];   // alpha unused

// Brings *index into 0..19 (modulo 20, written back) and copies that palette
// entry into color's r, g, b; alpha is untouched.
void npPaletteColor(int32_t* index, NPubyteRGBA* color);

#endif
