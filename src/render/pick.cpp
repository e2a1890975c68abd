// SPDX-License-Identifier: MIT
// Picking: the id colour of a node, and the read-back and decoding of the pixel
// under the pointer. Drawing and reading only: the click's selection rules are
// the commands'.
// DEPENDENCIES: OpenGL (one-pixel read-back).
// The pick frame itself is drawn by the view set-up with pick_pass set.
#include "render/pick.h"

#include <GL/gl.h>


//------------------------------------------------------------------------------
// Id colours
//------------------------------------------------------------------------------

NPubyteRGBA npPickColor(int32_t id) {
    NPubyteRGBA c;
    c.r = static_cast<uint8_t>(id / 65536);
    c.g = static_cast<uint8_t>((id % 65536) / 256);
    c.b = static_cast<uint8_t>(id % 256);
    c.a = 255;
    return c;
}

int32_t npPickDecode(uint8_t r, uint8_t g, uint8_t b) {
    int32_t n = r * 65536 + g * 256 + b;
    return n >= kNPnodeMax ? 0 : n;
}

NPubyteRGBA npPickColorType3() { return NPubyteRGBA{0, 0, 0, 255}; }

//------------------------------------------------------------------------------
// Read-back
//------------------------------------------------------------------------------

// Reads one RGBA pixel of the back buffer. A position outside the viewport (a
// stale window height, a press on the border) reads as black, never as whatever
// the read-back of a pixel GL does not own would give.
int32_t npPickRead(int x, int y) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (x < vp[0] || y < vp[1] || x >= vp[0] + vp[2] || y >= vp[1] + vp[3]) return 0;
    GLubyte px[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return npPickDecode(px[0], px[1], px[2]);
}

//------------------------------------------------------------------------------
// Narrow pick
//------------------------------------------------------------------------------

// Pixels drawn on each side of the one read.
static constexpr int kPickMargin = 2;

void npPickNarrowBegin(NPdata* data, int x, int y) {
    glPushAttrib(GL_SCISSOR_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x - kPickMargin, y - kPickMargin, 2 * kPickMargin + 1, 2 * kPickMargin + 1);
    // In window pixels; the draw pass turns them into its own view's terms.
    data->render.cull_box[0] = static_cast<float>(x - kPickMargin);
    data->render.cull_box[1] = static_cast<float>(y - kPickMargin);
    data->render.cull_box[2] = static_cast<float>(x + kPickMargin + 1);
    data->render.cull_box[3] = static_cast<float>(y + kPickMargin + 1);
    data->render.cull_narrow = 1;
}

void npPickNarrowEnd(NPdata* data) {
    data->render.cull_narrow = 0;
    glPopAttrib();
}
