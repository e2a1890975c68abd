// SPDX-License-Identifier: MIT
// A rasteriser of our own for the glyphs a software GL spends its time on.
//
// On a software renderer (Mesa's llvmpipe and its kin) every primitive costs a
// fixed setup on the thread that submits it, so a scene of a hundred thousand
// small glyphs is bound by that one thread however many cores rasterise. Here
// the batched glyphs of a pass are kept as eye-space vertex arrays, and at the
// end of the pass they are lit, placed and rasterised on worker threads, one
// band of rows per thread, into the colour and depth the GL drawing left, which
// are then written back. The result follows GL's fixed-function rules as the
// scene pass sets them (positional lights, colour material, flat or smooth
// shading, back-face culling, depth test, blending, modulated textures) closely
// enough for glyphs a few dozen pixels across; the near field stays with GL.
//
// Everything is appended in drawing order and drawn in that order, so blending
// comes out as GL's would for the same calls.
#ifndef VEXA_RENDER_SOFT_RASTER_H
#define VEXA_RENDER_SOFT_RASTER_H

#include <cstddef>
#include <cstdint>

#include "render/soft_raster_core.h"

// 0: on when the GL renderer is a software one (the default); 1: always on;
// 2: never. Tests and benchmarks set it; it takes effect at the next begin.
void npSoftSetMode(int32_t mode);
int32_t npSoftMode();

// Starts a pass in the current GL context: reads the viewport, the projection,
// the lights and the shading, culling, depth and blending state GL holds now
// (the scene pass's). False, and nothing is kept, when the rasteriser is off or
// the state is one it does not draw (the caller then draws with GL as before).
bool npSoftBegin();
// True between a successful npSoftBegin and npSoftCompose.
bool npSoftActive();

// Appends primitives in drawing order: the `ni` indices of `idx` (three per
// triangle, two per line, one per point) name the `nv` vertices of `v`, index i
// the vertex v[i - base]; an index outside them skips its primitive. `width` is
// the line width or point size in pixels; `texture` a GL texture name, 0 for
// none. Nothing is copied: the arrays stay the caller's, as they are, until the
// pass is composed or cancelled (the batch keeps a pass's vertices in arrays of
// its own that keep their size from pass to pass).
void npSoftAppend(NPsoftPrim prim, int32_t texture, float width, const NPsoftVertex* v, size_t nv,
                  const uint32_t* idx, size_t ni, uint32_t base = 0);
// Vertices appended in this pass.
size_t npSoftVertices();
// Bytes the rasteriser's arrays hold now (their capacity, not what they use):
// what the vertex arrays handed to it and its own working arrays keep.
size_t npSoftHeldBytes();

// Reads back the colour and depth of the viewport, draws everything appended,
// in order, on the worker threads, and writes colour and depth back. Ends the
// pass. Leaves the GL state as it found it. `depth_after`: something drawn
// after the pass, before the next clear, tests or reads the depth; false leaves
// the depth buffer as GL left it before the pass (the colour is whole either
// way), which saves writing it back.
void npSoftCompose(bool depth_after = true);
// Ends the pass without drawing (what was appended is dropped).
void npSoftCancel();

// Texture images are read from GL once per name and kept; the texture module
// calls this when names are deleted or loaded anew, and a new context calls it.
void npSoftForgetTextures();

// What the last composed pass did, for benchmarks.
NPsoftStats npSoftLastStats();

#endif
