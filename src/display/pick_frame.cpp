// SPDX-License-Identifier: MIT
// The pick frame: the view on screen (the tracked centre eye on the stereo path)
// drawn in id colours around the pointer, and the pixel under it read back.
#include "display/pick_frame.h"

#include <GL/gl.h>

#include "display/capture.h"
#include "display/stereo.h"
#include "render/pick.h"

int32_t npPickFrame(NPdata* data, int x, int y) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (x < vp[0] || y < vp[1] || x >= vp[0] + vp[2] || y >= vp[1] + vp[3]) return 0;
    npCaptureSettle(data);  // it draws into the back buffer a movie frame may be read from
    // The frame is never shown, so it takes nothing from the next one: not the
    // pass a one-pass normalize mode is kept for, not the matrices or the draw
    // buffer (a view left behind would blank it).
    const int32_t saved_pick = data->pick_pass;
    const int32_t saved_normalize = data->normalize_mode;
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // NOTE: the anaglyph output leaves a colour mask behind; a masked channel
    // would keep last frame's values and turn the id into another one. Dithering
    // may not touch an id colour either.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DITHER);
    glDrawBuffer(GL_BACK);
    data->pick_pass = 1;
    npPickNarrowBegin(data, x, y);
    npStereoPickView(data);
    const int32_t id = npPickRead(x, y);
    npPickNarrowEnd(data);
    data->pick_pass = saved_pick;
    data->normalize_mode = saved_normalize;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glMatrixMode(GLenum(mode));
    return id;
}
