// SPDX-License-Identifier: MIT
// One scene pass: GL frame state, shading and the draw pass over the roots.
// Main thread only, with a GL context current; the parts it hands the pool keep
// to platform/thread.h.
#ifndef VEXA_RENDER_SCENE_H
#define VEXA_RENDER_SCENE_H

#include "core/data.h"

void npGLFrameState(NPdata* data);
void npGLShading(NPdata* data);
void npDrawScene(NPdata* data);

#endif
