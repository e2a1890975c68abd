// SPDX-License-Identifier: MIT
// The program's GLUT callbacks: the one place that registers them.
#include "app/callbacks.h"

#include <GL/freeglut.h>

#include "app/keys.h"
#include "display/capture.h"
#include "display/hud.h"
#include "display/pick_frame.h"
#include "input/mouse_glut.h"
#include "ui/ui.h"

void npAppMouseButton(int button, int state, int x, int y) {
    NPdata* data = npGetData();
    if (!data) return;
    // A panel under the pointer takes the press; otherwise it is the scene's, and
    // a press picks what the pick frame reads under the pointer.
    if (npUiMouseButtonEvent(data, button, state, x, y, nullptr)) return;
    npMouseWindowButton(data, button, state, x, y, npPickFrame);
}

void npAppMouseMotion(int x, int y) {
    NPdata* data = npGetData();
    if (!data) return;
    // A drag that began on a panel stays the panel's.
    if (npUiPointerEvent(data, x, y)) npMouseMotionEvent(data, x, y);
}

static void passiveMotion(int x, int y) {
    NPdata* data = npGetData();
    if (!data) return;
    npUiPointerEvent(data, x, y);
    npHudPassiveMotion(x, y);  // the look under the pointer
}

static void entry(int state) {
    NPdata* data = npGetData();
    if (!data) return;
    if (state == GLUT_LEFT) npUiPointerLeft(data);
    npHudEntry(state);
}

// A window about to go (closed, game mode left, the process ending): a movie
// frame still being read from it is read first.
static void windowClosing() { npCaptureSettle(npGetData()); }

void npAppRegisterView(const NPviewHandlers& view) {
    glutDisplayFunc(view.display);
    glutReshapeFunc(view.reshape);
    glutIdleFunc(view.idle);
}

void npAppRegisterWindow(const NPviewHandlers& view) {
    glutKeyboardFunc(npAppKeyDown);
    glutKeyboardUpFunc(npAppKeyUp);
    glutSpecialFunc(npAppSpecialDown);
    glutSpecialUpFunc(npAppSpecialUp);
    glutMouseFunc(npAppMouseButton);
    glutMotionFunc(npAppMouseMotion);
    npAppRegisterView(view);
    glutPassiveMotionFunc(passiveMotion);
    glutEntryFunc(entry);
    glutCloseFunc(windowClosing);
}

void npAppFullScreenToggle() {
    npFullScreenToggle();
    // The toggle may have entered game mode in a window of its own.
    npAppRegisterWindow(npWindowHandlers());
}
