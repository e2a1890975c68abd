// SPDX-License-Identifier: MIT
// The mouse events: button state, the pick on every press, the release rules and
// the mode table. They only record; the motion itself is applied once per frame
// by the node update.
// DEPENDENCIES: the pick frame (passed in by the program's callbacks), the
// dispatcher and the selection rules of a click.
#include "input/mouse_glut.h"

#include <GL/freeglut.h>

#include "commands/command.h"
#include "commands/select.h"
#include "commands/undo.h"
#include "core/console.h"
#include "commands/mouse_motion.h"

//------------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------------

enum EventKind { kEventNone, kEventPress, kEventRelease };

// Records the button and tells a press from a release. Buttons other than left
// and right (middle, wheel) press and release without a flag of their own.
static EventKind classify(NPdata* data, int button, int state) {
    if (state != kNPmouseDown && state != kNPmouseUp) return kEventNone;
    const bool down = state == kNPmouseDown;
    if (button == kNPmouseLeft) data->mouse_left_down = down ? 1 : 0;
    else if (button == kNPmouseRight) data->mouse_right_down = down ? 1 : 0;
    return down ? kEventPress : kEventRelease;
}

void npPick(NPdata* data, int x, int y, NPmousePickFn pick) { npPickSelect(data, pick(data, x, y)); }

static void press(NPdata* data, int x, int y, NPmousePickFn pick) {
    // A second button joining a drag keeps what the first one picked.
    if (data->mouse_left_down && data->mouse_right_down) return;
    data->pick_root_index = data->root_index;
    data->pick_pass = 1;
    if (pick) npPick(data, x, data->window_height - 1 - y, pick);
    data->pick_pass = 0;
    npCameraTarget(data);
}

static void release(NPdata* data) {
    const bool held = data->mouse_left_down || data->mouse_right_down;
    // A drag on empty space worked on the camera; hand the selection back.
    if (data->pick_root_index != 1 && data->pick_id == 0 && !held) {
        if (data->pick_root_index == 2) {
            npSelectNode(data, data->selected_grid);
        } else if (data->selected_pin) {
            npSelectNode(data, data->selected_pin);
            npPrintf("pin id: %d\n", data->selected_pin->id);
        }
    }
    data->pick_id = 0;
    // After flying the camera no longer orbits, until a new target is taken.
    if (data->mouse_mode == 2 && data->selected_camera) data->selected_camera->proximity.x = 0.0f;
}

static void newMode(NPdata* data, EventKind kind) {
    const bool left = data->mouse_left_down, right = data->mouse_right_down;
    if (data->pick_id != 0) {
        data->mouse_mode = (right && !left) ? 6 : 7;
    } else {
        data->mouse_mode = (left && right) ? 4 : (right ? 2 : 5);
        if (kind == kEventPress && data->root_index != 1) npCommand(kNPcmdCamera, data);
    }
    if (!left && !right) data->mouse_mode = 0;
}

void npMouseButtonEvent(NPdata* data, int button, int state, int x, int y, NPmousePickFn pick) {
    // The wheel arrives as buttons, but a notch is no click: it zooms, and it
    // leaves the buttons, the drag, the pick and the selection as they are. The
    // horizontal wheel does nothing.
    if (button == kNPmouseWheelUp || button == kNPmouseWheelDown) {
        if (state == kNPmouseDown) npMouseWheel(data, button == kNPmouseWheelUp ? 1 : -1);
        return;
    }
    if (button == kNPmouseWheelLeft || button == kNPmouseWheelRight) return;
    data->fly_speed = 0.0f;
    data->mouse_dx = 0.0f;
    data->mouse_dy = 0.0f;
    data->mouse_x = x;
    data->mouse_y = y;

    const EventKind kind = classify(data, button, state);
    // A press, the drag it starts and its fade are one step of the history.
    if (kind == kEventPress && !(data->mouse_left_down && data->mouse_right_down))
        npUndoGestureBegin(data);
    if (kind == kEventPress) press(data, x, y, pick);
    else if (kind == kEventRelease) release(data);
    newMode(data, kind);
    if (kind == kEventPress) npUndoGesturePressed(data);
    if (kind == kEventRelease && !data->mouse_left_down && !data->mouse_right_down)
        npUndoGestureRelease(data);
}

void npMouseMotionEvent(NPdata* data, int x, int y) {
    data->mouse_accum_x += static_cast<float>(x - data->mouse_x);
    data->mouse_x = x;
    data->mouse_accum_y += static_cast<float>(y - data->mouse_y);
    data->mouse_y = y;
}

void npMouseWindowButton(NPdata* data, int button, int state, int x, int y, NPmousePickFn pick) {
    if (!data) return;
    // NOTE: only the plain reshape records the window size; under the stereo path
    // window_height would stay 0 and every pick would read below the window.
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    if (height > 0) data->window_height = height;
    npMouseButtonEvent(data, button, state, x, y, pick);
}
