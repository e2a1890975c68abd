// SPDX-License-Identifier: MIT
// The plain display path: window creation, the game-mode attempts and the
// full-screen window, the full-screen toggle, reshape, paced display and idle,
// and the view of the active camera.
// Dependencies: freeglut, the scene pass, glyph lists and textures, the frame
// driver, the platform sleep. The callbacks are registered by the program (app).
// NOTE: the stereo buffer pair is asked for only where the display offers it;
// without it one back buffer is drawn (gl_stereo_buffers records which it is).
#include "display/window.h"


#include <GL/freeglut.h>

#include <cmath>

#include "core/console.h"
#include "display/capture.h"
#include "display/frame.h"
#include "display/hud.h"
#include "display/labels.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "render/gl_context.h"
#include "render/glyph.h"
#include "render/scene.h"
#include "render/texture.h"
#include "display/stereo.h"

//------------------------------------------------------------------------------
// Constants and module state
//------------------------------------------------------------------------------

static const char* const kGameModes[] = {
    "1920x1080:32@121", "1920x1080:32@120", "1920x1080:32@119", "1920x1080:32@60",
};
static constexpr float kStereoRefreshMin = 99.0f;
static constexpr int kWindowX = 40, kWindowY = 40, kWindowWidth = 640, kWindowHeight = 480;
static constexpr double kLookAtOffsetY = 1e-10;
static constexpr float kEyeScale = 0.01f;


//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

static NPnode* viewCamera(NPdata* data) {
    if (data->selected_camera) return data->selected_camera;
    if (data->root_nodes && data->root_count > 1) return data->root_nodes[1];
    return nullptr;
}

// Reads whether the current GL context really has left and right back buffers.
static void recordStereoBuffers(NPdata* data) {
    GLboolean pair = GL_FALSE;
    glGetBooleanv(GL_STEREO, &pair);
    data->display.gl_stereo_buffers = pair ? 1 : 0;
}

// The look-at with up (0, 0, 1), in double precision so that the 1e-10 offset
// of the centre keeps a camera looking straight down from being degenerate.
static void lookAt(double ex, double ey, double ez, double cx, double cy, double cz) {
    double f[3] = {cx - ex, cy - ey, cz - ez};
    double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (fl == 0.0) return;  // no direction at all: leave the identity
    for (double& v : f) v /= fl;
    double s[3] = {f[1], -f[0], 0.0};  // f x (0, 0, 1)
    double sl = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    if (sl != 0.0) { s[0] /= sl; s[1] /= sl; }
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const GLdouble m[16] = {
        s[0], u[0], -f[0], 0.0,
        s[1], u[1], -f[1], 0.0,
        s[2], u[2], -f[2], 0.0,
        0.0,  0.0,  0.0,   1.0,
    };
    glMultMatrixd(m);
    glTranslated(-ex, -ey, -ez);
}

static void cameraLookAt(const NPnode* camera, float scale) {
    const float ex = camera->translate.x * scale;
    const float ey = camera->translate.y * scale;
    const float ez = camera->translate.z * scale;
    lookAt(ex, ey, ez, static_cast<double>(ex + camera->rotate_vec.x),
           static_cast<double>(ey + camera->rotate_vec.y) + kLookAtOffsetY,
           static_cast<double>(ez + camera->rotate_vec.z));
}

static void scenePass(NPdata* data) {
    npGLFrameState(data);
    npGLShading(data);
    npDrawScene(data);
    npLabelsDraw(data, 1.0f);
}

// Tries the game-mode strings in order; true once one is entered.
static bool tryGameMode() {
    npPrintf("Attempting Game Mode, please ignore GLUT warnings\n");
    for (const char* mode : kGameModes) {
        glutGameModeString(mode);
        if (glutEnterGameMode() != 0 && glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) return true;
    }
    return false;
}

// Lists and textures for the context that is current now. Its callbacks are
// the program's to register (app), once the window is made.
static void prepareContext(NPdata* data) {
    npPlatformKeysWatch();
    data->pick_pass = 0;
    npGlContextPrepare(data);
    recordStereoBuffers(data);
}

// Shows the current window full screen.
// NOTE: without a window manager GLUT's full screen keeps the offset of the
// window's position (the picture lands at -40, -40); a move to the corner in the
// same request puts it on the screen. Window managers full-screen it either way.
static void showFullScreen() {
    glutShowWindow();
    glutPositionWindow(0, 0);
    glutFullScreen();
}

// Reads the game mode's figures and prints them. Returns whether its rate allows
// stereo.
static bool reportGameMode(NPdata* data) {
    glutSetWindowTitle("Vexa - GameMode");
    data->window_width = glutGameModeGet(GLUT_GAME_MODE_WIDTH);
    data->window_height = glutGameModeGet(GLUT_GAME_MODE_HEIGHT);
    data->pixel_depth = glutGameModeGet(GLUT_GAME_MODE_PIXEL_DEPTH);
    data->refresh_rate = static_cast<float>(glutGameModeGet(GLUT_GAME_MODE_REFRESH_RATE));
    npPrintf("FullScreen Game Mode: %dx%d:%d@%d\n", data->window_width, data->window_height,
             data->pixel_depth, static_cast<int>(data->refresh_rate));
    if (data->refresh_rate >= kStereoRefreshMin) {
        npPrintf("Stereo 3D enabled\n");
        return true;
    }
    npPrintf("Stereo 3D disabled, low refresh rate\n");
    return false;
}

//------------------------------------------------------------------------------
// Window and full screen
//------------------------------------------------------------------------------

void npWindowCreate(NPdata* data) {
    data->full_screen = 1;
    data->stereo = 1;

    // The program's own arguments are not GLUT's. A process that already set up
    // GLUT (a test) keeps it: a second glutInit would end the process.
    if (!glutGet(GLUT_INIT_STATE)) {
        int argc = 0;
        glutInit(&argc, nullptr);
    }
    npWindowDisplayMode(data->stereo);
    glutInitWindowPosition(kWindowX, kWindowY);
    glutInitWindowSize(kWindowWidth, kWindowHeight);

    data->window_id = glutCreateWindow("Vexa");
    glutSetWindow(data->window_id);
    glutHideWindow();

    const bool game_mode = tryGameMode();
    prepareContext(data);

    if (!game_mode) {
        npPrintf("FullScreen Window\n");
        showFullScreen();
    } else if (!reportGameMode(data)) {
        data->stereo = 0;
    }
    npPrintf("\nSystem Ready...\n\n");
}

void npWindowCreateHidden(NPdata* data, int width, int height) {
    data->full_screen = 0;
    data->stereo = 1;
    if (!glutGet(GLUT_INIT_STATE)) {
        int argc = 0;
        glutInit(&argc, nullptr);
    }
    npWindowDisplayMode(0);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    data->window_id = glutCreateWindow("Vexa");
    glutSetWindow(data->window_id);
    glutHideWindow();
    prepareContext(data);
    data->window_width = width;
    data->window_height = height;
    npPrintf("\nSystem Ready...\n\n");
}

void npFullScreenToggle() {
    NPdata* data = npGetData();
    if (!data) return;
    npCaptureSettle(data);  // the window may change under a movie frame's read

    if (data->full_screen) {
        if (glutGameModeGet(GLUT_GAME_MODE_ACTIVE)) {
            glutLeaveGameMode();
            npGlContextKeepOnly(data, data->window_id);  // the game mode's context is gone
            glutSetWindow(data->window_id);
            glutShowWindow();
        }
        prepareContext(data);
        npStereoUsePlainPath(data);
        glutPositionWindow(kWindowX, kWindowY);
        glutReshapeWindow(kWindowWidth, kWindowHeight);
        data->full_screen = 0;
        npPrintf("Exit FullScreen\n");
        return;
    }

    glutSetWindow(data->window_id);
    glutHideWindow();
    npWindowDisplayMode(data->stereo);
    const bool game_mode = tryGameMode();
    prepareContext(data);
    npStereoUsePlainPath(data);
    if (!game_mode) {
        npPrintf("FullScreen Window\n");
        showFullScreen();
    } else {
        data->stereo = reportGameMode(data) ? 1 : 0;
    }
    data->full_screen = 1;
}

bool npWindowDisplayMode(int32_t stereo) {
    const unsigned mode = GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH;
    if (stereo) {
        // A mode the display cannot give makes window creation end the process.
        glutInitDisplayMode(mode | GLUT_STEREO);
        if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) return true;
    }
    glutInitDisplayMode(mode);
    return false;
}

//------------------------------------------------------------------------------
// Plain path callbacks
//------------------------------------------------------------------------------

void npReshape(int width, int height) {
    NPdata* data = npGetData();
    if (!data) return;
    data->window_width = width;
    data->window_height = height;
    npPrintf("GL Resize: %dx%d\n", width, height);

    // Camera defaults stand in for a camera root without its record.
    NPcamera fallback = {};
    fallback.fov = 35.0f;
    fallback.aspect_ratio = 1.777778f;
    fallback.clip_near = 0.1f;
    fallback.clip_far = 2000.0f;
    NPnode* root = (data->root_nodes && data->root_count > 1) ? data->root_nodes[1] : nullptr;
    NPcamera* cam = (root && root->type == kNPnodeCamera && root->data)
                        ? static_cast<NPcamera*>(root->data) : &fallback;

    if (height > 0) cam->aspect_ratio = static_cast<float>(width) / static_cast<float>(height);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    gluPerspective(cam->fov, cam->aspect_ratio, cam->clip_near, cam->clip_far);
    glMatrixMode(GL_MODELVIEW);

    // A reshape draws but shows nothing: no animation step of its own.
    if (!npStereoPlainFrame(data)) npDrawView(data);
}

int npFramePacingDelay(int last_ms, int now_ms) {
    const long long elapsed = static_cast<long long>(now_ms) - last_ms;
    if (elapsed < 0 || elapsed >= kNPframeIntervalMs) return 0;
    return kNPframeIntervalMs - static_cast<int>(elapsed);
}

int npFramePace(int* last_ms, int now_ms) {
    const int delay = npFramePacingDelay(*last_ms, now_ms);
    *last_ms = now_ms + delay;
    return delay;
}

void npFramePacingReset(NPdata* data) {
    data->display.pacing_started = 0;
    data->display.pacing_last_ms = 0;
}

void npDisplay() {
    NPdata* data = npGetData();
    if (!data) return;
    if (!data->display.pacing_started) {
        data->display.pacing_last_ms = glutGet(GLUT_ELAPSED_TIME);
        data->display.pacing_started = 1;
    }
    npPlatformSleepMs(npFramePace(&data->display.pacing_last_ms, glutGet(GLUT_ELAPSED_TIME)));
    npHudFrameBegin(data, false);
    npSetView(data);
    npHudFrameEnd(data);
    // After everything shown, the on-screen layer included: what you see.
    npCaptureFrameEnd(data, data->stereo && data->display.gl_stereo_buffers ? kNPcaptureQuadBuffer
                                                                      : kNPcaptureMono);
    glutSwapBuffers();
}

void npIdle() { npDisplay(); }

//------------------------------------------------------------------------------
// Views
//------------------------------------------------------------------------------

// NOTE: the camera is taken after the frame driver, which may load files and
// change the selection; a camera chosen before it could be gone by now.
void npSetView(NPdata* data) {
    npFrameUpdate(data);
    // With stereo output the plain path draws the eye pair of the same camera.
    if (npStereoPlainFrame(data)) return;
    npDrawView(data);
}

void npDrawView(NPdata* data) {
    NPnode* camera = viewCamera(data);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!camera) return;

    // Without a real left/right pair the stereo setting draws one back buffer.
    if (data->stereo && data->display.gl_stereo_buffers) {
        glDrawBuffer(GL_BACK_RIGHT);
        glLoadIdentity();
        cameraLookAt(camera, 1.0f);
        scenePass(data);
        glMatrixMode(GL_MODELVIEW);
        glDrawBuffer(GL_BACK_LEFT);
        glLoadIdentity();
    }
    cameraLookAt(camera, 1.0f);
    scenePass(data);
}

void npSetViewScaled(NPdata* data) {
    npFrameUpdate(data);
    npLoadViewScaled(data);
}

void npLoadViewScaled(NPdata* data) {
    NPnode* camera = viewCamera(data);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (camera) cameraLookAt(camera, kEyeScale);
}

void npWindowQuit() { glutLeaveMainLoop(); }

NPviewHandlers npWindowHandlers() { return {npDisplay, npReshape, npIdle}; }
