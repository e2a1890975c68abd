// SPDX-License-Identifier: MIT
// The stereo display path: at start-up it creates the SDK's window, viewport and
// tracker, and its display, reshape and idle handlers replace the plain ones (the
// program registers them). Each frame
// the idle callback hands the head pose to the SDK and loads the camera view at
// 1/100 scale; the display callback draws the left and then the right eye with the
// SDK's matrices. The SDK lives in sdk/; nothing outside this file calls it.
#include "display/stereo.h"


#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/data.h"
#include "display/capture.h"
#include "display/eye_scene.h"
#include "display/frame.h"
#include "platform/desktop_dirs.h"
#include "display/hud.h"
#include "display/labels.h"
#include "display/window.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "render/scene.h"
#include "sdk/ox_common.h"
#include "sdk/ox_stereo_gl.h"
#include "sdk/ox_tracker.h"

using orrex::common::EntryType;
using orrex::common::Log;
using orrex::common::Matrix4;
using orrex::stereo::StereoGl;

static constexpr const char* kGameModeTitle = "Vexa - GameMode";
static constexpr int kStereoX = 0, kStereoY = 0;
static constexpr unsigned kStereoWidth = 1920, kStereoHeight = 1080;
static constexpr float kZeroParallaxStep = 0.8f;   // F5 multiplies, F6 divides
static constexpr float kZeroParallaxMin = 0.05f, kZeroParallaxMax = 20.0f;
static constexpr float kSeparationStep = 1.25f;    // F8 multiplies, F7 divides
static constexpr float kSeparationMin = 1.0f / 64.0f, kSeparationMax = 8.0f;
static constexpr float kEyeScale = 0.01f;          // the stereo path's scene scale
static constexpr float kLogoHalfSide = 0.03f;
static constexpr int kBmpHeaderSize = 54;
// Larger than any logo; keeps a forged header from asking for gigabytes.
static constexpr int32_t kBmpMaxSide = 16384;

// The stereo holder and the kit's set-up are per process, like the window
// they draw into; the main thread alone makes and reads them.
static NPstereoHolder* gHolder = nullptr;
static bool gSdkInitialized = false;

//----------------------------------------------------------------------------
// Holder and log
//----------------------------------------------------------------------------

NPstereoHolder* npStereoHolderGet() { return gHolder; }

NPstereoHolder* npStereoHolderCreate() {
    if (!gHolder) gHolder = static_cast<NPstereoHolder*>(calloc(1, sizeof(NPstereoHolder)));
    return gHolder;
}

void npStereoLogCreate() { Log::create(kNPstereoLogName, EntryType::Info); }

bool npStereoLogExists() { return Log::get() != nullptr; }

void npStereoLogWrite(int entry_type, const char* text) {
    if (Log* log = Log::get()) log->log(static_cast<EntryType>(entry_type), "%s", text);
}

void npStereoLogClose() { Log::close(); }

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------

NPviewHandlers npStereoHandlers() { return {npStereoDisplay, npStereoReshape, npStereoIdle}; }

void npStereoSetup() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.7777777777777777, 0.1, 10000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool npStereoInitialize() {
    const unsigned long window = npPlatformFindWindow(kGameModeTitle);
    if (gSdkInitialized) return true;
    if (StereoGl::initialize(window) != 0) {
        npStereoLogWrite(0, "Failed to synchronize the left and right frame.\n");
        return false;
    }
    gSdkInitialized = true;
    return true;
}

bool npStereoCreate() {
    NPstereoHolder* holder = npStereoHolderCreate();
    if (!holder) return false;
    NPstereoState* state = static_cast<NPstereoState*>(calloc(1, sizeof(NPstereoState)));
    if (!state) return false;
    state->head_tracking = 1;
    state->zero_parallax_factor = 1.0f;
    state->separation_scale = 1.0f;
    npHeadTrackingReset(&state->head);
    state->tracker = new orrex::tracker::TrackerSystem(nullptr);
    holder->stereo_state = state;

    state->window = StereoGl::createStereoWindow(kStereoX, kStereoY, kStereoWidth,
                                                 kStereoHeight, orrex::stereo::StereoModeAuto);
    if (!state->window) return false;
    state->viewport = StereoGl::createStereoViewport();
    if (!state->viewport) return false;
    state->viewport->setTrackingMode(1);

    orrex::stereo::StereoFrustum* frustum = state->viewport->getFrustum();
    if (!frustum) return false;
    // The figures printed are the viewer's: the settings' distance and separation.
    if (const NPdata* data = npGetData()) {
        frustum->setViewingDistance(data->core.settings.viewing_distance_mm * 0.001f);
        frustum->setEyeSeparation(data->core.settings.eye_separation_mm * 0.001f);
    }
    npPrintf("StereoLevel: %f\n", frustum->getStereoLevel());
    npPrintf("parallax: %f\n", frustum->getParallax());

    state->window->attachViewport(state->viewport, -1);
    return true;
}

NPlogo* npLogoInit() {
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMaterialfv(GL_FRONT, GL_AMBIENT, kWhite);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kWhite);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);

    NPlogo* logo = static_cast<NPlogo*>(calloc(1, sizeof(NPlogo)));
    if (!logo) return nullptr;
    GLuint name = 0;
    glGenTextures(1, &name);
    logo->texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A missing logo leaves the texture empty; start-up goes on without it.
    if (!npLogoReadBMP(kNPlogoFile) && !npLogoReadBMP(kNPlogoFileParent)) {
        // Neither beside us nor above: where an installed program keeps it.
        const std::string installed = npPlatformFindDataFile("", kNPlogoFile);
        if (installed != kNPlogoFile) (void)npLogoReadBMP(installed.c_str());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return logo;
}

void npStereoInitialView() {
    float eye[3] = {0.0f, 0.0f, 20.0f};
    NPstereoState* state = gHolder ? gHolder->stereo_state : nullptr;
    if (state && state->window) {
        // The record's position p (bytes 28 to 39) is the screen seen from the viewer.
        if (const orrex::stereo::DisplayInfo* display = state->window->getDisplay())
            for (int i = 0; i < 3; ++i) eye[i] = -display->position[i];
    }
    // The centre is the eye plus p: the origin.
    gluLookAt(eye[0], eye[1], eye[2], 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void npStereoTeardown() {
    if (!gHolder) return;
    if (NPstereoState* state = gHolder->stereo_state) {
        if (state->window) state->window->removeReference();
        state->window = nullptr;
        if (state->viewport) state->viewport->removeReference();
        state->viewport = nullptr;
        if (state->tracker) state->tracker->removeReference();
        state->tracker = nullptr;
        free(state);
        gHolder->stereo_state = nullptr;
    }
    free(gHolder);
    gHolder = nullptr;
}

//----------------------------------------------------------------------------
// Callbacks
//----------------------------------------------------------------------------

static NPstereoState* currentState() { return gHolder ? gHolder->stereo_state : nullptr; }

static orrex::stereo::EyeBuffer* eyeBuffer(NPstereoState* state) {
    return state && state->window ? state->window->getEyeBuffer() : nullptr;
}

// How the eye-buffer object sends this frame's eyes to the screen.
static NPcaptureOutput captureOutput(NPstereoState* state) {
    orrex::stereo::EyeBuffer* buffer = eyeBuffer(state);
    if (!buffer) return kNPcaptureMono;
    switch (buffer->getOutputMode()) {
    case orrex::stereo::OutputMode::QuadBuffer: return kNPcaptureQuadBuffer;
    case orrex::stereo::OutputMode::Anaglyph: return kNPcaptureAnaglyph;
    case orrex::stereo::OutputMode::Mono: break;
    }
    return kNPcaptureMono;
}

void npStereoIdle() {
    NPstereoState* state = currentState();
    NPdata* data = npGetData();
    if (!state || !data) return;

    // NOTE: the head pose, the frame driver and the camera view are the display
    // callback's now: the frame's one animation step and the view it is drawn
    // from belong to the frame that is shown, whatever ran between them.
    if (gHolder->logo) glMatrixMode(GL_MODELVIEW);

    // Keep the SDK's window where GLUT's is.
    if (state->window) {
        const int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
        if (x != state->window->getScreenX() || y != state->window->getScreenY())
            state->window->move(x, y);
    }
    npLoadViewScaled(data);
    glutPostRedisplay();
}

// Where the scene's depth sits: the zero-parallax plane and the depths that
// must keep within the comfort limit, in the eye scale's units.
static void updateSceneDepth(NPdata* data, NPstereoState* state) {
    orrex::stereo::StereoFrustum* frustum =
        state->viewport ? state->viewport->getFrustum() : nullptr;
    if (!frustum) return;
    const float zero = npStereoZeroParallaxDepth(data) * kEyeScale * state->zero_parallax_factor;
    // Content from half the zero-parallax distance out to the horizon (the grid
    // reaches it) stays within the limit.
    frustum->setSceneDepth(zero, 0.5f * zero, INFINITY);
}

// The eye pair (one centre eye for mono output) of the scaled camera view in
// the model-view matrix. The logo cube is drawn where the holder has one.
static void drawEyes(NPdata* data, NPstereoState* state, NPstereoHolder* holder) {
    updateSceneDepth(data, state);
    orrex::stereo::EyeBuffer* buffer = eyeBuffer(state);
    const bool mono = buffer && buffer->getOutputMode() == orrex::stereo::OutputMode::Mono;
    static const int kPair[2] = {0, 1};
    static const int kCentre[1] = {orrex::stereo::kCentreEye};
    static const GLenum kEyeBuffers[2] = {GL_BACK_LEFT, GL_BACK_RIGHT};
    const int* eyes = mono ? kCentre : kPair;
    const int count = mono ? 1 : 2;
    const NPcaptureOutput output = captureOutput(state);
    for (int i = 0; i < count; ++i) {
        if (state->eye_configured == 1)
            npStereoLogWrite(0, "Mismatched stereo eye setup: existing eye already configured\n");
        npStereoBeginEye(state, eyes[i]);
        if (buffer) buffer->selectEyeBuffer(kEyeBuffers[i]);
        npCaptureEyeBegin(data, i, output);
        npDrawEyeScene(holder);
        npLabelsDraw(data, 0.01f);  // the eye's scene is drawn at 1/100
        npCaptureEyeEnd(data, i, output);
        npStereoEndEye(state);
    }
}

// Paces shown frames as the plain path does, so that playback runs at the same
// speed on both paths: at most one frame per interval, a slow frame not slowed
// further.
// Counted from the previous swap, on the monotonic clock: quick frames are
// shown a steady 16 to 17 ms apart (the sleep is in whole milliseconds, rounded
// up), never sooner, and a slow frame waits for nothing. The swap is placed at
// its end less the shortest a swap has lately taken: one held up on its way (the
// process preempted there) moves the next frame later by as much, never nearer,
// while the usual swap keeps the 16 ms cadence.
int npStereoPaceSleepMs(NPstereoState* state, double now) {
    const double interval = kNPframeIntervalMs / 1000.0;
    if (!state->paced) {
        state->last_swap_s = now - interval;
        state->swap_floor_s = 0.0;
        state->paced = 1;
    }
    const double wait = state->last_swap_s + interval - now;
    return wait > 0.0 && wait <= interval ? static_cast<int>(std::ceil(wait * 1000.0)) : 0;
}

void npStereoPaceSwapped(NPstereoState* state, double before, double after) {
    const double took = after - before;
    // The floor follows the swaps down at once and up slowly (1% a frame).
    state->swap_floor_s = state->swap_floor_s > 0.0 ? std::fmin(took, state->swap_floor_s * 1.01) : took;
    state->last_swap_s = after - state->swap_floor_s;
}

static void paceAndSwap(NPstereoState* state) {
    npPlatformSleepMs(npStereoPaceSleepMs(state, npPlatformNowSeconds()));
    const double before = npPlatformNowSeconds();
    glutSwapBuffers();
    npStereoPaceSwapped(state, before, npPlatformNowSeconds());
}

void npStereoDisplay() {
    NPstereoState* state = currentState();
    NPdata* data = npGetData();
    if (!gHolder || !gHolder->logo || !state || !data) return;

    // One animation step per shown frame, before either eye: both eyes draw the
    // same state, and the view is the one the step left.
    npFrameUpdate(data);
    npHeadPoseUpdate(state);
    npHudFrameBegin(data, true);
    glMatrixMode(GL_MODELVIEW);
    npLoadViewScaled(data);
    drawEyes(data, state, gHolder);
    npHudFrameEnd(data);  // over both eyes at once, on the screen plane
    if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state)) buffer->endFrame();
    npCaptureFrameEnd(data, captureOutput(state));  // after everything shown: what you see
    paceAndSwap(state);
}

static void popEyeMatrices() {
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
}

void npStereoBeginEye(NPstereoState* state, int eye) {
    if (!state) return;
    // NOTE: an eye left open would leave its matrices on the stacks; close it first
    // so that the stacks stay balanced (the projection stack is only two deep).
    if (state->eye_configured) popEyeMatrices();

    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GLfloat camera[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);

    orrex::stereo::StereoFrustum* frustum =
        state->viewport ? state->viewport->getFrustum() : nullptr;
    if (frustum) {
        GLfloat matrix[16];
        frustum->getEyeViewMatrix(eye, matrix);
        glLoadMatrixf(matrix);
        glMultMatrixf(camera);
        frustum->getEyeProjectionMatrix(eye, matrix);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(matrix);
    }
    glMatrixMode(GLenum(mode));
    state->eye_configured = 1;
}

void npStereoEndEye(NPstereoState* state) {
    if (!state) return;
    if (state->eye_configured == 0) {
        npStereoLogWrite(0,
            "Mismatched stereo eye setup: trying to clear nonexistent eye configuration\n");
        // Nothing was pushed for this eye; popping would underflow the stacks.
        return;
    }
    popEyeMatrices();
    state->eye_configured = 0;
}

void npStereoReshape(int width, int height) {
    NPstereoState* state = currentState();
    if (state && state->window && width >= 0 && height >= 0)
        state->window->resize(unsigned(width), unsigned(height));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A zero height (minimised window) must not divide by zero.
    gluPerspective(35.0, height > 0 ? double(width) / height : 1.0, 0.1, 10000.0);
    glViewport(0, 0, width, height);
}

//----------------------------------------------------------------------------
// Head pose
//----------------------------------------------------------------------------

static void announce(int32_t event) {
    if (event == kNPheadLost) {
        npPrintf("Head tracking lost\n");
        npStereoLogWrite(1, "Head tracking lost\n");
    } else if (event == kNPheadResumed) {
        npPrintf("Head tracking resumed\n");
        npStereoLogWrite(2, "Head tracking resumed\n");
    }
}

void npHeadPoseUpdate(NPstereoState* state) {
    if (!state) return;
    if (state->tracker) state->tracker->captureTargets();
    Matrix4 pose = Matrix4::IDENTITY();
    orrex::tracker::TrackerTarget* head =
        state->tracker ? state->tracker->getDefaultHeadTarget() : nullptr;
    const NPdata* data = npGetData();
    if (state->head_tracking == 1 && head && head->isEnabled() && data) {
        // The samples pass through inversion, smoothing and the drop-out rule,
        // every one of the frame's at the time it arrived, so the filter's speed
        // is the head's, not the frame rate's; then the frame's own time.
        const orrex::tracker::TimedSample* samples = head->getCaptured();
        const size_t count = head->getCapturedCount();
        for (size_t i = 0; i < count; ++i) {
            const orrex::tracker::HeadSample& sample = samples[i].sample;
            const double raw[6] = {sample.x, sample.y, sample.z,
                                   sample.yaw, sample.pitch, sample.roll};
            const double time = std::fmax(samples[i].time, state->head.step_time);
            announce(npHeadTrackingStep(&state->head, &data->core.settings, time, raw));
        }
        state->head_samples = head->getSampleCount();
        announce(npHeadTrackingStep(&state->head, &data->core.settings, npPlatformNowSeconds(),
                                    nullptr));
        double offset[6];
        npHeadTrackingOffset(&state->head, offset);
        pose = orrex::tracker::poseFromSample(
            {offset[0], offset[1], offset[2], offset[3], offset[4], offset[5]});
    } else if (state->head_tracking == 1) {
        pose = npHeadPose(state);
    }
    orrex::stereo::StereoFrustum* frustum =
        state->viewport ? state->viewport->getFrustum() : nullptr;
    if (frustum) frustum->setHeadPose(pose, 0);
}

Matrix4 npHeadPose(NPstereoState* state) {
    Matrix4 pose = Matrix4::IDENTITY();
    orrex::tracker::TrackerTarget* head =
        state && state->tracker ? state->tracker->getDefaultHeadTarget() : nullptr;
    Matrix4 tracked;
    if (head && head->isEnabled() && head->getPose(tracked)) pose = tracked;
    return pose;
}

//----------------------------------------------------------------------------
// Logo cube and the stereo request
//----------------------------------------------------------------------------

void npDrawLogoCube(NPlogo* logo) {
    if (!logo) return;
    const float s = kLogoHalfSide;
    struct Corner { float x, y, z, u, v; };
    struct Face { float nx, ny, nz; Corner c[4]; };
    static const Face kFaces[6] = {
        {0, 0, -1, {{-s, -s, -s, 1, 0}, {-s, s, -s, 1, 1}, {s, s, -s, 0, 1}, {s, -s, -s, 0, 0}}},
        {0, 0, 1, {{-s, s, s, 0, 1}, {-s, -s, s, 0, 0}, {s, -s, s, 1, 0}, {s, s, s, 1, 1}}},
        {0, 1, 0, {{-s, s, -s, 0, 1}, {-s, s, s, 0, 0}, {s, s, s, 1, 0}, {s, s, -s, 1, 1}}},
        {0, -1, 0, {{-s, -s, s, 0, 1}, {-s, -s, -s, 0, 0}, {s, -s, -s, 1, 0}, {s, -s, s, 1, 1}}},
        {1, 0, 0, {{s, s, -s, 1, 1}, {s, s, s, 0, 1}, {s, -s, s, 0, 0}, {s, -s, -s, 1, 0}}},
        {-1, 0, 0, {{-s, s, -s, 0, 1}, {-s, -s, -s, 0, 0}, {-s, -s, s, 1, 0}, {-s, s, s, 1, 1}}},
    };

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, logo->texture);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (const Face& face : kFaces) {
        glNormal3f(face.nx, face.ny, face.nz);
        for (const Corner& c : face.c) {
            glTexCoord2f(c.u, c.v);
            glVertex3f(c.x, c.y, c.z);
        }
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void npStereoRequest(NPstereoHolder* holder) {
    NPstereoState* state = holder ? holder->stereo_state : nullptr;
    if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state)) buffer->request();
}

//----------------------------------------------------------------------------
// BMP logo
//----------------------------------------------------------------------------

static uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Returns the pixel-data size the header promises, or 0 when a check fails,
// with the reason in `why`.
static size_t bmpPixelBytes(const uint8_t* h, int32_t* width, int32_t* height, std::string* why) {
    if (h[0] != 'B' || h[1] != 'M') {
        *why = "it is not a BMP picture";
        return 0;
    }
    if (readU32(h + 10) != uint32_t(kBmpHeaderSize)) {
        *why = "its pixels do not start right after the 54-byte header (offset " +
               std::to_string(readU32(h + 10)) + ")";
        return 0;
    }
    if (readU16(h + 26) != 1 || readU16(h + 28) != 24) {
        *why = "it is not a 24-bit picture of one plane (bit count " + std::to_string(readU16(h + 28)) +
               ", planes " + std::to_string(readU16(h + 26)) + ")";
        return 0;
    }
    // Compression must be none: the pixels go to GL as they are.
    if (readU32(h + 30) != 0) {
        *why = "its pixels are compressed";
        return 0;
    }
    const int32_t w = int32_t(readU32(h + 18)), ht = int32_t(readU32(h + 22));
    // NOTE: a negative height (top-down rows) or an empty image is refused, as is a
    // side no logo needs; the size arithmetic below cannot overflow then.
    if (ht < 0 && w > 0) {
        *why = "its rows are stored top-down (negative height), which the logo does not take";
        return 0;
    }
    if (w <= 0 || ht <= 0) {
        *why = "it has no pixels (" + std::to_string(w) + " x " + std::to_string(ht) + ")";
        return 0;
    }
    if (w > kBmpMaxSide || ht > kBmpMaxSide) {
        *why = std::to_string(w) + " x " + std::to_string(ht) + " is more than " +
               std::to_string(kBmpMaxSide) + " along a side";
        return 0;
    }
    const uint64_t row = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
    if (uint64_t(readU32(h + 2)) != row * uint64_t(ht) + kBmpHeaderSize) {
        *why = "its size field says " + std::to_string(readU32(h + 2)) + " bytes where " +
               std::to_string(w) + " x " + std::to_string(ht) + " pixels take " +
               std::to_string(row * uint64_t(ht) + kBmpHeaderSize);
        return 0;
    }
    *width = w;
    *height = ht;
    return size_t(row * uint64_t(ht));
}

// Bytes between the read position and the end of the file (0 when unknown).
static size_t fileBytesLeft(FILE* file) {
    long here = ftell(file);
    if (here < 0 || fseek(file, 0, SEEK_END) != 0) return 0;
    long end = ftell(file);
    if (end < here || fseek(file, here, SEEK_SET) != 0) return 0;
    return size_t(end - here);
}

bool npLogoLoadBMP(const char* file_name, NPlogoImage* image) {
    if (!file_name || !image) return false;
    // Regular files only: a FIFO planted under the logo's name must not hold up
    // start-up. A missing logo is no news; a special file is named.
    int refusal = kNPfileOk;
    FILE* file = npPlatformOpenReadStream(file_name, &refusal);
    if (!file) {
        if (refusal != kNPfileSystem)
            npPrintf("Logo not read: %s %s\n", file_name, npPlatformRefusalText(refusal));
        return false;
    }
    uint8_t header[kBmpHeaderSize];
    int32_t width = 0, height = 0;
    size_t bytes = 0;
    uint8_t* pixels = nullptr;
    // A logo that is there but cannot be used says why: the cube would
    // otherwise just show blank for no visible reason.
    std::string why;
    const size_t got = fread(header, 1, sizeof header, file);
    if (got == sizeof header) bytes = bmpPixelBytes(header, &width, &height, &why);
    else why = got == 0 ? "the file is empty" : "the file ends inside the 54-byte header";
    // A file shorter than its header says is refused like a bad header, before
    // memory is taken for what the header promises.
    if (bytes > 0) {
        const size_t left = fileBytesLeft(file);
        if (left < bytes) {
            why = "the file holds " + std::to_string(left) + " of the " + std::to_string(bytes) +
                  " pixel bytes its header promises";
            bytes = 0;
        }
    }
    if (bytes > 0) {
        pixels = static_cast<uint8_t*>(malloc(bytes));
        if (!pixels) why = "no memory for its pixels";
    }
    if (pixels && fread(pixels, 1, bytes, file) != bytes) {
        free(pixels);
        pixels = nullptr;
        why = "its pixels cannot be read";
    }
    fclose(file);
    if (!pixels) {
        npPrintf("Logo not read: %s: %s\n", file_name, why.c_str());
        return false;
    }
    *image = {width, height, pixels, bytes};
    return true;
}

bool npLogoReadBMP(const char* file_name) {
    NPlogoImage image;
    if (!npLogoLoadBMP(file_name, &image)) return false;
    glTexImage2D(GL_TEXTURE_2D, 0, 4, image.width, image.height, 0, GL_BGR, GL_UNSIGNED_BYTE,
                 image.pixels);
    free(image.pixels);
    return true;
}

//----------------------------------------------------------------------------
// Viewing geometry, comfort keys, the plain path and the pick view
//----------------------------------------------------------------------------

static NPnode* activeCamera(NPdata* data) {
    if (data->selected_camera) return data->selected_camera;
    if (data->root_nodes && data->root_count > 1) return data->root_nodes[1];
    return nullptr;
}

static orrex::stereo::StereoFrustum* currentFrustum() {
    NPstereoState* state = currentState();
    return state && state->viewport ? state->viewport->getFrustum() : nullptr;
}

float npStereoZeroParallaxDepth(NPdata* data) {
    constexpr float kLeast = 1.0f;
    NPnode* camera = activeCamera(data);
    if (!camera) return kLeast;
    NPfloatXYZ target = {0.0f, 0.0f, 0.0f};
    if (camera->proximity.x != 0.0f) {
        target = data->orbit_target;
    } else {
        int32_t pins = 0;
        for (int32_t i = 3; i < data->root_count; ++i) {
            const NPnode* root = data->root_nodes[i];
            if (!root || root->hide || root->type != kNPnodePin) continue;
            target.x += root->translate.x;
            target.y += root->translate.y;
            target.z += root->translate.z;
            ++pins;
        }
        if (pins > 0) target = {target.x / pins, target.y / pins, target.z / pins};
    }
    const auto& d = camera->rotate_vec;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0f)) return kLeast;
    const float depth = ((target.x - camera->translate.x) * d.x +
                         (target.y - camera->translate.y) * d.y +
                         (target.z - camera->translate.z) * d.z) / length;
    return std::isfinite(depth) && depth > kLeast ? depth : kLeast;
}

void npStereoApplySettings(NPdata* data) {
    NPstereoState* state = currentState();
    orrex::stereo::StereoFrustum* frustum = currentFrustum();
    if (!data || !state || !state->window || !frustum) return;
    const NPstereoSettings& s = data->core.settings;

    const int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    NPscreenInfo screen = {};
    if (!npPlatformScreenAt(x + width / 2, y + height / 2, &screen) || screen.width <= 0 ||
        screen.height <= 0)
        screen = {0, 0, glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT), 0.0f, 0.0f};
    if (screen.width <= 0 || screen.height <= 0) screen.width = 1920, screen.height = 1080;

    float width_mm = s.screen_width_mm, height_mm = s.screen_height_mm;
    const char* source = "from the settings";
    const float pixel_aspect = float(screen.width) / float(screen.height);
    if (width_mm > 0.0f && height_mm <= 0.0f) height_mm = width_mm / pixel_aspect;
    if (height_mm > 0.0f && width_mm <= 0.0f) width_mm = height_mm * pixel_aspect;
    if (width_mm <= 0.0f) {
        // The server's figures, unless they are missing or plainly not a monitor's.
        const float reported_aspect =
            screen.height_mm > 0.0f ? screen.width_mm / screen.height_mm : 0.0f;
        if (screen.width_mm >= 50.0f && screen.height_mm >= 50.0f &&
            std::fabs(reported_aspect / pixel_aspect - 1.0f) < 0.2f) {
            width_mm = screen.width_mm;
            height_mm = screen.height_mm;
            source = "as the X server reports it";
        } else {
            width_mm = kNPscreenDefaultWidthMm;
            height_mm = kNPscreenDefaultHeightMm;
            source = "a 24-inch 16:9 screen assumed";
        }
    }
    state->window->setPhysicalDisplay(screen.x, screen.y, screen.width, screen.height,
                                      width_mm * 0.001f, height_mm * 0.001f,
                                      s.viewing_distance_mm * 0.001f);
    state->window->move(x, y);
    if (width > 0 && height > 0) state->window->resize(unsigned(width), unsigned(height));
    frustum->setEyeSeparation(s.eye_separation_mm * 0.001f);
    // Under comfort mapping the screen spans the plain view's field, so the
    // picture is the one the plain path shows; only its depth is managed.
    float field = 35.0f;
    if (NPnode* root = data->root_nodes && data->root_count > 1 ? data->root_nodes[1] : nullptr)
        if (root->type == kNPnodeCamera && root->data)
            field = static_cast<NPcamera*>(root->data)->fov;
    frustum->setComfort(s.mapping == kNPstereoComfort, s.comfort_limit_deg, field);
    frustum->setSeparationScale(state->separation_scale);
    npPrintf("Stereo screen: %.0f x %.0f mm (%s), viewer at %.0f mm, eyes %.1f mm apart, %s\n",
             double(width_mm), double(height_mm), source, double(s.viewing_distance_mm),
             double(s.eye_separation_mm),
             s.mapping == kNPstereoComfort ? "comfort mapping" : "orthostereo");
}

// The largest disparity, degrees, the eyes are drawn with for what the view
// holds: from the nearer of the target and half the zero-parallax distance out to
// the horizon. Comfort mapping keeps the second within the limit; F6 can put the
// target nearer than it, and F8 widens the separation past what comfort allows.
static float viewDisparity(NPdata* data, NPstereoState* state) {
    orrex::stereo::StereoFrustum* frustum =
        state->viewport ? state->viewport->getFrustum() : nullptr;
    if (!frustum) return 0.0f;
    updateSceneDepth(data, state);
    const float target = npStereoZeroParallaxDepth(data) * kEyeScale;
    const float zero = target * state->zero_parallax_factor;
    return frustum->getDisparityDegrees(fminf(target, 0.5f * zero), INFINITY);
}

// A step that takes the largest disparity across the comfort limit says so.
static void sayComfortCrossing(const NPdata* data, float before, float after) {
    const double limit = data->core.settings.comfort_limit_deg;
    if (before <= limit && after > limit)
        npPrintf("Largest disparity %.2f degrees: past the %g-degree comfort limit\n",
                 double(after), limit);
    else if (before > limit && after <= limit)
        npPrintf("Largest disparity %.2f degrees: back within the %g-degree comfort limit\n",
                 double(after), limit);
}

void npStereoZeroParallaxStep(NPdata* data, int direction) {
    NPstereoState* state = currentState();
    if (!data || !state) return;
    const float before = viewDisparity(data, state);
    float factor = state->zero_parallax_factor;
    factor = direction < 0 ? factor * kZeroParallaxStep : factor / kZeroParallaxStep;
    state->zero_parallax_factor = fminf(kZeroParallaxMax, fmaxf(kZeroParallaxMin, factor));
    const float depth = npStereoZeroParallaxDepth(data) * state->zero_parallax_factor;
    const float after = viewDisparity(data, state);
    npPrintf("Zero parallax: %.2f x the target's distance, %.1f units away, largest disparity "
             "%.2f degrees%s\n",
             double(state->zero_parallax_factor), double(depth), double(after),
             data->core.settings.mapping == kNPstereoComfort
                 ? "" : " (orthostereo keeps the screen there; comfort mapping uses it)");
    sayComfortCrossing(data, before, after);
}

void npStereoSeparationStep(NPdata* data, int direction) {
    NPstereoState* state = currentState();
    orrex::stereo::StereoFrustum* frustum = currentFrustum();
    if (!data || !state || !frustum) return;
    const float before = viewDisparity(data, state);
    float scale = state->separation_scale;
    scale = direction < 0 ? scale / kSeparationStep : scale * kSeparationStep;
    state->separation_scale = fminf(kSeparationMax, fmaxf(kSeparationMin, scale));
    frustum->setSeparationScale(state->separation_scale);
    const float after = viewDisparity(data, state);
    npPrintf("Eye separation: %.2f x, %.1f mm in use, largest disparity %.2f degrees\n",
             double(state->separation_scale), double(frustum->getSeparationInUse() * 1000.0f),
             double(after));
    sayComfortCrossing(data, before, after);
}

void npStereoRecentre(NPdata* data) {
    NPstereoState* state = currentState();
    if (!data || !state) return;
    if (!npHeadTrackingRecentre(&state->head)) {
        npPrintf("Head re-centre: no head tracked yet\n");
        return;
    }
    const double* c = state->head.centre;
    npPrintf("Head re-centred at %.1f, %.1f, %.1f cm\n", c[0], c[1], c[2]);
    npStereoLogWrite(2, "Head re-centred\n");
}

void npStereoUsePlainPath(NPdata* data) {
    NPstereoState* state = currentState();
    if (!data || !state) return;
    state->plain_path = 1;
    // The GL context may be a new one, with or without the left and right pair.
    if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state))
        buffer->setQuadBufferAvailable(data->display.gl_stereo_buffers != 0);
}

static bool stereoOutput(NPstereoState* state) {
    orrex::stereo::EyeBuffer* buffer = eyeBuffer(state);
    return buffer && buffer->getOutputMode() != orrex::stereo::OutputMode::Mono;
}

// The SDK's window on the plain path: where GLUT's window is and how large.
static void followWindow(NPstereoState* state) {
    const int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
    if (x != state->window->getScreenX() || y != state->window->getScreenY())
        state->window->move(x, y);
    const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
    if (width > 0 && height > 0) state->window->resize(unsigned(width), unsigned(height));
}

bool npStereoPlainFrame(NPdata* data) {
    NPstereoState* state = currentState();
    if (!data || !state || !state->plain_path || !state->window) return false;
    if (data->stereo_request) {
        data->stereo_request = 0;
        npStereoRequest(gHolder);
    }
    if (!stereoOutput(state)) return false;
    followWindow(state);
    npHeadPoseUpdate(state);
    glMatrixMode(GL_MODELVIEW);
    npLoadViewScaled(data);
    NPstereoHolder plain = {nullptr, state};  // no logo cube on the plain path
    drawEyes(data, state, &plain);
    if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state)) buffer->endFrame();
    return true;
}

void npStereoPickView(NPdata* data) {
    NPstereoState* state = currentState();
    if (!data) return;
    if (!state || (state->plain_path && !stereoOutput(state))) {
        npDrawView(data);
        return;
    }
    // The centre eye of the tracked head: what the user sees between the eyes.
    glMatrixMode(GL_MODELVIEW);
    npLoadViewScaled(data);
    updateSceneDepth(data, state);
    npStereoBeginEye(state, orrex::stereo::kCentreEye);
    glDrawBuffer(GL_BACK);
    glScalef(kEyeScale, kEyeScale, kEyeScale);
    npGLFrameState(data);
    npGLShading(data);
    npDrawScene(data);
    npStereoEndEye(state);
}
