// SPDX-License-Identifier: MIT
// The stereo display path: SDK objects, per-eye drawing with head-tracked
// matrices, the logo cube and the head-tracking log. Main thread only, with the
// window's GL context current.
#ifndef VEXA_DISPLAY_STEREO_H
#define VEXA_DISPLAY_STEREO_H

#include <cstddef>
#include <cstdint>

#include "core/data.h"
#include "display/head_tracking.h"
#include "display/window.h"

namespace orrex::common { struct Matrix4; }
namespace orrex::stereo { class StereoViewport; class StereoWindow; }
namespace orrex::tracker { class TrackerSystem; }

struct NPlogo {
    uint32_t texture;                        // GL texture name of the logo
};

// The SDK objects of the stereo path.
struct NPstereoState {
    uint8_t eye_configured;                  // 1 between the begin and the end of an eye
    orrex::stereo::StereoViewport* viewport; // NULL until created
    orrex::stereo::StereoWindow* window;     // NULL until created
    orrex::tracker::TrackerSystem* tracker;
    uint8_t head_tracking;                   // [1] take the head pose from the tracker
    // ---- implementation state
    NPheadTracking head;                     // the filtered head and its drop-outs
    unsigned long head_samples;              // tracker samples taken so far
    float zero_parallax_factor;              // [1] times the target's distance (F5, F6)
    float separation_scale;                  // [1] times the separation in use (F7, F8)
    uint8_t plain_path;                      // 1 once the plain callbacks took over
    uint8_t paced;                           // 1 once a frame has been shown
    double last_swap_s;                      // when the last frame was shown (monotonic)
    double swap_floor_s;                     // the shortest a swap has taken of late
};

struct NPstereoHolder {
    NPlogo* logo;                            // NULL until start-up is complete
    NPstereoState* stereo_state;
};

// The process-wide holder (NULL until created); npStereoHolderCreate makes it once.
NPstereoHolder* npStereoHolderGet();
NPstereoHolder* npStereoHolderCreate();

// The head-tracking log, "HeadTracking.log", recording entry types 0 (error) to 2
// (information). Writes are skipped while no log exists.
constexpr const char* kNPstereoLogName = "HeadTracking.log";
void npStereoLogCreate();
[[nodiscard]] bool npStereoLogExists();
void npStereoLogWrite(int entry_type, const char* text);
void npStereoLogClose();

// The stereo path's display, reshape and idle handlers, which replace the plain
// path's (display/window.h) once the path is set up; the program registers them.
NPviewHandlers npStereoHandlers();
// Sets the stereo path's default projection, before its handlers take over.
// Needs the window's GL context current.
void npStereoSetup();
// Initialises the SDK once for the game-mode window. False (logged as an error)
// when the SDK cannot synchronise the eyes.
[[nodiscard]] bool npStereoInitialize();
// Creates the holder's stereo state: tracker, SDK window and viewport. False when
// one of them cannot be made; npStereoTeardown frees what was made.
[[nodiscard]] bool npStereoCreate();
// Prepares the GL state of the stereo path and returns a new logo record with the
// logo texture (empty when no logo image loads).
NPlogo* npLogoInit();
// Multiplies the current matrix by a look-at from the display's viewer position
// (0, 0, 20 without one) towards the origin.
void npStereoInitialView();
// Releases the SDK objects, the stereo state and the holder; safe to repeat.
void npStereoTeardown();
// GLUT display callback: draws both eyes (npDrawEyeScene, display/eye_scene.h),
// then swaps. Does nothing until the logo is set.
void npStereoDisplay();
// The stereo path's pacing: the sleep before a frame shown at `now`, then the
// swap's start and end (seconds on the monotonic clock). Apart for tests.
int npStereoPaceSleepMs(NPstereoState* state, double now);
void npStereoPaceSwapped(NPstereoState* state, double before, double after);
// GLUT reshape callback: resizes the SDK window and sets projection and viewport.
void npStereoReshape(int width, int height);
// GLUT idle callback: updates the head pose, follows the GLUT window, runs the
// scaled view set-up and asks for a redisplay.
void npStereoIdle();
// Pushes both matrix stacks and loads eye 0 (left) or 1 (right)'s view and
// projection from the head-tracked frustum; closes an eye left open first.
void npStereoBeginEye(NPstereoState* state, int eye);
// Pops what npStereoBeginEye pushed; an eye never begun is logged, nothing popped.
void npStereoEndEye(NPstereoState* state);
// Captures the tracker and hands the head pose to the viewport's frustum.
void npHeadPoseUpdate(NPstereoState* state);
// The tracked head pose, or the identity when there is none this frame.
orrex::common::Matrix4 npHeadPose(NPstereoState* state);
void npDrawLogoCube(NPlogo* logo);
// Hands a stereo request to the window's eye-buffer object (called by the eye pass).
void npStereoRequest(NPstereoHolder* holder);

// The viewing geometry of data->core.settings handed to the SDK: the monitor's
// physical size (from the X server unless set), the window's place on it, the
// viewing distance, eye separation and mapping. Prints one line saying what it
// uses.
void npStereoApplySettings(NPdata* data);
// The plain callbacks have taken over (the full-screen toggle): from now on the
// output modes serve the plain path.
void npStereoUsePlainPath(NPdata* data);
// The plain path's frame: serves a stereo request, and with stereo output (not
// mono) draws the eye pair of the active camera and returns true.
bool npStereoPlainFrame(NPdata* data);
// The view a pick is drawn in: the centre eye of what is on screen (the plain
// view when the plain path shows mono).
void npStereoPickView(NPdata* data);
// The run-time keys, each printing the new value.
void npStereoZeroParallaxStep(NPdata* data, int direction);   // -1 nearer, +1 farther
void npStereoSeparationStep(NPdata* data, int direction);     // -1 narrower, +1 wider
void npStereoRecentre(NPdata* data);
// The depth that should sit on the screen, in scene units along the active
// camera's view: the orbited target when the camera orbits, else the centre of
// the pin roots (the origin without any), at least 1.
float npStereoZeroParallaxDepth(NPdata* data);

// A 24-bit BMP in memory: rows bottom-up, BGR, each padded to 4 bytes.
struct NPlogoImage {
    int32_t width;
    int32_t height;
    uint8_t* pixels;                         // malloc'd; free() it
    size_t size;                             // bytes at pixels
};
constexpr const char* kNPlogoFile = "Orrex-Q-Logo-42900.bmp";
constexpr const char* kNPlogoFileParent = "../Orrex-Q-Logo-42900.bmp";
// Reads and checks a 24-bit uncompressed BMP. OUT: image. False, with nothing
// allocated, when the file is missing, short or fails a header check.
[[nodiscard]] bool npLogoLoadBMP(const char* file_name, NPlogoImage* image);
// Loads a 24-bit BMP into the bound 2D texture.
bool npLogoReadBMP(const char* file_name);

#endif
