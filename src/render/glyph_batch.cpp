// SPDX-License-Identifier: MIT
// Coarse glyph shapes read back through GL's feedback mode, and the batch that
// draws many placed glyphs with a few array calls.
// Dependencies: the glyph lists' drawing (glyph.h), OpenGL 1.x feedback and
// client-side vertex arrays.
#include "render/glyph_batch.h"
#include "render/array_trim.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/memory.h"
#include "platform/thread.h"
#include "render/glyph.h"
#include "render/render_state.h"
#include "render/soft_raster.h"

//------------------------------------------------------------------------------
// Shapes
//------------------------------------------------------------------------------

namespace {

struct MeshVertex {
    float p[3];
    float n[3];
};

// While the shapes are read: unindexed triangles (three vertices each, wound
// counter-clockwise seen from outside) and line segments (two each), in the
// glyph's own frame.
struct Mesh {
    std::vector<MeshVertex> tris;
    std::vector<MeshVertex> lines;
    // The same as corners shared between faces (or segments): a vertex is placed
    // once however many faces meet at it.
    std::vector<MeshVertex> verts;
    std::vector<uint32_t> index;
    GLenum mode;  // GL_TRIANGLES or GL_LINES (a shape has faces or segments)
};

constexpr int kMeshLevels = 3;  // 0 the full shapes, 1 and 2 the coarse ones
// The shapes are the same in every GL context and every context record: they
// are process-wide, read from the first context's lists on the main thread
// before any pass, and only read after (by the worker threads too).
Mesh s_mesh[kNPgeoCount][kMeshLevels];
bool s_ready = false;

// The ring of a torus: its tube's shape follows the node's ratio, so its
// vertices are kept as the point of the ring's centre line they belong to plus
// a unit direction (also the normal); tube radius t puts them at ring + t dir.
constexpr float kRingRadius = 1.5f;
constexpr float kDefaultTube = 0.15f;

// The half width of the box the shapes are read in, and the pixels per unit of
// the feedback viewport (window coordinates come back as floats).
constexpr float kBox = 8.0f;
constexpr float kPixelsPerUnit = 64.0f;

struct Vec {
    float x, y, z;
};
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
    float l = std::sqrt(dot(a, a));
    return l > 0.0f ? Vec{a.x / l, a.y / l, a.z / l} : Vec{0.0f, 0.0f, 1.0f};
}
Vec pos(const MeshVertex& v) { return {v.p[0], v.p[1], v.p[2]}; }
void setNormal(MeshVertex* v, Vec n) {
    v->n[0] = n.x;
    v->n[1] = n.y;
    v->n[2] = n.z;
}

// What a drawing of `draw(code, level)` sends, as triangles and segments in the
// shape's frame. False when the feedback buffer overflowed.
bool readBack(int32_t code, int level, std::vector<MeshVertex>* tris, std::vector<MeshVertex>* lines) {
    std::vector<GLfloat> buffer(1u << 20);  // the shapes are read once a process
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    const int side = static_cast<int>(2.0f * kBox * kPixelsPerUnit);
    glViewport(0, 0, side, side);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-kBox, kBox, -kBox, kBox, -kBox, kBox);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    npDrawPrimitiveAt(code, level);
    const GLint count = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (cull) glEnable(GL_CULL_FACE);
    if (count < 0) return false;

    // Window x, y are (object + box) pixels; window z in 0..1 is -object z / box.
    auto vertex = [&](GLint at) {
        MeshVertex v = {};
        v.p[0] = buffer[at] / kPixelsPerUnit - kBox;
        v.p[1] = buffer[at + 1] / kPixelsPerUnit - kBox;
        v.p[2] = -(2.0f * buffer[at + 2] - 1.0f) * kBox;
        return v;
    };
    GLint i = 0;
    while (i < count) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            if (i >= count) break;
            const GLint n = static_cast<GLint>(buffer[i++]);
            if (n < 0 || i + 3 * n > count) break;
            for (GLint k = 1; k + 1 < n; k++) {  // a fan around the first corner
                tris->push_back(vertex(i));
                tris->push_back(vertex(i + 3 * k));
                tris->push_back(vertex(i + 3 * (k + 1)));
            }
            i += 3 * n;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            if (i + 6 > count) break;
            lines->push_back(vertex(i));
            lines->push_back(vertex(i + 3));
            i += 6;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            break;  // not a token of this buffer type: stop rather than misread
        }
    }
    return true;
}

enum class Normals { kFlat, kSphere, kTorus, kCone, kPin, kSmooth };

Normals normalsOf(int32_t code) {
    switch (code) {
    case kNPgeoSphereWire: case kNPgeoSphere: return Normals::kSphere;
    case kNPgeoTorusWire: case kNPgeoTorus: return Normals::kTorus;
    case kNPgeoConeWire: return Normals::kCone;
    case kNPgeoPin: case kNPgeoPinWire: return Normals::kPin;
    case kNPgeoCone:
    case kNPgeoTeapotWire: case kNPgeoTeapot: return Normals::kSmooth;
    default: return Normals::kFlat;  // the cube and the polyhedra have flat faces
    }
}

// Quantised position, for welding corners that are the same point.
struct Key {
    int32_t x, y, z;
    bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        return (static_cast<size_t>(static_cast<uint32_t>(k.x)) * 73856093u) ^
               (static_cast<size_t>(static_cast<uint32_t>(k.y)) * 19349663u) ^
               (static_cast<size_t>(static_cast<uint32_t>(k.z)) * 83492791u);
    }
};
Key keyOf(Vec p, float cell) {
    return {static_cast<int32_t>(std::floor(p.x / cell)), static_cast<int32_t>(std::floor(p.y / cell)),
            static_cast<int32_t>(std::floor(p.z / cell))};
}

// Each corner's normal: the faces meeting at its point that bend less than 60
// degrees from its own face, weighted by their area; sharper edges stay sharp.
void smoothNormals(std::vector<MeshVertex>* tris) {
    const size_t faces = tris->size() / 3;
    std::vector<Vec> face(faces);
    std::unordered_map<Key, std::vector<uint32_t>, KeyHash> at;
    for (size_t f = 0; f < faces; f++) {
        const MeshVertex* v = &(*tris)[f * 3];
        face[f] = cross(sub(pos(v[1]), pos(v[0])), sub(pos(v[2]), pos(v[0])));
        for (int k = 0; k < 3; k++) at[keyOf(pos(v[k]), 1e-3f)].push_back(static_cast<uint32_t>(f));
    }
    for (size_t f = 0; f < faces; f++) {
        const Vec own = unit(face[f]);
        for (int k = 0; k < 3; k++) {
            MeshVertex& v = (*tris)[f * 3 + k];
            Vec sum = {0.0f, 0.0f, 0.0f};
            for (uint32_t g : at[keyOf(pos(v), 1e-3f)])
                if (dot(unit(face[g]), own) > 0.5f) sum = {sum.x + face[g].x, sum.y + face[g].y, sum.z + face[g].z};
            setNormal(&v, dot(sum, sum) > 0.0f ? unit(sum) : own);
        }
    }
}

void flatNormals(std::vector<MeshVertex>* tris) {
    for (size_t f = 0; f + 2 < tris->size(); f += 3) {
        MeshVertex* v = &(*tris)[f];
        Vec n = unit(cross(sub(pos(v[1]), pos(v[0])), sub(pos(v[2]), pos(v[0]))));
        for (int k = 0; k < 3; k++) setNormal(&v[k], n);
    }
}

Vec torusNormal(Vec p) {
    Vec ring = unit(Vec{p.x, p.y, 0.0f});
    return unit(sub(p, Vec{ring.x * kRingRadius, ring.y * kRingRadius, 0.0f}));
}

// The pin: a cone from its tip at the origin to a base of radius 0.5 five units
// up, under a ball of radius 0.5 there. Each face (or segment) is the ball's,
// the base's or the cone's by where its middle lies.
void pinNormals(std::vector<MeshVertex>* v, int corners) {
    const Vec head = {0.0f, 0.0f, 5.0f};
    for (size_t f = 0; f + corners <= v->size(); f += static_cast<size_t>(corners)) {
        Vec mid = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < corners; k++) {
            const Vec p = pos((*v)[f + k]);
            mid = {mid.x + p.x / corners, mid.y + p.y / corners, mid.z + p.z / corners};
        }
        const Vec from_head = sub(mid, head);
        const bool flat = corners == 3 && std::fabs(mid.z - 5.0f) < 1e-3f;
        const bool ball = dot(from_head, from_head) < 0.52f * 0.52f;
        for (int k = 0; k < corners; k++) {
            MeshVertex& c = (*v)[f + k];
            const Vec p = pos(c);
            if (flat) {
                setNormal(&c, Vec{0.0f, 0.0f, 1.0f});
            } else if (ball) {
                setNormal(&c, unit(sub(p, head)));
            } else {
                Vec r = unit(Vec{p.x, p.y, 0.0f});
                if (p.x * p.x + p.y * p.y < 1e-8f) r = unit(Vec{mid.x, mid.y, 0.0f});  // the tip
                setNormal(&c, unit(Vec{5.0f * r.x, 5.0f * r.y, -0.5f}));
            }
        }
    }
}

// The normals of segments: those of the nearest corner of the solid shape. The
// corners are found through a grid of cells (the full teapot has thousands of
// both); a segment end with no corner in the cells around it looks at them all.
void lineNormals(std::vector<MeshVertex>* lines, const std::vector<MeshVertex>& solid) {
    constexpr float kCell = 0.25f;
    std::unordered_map<Key, std::vector<uint32_t>, KeyHash> cells;
    for (uint32_t i = 0; i < solid.size(); i++) cells[keyOf(pos(solid[i]), kCell)].push_back(i);
    for (MeshVertex& v : *lines) {
        float best = 1e30f;
        const MeshVertex* near = nullptr;
        auto consider = [&](const MeshVertex& s) {
            Vec d = sub(pos(s), pos(v));
            float l = dot(d, d);
            if (l < best) {
                best = l;
                near = &s;
            }
        };
        const Key k = keyOf(pos(v), kCell);
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dz = -1; dz <= 1; dz++) {
                    auto it = cells.find(Key{k.x + dx, k.y + dy, k.z + dz});
                    if (it == cells.end()) continue;
                    for (uint32_t i : it->second) consider(solid[i]);
                }
        // Only a corner within one cell is surely the nearest: else all are asked.
        if (!near || best > kCell * kCell)
            for (const MeshVertex& s : solid) consider(s);
        if (near) std::memcpy(v.n, near->n, sizeof v.n);
        else setNormal(&v, Vec{0.0f, 0.0f, 1.0f});
    }
}

// Fewer triangles and segments by merging the corners that fall into one cell of
// a grid (`cell` units): faces and segments that shrink to nothing go.
void cluster(std::vector<MeshVertex>* tris, std::vector<MeshVertex>* lines, float cell) {
    std::unordered_map<Key, uint32_t, KeyHash> id;
    std::vector<Vec> sum;
    std::vector<float> n;
    auto idOf = [&](const MeshVertex& v) {
        auto [it, fresh] = id.try_emplace(keyOf(pos(v), cell), static_cast<uint32_t>(sum.size()));
        if (fresh) {
            sum.push_back({0.0f, 0.0f, 0.0f});
            n.push_back(0.0f);
        }
        Vec& s = sum[it->second];
        s = {s.x + v.p[0], s.y + v.p[1], s.z + v.p[2]};
        n[it->second] += 1.0f;
        return it->second;
    };
    std::vector<uint32_t> t, l;
    for (const MeshVertex& v : *tris) t.push_back(idOf(v));
    for (const MeshVertex& v : *lines) l.push_back(idOf(v));
    auto at = [&](uint32_t k) {
        MeshVertex v = {};
        v.p[0] = sum[k].x / n[k];
        v.p[1] = sum[k].y / n[k];
        v.p[2] = sum[k].z / n[k];
        return v;
    };
    std::vector<MeshVertex> out;
    for (size_t f = 0; f + 2 < t.size(); f += 3) {
        if (t[f] == t[f + 1] || t[f + 1] == t[f + 2] || t[f] == t[f + 2]) continue;
        for (int k = 0; k < 3; k++) out.push_back(at(t[f + k]));
    }
    *tris = out;
    out.clear();
    std::unordered_map<uint64_t, bool> seen;
    for (size_t s = 0; s + 1 < l.size(); s += 2) {
        uint32_t a = std::min(l[s], l[s + 1]), b = std::max(l[s], l[s + 1]);
        if (a == b || !seen.try_emplace((static_cast<uint64_t>(a) << 32) | b, true).second) continue;
        out.push_back(at(a));
        out.push_back(at(b));
    }
    *lines = out;
}

//------------------------------------------------------------------------------
// The teapot from its patches
//------------------------------------------------------------------------------

// GLUT evaluates the teapot from 32 bicubic patches, each on a square grid of
// n x n corners (u and v at even steps from 0 to 1): the solid one as two
// triangles a cell, cell after cell along each row of its grid, the wire one as
// the grid's lines both ways. The patches are found again from the solid
// shape's corners by least squares and checked against every corner; from
// them come meshes with any number of segments across a patch, and exact
// normals. Should the corners not be the patches' (another GLUT), the teapot
// keeps the meshes thinned from its full shape.
constexpr int kPatches = 32;
constexpr int kTeapotSidesMax = 12;
struct Patch {
    Vec c[16];  // control point c[4 * i + j]: i along the rows of GLUT's grid, j along a row
};
// Process-wide as the shapes are (read once, then only read).
std::vector<Patch> s_patches;
int s_teapot_full[2] = {0, 0};                  // the lists' segments across a patch: wire, solid
Mesh s_teapot[2][kTeapotSidesMax + 1];          // [solid][segments across a patch]
float s_teapot_error[kTeapotSidesMax + 1] = {};  // how far each strays from the surface

void bernstein(float t, float b[4], float d[4]) {
    const float s = 1.0f - t;
    b[0] = s * s * s;
    b[1] = 3.0f * t * s * s;
    b[2] = 3.0f * t * t * s;
    b[3] = t * t * t;
    d[0] = -3.0f * s * s;
    d[1] = 3.0f * s * s - 6.0f * t * s;
    d[2] = 6.0f * t * s - 3.0f * t * t;
    d[3] = 3.0f * t * t;
}

// The patch at (u, v): the point, and its derivatives along u and v when asked.
Vec patchAt(const Patch& p, float u, float v, Vec* du_out = nullptr, Vec* dv_out = nullptr) {
    float bu[4], du[4], bv[4], dv[4];
    bernstein(u, bu, du);
    bernstein(v, bv, dv);
    Vec r = {0.0f, 0.0f, 0.0f}, pu = r, pv = r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            const Vec& c = p.c[4 * i + j];
            const float w = bu[i] * bv[j], a = du[i] * bv[j], b = bu[i] * dv[j];
            r = {r.x + w * c.x, r.y + w * c.y, r.z + w * c.z};
            pu = {pu.x + a * c.x, pu.y + a * c.y, pu.z + a * c.z};
            pv = {pv.x + b * c.x, pv.y + b * c.y, pv.z + b * c.z};
        }
    if (du_out) *du_out = pu;
    if (dv_out) *dv_out = pv;
    return r;
}

// The outward normal at (u, v): GLUT's triangles, wound clockwise seen from
// outside, put it along -(dP/du x dP/dv). Where a row of the grid shrinks to a
// point (the lid's knob, the bottom's middle) the normal is taken a little way
// into the patch.
Vec patchNormal(const Patch& p, float u, float v) {
    for (int attempt = 0; attempt < 3; attempt++) {
        Vec pu, pv;
        patchAt(p, u, v, &pu, &pv);
        const Vec n = cross(pv, pu);
        const float l2 = dot(n, n), scale = dot(pu, pu) * dot(pv, pv);
        if (l2 > 1e-8f * scale && l2 > 1e-20f) return unit(n);
        u = 0.5f + (u - 0.5f) * 0.99f;
        v = 0.5f + (v - 0.5f) * 0.99f;
    }
    return Vec{0.0f, 0.0f, 1.0f};
}

// Finds the patches from the solid teapot as read back (GLUT's winding).
bool fitPatches(const std::vector<MeshVertex>& tris) {
    s_patches.clear();
    if (tris.size() % (3 * kPatches) != 0) return false;
    const size_t per = tris.size() / 3 / kPatches;  // 2 (n - 1)^2 triangles a patch
    int n = 2;
    while (n < 64 && static_cast<size_t>(2 * (n - 1) * (n - 1)) < per) n++;
    if (static_cast<size_t>(2 * (n - 1) * (n - 1)) != per || n < 4) return false;
    // The least-squares fit of the grid P (n x n) is C = B+ P B+^T, with B+ the
    // pseudo-inverse of the n x 4 matrix of the Bernstein weights at k / (n - 1).
    std::vector<double> B(static_cast<size_t>(n) * 4), Bp(static_cast<size_t>(n) * 4);
    for (int k = 0; k < n; k++) {
        float b[4], d[4];
        bernstein(static_cast<float>(k) / static_cast<float>(n - 1), b, d);
        for (int i = 0; i < 4; i++) B[static_cast<size_t>(k) * 4 + i] = b[i];
    }
    double m[4][8] = {};
    for (int a = 0; a < 4; a++) {
        for (int c = 0; c < 4; c++)
            for (int k = 0; k < n; k++) m[a][c] += B[static_cast<size_t>(k) * 4 + a] * B[static_cast<size_t>(k) * 4 + c];
        m[a][4 + a] = 1.0;
    }
    for (int piv = 0; piv < 4; piv++) {  // B^T B is well conditioned for n >= 4
        const double d = m[piv][piv];
        if (!(std::fabs(d) > 1e-12)) return false;
        for (double& x : m[piv]) x /= d;
        for (int r = 0; r < 4; r++)
            if (r != piv) {
                const double f = m[r][piv];
                for (int c = 0; c < 8; c++) m[r][c] -= f * m[piv][c];
            }
    }
    for (int a = 0; a < 4; a++)
        for (int k = 0; k < n; k++) {
            double x = 0.0;
            for (int c = 0; c < 4; c++) x += m[a][4 + c] * B[static_cast<size_t>(k) * 4 + c];
            Bp[static_cast<size_t>(a) * n + k] = x;
        }
    std::vector<Vec> grid(static_cast<size_t>(n) * n);
    for (int p = 0; p < kPatches; p++) {
        // Triangle (i, j) pairs: (P[i][j], P[i+1][j], P[i+1][j+1]) and (P[i][j], P[i+1][j+1], P[i][j+1]).
        auto at = [&](int i, int j) -> Vec& { return grid[static_cast<size_t>(i) * n + j]; };
        const MeshVertex* t = &tris[static_cast<size_t>(p) * per * 3];
        for (int i = 0; i + 1 < n; i++)
            for (int j = 0; j + 1 < n; j++) {
                const MeshVertex* a = t + (static_cast<size_t>(i) * (n - 1) + j) * 6;
                at(i, j) = pos(a[0]);
                at(i + 1, j) = pos(a[1]);
                at(i + 1, j + 1) = pos(a[2]);
                at(i, j + 1) = pos(a[5]);
                const Vec e1 = sub(pos(a[3]), pos(a[0])), e2 = sub(pos(a[4]), pos(a[2]));
                if (dot(e1, e1) > 1e-8f || dot(e2, e2) > 1e-8f) return false;  // not a grid of cells
            }
        Patch patch;
        for (int a = 0; a < 4; a++)
            for (int c = 0; c < 4; c++) {
                double x = 0.0, y = 0.0, z = 0.0;
                for (int i = 0; i < n; i++)
                    for (int j = 0; j < n; j++) {
                        const double w = Bp[static_cast<size_t>(a) * n + i] * Bp[static_cast<size_t>(c) * n + j];
                        x += w * at(i, j).x;
                        y += w * at(i, j).y;
                        z += w * at(i, j).z;
                    }
                patch.c[4 * a + c] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
            }
        // Every corner again, to the read-back's rounding.
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                const Vec d = sub(patchAt(patch, static_cast<float>(i) / static_cast<float>(n - 1),
                                          static_cast<float>(j) / static_cast<float>(n - 1)),
                                  at(i, j));
                if (!(dot(d, d) < 1e-6f)) {
                    s_patches.clear();
                    return false;
                }
            }
        s_patches.push_back(patch);
    }
    s_teapot_full[1] = n - 1;
    return true;
}

// The teapot with `sides[p]` segments across patch p: triangles wound
// counter-clockwise seen from outside, or the grid's segments both ways, each
// drawn once. Faces and segments shrunk to a point are left out. Patches that
// share an edge have the same count, so the edge is cut the same way on both.
void teapotMesh(const std::vector<int>& sides, bool solid, Mesh* mesh) {
    std::vector<MeshVertex> grid;
    std::unordered_map<uint64_t, bool> seen;  // segments already drawn, by their welded ends
    std::unordered_map<Key, uint32_t, KeyHash> weld;
    auto idOf = [&](const MeshVertex& v) {
        return weld.try_emplace(keyOf(pos(v), 1e-4f), static_cast<uint32_t>(weld.size())).first->second;
    };
    for (size_t k = 0; k < s_patches.size(); k++) {
        const Patch& p = s_patches[k];
        const int cuts = sides[k], n = cuts + 1;
        grid.resize(static_cast<size_t>(n) * n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                const float u = static_cast<float>(i) / static_cast<float>(cuts), v = static_cast<float>(j) / static_cast<float>(cuts);
                MeshVertex& c = grid[static_cast<size_t>(i) * n + j];
                c = MeshVertex{};
                const Vec at = patchAt(p, u, v);
                c.p[0] = at.x;
                c.p[1] = at.y;
                c.p[2] = at.z;
                setNormal(&c, patchNormal(p, u, v));
            }
        auto g = [&](int i, int j) -> const MeshVertex& { return grid[static_cast<size_t>(i) * n + j]; };
        if (solid) {
            auto face = [&](const MeshVertex& a, const MeshVertex& b, const MeshVertex& c) {
                const Vec f = cross(sub(pos(b), pos(a)), sub(pos(c), pos(a)));
                if (!(dot(f, f) > 1e-14f)) return;
                mesh->tris.push_back(a);
                mesh->tris.push_back(b);
                mesh->tris.push_back(c);
            };
            for (int i = 0; i < cuts; i++)
                for (int j = 0; j < cuts; j++) {
                    face(g(i, j), g(i + 1, j + 1), g(i + 1, j));
                    face(g(i, j), g(i, j + 1), g(i + 1, j + 1));
                }
            continue;
        }
        auto segment = [&](const MeshVertex& a, const MeshVertex& b) {
            const uint32_t ia = idOf(a), ib = idOf(b);
            if (ia == ib) return;
            const uint64_t key = (static_cast<uint64_t>(std::min(ia, ib)) << 32) | std::max(ia, ib);
            if (!seen.try_emplace(key, true).second) return;
            mesh->lines.push_back(a);
            mesh->lines.push_back(b);
        };
        for (int i = 0; i < n; i++)
            for (int j = 0; j < cuts; j++) {
                segment(g(i, j), g(i, j + 1));
                segment(g(j, i), g(j + 1, i));
            }
    }
}

// How far patch `p` cut into `sides` segments a side strays from the surface
// at worst: the surface against the cells' corners blended, inside each cell.
float patchError(const Patch& p, int sides) {
    float worst = 0.0f;
    for (int i = 0; i < sides; i++)
        for (int j = 0; j < sides; j++) {
            const float u0 = static_cast<float>(i) / sides, u1 = static_cast<float>(i + 1) / sides;
            const float v0 = static_cast<float>(j) / sides, v1 = static_cast<float>(j + 1) / sides;
            const Vec a = patchAt(p, u0, v0), b = patchAt(p, u1, v0), c = patchAt(p, u1, v1), d = patchAt(p, u0, v1);
            for (int q = 1; q < 4; q++)
                for (int r = 1; r < 4; r++) {
                    const float fu = q / 4.0f, fv = r / 4.0f;
                    const float wa = (1 - fu) * (1 - fv), wb = fu * (1 - fv), wc = fu * fv, wd = (1 - fu) * fv;
                    const Vec blend = {wa * a.x + wb * b.x + wc * c.x + wd * d.x, wa * a.y + wb * b.y + wc * c.y + wd * d.y,
                                       wa * a.z + wb * b.z + wc * c.z + wd * d.z};
                    const Vec e = sub(patchAt(p, u0 + fu * (u1 - u0), v0 + fv * (v1 - v0)), blend);
                    worst = std::fmax(worst, std::sqrt(dot(e, e)));
                }
        }
    return worst;
}

// The patches joined by a shared edge, as groups: group[p] is the first patch
// of p's group. Edges are compared at a few points, either way round.
std::vector<int> patchGroups() {
    const int n = static_cast<int>(s_patches.size());
    std::vector<int> group(static_cast<size_t>(n));
    for (int p = 0; p < n; p++) group[static_cast<size_t>(p)] = p;
    auto root = [&](int p) {
        while (group[static_cast<size_t>(p)] != p) p = group[static_cast<size_t>(p)];
        return p;
    };
    auto edgeAt = [&](int p, int e, float t) {  // e: u = 0, u = 1, v = 0, v = 1
        const Patch& patch = s_patches[static_cast<size_t>(p)];
        return e < 2 ? patchAt(patch, static_cast<float>(e), t) : patchAt(patch, t, static_cast<float>(e - 2));
    };
    constexpr float kAt[5] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int p = 0; p < n; p++)
        for (int q = p + 1; q < n; q++)
            for (int e = 0; e < 4; e++)
                for (int f = 0; f < 4; f++) {
                    bool same[2] = {true, true};  // along, and the other way round
                    for (float t : kAt)
                        for (int way = 0; way < 2; way++) {
                            const Vec d = sub(edgeAt(p, e, t), edgeAt(q, f, way ? 1.0f - t : t));
                            same[way] = same[way] && dot(d, d) < 1e-8f;
                        }
                    // An edge shrunk to a point (a pole) joins nothing.
                    const Vec span = sub(edgeAt(p, e, 0.0f), edgeAt(p, e, 1.0f));
                    const Vec mid = sub(edgeAt(p, e, 0.0f), edgeAt(p, e, 0.5f));
                    if ((same[0] || same[1]) && (dot(span, span) > 1e-8f || dot(mid, mid) > 1e-8f))
                        group[static_cast<size_t>(root(q))] = root(p);
                }
    for (int p = 0; p < n; p++) group[static_cast<size_t>(p)] = root(p);
    return group;
}

// The teapot's meshes for every count of segments up to the lists' own. The
// count names the mesh by its worst part: a group of patches that strays less
// (the body beside the spout) is cut as few times as keeps it within that.
void buildTeapots(const std::vector<MeshVertex>& solid, size_t wire_lines) {
    if (!fitPatches(solid)) return;
    // The wire list: n lines of n - 1 segments both ways on each patch.
    int n = 2;
    while (n < 64 && static_cast<size_t>(kPatches * 2 * n * (n - 1)) < wire_lines) n++;
    s_teapot_full[0] = static_cast<size_t>(kPatches * 2 * n * (n - 1)) == wire_lines ? n - 1 : 0;
    const std::vector<int> group = patchGroups();
    // err[g][s]: group g's error cut into s.
    std::vector<std::vector<float>> err(s_patches.size(), std::vector<float>(kTeapotSidesMax + 1, 0.0f));
    for (size_t p = 0; p < s_patches.size(); p++)
        for (int sides = 1; sides <= kTeapotSidesMax; sides++) {
            float& e = err[static_cast<size_t>(group[p])][static_cast<size_t>(sides)];
            e = std::fmax(e, patchError(s_patches[p], sides));
        }
    for (int sides = 1; sides <= kTeapotSidesMax; sides++) {
        float worst = 0.0f;
        for (size_t p = 0; p < s_patches.size(); p++) worst = std::fmax(worst, err[static_cast<size_t>(group[p])][sides]);
        s_teapot_error[sides] = worst;
        std::vector<int> cuts(s_patches.size(), sides);
        for (size_t p = 0; p < s_patches.size(); p++) {
            const std::vector<float>& e = err[static_cast<size_t>(group[p])];
            while (cuts[p] > 1 && e[static_cast<size_t>(cuts[p] - 1)] <= worst) cuts[p]--;
        }
        for (int solid_mesh = 0; solid_mesh < 2; solid_mesh++) {
            Mesh& mesh = s_teapot[solid_mesh][sides];
            mesh = Mesh{};
            if (sides >= s_teapot_full[solid_mesh]) continue;  // the full shape is the list's own
            teapotMesh(cuts, solid_mesh == 1, &mesh);
        }
    }
}

int32_t solidOf(int32_t code) {
    if (code == kNPgeoPinWire) return kNPgeoPin;
    if (code == kNPgeoPin) return kNPgeoPin;
    return code | 1;  // wire codes are even, their solid twin the next odd one
}

// Builds the shared vertices and the index list from the faces (or segments).
void shareCorners(Mesh* mesh) {
    const bool faces = !mesh->tris.empty();
    const std::vector<MeshVertex>& from = faces ? mesh->tris : mesh->lines;
    mesh->mode = faces ? GL_TRIANGLES : GL_LINES;
    struct Corner {
        Key p, n;
        bool operator==(const Corner& o) const { return p == o.p && n == o.n; }
    };
    struct CornerHash {
        size_t operator()(const Corner& c) const { return KeyHash()(c.p) * 31u ^ KeyHash()(c.n); }
    };
    std::unordered_map<Corner, uint32_t, CornerHash> seen;
    mesh->verts.clear();
    mesh->index.clear();
    for (const MeshVertex& v : from) {
        const Corner c = {keyOf(pos(v), 1e-4f), keyOf(Vec{v.n[0], v.n[1], v.n[2]}, 1e-3f)};
        auto [it, fresh] = seen.try_emplace(c, static_cast<uint32_t>(mesh->verts.size()));
        if (fresh) mesh->verts.push_back(v);
        mesh->index.push_back(it->second);
    }
    // A face with a corner twice covers no pixel however it is placed (the
    // coarse shapes' poles and seams have many): it is not drawn at all.
    if (faces) {
        size_t kept = 0;
        for (size_t f = 0; f + 2 < mesh->index.size(); f += 3) {
            const uint32_t a = mesh->index[f], b = mesh->index[f + 1], c = mesh->index[f + 2];
            if (a == b || b == c || c == a) continue;
            mesh->index[kept++] = a;
            mesh->index[kept++] = b;
            mesh->index[kept++] = c;
        }
        mesh->index.resize(kept);
        // Corners only such faces used go with them.
        std::vector<uint32_t> to(mesh->verts.size(), UINT32_MAX);
        std::vector<MeshVertex> used;
        for (uint32_t& i : mesh->index) {
            if (to[i] == UINT32_MAX) {
                to[i] = static_cast<uint32_t>(used.size());
                used.push_back(mesh->verts[i]);
            }
            i = to[i];
        }
        mesh->verts.swap(used);
    }
}

}  // namespace

void npGlyphMeshesCapture() {
    if (s_ready) return;
    // The teapot has no coarser lists: its full shape is read and thinned.
    static const float kTeapotCell[kMeshLevels] = {0.0f, 0.7f, 1.4f};
    for (int level = 0; level < kMeshLevels; level++) {
        for (int32_t code = 0; code < kNPgeoCount; code++) {
            Mesh& mesh = s_mesh[code][level];
            const bool teapot = code == kNPgeoTeapot || code == kNPgeoTeapotWire;
            if (!readBack(code, teapot ? 0 : level, &mesh.tris, &mesh.lines)) {
                mesh = Mesh{};
                continue;
            }
            if (code == kNPgeoTeapot && level == 0)
                buildTeapots(mesh.tris, s_mesh[kNPgeoTeapotWire][0].lines.size() / 2);
            // The solid teapot's patches wind clockwise (its list turns the front
            // face around): wound the other way, it is drawn with the rest.
            if (code == kNPgeoTeapot)
                for (size_t f = 0; f + 2 < mesh.tris.size(); f += 3) std::swap(mesh.tris[f + 1], mesh.tris[f + 2]);
            if (teapot && level > 0) cluster(&mesh.tris, &mesh.lines, kTeapotCell[level]);
        }
        // Normals: solids first, so the wire shapes can borrow theirs.
        for (int pass = 0; pass < 2; pass++) {
            for (int32_t code = 0; code < kNPgeoCount; code++) {
                Mesh& mesh = s_mesh[code][level];
                const bool solid = !mesh.tris.empty();
                if ((pass == 0) != solid) continue;
                switch (normalsOf(code)) {
                case Normals::kSphere:
                    for (MeshVertex& v : mesh.tris) setNormal(&v, unit(pos(v)));
                    for (MeshVertex& v : mesh.lines) setNormal(&v, unit(pos(v)));
                    break;
                case Normals::kTorus:
                    for (MeshVertex& v : mesh.tris) setNormal(&v, torusNormal(pos(v)));
                    for (MeshVertex& v : mesh.lines) setNormal(&v, torusNormal(pos(v)));
                    break;
                case Normals::kCone:  // the wire cone: the side's normals (radius 1, height 2)
                    for (MeshVertex& v : mesh.lines) {
                        Vec r = unit(Vec{v.p[0], v.p[1], 0.0f});
                        setNormal(&v, unit(Vec{2.0f * r.x, 2.0f * r.y, 1.0f}));
                    }
                    break;
                case Normals::kPin:
                    pinNormals(&mesh.tris, 3);
                    pinNormals(&mesh.lines, 2);
                    break;
                case Normals::kSmooth: smoothNormals(&mesh.tris); break;
                case Normals::kFlat: flatNormals(&mesh.tris); break;
                }
                if (!solid && (normalsOf(code) == Normals::kSmooth || normalsOf(code) == Normals::kFlat))
                    lineNormals(&mesh.lines, s_mesh[solidOf(code)][level].tris);
            }
        }
    }
    // Only the shared corners are drawn from: the face lists go.
    auto share = [](Mesh& mesh) {
        if (mesh.tris.empty() && mesh.lines.empty()) return;
        shareCorners(&mesh);
        std::vector<MeshVertex>().swap(mesh.tris);
        std::vector<MeshVertex>().swap(mesh.lines);
    };
    for (auto& level : s_mesh)
        for (Mesh& mesh : level) share(mesh);
    for (auto& kind : s_teapot)
        for (Mesh& mesh : kind) share(mesh);
    s_ready = true;
}

bool npGlyphMeshesReady() { return s_ready; }

void npGlyphMeshSize(int32_t geometry, int level, int32_t* triangles, int32_t* lines) {
    *triangles = *lines = 0;
    if (!s_ready || geometry < 0 || geometry >= kNPgeoCount || level < 0 || level >= kMeshLevels) return;
    const Mesh& mesh = s_mesh[geometry][level];
    const int32_t n = static_cast<int32_t>(mesh.index.size());
    *triangles = mesh.mode == GL_TRIANGLES ? n / 3 : 0;
    *lines = mesh.mode == GL_LINES ? n / 2 : 0;
}

float npGlyphMeshReach(int32_t geometry, int level, float zc) {
    float reach = 0.0f;
    if (!s_ready || geometry < 0 || geometry >= kNPgeoCount || level < 0 || level >= kMeshLevels) return reach;
    for (const MeshVertex& v : s_mesh[geometry][level].verts) {
        const Vec d = {v.p[0], v.p[1], v.p[2] - zc};
        reach = std::fmax(reach, std::sqrt(dot(d, d)));
    }
    return reach;
}

//------------------------------------------------------------------------------
// Batch
//------------------------------------------------------------------------------

namespace {

// Eye-space position, normal, colour; t: object x, y, what the lists'
// object-linear texture planes give. The CPU rasteriser takes the same arrays.
using BatchVertex = NPsoftVertex;

// Vertices drawn with the same call: one primitive, texture and width.
struct Bucket {
    GLenum mode;
    int32_t texture;
    float width;  // line width or point size
    std::vector<BatchVertex> v;
    // Room is made for a shape's indices as it is appended and filled when it
    // is placed: left unset till then, not zeroed.
    std::vector<GLuint, NPuninitAllocator<GLuint>> idx;
    // What was handed to the CPU rasteriser this pass ends here: those vertices
    // stay where they are until the pass is over, and GL draws only what follows.
    size_t v_mark = 0, i_mark = 0;
    // The most this bucket held in the passes since its arrays were last trimmed.
    size_t v_peak = 0, i_peak = 0;
    bool touched = false;  // appended to since the last flush
};
// A part of a bucket handed to the CPU rasteriser: it is given the arrays at
// the end of the pass, once they grow no more (until then they may move).
struct Handed {
    uint32_t bucket;
    NPsoftPrim prim;
    size_t v_from, v_to, i_from, i_to;
};
// Every kNpTrimPasses passes the batch's arrays give back what the passes since
// have not needed: a pass's arrays are kept at their high-water mark from pass
// to pass, and a scene that needs far less does not hold a larger one's memory.
// A shape appended whose vertices are not placed yet: its room in its bucket,
// its matrices and colour.
struct Instance {
    const Mesh* mesh;
    uint32_t bucket;
    size_t v_at, i_at;
    NPxform x;
    NPubyteRGBA c;
    float tube;
};
}  // namespace

// The batch of one context record: its buckets keep a pass's vertices from one
// pass to the next.
struct NPbatch {
    std::vector<Bucket> buckets;
    std::vector<Handed> ranges;
    size_t handed_vertices = 0;  // in ranges
    int passes = 0;              // since the arrays were last trimmed
    // The shapes appended in this pass and not placed yet. Those before
    // `handed` were handed to the CPU rasteriser with their room: they are
    // placed all at once (one job for the pool) before it draws.
    std::vector<Instance> instances;
    size_t handed = 0;
    size_t instances_peak = 0;
    // The buckets appended to since the last flush: a flush looks at these
    // alone (a pass of see-through glyphs flushes twice a glyph).
    std::vector<uint32_t> touched;
    size_t last = 0;      // the bucket used last: glyphs of one tree mostly share one
    struct BucketHint {
        size_t index = SIZE_MAX;  // a bucket an appended kind was found in lately
    };
    BucketHint hints[64];
    bool pick = false;    // the pass appending is the pick pass
    size_t vertices = 0;  // appended since the last flush
};

NPbatch* npBatchNew() { return new NPbatch; }
void npBatchDelete(NPbatch* batch) { delete batch; }

static void flush(NPbatch& B, bool pick);

namespace {
// A tree may hold a million glyphs: the batch is drawn whenever it holds this
// many vertices, so its memory stays small (about 10 MB).
constexpr size_t kBatchVertexMax = size_t{1} << 18;
// The CPU rasteriser keeps a whole pass: up to this many vertices (about 150 MB).
constexpr size_t kSoftVertexMax = size_t{1} << 22;

Bucket& touch(NPbatch& B, size_t i) {
    Bucket& b = B.buckets[i];
    if (!b.touched) {
        b.touched = true;
        B.touched.push_back(static_cast<uint32_t>(i));
    }
    return b;
}

Bucket& bucketFor(NPbatch& B, GLenum mode, int32_t texture, float width) {
    if (B.vertices > kBatchVertexMax) flush(B, B.pick);
    if (B.last < B.buckets.size()) {
        Bucket& b = B.buckets[B.last];
        if (b.mode == mode && b.texture == texture && b.width == width) return touch(B, B.last);
    }
    // Glyphs of different kinds in turn go to different buckets: a small table
    // by kind finds the bucket without looking at them all (buckets are only
    // ever added, so an index it holds stays good).
    uint32_t width_bits;
    memcpy(&width_bits, &width, sizeof width_bits);
    NPbatch::BucketHint& hint =
        B.hints[((mode * 0x9e3779b1u) ^ (static_cast<uint32_t>(texture) * 0x85ebca77u) ^ (width_bits * 0xc2b2ae3du)) >>
                26];
    if (hint.index < B.buckets.size()) {
        Bucket& b = B.buckets[hint.index];
        if (b.mode == mode && b.texture == texture && b.width == width) {
            B.last = hint.index;
            return touch(B, B.last);
        }
    }
    size_t found = B.buckets.size();
    for (size_t i = 0; i < B.buckets.size(); i++) {
        const Bucket& b = B.buckets[i];
        if (b.mode == mode && b.texture == texture && b.width == width) {
            found = i;
            break;
        }
    }
    if (found == B.buckets.size()) B.buckets.push_back(Bucket{mode, texture, width, {}, {}, 0, 0, 0, 0, false});
    B.last = found;
    hint.index = found;
    return touch(B, found);
}

// The normal matrix of `m`: the inverse transpose of its upper 3 x 3, as GL
// applies it. Normals are not made unit here: GL_NORMALIZE decides that, as
// it does for the lists.
void normalMatrix(const NPxform& x, float nm[9]) {
    const float* m = x.m;
    const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float k = (det != 0.0f && std::isfinite(det)) ? 1.0f / det : 0.0f;
    // Row r of the inverse transpose, as the matrix applied to (nx, ny, nz).
    nm[0] = A * k; nm[1] = B * k; nm[2] = C * k;
    nm[3] = -(b * i - c * h) * k; nm[4] = (a * i - c * g) * k; nm[5] = -(a * h - b * g) * k;
    nm[6] = (b * f - c * e) * k; nm[7] = -(a * f - c * d) * k; nm[8] = (a * e - b * d) * k;
}

void putRaw(NPbatch& B, Bucket& b, Vec p, Vec n, NPubyteRGBA c) {
    b.idx.push_back(static_cast<GLuint>(b.v.size()));
    B.vertices++;
    b.v.emplace_back();
    BatchVertex& v = b.v.back();
    v.p[0] = p.x; v.p[1] = p.y; v.p[2] = p.z;
    v.n[0] = n.x; v.n[1] = n.y; v.n[2] = n.z;
    v.c[0] = c.r; v.c[1] = c.g; v.c[2] = c.b; v.c[3] = c.a;
    v.t[0] = v.t[1] = 0.0f;
}

}  // namespace

namespace {
// Takes the room of `mesh` placed by `m` in its bucket now, in drawing order;
// the vertices are placed when the batch is drawn, many shapes at once on all
// cores.
void appendInstance(NPbatch& B, const Mesh& mesh, const NPxform& m, NPubyteRGBA c, float tube, int32_t texture,
                    float width) {
    Bucket& b = bucketFor(B, mesh.mode, texture, width);
    Instance in;
    in.mesh = &mesh;
    in.bucket = static_cast<uint32_t>(&b - B.buckets.data());
    in.v_at = b.v.size();
    in.i_at = b.idx.size();
    in.x = m;
    in.c = c;
    in.tube = tube;
    b.v.resize(in.v_at + mesh.verts.size());
    b.idx.resize(in.i_at + mesh.index.size());
    B.vertices += mesh.verts.size();
    B.instances.push_back(in);
}
}  // namespace

bool npBatchShape(NPdata* data, int32_t geometry, int level, float ratio, const NPxform& m, NPubyteRGBA c,
                  int32_t texture, float width) {
    NPbatch& B = *npRenderOf(data)->batch;
    if (!s_ready || geometry < 0 || geometry >= kNPgeoCount || level < 0 || level >= kMeshLevels) return false;
    const Mesh& mesh = s_mesh[geometry][level];
    if (mesh.index.empty()) return false;
    float tube = 0.0f;
    if (geometry == kNPgeoTorus || geometry == kNPgeoTorusWire) {
        const float r = ratio == 0.0f ? 0.1f : ratio;
        tube = r * kRingRadius;
        if (!(tube > 0.0f) || !std::isfinite(tube)) return false;  // the lists' own way for odd tubes
    }
    appendInstance(B, mesh, m, c, tube, texture, mesh.mode == GL_LINES ? (width > 0.0f ? width : 1.0f) : 0.0f);
    return true;
}

int32_t npGlyphTeapotSides(bool solid) { return s_ready ? s_teapot_full[solid ? 1 : 0] : 0; }

float npGlyphTeapotError(int32_t sides) {
    return s_ready && sides >= 1 && sides <= kTeapotSidesMax ? s_teapot_error[sides] : 0.0f;
}

void npGlyphTeapotSize(int32_t sides, int32_t* triangles, int32_t* lines) {
    *triangles = *lines = 0;
    if (!s_ready || sides < 1 || sides > kTeapotSidesMax) return;
    for (int solid = 0; solid < 2; solid++) {
        const int32_t full = s_teapot_full[solid];
        if (full == 0) continue;
        const Mesh& mesh = sides >= full ? s_mesh[solid ? kNPgeoTeapot : kNPgeoTeapotWire][0] : s_teapot[solid][sides];
        *(solid ? triangles : lines) = static_cast<int32_t>(mesh.index.size()) / (solid ? 3 : 2);
    }
}

bool npBatchTeapot(NPdata* data, bool solid, int32_t sides, const NPxform& m, NPubyteRGBA c, int32_t texture, float width) {
    NPbatch& B = *npRenderOf(data)->batch;
    const int32_t full = npGlyphTeapotSides(solid);
    if (full == 0 || sides < 1) return false;
    const Mesh& mesh = sides >= full ? s_mesh[solid ? kNPgeoTeapot : kNPgeoTeapotWire][0] : s_teapot[solid ? 1 : 0][sides];
    if (mesh.index.empty()) return false;
    appendInstance(B, mesh, m, c, 0.0f, texture, mesh.mode == GL_LINES ? (width > 0.0f ? width : 1.0f) : 0.0f);
    return true;
}

namespace {
// Places the shapes of instances [first, last) into their room.
// Their room lies in their buckets, which grow no more until they are placed.
void placeInstances(const NPbatch& B, size_t first, size_t last) {
    const Instance* list = B.instances.data();
    for (size_t k = first; k < last; k++) {
        const Instance& in = list[k];
        const Bucket& bucket = B.buckets[in.bucket];
        BatchVertex* out = const_cast<BatchVertex*>(bucket.v.data()) + in.v_at;
        const float* m = in.x.m;
        float nm[9];
        normalMatrix(in.x, nm);
        const float shift = in.tube > 0.0f ? in.tube - kDefaultTube : 0.0f;
        for (const MeshVertex& s : in.mesh->verts) {
            float px = s.p[0], py = s.p[1], pz = s.p[2];
            if (in.tube > 0.0f) {  // the ring point plus the tube radius along the normal
                px += s.n[0] * shift;
                py += s.n[1] * shift;
                pz += s.n[2] * shift;
            }
            out->p[0] = m[0] * px + m[4] * py + m[8] * pz + m[12];
            out->p[1] = m[1] * px + m[5] * py + m[9] * pz + m[13];
            out->p[2] = m[2] * px + m[6] * py + m[10] * pz + m[14];
            out->n[0] = nm[0] * s.n[0] + nm[1] * s.n[1] + nm[2] * s.n[2];
            out->n[1] = nm[3] * s.n[0] + nm[4] * s.n[1] + nm[5] * s.n[2];
            out->n[2] = nm[6] * s.n[0] + nm[7] * s.n[1] + nm[8] * s.n[2];
            out->c[0] = in.c.r; out->c[1] = in.c.g; out->c[2] = in.c.b; out->c[3] = in.c.a;
            out->t[0] = px;
            out->t[1] = py;
            out++;
        }
        GLuint* idx = const_cast<GLuint*>(bucket.idx.data()) + in.i_at;
        const GLuint base = static_cast<GLuint>(in.v_at);
        for (uint32_t i : in.mesh->index) *idx++ = base + i;
    }
}

struct PlaceJob {
    const NPbatch* batch;
    size_t first, count, parts;
};

void placePart(void* arg, int32_t part) {
    const PlaceJob* job = static_cast<const PlaceJob*>(arg);
    const size_t n = job->count;
    placeInstances(*job->batch, job->first + n * static_cast<size_t>(part) / job->parts,
                   job->first + n * (static_cast<size_t>(part) + 1) / job->parts);
}

// Places the shapes [first, last) of the batch's instances.
void place(const NPbatch& B, size_t first, size_t last) {
    if (last <= first) return;
    const size_t n = last - first;
    // Few shapes are placed at once on this thread: waking the pool costs more.
    if (n < 64) {
        placeInstances(B, first, last);
    } else {
        // Many parts of a few hundred shapes: a thread slowed by other work
        // on the machine takes fewer of them.
        PlaceJob job = {&B, first, n, static_cast<size_t>(npThreadParallelWidth()) * 8};
        if (job.parts > n / 16) job.parts = n / 16;
        npThreadParallel(static_cast<int32_t>(job.parts), placePart, &job);
    }
}
}  // namespace

void npBatchPinSketch(NPdata* data, bool solid, const NPxform& m, NPubyteRGBA c, float head_px, float width) {
    NPbatch& B = *npRenderOf(data)->batch;
    // The pin's tip stands at its origin, the cone's base and the head 5 above.
    const NPfloatXYZ t3 = m.apply(0.0f, 0.0f, 0.0f), b3 = m.apply(0.0f, 0.0f, 5.0f);
    const Vec tip = {t3.x, t3.y, t3.z}, base = {b3.x, b3.y, b3.z};
    const Vec axis = sub(base, tip);
    const float sx = std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]);
    const float sy = std::sqrt(m.m[4] * m.m[4] + m.m[5] * m.m[5] + m.m[6] * m.m[6]);
    const float s = 0.5f * (sx + sy);
    if (!(s > 0.0f) || !std::isfinite(s)) return;
    // Normals as the lists' would come out: unit in the glyph's frame, so 1/s
    // long in the eye's when GL does not make them unit again.
    const Vec to_eye = unit(Vec{-base.x, -base.y, -base.z});
    const Vec across = cross(axis, base);
    const float across_len = std::sqrt(dot(across, across));
    if (across_len > 0.0f && std::isfinite(across_len)) {
        const float r = 0.5f * s / across_len;  // the cone's base radius
        const Vec side = {across.x * r, across.y * r, across.z * r};
        const Vec b1 = {base.x + side.x, base.y + side.y, base.z + side.z};
        const Vec b2 = {base.x - side.x, base.y - side.y, base.z - side.z};
        // The side of the cone that faces the eye.
        const float along = dot(to_eye, axis) / dot(axis, axis);
        Vec n = unit(Vec{to_eye.x - axis.x * along, to_eye.y - axis.y * along, to_eye.z - axis.z * along});
        n = {n.x / s, n.y / s, n.z / s};
        if (solid) {
            Bucket& b = bucketFor(B, GL_TRIANGLES, 0, 0.0f);
            // Counter-clockwise as seen from the eye, so back-face culling keeps it.
            const bool ccw = dot(cross(sub(b1, tip), sub(b2, tip)), Vec{-tip.x, -tip.y, -tip.z}) > 0.0f;
            putRaw(B, b, tip, n, c);
            putRaw(B, b, ccw ? b1 : b2, n, c);
            putRaw(B, b, ccw ? b2 : b1, n, c);
        } else {
            Bucket& b = bucketFor(B, GL_LINES, 0, width > 0.0f ? width : 1.0f);
            putRaw(B, b, tip, n, c); putRaw(B, b, b1, n, c);
            putRaw(B, b, tip, n, c); putRaw(B, b, b2, n, c);
        }
    }
    // The head, on the side of the ball nearest the eye.
    const Vec front = {base.x + to_eye.x * 0.5f * s, base.y + to_eye.y * 0.5f * s, base.z + to_eye.z * 0.5f * s};
    int32_t size = static_cast<int32_t>(head_px + 0.5f);
    size = size < 1 ? 1 : size > 10 ? 10 : size;
    Bucket& p = bucketFor(B, GL_POINTS, 0, static_cast<float>(size));
    putRaw(B, p, front, Vec{to_eye.x / s, to_eye.y / s, to_eye.z / s}, c);
}

void npBatchRingSketch(NPdata* data, const NPxform& m, NPubyteRGBA c, float tube_px, float width, int sides) {
    NPbatch& B = *npRenderOf(data)->batch;
    // The ring's centre line as a loop of segments, each point with the ring's
    // outward normal: one made-once shape for each count of sides, placed as
    // the other shapes are (made on first use, only read after).
    static const struct Rings {
        Mesh of[33];
        Rings() {
            for (int n = 3; n <= 32; n++) {
                Mesh& mesh = of[n];
                mesh.mode = GL_LINES;
                for (int k = 0; k < n; k++) {
                    const float a = static_cast<float>(k) * (6.2831853f / static_cast<float>(n));
                    MeshVertex v = {};
                    v.n[0] = std::cos(a);
                    v.n[1] = std::sin(a);
                    v.p[0] = kRingRadius * v.n[0];
                    v.p[1] = kRingRadius * v.n[1];
                    mesh.verts.push_back(v);
                    mesh.index.push_back(static_cast<uint32_t>(k));
                    mesh.index.push_back(static_cast<uint32_t>((k + 1) % n));
                }
            }
        }
    } kRings;
    const int n = sides < 3 ? 3 : sides > 32 ? 32 : sides;
    int32_t w = static_cast<int32_t>(tube_px * 2.0f + 0.5f);
    if (width > static_cast<float>(w)) w = static_cast<int32_t>(width);
    w = w < 1 ? 1 : w > 6 ? 6 : w;
    appendInstance(B, kRings.of[n], m, c, 0.0f, 0, static_cast<float>(w));
}

void npBatchPoint(NPdata* data, const float eye[3], NPubyteRGBA c, int32_t size) {
    NPbatch& B = *npRenderOf(data)->batch;
    Bucket& b = bucketFor(B, GL_POINTS, 0, static_cast<float>(size));
    putRaw(B, b, Vec{eye[0], eye[1], eye[2]}, Vec{0.0f, 0.0f, 1.0f}, c);
}

namespace {

void notePeaks(Bucket& b) {
    b.v_peak = std::max(b.v_peak, b.v.size());
    b.i_peak = std::max(b.i_peak, b.idx.size());
}
}  // namespace

void npBatchBegin(NPdata* data, bool pick) {
    NPbatch& B = *npRenderOf(data)->batch;
    B.pick = pick;
    // What the last pass handed on is drawn by now, or was dropped with its pass.
    B.instances_peak = std::max(B.instances_peak, B.instances.size());
    B.handed = 0;
    B.touched.clear();
    B.ranges.clear();
    B.handed_vertices = 0;
    for (Bucket& b : B.buckets) {
        notePeaks(b);
        b.v.clear();
        b.idx.clear();
        b.v_mark = b.i_mark = 0;
        b.touched = false;
    }
    B.vertices = 0;
    B.instances.clear();
    if (++B.passes < kNpTrimPasses) return;
    B.passes = 0;
    bool trimmed = false;
    for (Bucket& b : B.buckets) {
        trimmed |= npArrayTrim(&b.v, b.v_peak);
        trimmed |= npArrayTrim(&b.idx, b.i_peak);
        b.v_peak = b.i_peak = 0;
    }
    trimmed |= npArrayTrim(&B.instances, B.instances_peak);
    B.instances_peak = 0;
    // The heap's free pages go back only when the scene's need fell: in a
    // steady scene they are the next passes' (the GL driver's own blocks of a
    // frame among them), and handing them back every so often only made the
    // resident set swing with the moment of the last trim.
    if (trimmed) npMemoryReturnFree();
}

bool npBatchPending(NPdata* data) {
    const NPbatch& B = *npRenderOf(data)->batch;
    return B.vertices > 0 || !B.ranges.empty(); }

size_t npBatchHeldBytes(NPdata* data) {
    const NPbatch& B = *npRenderOf(data)->batch;
    size_t n = B.buckets.capacity() * sizeof(Bucket);
    for (const Bucket& b : B.buckets) n += b.v.capacity() * sizeof(BatchVertex) + b.idx.capacity() * sizeof(GLuint);
    n += B.instances.capacity() * sizeof(Instance) + B.touched.capacity() * sizeof(uint32_t);
    return n + npSoftHeldBytes();
}

void npBatchPlaceHanded(NPdata* data) {
    NPbatch& B = *npRenderOf(data)->batch;
    B.instances_peak = std::max(B.instances_peak, B.instances.size());
    place(B, 0, B.handed);
    // What GL drew of this pass was placed as it was drawn.
    B.instances.erase(B.instances.begin(), B.instances.begin() + static_cast<std::ptrdiff_t>(B.handed));
    B.handed = 0;
    for (const Handed& r : B.ranges) {
        const Bucket& b = B.buckets[r.bucket];
        npSoftAppend(r.prim, b.texture, b.width, b.v.data() + r.v_from, r.v_to - r.v_from, b.idx.data() + r.i_from,
                     r.i_to - r.i_from, static_cast<uint32_t>(r.v_from));
    }
    B.ranges.clear();
}

void npBatchFlush(NPdata* data, bool pick) { flush(*npRenderOf(data)->batch, pick); }

static void flush(NPbatch& B, bool pick) {
    B.vertices = 0;
    if (B.touched.empty()) return;
    // In the order of the buckets, as when every bucket was looked at (a
    // see-through glyph alone between two flushes touched one).
    if (B.touched.size() > 1) std::sort(B.touched.begin(), B.touched.end());
    for (uint32_t i : B.touched) B.buckets[i].touched = false;
    // A pass the CPU rasteriser draws takes the arrays as they are, in the same
    // order; past its bound on memory the rest is drawn by GL as ever.
    if (!pick && npSoftActive() && B.handed_vertices < kSoftVertexMax) {
        static const GLenum kModes[3] = {GL_TRIANGLES, GL_LINES, GL_POINTS};
        static const NPsoftPrim kPrims[3] = {NPsoftPrim::kTriangles, NPsoftPrim::kLines, NPsoftPrim::kPoints};
        // The buckets keep what is handed on, and the next trees' glyphs follow
        // it there: the arrays of a pass hold the whole pass, and keep their
        // size from one pass to the next. The shapes are placed once the pass
        // is over, on all cores at once.
        B.handed = B.instances.size();
        for (int k = 0; k < 3; k++)
            for (uint32_t i : B.touched) {
                Bucket& b = B.buckets[i];
                if (b.mode != kModes[k] || b.v.size() <= b.v_mark) continue;
                // What follows the last part handed, in the same bucket, is one
                // part with it: drawn in the same order, with one call.
                Handed* last = B.ranges.empty() ? nullptr : &B.ranges.back();
                if (last && last->bucket == i && last->v_to == b.v_mark && last->i_to == b.i_mark) {
                    last->v_to = b.v.size();
                    last->i_to = b.idx.size();
                } else {
                    B.ranges.push_back(Handed{i, kPrims[k], b.v_mark, b.v.size(), b.i_mark, b.idx.size()});
                }
                B.handed_vertices += b.v.size() - b.v_mark;
                b.v_mark = b.v.size();
                b.i_mark = b.idx.size();
            }
        B.touched.clear();
        return;
    }
    B.instances_peak = std::max(B.instances_peak, B.instances.size());
    place(B, B.handed, B.instances.size());
    B.instances.resize(B.handed);
    // Triangles first, then lines, then points, each kind in the order first used.
    static const GLenum kOrder[3] = {GL_TRIANGLES, GL_LINES, GL_POINTS};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (GLenum mode : kOrder) {
        for (uint32_t i : B.touched) {
            Bucket& b = B.buckets[i];
            if (b.mode != mode || b.v.size() <= b.v_mark) continue;
            const BatchVertex* v = b.v.data();
            glVertexPointer(3, GL_FLOAT, sizeof *v, v->p);
            glNormalPointer(GL_FLOAT, sizeof *v, v->n);
            glColorPointer(4, GL_UNSIGNED_BYTE, sizeof *v, v->c);
            const bool textured = b.texture != 0 && !pick;
            if (textured) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(b.texture));
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer(2, GL_FLOAT, sizeof *v, v->t);
            }
            if (mode == GL_LINES) glLineWidth(b.width);
            if (mode == GL_POINTS) glPointSize(b.width);
            // Indices name the bucket's vertices from its start, handed ones included.
            glDrawElements(mode, static_cast<GLsizei>(b.idx.size() - b.i_mark), GL_UNSIGNED_INT,
                           b.idx.data() + b.i_mark);
            if (textured) {
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glDisable(GL_TEXTURE_2D);
            }
            // Back to what the CPU rasteriser still has to draw (nothing
            // outside its pass): the room is used again by what follows.
            notePeaks(b);
            b.v.resize(b.v_mark);
            b.idx.resize(b.i_mark);
        }
    }
    B.touched.clear();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glPopMatrix();
}
