// SPDX-License-Identifier: MIT
// One eye of the stereo path: the logo cube and the scene pass.
#include "display/eye_scene.h"

#include <GL/gl.h>

#include "display/stereo.h"
#include "render/scene.h"

void npDrawEyeScene(NPstereoHolder* holder) {
    NPdata* data = npGetData();
    if (!holder || !data) return;

    if (holder->logo) npDrawLogoCube(holder->logo);
    glScalef(0.01f, 0.01f, 0.01f);
    // NOTE: the frame driver runs once per shown frame before the eyes (the
    // display callback), not here: both eyes must draw the same state.
    npGLFrameState(data);
    npGLShading(data);
    npDrawScene(data);
    glScalef(100.0f, 100.0f, 100.0f);

    if (data->stereo_request) {
        data->stereo_request = 0;
        npStereoRequest(holder);
    }
}
