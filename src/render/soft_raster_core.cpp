// SPDX-License-Identifier: MIT
// The CPU rasteriser's drawing: GL's fixed-function rules for the state the
// scene pass sets, on worker threads, one tile of rows and columns per thread
// at a time, into colour and depth buffers in memory. No GL here: the GL side
// (soft_raster.cpp) reads the state and the frame and writes the result back.
// Dependencies: platform threads and clock.
#include "render/soft_raster_core.h"
#include "render/array_trim.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/clock.h"
#include "platform/thread.h"

struct NPsoftPass;

namespace {

using State = NPsoftState;
using Light = NPsoftLight;
using Texture = NPsoftTexture;
using Level = NPsoftLevel;
using Factor = NPsoftFactor;
using DepthFunc = NPsoftDepthFunc;
using Filter = NPsoftFilter;
using enum NPsoftFactor;
using enum NPsoftDepthFunc;


// Four lanes at once, four channels or four vertices (the compiler's vector
// types: plain SSE on x86-64).
typedef float V4 __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));

inline V4 splat(float x) { return V4{x, x, x, x}; }

//------------------------------------------------------------------------------
// Worker threads
//------------------------------------------------------------------------------

// A job runs once for each thread of the platform's pool, the calling one
// among them; each run takes its work from the job's own counters, so a
// thread that starts late finds less to do. run() returns when all are done.
using Job = void (*)(NPsoftPass& p, int thread, int threads);

int poolThreads() { return std::clamp(npThreadParallelWidth(), 1, 16); }

struct RunArg {
    Job job;
    NPsoftPass* pass;
    int threads;
};

void runPart(void* arg, int32_t part) {
    const RunArg* r = static_cast<const RunArg*>(arg);
    r->job(*r->pass, static_cast<int>(part), r->threads);
}

void run(NPsoftPass& p, Job job) {
    RunArg arg = {job, &p, poolThreads()};
    npThreadParallel(arg.threads, runPart, &arg);
}


//------------------------------------------------------------------------------
// Textures
//------------------------------------------------------------------------------
bool mipmapped(Filter f) {
    return f == Filter::kNearestMipmapNearest || f == Filter::kLinearMipmapNearest || f == Filter::kNearestMipmapLinear ||
           f == Filter::kLinearMipmapLinear;
}

// The next level of a box-filtered chain: each texel the mean of the 2 x 2 (or
// 2 x 1 once a side is 1) texels below it.
Level halve(const Level& a) {
    Level b;
    b.w = std::max(1, a.w / 2);
    b.h = std::max(1, a.h / 2);
    b.px.resize(static_cast<size_t>(b.w) * b.h * 4);
    for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
            const int x0 = std::min(2 * x, a.w - 1), x1 = std::min(2 * x + 1, a.w - 1);
            const int y0 = std::min(2 * y, a.h - 1), y1 = std::min(2 * y + 1, a.h - 1);
            for (int k = 0; k < 4; k++) {
                const int s = a.px[(static_cast<size_t>(y0) * a.w + x0) * 4 + k] +
                              a.px[(static_cast<size_t>(y0) * a.w + x1) * 4 + k] +
                              a.px[(static_cast<size_t>(y1) * a.w + x0) * 4 + k] +
                              a.px[(static_cast<size_t>(y1) * a.w + x1) * 4 + k];
                b.px[(static_cast<size_t>(y) * b.w + x) * 4 + k] = static_cast<uint8_t>((s + 2) / 4);
            }
        }
    return b;
}

// floor and ceil of |x| < 2^24 without a library call (x86-64 has no
// rounding instruction before SSE4.1).
inline int ifloor(float x) {
    const int i = static_cast<int>(x);
    return i - (static_cast<float>(i) > x ? 1 : 0);
}
inline int iceil(float x) {
    const int i = static_cast<int>(x);
    return i + (static_cast<float>(i) < x ? 1 : 0);
}

// Wraps a coordinate into [0, 1) for GL_REPEAT; any finite value is fine.
inline float wrap01(float s) {
    const float f = std::fabs(s) < 8388608.0f ? s - static_cast<float>(ifloor(s)) : 0.0f;  // beyond: whole
    return f < 1.0f ? f : 0.0f;
}

// The four channels of texel (x, y), 0..255, as one vector.
inline V4 texel(const Level& l, int x, int y) {
    const uint8_t* p = &l.px[(static_cast<size_t>(y) * l.w + x) * 4];
#if defined(__SSE2__)
    uint32_t bytes;
    std::memcpy(&bytes, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero);
    return reinterpret_cast<V4>(_mm_cvtepi32_ps(wide));
#else
    return V4{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3])};
#endif
}

// Adds `weight` times the level's filtered colour (0..255) at (s, t) to out.
void sampleLevel(const Level& l, bool linear, float s, float t, float weight, V4& out) {
    const float u = wrap01(s) * static_cast<float>(l.w), v = wrap01(t) * static_cast<float>(l.h);
    if (!linear) {
        out += weight * texel(l, std::min(static_cast<int>(u), l.w - 1), std::min(static_cast<int>(v), l.h - 1));
        return;
    }
    const float uf = u - 0.5f, vf = v - 0.5f;
    const float fu = static_cast<float>(ifloor(uf)), fv = static_cast<float>(ifloor(vf));
    const float a = uf - fu, b = vf - fv;
    int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);  // -1 .. size - 1
    int x1 = x0 + 1, y1 = y0 + 1;
    x0 = x0 < 0 ? l.w - 1 : std::min(x0, l.w - 1);
    y0 = y0 < 0 ? l.h - 1 : std::min(y0, l.h - 1);
    x1 = x1 >= l.w ? 0 : x1;
    y1 = y1 >= l.h ? 0 : y1;
    out += (weight * (1.0f - a) * (1.0f - b)) * texel(l, x0, y0);
    out += (weight * a * (1.0f - b)) * texel(l, x1, y0);
    out += (weight * (1.0f - a) * b) * texel(l, x0, y1);
    out += (weight * a * b) * texel(l, x1, y1);
}

// The texture's colour (0..1) at (s, t) for a level of detail `lod`.
V4 sample(const Texture& tex, float s, float t, float lod) {
    V4 out = splat(0.0f);
    const int top = static_cast<int>(tex.levels.size()) - 1;
    if (!(lod > tex.lod_switch) || top == 0 || !mipmapped(tex.min)) {
        const bool linear = lod > tex.lod_switch ? (tex.min == Filter::kLinear) : (tex.mag == Filter::kLinear);
        sampleLevel(tex.levels[0], linear, s, t, 1.0f, out);
    } else {
        const bool linear = tex.min == Filter::kLinearMipmapNearest || tex.min == Filter::kLinearMipmapLinear;
        if (tex.min == Filter::kNearestMipmapNearest || tex.min == Filter::kLinearMipmapNearest) {
            int d = lod <= 0.5f ? 0 : static_cast<int>(std::ceil(std::fmin(lod, 64.0f) + 0.5f)) - 1;
            sampleLevel(tex.levels[std::min(d, top)], linear, s, t, 1.0f, out);
        } else if (lod >= static_cast<float>(top)) {
            sampleLevel(tex.levels[top], linear, s, t, 1.0f, out);
        } else {
            const int d = static_cast<int>(std::floor(lod));
            const float f = lod - static_cast<float>(d);
            sampleLevel(tex.levels[d], linear, s, t, 1.0f - f, out);
            sampleLevel(tex.levels[d + 1], linear, s, t, f, out);
        }
    }
    return out * (1.0f / 255.0f);
}

// log2 of the larger of the two texel footprints (du/dx, dv/dx), (du/dy, dv/dy).
float lodOf(const Texture& tex, float dsdx, float dtdx, float dsdy, float dtdy) {
    const float w = static_cast<float>(tex.levels[0].w), h = static_cast<float>(tex.levels[0].h);
    const float ax = dsdx * w, bx = dtdx * h, ay = dsdy * w, by = dtdy * h;
    const float rho2 = std::fmax(ax * ax + bx * bx, ay * ay + by * by);
    if (!(rho2 > 0.0f)) return -1e30f;  // NaN or no change: magnified
    return 0.5f * std::log2(std::fmin(rho2, 1e30f));
}

//------------------------------------------------------------------------------
// The pass
//------------------------------------------------------------------------------

struct Item {
    NPsoftPrim prim;
    float width;
    // The caller's arrays, as they stay until the pass ends: index i names v[i - base].
    const NPsoftVertex* v;
    size_t nv;
    const uint32_t* idx;
    size_t ni;
    uint32_t base;
    // Set at compose:
    size_t vbase;     // the first of its vertices in the window-space array
    uint64_t pbase;   // the first of its primitives in the pass's numbering
    uint64_t prims;
    int size;         // line width or point size in whole pixels
    const Texture* tex;  // null: untextured
};

// What the drawing needs of an item, in an array of its own: an entry's item
// is read for every entry drawn, and a dense scene has tens of thousands.
struct ItemDraw {
    const Texture* tex;
    int32_t size;
    NPsoftPrim prim;
};

// A vertex placed in the window, relative to the viewport's corner.
// Primitives are drawn from x, y snapped to the sub-pixel grid, so that the
// triangles on either side of an edge see the same edge.
// A quarter of a cache line: binning and the drawing read them in the order of
// the screen, not of the arrays, and most primitives of a dense scene end at
// the depth test with no more than these.
struct alignas(16) WinVertex {
    int32_t fx, fy;  // x, y in 1/256 pixels
    float z, iw;     // iw = 1 / clip w; 0 when not placed (behind the eye, not finite, far off the view)
};
static_assert(sizeof(WinVertex) == 16, "four window vertices a cache line");
// What a fragment past the depth test needs besides: in an array of its own,
// at the same place as the vertex.
struct alignas(16) WinShade {
    float s, t;
    uint16_t c[4];   // lit colour, 0..65535
};
static_assert(sizeof(WinShade) == 16, "four a cache line");

inline void colourOf(const WinShade& v, float out[4]) {
    for (int k = 0; k < 4; k++) out[k] = static_cast<float>(v.c[k]) * (1.0f / 65535.0f);
}
inline uint16_t toWide(float x) { return static_cast<uint16_t>(x * 65535.0f + 0.5f); }  // x in 0..1

// A primitive binned into a band: its item and its vertices in the window array.
struct Entry {
    uint32_t item;
    uint32_t v[3];
};

constexpr int kSub = 256;     // sub-pixel steps
constexpr int kBand = 16;     // rows per tile
constexpr int kTileW = 128;   // columns per tile: a dense row of the view spreads over threads
constexpr float kFar = 32768.0f;  // pixels around the viewport beyond which a primitive is dropped
constexpr float kMaxWidth = 64.0f;
constexpr size_t kAhead = 12;  // primitives whose vertices are fetched ahead of the drawing
// Pixels along its major axis up to which a line takes the quick way: along
// its length GL's diamonds pick the same pixels, only an end may move by one.
// Glyphs drawn here are under 160 pixels round.
constexpr float kShortLine = 32.0f;

struct alignas(64) ThreadOut {
    int rect[4];          // bounding box of what it binned (x0, y0, x1, y1 exclusive)
    int64_t primitives;
    int64_t fragments;
};

// A chunk's primitives binned into tiles: each tile's entries lie together, in
// the order appended. Each chunk holds about the same share of every pass, so
// its two arrays keep one size from pass to pass however the scene moves
// (arrays of their own for every tile grew each to its own largest share).
struct Staged {
    Entry e;
    uint16_t c0, c1, r0, r1;  // the tiles it covers: columns c0..c1, rows r0..r1
};
struct Bins {
    std::vector<Staged> staged;
    std::vector<Entry> flat;
    std::vector<uint32_t> start;  // tile t's entries: flat[start[t], start[t + 1])
    std::vector<uint32_t> cursor;
    size_t staged_peak = 0, flat_peak = 0;
};

}  // namespace

struct NPsoftPass {
    State st{};
    std::vector<Item> items;  // slots; the first `used` belong to this pass
    std::vector<ItemDraw> draws;  // beside items
    size_t used = 0;
    size_t vertices = 0;
    // Compose:
    std::vector<WinVertex> win;
    std::vector<WinShade> shade;  // beside win
    uint64_t prims = 0;
    int threads = 1;
    int bands = 0;  // tiles: rows of kBand by columns of kTileW, row by row
    int cols = 1;   // tiles across
    std::vector<Bins> bins;  // one for each chunk of primitives
    ThreadOut out[17];
    int rect[4];  // what is read back and written, relative to the viewport
    int rw = 0, rh = 0;
    bool colour = false, depth = false;  // drawn into
    uint32_t* colour_px = nullptr;
    uint32_t* depth_px = nullptr;
    uint32_t depth_shift = 8, depth_max = 0xffffff;
    std::atomic<int> next_band{0};
    // The tiles with something to draw, the busiest first: a thread that takes
    // a busy tile late would hold up the end of the pass.
    std::vector<int> order;
    std::vector<uint32_t> load;  // per tile: primitives binned there
    int chunks = 1;
    // Chunk c bins primitives [chunk_from[c], chunk_from[c + 1]); when
    // `chunk_items`, they are whole items, chunk c's from item chunk_item[c] on,
    // and it places their vertices first.
    std::vector<uint64_t> chunk_from;
    std::vector<size_t> chunk_item;
    bool chunk_items = false;
    std::atomic<int> next_chunk{0};
    std::atomic<size_t> next_vertex{0};
    NPsoftStats stats{};
    // The most the passes since the last trim needed of each working array.
    int passes = 0;
    size_t win_peak = 0;
};

namespace {

size_t itemOfVertex(const NPsoftPass& p, size_t k) {
    size_t lo = 0, hi = p.used;  // the last item whose vbase <= k
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (p.items[mid].vbase <= k) lo = mid;
        else hi = mid;
    }
    return lo;
}

size_t itemOfPrim(const NPsoftPass& p, uint64_t prim) {
    size_t lo = 0, hi = p.used;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (p.items[mid].pbase <= prim) lo = mid;
        else hi = mid;
    }
    return lo;
}

// To the nearest 1/256 pixel (halves up), for |x| well inside 2^20.
inline int32_t snap(float x) {
    constexpr double kBias = 1073741824.0;  // 2^30: positive, so truncation rounds down
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(x) * kSub + (kBias + 0.5)) -
                                static_cast<int64_t>(kBias));
}

inline float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }  // NaN -> 0

// 1 / sqrt(x) for x > 0: the processor's estimate and a Newton step (some
// 23 bits, far below what a colour byte shows), else the exact one.
inline float invSqrt(float x) {
#if defined(__SSE__)
    const float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return r * (1.5f - 0.5f * x * r * r);
#else
    return 1.0f / std::sqrt(x);
#endif
}

inline void unit3(float v[3]) {
    const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (l2 > 0.0f) {
        const float k = (l2 > 1e-30f && l2 < 1e30f) ? invSqrt(l2) : 1.0f / std::sqrt(l2);
        v[0] *= k;
        v[1] *= k;
        v[2] *= k;
    }
}

// Stage 1: place and light each vertex.
void vertexRange(NPsoftPass& p, size_t from, size_t to);

void vertexJob(NPsoftPass& p, int, int) {
    const size_t n = p.win.size(), chunk = 8192;
    for (;;) {
        const size_t from = p.next_vertex.fetch_add(chunk, std::memory_order_relaxed);
        if (from >= n) break;
        vertexRange(p, from, std::min(n, from + chunk));
    }
}

// 1 / sqrt(x) in each lane as invSqrt and unit3 take it: the estimate and a
// Newton step where x is well inside the float range, else the exact one.
inline V4 invSqrt4(V4 x) {
#if defined(__SSE__)
    const V4 r = reinterpret_cast<V4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(x)));
    const V4 quick = r * (1.5f - 0.5f * x * r * r);
    const V4 exact = 1.0f / reinterpret_cast<V4>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
    const V4i in = (x > 1e-30f) & (x < 1e30f);
    return in ? quick : exact;
#else
    V4 out;
    for (int i = 0; i < 4; i++) out[i] = 1.0f / std::sqrt(x[i]);
    return out;
#endif
}

// (x, y, z) made unit in each lane where it is not zero, as unit3 does.
inline void unit4(V4& x, V4& y, V4& z) {
    const V4 l2 = x * x + y * y + z * z;
    const V4 k = (l2 > 0.0f) ? invSqrt4(l2) : splat(1.0f);
    x *= k;
    y *= k;
    z *= k;
}

inline V4i finite4(V4 x) {  // NaN and infinities fail
    const V4i bits = reinterpret_cast<V4i>(x) & 0x7fffffff;
    return bits < 0x7f800000;
}

// What every vertex of a pass needs from the state, worked out once.
struct VertexSetup {
    const State* st;
    float hw, hh, zs;
    float lpos[8][3];
    bool positional[8];
};

// One vertex, any state.
void vertexOne(const VertexSetup& vs, const NPsoftVertex& v, bool textured, WinVertex& o, WinShade& h) {
    const State& st = *vs.st;
    const float* P = st.proj;
    const float px = v.p[0], py = v.p[1], pz = v.p[2];
    const float cx = P[0] * px + P[4] * py + P[8] * pz + P[12];
    const float cy = P[1] * px + P[5] * py + P[9] * pz + P[13];
    const float cz = P[2] * px + P[6] * py + P[10] * pz + P[14];
    const float cw = P[3] * px + P[7] * py + P[11] * pz + P[15];
    o.iw = 0.0f;
    if (!(cw > 1e-6f) || !std::isfinite(cw) || !std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz))
        return;
    if (textured && !(std::isfinite(v.t[0]) && std::isfinite(v.t[1]))) return;
    const float iw = 1.0f / cw;
    const float x = vs.hw * (cx * iw + 1.0f), y = vs.hh * (cy * iw + 1.0f);
    o.z = st.near_z + vs.zs * (cz * iw + 1.0f);
    if (!(x >= -kFar && x <= 2.0f * vs.hw + kFar && y >= -kFar && y <= 2.0f * vs.hh + kFar) || !std::isfinite(o.z))
        return;
    o.fx = snap(x);
    o.fy = snap(y);
    h.s = v.t[0];
    h.t = v.t[1];
    o.iw = iw;
    const float c[4] = {v.c[0] * (1.0f / 255.0f), v.c[1] * (1.0f / 255.0f), v.c[2] * (1.0f / 255.0f),
                        v.c[3] * (1.0f / 255.0f)};
    if (!st.lighting) {
        for (int i = 0; i < 4; i++) h.c[i] = static_cast<uint16_t>(v.c[i] * 257);
        return;
    }
    const float* ca = st.cm_ambient ? c : st.mat_ambient;
    const float* cd = st.cm_diffuse ? c : st.mat_diffuse;
    float nrm[3] = {v.n[0], v.n[1], v.n[2]};
    if (st.normalize) unit3(nrm);
    float diff[3] = {0.0f, 0.0f, 0.0f}, shine[3] = {0.0f, 0.0f, 0.0f};
    for (int l = 0; l < st.lights; l++) {
        const Light& L = st.light[l];
        float d[3] = {vs.lpos[l][0], vs.lpos[l][1], vs.lpos[l][2]};
        if (vs.positional[l]) {
            d[0] -= px;
            d[1] -= py;
            d[2] -= pz;
            unit3(d);
        }
        const float ndl = nrm[0] * d[0] + nrm[1] * d[1] + nrm[2] * d[2];
        if (!(ndl > 0.0f)) continue;
        for (int i = 0; i < 3; i++) diff[i] += ndl * L.diffuse[i];
        if (st.specular) {
            float e[3] = {0.0f, 0.0f, 1.0f};
            if (st.local_viewer) {
                e[0] = -px;
                e[1] = -py;
                e[2] = -pz;
                unit3(e);
            }
            float h[3] = {d[0] + e[0], d[1] + e[1], d[2] + e[2]};
            unit3(h);
            const float ndh = nrm[0] * h[0] + nrm[1] * h[1] + nrm[2] * h[2];
            if (ndh > 0.0f) {
                const float f = st.shininess > 0.0f ? std::pow(ndh, st.shininess) : 1.0f;
                for (int i = 0; i < 3; i++) shine[i] += f * L.specular[i];
            }
        }
    }
    for (int i = 0; i < 3; i++)
        h.c[i] = toWide(clamp01(st.emission[i] + ca[i] * st.ambient[i] + cd[i] * diff[i] + shine[i]));
    h.c[3] = toWide(clamp01(cd[3]));
}

// Four vertices side by side, lit without a specular part (the scene pass's
// state): the same operations as vertexOne in the same order, lane by lane,
// so a vertex comes out the same whichever way it went.
void vertexFour(const VertexSetup& vs, const NPsoftVertex* v, bool textured, WinVertex* o, WinShade* h) {
    const State& st = *vs.st;
    const float* P = st.proj;
    const V4 px = {v[0].p[0], v[1].p[0], v[2].p[0], v[3].p[0]};
    const V4 py = {v[0].p[1], v[1].p[1], v[2].p[1], v[3].p[1]};
    const V4 pz = {v[0].p[2], v[1].p[2], v[2].p[2], v[3].p[2]};
    const V4 cx = P[0] * px + P[4] * py + P[8] * pz + P[12];
    const V4 cy = P[1] * px + P[5] * py + P[9] * pz + P[13];
    const V4 cz = P[2] * px + P[6] * py + P[10] * pz + P[14];
    const V4 cw = P[3] * px + P[7] * py + P[11] * pz + P[15];
    V4i ok = (cw > 1e-6f) & finite4(cw) & finite4(cx) & finite4(cy) & finite4(cz);
    const V4 ts = {v[0].t[0], v[1].t[0], v[2].t[0], v[3].t[0]};
    const V4 tt = {v[0].t[1], v[1].t[1], v[2].t[1], v[3].t[1]};
    if (textured) ok &= finite4(ts) & finite4(tt);
    const V4 iw = 1.0f / cw;
    const V4 x = vs.hw * (cx * iw + 1.0f), y = vs.hh * (cy * iw + 1.0f);
    const V4 z = st.near_z + vs.zs * (cz * iw + 1.0f);
    ok &= (x >= -kFar) & (x <= 2.0f * vs.hw + kFar) & (y >= -kFar) & (y <= 2.0f * vs.hh + kFar) & finite4(z);

    const float k255 = 1.0f / 255.0f;
    const V4 cr = {v[0].c[0] * k255, v[1].c[0] * k255, v[2].c[0] * k255, v[3].c[0] * k255};
    const V4 cg = {v[0].c[1] * k255, v[1].c[1] * k255, v[2].c[1] * k255, v[3].c[1] * k255};
    const V4 cb = {v[0].c[2] * k255, v[1].c[2] * k255, v[2].c[2] * k255, v[3].c[2] * k255};
    const V4 ca = {v[0].c[3] * k255, v[1].c[3] * k255, v[2].c[3] * k255, v[3].c[3] * k255};
    V4 nx = {v[0].n[0], v[1].n[0], v[2].n[0], v[3].n[0]};
    V4 ny = {v[0].n[1], v[1].n[1], v[2].n[1], v[3].n[1]};
    V4 nz = {v[0].n[2], v[1].n[2], v[2].n[2], v[3].n[2]};
    if (st.normalize) unit4(nx, ny, nz);
    V4 dr = splat(0.0f), dg = splat(0.0f), db = splat(0.0f);
    for (int l = 0; l < st.lights; l++) {
        const Light& L = st.light[l];
        V4 dx = splat(vs.lpos[l][0]), dy = splat(vs.lpos[l][1]), dz = splat(vs.lpos[l][2]);
        if (vs.positional[l]) {
            dx -= px;
            dy -= py;
            dz -= pz;
            unit4(dx, dy, dz);
        }
        const V4 ndl = nx * dx + ny * dy + nz * dz;
        const V4i lit = ndl > 0.0f;
        dr = lit ? dr + ndl * L.diffuse[0] : dr;
        dg = lit ? dg + ndl * L.diffuse[1] : dg;
        db = lit ? db + ndl * L.diffuse[2] : db;
    }
    auto wide = [](V4 x) {  // toWide(clamp01(x)) lane by lane
        x = x > 0.0f ? x : 0.0f;  // NaN too
        x = x < 1.0f ? x : 1.0f;
        return __builtin_convertvector(x * 65535.0f + 0.5f, V4i);
    };
    auto channel = [&](int i, V4 c, V4 diff) {
        const V4 a = st.cm_ambient ? c : splat(st.mat_ambient[i]);
        const V4 d = st.cm_diffuse ? c : splat(st.mat_diffuse[i]);
        return wide(st.emission[i] + a * st.ambient[i] + d * diff);
    };
    const V4i r = channel(0, cr, dr), g = channel(1, cg, dg), b = channel(2, cb, db);
    const V4i a = wide(st.cm_diffuse ? ca : splat(st.mat_diffuse[3]));
    for (int k = 0; k < 4; k++) {
        WinVertex& w = o[k];
        if (!ok[k]) {
            w.iw = 0.0f;
            continue;
        }
        w.fx = snap(x[k]);
        w.fy = snap(y[k]);
        w.z = z[k];
        w.iw = iw[k];
        WinShade& sh = h[k];
        sh.s = ts[k];
        sh.t = tt[k];
        sh.c[0] = static_cast<uint16_t>(r[k]);
        sh.c[1] = static_cast<uint16_t>(g[k]);
        sh.c[2] = static_cast<uint16_t>(b[k]);
        sh.c[3] = static_cast<uint16_t>(a[k]);
    }
}

void vertexRange(NPsoftPass& p, size_t from, size_t to) {
    const State st = p.st;  // a copy: the stores below cannot touch it
    VertexSetup vs;
    vs.st = &st;
    vs.hw = 0.5f * static_cast<float>(st.vp[2]);
    vs.hh = 0.5f * static_cast<float>(st.vp[3]);
    vs.zs = 0.5f * (st.far_z - st.near_z);
    // The lights' positions as points (divided by w) or directions made unit.
    for (int l = 0; l < st.lights; l++) {
        const Light& L = st.light[l];
        vs.positional[l] = L.pos[3] != 0.0f;
        const float k = vs.positional[l] ? 1.0f / L.pos[3] : 1.0f;
        for (int i = 0; i < 3; i++) vs.lpos[l][i] = L.pos[i] * k;
        if (!vs.positional[l]) unit3(vs.lpos[l]);
    }
    const bool four = st.lighting && !st.specular;
    WinVertex* const win = p.win.data();
    WinShade* const shade = p.shade.data();
    const Item* const items = p.items.data();
    const size_t used = p.used;
    size_t it = itemOfVertex(p, from);
    for (size_t k = from; k < to;) {
        while (it + 1 < used && items[it + 1].vbase <= k) it++;
        const Item& item = items[it];
        const NPsoftVertex* v = item.v;  // v[k - vbase] is vertex k of the pass
        const size_t end = std::min(to, it + 1 < used ? items[it + 1].vbase : SIZE_MAX);
        const bool textured = item.tex != nullptr;
        if (four)
            for (; k + 4 <= end; k += 4) vertexFour(vs, v + (k - item.vbase), textured, win + k, shade + k);
        for (; k < end; k++) vertexOne(vs, v[k - item.vbase], textured, win[k], shade[k]);
    }
}

inline int floorDiv(int64_t a, int64_t b) {  // b > 0
    return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b));
}
// First pixel whose centre (i + 0.5) lies at or after the fixed-point position.
inline int firstCentre(int64_t f) { return floorDiv(f - kSub / 2 + kSub - 1, kSub); }
// Last pixel whose centre lies at or before it.
inline int lastCentre(int64_t f) { return floorDiv(f - kSub / 2, kSub); }

inline int64_t area2(const WinVertex& a, const WinVertex& b, const WinVertex& c) {
    return (static_cast<int64_t>(b.fx) - a.fx) * (static_cast<int64_t>(c.fy) - a.fy) -
           (static_cast<int64_t>(b.fy) - a.fy) * (static_cast<int64_t>(c.fx) - a.fx);
}

// The first and last pixel (inclusive) covered across a span of half-open
// [lo, hi) in pixels.
inline void spanOf(float lo, float hi, int* first, int* last) {
    *first = iceil(lo - 0.5f);
    *last = iceil(hi - 0.5f) - 1;
}

// A line in the window, from its ends snapped to the sub-pixel grid (as
// triangles are), and its major axis: a0 to a1 along it.
struct LineAxis {
    float ax, ay, bx, by, dx, dy;
    bool xmajor;
    float a0, a1, d;
};
inline LineAxis lineAxis(const WinVertex& a, const WinVertex& b) {
    LineAxis l;
    l.ax = static_cast<float>(a.fx) * (1.0f / kSub);
    l.ay = static_cast<float>(a.fy) * (1.0f / kSub);
    l.bx = static_cast<float>(b.fx) * (1.0f / kSub);
    l.by = static_cast<float>(b.fy) * (1.0f / kSub);
    l.dx = l.bx - l.ax;
    l.dy = l.by - l.ay;
    l.xmajor = std::fabs(l.dx) >= std::fabs(l.dy);
    l.a0 = l.xmajor ? l.ax : l.ay;
    l.a1 = l.xmajor ? l.bx : l.by;
    l.d = l.a1 - l.a0;
    return l;
}
// A short line's columns (rows, when y-major): those whose centre lies in its
// half-open range, the first end's centre in, the last's out. first > last: none.
inline void shortLineRange(const LineAxis& l, int* first, int* last) {
    if (l.d > 0.0f) {
        *first = iceil(l.a0 - 0.5f);
        *last = iceil(l.a1 - 0.5f) - 1;
    } else {  // (a1, a0]
        *first = ifloor(l.a1 - 0.5f) + 1;
        *last = ifloor(l.a0 - 0.5f);
    }
}

// The pixel box a primitive covers, before clipping; false when it draws nothing.
bool boxOf(const NPsoftPass& p, const Item& item, uint64_t local, int box[4], uint32_t out[3]) {
    const WinVertex* w = p.win.data() + item.vbase;
    const uint32_t* ix = item.idx;
    const size_t nv = item.nv;
    const uint32_t base = item.base;  // an index below it wraps past the end: skipped
    const State& st = p.st;
    if (item.prim == NPsoftPrim::kTriangles) {
        const uint32_t i0 = ix[local * 3] - base, i1 = ix[local * 3 + 1] - base, i2 = ix[local * 3 + 2] - base;
        if (i0 >= nv || i1 >= nv || i2 >= nv) return false;
        const WinVertex &a = w[i0], &b = w[i1], &c = w[i2];
        if (!(a.iw > 0.0f && b.iw > 0.0f && c.iw > 0.0f)) return false;
        out[0] = static_cast<uint32_t>(item.vbase + i0);
        out[1] = static_cast<uint32_t>(item.vbase + i1);
        out[2] = static_cast<uint32_t>(item.vbase + i2);
        const int64_t area = area2(a, b, c);
        if (area == 0) return false;
        const bool front = (area > 0) == st.ccw_front;
        if (front ? st.cull_front : st.cull_back) return false;
        box[0] = firstCentre(std::min({a.fx, b.fx, c.fx}));
        box[1] = firstCentre(std::min({a.fy, b.fy, c.fy}));
        box[2] = lastCentre(std::max({a.fx, b.fx, c.fx})) + 1;
        box[3] = lastCentre(std::max({a.fy, b.fy, c.fy})) + 1;
        return true;
    }
    const float half = 0.5f * static_cast<float>(item.size);
    if (item.prim == NPsoftPrim::kLines) {
        const uint32_t i0 = ix[local * 2] - base, i1 = ix[local * 2 + 1] - base;
        if (i0 >= nv || i1 >= nv) return false;
        const WinVertex &a = w[i0], &b = w[i1];
        if (!(a.iw > 0.0f && b.iw > 0.0f) || (a.fx == b.fx && a.fy == b.fy)) return false;
        out[0] = static_cast<uint32_t>(item.vbase + i0);
        out[1] = static_cast<uint32_t>(item.vbase + i1);
        // The columns (rows) from x (y) to x (y) of the ends, with half the width either side.
        auto across = [&](int axis) {
            const int32_t lo = axis == 0 ? std::min(a.fx, b.fx) : std::min(a.fy, b.fy);
            const int32_t hi = axis == 0 ? std::max(a.fx, b.fx) : std::max(a.fy, b.fy);
            int f, l;
            spanOf(static_cast<float>(lo) / kSub - half, static_cast<float>(hi) / kSub + half, &f, &l);
            box[axis] = f;
            box[axis + 2] = l + 1;
        };
        const LineAxis ax = lineAxis(a, b);
        if (!(std::fabs(ax.d) <= kShortLine)) {
            across(0);
            across(1);
            return true;
        }
        // A short line draws exactly its columns (rows) and, 1 pixel wide,
        // the pixel each centre's crossing lies in: its box is no more, and
        // one between two centres draws nothing.
        int first, last;
        shortLineRange(ax, &first, &last);
        if (first > last) return false;
        const int major = ax.xmajor ? 0 : 1, minor = 1 - major;
        box[major] = first;
        box[major + 2] = last + 1;
        if (item.size == 1) {  // a 64th more either side for the rounding along it
            const float m0 = ax.xmajor ? ax.ay : ax.ax, m1 = ax.xmajor ? ax.by : ax.bx;
            box[minor] = ifloor(std::fmin(m0, m1) - 1.0f / 64.0f);
            box[minor + 2] = ifloor(std::fmax(m0, m1) + 1.0f / 64.0f) + 1;
        } else {
            across(minor);
        }
        return true;
    }
    const uint32_t i0 = ix[local] - base;
    if (i0 >= nv) return false;
    const WinVertex& a = w[i0];
    // GL drops a point whose centre lies outside the view volume.
    const float x = static_cast<float>(a.fx) / kSub, y = static_cast<float>(a.fy) / kSub;
    if (!(a.iw > 0.0f) || x < 0.0f || y < 0.0f || x > static_cast<float>(st.vp[2]) ||
        y > static_cast<float>(st.vp[3]) || a.z < st.z_min || a.z > st.z_max)
        return false;
    out[0] = static_cast<uint32_t>(item.vbase + i0);
    int f, l;
    spanOf(x - half, x + half, &f, &l);
    box[0] = f;
    box[2] = l + 1;
    spanOf(y - half, y + half, &f, &l);
    box[1] = f;
    box[3] = l + 1;
    return true;
}

// Stage 2: each thread sorts its range of primitives into bands of rows.
// Chunks of work are taken in turn, so that a thread the system holds back
// does not hold up the rest.
void binChunk(NPsoftPass& p, ThreadOut& out, int chunk);

void binJob(NPsoftPass& p, int thread, int) {
    ThreadOut& out = p.out[thread];
    out.rect[0] = out.rect[1] = INT32_MAX;
    out.rect[2] = out.rect[3] = INT32_MIN;
    out.primitives = 0;
    out.fragments = 0;
    for (;;) {
        const int chunk = p.next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= p.chunks) break;
        if (p.chunk_items) {
            // Its items' vertices are only theirs: placed here, binned at once
            // while they are in this core's cache, with no stage between.
            const size_t i0 = p.chunk_item[static_cast<size_t>(chunk)];
            const size_t i1 = p.chunk_item[static_cast<size_t>(chunk) + 1];
            const size_t v0 = p.items[i0].vbase, v1 = i1 < p.used ? p.items[i1].vbase : p.win.size();
            if (v1 > v0) vertexRange(p, v0, v1);
        }
        binChunk(p, out, chunk);
    }
}

// Each chunk of primitives has its own bins: taken in chunk order they are in
// the order appended. A first walk finds each primitive's tiles and counts
// them, the second puts each tile's entries together.
void binChunk(NPsoftPass& p, ThreadOut& out, int chunk) {
    const uint64_t from = p.chunk_from[static_cast<size_t>(chunk)];
    const uint64_t to = p.chunk_from[static_cast<size_t>(chunk) + 1];
    Bins& bins = p.bins[static_cast<size_t>(chunk)];
    const int cols = p.cols;
    bins.staged.clear();
    bins.start.assign(static_cast<size_t>(p.bands) + 1, 0);
    bins.flat.clear();
    if (from >= to) return;
    const int* clip = p.st.clip;
    size_t it = itemOfPrim(p, from);
    for (uint64_t q = from; q < to; q++) {
        while (it + 1 < p.used && p.items[it + 1].pbase <= q) it++;
        const Item& item = p.items[it];
        int box[4];
        Entry e = {static_cast<uint32_t>(it), {0, 0, 0}};
        if (!boxOf(p, item, q - item.pbase, box, e.v)) continue;
        box[0] = std::max(box[0], clip[0]);
        box[1] = std::max(box[1], clip[1]);
        box[2] = std::min(box[2], clip[2]);
        box[3] = std::min(box[3], clip[3]);
        if (box[0] >= box[2] || box[1] >= box[3]) continue;
        out.primitives++;
        out.rect[0] = std::min(out.rect[0], box[0]);
        out.rect[1] = std::min(out.rect[1], box[1]);
        out.rect[2] = std::max(out.rect[2], box[2]);
        out.rect[3] = std::max(out.rect[3], box[3]);
        const int c0 = box[0] / kTileW, c1 = (box[2] - 1) / kTileW;
        const int r0 = box[1] / kBand, r1 = (box[3] - 1) / kBand;
        bins.staged.push_back(Staged{e, static_cast<uint16_t>(c0), static_cast<uint16_t>(c1),
                                     static_cast<uint16_t>(r0), static_cast<uint16_t>(r1)});
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++) bins.start[static_cast<size_t>(r * cols + c) + 1]++;
    }
    for (size_t t = 1; t < bins.start.size(); t++) bins.start[t] += bins.start[t - 1];
    bins.flat.resize(bins.start.back());
    bins.cursor.assign(bins.start.begin(), bins.start.end() - 1);
    for (const Staged& st : bins.staged)
        for (int r = st.r0; r <= st.r1; r++)
            for (int c = st.c0; c <= st.c1; c++) bins.flat[bins.cursor[static_cast<size_t>(r * cols + c)]++] = st.e;
}

//------------------------------------------------------------------------------
// Fragments
//------------------------------------------------------------------------------

// A band being drawn: its rows in viewport terms, where their pixels are, and
// the state the fragments need, kept close.
struct Target {
    int x0, x1, y0, y1;  // inclusive-exclusive, within the read rectangle
    uint32_t* colour;    // pixel (x, y) at (y - rect_y0) * rw + (x - rect_x0); null: not drawn
    uint32_t* depth;     // null: no depth test
    int rect_x0, rect_y0, rw;
    int64_t fragments;
    float z_min, z_max;
    float depth_scale;   // window z to the buffer's integer steps
    double depth_scale_wide;
    uint32_t depth_max;
    bool depth_float;    // up to 24 bits a float holds every step
    DepthFunc func;
    bool depth_write;
    bool blend, dst_alpha_one;
    bool over;           // blending by SRC_ALPHA, ONE_MINUS_SRC_ALPHA for all four channels
    Factor src, dst, src_a, dst_a;
    uint32_t keep;       // the bits of a pixel the colour mask keeps
    const WinVertex* win;  // the pass's vertices, and what the fragments need of each
    const WinShade* shade;
};

inline const WinShade& shadeOf(const Target& t, const WinVertex* v) { return t.shade[v - t.win]; }

inline size_t pixelAt(const Target& t, int x, int y) {
    return static_cast<size_t>(y - t.rect_y0) * static_cast<size_t>(t.rw) + static_cast<size_t>(x - t.rect_x0);
}

// GL's near and far planes, then the depth test and write.
__attribute__((always_inline)) inline bool depthPass(Target& t, size_t at, float z) {
    if (!(z >= t.z_min && z <= t.z_max)) return false;
    if (!t.depth) return true;
    const uint32_t zq = std::min(t.depth_max, t.depth_float
                                                  ? static_cast<uint32_t>(z * t.depth_scale + 0.5f)
                                                  : static_cast<uint32_t>(z * t.depth_scale_wide + 0.5));
    uint32_t& d = t.depth[at];
    if (t.func == kLess ? !(zq < d) : t.func == kLequal ? !(zq <= d) : false) return false;
    if (t.depth_write) d = zq;
    return true;
}

// The same split in two, for a run of pixels at one depth (a column of a wide
// line, a point): the depth quantised once, then tested per pixel.
// False: outside GL's near and far planes.
__attribute__((always_inline)) inline bool depthQuantise(const Target& t, float z, uint32_t* zq) {
    if (!(z >= t.z_min && z <= t.z_max)) return false;
    *zq = std::min(t.depth_max, t.depth_float ? static_cast<uint32_t>(z * t.depth_scale + 0.5f)
                                              : static_cast<uint32_t>(z * t.depth_scale_wide + 0.5));
    return true;
}
__attribute__((always_inline)) inline bool depthPassQ(Target& t, size_t at, uint32_t zq) {
    if (!t.depth) return true;
    uint32_t& d = t.depth[at];
    if (t.func == kLess ? !(zq < d) : t.func == kLequal ? !(zq <= d) : false) return false;
    if (t.depth_write) d = zq;
    return true;
}

inline V4 factor(Factor f, V4 s, V4 d) {
    switch (f) {
    case kZero: return splat(0.0f);
    case kOne: return splat(1.0f);
    case kSrcColor: return s;
    case kOneMinusSrcColor: return 1.0f - s;
    case kDstColor: return d;
    case kOneMinusDstColor: return 1.0f - d;
    case kSrcAlpha: return splat(s[3]);
    case kOneMinusSrcAlpha: return splat(1.0f - s[3]);
    case kDstAlpha: return splat(d[3]);
    case kOneMinusDstAlpha: return splat(1.0f - d[3]);
    }
    return splat(0.0f);
}

// The colour of a fragment that passed: blended, masked, rounded to bytes as
// GL rounds (x * 255 + 1/2).
__attribute__((always_inline)) inline void colourOut(Target& t, size_t at, V4 c) {
    t.fragments++;
    if (!t.colour) return;
    uint32_t& px = t.colour[at];
    const uint32_t old = px;
    if (t.blend) {
        const V4i bytes = {static_cast<int32_t>(old & 0xff), static_cast<int32_t>((old >> 8) & 0xff),
                           static_cast<int32_t>((old >> 16) & 0xff), static_cast<int32_t>(old >> 24)};
        V4 d = __builtin_convertvector(bytes, V4) * (1.0f / 255.0f);
        if (t.dst_alpha_one) d[3] = 1.0f;
        if (t.over) {  // the usual see-through: source alpha and its complement
            const float a = c[3];
            c = c * a + d * (1.0f - a);
        } else {
            V4 sf = factor(t.src, c, d), df = factor(t.dst, c, d);
            if (t.src_a != t.src) sf[3] = factor(t.src_a, c, d)[3];
            if (t.dst_a != t.dst) df[3] = factor(t.dst_a, c, d)[3];
            c = c * sf + d * df;
        }
    }
    c = c > 0.0f ? c : 0.0f;  // NaN too
    c = c < 1.0f ? c : 1.0f;
    const V4i b = __builtin_convertvector(c * 255.0f + 0.5f, V4i);
#if defined(__SSE2__)
    const __m128i w = _mm_packs_epi32(reinterpret_cast<__m128i>(b), reinterpret_cast<__m128i>(b));
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
#else
    const uint32_t v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
#endif
    px = (v & ~t.keep) | (old & t.keep);
}

inline V4 load4(const float c[4]) { return V4{c[0], c[1], c[2], c[3]}; }

inline V4 modulate(const Texture* tex, float s, float t, float lod, V4 c) {
    return c * sample(*tex, s, t, lod);
}

// One level of detail per triangle, from the derivatives at its middle:
// glyphs are a few pixels across, so it hardly changes over one.
float triangleLod(const Texture& tex, const WinVertex* const vs[3], const WinShade* const hs[3], const int64_t ex[3],
                  const int64_t ey[3], float inv) {
    float q = 0.0f, S = 0.0f, T = 0.0f, qd[2] = {0, 0}, Sd[2] = {0, 0}, Td[2] = {0, 0};
    for (int k = 0; k < 3; k++) {
        const float iw = vs[k]->iw, dl[2] = {static_cast<float>(ex[k]) * inv, static_cast<float>(ey[k]) * inv};
        q += iw / 3.0f;
        S += iw * hs[k]->s / 3.0f;
        T += iw * hs[k]->t / 3.0f;
        for (int a = 0; a < 2; a++) {
            qd[a] += dl[a] * iw;
            Sd[a] += dl[a] * iw * hs[k]->s;
            Td[a] += dl[a] * iw * hs[k]->t;
        }
    }
    const float q2 = q * q;
    return lodOf(tex, (Sd[0] * q - S * qd[0]) / q2, (Td[0] * q - T * qd[0]) / q2, (Sd[1] * q - S * qd[1]) / q2,
                 (Td[1] * q - T * qd[1]) / q2);
}

// Something linear in window space: its value at the first pixel centre of
// the box and its steps by a pixel in x and in y.
struct Plane {
    V4 a, dx, dy;
};
// From its value at the three corners, by the barycentric planes l1, l2.
inline Plane planeOf(V4 f0, V4 f1, V4 f2, float l1, float l1x, float l1y, float l2, float l2x, float l2y) {
    const V4 d1 = f1 - f0, d2 = f2 - f0;
    return {f0 + d1 * l1 + d2 * l2, d1 * l1x + d2 * l2x, d1 * l1y + d2 * l2y};
}

template <bool kSmooth, bool kTextured>
void drawTriangleAs(Target& t, const ItemDraw& item, const WinVertex* v0, const WinVertex* v1, const WinVertex* v2,
                    const WinVertex* provoking, int64_t area) {
    // The whole triangle's box: what is worked out from its corner comes out
    // the same in every band.
    const int ux0 = firstCentre(std::min({v0->fx, v1->fx, v2->fx}));
    const int uy0 = firstCentre(std::min({v0->fy, v1->fy, v2->fy}));
    const int bx0 = std::max(t.x0, ux0), by0 = std::max(t.y0, uy0);
    const int bx1 = std::min(t.x1, lastCentre(std::max({v0->fx, v1->fx, v2->fx})) + 1);
    const int by1 = std::min(t.y1, lastCentre(std::max({v0->fy, v1->fy, v2->fy})) + 1);
    if (bx0 >= bx1 || by0 >= by1) return;
    // Edge k is the one opposite vertex k, positive inside. A pixel centre on
    // an edge belongs to the triangle on one side only: as if the centre lay a
    // hair right and a hair above, so shared edges neither double nor crack.
    const WinVertex* const vs[3] = {v0, v1, v2};
    int64_t ex[3], ey[3], e0[3], bias[3];
    const int64_t px0 = static_cast<int64_t>(ux0) * kSub + kSub / 2, py0 = static_cast<int64_t>(uy0) * kSub + kSub / 2;
    for (int k = 0; k < 3; k++) {
        const WinVertex& a = *vs[(k + 1) % 3];
        const WinVertex& b = *vs[(k + 2) % 3];
        const int64_t dx = static_cast<int64_t>(b.fx) - a.fx, dy = static_cast<int64_t>(b.fy) - a.fy;
        ex[k] = -dy * kSub;
        ey[k] = dx * kSub;
        bias[k] = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
        e0[k] = dx * (py0 - a.fy) - dy * (px0 - a.fx) + bias[k];
    }
    const float inv = 1.0f / static_cast<float>(area);
    const float l1 = static_cast<float>(e0[1] - bias[1]) * inv, l2 = static_cast<float>(e0[2] - bias[2]) * inv;
    const float l1x = static_cast<float>(ex[1]) * inv, l1y = static_cast<float>(ey[1]) * inv;
    const float l2x = static_cast<float>(ex[2]) * inv, l2y = static_cast<float>(ey[2]) * inv;
    // Depth is linear in window space; colour and texture coordinates are
    // perspective-correct: their products with 1/w are, and so is 1/w (the
    // last lane of the second plane).
    const Plane pz = planeOf(V4{v0->z}, V4{v1->z}, V4{v2->z}, l1, l1x, l1y, l2, l2x, l2y);
    // The rest waits for the first fragment past the depth test: in a dense
    // scene many a triangle has none.
    Plane pc = {}, pst = {};
    float lod = 0.0f;
    bool ready = false;
    V4 flat = {};
    auto prepare = [&] {
        ready = true;
        const WinShade* const hs[3] = {&shadeOf(t, v0), &shadeOf(t, v1), &shadeOf(t, v2)};
        if (kSmooth) {
            float f[3][4];
            for (int k = 0; k < 3; k++) colourOf(*hs[k], f[k]);
            pc = planeOf(load4(f[0]) * v0->iw, load4(f[1]) * v1->iw, load4(f[2]) * v2->iw, l1, l1x, l1y, l2, l2x, l2y);
        } else {
            float flat_c[4];
            colourOf(shadeOf(t, provoking), flat_c);
            flat = load4(flat_c);
        }
        pst = planeOf(V4{hs[0]->s, hs[0]->t, 0.0f, 1.0f} * v0->iw, V4{hs[1]->s, hs[1]->t, 0.0f, 1.0f} * v1->iw,
                      V4{hs[2]->s, hs[2]->t, 0.0f, 1.0f} * v2->iw, l1, l1x, l1y, l2, l2x, l2y);
        if (kTextured) lod = triangleLod(*item.tex, vs, hs, ex, ey, inv);
    };
    const Texture* tex = item.tex;
    const int64_t skip = bx0 - ux0;
    for (int y = by0; y < by1; y++) {
        const int64_t dy = static_cast<int64_t>(y - uy0);
        int64_t e[3] = {e0[0] + ey[0] * dy + ex[0] * skip, e0[1] + ey[1] * dy + ex[1] * skip,
                        e0[2] + ey[2] * dy + ex[2] * skip};
        const float fy = static_cast<float>(dy);
        const float zrow = pz.a[0] + pz.dy[0] * fy;
        size_t at = pixelAt(t, bx0, y);
        for (int x = bx0; x < bx1; x++, at++, e[0] += ex[0], e[1] += ex[1], e[2] += ex[2]) {
            if ((e[0] | e[1] | e[2]) < 0) continue;
            const float fx = static_cast<float>(x - ux0);
            if (!depthPass(t, at, zrow + pz.dx[0] * fx)) continue;
            if (!ready) prepare();
            if (!kSmooth && !kTextured) {
                colourOut(t, at, flat);
                continue;
            }
            const V4 st = pst.a + pst.dy * fy + pst.dx * fx;
            const float iq = 1.0f / st[3];
            V4 c = kSmooth ? (pc.a + pc.dy * fy + pc.dx * fx) * iq : flat;
            if (kTextured) c = modulate(tex, st[0] * iq, st[1] * iq, lod, c);
            colourOut(t, at, c);
        }
    }
}

void drawTriangle(const NPsoftPass& p, Target& t, const ItemDraw& item, const Entry& e) {
    const WinVertex* v0 = &p.win[e.v[0]];
    const WinVertex* v1 = &p.win[e.v[1]];
    const WinVertex* v2 = &p.win[e.v[2]];
    const WinVertex* provoking = v2;  // GL's: the last vertex
    int64_t area = area2(*v0, *v1, *v2);
    if (area < 0) {
        std::swap(v1, v2);
        area = -area;
    }
    const bool smooth = !p.st.flat;
    if (item.tex) {
        if (smooth) drawTriangleAs<true, true>(t, item, v0, v1, v2, provoking, area);
        else drawTriangleAs<false, true>(t, item, v0, v1, v2, provoking, area);
    } else {
        if (smooth) drawTriangleAs<true, false>(t, item, v0, v1, v2, provoking, area);
        else drawTriangleAs<false, false>(t, item, v0, v1, v2, provoking, area);
    }
}

// The span [mf, ml] of a line across column (row, when y-major) i, at one depth
// and colour. The colour is worked out for the first fragment that passes the
// depth test: most of a dense scene's lines have none.
template <class Colour>
__attribute__((always_inline)) inline void spanOut(Target& t, bool xmajor, int i, int mf, int ml, uint32_t zq,
                                                   const Colour& colour) {
    V4 c = {};
    bool have = false;
    // Along a column the pixels are a row apart, along a row next to each other.
    size_t at = xmajor ? pixelAt(t, i, mf) : pixelAt(t, mf, i);
    const size_t step = xmajor ? static_cast<size_t>(t.rw) : 1;
    for (int j = mf; j <= ml; j++, at += step) {
        if (!depthPassQ(t, at, zq)) continue;
        if (!have) {
            c = colour();
            have = true;
        }
        colourOut(t, at, c);
    }
}

void drawLine(const NPsoftPass& p, Target& t, const ItemDraw& item, const Entry& e) {
    const WinVertex& a = p.win[e.v[0]];
    const WinVertex& b = p.win[e.v[1]];
    const WinShade& ha = p.shade[e.v[0]];  // read only when needed
    const WinShade& hb = p.shade[e.v[1]];
    const LineAxis axis = lineAxis(a, b);
    const float ax = axis.ax, ay = axis.ay, dx = axis.dx, dy = axis.dy;
    const bool xmajor = axis.xmajor;
    // GL's diamond-exit rule: a column (a row when y-major) is drawn when the
    // segment leaves the diamond |dx| + |dy| < 1/2 around the centre of the
    // pixel it passes there, and that exit lies on the segment, from the first
    // end on and short of the last: the segments of a strip meet without
    // overlap or gap.
    const float a0 = axis.a0, a1 = axis.a1, d = axis.d;
    const Texture* tex = item.tex;
    float lod = -1e30f;
    if (tex) {
        // Per line, at its middle: ds/dt = iw_a iw_b (s_b - s_a) / q^2.
        const float q = 0.5f * (a.iw + b.iw), k = a.iw * b.iw / (q * q * std::fabs(d));
        const float ds = (hb.s - ha.s) * k, dt = (hb.t - ha.t) * k;
        lod = lodOf(*tex, ds, dt, 0.0f, 0.0f);
    }
    float ca[4], cb[4];
    bool ends = false;  // ca and cb set: at the first fragment past the depth test
    const bool smooth = !p.st.flat;
    // The colour at u along the line (0 at a, 1 at b).
    auto colourAt = [&](float u) {
        if (!ends) {
            colourOf(ha, ca);
            colourOf(hb, cb);
            ends = true;
        }
        if (tex) {
            const float wa = (1.0f - u) * a.iw, wb = u * b.iw, iq = 1.0f / (wa + wb);
            const V4 c = smooth ? (load4(ca) * wa + load4(cb) * wb) * iq : load4(cb);
            return modulate(tex, (wa * ha.s + wb * hb.s) * iq, (wa * ha.t + wb * hb.t) * iq, lod, c);
        }
        // Untextured, the colour along a line a few dozen pixels long at most
        // is taken straight along it: what 1/w would bend it by is far below
        // a colour step.
        return smooth ? load4(ca) + (load4(cb) - load4(ca)) * u : load4(cb);
    };
    if (std::fabs(d) <= kShortLine) {
        // A segment of a glyph's wire shape or ring sketch: each column (row)
        // whose centre lies in the segment's half-open range, with the span GL
        // gives a line of its width there.
        // Strips still meet without overlap or gap; beside GL's diamonds a
        // pixel at an end may move.
        if (!(d != 0.0f)) return;
        int first, last;
        shortLineRange(axis, &first, &last);
        const int lo = xmajor ? t.x0 : t.y0, hi = xmajor ? t.x1 : t.y1;
        const int mlo = xmajor ? t.y0 : t.x0, mhi = xmajor ? t.y1 : t.x1;
        first = std::max(first, lo);
        last = std::min(last, hi - 1);
        if (first > last) return;
        const float m0 = xmajor ? ay : ax, inv_d = 1.0f / d;
        const float half = 0.5f * static_cast<float>(item.size), dm = xmajor ? dy : dx;
        for (int i = first; i <= last; i++) {
            const float u = std::clamp((static_cast<float>(i) + 0.5f - a0) * inv_d, 0.0f, 1.0f);
            const float m = m0 + dm * u;
            int mf, ml;
            if (item.size == 1) {
                mf = ml = ifloor(m);
            } else {
                spanOf(m - half, m + half, &mf, &ml);
            }
            mf = std::max(mf, mlo);
            ml = std::min(ml, mhi - 1);
            if (mf > ml) continue;
            uint32_t zq = 0;
            if (!depthQuantise(t, a.z + u * (b.z - a.z), &zq)) continue;
            spanOut(t, xmajor, i, mf, ml, zq, [&] { return colourAt(u); });
        }
        return;
    }
    const float m0 = xmajor ? ay : ax;
    const float slope = (xmajor ? dy : dx) / d;
    const float dir = d > 0.0f ? 1.0f : -1.0f, len = std::fabs(d), k = slope * dir;
    int first = ifloor(std::fmin(a0, a1)) - 1;
    int last = iceil(std::fmax(a0, a1)) + 1;
    const int lo = xmajor ? t.x0 : t.y0, hi = xmajor ? t.x1 : t.y1;  // the band along the major axis
    const int mlo = xmajor ? t.y0 : t.x0, mhi = xmajor ? t.y1 : t.x1;
    // The exit lies past a centre (out >= 0), so no centre at or beyond the
    // last end is drawn: that end's side of the range is exact.
    if (d > 0.0f) last = std::min(last, iceil(a1 - 0.5f) - 1);
    else first = std::max(first, ifloor(a1 - 0.5f) + 1);
    first = std::max(first, lo);
    last = std::min(last, hi - 1);
    const float half = 0.5f * static_cast<float>(item.size);
    // Only the columns (rows) where the line passes this tile's rows (columns).
    {
        const float m_lo = static_cast<float>(mlo) - half - 1.0f, m_hi = static_cast<float>(mhi) + half + 1.0f;
        if (slope == 0.0f) {
            if (!(m0 >= m_lo && m0 <= m_hi)) return;
        } else if (std::isfinite(slope)) {
            float c0 = a0 + (m_lo - m0) / slope, c1 = a0 + (m_hi - m0) / slope;
            if (c0 > c1) std::swap(c0, c1);
            if (c0 > static_cast<float>(first)) first = ifloor(c0) - 1;
            if (c1 < static_cast<float>(last)) last = iceil(c1) + 1;
        }
    }
    const float inv_d = 1.0f / d;
    // At 45 degrees one of the diamond's sides runs along the line: the other one is left by.
    const float inv_up = 1.0f + k > 0.0f ? 1.0f / (1.0f + k) : 1e30f;
    const float inv_down = 1.0f - k > 0.0f ? 1.0f / (1.0f - k) : 1e30f;
    for (int i = first; i <= last; i++) {
        const float centre = static_cast<float>(i) + 0.5f;
        const float m = m0 + (centre - a0) * slope;
        const float e = m - (static_cast<float>(ifloor(m)) + 0.5f);  // off the centre of the pixel passed
        const float up = (0.5f - e) * inv_up, down = (0.5f + e) * inv_down;
        const float out = k * up + e < 0.0f ? down : up;  // how far on it leaves the diamond
        const float exit = (centre - a0) * dir + out;
        if (!(exit >= 0.0f && exit < len)) continue;
        const float u = std::clamp((centre - a0) * inv_d, 0.0f, 1.0f);  // 0 at a, 1 at b
        int mf, ml;
        spanOf(m - half, m + half, &mf, &ml);
        mf = std::max(mf, mlo);
        ml = std::min(ml, mhi - 1);
        if (mf > ml) continue;
        const float z = a.z + u * (b.z - a.z);
        uint32_t zq = 0;
        if (!depthQuantise(t, z, &zq)) continue;
        spanOut(t, xmajor, i, mf, ml, zq, [&] { return colourAt(u); });
    }
}

void drawPoint(const NPsoftPass& p, Target& t, const ItemDraw& item, const Entry& e) {
    const WinVertex& a = p.win[e.v[0]];
    const float half = 0.5f * static_cast<float>(item.size);
    const float ax = static_cast<float>(a.fx) / kSub, ay = static_cast<float>(a.fy) / kSub;
    int x0, x1, y0, y1;
    spanOf(ax - half, ax + half, &x0, &x1);
    spanOf(ay - half, ay + half, &y0, &y1);
    x0 = std::max(x0, t.x0);
    x1 = std::min(x1, t.x1 - 1);
    y0 = std::max(y0, t.y0);
    y1 = std::min(y1, t.y1 - 1);
    uint32_t zq = 0;
    if (!depthQuantise(t, a.z, &zq)) return;
    V4 c = {};
    bool have = false;
    for (int y = y0; y <= y1; y++) {
        size_t at = pixelAt(t, x0, y);
        for (int x = x0; x <= x1; x++, at++) {
            if (!depthPassQ(t, at, zq)) continue;
            if (!have) {  // past the depth test first
                const WinShade& h = p.shade[e.v[0]];
                float ac[4];
                colourOf(h, ac);
                c = load4(ac);
                if (item.tex) c = modulate(item.tex, h.s, h.t, -1e30f, c);  // one coordinate: magnified
                have = true;
            }
            colourOut(t, at, c);
        }
    }
}

// GL's depth buffer holds `bits`-bit values; read and written as 32-bit ones
// whose top bits they are.
inline uint32_t depthOut(const NPsoftPass& p, uint32_t q) {
    const uint32_t shift = p.depth_shift;
    if (shift == 0) return q;
    const uint32_t bits = 32 - shift;
    uint32_t v = q << shift;
    for (uint32_t at = shift; at > 0;) {  // the low bits repeat the value's top ones
        const uint32_t take = std::min(at, bits);
        at -= take;
        v |= (q >> (bits - take)) << at;
    }
    return v;
}

// Stage 3: each thread takes bands in turn and draws every primitive binned
// there, the chunks in order, which is the order appended.
void drawJob(NPsoftPass& p, int thread, int) {
    const int* r = p.rect;
    for (;;) {
        const int next = p.next_band.fetch_add(1, std::memory_order_relaxed);
        if (next >= static_cast<int>(p.order.size())) break;
        const int band = p.order[static_cast<size_t>(next)];
        Target t;
        const int row = band / p.cols, col = band % p.cols;
        t.x0 = std::max(col * kTileW, r[0]);
        t.x1 = std::min(col * kTileW + kTileW, r[2]);
        t.y0 = std::max(row * kBand, r[1]);
        t.y1 = std::min(row * kBand + kBand, r[3]);
        if (t.y0 >= t.y1 || t.x0 >= t.x1) continue;
        t.rect_x0 = r[0];
        t.rect_y0 = r[1];
        t.rw = p.rw;
        t.colour = p.colour ? p.colour_px : nullptr;
        t.depth = p.depth ? p.depth_px : nullptr;
        t.fragments = 0;
        const State& st = p.st;
        t.z_min = st.z_min;
        t.z_max = st.z_max;
        t.depth_float = p.depth_shift >= 8;
        t.depth_scale = static_cast<float>(p.depth_max);
        t.depth_scale_wide = static_cast<double>(p.depth_max);
        t.depth_max = p.depth_max;
        t.func = st.depth_func;
        t.depth_write = st.depth_write;
        t.blend = st.blend;
        t.dst_alpha_one = st.alpha_bits <= 0;
        t.src = st.src;
        t.dst = st.dst;
        t.src_a = st.src_a;
        t.dst_a = st.dst_a;
        t.over = t.src == kSrcAlpha && t.dst == kOneMinusSrcAlpha && t.src_a == kSrcAlpha && t.dst_a == kOneMinusSrcAlpha;
        t.keep = 0;
        for (int k = 0; k < 4; k++) t.keep |= st.mask[k] ? 0u : 0xffu << (8 * k);
        t.win = p.win.data();
        t.shade = p.shade.data();
        if (t.depth && p.depth_shift)
            for (int y = t.y0; y < t.y1; y++)
                for (size_t k = pixelAt(t, t.x0, y), end = k + static_cast<size_t>(t.x1 - t.x0); k < end; k++)
                    t.depth[k] >>= p.depth_shift;
        const WinVertex* win = p.win.data();
        const WinShade* shade = p.shade.data();
        for (int chunk = 0; chunk < p.chunks; chunk++) {
            const Bins& bins = p.bins[static_cast<size_t>(chunk)];
            const Entry* list = bins.flat.data() + bins.start[static_cast<size_t>(band)];
            const size_t n = bins.start[static_cast<size_t>(band) + 1] - bins.start[static_cast<size_t>(band)];
            for (size_t k = 0; k < n; k++) {
                // The vertices lie anywhere in the array: asked for well ahead,
                // and what a fragment past the depth test reads of them too (a
                // line's colour was the one wait left in its drawing).
                if (k + kAhead < n) {
                    const Entry& next = list[k + kAhead];
                    for (uint32_t v : next.v) {
                        __builtin_prefetch(win + v);
                        __builtin_prefetch(shade + v);
                    }
                }
                const Entry& e = list[k];
                const ItemDraw& item = p.draws[e.item];
                switch (item.prim) {
                case NPsoftPrim::kTriangles: drawTriangle(p, t, item, e); break;
                case NPsoftPrim::kLines: drawLine(p, t, item, e); break;
                case NPsoftPrim::kPoints: drawPoint(p, t, item, e); break;
                }
            }
        }
        if (t.depth && p.depth_shift)
            for (int y = t.y0; y < t.y1; y++)
                for (size_t k = pixelAt(t, t.x0, y), end = k + static_cast<size_t>(t.x1 - t.x0); k < end; k++)
                    t.depth[k] = depthOut(p, t.depth[k]);
        p.out[thread].fragments += t.fragments;
    }
}

// Every kNpTrimPasses passes the working arrays give back what the passes
// since have not needed: they stay at their high-water mark while a scene is
// drawn, and a scene that needs far less (fewer glyphs) does not keep the
// memory of a larger one.
void keepOrTrim(NPsoftPass& p) {
    p.win_peak = std::max(p.win_peak, p.win.size());  // shade is as long
    // The bins of chunks this pass did not use hold an earlier pass's entries.
    for (size_t c = 0; c < std::min(p.bins.size(), static_cast<size_t>(p.chunks)); c++) {
        Bins& b = p.bins[c];
        b.staged_peak = std::max(b.staged_peak, b.staged.size());
        b.flat_peak = std::max(b.flat_peak, b.flat.size());
    }
    if (++p.passes < kNpTrimPasses) return;
    // The pass is drawn: what the arrays hold is not copied into trimmed ones.
    p.win.clear();
    p.shade.clear();
    npArrayTrim(&p.win, p.win_peak);
    npArrayTrim(&p.shade, p.win_peak);
    for (Bins& b : p.bins) {
        b.staged.clear();
        b.flat.clear();
        npArrayTrim(&b.staged, b.staged_peak);
        npArrayTrim(&b.flat, b.flat_peak);
        b.staged_peak = b.flat_peak = 0;
    }
    p.passes = 0;
    p.win_peak = 0;
}

}  // namespace

//------------------------------------------------------------------------------
// Interface
//------------------------------------------------------------------------------

NPsoftState npSoftDefaultState(int w, int h) {
    NPsoftState st{};
    st.vp[0] = st.vp[1] = 0;
    st.vp[2] = w;
    st.vp[3] = h;
    for (int k = 0; k < 16; k++) st.proj[k] = k % 5 == 0 ? 1.0f : 0.0f;
    st.near_z = st.z_min = 0.0f;
    st.far_z = st.z_max = 1.0f;
    st.clip[0] = st.clip[1] = 0;
    st.clip[2] = w;
    st.clip[3] = h;
    for (int k = 0; k < 3; k++) st.ambient[k] = 0.2f;
    for (int k = 0; k < 3; k++) {
        st.mat_ambient[k] = 0.2f;
        st.mat_diffuse[k] = 0.8f;
    }
    st.mat_ambient[3] = st.mat_diffuse[3] = 1.0f;
    st.src = st.src_a = kOne;
    st.dst = st.dst_a = kZero;
    st.ccw_front = true;
    st.cull_back = false;
    st.depth_func = kLess;
    st.depth_bits = 24;
    st.alpha_bits = 0;
    for (bool& m : st.mask) m = true;
    st.mask[3] = false;  // no alpha bits: alpha is not kept
    return st;
}

void npSoftTextureFinish(NPsoftTexture* tex) {
    if (tex->levels.empty()) return;
    tex->levels.resize(1);
    if (mipmapped(tex->min))
        while (tex->levels.back().w > 1 || tex->levels.back().h > 1) tex->levels.push_back(halve(tex->levels.back()));
    // GL's switch between the two filters: 0.5 where a linear magnification
    // meets a minification without blending inside a level.
    tex->lod_switch = (tex->mag == Filter::kLinear &&
                       (tex->min == Filter::kNearestMipmapNearest || tex->min == Filter::kNearestMipmapLinear))
                          ? 0.5f : 0.0f;
}

NPsoftRaster::NPsoftRaster() : p_(new NPsoftPass) {}
NPsoftRaster::~NPsoftRaster() { delete p_; }

void NPsoftRaster::begin(const NPsoftState& st) {
    p_->st = st;
    p_->used = 0;
    p_->vertices = 0;
}

void NPsoftRaster::append(NPsoftPrim prim, const NPsoftTexture* tex, float width, const NPsoftVertex* v, size_t nv,
                          const uint32_t* idx, size_t ni, uint32_t base) {
    NPsoftPass& p = *p_;
    if (!v || !idx || nv == 0 || ni == 0) return;
    // Vertices are numbered in 32 bits from the base: any beyond are left out.
    nv = std::min<size_t>(nv, UINT32_MAX - base);
    if (p.used == p.items.size()) p.items.emplace_back();
    Item& item = p.items[p.used++];
    item.prim = prim;
    item.tex = tex && !tex->levels.empty() ? tex : nullptr;
    item.width = width;
    item.v = v;
    item.nv = nv;
    item.idx = idx;
    item.ni = ni;
    item.base = base;
    p.vertices += nv;
}

size_t NPsoftRaster::vertices() const { return p_->vertices; }

bool NPsoftRaster::drawsColour() const {
    const State& st = p_->st;
    return st.mask[0] || st.mask[1] || st.mask[2] || st.mask[3];
}

bool NPsoftRaster::drawsDepth() const {
    const State& st = p_->st;
    return st.depth_test && (st.depth_func != kAlways || st.depth_write);
}

bool NPsoftRaster::prepare(int rect[4]) {
    NPsoftPass& p = *p_;
    const double t0 = npPlatformNowSeconds();
    NPsoftStats& stats = p.stats;
    stats = NPsoftStats{};
    const State& st = p.st;
    // Numbering: each item's vertices and primitives follow the earlier items'.
    // A pass holds far fewer than 2^32 primitives; any beyond are dropped.
    size_t vertices = 0;
    uint64_t prims = 0;
    p.draws.resize(p.used);
    for (size_t i = 0; i < p.used; i++) {
        Item& item = p.items[i];
        const uint64_t per = item.prim == NPsoftPrim::kTriangles ? 3 : item.prim == NPsoftPrim::kLines ? 2 : 1;
        item.vbase = vertices;
        item.pbase = prims;
        // Vertices are numbered in 32 bits; a pass holds far fewer, any beyond are dropped.
        const bool fits = vertices + item.nv < UINT32_MAX;
        item.prims = fits ? std::min<uint64_t>(item.ni / per, UINT32_MAX - prims) : 0;
        item.ni = static_cast<size_t>(item.prims * per);
        vertices += item.nv;
        prims += item.prims;
        float w = std::isfinite(item.width) ? std::round(item.width) : 1.0f;
        item.size = static_cast<int>(std::clamp(w, 1.0f, kMaxWidth));
        p.draws[i] = ItemDraw{item.tex, item.size, item.prim};
    }
    stats.vertices = static_cast<int64_t>(vertices);
    p.prims = prims;
    const int threads = poolThreads();
    p.threads = threads;
    p.cols = (st.vp[2] + kTileW - 1) / kTileW;
    p.bands = (st.vp[3] + kBand - 1) / kBand * p.cols;
    // Chunks of about the same share of the pass. Where no item is large
    // (glyphs are appended a few at a time), they are runs of whole items,
    // each placing its own vertices: one stage, not two. A large item (its
    // vertices named by any of its primitives) is split, its vertices placed
    // in a stage of their own first.
    const uint64_t want = std::clamp<uint64_t>(prims / 8192, 1, static_cast<uint64_t>(threads) * 2);
    const uint64_t share = (prims + want - 1) / want;
    p.chunk_items = true;
    for (size_t i = 0; i < p.used && p.chunk_items; i++) p.chunk_items = p.items[i].prims <= share / 4;
    p.chunk_from.clear();
    p.chunk_item.clear();
    if (p.chunk_items) {
        uint64_t next = 0;
        for (size_t i = 0; i < p.used; i++)
            if (p.items[i].pbase >= next && (p.items[i].prims > 0 || i == 0)) {
                p.chunk_from.push_back(p.items[i].pbase);
                p.chunk_item.push_back(i);
                next = p.items[i].pbase + share;
            }
        if (p.chunk_from.empty()) {
            p.chunk_from.push_back(0);
            p.chunk_item.push_back(0);
        }
        p.chunk_item.push_back(p.used);
    } else {
        for (uint64_t c = 0; c < want; c++) p.chunk_from.push_back(prims * c / want);
    }
    p.chunk_from.push_back(prims);
    p.chunks = static_cast<int>(p.chunk_from.size() - 1);
    // A pass of fewer primitives takes fewer chunks, and the bins of the others
    // stay: freed, they were taken again by the next large pass.
    if (p.bins.size() < static_cast<size_t>(p.chunks)) p.bins.resize(static_cast<size_t>(p.chunks));
    p.next_chunk.store(0);
    p.next_vertex.store(0);
    p.win.resize(vertices);
    p.shade.resize(vertices);
    if (vertices > 0 && !(p.chunk_items && prims > 0)) run(p, vertexJob);
    if (prims > 0) {
        run(p, binJob);
    } else {  // nothing to bin: the pool is not woken for it
        for (int th = 0; th < threads; th++) {
            ThreadOut& out = p.out[th];
            out.rect[0] = out.rect[1] = INT32_MAX;
            out.rect[2] = out.rect[3] = INT32_MIN;
            out.primitives = out.fragments = 0;
        }
    }
    int* r = p.rect;
    r[0] = r[1] = INT32_MAX;
    r[2] = r[3] = INT32_MIN;
    for (int th = 0; th < threads; th++) {
        const ThreadOut& o = p.out[th];
        stats.primitives += o.primitives;
        r[0] = std::min(r[0], o.rect[0]);
        r[1] = std::min(r[1], o.rect[1]);
        r[2] = std::max(r[2], o.rect[2]);
        r[3] = std::max(r[3], o.rect[3]);
    }
    p.colour = drawsColour();
    p.depth = drawsDepth();
    stats.setup_ms = (npPlatformNowSeconds() - t0) * 1e3;
    stats.raster_ms = stats.setup_ms;
    if (!(stats.primitives > 0 && r[0] < r[2] && r[1] < r[3] && (p.colour || p.depth))) return false;
    p.rw = r[2] - r[0];
    p.rh = r[3] - r[1];
    for (int k = 0; k < 4; k++) rect[k] = r[k];
    return true;
}

void NPsoftRaster::draw(uint32_t* colour, uint32_t* depth) {
    NPsoftPass& p = *p_;
    const double t0 = npPlatformNowSeconds();
    const State& st = p.st;
    p.colour_px = colour;
    p.depth_px = depth;
    if ((p.colour && !colour) || (p.depth && !depth) || p.rw <= 0 || p.rh <= 0) return;
    const int bits = st.depth_bits > 0 ? std::min(st.depth_bits, 32) : 24;
    p.depth_shift = static_cast<uint32_t>(32 - bits);
    p.depth_max = bits >= 32 ? 0xffffffffu : (1u << bits) - 1u;
    p.next_band.store(0);
    // Busiest first: the tiles by their count of primitives.
    p.load.assign(static_cast<size_t>(p.bands), 0);
    for (int chunk = 0; chunk < p.chunks; chunk++)
        for (int band = 0; band < p.bands; band++)
            p.load[static_cast<size_t>(band)] += p.bins[static_cast<size_t>(chunk)].start[static_cast<size_t>(band) + 1] -
                                                 p.bins[static_cast<size_t>(chunk)].start[static_cast<size_t>(band)];
    p.order.clear();
    for (int band = 0; band < p.bands; band++)
        if (p.load[static_cast<size_t>(band)] > 0) p.order.push_back(band);
    std::stable_sort(p.order.begin(), p.order.end(), [&p](int a, int b) {
        return p.load[static_cast<size_t>(a)] > p.load[static_cast<size_t>(b)];
    });
    run(p, drawJob);
    for (int th = 0; th < p.threads; th++) p.stats.fragments += p.out[th].fragments;
    p.stats.raster_ms += (npPlatformNowSeconds() - t0) * 1e3;
    p.rw = p.rh = 0;  // drawn once
}

void NPsoftRaster::end() {
    keepOrTrim(*p_);
    p_->used = 0;
    p_->vertices = 0;
    p_->colour_px = p_->depth_px = nullptr;
}

const NPsoftStats& NPsoftRaster::stats() const { return p_->stats; }

size_t NPsoftRaster::heldBytes() const {
    const NPsoftPass& p = *p_;
    size_t n = p.items.capacity() * sizeof(Item) + p.draws.capacity() * sizeof(ItemDraw) +
               p.win.capacity() * sizeof(WinVertex) +
               p.shade.capacity() * sizeof(WinShade);
    for (const Bins& b : p.bins)
        n += b.staged.capacity() * sizeof(Staged) + b.flat.capacity() * sizeof(Entry) +
             (b.start.capacity() + b.cursor.capacity()) * sizeof(uint32_t);
    n += p.load.capacity() * sizeof(uint32_t) + p.order.capacity() * sizeof(int);
    return n;
}
