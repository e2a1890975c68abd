// SPDX-License-Identifier: MIT
#include "support/gl_window.h"

#include <GL/freeglut.h>

#include "platform/platform.h"
#include "render/glyph.h"
#include "render/soft_raster.h"

static int s_window = 0;

static void initGlut() {
    if (glutGet(GLUT_INIT_STATE)) return;
    npPlatformXThreads();  // as the program does first: recordings read on a thread
    static char name[] = "vexa_gl_tests";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    // Closing a window must not end the test process.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
}

static int createHidden(const char* title) {
    initGlut();
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kNPtestGLSize, kNPtestGLSize);
    int id = glutCreateWindow(title);
    glutHideWindow();
    glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    return id;
}

int npTestGLWindow() {
    if (s_window == 0) s_window = createHidden("vexa GL test");
    glutSetWindow(s_window);
    glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    return s_window;
}

int npTestGLFreshWindow() {
    npTestGLWindow();
    return createHidden("vexa GL test (fresh context)");
}

void npTestGLDestroyWindow(int window) {
    if (window != 0 && window != s_window) glutDestroyWindow(window);
    npTestGLWindow();
}

NPubyteRGBA npTestReadPixel(int x, int y) {
    NPubyteRGBA px = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    return px;
}

std::vector<NPubyteRGBA> npTestReadFrame() {
    std::vector<NPubyteRGBA> frame(static_cast<size_t>(kNPtestGLSize) * kNPtestGLSize);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kNPtestGLSize, kNPtestGLSize, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    return frame;
}

void GLTest::SetUp() {
    ContextTest::SetUp();
    npTestGLWindow();
    // A test may have built lists in another context since; build a block here.
    npInitGlyphLists();
    // GL's own drawing unless a test turns our rasteriser on: most tests look at
    // what GL draws from the lists and batches.
    npSoftSetMode(2);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
