// SPDX-License-Identifier: MIT
// The pick the program uses: a frame of the view on screen (without an animation
// step), then the click's selection of the node read back at (x, y), y counted
// from the bottom. Needs a current GL context.
#ifndef VEXA_APP_PICK_FRAME_H
#define VEXA_APP_PICK_FRAME_H

#include "core/data.h"

void npMousePickFrame(NPdata* data, int x, int y);

#endif
