// Glyph primitives: the geometry display lists built from freeglut's shapes, the
// pin, the ratio-following torus and per-glyph texturing.
// Dependencies: freeglut shapes, OpenGL 1.x display lists and texture generation.
#include "render/glyph.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdlib>

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------

// First name of the newest block of 20 lists; list base + k holds geometry code k.
static int geometry_lists = 0;
// The same shapes at lower tessellation: index 1 about half, 2 about a third of
// the segments. Shapes without a tessellation (the polyhedra) share level 0.
static int lod_lists[kNPglyphLevels] = {0, 0, 0, 0};

// What the level of a glyph is chosen from, set per pass by npGlyphLodBegin.
static float s_focal_px = 0.0f;  // pixels per unit at unit distance (0: always full detail)
static bool s_ortho = false;
static bool s_lod_on = false;
// The level each node was last drawn at (NPdata::draw_levels), so a glyph near a
// threshold keeps its level until its size leaves the threshold's band (no
// popping every frame). The pass's table, or NULL when none could be had.
static uint8_t* s_level = nullptr;

// Projected radius in pixels below which a glyph drops to the next level, and the
// band around each threshold a glyph must cross to change level.
// On llvmpipe the vertex work of round shapes is most of a frame: the full lists
// are kept for glyphs that cover a good part of the view.
static constexpr float kLevelPx[kNPglyphLevels - 1] = {40.0f, 14.0f, 4.0f};
static constexpr float kHysteresis = 0.15f;

// Point-level glyphs of the pass: eye-space position and current colour each.
struct PointGlyph {
    GLfloat eye[3];
    GLfloat color[4];
    int32_t size;  // point size in pixels: 2, 4, 6 or 8 (about the glyph's width)
};
static PointGlyph* s_points = nullptr;
static int32_t s_point_count = 0;
static int32_t s_point_room = 0;
static NPdrawStats s_stats;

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
    geometry_lists = npBuildGeometryLists();
    lod_lists[0] = geometry_lists;
    for (int level = 1; level < kNPglyphLevels - 1; level++) {
        lod_lists[level] = geometry_lists ? buildLevelLists(level) : 0;
        if (lod_lists[level] == 0) lod_lists[level] = geometry_lists;
    }
}

int npBuildGeometryLists() { return buildLevelLists(0); }

int npGlyphListBase() { return geometry_lists; }

// A context's lists come back after a full-screen change: the full-detail
// base and the coarser levels' bases (a level without lists of its own uses the
// full-detail ones).
void npGlyphListBasesGet(int32_t bases[kNPglyphListLevels]) {
    for (int level = 0; level < kNPglyphListLevels; level++) bases[level] = lod_lists[level];
}

void npGlyphListBasesSet(const int32_t bases[kNPglyphListLevels]) {
    geometry_lists = bases[0];
    for (int level = 0; level < kNPglyphListLevels; level++)
        lod_lists[level] = bases[level] ? bases[level] : bases[0];
}

void npDrawPrimitive(int32_t geometry) { npDrawPrimitiveAt(geometry, 0); }

// Segments of the round shapes by level: sphere slices/stacks, cone slices,
// torus sides/rings, pin cone slices and sphere slices.
namespace {
struct Tessellation {
    int sphere_slices, sphere_stacks, cone, torus_sides, torus_rings, pin_cone, pin_sphere;
};
constexpr Tessellation kTess[3] = {
    {24, 12, 24, 7, 16, 10, 10},
    {12, 8, 12, 5, 10, 6, 6},
    {8, 5, 8, 4, 8, 5, 4},
};
}  // namespace

static void pinAt(bool solid, const Tessellation& t) {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    if (solid) glutSolidCone(0.5, 5.0, t.pin_cone, 1);
    else glutWireCone(0.5, 5.0, t.pin_cone, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    if (solid) glutSolidSphere(0.5, t.pin_sphere, t.pin_sphere);
    else glutWireSphere(0.5, t.pin_sphere, t.pin_sphere);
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
    case kNPgeoTetraWire: case kNPgeoTetra: *r = 1.7321f; break;
    case kNPgeoPin: case kNPgeoPinWire: *zc = 2.75f; *r = 2.85f; break;
    case kNPgeoTeapotWire: case kNPgeoTeapot: *zc = 0.0f; *r = 4.0f; break;
    default: *r = 1.0f; break;  // spheres, octahedra, icosahedra: the unit sphere
    }
}

void npGlyphLodBegin(NPdata* data) {
    GLfloat p[16];
    GLint vp[4] = {0, 0, 0, 0};
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, vp);
    s_ortho = p[15] != 0.0f && p[11] == 0.0f;
    s_focal_px = std::fabs(p[5]) * 0.5f * static_cast<float>(vp[3]);
    if (!data->draw_levels) data->draw_levels = static_cast<uint8_t*>(calloc(kNPnodeMax, 1));
    s_level = data->draw_levels;
    s_lod_on = s_level && !data->draw_full && s_focal_px > 0.0f && std::isfinite(s_focal_px);
}

NPdrawStats* npDrawStats() { return &s_stats; }

// Keeps a point-level glyph for the batch; false when no room can be had (then
// it is drawn on its own).
static bool keepPoint(const GLfloat* m, float zc, float px, float radius) {
    if (s_point_count == s_point_room) {
        int32_t room = s_point_room ? s_point_room * 2 : 4096;
        if (room > kNPnodeMax) return false;
        PointGlyph* grown = static_cast<PointGlyph*>(realloc(s_points, (size_t)room * sizeof *grown));
        if (!grown) return false;
        s_points = grown;
        s_point_room = room;
    }
    PointGlyph& p = s_points[s_point_count++];
    p.eye[0] = m[12] + m[8] * zc;
    p.eye[1] = m[13] + m[9] * zc;
    p.eye[2] = m[14] + m[10] * zc;
    // The point stands where the shape is nearest the eye, so that it is hidden
    // and shown by the depth test as the shape's front would be.
    const float d = std::sqrt(p.eye[0] * p.eye[0] + p.eye[1] * p.eye[1] + p.eye[2] * p.eye[2]);
    if (d > radius && radius > 0.0f)
        for (float& v : p.eye) v -= v * (radius / d);
    glGetFloatv(GL_CURRENT_COLOR, p.color);
    int32_t size = 2 * (static_cast<int32_t>(px + 0.5f));
    p.size = size < 2 ? 2 : size > 8 ? 8 : size;
    return true;
}

void npGlyphPointsFlush() {
    s_lod_on = false;  // the pass is over: a glyph drawn outside one is drawn whole
    if (s_point_count == 0) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (int32_t size = 2; size <= 8; size += 2) {
        glPointSize(static_cast<GLfloat>(size));
        glBegin(GL_POINTS);
        glNormal3f(0.0f, 0.0f, 1.0f);  // towards the eye
        for (int32_t i = 0; i < s_point_count; i++) {
            if (s_points[i].size != size) continue;
            glColor4fv(s_points[i].color);
            glVertex3fv(s_points[i].eye);
        }
        glEnd();
    }
    glPointSize(1.0f);
    glPopMatrix();
    s_point_count = 0;
}

// The level for a glyph of radius `r` around (0, 0, zc) of the matrix `m`.
static int glyphLevel(const NPnode* node, const GLfloat* m, float zc, float r, float* px_out,
                      float* radius_out) {
    if (!s_lod_on || node->id <= 0 || node->id >= kNPnodeMax) return 0;
    float k = 0.0f;
    for (int c = 0; c < 3; c++) {
        float l = m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2];
        if (l > k) k = l;
    }
    float radius = r * std::sqrt(k);
    *radius_out = radius;
    float depth = -(m[14] + m[10] * zc);
    float px;
    if (s_ortho) px = radius * s_focal_px;
    else if (depth > radius) px = radius * s_focal_px / depth;
    else px = 1e30f;  // around the eye: full detail
    if (!std::isfinite(px)) return 0;
    *px_out = px;

    int level = s_level[node->id];
    if (level >= kNPglyphLevels) level = 0;
    // Coarser once clearly below the threshold, finer once clearly above it.
    while (level < kNPglyphLevels - 1 && px < kLevelPx[level] * (1.0f - kHysteresis)) level++;
    while (level > 0 && px > kLevelPx[level - 1] * (1.0f + kHysteresis)) level--;
    s_level[node->id] = static_cast<uint8_t>(level);
    return level;
}

void npDrawGlyph(NPnode* node, NPdata* data) {
    float zc = 0.0f, r = 0.0f;
    npGlyphSphere(node->geometry, node->ratio, &zc, &r);
    GLfloat m[16] = {};
    if (s_lod_on) glGetFloatv(GL_MODELVIEW_MATRIX, m);
    float px = 0.0f, radius = 0.0f;
    const int level = glyphLevel(node, m, zc, r, &px, &radius);
    s_stats.glyphs[level]++;
    if (level == kNPglyphLevels - 1) {
        // A few pixels across: one point where the shape stands.
        if (keepPoint(m, zc, px, radius)) return;
        glBegin(GL_POINTS);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glVertex3f(0.0f, 0.0f, zc);
        glEnd();
        return;
    }
    glPushMatrix();
    if (node->texture_id != 0) npTextureBind(data, node->texture_id);

    if (node->geometry == kNPgeoTorus)
        npDrawTorusAt(kNPgeoTorus, node->ratio, level);
    else if (node->geometry >= 0 && node->geometry < kNPgeoCount && lod_lists[level] != 0)
        glCallList(static_cast<GLuint>(lod_lists[level] + node->geometry));

    if (node->texture_id != 0) glDisable(GL_TEXTURE_2D);
    glPopMatrix();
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
        if (lod_lists[level] != 0) glCallList(static_cast<GLuint>(lod_lists[level] + geometry));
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
