// The pick frame: a frame of the plain view set-up drawn in id colours, then the
// pick at the pointer.
#include "app/pick_frame.h"

#include <GL/gl.h>

#include "display/window.h"
#include "render/pick.h"

void npMousePickFrame(NPdata* data, int x, int y) {
    // NOTE: the anaglyph output leaves a colour mask behind; a masked channel
    // would keep last frame's values and turn the id into another one. Dithering
    // may not touch an id colour either.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DITHER);
    npPickNarrowBegin(data, x, y);
    npSetView(data);
    npPick(data, x, y);
    npPickNarrowEnd(data);
    glPopAttrib();
}
