// SPDX-License-Identifier: MIT
// Pin and grid drawing: where each glyph of a pin tree stands on its parent's
// topology, the selection markers, grids with their texture plane and layers, and
// the flat type-3 square. Needs a current GL context and the glyph lists.
#ifndef VEXA_RENDER_PIN_GRID_H
#define VEXA_RENDER_PIN_GRID_H

#include "core/data.h"
#include "render/render_state.h"

// Draws a root pin, its markers and its whole tree. `current_root` is true for
// root_nodes[root_index], the root of the current selection.
void npDrawPin(NPnode* node, bool current_root, NPdata* data);
// The same for all the roots of a pass at once: the trees of `roots[0..count)`
// are placed, tested against the view and given their levels on the worker
// threads, a few roots a part (nothing is drawn); `planes` (the pass's view in
// the frame of the current modelview, NULL: no culling) leaves out a root
// whose bound lies outside it. Then, on the main thread, npDrawPinWalked draws
// each walked root in turn, as npDrawPin would have, until the next walk.
void npPinWalk(NPdata* data, NPnode* const* roots, int32_t count, const NPnode* current_root,
               const float (*planes)[4]);
enum : int { kNPpinWalkSkipped = 0, kNPpinWalkCulled = 1, kNPpinWalkWalked = 2 };
// What the walk found for roots[index]: skipped (missing, hidden, not a pin),
// outside the view, or walked.
int npPinWalkState(NPdata* data, int32_t index);
void npDrawPinWalked(NPdata* data, int32_t index);
// Draws a grid (texture plane, lines, selection outline) and its child grids.
// Nothing at all in the pick pass. Without `with_plane` the grid's own texture
// plane is left out (already drawn by npDrawGridGround); its children keep theirs.
void npDrawGrid(NPnode* grid, NPdata* data, bool with_plane = true);
// Draws only the texture plane of a grid, in the state npDrawGrid draws it in.
void npDrawGridGround(NPnode* grid, NPdata* data);
// Draws a type-3 root as a flat 200 x 200 square in its own colour (opaque black,
// "no node", in the pick pass).
void npDrawType3(NPnode* node, NPdata* data);

// A sphere in world coordinates holding everything npDrawPin draws for this root
// and its tree. The part below the root is kept per root and made again only when
// the tree changed; the root's own motion costs nothing. False when no bound can
// be had (then draw the root). A radius that is not a number means "draw".
bool npPinBound(NPdata* data, const NPnode* root, NPfloatXYZ* center, float* radius);

// Grid lines along one axis or the layers of a grid: `count` lines, `stride`
// segments apart. A huge segment count is thinned to at most `max_lines` + 2
// lines (the last one on the far edge), so one frame never sends millions.
struct NPgridAxis {
    int32_t count;                           // lines (or layers) to draw, 0 when negative
    int32_t stride;                          // segments between two of them, >= 1
    bool edge;                               // the last one is an extra line on the far edge
};
NPgridAxis npGridAxisPlan(int32_t segments, int32_t max_lines);

constexpr int32_t kNPgridLineMax = 1024;     // lines per axis and layer before thinning
constexpr int32_t kNPgridLayerMax = 64;      // layers per grid before thinning
constexpr int32_t kNPdrawDepthMax = 1024;    // tree levels drawn below a root

#endif
