// SPDX-License-Identifier: MIT
// Render test helpers on top of support/gl_window.h: a plain camera view, a scene
// pass, projection of a world point to a pixel, picking a pixel, solid textures.
#ifndef VEXA_TESTS_RENDER_VIEW_H
#define VEXA_TESTS_RENDER_VIEW_H

#include <GL/glu.h>

#include <cstdlib>
#include <vector>

#include "core/data.h"
#include "render/pick.h"
#include "render/scene.h"
#include "support/gl_window.h"

// Perspective of 35 degrees on the square test window, looking from eye to centre.
inline void npTestView(NPfloatXYZ eye, NPfloatXYZ centre, NPfloatXYZ up) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, 1.0, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

// The three calls of one scene pass, with the view already loaded.
inline void npTestScenePass(NPdata* data, bool pick) {
    data->pick_pass = pick ? 1 : 0;
    npGLFrameState(data);
    npGLShading(data);
    npDrawScene(data);
    data->pick_pass = 0;
}

// Window pixel of a world point under the current matrices; false when behind.
inline bool npTestProject(NPfloatXYZ p, int* x, int* y) {
    GLdouble mv[16], pr[16], wx, wy, wz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    if (!gluProject(p.x, p.y, p.z, mv, pr, vp, &wx, &wy, &wz)) return false;
    *x = static_cast<int>(wx);
    *y = static_cast<int>(wy);
    return wz > 0.0 && wz < 1.0;
}

// Pixels of a frame that are not black.
inline int npTestLit(const std::vector<NPubyteRGBA>& f) {
    int n = 0;
    for (const NPubyteRGBA& c : f) n += (c.r | c.g | c.b) ? 1 : 0;
    return n;
}

// Pixels where two frames differ by more than `by` in a colour channel.
inline int npTestDiffering(const std::vector<NPubyteRGBA>& a, const std::vector<NPubyteRGBA>& b, int by = 0) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += (std::abs(a[i].r - b[i].r) > by || std::abs(a[i].g - b[i].g) > by || std::abs(a[i].b - b[i].b) > by)
                 ? 1 : 0;
    return n;
}

inline int32_t npTestPickAt(int x, int y) {
    NPubyteRGBA c = npTestReadPixel(x, y);
    return npPickDecode(c.r, c.g, c.b);
}

// A 4 x 4 texture of one colour in the current context; returns its name.
inline GLuint npTestSolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    GLubyte px[16 * 4];
    for (int i = 0; i < 16; i++) {
        px[i * 4] = r; px[i * 4 + 1] = g; px[i * 4 + 2] = b; px[i * 4 + 3] = 255;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Pixels of the back buffer for which `match` holds.
template <typename F> inline int npTestCountPixels(F match) {
    int n = 0;
    for (const NPubyteRGBA& c : npTestReadFrame()) n += match(c) ? 1 : 0;
    return n;
}

#endif
