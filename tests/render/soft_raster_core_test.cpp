// SPDX-License-Identifier: MIT
// The rasteriser's GL-free core on buffers of a few pixels: which pixels a
// triangle, line or point covers (pixel centres, edges shared by two
// triangles, the buffer's edge, degenerate shapes, culling), and what the
// depth test and blending make of each fragment, state by state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "render/soft_raster_core.h"

namespace {

constexpr int kW = 8, kH = 8;

struct RGBA {
    int r, g, b, a;
    bool operator==(const RGBA&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RGBA& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Window coordinates as eye space: x, y in pixels from the bottom left corner,
// window depth 0.5 - z / 2 (z = 1 the near plane, z = -1 the far one).
NPsoftState pixelState() {
    NPsoftState st = npSoftDefaultState(kW, kH);
    for (float& f : st.proj) f = 0.0f;
    st.proj[0] = 2.0f / kW;
    st.proj[5] = 2.0f / kH;
    st.proj[10] = -1.0f;
    st.proj[12] = -1.0f;
    st.proj[13] = -1.0f;
    st.proj[15] = 1.0f;
    return st;
}

NPsoftVertex at(float x, float y, float z, RGBA c) {
    NPsoftVertex v = NPsoftVertex::Value();
    v.p[0] = x;
    v.p[1] = y;
    v.p[2] = z;
    v.n[2] = 1.0f;
    v.c[0] = static_cast<uint8_t>(c.r);
    v.c[1] = static_cast<uint8_t>(c.g);
    v.c[2] = static_cast<uint8_t>(c.b);
    v.c[3] = static_cast<uint8_t>(c.a);
    return v;
}

struct Shape {
    NPsoftPrim prim;
    float width;
    std::vector<NPsoftVertex> v;
    std::vector<uint32_t> idx;
};

// Two triangles, counter-clockwise, from (x0, y0) to (x1, y1) at depth z; the
// depth may run from z at x0 to z1 at x1.
Shape rect(float x0, float y0, float x1, float y1, float z, RGBA c, float z1 = NAN) {
    if (std::isnan(z1)) z1 = z;
    return {NPsoftPrim::kTriangles, 0.0f, {at(x0, y0, z, c), at(x1, y0, z1, c), at(x1, y1, z1, c), at(x0, y1, z, c)},
            {0, 1, 2, 0, 2, 3}};
}

// GL's depth buffer as the core takes it: 24 bits in the top of each word,
// the low byte repeating the top one.
uint32_t depthWord(uint32_t q24) { return q24 << 8 | q24 >> 16; }
uint32_t depthOf(float window_z) { return static_cast<uint32_t>(window_z * 16777215.0f + 0.5f); }

// The whole buffer with a border of guard words around it: anything written
// outside the buffer shows in the guard.
struct Frame {
    static constexpr uint32_t kGuard = 0xdeadbeefu;
    static constexpr int kPad = 16;
    std::vector<uint32_t> colour, depth;
    Frame(RGBA c, uint32_t d)
        : colour(kPad + kW * kH + kPad, kGuard), depth(kPad + kW * kH + kPad, kGuard) {
        for (int i = 0; i < kW * kH; i++) {
            colour[kPad + i] = static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 |
                               static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.a) << 24;
            depth[kPad + i] = d;
        }
    }
    RGBA px(int x, int y) const {
        const uint32_t w = colour[kPad + y * kW + x];
        return {static_cast<int>(w & 0xff), static_cast<int>(w >> 8 & 0xff), static_cast<int>(w >> 16 & 0xff),
                static_cast<int>(w >> 24)};
    }
    uint32_t z(int x, int y) const { return depth[kPad + y * kW + x] >> 8; }
    bool guardsIntact() const {
        for (int i = 0; i < kPad; i++)
            if (colour[i] != kGuard || depth[i] != kGuard || colour[kPad + kW * kH + i] != kGuard ||
                depth[kPad + kW * kH + i] != kGuard)
                return false;
        return true;
    }
    // The pixels as rows of characters, top row first: '.' where the colour
    // is `bg`, '#' elsewhere.
    std::string cover(RGBA bg) const {
        std::string s;
        for (int y = kH - 1; y >= 0; y--) {
            for (int x = 0; x < kW; x++) s += px(x, y) == bg ? '.' : '#';
            s += '\n';
        }
        return s;
    }
};

// As the GL side does: prepare, copy out the rectangle it names, draw into
// that, copy it back.
int64_t draw(const NPsoftState& st, const std::vector<Shape>& shapes, Frame* f,
             const NPsoftTexture* tex = nullptr) {
    static NPsoftRaster raster;
    raster.begin(st);
    for (const Shape& s : shapes)
        raster.append(s.prim, tex, s.width, s.v.data(), s.v.size(), s.idx.data(), s.idx.size());
    int r[4] = {0, 0, 0, 0};
    if (raster.prepare(r)) {
        EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] <= kW && r[3] <= kH && r[0] < r[2] && r[1] < r[3])
            << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
        const int rw = r[2] - r[0], rh = r[3] - r[1];
        std::vector<uint32_t> c(static_cast<size_t>(rw * rh)), d(c.size());
        for (int y = 0; y < rh; y++)
            for (int x = 0; x < rw; x++) {
                c[y * rw + x] = f->colour[Frame::kPad + (r[1] + y) * kW + r[0] + x];
                d[y * rw + x] = f->depth[Frame::kPad + (r[1] + y) * kW + r[0] + x];
            }
        raster.draw(raster.drawsColour() ? c.data() : nullptr, raster.drawsDepth() ? d.data() : nullptr);
        for (int y = 0; y < rh; y++)
            for (int x = 0; x < rw; x++) {
                if (raster.drawsColour()) f->colour[Frame::kPad + (r[1] + y) * kW + r[0] + x] = c[y * rw + x];
                if (raster.drawsDepth()) f->depth[Frame::kPad + (r[1] + y) * kW + r[0] + x] = d[y * rw + x];
            }
    }
    raster.end();
    return raster.stats().fragments;
}

const RGBA kBlack = {0, 0, 0, 0};
const RGBA kWhite = {255, 255, 255, 255};
const char* const kEmpty = "........\n........\n........\n........\n........\n........\n........\n........\n";

// ## core-1: a pixel is covered when its centre lies inside; a centre on an
//    edge belongs to the shape on its right and above it (left and bottom
//    edges in, right and top out), so a rectangle of two triangles covers
//    each pixel once, with nothing past the buffer's edge touched
TEST(SoftRasterCore, PixelCentresAndEdges) {
    static const struct {
        const char* name;
        float x0, y0, x1, y1;
        const char* cover;
    } kCases[] = {
        {"whole pixels", 1.0f, 1.0f, 3.0f, 4.0f,
         "........\n........\n........\n........\n.##.....\n.##.....\n.##.....\n........\n"},
        {"centres on the edges: left and bottom in, right and top out", 0.5f, 0.5f, 2.5f, 2.5f,
         "........\n........\n........\n........\n........\n........\n##......\n##......\n"},
        {"just inside the centres", 0.49f, 0.49f, 2.51f, 2.51f,
         "........\n........\n........\n........\n........\n###.....\n###.....\n###.....\n"},
        {"just short of them", 0.51f, 0.51f, 2.49f, 2.49f,
         "........\n........\n........\n........\n........\n........\n.#......\n........\n"},
        {"between two centres: none", 3.6f, 0.0f, 4.4f, 8.0f, kEmpty},
        {"past the buffer on every side", -5.0f, -3.0f, 20.0f, 30.0f,
         "########\n########\n########\n########\n########\n########\n########\n########\n"},
        {"half outside to the right and top", 6.0f, 5.0f, 40.0f, 40.0f,
         "......##\n......##\n......##\n........\n........\n........\n........\n........\n"},
    };
    for (const auto& c : kCases) {
        NPsoftState st = pixelState();
        st.blend = true;  // added up: a pixel covered twice shows twice the colour
        st.src = st.src_a = NPsoftFactor::kOne;
        st.dst = st.dst_a = NPsoftFactor::kOne;
        Frame f(kBlack, depthWord(0xffffff));
        draw(st, {rect(c.x0, c.y0, c.x1, c.y1, 0.0f, {40, 40, 40, 255})}, &f);
        EXPECT_EQ(f.cover(kBlack), c.cover) << c.name;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const int r = f.px(x, y).r;
                EXPECT_TRUE(r == 0 || r == 40) << c.name << ": pixel " << x << ", " << y << " has " << r;
            }
        EXPECT_TRUE(f.guardsIntact()) << c.name;
    }
}

// ## core-2: the clip box (viewport and scissor) bounds what is drawn
TEST(SoftRasterCore, ClipBox) {
    NPsoftState st = pixelState();
    st.clip[0] = 2;
    st.clip[1] = 1;
    st.clip[2] = 5;
    st.clip[3] = 3;
    Frame f(kBlack, depthWord(0xffffff));
    draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, kWhite)}, &f);
    EXPECT_EQ(f.cover(kBlack), "........\n........\n........\n........\n........\n..###...\n..###...\n........\n");
}

// ## core-3: degenerate and unplaceable triangles draw nothing; culling drops
//    the faces asked for by their winding as seen in the window
TEST(SoftRasterCore, DegenerateAndCulledTriangles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char* name;
        float p[3][2];
    } kNothing[] = {
        {"a line's worth: three corners in a row", {{0.5f, 0.5f}, {3.5f, 3.5f}, {6.5f, 6.5f}}},
        {"one point three times", {{2.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 2.5f}}},
        {"two corners the same", {{1.0f, 1.0f}, {6.0f, 1.0f}, {6.0f, 1.0f}}},
        {"a corner not a number", {{1.0f, 1.0f}, {6.0f, 1.0f}, {nan, 6.0f}}},
        {"a corner at infinity", {{1.0f, 1.0f}, {6.0f, 1.0f}, {INFINITY, 6.0f}}},
    };
    for (const auto& c : kNothing) {
        Frame f(kBlack, depthWord(0xffffff));
        Shape s = {NPsoftPrim::kTriangles, 0.0f, {}, {0, 1, 2}};
        for (const auto& p : c.p) s.v.push_back(at(p[0], p[1], 0.0f, kWhite));
        EXPECT_EQ(draw(pixelState(), {s}, &f), 0) << c.name;
        EXPECT_EQ(f.cover(kBlack), kEmpty) << c.name;
        EXPECT_TRUE(f.guardsIntact()) << c.name;
    }
    // Indices past the vertices skip their triangle; the sound one draws.
    {
        Frame f(kBlack, depthWord(0xffffff));
        Shape s = rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, kWhite);
        s.idx = {0, 1, 2, 0, 2, 7};
        EXPECT_EQ(draw(pixelState(), {s}, &f), 36) << "the lower right half, the diagonal's centres in";
    }
    static const struct {
        const char* name;
        bool ccw_shape, ccw_front, cull_front, cull_back;
        bool drawn;
    } kCull[] = {
        {"counter-clockwise, back culled", true, true, false, true, true},
        {"clockwise, back culled", false, true, false, true, false},
        {"counter-clockwise, front culled", true, true, true, false, false},
        {"clockwise, front culled", false, true, true, false, true},
        {"clockwise is the front, back culled", false, false, false, true, true},
        {"counter-clockwise, clockwise front, back culled", true, false, false, true, false},
        {"both culled", true, true, true, true, false},
        {"none culled, clockwise", false, true, false, false, true},
    };
    for (const auto& c : kCull) {
        NPsoftState st = pixelState();
        st.ccw_front = c.ccw_front;
        st.cull_front = c.cull_front;
        st.cull_back = c.cull_back;
        Shape s = rect(1.0f, 1.0f, 7.0f, 7.0f, 0.0f, kWhite);
        if (!c.ccw_shape) s.idx = {0, 2, 1, 0, 3, 2};
        Frame f(kBlack, depthWord(0xffffff));
        EXPECT_EQ(draw(st, {s}, &f), c.drawn ? 36 : 0) << c.name;
    }
}

// ## core-4: each depth function against a depth at, in front of and behind
//    the fragment's; the depth written only when the test passes and writing
//    is on; no depth test: all pass, nothing written; fragments beyond the
//    near and far planes are dropped whatever the test
TEST(SoftRasterCore, DepthFunctions) {
    using enum NPsoftDepthFunc;
    const uint32_t at = depthOf(0.5f);  // z = 0
    static const struct {
        const char* name;
        NPsoftDepthFunc func;
        bool test, write;
        int stored;  // the buffer's depth against the fragment's: -1 nearer, 0 the same, 1 farther
        bool passes;
    } kCases[] = {
        {"LESS, farther in the buffer", kLess, true, true, 1, true},
        {"LESS, the same", kLess, true, true, 0, false},
        {"LESS, nearer", kLess, true, true, -1, false},
        {"LEQUAL, farther", kLequal, true, true, 1, true},
        {"LEQUAL, the same", kLequal, true, true, 0, true},
        {"LEQUAL, nearer", kLequal, true, true, -1, false},
        {"ALWAYS, nearer", kAlways, true, true, -1, true},
        {"ALWAYS, farther", kAlways, true, true, 1, true},
        {"LESS without writing", kLess, true, false, 1, true},
        {"LEQUAL without writing, nearer", kLequal, true, false, -1, false},
        {"no depth test, nearer", kLess, false, false, -1, true},
    };
    for (const auto& c : kCases) {
        NPsoftState st = pixelState();
        st.depth_test = c.test;
        st.depth_write = c.write;
        st.depth_func = c.func;
        const uint32_t before = at + static_cast<uint32_t>(c.stored * 1000);
        Frame f({10, 20, 30, 0}, depthWord(before));
        draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, kWhite)}, &f);
        const RGBA want = c.passes ? RGBA{255, 255, 255, 0} : RGBA{10, 20, 30, 0};
        EXPECT_EQ(f.px(3, 4), want) << c.name;
        EXPECT_EQ(f.z(3, 4), c.passes && c.write ? at : before) << c.name;
        EXPECT_TRUE(f.guardsIntact()) << c.name;
    }
    // Beyond the planes (window depth below 0, above 1).
    for (float z : {1.5f, -1.5f}) {
        NPsoftState st = pixelState();
        st.depth_test = true;
        st.depth_write = true;
        st.depth_func = kAlways;
        Frame f(kBlack, depthWord(at));
        EXPECT_EQ(draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, z, kWhite)}, &f), 0) << z;
    }
}

// ## core-5: depth runs linearly across a triangle: a square sloping from
//    behind to in front of a flat one (across, then up) shows through it on
//    the near half only
TEST(SoftRasterCore, DepthAcrossATriangle) {
    NPsoftState st = pixelState();
    st.depth_test = true;
    st.depth_write = true;
    const RGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};  // alpha not kept: no alpha bits
    Frame f(kBlack, depthWord(0xffffff));
    draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, red), rect(0.0f, 0.0f, 8.0f, 8.0f, -0.5f, blue, 0.5f)}, &f);
    for (int x = 0; x < kW; x++) EXPECT_EQ(f.px(x, 3), (x < 4 ? RGBA{255, 0, 0, 0} : RGBA{0, 0, 255, 0})) << x;
    // At the centre of column 6: z = -0.5 + 6.5 / 8, window depth 0.5 - z / 2.
    EXPECT_NEAR(static_cast<double>(f.z(6, 3)), (0.5 - (-0.5 + 6.5 / 8.0) / 2.0) * 16777215.0, 2.0);
    // The same sloping from bottom to top.
    Shape up = rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, blue);
    up.v[0].p[2] = up.v[1].p[2] = -0.5f;
    up.v[2].p[2] = up.v[3].p[2] = 0.5f;
    Frame g(kBlack, depthWord(0xffffff));
    draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, red), up}, &g);
    for (int y = 0; y < kH; y++) EXPECT_EQ(g.px(2, y), (y < 4 ? RGBA{255, 0, 0, 0} : RGBA{0, 0, 255, 0})) << y;
    EXPECT_NEAR(static_cast<double>(g.z(2, 6)), (0.5 - (-0.5 + 6.5 / 8.0) / 2.0) * 16777215.0, 2.0);
}

// ## core-6: every blend state it takes: source (255, 0, 102, 153) over
//    (0, 255, 51, 204), worked out by hand; a buffer without alpha takes the
//    destination's alpha as one and keeps none; the colour mask keeps channels
TEST(SoftRasterCore, BlendStates) {
    using enum NPsoftFactor;
    static const struct {
        const char* name;
        NPsoftFactor src, dst, src_a, dst_a;
        bool alpha_bits;
        RGBA want;
    } kCases[] = {
        {"ONE, ZERO", kOne, kZero, kOne, kZero, true, {255, 0, 102, 153}},
        {"ZERO, ONE", kZero, kOne, kZero, kOne, true, {0, 255, 51, 204}},
        {"SRC_ALPHA, ONE_MINUS_SRC_ALPHA", kSrcAlpha, kOneMinusSrcAlpha, kSrcAlpha, kOneMinusSrcAlpha, true,
         {153, 102, 82, 173}},
        {"ONE, ONE (saturating)", kOne, kOne, kOne, kOne, true, {255, 255, 153, 255}},
        {"DST_COLOR, ZERO", kDstColor, kZero, kDstColor, kZero, true, {0, 0, 20, 122}},
        {"ZERO, SRC_COLOR", kZero, kSrcColor, kZero, kSrcColor, true, {0, 0, 20, 122}},
        {"ONE_MINUS_DST_COLOR, ZERO", kOneMinusDstColor, kZero, kOneMinusDstColor, kZero, true, {255, 0, 82, 31}},
        {"ONE, ONE_MINUS_SRC_COLOR", kOne, kOneMinusSrcColor, kOne, kOneMinusSrcColor, true, {255, 255, 133, 235}},
        {"SRC_COLOR, ONE_MINUS_SRC_ALPHA", kSrcColor, kOneMinusSrcAlpha, kSrcColor, kOneMinusSrcAlpha, true,
         {255, 102, 61, 173}},
        {"SRC_ALPHA, DST_COLOR", kSrcAlpha, kDstColor, kSrcAlpha, kDstColor, true, {153, 255, 71, 255}},
        {"DST_ALPHA, ONE_MINUS_DST_ALPHA", kDstAlpha, kOneMinusDstAlpha, kDstAlpha, kOneMinusDstAlpha, true,
         {204, 51, 92, 163}},
        {"DST_ALPHA, ONE_MINUS_DST_ALPHA without alpha bits", kDstAlpha, kOneMinusDstAlpha, kDstAlpha,
         kOneMinusDstAlpha, false, {255, 0, 102, 204}},
        {"alpha by its own factors: ONE, ZERO", kSrcAlpha, kOneMinusSrcAlpha, kOne, kZero, true, {153, 102, 82, 153}},
        {"alpha by its own factors: ZERO, ONE_MINUS_SRC_ALPHA", kOne, kZero, kZero, kOneMinusSrcAlpha, true,
         {255, 0, 102, 82}},
    };
    for (const auto& c : kCases) {
        NPsoftState st = pixelState();
        st.blend = true;
        st.src = c.src;
        st.dst = c.dst;
        st.src_a = c.src_a;
        st.dst_a = c.dst_a;
        st.alpha_bits = c.alpha_bits ? 8 : 0;
        st.mask[3] = c.alpha_bits;
        Frame f({0, 255, 51, 204}, depthWord(0xffffff));
        draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, {255, 0, 102, 153})}, &f);
        EXPECT_EQ(f.px(5, 2), c.want) << c.name;
    }
    // The colour mask: green and alpha kept.
    NPsoftState st = pixelState();
    st.alpha_bits = 8;
    st.mask[0] = st.mask[2] = true;
    st.mask[1] = st.mask[3] = false;
    Frame f({0, 255, 51, 204}, depthWord(0xffffff));
    draw(st, {rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, {255, 0, 102, 153})}, &f);
    EXPECT_EQ(f.px(5, 2), (RGBA{255, 255, 102, 204})) << "colour mask";
}

// ## core-7: see-through shapes blend in the order appended, each over what
//    came before it, whatever tile or thread draws them
TEST(SoftRasterCore, BlendsInTheOrderAppended) {
    NPsoftState st = pixelState();
    st.blend = true;
    st.src = st.src_a = NPsoftFactor::kSrcAlpha;
    st.dst = st.dst_a = NPsoftFactor::kOneMinusSrcAlpha;
    st.depth_test = true;
    st.depth_write = true;
    st.depth_func = NPsoftDepthFunc::kLess;
    // Far to near: red at the back, then green half see-through, then blue.
    const std::vector<Shape> shapes = {rect(0.0f, 0.0f, 8.0f, 8.0f, -0.5f, {255, 0, 0, 255}),
                                       rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, {0, 255, 0, 102}),
                                       rect(0.0f, 0.0f, 8.0f, 8.0f, 0.5f, {0, 0, 255, 51})};
    Frame f(kBlack, depthWord(0xffffff));
    draw(st, shapes, &f);
    // red, then green by 0.4: (153, 102, 0); then blue by 0.2: (122, 82, 51).
    EXPECT_EQ(f.px(2, 6).r, 122);
    EXPECT_EQ(f.px(2, 6).g, 82);
    EXPECT_EQ(f.px(2, 6).b, 51);
    // Near to far the depth test leaves the blue alone over black.
    Frame g(kBlack, depthWord(0xffffff));
    draw(st, {shapes[2], shapes[1], shapes[0]}, &g);
    EXPECT_EQ(g.px(2, 6), (RGBA{0, 0, 51, 0}));
}

// ## core-8: lines take a pixel in each column (row, when steep) whose centre
//    lies within the line's span, the first end's in, the last end's out, so a strip of
//    segments meets without overlap or gap; wide lines and points cover
//    their width round their centre; points off the view are dropped
TEST(SoftRasterCore, LinesAndPoints) {
    static const struct {
        const char* name;
        NPsoftPrim prim;
        float width;
        std::vector<float> xy;  // two per vertex
        std::vector<uint32_t> idx;
        const char* cover;
    } kCases[] = {
        {"a row, half-open", NPsoftPrim::kLines, 1.0f, {0.5f, 2.5f, 5.5f, 2.5f}, {0, 1},
         "........\n........\n........\n........\n........\n#####...\n........\n........\n"},
        {"the same row backwards", NPsoftPrim::kLines, 1.0f, {5.5f, 2.5f, 0.5f, 2.5f}, {0, 1},
         "........\n........\n........\n........\n........\n.#####..\n........\n........\n"},
        // Alone in its pass: what it draws is all that is read back and written.
        {"a row along a pixel boundary: the row above", NPsoftPrim::kLines, 1.0f, {0.5f, 3.0f, 5.5f, 3.0f}, {0, 1},
         "........\n........\n........\n........\n#####...\n........\n........\n........\n"},
        {"a column along a pixel boundary: the column right", NPsoftPrim::kLines, 1.0f, {4.0f, 7.5f, 4.0f, 1.5f},
         {0, 1}, "....#...\n....#...\n....#...\n....#...\n....#...\n....#...\n........\n........\n"},
        {"between two column centres: none", NPsoftPrim::kLines, 1.0f, {2.6f, 2.5f, 3.4f, 2.5f}, {0, 1}, kEmpty},
        {"a strip of two: each column once", NPsoftPrim::kLines, 1.0f, {0.5f, 1.5f, 3.5f, 1.5f, 7.5f, 1.5f},
         {0, 1, 1, 2}, "........\n........\n........\n........\n........\n........\n#######.\n........\n"},
        {"a steep one: a pixel a row", NPsoftPrim::kLines, 1.0f, {1.5f, 0.5f, 3.5f, 6.5f}, {0, 1},
         "........\n........\n...#....\n..#.....\n..#.....\n..#.....\n.#......\n.#......\n"},
        {"3 wide", NPsoftPrim::kLines, 3.0f, {1.5f, 4.5f, 6.5f, 4.5f}, {0, 1},
         "........\n........\n.#####..\n.#####..\n.#####..\n........\n........\n........\n"},
        {"off the buffer's side: clipped", NPsoftPrim::kLines, 1.0f, {-10.5f, 6.5f, 20.5f, 6.5f}, {0, 1},
         "........\n########\n........\n........\n........\n........\n........\n........\n"},
        {"a point", NPsoftPrim::kPoints, 1.0f, {2.5f, 3.5f}, {0},
         "........\n........\n........\n........\n..#.....\n........\n........\n........\n"},
        {"a 2-pixel point on a corner", NPsoftPrim::kPoints, 2.0f, {6.0f, 6.0f}, {0},
         "........\n.....##.\n.....##.\n........\n........\n........\n........\n........\n"},
        {"a 3-pixel point at the edge: what lies inside", NPsoftPrim::kPoints, 3.0f, {0.5f, 0.5f}, {0},
         "........\n........\n........\n........\n........\n........\n##......\n##......\n"},
        {"a point whose centre is off the view", NPsoftPrim::kPoints, 4.0f, {-0.5f, 3.5f}, {0}, kEmpty},
    };
    for (const auto& c : kCases) {
        Shape s = {c.prim, c.width, {}, c.idx};
        for (size_t k = 0; k + 1 < c.xy.size(); k += 2) s.v.push_back(at(c.xy[k], c.xy[k + 1], 0.0f, kWhite));
        NPsoftState st = pixelState();
        st.blend = true;  // added up: no pixel twice
        st.src = st.src_a = st.dst = st.dst_a = NPsoftFactor::kOne;
        for (NPsoftVertex& v : s.v) v.c[0] = v.c[1] = v.c[2] = 40;
        Frame f(kBlack, depthWord(0xffffff));
        draw(st, {s}, &f);
        EXPECT_EQ(f.cover(kBlack), c.cover) << c.name;
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) EXPECT_LE(f.px(x, y).r, 40) << c.name << ": " << x << ", " << y;
        EXPECT_TRUE(f.guardsIntact()) << c.name;
    }
}

// ## core-9: colour runs across a triangle smoothly, or is the last corner's
//    when flat; a nearest-filtered texture modulates it texel by texel
TEST(SoftRasterCore, ShadingAndTexture) {
    const RGBA a = {0, 0, 0, 255}, b = {240, 0, 0, 255};
    Shape s = {NPsoftPrim::kTriangles, 0.0f, {at(0.0f, 0.0f, 0.0f, a), at(8.0f, 0.0f, 0.0f, b),
                                              at(8.0f, 8.0f, 0.0f, b), at(0.0f, 8.0f, 0.0f, a)},
               {0, 1, 2, 0, 2, 3}};
    NPsoftState st = pixelState();
    Frame smooth(kBlack, depthWord(0xffffff));
    draw(st, {s}, &smooth);
    for (int x = 0; x < kW; x++) EXPECT_NEAR(smooth.px(x, 1).r, 240.0 * (x + 0.5) / 8.0, 1.0) << x;
    st.flat = true;
    Frame flat(kBlack, depthWord(0xffffff));
    draw(st, {s}, &flat);
    EXPECT_EQ(flat.px(6, 1).r, 240) << "the lower triangle's last corner";
    EXPECT_EQ(flat.px(1, 6).r, 0) << "the upper one's";

    // 2 x 2 texels over the buffer's 8 x 8 pixels: s, t from x / 8, y / 8.
    NPsoftTexture tex;
    tex.min = tex.mag = NPsoftFilter::kNearest;
    tex.levels.push_back({2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}});
    npSoftTextureFinish(&tex);
    Shape q = rect(0.0f, 0.0f, 8.0f, 8.0f, 0.0f, {255, 255, 128, 255});
    for (NPsoftVertex& v : q.v) {
        v.t[0] = v.p[0] / 8.0f;
        v.t[1] = v.p[1] / 8.0f;
    }
    Frame t(kBlack, depthWord(0xffffff));
    draw(pixelState(), {q}, &t, &tex);
    EXPECT_EQ(t.px(1, 1), (RGBA{255, 0, 0, 0})) << "bottom left texel";
    EXPECT_EQ(t.px(6, 1), (RGBA{0, 255, 0, 0})) << "bottom right";
    EXPECT_EQ(t.px(1, 6), (RGBA{0, 0, 128, 0})) << "top left, times the colour's blue";
    EXPECT_EQ(t.px(6, 6), (RGBA{255, 255, 128, 0})) << "top right";
}

}  // namespace
