// SPDX-License-Identifier: MIT
// Pin and grid drawing: child placement by the parent's topology, the selection
// markers of roots and children, grids with texture plane, layers and outline,
// and type-3 squares.
// Dependencies: glyph lists (glyph.h), id colours (pick.h), OpenGL 1.x.
// NOTE: trees deeper than GL's own matrix stack keep the extra matrices on the
// C++ stack; trees deeper than kNPdrawDepthMax levels are drawn down to that level.
#include "render/pin_grid.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "platform/thread.h"
#include "render/glyph.h"
#include "render/glyph_batch.h"
#include "render/array_trim.h"
#include "render/pick.h"
#include "render/render_state.h"
#include "render/xform.h"

//------------------------------------------------------------------------------
// Module state and constants
//------------------------------------------------------------------------------

// The GL stack entries still free for the tree being drawn and how deep the
// drawing is in it are the render state's draw_stack_room and draw_depth.

// Pushes one level may make on top of its own (ring and ring list, or glyph and a
// shape that pushes inside its list), with one to spare.
static constexpr int kTransientPushes = 4;

static constexpr float kPinHeight = 5.0f;
static constexpr float kGridDefaultSpacing = 30.0f;

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

// A matrix push that falls back to a saved copy once GL's stack is full.
struct MatrixSave {
    GLfloat m[16];
    bool on_gl;
};

static void matrixPush(NPdata* data, MatrixSave* s) {
    if (npRenderOf(data)->draw_stack_room > 0) {
        glPushMatrix();
        npRenderOf(data)->draw_stack_room--;
        s->on_gl = true;
    } else {
        glGetFloatv(GL_MODELVIEW_MATRIX, s->m);
        s->on_gl = false;
    }
}

static void matrixPop(NPdata* data, const MatrixSave* s) {
    if (s->on_gl) {
        glPopMatrix();
        npRenderOf(data)->draw_stack_room++;
    } else {
        glLoadMatrixf(s->m);
    }
}

// Measures the free GL stack when a tree starts (draw_depth 0).
static void treeBegin(NPdata* data) {
    NPrenderState* r = npRenderOf(data);
    if (r->draw_depth != 0) return;
    if (r->stack_depth_max == 0) {  // a constant of the GL implementation
        GLint max_depth = 0;
        glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &max_depth);
        r->stack_depth_max = max_depth;
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    r->draw_stack_room = r->stack_depth_max - depth - kTransientPushes;
    if (r->draw_stack_room < 0) r->draw_stack_room = 0;
}

// Placement is written once against a transform target: GL's matrix for drawing,
// a matrix of our own for the bounds the culling works with, so the two can never
// disagree about where a child stands.
namespace {
struct GLxform {
    void rotate(float a, float x, float y, float z) { glRotatef(a, x, y, z); }
    void translate(float x, float y, float z) { glTranslatef(x, y, z); }
    void scale(float x, float y, float z) { glScalef(x, y, z); }
};

using CPUxform = NPxform;
}  // namespace

// A node's colour in this pass: its own, or its id's in the pick pass.
static NPubyteRGBA colorOf(const NPnode* node, const NPdata* data) {
    return data->pick_pass ? npPickColor(node->id) : node->color;
}

// Marker colours apply outside the pick pass only: there a marker keeps the id
// colour of its node, so a click on it picks the node.
static void markerColor(const NPdata* data, float r, float g, float b, float a) {
    if (!data->pick_pass) glColor4f(r, g, b, a);
}

// GL refuses widths of 0 or less (and NaN); such a glyph is drawn at width 1.
static void lineWidth(float width) {
    glLineWidth(width > 0.0f ? width : 1.0f);
}

template <class X>
static void orient(X& x, const NPnode* node) {
    x.rotate(node->rotate.y, 0.0f, 0.0f, -1.0f);
    x.rotate(node->rotate.x, -1.0f, 0.0f, 0.0f);
    x.rotate(node->rotate.z, 0.0f, 0.0f, -1.0f);
}
static void orient(const NPnode* node) {
    GLxform gl;
    orient(gl, node);
}

template <class X>
static void scaleBy(X& x, const NPnode* node, float f) {
    x.scale(node->scale.x * f, node->scale.y * f, node->scale.z * f);
}
static void scaleBy(const NPnode* node, float f) {
    GLxform gl;
    scaleBy(gl, node, f);
}

static void callWirePin() {
    int base = npGlyphListBase();
    if (base == 0) return;
    glPushMatrix();
    glCallList(static_cast<GLuint>(base + kNPgeoPinWire));
    glPopMatrix();
}

static void drawRing(const NPnode* node, float scale) {
    glPushMatrix();
    glScalef(scale, scale, scale);
    glPushMatrix();
    npDrawTorus(kNPgeoTorusWire, node->ratio);
    glPopMatrix();
    glPopMatrix();
}

//------------------------------------------------------------------------------
// Child placement by the parent's topology
//------------------------------------------------------------------------------

template <class X>
static void placeOnCube(X& x, const NPnode* n) {
    int32_t f = n->facet;
    if (f == 0) f = (n->id % 6) + 1;
    switch (f) {
    case 1: x.rotate(90.0f, 0, 1, 0); x.rotate(90.0f, 0, 0, 1); break;
    case 2: x.rotate(90.0f, 0, 1, 0); x.rotate(180.0f, 1, 0, 0); x.rotate(90.0f, 0, 0, 1); break;
    case 3: x.rotate(90.0f, 0, 1, 0); x.rotate(-90.0f, 1, 0, 0); x.rotate(90.0f, 0, 0, 1); break;
    case 4: x.rotate(90.0f, 0, 1, 0); x.rotate(90.0f, 1, 0, 0); x.rotate(90.0f, 0, 0, 1); break;
    case 6: x.rotate(180.0f, 0, 1, 0); break;
    default: break;  // 5 is the +z face; unknown faces stay unrotated there too
    }
    // Face of the 1.4142 cube; t x, y of -180..180 span it, the child is half size.
    x.translate(0.0f, 0.0f, 0.7072f);
    x.scale(0.003928889f, 0.003928889f, 0.003928889f);
    x.translate(n->translate.x, n->translate.y, n->translate.z);
    orient(x, n);
    x.scale(127.26244f, 127.26244f, 127.26244f);
    scaleBy(x, n, 1.0f);
}

template <class X>
static void placeOnSphere(X& x, const NPnode* n) {
    const NPfloatXYZ& t = n->translate;
    x.rotate(t.x + 180.0f, 0.0f, 0.0f, 1.0f);
    x.rotate(t.y - 90.0f, -1.0f, 0.0f, 0.0f);
    x.translate(0.0f, 0.0f, t.z / 229.18312f + 1.0f);
    orient(x, n);
    scaleBy(x, n, 0.25f);
}

template <class X>
static void placeOnPin(X& x, const NPnode* n) {
    const NPfloatXYZ& t = n->translate;
    float u = t.x / 37.22f;
    x.translate(0.0f, 0.0f, n->branch_level == 1 ? u : u + kPinHeight);
    scaleBy(x, n, n->topo == kNPtopoPin ? 0.5f : 1.0f);
    x.translate(t.z * 0.008333333f, 0.0f, 0.0f);
    orient(x, n);
}

template <class X>
static void placeOnRing(X& x, const NPnode* n, const NPnode* p) {
    const NPfloatXYZ& t = n->translate;
    x.scale(1.5f, 1.5f, 1.5f);
    x.rotate(t.x + 90.0f, 0.0f, 0.0f, 1.0f);
    x.translate(1.0f, 0.0f, 0.0f);  // onto the centre line of the ring
    if (n->topo == kNPtopoDefault || n->topo == kNPtopoTorus) {
        x.rotate(90.0f, 1.0f, 0.0f, 0.0f);
        x.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
        x.rotate(t.y, 0.0f, 0.0f, 1.0f);
        x.translate(0.0f, n->scale.x * 0.1591f * t.z / kNPradToDeg, 0.0f);
    } else {
        x.rotate(90.0f, 0.0f, 1.0f, 0.0f);
        x.rotate(t.y, 0.0f, -1.0f, 0.0f);
        x.rotate(90.0f, 0.0f, 0.0f, 1.0f);
        float z = t.z / kNPradToDeg;
        if (n->topo == kNPtopoPin) {
            x.translate(0.0f, 0.0f, z + p->ratio);
            x.scale(0.5f, 0.5f, 0.5f);
        } else {
            x.translate(0.0f, 0.0f, z);
        }
    }
    orient(x, n);
    scaleBy(x, n, 0.33333334f);
}

template <class X>
static void placeChild(X& x, const NPnode* n, const NPnode* p) {
    const NPfloatXYZ& t = n->translate;
    switch (p->topo) {
    case kNPtopoCube: placeOnCube(x, n); return;
    case kNPtopoSphere: placeOnSphere(x, n); return;
    case kNPtopoPin: placeOnPin(x, n); return;
    default: break;
    }
    if (n->branch_level > 1 || p->topo == kNPtopoTorus) {
        placeOnRing(x, n, p);
    } else if (n->branch_level == 1 && p->topo == kNPtopoDefault) {
        x.translate(0.0f, 0.0f, t.x / 37.22f);  // stacked along the pin
        if (n->topo == kNPtopoPin) x.scale(0.5f, 0.5f, 0.5f);
        orient(x, n);
        scaleBy(x, n, 1.0f);
    } else {
        x.translate(t.x * n->scale.x, t.y * n->scale.y, t.z);
        orient(x, n);
        scaleBy(x, n, 1.0f);
    }
}

//------------------------------------------------------------------------------
// Bounds of a pin tree
//------------------------------------------------------------------------------

namespace {
struct Sphere {
    NPfloatXYZ c;
    float r;  // below 0: empty
};

// The smallest sphere around both; a NaN anywhere makes the result NaN, which the
// culling reads as "visible".
void sphereGrow(Sphere* s, NPfloatXYZ c, float r) {
    if (s->r < 0.0f) {
        *s = {c, r};
        return;
    }
    float dx = c.x - s->c.x, dy = c.y - s->c.y, dz = c.z - s->c.z;
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    if (d + r <= s->r) return;
    if (d + s->r <= r) {
        *s = {c, r};
        return;
    }
    float nr = (d + r + s->r) * 0.5f;
    float k = d > 0.0f ? (nr - s->r) / d : 0.0f;
    s->c = {s->c.x + dx * k, s->c.y + dy * k, s->c.z + dz * k};
    s->r = nr;
}

// One child's part: its glyph (lifted onto the pin where it is drawn so) and its
// selection rings.
void childSphere(Sphere* s, const CPUxform& x, const NPnode* n) {
    float zc = 0.0f, r = 0.0f;
    npGlyphSphere(n->geometry, n->ratio, &zc, &r);
    float lift = (n->branch_level > 1 && n->topo == kNPtopoPin && n->geometry != kNPgeoPin) ? kPinHeight : 0.0f;
    float k = x.stretch();
    sphereGrow(s, x.at(lift + zc), r * k * 1.02f);
    float ratio = std::fabs(n->ratio) > 0.0f ? std::fabs(n->ratio) : 0.1f;
    sphereGrow(s, x.at(0.0f), 1.5f * 1.04f * (1.0f + ratio) * k * 1.02f);
}

struct BoundFrame {
    const NPnode* node;
    CPUxform x;
    int32_t depth;
};

// A hash of everything that places the glyphs below a root, so a bound is made
// again only when something in the tree moved, turned, grew or changed shape.
uint64_t mix(uint64_t h, uint64_t word) {
    h ^= word;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}
uint64_t bits(float a, float b) {
    uint32_t x, y;
    memcpy(&x, &a, sizeof x);
    memcpy(&y, &b, sizeof y);
    return (static_cast<uint64_t>(y) << 32) | x;
}
uint64_t pair(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32) | static_cast<uint32_t>(a);
}

uint64_t treeSignature(const NPnode* root, std::vector<const NPnode*>* stack) {
    uint64_t h = 1469598103934665603ull;
    stack->clear();
    stack->push_back(root);
    size_t visited = 0;
    while (!stack->empty() && visited++ <= (size_t)kNPnodeMax) {
        const NPnode* n = stack->back();
        stack->pop_back();
        h = mix(h, reinterpret_cast<uintptr_t>(n));
        if (n != root) {  // the root's own placement is applied after the bound
            h = mix(h, bits(n->translate.x, n->translate.y));
            h = mix(h, bits(n->translate.z, n->rotate.x));
            h = mix(h, bits(n->rotate.y, n->rotate.z));
            h = mix(h, bits(n->scale.x, n->scale.y));
        }
        h = mix(h, bits(n != root ? n->scale.z : 0.0f, n->ratio));
        h = mix(h, pair(n->geometry, n->topo));
        h = mix(h, pair(n->facet, n->branch_level));
        h = mix(h, static_cast<uint32_t>(n->child_count));
        for (int32_t i = 0; i < n->child_count; i++)
            if (n->children[i]) stack->push_back(n->children[i]);
    }
    return h;
}

// The bound in the root's own frame (after its translate, orientation and scale).
Sphere localBound(const NPnode* root, std::vector<BoundFrame>* stack) {
    Sphere s = {{0.0f, 0.0f, 0.0f}, -1.0f};
    // The root glyph stands on top of its 5-unit pin, its markers reach 5.1 below it.
    float zc = 0.0f, r = 0.0f;
    npGlyphSphere(root->geometry, root->ratio, &zc, &r);
    sphereGrow(&s, {0.0f, 0.0f, 2.5f}, 8.7f);
    sphereGrow(&s, {0.0f, 0.0f, (root->geometry == kNPgeoPin ? 0.0f : kPinHeight) + zc}, r * 1.02f);
    stack->clear();
    BoundFrame top;
    top.node = root;
    top.x.identity();
    top.x.translate(0.0f, 0.0f, kPinHeight);
    top.depth = 0;
    stack->push_back(top);
    while (!stack->empty()) {
        BoundFrame f = stack->back();
        stack->pop_back();
        if (f.depth >= kNPdrawDepthMax) continue;  // drawing stops there too
        for (int32_t i = 0; i < f.node->child_count; i++) {
            const NPnode* child = f.node->children[i];
            if (!child) continue;
            BoundFrame c;
            c.node = child;
            c.x = f.x;
            c.depth = f.depth + 1;
            placeChild(c.x, child, f.node);
            childSphere(&s, c.x, child);
            stack->push_back(c);
        }
    }
    return s;
}

struct CachedBound {
    uint64_t signature;
    Sphere local;
    bool made;
};
}  // namespace

// The bounds by root id, in the context's render state: node ids are a context
// record's own.
struct NPpinBoundCache {
    CachedBound bound[kNPnodeMax];
};

void npPinBoundCacheFree(NPpinBoundCache* cache) { free(cache); }

// The cache, made once on the calling thread (the main one).
static NPpinBoundCache* boundsOf(NPdata* data) {
    NPrenderState* r = npRenderOf(data);
    if (!r->bounds) r->bounds = static_cast<NPpinBoundCache*>(calloc(1, sizeof *r->bounds));
    return r->bounds;
}

static bool pinBound(NPpinBoundCache* cache_of, const NPnode* root, NPfloatXYZ* center, float* radius) {
    // Each thread its own walks: npPinBounds asks for many roots at once. They
    // hold only what one walk needs, kept to spare an allocation per root.
    thread_local std::vector<const NPnode*> sig_stack;
    thread_local std::vector<BoundFrame> walk_stack;
    if (!root || root->id <= 0 || root->id >= kNPnodeMax) return false;
    if (!cache_of) return false;
    CachedBound& cache = cache_of->bound[root->id];
    uint64_t sig = treeSignature(root, &sig_stack);
    if (!cache.made || cache.signature != sig) {
        cache.local = localBound(root, &walk_stack);
        cache.signature = sig;
        cache.made = true;
    }
    CPUxform x;
    x.identity();
    x.translate(root->translate.x, root->translate.y, root->translate.z);
    orient(x, root);
    scaleBy(x, root, 1.0f);
    const Sphere& l = cache.local;
    *center = {x.m[0] * l.c.x + x.m[4] * l.c.y + x.m[8] * l.c.z + x.m[12],
               x.m[1] * l.c.x + x.m[5] * l.c.y + x.m[9] * l.c.z + x.m[13],
               x.m[2] * l.c.x + x.m[6] * l.c.y + x.m[10] * l.c.z + x.m[14]};
    *radius = l.r * x.stretch();
    return true;
}

bool npPinBound(NPdata* data, const NPnode* root, NPfloatXYZ* center, float* radius) {
    return pinBound(boundsOf(data), root, center, radius);
}

//------------------------------------------------------------------------------
// Grids
//------------------------------------------------------------------------------

NPgridAxis npGridAxisPlan(int32_t segments, int32_t max_lines) {
    NPgridAxis plan = {0, 1, false};
    if (segments < 0) return plan;
    if (max_lines < 1) max_lines = 1;
    if (segments <= max_lines) {
        plan.count = segments + 1;
        return plan;
    }
    // Thin out by a whole number of segments so the lines stay on the spacing.
    plan.stride = static_cast<int32_t>((static_cast<int64_t>(segments) + max_lines - 1) / max_lines);
    int32_t steps = segments / plan.stride;
    plan.count = steps + 1;
    if (static_cast<int64_t>(steps) * plan.stride != segments) {
        plan.edge = true;
        plan.count++;
    }
    return plan;
}

// The grid record's spacing, or the default spacing when the node carries no
// grid record (a failed allocation, or a non-grid node listed under a grid).
static NPfloatXYZ gridSpacing(const NPnode* g) {
    const NPgrid* rec = static_cast<const NPgrid*>(g->data);
    if (rec && g->type == kNPnodeGrid && rec->type == kNPnodeGrid) return rec->segments;
    return NPfloatXYZ{kGridDefaultSpacing, kGridDefaultSpacing, kGridDefaultSpacing};
}

static void gridTexturePlane(const NPnode* g, float w, float h) {
    // A child grid lying on the ground would fight it for depth: pulled a little
    // towards the eye it wins there, and only there.
    const bool lifted = g->branch_level > 0;
    if (lifted) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -2.0f);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g->texture_id));
    if (g->branch_level > 0) glColor4ub(255, 255, 255, g->color.a);
    else glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f); glVertex3f(0.0f, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f); glVertex3f(w, 0.0f, 0.0f);
    glTexCoord2f(1.0f, 1.0f); glVertex3f(w, h, 0.0f);
    glTexCoord2f(0.0f, 1.0f); glVertex3f(0.0f, h, 0.0f);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    if (lifted) glDisable(GL_POLYGON_OFFSET_FILL);
}

// One axis of lines at height z: `across` lines at x = 0, step, ... (plus the far
// edge when thinned), each running the other axis' full length.
static void gridAxisLines(const NPgridAxis& plan, float step, float extent, float length,
                          float z, bool along_y) {
    float pos = 0.0f;
    for (int32_t j = 0; j < plan.count; j++) {
        float at = (plan.edge && j == plan.count - 1) ? extent : pos;
        if (along_y) {
            glVertex3f(at, 0.0f, z);
            glVertex3f(at, length, z);
        } else {
            glVertex3f(0.0f, at, z);
            glVertex3f(length, at, z);
        }
        pos += step;
    }
}

static void gridLines(const NPnode* g, const NPfloatXYZ& sp, float w, float h, bool selected) {
    const NPgridAxis xs = npGridAxisPlan(g->segments.x, kNPgridLineMax);
    const NPgridAxis ys = npGridAxisPlan(g->segments.y, kNPgridLineMax);
    const NPgridAxis zs = npGridAxisPlan(g->segments.z, kNPgridLayerMax);
    const float step_x = sp.x * static_cast<float>(xs.stride);
    const float step_y = sp.y * static_cast<float>(ys.stride);
    const float step_z = sp.z * static_cast<float>(zs.stride);
    const float depth = static_cast<float>(g->segments.z) * sp.z;

    glColor4ub(g->color.r, g->color.g, g->color.b, g->color.a);
    glDisable(GL_DEPTH_TEST);
    lineWidth(g->line_width);
    glBegin(GL_LINES);
    float z = 0.0f;
    for (int32_t k = 0; k < zs.count; k++) {
        float at = (zs.edge && k == zs.count - 1) ? depth : z;
        gridAxisLines(xs, step_x, w, h, at, true);
        gridAxisLines(ys, step_y, h, w, at, false);
        if (selected) {
            glColor4ub(255, 255, 0, 192);
            glVertex3f(0.0f, 0.0f, at); glVertex3f(w, 0.0f, at);
            glVertex3f(w, 0.0f, at);    glVertex3f(w, h, at);
            glVertex3f(w, h, at);       glVertex3f(0.0f, h, at);
            glVertex3f(0.0f, h, at);    glVertex3f(0.0f, 0.0f, at);
            glVertex3f(w * 0.5f, 0.0f, at); glVertex3f(w * 0.5f, h, at);
            glVertex3f(0.0f, h * 0.5f, at); glVertex3f(w, h * 0.5f, at);
            glColor4ub(g->color.r, g->color.g, g->color.b, g->color.a);
        }
        z += step_z;
    }
    glEnd();
    glLineWidth(1.0f);
    glEnable(GL_DEPTH_TEST);
}

// The texture state a grid's plane is drawn in.
static void gridTextureState() {
    static const GLfloat kPlaneS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    static const GLfloat kPlaneT[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

// The grid's own frame with its corner at the origin.
static void gridFrame(const NPnode* grid, float w, float h) {
    glTranslatef(grid->translate.x, grid->translate.y, grid->translate.z);
    orient(grid);
    scaleBy(grid, 1.0f);
    glTranslatef(-w / 2.0f, -h / 2.0f, 0.0f);
}

void npDrawGridGround(NPnode* grid, NPdata* data) {
    if (data->pick_pass || grid->texture_id == 0) return;
    const bool child_grid = grid->branch_level > 0;
    if (child_grid) glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glPushMatrix();
    gridTextureState();
    const NPfloatXYZ sp = gridSpacing(grid);
    const float w = static_cast<float>(grid->segments.x) * sp.x;
    const float h = static_cast<float>(grid->segments.y) * sp.y;
    gridFrame(grid, w, h);
    gridTexturePlane(grid, w, h);
    glPopMatrix();
    if (child_grid) glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
}

void npDrawGrid(NPnode* grid, NPdata* data, bool with_plane) {
    if (data->pick_pass) return;  // a click on a grid picks nothing
    treeBegin(data);

    const bool child_grid = grid->branch_level > 0;
    const bool is_root = data->root_nodes && grid == data->root_nodes[2];

    if (child_grid) glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);

    MatrixSave save;
    matrixPush(data, &save);
    gridTextureState();

    const NPfloatXYZ sp = gridSpacing(grid);
    const float w = static_cast<float>(grid->segments.x) * sp.x;
    const float h = static_cast<float>(grid->segments.y) * sp.y;
    gridFrame(grid, w, h);

    if (grid->texture_id != 0 && with_plane) gridTexturePlane(grid, w, h);
    if (!grid->hide) gridLines(grid, sp, w, h, grid == data->selected_node);

    if (child_grid) glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glTranslatef(w / 2.0f, h / 2.0f, 0.0f);

    // The grid root's children stand in world coordinates, other children on
    // their parent grid's centre and orientation.
    if (is_root) matrixPop(data, &save);
    if (npRenderOf(data)->draw_depth < kNPdrawDepthMax) {
        npRenderOf(data)->draw_depth++;
        for (int32_t i = 0; i < grid->child_count; i++)
            if (grid->children[i]) npDrawGrid(grid->children[i], data);
        npRenderOf(data)->draw_depth--;
    }
    if (!is_root) matrixPop(data, &save);
}

//------------------------------------------------------------------------------
// Type-3 squares
//------------------------------------------------------------------------------

void npDrawType3(NPnode* node, NPdata* data) {
    glPushMatrix();
    glTranslatef(node->translate.x, node->translate.y, node->translate.z);
    // NOTE: the opposite rotation sense to every other glyph.
    glRotatef(node->rotate.y, 0.0f, 0.0f, 1.0f);
    glRotatef(node->rotate.x, 1.0f, 0.0f, 0.0f);
    glRotatef(node->rotate.z, 0.0f, 0.0f, 1.0f);
    scaleBy(node, 1.0f);
    NPubyteRGBA c = data->pick_pass ? npPickColorType3() : node->color;
    glColor4ub(c.r, c.g, c.b, c.a);
    glBegin(GL_QUADS);
    glVertex3f(-100.0f, -100.0f, 0.0f);
    glVertex3f(-100.0f, 100.0f, 0.0f);
    glVertex3f(100.0f, 100.0f, 0.0f);
    glVertex3f(100.0f, -100.0f, 0.0f);
    glEnd();
    glPopMatrix();
}

//------------------------------------------------------------------------------
// Pins: walked on the worker threads by roots, drawn on the main thread
//------------------------------------------------------------------------------

// A pin tree's drawing comes in two steps. The walk places every glyph of the
// tree, tests it against the view and picks its level (npGlyphPlan): no GL, no
// batch, nothing shared but the level bytes of the tree's own nodes, so the
// trees are walked on all cores at once. Then the main thread draws each tree's
// steps as they were found, in the pass's order, exactly as one walk and draw
// in one go would: the picture cannot tell the two apart.
namespace {
enum class StepKind : uint8_t { kGlyph, kChildMarkers, kRootMarkers };
struct Step {
    NPnode* node;
    NPxform x;          // the glyph's matrix; for markers, the node's own frame
    NPglyphPlan plan;   // glyphs only
    StepKind kind;
    bool current;       // markers: the current pin (a child), the current root (a root)
};

// Where a root's steps are, and what the walk found for it.
enum : uint8_t { kRootSkipped = 0, kRootCulled = 1, kRootWalked = 2 };
struct RootSteps {
    uint32_t part;
    uint32_t begin, end;
    uint8_t state;
};

// What one part of a walk reads and writes: the pass's view, and its own steps
// and counts.
struct Walker {
    const NPglyphView* view;
    const NPnode* selected_pin;
    std::vector<Step>* steps;
    NPdrawStats* stats;
};

void walkChild(Walker& w, NPnode* node, const NPxform& frame, int32_t depth);

void walkChildren(Walker& w, NPnode* node, const NPxform& frame, int32_t depth) {
    if (depth >= kNPdrawDepthMax) return;
    for (int32_t i = 0; i < node->child_count; i++)
        if (node->children[i]) walkChild(w, node->children[i], frame, depth + 1);
}

void walkGlyph(Walker& w, NPnode* node, const NPxform& x) {
    const NPglyphPlan plan = npGlyphPlan(*w.view, node, x, w.stats);
    if (plan.level >= 0) w.steps->push_back(Step{node, x, plan, StepKind::kGlyph, false});
}

void walkChild(Walker& w, NPnode* node, const NPxform& frame, int32_t depth) {
    NPnode* parent = node->parent;
    if (!parent) return;
    NPxform x = frame;
    placeChild(x, node, parent);
    if (!node->hide) {
        if (node->branch_level > 1 && node->topo == kNPtopoPin && node->geometry != kNPgeoPin) {
            NPxform up = x;
            up.translate(0.0f, 0.0f, kPinHeight);
            walkGlyph(w, node, up);
        } else {
            walkGlyph(w, node, x);
        }
    }
    const bool current = node == w.selected_pin;
    if (node->selected || current) w.steps->push_back(Step{node, x, {}, StepKind::kChildMarkers, current});
    walkChildren(w, node, x, depth);
}

void walkRoot(Walker& w, NPnode* node, bool current_root, const NPxform& view) {
    NPxform x = view;
    x.translate(node->translate.x, node->translate.y, node->translate.z);
    orient(x, node);
    scaleBy(x, node, 1.0f);
    if (node->geometry == kNPgeoPin) {
        walkGlyph(w, node, x);  // tip on the root's position
        x.translate(0.0f, 0.0f, kPinHeight);
    } else {
        x.translate(0.0f, 0.0f, kPinHeight);
        walkGlyph(w, node, x);
    }
    if (current_root || node->selected) w.steps->push_back(Step{node, x, {}, StepKind::kRootMarkers, current_root});
    walkChildren(w, node, x, 0);
}

// False only when the sphere lies wholly outside one plane; NaN never culls.
bool sphereInPlanes(const float (*planes)[4], NPfloatXYZ c, float r) {
    for (int k = 0; k < 6; k++) {
        const float* pl = planes[k];
        if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -r) return false;
    }
    return true;
}

// Markers are drawn from GL's lists at the glyph's matrix; in the pick pass they
// keep the node's id colour.
void markersBegin(const NPxform& x, NPubyteRGBA c) {
    glLoadMatrixf(x.m);
    glColor4ub(c.r, c.g, c.b, c.a);
}

void drawStep(const Step& s, NPdata* data) {
    NPnode* node = s.node;
    if (s.kind == StepKind::kGlyph) {
        npDrawGlyphPlanned(node, data, s.x, npGlyphPlanColor(data, s.plan), s.plan.line_width, s.plan);
        return;
    }
    const NPubyteRGBA c = colorOf(node, data);
    switch (s.kind) {
    case StepKind::kGlyph: return;
    case StepKind::kChildMarkers:
        markersBegin(s.x, c);
        if (node->selected) {
            markerColor(data, 0.8f, 0.8f, 0.0f, 1.0f);
            drawRing(node, 1.03f);
        }
        if (s.current) {
            if (node->freeze) markerColor(data, 0.0f, 1.0f, 1.0f, 0.6f);
            else markerColor(data, 1.0f, 0.0f, 0.0f, 1.0f);
            drawRing(node, 1.04f);
        }
        return;
    case StepKind::kRootMarkers:
        markersBegin(s.x, c);
        glTranslatef(0.0f, 0.0f, -5.1f);
        if (s.current) {
            glScalef(1.15f, 1.15f, 1.15f);
            if (node->selected) markerColor(data, 1.0f, 1.0f, 0.0f, 0.8f);
            else markerColor(data, 1.0f, 0.0f, 0.0f, 1.0f);
            callWirePin();
            glTranslatef(0.0f, 0.0f, kPinHeight);
            glScalef(1.0f, 1.0f, 0.6666667f);
            callWirePin();
        } else {
            markerColor(data, 1.0f, 1.0f, 0.0f, 0.8f);
            glScalef(1.05f, 1.05f, 1.05f);
            callWirePin();
        }
        return;
    }
}

void drawSteps(const Step* from, const Step* to, NPdata* data, const NPxform& view) {
    for (const Step* s = from; s != to; s++) drawStep(*s, data);
    // This tree's far glyphs go down before the next root's: roots stay drawn
    // far to near, as blending needs.
    npBatchFlush(data, data->pick_pass != 0);
    glLoadMatrixf(view.m);
}
}  // namespace

// The walk of the pass drawing now, kept in the context's render state: its
// arrays keep their size from pass to pass.
struct NPpinWalk {
    NPxform view;                            // the modelview the pass's roots stand in
    std::vector<std::vector<Step>> parts;    // each part's steps, its roots' in order
    std::vector<size_t> peaks;               // the most each part held since the last trim
    std::vector<NPdrawStats> stats;          // each part's counts
    std::vector<RootSteps> roots;            // by the root's place in the walk
    int32_t passes = 0;
};

void npPinWalkFree(NPpinWalk* walk) { delete walk; }

namespace {
struct WalkJob {
    NPpinWalk* walk;
    NPnode* const* roots;
    int32_t count, parts;
    const NPnode* current;
    const float (*planes)[4];
    NPpinBoundCache* cache;
    const NPglyphView* view;
    const NPnode* selected_pin;
};

void walkPart(void* arg, int32_t part) {
    const WalkJob* job = static_cast<const WalkJob*>(arg);
    NPpinWalk* walk = job->walk;
    std::vector<Step>& steps = walk->parts[static_cast<size_t>(part)];
    NPdrawStats& stats = walk->stats[static_cast<size_t>(part)];
    steps.clear();
    stats = NPdrawStats{};
    Walker w = {job->view, job->selected_pin, &steps, &stats};
    const int32_t from = static_cast<int32_t>(static_cast<int64_t>(job->count) * part / job->parts);
    const int32_t to = static_cast<int32_t>(static_cast<int64_t>(job->count) * (part + 1) / job->parts);
    for (int32_t i = from; i < to; i++) {
        RootSteps& r = walk->roots[static_cast<size_t>(i)];
        r = RootSteps{static_cast<uint32_t>(part), static_cast<uint32_t>(steps.size()),
                      static_cast<uint32_t>(steps.size()), kRootSkipped};
        NPnode* root = job->roots[i];
        if (!root || root->hide || root->type != kNPnodePin) continue;
        NPfloatXYZ centre;
        float radius = 0.0f;
        if (job->planes && pinBound(job->cache, root, &centre, &radius) && !sphereInPlanes(job->planes, centre, radius)) {
            r.state = kRootCulled;
            continue;
        }
        walkRoot(w, root, root == job->current, walk->view);
        r.end = static_cast<uint32_t>(steps.size());
        r.state = kRootWalked;
    }
}
}  // namespace

void npPinWalk(NPdata* data, NPnode* const* roots, int32_t count, const NPnode* current_root,
               const float (*planes)[4]) {
    NPrenderState* rs = npRenderOf(data);
    if (!rs->walk) rs->walk = new NPpinWalk;
    NPpinWalk* walk = rs->walk;
    glGetFloatv(GL_MODELVIEW_MATRIX, walk->view.m);
    if (count < 0) count = 0;
    walk->roots.resize(static_cast<size_t>(count));
    // Parts of a few roots each, several per thread: a thread slowed by the
    // machine's other work takes fewer of them, and none waits long on it. A
    // small scene is walked on this thread alone (waking the pool costs more).
    const int32_t width = npThreadParallelWidth();
    int32_t parts = count < 32 ? 1 : std::min(count / 8, width * 8);
    if (parts < 1) parts = 1;
    if (walk->parts.size() < static_cast<size_t>(parts)) {
        walk->parts.resize(static_cast<size_t>(parts));
        walk->peaks.resize(static_cast<size_t>(parts), 0);
        walk->stats.resize(static_cast<size_t>(parts));
    }
    WalkJob job = {walk, roots, count, parts, current_root, planes, planes ? boundsOf(data) : nullptr,
                   &rs->view, data->selected_pin};
    if (count > 0) npThreadParallel(parts, walkPart, &job);
    for (int32_t p = 0; p < parts; p++) {
        const NPdrawStats& s = walk->stats[static_cast<size_t>(p)];
        for (int k = 0; k < kNPglyphLevels; k++) rs->stats.glyphs[k] += s.glyphs[k];
        rs->stats.glyphs_culled += s.glyphs_culled;
    }
    // Every so many passes each part's steps give back what the passes since
    // have not needed (a scene that needs far less keeps no larger one's memory).
    for (size_t p = 0; p < walk->parts.size(); p++)
        walk->peaks[p] = std::max(walk->peaks[p], p < static_cast<size_t>(parts) ? walk->parts[p].size() : 0);
    if (++walk->passes >= kNpTrimPasses) {
        walk->passes = 0;
        for (size_t p = 0; p < walk->parts.size(); p++) {
            if (p >= static_cast<size_t>(parts)) walk->parts[p].clear();
            npArrayTrim(&walk->parts[p], walk->peaks[p]);
            walk->peaks[p] = 0;
        }
    }
}

int npPinWalkState(NPdata* data, int32_t index) {
    const NPpinWalk* walk = npRenderOf(data)->walk;
    if (!walk || index < 0 || static_cast<size_t>(index) >= walk->roots.size()) return kNPpinWalkSkipped;
    switch (walk->roots[static_cast<size_t>(index)].state) {
    case kRootCulled: return kNPpinWalkCulled;
    case kRootWalked: return kNPpinWalkWalked;
    default: return kNPpinWalkSkipped;
    }
}

void npDrawPinWalked(NPdata* data, int32_t index) {
    const NPpinWalk* walk = npRenderOf(data)->walk;
    if (!walk || index < 0 || static_cast<size_t>(index) >= walk->roots.size()) return;
    const RootSteps& r = walk->roots[static_cast<size_t>(index)];
    if (r.state != kRootWalked) return;
    const Step* steps = walk->parts[r.part].data();
    drawSteps(steps + r.begin, steps + r.end, data, walk->view);
}

void npDrawPin(NPnode* node, bool current_root, NPdata* data) {
    // One tree, walked and drawn on this thread.
    NPrenderState* rs = npRenderOf(data);
    NPxform view;
    glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
    std::vector<Step> steps;
    Walker w = {&rs->view, data->selected_pin, &steps, &rs->stats};
    walkRoot(w, node, current_root, view);
    drawSteps(steps.data(), steps.data() + steps.size(), data, view);
}
