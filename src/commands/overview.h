// SPDX-License-Identifier: MIT
// The overview: the camera glides back until every root of the scene is in view,
// the way it glides onto a tower after a click; asked again, it glides back to
// the view it left.
#ifndef VEXA_COMMANDS_OVERVIEW_H
#define VEXA_COMMANDS_OVERVIEW_H

#include "core/data.h"

// The box that holds every pin root's tower (the grid's when there is no pin).
// False when the scene has nothing to look at.
struct NPbounds {
    NPfloatXYZ lo, hi;
};
bool npSceneBounds(const NPdata* data, NPbounds* bounds);

// Where a camera looking along `heading` and tilted to `tilt` must stand to see
// the whole box with the program's 35-degree view at `aspect` (width / height).
NPcameraView npOverviewView(const NPbounds& bounds, float heading, float tilt, float aspect);

// F4: to the overview, or back to the view the last one left. Prints one line.
void npOverviewToggle(NPdata* data);

// One frame of the glide for `camera` (the node update calls it before the
// orbit). True while it glides: the orbit then waits. A drag of the camera ends it.
bool npOverviewGlide(NPdata* data, NPnode* camera);

#endif
