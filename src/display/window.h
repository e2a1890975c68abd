// SPDX-License-Identifier: MIT
// The window, full screen and game mode, frame pacing and the view of the active
// camera: the plain display path. Main thread only, with its GL context current.
#ifndef VEXA_DISPLAY_WINDOW_H
#define VEXA_DISPLAY_WINDOW_H

#include "core/data.h"

// The handlers of a display path, for the program to register with GLUT on the
// current window (app does all the registering): the display, reshape and idle
// callbacks.
struct NPviewHandlers {
    void (*display)();
    void (*reshape)(int width, int height);
    void (*idle)();
};
// The plain path's: npDisplay, npReshape, npIdle.
NPviewHandlers npWindowHandlers();

// Initialises GLUT when nobody has, creates the window "Vexa" and goes full screen
// (game mode when the display gives it; stereo is cleared when game mode cannot
// give it). Sets window_id, full_screen and stereo, builds the glyph lists and
// loads the textures. The window it leaves current then wants its callbacks.
void npWindowCreate(NPdata* data);
// For batch runs: a hidden width x height window, without game mode, full
// screen or a stereo buffer pair, with the same lists and textures.
void npWindowCreateHidden(NPdata* data, int width, int height);
// Between full screen and the 640 x 480 window, printing which; acts on the
// process context. Needs the window made by npWindowCreate. From then on the
// plain path draws; the window it leaves current (a new one for game mode) wants
// the plain path's callbacks.
void npFullScreenToggle();
// Ends the main loop; the program then frees the scene and exits normally.
void npWindowQuit();
// GLUT reshape callback: records the window size, prints "GL Resize", sets the
// viewport and the projection of the camera root.
void npReshape(int width, int height);
// GLUT display callback: waits out the frame interval, sets the view, swaps.
void npDisplay();
// GLUT idle callback: a display.
void npIdle();
// Runs the frame driver, loads the camera view and draws one scene pass (two with
// quad-buffer stereo). Does not swap.
void npSetView(NPdata* data);
// npSetView without the frame driver: the camera view and the scene pass(es) of
// the state as it is (the on-screen layer's look under the pointer).
void npDrawView(NPdata* data);
// The stereo path's view: frame driver and the camera look-at at 1/100 scale.
void npSetViewScaled(NPdata* data);
// The two halves of the views without the frame driver: the plain view drawn
// (one or two passes), and the scaled camera look-at loaded. A frame that is not
// shown (a pick, a reshape) draws with these, so that animation steps once per
// shown frame.
void npDrawView(NPdata* data);
void npLoadViewScaled(NPdata* data);

// ---- implementation helpers, public for tests
constexpr int kNPframeIntervalMs = 16;       // shortest time between displayed frames
// Milliseconds to sleep before a frame shown at `now_ms` when the last one was
// shown at `last_ms`: the rest of the interval, 0 when it has passed. A clock that
// went backwards (GLUT's millisecond counter wraps) never makes it sleep.
int npFramePacingDelay(int last_ms, int now_ms);
// One paced display at `now_ms`: returns the sleep before drawing and moves
// *last_ms to the moment the drawing starts (now + sleep). Counting from the
// start of the drawing keeps the cadence steady: two frames never start less
// than 16 ms apart, and a frame that draws in under 16 ms is followed 16 ms
// after it started, not alternately after 16 ms and after its draw time.
int npFramePace(int* last_ms, int now_ms);
// Sets the GLUT display mode: double-buffered RGBA with depth, plus the stereo
// pair when `stereo` is set and the display can give it. Returns whether the pair
// was asked for. Needs GLUT initialised.
bool npWindowDisplayMode(int32_t stereo);
// Forgets the pacing timestamp (the next display is a first one again).
void npFramePacingReset(NPdata* data);

#endif
