// One scene pass: GL frame state, shading and the draw pass over the roots; and
// the per-eye pass of the stereo path.
#ifndef VEXA_RENDER_SCENE_H
#define VEXA_RENDER_SCENE_H

#include "core/data.h"

struct NPstereoHolder;

void npGLFrameState(NPdata* data);
void npGLShading(NPdata* data);
void npDrawScene(NPdata* data);
void npDrawEyeScene(NPstereoHolder* holder);

#endif
