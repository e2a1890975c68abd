// SPDX-License-Identifier: MIT
// One eye of the stereo path: the logo cube, then the frame driver and a scene
// pass at the stereo scale; hands a pending stereo request to the stereo path.
#ifndef VEXA_APP_EYE_SCENE_H
#define VEXA_APP_EYE_SCENE_H

#include "core/data.h"

void npDrawEyeScene(NPstereoHolder* holder);

#endif
