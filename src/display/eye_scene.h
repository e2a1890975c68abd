// SPDX-License-Identifier: MIT
// One eye of the stereo path: the logo cube, then a scene pass at the stereo
// scale of the state the display callback's frame driver left; hands a pending
// stereo request to the stereo path.
#ifndef VEXA_DISPLAY_EYE_SCENE_H
#define VEXA_DISPLAY_EYE_SCENE_H

#include "core/data.h"

struct NPstereoHolder;  // display/stereo.h

void npDrawEyeScene(NPstereoHolder* holder);

#endif
