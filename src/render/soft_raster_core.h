// SPDX-License-Identifier: MIT
// The CPU rasteriser's drawing, with no GL in it: eye-space vertices are lit,
// placed in the window and rasterised by GL's fixed-function rules, on the
// worker threads, into a colour and a depth buffer held in memory. What GL
// state it draws with is a plain record (NPsoftState), textures are images in
// memory (NPsoftTexture), and the buffers are arrays: so every rule can be
// tried on a few pixels without a display. soft_raster.cpp is the GL side:
// it fills the record from GL's state, reads the frame back, hands it to this
// and writes the result back.
//
// Threads: begin, append, prepare, draw and end are called from one thread at
// a time (the scene pass's); prepare and draw run their stages on the
// platform's worker pool, whose parts touch only the pass's own arrays.
#ifndef VEXA_RENDER_SOFT_RASTER_CORE_H
#define VEXA_RENDER_SOFT_RASTER_CORE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The layout of the GL batch's vertices: eye-space position, normal (as GL would
// be given it: made unit only when GL_NORMALIZE is on), colour (the colour
// material's ambient and diffuse), object-linear texture coordinates.
struct NPsoftVertex {
    float p[3];
    float n[3];
    uint8_t c[4];
    float t[2];
    // Left unset: the batch makes room for the vertices of many glyphs at once
    // and fills every field of each (zeroing them first was a good part of the
    // frame at 100,000 glyphs). Value() is the zeroed one.
    NPsoftVertex() {}
    static NPsoftVertex Value() {
        NPsoftVertex v;
        for (float& f : v.p) f = 0.0f;
        for (float& f : v.n) f = 0.0f;
        for (uint8_t& b : v.c) b = 0;
        for (float& f : v.t) f = 0.0f;
        return v;
    }
};

enum class NPsoftPrim : uint8_t { kTriangles, kLines, kPoints };

// GL's blend factors this draws (GL_SRC_ALPHA_SATURATE and the constant ones it
// does not), and its depth functions.
enum class NPsoftFactor : uint8_t {
    kZero, kOne, kSrcColor, kOneMinusSrcColor, kDstColor, kOneMinusDstColor,
    kSrcAlpha, kOneMinusSrcAlpha, kDstAlpha, kOneMinusDstAlpha
};
enum class NPsoftDepthFunc : uint8_t { kLess, kLequal, kAlways };

struct NPsoftLight {
    float pos[4];   // eye space, as GL keeps it
    float diffuse[3];
    float specular[3];  // the light's times the material's
};

// The state a pass draws with: what GL's fixed function would apply.
struct NPsoftState {
    int vp[4];          // the viewport: x, y, width, height
    float proj[16];     // the projection, column by column
    float near_z, far_z, z_min, z_max;  // the depth range, and its ends in order
    // Drawing is limited to this, relative to the viewport's corner: the
    // viewport, the scissor box, the window's corner.
    int clip[4];  // x0, y0, x1, y1 (exclusive)
    bool lighting;
    int lights;
    NPsoftLight light[8];
    float ambient[3];     // the scene's plus the lights' ambient
    float emission[3];
    float mat_ambient[4], mat_diffuse[4], mat_specular[3];
    float shininess;
    bool specular;        // any light and the material have a specular part
    bool local_viewer;
    bool cm_ambient, cm_diffuse;  // the colour material tracks these
    bool flat, normalize;
    bool blend;
    NPsoftFactor src, dst, src_a, dst_a;
    bool cull_front, cull_back;  // faces to drop
    bool ccw_front;
    bool depth_test, depth_write;
    NPsoftDepthFunc depth_func;
    int depth_bits, alpha_bits;  // of the buffers drawn into
    bool mask[4];                // the colour write mask
};

// A state to start from: GL's defaults for a viewport of w x h at (0, 0) with
// an identity projection, nothing enabled, 24 depth bits, no alpha bits.
NPsoftState npSoftDefaultState(int w, int h);

// GL's texture filters.
enum class NPsoftFilter : uint8_t {
    kNearest, kLinear, kNearestMipmapNearest, kLinearMipmapNearest, kNearestMipmapLinear, kLinearMipmapLinear
};

struct NPsoftLevel {
    int w, h;
    std::vector<uint8_t> px;  // RGBA, bottom row first
};

// A texture's image, wrapped by GL_REPEAT and modulating the fragment's colour.
struct NPsoftTexture {
    std::vector<NPsoftLevel> levels;  // level 0, and the chain when the filter uses it
    NPsoftFilter min, mag;
    float lod_switch;  // magnification at or below this level of detail
};
// Given level 0 and the filters: the box-filtered chain when the filter uses
// one, and GL's switch between the filters.
void npSoftTextureFinish(NPsoftTexture* tex);

// What the last composed pass did, for benchmarks.
struct NPsoftStats {
    int64_t vertices;
    int64_t primitives;
    int64_t fragments;
    double read_ms;    // reading colour and depth back
    double raster_ms;  // lighting, placing and rasterising
    double setup_ms;   // of which lighting, placing and sorting into tiles
    double write_ms;   // writing them back
};

struct NPsoftPass;

// One pass of the rasteriser: primitives appended in drawing order and drawn
// in that order, so blending comes out as GL's would for the same calls.
class NPsoftRaster {
public:
    NPsoftRaster();
    ~NPsoftRaster();
    NPsoftRaster(const NPsoftRaster&) = delete;
    NPsoftRaster& operator=(const NPsoftRaster&) = delete;

    // Starts a pass with this state (what was appended before is dropped).
    void begin(const NPsoftState& st);
    // Appends primitives: the `ni` indices of `idx` (three per triangle, two
    // per line, one per point) name the `nv` vertices of `v`, index i the
    // vertex v[i - base]; an index outside them skips its primitive. `width`
    // is the line width or point size in pixels; `tex` null for none. Nothing
    // is copied: the arrays and the texture stay the caller's, as they are,
    // until the pass ends.
    void append(NPsoftPrim prim, const NPsoftTexture* tex, float width, const NPsoftVertex* v, size_t nv,
                const uint32_t* idx, size_t ni, uint32_t base = 0);
    size_t vertices() const;  // appended in this pass

    // Lights and places every vertex and sorts the primitives into tiles.
    // The pixels they may touch, relative to the viewport's corner (x0, y0,
    // x1, y1 exclusive, within the clip box): what draw needs of the buffers.
    // False when nothing would be drawn.
    bool prepare(int rect[4]);
    // The buffers draw uses: colour unless every channel is masked off, depth
    // when the depth test can fail or the depth is written.
    bool drawsColour() const;
    bool drawsDepth() const;
    // Draws what was appended into the rectangle prepare gave: `colour` RGBA
    // bytes (red in the low byte of each word), `depth` GL's depth as 32-bit
    // words whose top `depth_bits` bits hold it (as GL reads it back as
    // unsigned ints); rows bottom first, each (x1 - x0) wide. Either is only
    // touched when the pass draws into it (then it must not be null).
    void draw(uint32_t* colour, uint32_t* depth);
    // Ends the pass; the working arrays keep what recent passes needed.
    void end();

    // Vertices, primitives and fragments of the last prepared and drawn pass,
    // and the time its stages took.
    const NPsoftStats& stats() const;
    // Bytes its arrays hold (their capacity, not what they use).
    size_t heldBytes() const;

private:
    NPsoftPass* p_;  // the pass's arrays, kept from pass to pass
};

#endif
