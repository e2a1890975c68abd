// SPDX-License-Identifier: MIT
// Mouse-driven motion: the ten-frame average, camera orbit and fly arithmetic,
// dragging of the selection, and the orbit target of the active camera.
#ifndef VEXA_COMMANDS_MOUSE_MOTION_H
#define VEXA_COMMANDS_MOUSE_MOTION_H

#include "core/data.h"

// Takes the pin root at pin_root_index as the active camera's orbit target.
void npCameraTarget(NPdata* data);

void npMouseAverage(NPdata* data);
void npCameraOrbit(NPdata* data, NPnode* camera);
void npCameraMouse(NPnode* camera, NPdata* data);
void npMoveSelected(NPnode* node, NPdata* data);
// One notch of the wheel: `notches` +1 zooms in, -1 out, by a tenth of the
// distance: the orbit radius while the active camera orbits, else a step along
// its view towards the orbit target's distance. Never picks or selects.
void npMouseWheel(NPdata* data, int32_t notches);
// Clears the ten-frame history (a fresh context starts with none).
void npMouseHistoryReset(NPdata* data);

#endif
