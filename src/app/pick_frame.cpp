// SPDX-License-Identifier: MIT
// The pick frame: the view on screen (the tracked centre eye on the stereo path)
// drawn in id colours, then the pick at the pointer.
#include "app/pick_frame.h"

#include <GL/gl.h>

#include "commands/select.h"
#include "display/stereo.h"
#include "render/pick.h"

void npMousePickFrame(NPdata* data, int x, int y) {
    // NOTE: the anaglyph output leaves a colour mask behind; a masked channel
    // would keep last frame's values and turn the id into another one. Dithering
    // may not touch an id colour either.
    // The pick frame is never shown: the matrices and the draw buffer go back as
    // they were, so the next frame draws as if no press had come between (a view
    // left behind would blank it), and it takes no animation step.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DITHER);
    glDrawBuffer(GL_BACK);
    npPickNarrowBegin(data, x, y);
    npStereoPickView(data);
    npPickSelect(data, npPickRead(x, y));
    npPickNarrowEnd(data);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glPopAttrib();
}
