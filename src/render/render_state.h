// SPDX-License-Identifier: MIT
// Render's own state in the context record (NPdata::render.state): what the
// draw passes keep from one pass to the next (each glyph's level of detail,
// the pin trees' bounds, the batch's arrays) and what one pass works with (its
// view for the levels and the culling, the glyphs it holds back, its counts).
// Render owns it: made on first use by npRenderOf, freed with the context.
//
// Threads: the main thread, which holds the GL context, owns all of it. The
// parts of a pass that run on the worker threads (the walk of the pin trees,
// the trees' bounds) read the pass's view, write only records of their own
// and the level bytes and bound entries of the nodes of their own roots.
#ifndef VEXA_RENDER_RENDER_STATE_H
#define VEXA_RENDER_RENDER_STATE_H

#include <cstdint>
#include <vector>

#include "core/data.h"
#include "render/xform.h"

// Levels of detail of a glyph: 0 full, 1 and 2 coarser lists, 3 a single point.
constexpr int kNPglyphLevels = 4;
// The display-list bases of the levels that have lists (0: full detail).
constexpr int kNPglyphListLevels = 3;

// What the last passes drew (benchmarks): glyphs by level, roots culled and drawn.
struct NPdrawStats {
    int64_t glyphs[kNPglyphLevels];
    int64_t glyphs_culled;
    int64_t glyphs_soft;  // of glyphs[0]: drawn by the CPU rasteriser from the full shape
    int64_t roots_drawn;
    int64_t roots_culled;
    // Milliseconds of the passes' stages on the main thread's clock: the walk
    // of the pin trees (on all cores), then the drawing of what it found
    // (the roots in order, main thread), then the CPU rasteriser's placing,
    // drawing and composing (all cores).
    double walk_ms;
    double roots_ms;
    double compose_ms;
    double roots_cpu_ms;  // of roots_ms, on a core (the rest: the thread waited for one)
};

// The view a pass picks each glyph's level and culls with, set as it begins
// (npGlyphLodBegin, npGlyphCullBegin) and read, never written, while it walks.
struct NPglyphView {
    float focal_px;   // pixels per unit at unit distance (0: always full detail)
    bool ortho;
    bool lod_on;      // levels of detail in use (else every glyph at full detail)
    bool blend;       // blending on in the pass
    bool cull_on;     // glyphs outside `planes` are skipped
    float planes[6][4];
    uint8_t* level;   // by node id: the level it was last drawn at (NULL: none)
};

// A see-through glyph held back while the CPU rasteriser draws the pass.
struct NPglyphDeferred {
    NPnode* node;
    NPxform x;
    NPubyteRGBA c;
    float width;
    int level;
};

struct NPbatch;           // render/glyph_batch.cpp
struct NPpinBoundCache;   // render/pin_grid.cpp
struct NPpinWalk;         // render/pin_grid.cpp

struct NPrenderState {
    NPglyphView view;
    NPdrawStats stats;
    // Pin and grid drawing: nesting of the current tree, matrix pushes the GL
    // stack still allows, and the GL stack's depth (a constant of GL's).
    int32_t draw_depth;
    int32_t draw_stack_room;
    int32_t stack_depth_max;
    // Each node id's level of detail (its low bits) and a teapot's segments
    // (the high ones), so a glyph near a threshold keeps its level until its
    // size leaves the threshold's band.
    uint8_t* levels;
    NPpinBoundCache* bounds;                  // by root id
    NPpinWalk* walk;                          // the pass's pin trees as walked
    std::vector<NPglyphDeferred> deferred;
    NPbatch* batch;
};

// The context's render state, made on first use (a glyph asks for it several
// times on its way into the batch: the made one is a field read).
NPrenderState* npRenderMake(NPdata* data);
inline NPrenderState* npRenderOf(NPdata* data) {
    return data->render.state ? data->render.state : npRenderMake(data);
}

// Made and freed by their modules, for npRenderOf.
NPbatch* npBatchNew();
void npBatchDelete(NPbatch* batch);
void npPinBoundCacheFree(NPpinBoundCache* cache);
void npPinWalkFree(NPpinWalk* walk);

#endif
