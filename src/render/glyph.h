// SPDX-License-Identifier: MIT
// Glyph primitives: the block of twenty display lists (one per geometry code),
// the pin shape, the torus whose tube follows a node's ratio, and the texture
// set-up of one glyph. Needs a current GL context.
#ifndef VEXA_RENDER_GLYPH_H
#define VEXA_RENDER_GLYPH_H

#include "core/data.h"
#include "render/render_state.h"
#include "render/xform.h"

// Builds a new block of geometry lists in the current GL context and makes it the
// one glyph drawing uses. Older blocks are left to their context.
void npInitGlyphLists();
// Generates 20 consecutive list names, compiles the shape of code k into list
// first + k and returns first (0 when GL has no names left).
int npBuildGeometryLists();
// The first list name of the block in use (0 before npInitGlyphLists).
int npGlyphListBase();
// The display-list bases of the levels that have lists (0: full detail) in
// the current GL context, and making an existing block (of the current
// context) the one its glyph drawing uses: each GL context has its own.
void npGlyphListBasesGet(int32_t bases[kNPglyphListLevels]);
void npGlyphListBasesSet(const int32_t bases[kNPglyphListLevels]);
// Issues the GLUT calls of one geometry code; a code outside 0..19 issues nothing.
void npDrawPrimitive(int32_t geometry);
// The same at a level of detail: 0 is the full shape, 1 and 2 fewer segments of
// the round shapes (the polyhedra and the teapot stay whole).
void npDrawPrimitiveAt(int32_t geometry, int level);

// A sphere around (0, 0, *zc) of radius *r holding the shape of a geometry code
// as npDrawGlyph draws it (the torus by its ratio).
void npGlyphSphere(int32_t geometry, float ratio, float* zc, float* r);
// Takes the projection and viewport of the pass about to be drawn, from which
// npDrawGlyph picks each glyph's level by its size on screen.
void npGlyphLodBegin(NPdata* data);
// The six planes (a x + b y + c z + d >= 0 inside, unit normals) of the pass's
// view in eye space: until the pass ends, a glyph wholly outside them is not
// drawn (its children still are). NULL: every glyph is drawn.
void npGlyphCullBegin(NPdata* data, const float planes[6][4]);
// Ends the pass npGlyphLodBegin began: draws what is still in the batch. Until
// the next npGlyphLodBegin every glyph is drawn at full detail.
void npGlyphPointsFlush(NPdata* data, bool pick);
// Draws the see-through glyphs held back while the CPU rasteriser drew the pass
// (after it has composed), in the order they came.
void npGlyphDeferredDraw(NPdata* data);

// What the last passes drew (benchmarks), counted into the context's record.
NPdrawStats* npDrawStats(NPdata* data);
void npPinSolid();
void npPinWire();

// Draws the node's geometry with its texture at the current matrix; leaves the
// matrix and GL_TEXTURE_2D (off) as it found them.
void npDrawGlyph(NPnode* node, NPdata* data);
// The same for a glyph placed by `x` (its eye-space matrix, kept on the CPU) in
// colour `c`, wire shapes `width` wide: a glyph seen from afar goes into the
// batch (drawn by npGlyphPointsFlush or npBatchFlush), a near one is drawn from
// its list at once, with `x` loaded as GL's modelview (left so).
void npDrawGlyphAt(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width);
// npDrawGlyphAt in two steps. The first decides, from the pass's view alone,
// whether the glyph is in view, its level and its size on screen; it writes
// only the node's level byte and `stats`, so the walks of different trees may
// run on worker threads at once. The second draws it so decided (main thread).
struct NPglyphPlan {
    int8_t level;         // -1: outside the view, nothing to draw
    int8_t teapot_sides;  // a teapot's segments across a patch (0: none)
    float px, radius;     // radius in pixels and in the eye's units
    float zc, r;          // the shape's sphere
    int8_t ring_sides;    // a ring sketch's segments (a torus one level above points)
    int8_t point_size;    // a point's size in pixels (the last level)
    float eye[3];         // and where it is drawn, in eye space
    // What the drawing needs of the node, read with the plan: the main thread
    // then draws a tree's glyphs from the walk's steps alone, without going out
    // to each node's record in memory (the walk's thread has it at hand).
    int32_t id, geometry, texture;
    float ratio, line_width;
    NPubyteRGBA color;
};
NPglyphPlan npGlyphPlan(const NPglyphView& view, const NPnode* node, const NPxform& x, NPdrawStats* stats);
void npDrawGlyphPlanned(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width,
                        const NPglyphPlan& plan);
// The colour a planned glyph is drawn in this pass: the node's, or its id's in
// the pick pass.
NPubyteRGBA npGlyphPlanColor(const NPdata* data, const NPglyphPlan& plan);
// Enables 2D texturing with `texture` bound and object-linear coordinates, one
// repeat per unit in x and y. Does nothing in the pick pass.
void npTextureBind(NPdata* data, int32_t texture);
// A torus of code 6 (wire) or 7 (solid) with tube radius ratio x 1.5 around a ring
// of 1.5; ratio 0 counts as 0.1, and 0.1 uses the precompiled list.
void npDrawTorus(int32_t geometry, float ratio);
void npDrawTorusAt(int32_t geometry, float ratio, int level);

#endif
