// SPDX-License-Identifier: MIT
// Glyphs seen from afar, drawn from shared vertex arrays. Each such glyph's
// coarse shape is placed on the CPU in eye space and appended to a batch; the
// batch is drawn with a few GL calls per tree instead of a list call per glyph
// (on a software renderer the calls, not the few vertices, were the frame).
// The coarse shapes are the same shapes as the coarser display lists: they are
// read back from those lists' drawing through GL's feedback mode once a process.
#ifndef VEXA_RENDER_GLYPH_BATCH_H
#define VEXA_RENDER_GLYPH_BATCH_H

#include <cstddef>

#include "core/data.h"
#include "render/xform.h"

// Reads the coarse shapes (levels 1 and 2 of every geometry code) back from GL's
// drawing in the current context, once per process. Leaves the GL state as found.
void npGlyphMeshesCapture();
// True once the shapes are there; until then every glyph is drawn from its lists.
bool npGlyphMeshesReady();
// Triangles and lines of a shape at a level (1 or 2), for tests and benchmarks.
void npGlyphMeshSize(int32_t geometry, int level, int32_t* triangles, int32_t* lines);
// How far the shape's farthest corner lies from (0, 0, zc).
float npGlyphMeshReach(int32_t geometry, int level, float zc);

// The batch is the context record's (render_state.h); the shapes are the
// process's, the same in every GL context.
// Appends geometry `geometry` at `level` (1 or 2) placed by `m` (object to eye
// space) in colour `c`; `texture` 0 for none; `width` is the line width of a
// wire shape; `ratio` sets a torus' tube. False when there is no such shape
// (the caller then draws the glyph's list).
bool npBatchShape(NPdata* data, int32_t geometry, int level, float ratio, const NPxform& m, NPubyteRGBA c,
                  int32_t texture, float width);
// The teapot is also drawn with fewer segments across each of its patches than
// its lists have: the lists' own count (0 until the shapes are read, or when
// the teapot could not be taken apart into its patches), and how far a shape
// of `sides` segments strays from the true surface at worst, in the glyph's
// units (0 for a count there is no shape of).
int32_t npGlyphTeapotSides(bool solid);
float npGlyphTeapotError(int32_t sides);
// Triangles of the solid and segments of the wire teapot of `sides` segments
// across a patch (the full shapes from the lists' own count on).
void npGlyphTeapotSize(int32_t sides, int32_t* triangles, int32_t* lines);
// Appends the teapot with `sides` segments across a patch (the full shape from
// `npGlyphTeapotSides` on), as npBatchShape does; false when there is none.
bool npBatchTeapot(NPdata* data, bool solid, int32_t sides, const NPxform& m, NPubyteRGBA c, int32_t texture, float width);
// A pin a few dozen pixels long: its cone as one triangle facing the eye (two
// lines for the wire pin) and its head as a point `head_px` pixels across.
void npBatchPinSketch(NPdata* data, bool solid, const NPxform& m, NPubyteRGBA c, float head_px, float width);
// A torus a few dozen pixels across: its ring as `sides` segments `tube_px` (the
// tube's radius in pixels) wide, at least `width`.
void npBatchRingSketch(NPdata* data, const NPxform& m, NPubyteRGBA c, float tube_px, float width, int sides);
// One point `size` pixels across at an eye-space position, lit as facing the eye.
void npBatchPoint(NPdata* data, const float eye[3], NPubyteRGBA c, int32_t size);
// Starts a pass: the batch, when it fills up, is drawn as this pass draws.
void npBatchBegin(NPdata* data, bool pick);
// True when something was appended since the last flush, or handed to the CPU
// rasteriser in this pass.
bool npBatchPending(NPdata* data);
// Bytes the batch's arrays hold (their capacity), those handed to the CPU
// rasteriser and its working arrays included: over many frames of one scene
// this comes to a steady size.
size_t npBatchHeldBytes(NPdata* data);
// Places the shapes handed to the CPU rasteriser this pass into their arrays
// and gives it those arrays (before it draws them).
void npBatchPlaceHanded(NPdata* data);
// Draws what was appended since the last flush (triangles, then lines, then
// points) and empties the batch. Textures are left out in the pick pass. Leaves
// the modelview matrix, line width, point size and texturing as it found them.
void npBatchFlush(NPdata* data, bool pick);

#endif
