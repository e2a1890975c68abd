// SPDX-License-Identifier: MIT
// The mouse button and motion events, with the context and the pick passed in, so
// the mode table and the release rules run without a window; the program's GLUT
// callbacks (app) hand their events to these.
#ifndef VEXA_INPUT_MOUSE_GLUT_H
#define VEXA_INPUT_MOUSE_GLUT_H

#include "core/data.h"

// The id of the node drawn at (x, y), y counted from the bottom (0 for none):
// the pick frame (display/pick_frame.h) in the program.
using NPmousePickFn = int32_t (*)(NPdata* data, int x, int y);

// GLUT button codes and states as the callbacks receive them.
enum : int32_t {
    kNPmouseLeft = 0, kNPmouseMiddle = 1, kNPmouseRight = 2,
    kNPmouseWheelUp = 3, kNPmouseWheelDown = 4,       // one press and release per notch
    kNPmouseWheelLeft = 5, kNPmouseWheelRight = 6,    // the horizontal wheel
};
enum : int32_t { kNPmouseDown = 0, kNPmouseUp = 1 };

// The click's pick at (x, y), y counted from the bottom: the id `pick` reads
// and decodes there, selected by a click's rules (npPickSelect: a left click
// makes an unmarked node the only marked one, a right click toggles its mark).
void npPick(NPdata* data, int x, int y, NPmousePickFn pick);
// One button event: button state, the pick on a press (pick_pass is set around
// the call to `pick`) and the selection rules of a click on what it read
// (npPickSelect), the release rules and the new mouse_mode.
void npMouseButtonEvent(NPdata* data, int button, int state, int x, int y, NPmousePickFn pick);
// A button event from the window: the row of the pointer is counted in the
// window's present height, then npMouseButtonEvent.
void npMouseWindowButton(NPdata* data, int button, int state, int x, int y, NPmousePickFn pick);
// One motion event: accumulates the pointer motion since the last frame.
void npMouseMotionEvent(NPdata* data, int x, int y);

#endif
