// SPDX-License-Identifier: MIT
// GL test support: ONE hidden GLUT window per test process (double-buffered RGBA
// with depth, kNPtestGLSize square), its GL context made current, and read-back of
// the back buffer. Tests draw into GL_BACK and read it before any swap.
//
//   npTestGLWindow()        creates the window on first use (GLUT initialised with a
//                           fake argv), makes it current, resets the viewport.
//   npTestGLFreshWindow()   a second hidden window with its own, fresh GL context
//                           (texture and list names start at 1); destroy it with
//                           npTestGLDestroyWindow, which makes the shared one current.
//   npTestReadPixel/Frame   glReadPixels of GL_BACK as RGBA bytes.
//   GLTest                  ContextTest plus the window and the glyph lists.
#ifndef VEXA_TESTS_SUPPORT_GL_WINDOW_H
#define VEXA_TESTS_SUPPORT_GL_WINDOW_H

#include <cstdint>
#include <vector>

#include "core/types.h"
#include "support/context.h"

constexpr int kNPtestGLSize = 256;           // width and height of the test windows

// Returns the GLUT id of the shared test window, now current.
int npTestGLWindow();
// Creates another hidden window with a fresh GL context and makes it current.
int npTestGLFreshWindow();
// Destroys a window made by npTestGLFreshWindow; the shared window is current again.
void npTestGLDestroyWindow(int window);

// One pixel of the back buffer (x, y from the bottom left).
NPubyteRGBA npTestReadPixel(int x, int y);
// The whole back buffer, kNPtestGLSize^2 pixels, bottom row first.
std::vector<NPubyteRGBA> npTestReadFrame();

// Each test: a fresh context (ContextTest), the shared window current with a full
// viewport, and the geometry lists built for its GL context.
class GLTest : public ContextTest {
protected:
    void SetUp() override;
};

#endif
