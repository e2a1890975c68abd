// The window, full screen and game mode, frame pacing and the view of the active
// camera: the plain display path.
#ifndef VEXA_DISPLAY_WINDOW_H
#define VEXA_DISPLAY_WINDOW_H

#include "core/data.h"

void npWindowCreate(NPdata* data);
void npFullScreenToggle();
void npReshape(int width, int height);
void npDisplay();
void npIdle();
// Runs the frame driver, loads the camera view and draws one scene pass (two with
// quad-buffer stereo). Does not swap.
void npSetView(NPdata* data);
// The stereo path's view: frame driver and the camera look-at at 1/100 scale.
void npSetViewScaled(NPdata* data);

#endif
