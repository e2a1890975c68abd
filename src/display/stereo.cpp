// The stereo display path: at start-up it creates the SDK's window, viewport and
// tracker, then replaces the plain display, reshape and idle callbacks. Each frame
// the idle callback hands the head pose to the SDK and loads the camera view at
// 1/100 scale; the display callback draws the left and then the right eye with the
// SDK's matrices. The SDK lives in sdk/; nothing outside this file calls it.
#include "display/stereo.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "core/data.h"
#include "display/hud.h"
#include "display/window.h"
#include "platform/platform.h"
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
static constexpr int kSwapPauseMs = 16;
static constexpr float kLogoHalfSide = 0.03f;
static constexpr int kBmpHeaderSize = 54;
// Larger than any logo; keeps a forged header from asking for gigabytes.
static constexpr int32_t kBmpMaxSide = 16384;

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

void npStereoSetup() {
    glutDisplayFunc(npStereoDisplay);
    glutReshapeFunc(npStereoReshape);
    glutIdleFunc(npStereoIdle);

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
    if (!npLogoReadBMP(kNPlogoFile)) (void)npLogoReadBMP(kNPlogoFileParent);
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

void npStereoIdle() {
    NPstereoState* state = currentState();
    NPdata* data = npGetData();
    if (!state || !data) return;

    npHeadPoseUpdate(state);
    if (gHolder->logo) glMatrixMode(GL_MODELVIEW);

    // Keep the SDK's window where GLUT's is.
    if (state->window) {
        const int x = glutGet(GLUT_WINDOW_X), y = glutGet(GLUT_WINDOW_Y);
        if (x != state->window->getScreenX() || y != state->window->getScreenY())
            state->window->move(x, y);
    }
    npSetViewScaled(data);
    glutPostRedisplay();
}

void npStereoDisplay() {
    NPstereoState* state = currentState();
    if (!gHolder || !gHolder->logo || !state) return;

    NPdata* data = npGetData();
    npHudFrameBegin(data, true);
    static const GLenum kEyeBuffers[2] = {GL_BACK_LEFT, GL_BACK_RIGHT};
    for (int eye = 0; eye < 2; ++eye) {
        if (state->eye_configured == 1)
            npStereoLogWrite(0, "Mismatched stereo eye setup: existing eye already configured\n");
        npStereoBeginEye(state, eye);
        if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state))
            buffer->selectEyeBuffer(kEyeBuffers[eye]);
        if (NPdata* data = npGetData())
            if (data->hooks.eye_scene) data->hooks.eye_scene(gHolder);
        npStereoEndEye(state);
    }
    npHudFrameEnd(data);  // over both eyes at once, on the screen plane
    if (orrex::stereo::EyeBuffer* buffer = eyeBuffer(state)) buffer->endFrame();
    npPlatformSleepMs(kSwapPauseMs);
    glutSwapBuffers();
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

void npHeadPoseUpdate(NPstereoState* state) {
    if (!state) return;
    if (state->tracker) state->tracker->captureTargets();
    Matrix4 pose = Matrix4::IDENTITY();
    if (state->head_tracking == 1) pose = npHeadPose(state);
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

// Returns the pixel-data size the header promises, or 0 when a check fails.
static size_t bmpPixelBytes(const uint8_t* h, int32_t* width, int32_t* height) {
    if (h[0] != 'B' || h[1] != 'M') return 0;
    if (readU32(h + 10) != uint32_t(kBmpHeaderSize)) return 0;
    if (readU16(h + 26) != 1 || readU16(h + 28) != 24) return 0;
    // Compression must be none: the pixels go to GL as they are.
    if (readU32(h + 30) != 0) return 0;
    const int32_t w = int32_t(readU32(h + 18)), ht = int32_t(readU32(h + 22));
    // NOTE: a negative height (top-down rows) or an empty image is refused, as is a
    // side no logo needs; the size arithmetic below cannot overflow then.
    if (w <= 0 || ht <= 0 || w > kBmpMaxSide || ht > kBmpMaxSide) return 0;
    const uint64_t row = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
    if (uint64_t(readU32(h + 2)) != row * uint64_t(ht) + kBmpHeaderSize) return 0;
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
    FILE* file = fopen(file_name, "rb");
    if (!file) return false;
    uint8_t header[kBmpHeaderSize];
    int32_t width = 0, height = 0;
    size_t bytes = 0;
    uint8_t* pixels = nullptr;
    if (fread(header, 1, sizeof header, file) == sizeof header)
        bytes = bmpPixelBytes(header, &width, &height);
    // A file shorter than its header says is refused like a bad header, before
    // memory is taken for what the header promises.
    if (bytes > 0 && fileBytesLeft(file) < bytes) bytes = 0;
    if (bytes > 0) pixels = static_cast<uint8_t*>(malloc(bytes));
    if (pixels && fread(pixels, 1, bytes, file) != bytes) {
        free(pixels);
        pixels = nullptr;
    }
    fclose(file);
    if (!pixels) return false;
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
