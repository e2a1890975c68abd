// SPDX-License-Identifier: MIT
// Picking: node id colours and the read-back of the pixel under the pointer.
// What a click then selects is the commands' (npPickSelect, commands/select.h).
#ifndef VEXA_RENDER_PICK_H
#define VEXA_RENDER_PICK_H

#include "core/data.h"

// Id colour of node id n: r = n / 65536, g = (n % 65536) / 256, b = n % 256, a = 255.
NPubyteRGBA npPickColor(int32_t id);
// Inverse; 262144 or more decodes as 0 (no node).
int32_t npPickDecode(uint8_t r, uint8_t g, uint8_t b);
// The colour a type-3 square is drawn in during the pick pass: opaque black, the
// "no node" colour. The square still hides what lies behind it, as on screen, but
// a click on it picks nothing; its own colour would decode as some unrelated id.
NPubyteRGBA npPickColorType3();

// Reads and decodes the pixel (x, y from the bottom) of the frame just drawn,
// without selecting anything: 0 for no node or a position outside the viewport.
int32_t npPickRead(int x, int y);

// A pick frame reads one pixel: between these two only a few pixels around
// (x, y) are drawn (scissor) and the draw pass culls to the small frustum through
// them, which gives the same pixel as a whole frame at a fraction of its cost.
// Begin saves the scissor state, End restores it.
void npPickNarrowBegin(NPdata* data, int x, int y);
void npPickNarrowEnd(NPdata* data);

#endif
