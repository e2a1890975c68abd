// SPDX-License-Identifier: MIT
// The pick frame: the view on screen (the tracked centre eye on the stereo path)
// drawn in id colours around one pixel and read back. A click selects what it
// reads (commands/select.h), the pointer box names it (display/hud.h).
#ifndef VEXA_DISPLAY_PICK_FRAME_H
#define VEXA_DISPLAY_PICK_FRAME_H

#include "core/data.h"

// The id of the node drawn at (x, y), y counted from the bottom, in the view on
// screen as it stands: no animation step, nothing selected. 0 for no node and
// for a position outside the viewport (nothing is drawn then). The frame is never
// shown: the GL state, the matrices, the draw buffer, pick_pass and a one-pass
// normalize mode are as they were afterwards, so the next frame draws as if no
// pick had come between. Needs a current GL context.
int32_t npPickFrame(NPdata* data, int x, int y);

#endif
