// SPDX-License-Identifier: MIT
// Glyph primitives: the geometry display lists built from freeglut's shapes, the
// pin, the ratio-following torus and per-glyph texturing.
// Dependencies: freeglut shapes, OpenGL 1.x display lists and texture generation.
#include "render/glyph.h"

#include <GL/freeglut.h>

#include "render/glyph_batch.h"
#include "render/pick.h"
#include "render/render_state.h"
#include "render/soft_raster.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------

// The glyph lists of each GL context, by the GLUT window whose context holds
// them: base[level] + k holds geometry code k, level 0 at full detail, 1 about
// half, 2 about a third of the segments (shapes without a tessellation, the
// polyhedra, are level 0's). GL contexts, and so their lists, belong to the
// process rather than to a context record: this table is process-wide, and
// only the main thread, which holds the GL context, reads or writes it.
namespace {
struct ContextLists {
    int32_t window;  // 0: free
    int32_t base[kNPglyphListLevels];
};
ContextLists s_context_lists[kNPglContextMax];
const ContextLists kNoLists = {0, {0, 0, 0}};

// The entry of the current GL context (NULL when it has none and `make` is false).
ContextLists* listsEntry(bool make) {
    const int32_t window = glutGetWindow();
    for (ContextLists& c : s_context_lists)
        if (c.window == window && c.window != 0) return &c;
    if (!make || window == 0) return nullptr;
    // A free entry, else one whose lists went with their context.
    ContextLists* pick = &s_context_lists[0];
    for (ContextLists& c : s_context_lists) {
        if (c.window == 0 || c.base[0] == 0 || !glIsList(static_cast<GLuint>(c.base[0]))) {
            pick = &c;
            break;
        }
    }
    *pick = ContextLists{window, {0, 0, 0}};
    return pick;
}

const int32_t* currentLists() {
    const ContextLists* c = listsEntry(false);
    return (c ? c : &kNoLists)->base;
}
}  // namespace

// Projected radius in pixels below which a glyph drops to the next level, and the
// band around each threshold a glyph must cross to change level.
// On llvmpipe the vertex work of round shapes is most of a frame: the full lists
// are kept for glyphs that cover a good part of the view.
static constexpr float kLevelPx[kNPglyphLevels - 1] = {40.0f, 14.0f, 4.0f};
// A pin's parts are small beside its bound (head and cone 0.5 wide, 5 long, in a
// sphere of 2.85), and a ring's tube is thin (0.15 around 1.5): they are drawn as
// sketches (a triangle and a point; ten segments) up to a larger size, and
// coarse up to the same size as the other shapes.
static constexpr float kPinLevelPx[kNPglyphLevels - 1] = {40.0f, 20.0f, 3.0f};
static constexpr float kRingLevelPx[kNPglyphLevels - 1] = {40.0f, 28.0f, 3.0f};
static constexpr float kHysteresis = 0.15f;
// A node's level byte: the level in its low bits, a teapot's segments across a
// patch (teapotSides) in its high ones.
static constexpr uint8_t kLevelBits = 0x0f;
static constexpr int kSidesShift = 4;
// Pixels a teapot's shape may stray from the true surface inside a cell of
// its mesh: the coarse spheres stray about as far at the sizes they are drawn
// at. The lists themselves keep within it up to some 190 pixels.
static constexpr float kTeapotStrayPx = 2.0f;
// In a pass the CPU rasteriser draws, a glyph at full detail up to this radius
// in pixels goes to it as well, from the full shape read back from its list:
// beyond it lies the near field, which GL draws from the lists as ever.
static constexpr float kNearPx = 160.0f;


static constexpr float kNPtorusDefaultRatio = 0.1f;
static constexpr float kNPtorusRingRadius = 1.5f;

//------------------------------------------------------------------------------
// Display lists
//------------------------------------------------------------------------------

static int buildLevelLists(int level) {
    GLuint first = glGenLists(kNPgeoCount);
    if (first == 0) return 0;
    for (int32_t k = 0; k < kNPgeoCount; k++) {
        glNewList(first + k, GL_COMPILE);
        npDrawPrimitiveAt(k, level);
        glEndList();
    }
    return static_cast<int>(first);
}

void npInitGlyphLists() {
    ContextLists* c = listsEntry(true);
    int32_t bases[kNPglyphListLevels];
    bases[0] = npBuildGeometryLists();
    for (int level = 1; level < kNPglyphListLevels; level++) {
        bases[level] = bases[0] ? buildLevelLists(level) : 0;
        if (bases[level] == 0) bases[level] = bases[0];
    }
    if (c) memcpy(c->base, bases, sizeof bases);
    npSoftForgetTextures();
    // The coarse shapes the batches draw are read from these very lists' drawing.
    if (bases[0] != 0) npGlyphMeshesCapture();
}

int npBuildGeometryLists() { return buildLevelLists(0); }

int npGlyphListBase() { return currentLists()[0]; }

// A context's lists come back after a full-screen change: the full-detail
// base and the coarser levels' bases (a level without lists of its own uses the
// full-detail ones).
void npGlyphListBasesGet(int32_t bases[kNPglyphListLevels]) {
    memcpy(bases, currentLists(), sizeof(int32_t) * kNPglyphListLevels);
}

void npGlyphListBasesSet(const int32_t bases[kNPglyphListLevels]) {
    npSoftForgetTextures();  // another context: its texture names are its own
    ContextLists* c = listsEntry(true);
    if (!c) return;
    for (int level = 0; level < kNPglyphListLevels; level++) c->base[level] = bases[level] ? bases[level] : bases[0];
}

void npDrawPrimitive(int32_t geometry) { npDrawPrimitiveAt(geometry, 0); }

// Segments of the round shapes by level: sphere slices/stacks, cone slices,
// torus sides/rings, pin cone slices and sphere slices.
namespace {
struct Tessellation {
    int sphere_slices, sphere_stacks, cone, torus_sides, torus_rings, pin_cone, pin_sphere, pin_stacks;
};
constexpr Tessellation kTess[3] = {
    {24, 12, 24, 7, 16, 10, 10, 10},
    {12, 8, 12, 3, 16, 5, 5, 3},  // a coarse ring keeps 16 sides: 12 show at 60 pixels across
    {8, 5, 8, 3, 6, 4, 4, 2},
};
}  // namespace

static void pinAt(bool solid, const Tessellation& t) {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    if (solid) glutSolidCone(0.5, 5.0, t.pin_cone, 1);
    else glutWireCone(0.5, 5.0, t.pin_cone, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    if (solid) glutSolidSphere(0.5, t.pin_sphere, t.pin_stacks);
    else glutWireSphere(0.5, t.pin_sphere, t.pin_stacks);
}

void npDrawPrimitiveAt(int32_t geometry, int level) {
    if (level > 0 && level < 3) {
        const Tessellation& t = kTess[level];
        switch (geometry) {
        case kNPgeoSphereWire: glutWireSphere(1.0, t.sphere_slices, t.sphere_stacks); return;
        case kNPgeoSphere:     glutSolidSphere(1.0, t.sphere_slices, t.sphere_stacks); return;
        case kNPgeoConeWire:   glutWireCone(1.0, 2.0, t.cone, 1); return;
        case kNPgeoCone:       glutSolidCone(1.0, 2.0, t.cone, 1); return;
        case kNPgeoTorusWire:  glutWireTorus(0.15, 1.5, t.torus_sides, t.torus_rings); return;
        case kNPgeoTorus:      glutSolidTorus(0.15, 1.5, t.torus_sides, t.torus_rings); return;
        case kNPgeoPin:        pinAt(true, t); return;
        case kNPgeoPinWire:    pinAt(false, t); return;
        default: break;  // no tessellation to lower: the full shape
        }
    }
    switch (geometry) {
    case kNPgeoCubeWire:   glutWireCube(1.4142); break;
    case kNPgeoCube:       glutSolidCube(1.4142); break;
    case kNPgeoSphereWire: glutWireSphere(1.0, 24, 12); break;
    case kNPgeoSphere:     glutSolidSphere(1.0, 24, 12); break;
    case kNPgeoConeWire:   glutWireCone(1.0, 2.0, 24, 1); break;
    case kNPgeoCone:       glutSolidCone(1.0, 2.0, 24, 1); break;
    case kNPgeoTorusWire:  glutWireTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoTorus:      glutSolidTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoDodecaWire:
        glScalef(0.6f, 0.6f, 0.6f);
        glutWireDodecahedron();
        glScalef(1.666667f, 1.666667f, 1.666667f);
        break;
    case kNPgeoDodeca:
        glScalef(0.6f, 0.6f, 0.6f);
        glutSolidDodecahedron();
        glScalef(1.666667f, 1.666667f, 1.666667f);
        break;
    case kNPgeoOctaWire:   glutWireOctahedron(); break;
    case kNPgeoOcta:       glutSolidOctahedron(); break;
    case kNPgeoTetraWire:  glutWireTetrahedron(); break;
    case kNPgeoTetra:      glutSolidTetrahedron(); break;
    case kNPgeoIcosaWire:  glutWireIcosahedron(); break;
    case kNPgeoIcosa:      glutSolidIcosahedron(); break;
    case kNPgeoPin:        npPinSolid(); break;
    case kNPgeoPinWire:    npPinWire(); break;
    case kNPgeoTeapotWire: glutWireTeapot(2.0); break;
    case kNPgeoTeapot:
        // The teapot's patches wind clockwise; every pass culls back faces.
        glFrontFace(GL_CW);
        glutSolidTeapot(2.0);
        glFrontFace(GL_CCW);
        break;
    default: break;
    }
}

// NOTE: both pins end with the matrix still 5 units up; callers push and pop.
void npPinSolid() {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glutSolidCone(0.5, 5.0, 10, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    glutSolidSphere(0.5, 10, 10);
}

void npPinWire() {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glutWireCone(0.5, 5.0, 10, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    glutWireSphere(0.5, 10, 10);
}

//------------------------------------------------------------------------------
// Glyphs
//------------------------------------------------------------------------------

void npGlyphSphere(int32_t geometry, float ratio, float* zc, float* r) {
    *zc = 0.0f;
    switch (geometry) {
    case kNPgeoCubeWire: case kNPgeoCube: *r = 1.2248f; break;
    case kNPgeoConeWire: case kNPgeoCone: *zc = 1.0f; *r = 1.4143f; break;
    case kNPgeoTorusWire: case kNPgeoTorus: {
        // The tube is ratio x the ring radius; ratio 0 draws as 0.1.
        float t = std::fabs(ratio) > 0.0f ? std::fabs(ratio) : kNPtorusDefaultRatio;
        *r = kNPtorusRingRadius * (1.0f + t) + 0.01f;
        break;
    }
    case kNPgeoDodecaWire: case kNPgeoDodeca: *r = 1.04f; break;
    case kNPgeoTetraWire: case kNPgeoTetra: *r = 1.0f; break;  // its corners lie on the unit sphere
    case kNPgeoPin: case kNPgeoPinWire: *zc = 2.75f; *r = 2.85f; break;
    case kNPgeoTeapotWire: case kNPgeoTeapot: *zc = 0.0f; *r = 3.6f; break;  // spout tip about 3.3 out
    default: *r = 1.0f; break;  // spheres, octahedra, icosahedra: the unit sphere
    }
}

void npGlyphLodBegin(NPdata* data) {
    NPrenderState* r = npRenderOf(data);
    NPglyphView& v = r->view;
    GLfloat p[16];
    GLint vp[4] = {0, 0, 0, 0};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, vp);
    v.ortho = p[15] != 0.0f && p[11] == 0.0f;
    v.focal_px = std::fabs(p[5]) * 0.5f * static_cast<float>(vp[3]);
    v.level = r->levels;
    v.lod_on = v.level && !data->render.draw_full && v.focal_px > 0.0f && std::isfinite(v.focal_px);
    v.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    npBatchBegin(data, data->pick_pass != 0);
}

NPdrawStats* npDrawStats(NPdata* data) { return &npRenderOf(data)->stats; }

// The eye-space point where a glyph a few pixels across is drawn: where the shape
// is nearest the eye, so that it is hidden and shown by the depth test as the
// shape's front would be.
static void pointAt(const GLfloat* m, float zc, float radius, float eye[3]) {
    eye[0] = m[12] + m[8] * zc;
    eye[1] = m[13] + m[9] * zc;
    eye[2] = m[14] + m[10] * zc;
    const float d = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    if (d > radius && radius > 0.0f)
        for (int k = 0; k < 3; k++) eye[k] -= eye[k] * (radius / d);
}

// About the glyph's width in pixels, in steps of 2 up to 8.
static int32_t pointSize(float px) {
    int32_t size = 2 * (static_cast<int32_t>(px + 0.5f));
    return size < 2 ? 2 : size > 8 ? 8 : size;
}

void npGlyphCullBegin(NPdata* data, const float planes[6][4]) {
    NPglyphView& v = npRenderOf(data)->view;
    v.cull_on = planes != nullptr;
    if (planes) memcpy(v.planes, planes, sizeof v.planes);
}

// False when the glyph's sphere lies wholly outside one plane; NaN never culls.
static bool glyphInView(const NPglyphView& v, const NPxform& x, float zc, float r, float stretch) {
    const NPfloatXYZ c = x.at(zc);
    const float radius = r * stretch * 1.02f;
    for (const auto& pl : v.planes)
        if (pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] < -radius) return false;
    return true;
}

void npGlyphPointsFlush(NPdata* data, bool pick) {
    NPglyphView& v = npRenderOf(data)->view;
    v.lod_on = false;  // the pass is over: a glyph drawn outside one is drawn whole
    v.cull_on = false;
    npBatchFlush(data, pick);
}

// The level for a glyph of radius `r` around (0, 0, zc) of the matrix `m`.
// `stretch` is the matrix's largest stretch of a unit (NaN: drawn at full detail).
static int glyphLevel(const NPglyphView& v, const NPnode* node, const GLfloat* m, float zc, float r, float stretch,
                      float* px_out, float* radius_out) {
    if (!v.lod_on || node->id <= 0 || node->id >= kNPnodeMax) return 0;
    float radius = r * stretch;
    *radius_out = radius;
    float depth = -(m[14] + m[10] * zc);
    float px;
    if (v.ortho) px = radius * v.focal_px;
    else if (depth > radius) px = radius * v.focal_px / depth;
    else px = 1e30f;  // around the eye: full detail
    if (!std::isfinite(px)) return 0;
    *px_out = px;

    uint8_t& held = v.level[node->id];
    int level = held & kLevelBits;
    if (level >= kNPglyphLevels) level = 0;
    // Coarser once clearly below the threshold, finer once clearly above it.
    const int32_t g = node->geometry;
    const bool pin = g == kNPgeoPin || g == kNPgeoPinWire, ring = g == kNPgeoTorus || g == kNPgeoTorusWire;
    const float* at = pin ? kPinLevelPx : ring ? kRingLevelPx : kLevelPx;
    while (level < kNPglyphLevels - 1 && px < at[level] * (1.0f - kHysteresis)) level++;
    while (level > 0 && px > at[level - 1] * (1.0f + kHysteresis)) level--;
    held = static_cast<uint8_t>((held & ~kLevelBits) | level);
    return level;
}

// A teapot's segments across each of its patches, from its radius `px` in
// pixels (`r` in its units): the fewest whose shape keeps within
// kTeapotStrayPx of the true surface, and no more than its lists have. The
// count is kept in the high bits of the node's level and changes only once the
// size has left its band by the hysteresis, as the levels do. 0: no such shapes.
static int teapotSides(const NPglyphView& v, const NPnode* node, bool solid, float px, float r) {
    const int full = npGlyphTeapotSides(solid);
    if (full == 0 || !v.level || !(r > 0.0f) || node->id <= 0 || node->id >= kNPnodeMax) return 0;
    uint8_t& byte = v.level[node->id];
    const float unit_px = px / r;
    auto fits = [&](int sides, float slack) { return npGlyphTeapotError(sides) * unit_px <= kTeapotStrayPx * slack; };
    const int held = byte >> kSidesShift;
    if (held >= 1 && held <= full && (held == full || fits(held, 1.0f + kHysteresis)) &&
        (held == 1 || !fits(held - 1, 1.0f - kHysteresis)))
        return held;
    int sides = 1;
    while (sides < full && !fits(sides, 1.0f)) sides++;
    byte = static_cast<uint8_t>((byte & kLevelBits) | (sides << kSidesShift));
    return sides;
}

// Segments enough for a ring's outline to stay within half a pixel of the
// circle: the fewest n from 5 with R (1 - cos(pi / n)) <= 0.5 for a ring R
// pixels round (24 at most, and for a size that is no number), from its
// radius `px` in pixels (`r` in its units).
static int ringSides(float px, float r) {
    // The largest ring each count of sides keeps within half a pixel (made on
    // first use, only read after); the reaches grow with the sides.
    static const struct Reach {
        float px[25];
        Reach() {
            for (int n = 3; n <= 24; n++) px[n] = 0.5f / (1.0f - std::cos(3.14159265f / static_cast<float>(n)));
        }
    } kReach;
    const float ring_px = px / r * 1.5f;
    if (!(ring_px <= kReach.px[23])) return 24;
    // A search by halves without branches (ring sizes come in no order a
    // branch could learn): the answer stays in [b, b + len].
    const float* b = kReach.px + 5;
    for (size_t len = 19; len > 1;) {
        const size_t half = len / 2;
        b += b[half] < ring_px ? half : 0;
        len -= half;
    }
    return static_cast<int>(b - kReach.px) + (*b < ring_px ? 1 : 0);
}

static void drawListAt(NPnode* node, NPdata* data, int level);
static void drawAt(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width, int level);
static void drawGlyph(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width,
                      const NPglyphPlan& plan);

void npDrawGlyph(NPnode* node, NPdata* data) {
    NPrenderState* rs = npRenderOf(data);
    const NPglyphView& v = rs->view;
    float zc = 0.0f, r = 0.0f;
    npGlyphSphere(node->geometry, node->ratio, &zc, &r);
    GLfloat m[16] = {};
    if (v.lod_on) glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float px = 0.0f, radius = 0.0f;
    NPxform x;
    memcpy(x.m, m, sizeof x.m);
    const int level = glyphLevel(v, node, m, zc, r, x.stretch(), &px, &radius);
    rs->stats.glyphs[level]++;
    if (level == kNPglyphLevels - 1) {
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        float eye[3];
        pointAt(m, zc, radius, eye);
        npBatchPoint(data, eye,
                     NPubyteRGBA{static_cast<uint8_t>(c[0] * 255.0f + 0.5f), static_cast<uint8_t>(c[1] * 255.0f + 0.5f),
                                 static_cast<uint8_t>(c[2] * 255.0f + 0.5f), static_cast<uint8_t>(c[3] * 255.0f + 0.5f)},
                     pointSize(px));
        return;
    }
    drawListAt(node, data, level);
}

// The glyph from its display list (or GLUT's torus) at the current matrix.
static void drawListAt(NPnode* node, NPdata* data, int level) {
    glPushMatrix();
    if (node->texture_id != 0) npTextureBind(data, node->texture_id);

    const int32_t* lists = currentLists();
    if (node->geometry == kNPgeoTorus)
        npDrawTorusAt(kNPgeoTorus, node->ratio, level);
    else if (node->geometry >= 0 && node->geometry < kNPgeoCount && level < kNPglyphListLevels && lists[level] != 0)
        glCallList(static_cast<GLuint>(lists[level] + node->geometry));

    if (node->texture_id != 0) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    glPopMatrix();
}

NPglyphPlan npGlyphPlan(const NPglyphView& v, const NPnode* node, const NPxform& x, NPdrawStats* stats) {
    NPglyphPlan plan = {};
    plan.id = node->id;
    plan.geometry = node->geometry;
    plan.texture = node->texture_id;
    plan.ratio = node->ratio;
    plan.line_width = node->line_width;
    plan.color = node->color;
    npGlyphSphere(node->geometry, node->ratio, &plan.zc, &plan.r);
    const float stretch = x.stretch();  // one measure for the view test and the level
    if (v.cull_on && !glyphInView(v, x, plan.zc, plan.r, stretch)) {
        stats->glyphs_culled++;
        plan.level = -1;
        return plan;
    }
    plan.level = static_cast<int8_t>(glyphLevel(v, node, x.m, plan.zc, plan.r, stretch, &plan.px, &plan.radius));
    stats->glyphs[plan.level]++;
    // What the sketches and points need is worked out here, with the walk.
    if (plan.level == kNPglyphLevels - 1) {
        pointAt(x.m, plan.zc, plan.radius, plan.eye);
        plan.point_size = static_cast<int8_t>(pointSize(plan.px));
        return plan;
    }
    if (plan.level == kNPglyphLevels - 2 && (node->geometry == kNPgeoTorus || node->geometry == kNPgeoTorusWire))
        plan.ring_sides = static_cast<int8_t>(ringSides(plan.px, plan.r));
    const bool teapot = node->geometry == kNPgeoTeapot || node->geometry == kNPgeoTeapotWire;
    // Only a teapot drawn from the batch needs its segments (and keeps them in its level byte).
    const bool batched = teapot && plan.level < kNPglyphLevels - 1 && plan.px > 0.0f &&
                         (plan.level > 0 || (plan.px < kNearPx && npSoftActive()));
    // A wire teapot at full detail has every segment of its list, as GL alone
    // draws it: with fewer it shows far fewer lines, and they are what it looks
    // like (a solid one keeps within two pixels of its surface with fewer).
    if (batched && plan.level == 0 && node->geometry == kNPgeoTeapotWire)
        plan.teapot_sides = static_cast<int8_t>(npGlyphTeapotSides(false));
    else if (batched)
        plan.teapot_sides = static_cast<int8_t>(teapotSides(v, node, node->geometry == kNPgeoTeapot, plan.px, plan.r));
    return plan;
}

void npDrawGlyphPlanned(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width,
                        const NPglyphPlan& plan) {
    if (plan.level < 0) return;  // outside the view
    // How see-through glyphs blend depends on their order. Each is drawn in
    // its turn, by GL or the rasteriser alike: what the batch holds before it
    // is drawn first, and it is drawn before what follows (else the batch
    // would put it among its kind of shape, or a list call before the batch).
    const bool blends = c.a < 255 && npRenderOf(data)->view.blend && plan.level < kNPglyphLevels - 1;
    if (blends) npBatchFlush(data, data->pick_pass != 0);
    drawGlyph(node, data, x, c, width, plan);
    if (blends) npBatchFlush(data, data->pick_pass != 0);
}

NPubyteRGBA npGlyphPlanColor(const NPdata* data, const NPglyphPlan& plan) {
    return data->pick_pass ? npPickColor(plan.id) : plan.color;
}

void npDrawGlyphAt(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width) {
    NPrenderState* r = npRenderOf(data);
    npDrawGlyphPlanned(node, data, x, c, width, npGlyphPlan(r->view, node, x, &r->stats));
}

static void drawGlyph(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width,
                      const NPglyphPlan& plan) {
    const int level = plan.level;
    const float px = plan.px, r = plan.r;
    const bool textured = plan.texture != 0 && !data->pick_pass;
    const int32_t texture = textured ? plan.texture : 0;
    if (level == kNPglyphLevels - 1) {
        npBatchPoint(data, plan.eye, c, plan.point_size);
        return;
    }
    const bool teapot = plan.geometry == kNPgeoTeapot || plan.geometry == kNPgeoTeapotWire;
    const bool solid_teapot = plan.geometry == kNPgeoTeapot;
    auto batchTeapot = [&]() {
        return plan.teapot_sides > 0 && npBatchTeapot(data, solid_teapot, plan.teapot_sides, x, c, texture, width);
    };
    if (level == 0 && px < kNearPx && px > 0.0f && npSoftActive() &&
        ((teapot && batchTeapot()) || npBatchShape(data, plan.geometry, 0, plan.ratio, x, c, texture, width))) {
        npRenderOf(data)->stats.glyphs_soft++;
        return;
    }
    if (level > 0) {
        if (teapot && batchTeapot()) return;
        const bool pin = plan.geometry == kNPgeoPin || plan.geometry == kNPgeoPinWire;
        if (pin && level == kNPglyphLevels - 2 && !textured) {
            // The head's radius is 0.5 of the pin's bounding radius r; the point is its width.
            npBatchPinSketch(data, plan.geometry == kNPgeoPin, x, c, px * (0.5f / r) * 2.0f, width);
            return;
        }
        const bool ring = plan.geometry == kNPgeoTorus || plan.geometry == kNPgeoTorusWire;
        if (ring && level == kNPglyphLevels - 2 && !textured) {
            const float tube = (plan.ratio == 0.0f ? 0.1f : std::fabs(plan.ratio)) * 1.5f;
            npBatchRingSketch(data, x, c, px / r * tube, width, plan.ring_sides);
            return;
        }
        if (npBatchShape(data, plan.geometry, level, plan.ratio, x, c, texture, width)) return;
    }
    // A see-through glyph GL draws must come after what the rasteriser was
    // given before it, which it may lie in front of: it waits for the end of
    // the pass. Until the rasteriser has something, GL's order stands as ever.
    if (c.a < 255 && npSoftActive() && npBatchPending(data) && glIsEnabled(GL_BLEND)) {
        npRenderOf(data)->deferred.push_back(NPglyphDeferred{node, x, c, width, level});
        return;
    }
    drawAt(node, data, x, c, width, level);
}

static void drawAt(NPnode* node, NPdata* data, const NPxform& x, NPubyteRGBA c, float width, int level) {
    glLoadMatrixf(x.m);
    glColor4ub(c.r, c.g, c.b, c.a);
    glLineWidth(width > 0.0f ? width : 1.0f);
    drawListAt(node, data, level);
    glLineWidth(1.0f);
}

void npGlyphDeferredDraw(NPdata* data) {
    // Drawn in the order they came; a node cannot change while a pass draws.
    std::vector<NPglyphDeferred>& deferred = npRenderOf(data)->deferred;
    for (const NPglyphDeferred& d : deferred) drawAt(d.node, data, d.x, d.c, d.width, d.level);
    deferred.clear();
}

void npTextureBind(NPdata* data, int32_t texture) {
    if (data->pick_pass) return;  // the id colour must come through untouched

    static const GLfloat kPlaneS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    static const GLfloat kPlaneT[4] = {0.0f, 1.0f, 0.0f, 0.0f};

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
}

void npDrawTorus(int32_t geometry, float ratio) { npDrawTorusAt(geometry, ratio, 0); }

void npDrawTorusAt(int32_t geometry, float ratio, int level) {
    float r = ratio;
    if (r == 0.0f) r = kNPtorusDefaultRatio;
    if (level < 0 || level > 2) level = 0;

    if (r == kNPtorusDefaultRatio) {
        const int32_t* lists = currentLists();
        if (lists[level] != 0) glCallList(static_cast<GLuint>(lists[level] + geometry));
        return;
    }
    const double tube = static_cast<double>(r * kNPtorusRingRadius);
    static const int kSides[3] = {8, 5, 4};
    static const int kRings[3][2] = {{16, 12}, {10, 8}, {8, 6}};
    if (geometry == kNPgeoTorusWire)
        glutWireTorus(tube, kNPtorusRingRadius, kSides[level], kRings[level][0]);
    else
        glutSolidTorus(tube, kNPtorusRingRadius, kSides[level], kRings[level][1]);
}
