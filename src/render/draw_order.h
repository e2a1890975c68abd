// SPDX-License-Identifier: MIT
// Draw ordering: each pin root's distance from the active camera and the sort of
// the roots far to near, so blended glyphs behind are drawn first.
#ifndef VEXA_RENDER_DRAW_ORDER_H
#define VEXA_RENDER_DRAW_ORDER_H

#include "core/data.h"

// Fills draw_order with the roots from index 3 on (entries 0..2 NULL), writes
// each one's camera_distance and sorts the root_count entries farthest first.
void npSortRoots(NPdata* data);
// qsort comparison of two draw_order entries (NPnode** each): NULL first, then
// the larger camera_distance first; distances that are not numbers first of all.
int npCompareDistance(const void* a, const void* b);

#endif
