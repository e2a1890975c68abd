// SPDX-License-Identifier: MIT
// The CPU rasteriser against GL itself: the same primitives drawn from the same
// arrays by glDrawElements (as the batch draws them) and by npSoftCompose over
// the same frame come out alike; the GL state is left as found; bad input
// draws nothing and harms nothing.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "render/soft_raster.h"
#include "render/view.h"

namespace {

struct Draw {
    NPsoftPrim prim;
    int32_t texture;
    float width;
    std::vector<NPsoftVertex> v;
    std::vector<uint32_t> idx;
};
using Draws = std::vector<Draw>;

// The modelview of the view: test shapes are made in world space and handed
// over in eye space, as the batch hands its glyphs over.
struct Eye {
    float m[16];
    void at(NPsoftVertex* v, float x, float y, float z, float nx, float ny, float nz) const {
        v->p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        v->p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        v->p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        v->n[0] = m[0] * nx + m[4] * ny + m[8] * nz;  // a rotation: its own inverse transpose
        v->n[1] = m[1] * nx + m[5] * ny + m[9] * nz;
        v->n[2] = m[2] * nx + m[6] * ny + m[10] * nz;
        v->t[0] = x;
        v->t[1] = y;
    }
};

NPsoftVertex vertex(const Eye& e, float x, float y, float z, NPubyteRGBA c) {
    NPsoftVertex v = NPsoftVertex::Value();
    e.at(&v, x, y, z, 0.0f, 0.0f, 1.0f);
    v.c[0] = c.r; v.c[1] = c.g; v.c[2] = c.b; v.c[3] = c.a;
    return v;
}

// A closed sphere of shared corners, wound counter-clockwise seen from outside.
Draw sphere(const Eye& e, float cx, float cy, float cz, float r, NPubyteRGBA c, int stacks = 12, int slices = 18) {
    Draw d = {NPsoftPrim::kTriangles, 0, 0.0f, {}, {}};
    for (int i = 0; i <= stacks; i++) {
        const float th = 3.14159265f * static_cast<float>(i) / static_cast<float>(stacks);
        for (int j = 0; j <= slices; j++) {
            const float ph = 6.2831853f * static_cast<float>(j % slices) / static_cast<float>(slices);
            const float nx = std::sin(th) * std::cos(ph), ny = std::sin(th) * std::sin(ph), nz = std::cos(th);
            NPsoftVertex v = NPsoftVertex::Value();
            e.at(&v, cx + r * nx, cy + r * ny, cz + r * nz, nx, ny, nz);
            v.c[0] = c.r; v.c[1] = c.g; v.c[2] = c.b; v.c[3] = c.a;
            d.v.push_back(v);
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint32_t>(i * (slices + 1) + j); };
    for (int i = 0; i < stacks; i++)
        for (int j = 0; j < slices; j++) {
            if (i > 0) d.idx.insert(d.idx.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            if (i + 1 < stacks) d.idx.insert(d.idx.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    return d;
}

// A square in the plane z (world), facing +z, texture coordinates `scale` x, y.
Draw square(const Eye& e, float x0, float y0, float x1, float y1, float z, NPubyteRGBA c, float scale = 1.0f) {
    Draw d = {NPsoftPrim::kTriangles, 0, 0.0f, {}, {0, 1, 2, 0, 2, 3}};
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& p : xy) {
        NPsoftVertex v = vertex(e, p[0], p[1], z, c);
        v.t[0] *= scale;
        v.t[1] *= scale;
        d.v.push_back(v);
    }
    return d;
}

// Segments of a star around (0, 0, z) and points on a ring, in several colours.
Draw star(const Eye& e, NPsoftPrim prim, float width) {
    Draw d = {prim, 0, width, {}, {}};
    const int n = 13;
    for (int k = 0; k < n; k++) {
        const float a = 6.2831853f * (static_cast<float>(k) + 0.3f) / static_cast<float>(n);
        const NPubyteRGBA c = {static_cast<uint8_t>(80 + 12 * k), static_cast<uint8_t>(250 - 15 * k), 140, 200};
        if (prim == NPsoftPrim::kLines) {
            const uint32_t base = static_cast<uint32_t>(d.v.size());
            d.v.push_back(vertex(e, 1.1f * std::cos(a), 0.9f * std::sin(a), 1.0f, c));
            d.v.push_back(vertex(e, 7.3f * std::cos(a), 6.1f * std::sin(a), -2.0f, {255, 255, 255, 255}));
            d.idx.insert(d.idx.end(), {base, base + 1});
        } else {
            d.idx.push_back(static_cast<uint32_t>(d.v.size()));
            d.v.push_back(vertex(e, 6.2f * std::cos(a), 6.2f * std::sin(a), 0.5f * static_cast<float>(k % 3), c));
        }
    }
    return d;
}

// As the batch draws a bucket: eye-space arrays under an identity modelview.
void drawGL(const Draws& draws) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (const Draw& d : draws) {
        const NPsoftVertex* v = d.v.data();
        glVertexPointer(3, GL_FLOAT, sizeof *v, v->p);
        glNormalPointer(GL_FLOAT, sizeof *v, v->n);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof *v, v->c);
        if (d.texture) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(d.texture));
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof *v, v->t);
        }
        glLineWidth(d.prim == NPsoftPrim::kLines ? d.width : 1.0f);
        glPointSize(d.prim == NPsoftPrim::kPoints ? d.width : 1.0f);
        const GLenum mode = d.prim == NPsoftPrim::kTriangles ? GL_TRIANGLES
                            : d.prim == NPsoftPrim::kLines   ? GL_LINES : GL_POINTS;
        glDrawElements(mode, static_cast<GLsizei>(d.idx.size()), GL_UNSIGNED_INT, d.idx.data());
        if (d.texture) {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisable(GL_TEXTURE_2D);
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glPopMatrix();
}

// Appends the draws' arrays (the rasteriser reads them where they are) and composes.
bool drawSoft(const Draws& draws) {
    if (!npSoftBegin()) return false;
    for (const Draw& d : draws)
        npSoftAppend(d.prim, d.texture, d.width, d.v.data(), d.v.size(), d.idx.data(), d.idx.size());
    npSoftCompose();
    return !npSoftActive();
}

int channelGap(NPubyteRGBA a, NPubyteRGBA b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

int countFar(const std::vector<NPubyteRGBA>& a, const std::vector<NPubyteRGBA>& b, int by) {
    int n = 0;
    for (size_t i = 0; i < a.size(); i++) n += channelGap(a[i], b[i]) > by ? 1 : 0;
    return n;
}

// A 16 x 16 texture of 4 x 4 texel squares in two colours, brighter to the right.
GLuint checkerTexture(GLint min, GLint mag) {
    GLubyte px[16 * 16 * 4];
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            GLubyte* p = &px[(y * 16 + x) * 4];
            const bool odd = ((x / 4) + (y / 4)) % 2 != 0;
            p[0] = static_cast<GLubyte>(odd ? 255 : 40 + 10 * x);
            p[1] = static_cast<GLubyte>(odd ? 200 : 60);
            p[2] = static_cast<GLubyte>(odd ? 30 : 220);
            p[3] = 255;
        }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    if (min == GL_NEAREST || min == GL_LINEAR)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    else
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

class SoftRasterTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        npSoftSetMode(1);
        npSoftForgetTextures();
        data->background_color = {0.25f, 0.3f, 0.4f, 1.0f};
    }
    void TearDown() override {
        npSoftCancel();
        npSoftSetMode(0);
        npSoftForgetTextures();
        glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
        // The cases' own state, which later tests of this context must not see.
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        GLTest::TearDown();
    }
    // The scene pass's state (clear, lights, blending, culling, shading) under
    // a view from +z a little to the side; the modelview is the view's.
    Eye scenePass() {
        npTestView({4.0f, -3.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        data->pick_pass = 0;
        npGLFrameState(data);
        npGLShading(data);
        Eye e;
        glGetFloatv(GL_MODELVIEW_MATRIX, e.m);
        return e;
    }
};

struct Case {
    const char* name;
    int alpha_mode, shade_mode;          // the scene pass's settings
    void (*state)();                     // GL state set after the scene pass, may be null
    void (*before)(const Eye&);          // GL drawing before the batch, may be null
    void (*after)(const Eye&);           // and after it
    Draws (*make)(const Eye&, const GLuint* textures);
    int tolerance;  // colour levels a pixel may differ by
    int budget;     // pixels that may differ by more (edge pixels)
    int changed;    // pixels GL's drawing must change, so the case shows something
};

void opaque() { glDisable(GL_BLEND); }
void frontCulled() { glCullFace(GL_FRONT); }
void clockwise() { glFrontFace(GL_CW); }
// Material specular and emission, which the program leaves black, are drawn too.
void shiny() {
    const GLfloat shine[4] = {0.7f, 0.7f, 0.6f, 1.0f}, glow[4] = {0.1f, 0.0f, 0.15f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, glow);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 12.0f);
}
void rightEye() {
    glViewport(kNPtestGLSize / 2, 0, kNPtestGLSize / 2, kNPtestGLSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, 0.5, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

void glQuad(const Eye& e, float x0, float x1, float z, NPubyteRGBA c) {
    glPushMatrix();
    glLoadMatrixf(e.m);
    glColor4ub(c.r, c.g, c.b, c.a);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(x0, -9.0f, z);
    glVertex3f(x1, -9.0f, z);
    glVertex3f(x1, 9.0f, z);
    glVertex3f(x0, 9.0f, z);
    glEnd();
    glPopMatrix();
}
// GL quads across the left half at world z = 0 before the batch and across the
// right half at z = -4 after it: the batch's squares at z = 2 and -2 stand in
// front of and behind the first, and in front of the second.
void quadBefore(const Eye& e) { glQuad(e, -9.0f, 0.5f, 0.0f, {200, 60, 60, 255}); }
void quadAfter(const Eye& e) { glQuad(e, 1.5f, 9.0f, -4.0f, {60, 60, 200, 255}); }

Draws threeSpheres(const Eye& e, const GLuint*) {
    return {sphere(e, -3.0f, 1.0f, 0.0f, 4.5f, {230, 120, 40, 150}),
            sphere(e, 3.0f, -1.0f, 2.0f, 4.0f, {60, 200, 120, 120}),
            sphere(e, 1.0f, 4.0f, -3.0f, 3.0f, {90, 90, 250, 200}, 8, 10)};
}

// Colours may differ by 4 levels: GL blends in byte steps, the rasteriser in
// floats rounded once. Textures by 6 and 8: GL's own level chain and filter
// weights against ours. The budgets are a few pixels a primitive where a
// pixel centre falls within rounding of an edge or a line's row boundary.
const Case kCases[] = {
    // A closed mesh blended see-through: a doubled or missing seam would show.
    {"smooth lit spheres, SRC_ALPHA / ONE_MINUS_SRC_ALPHA", 1, 1, nullptr, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"flat lit spheres, opaque", 1, 0, opaque, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"spheres, SRC_ALPHA / DST_COLOR", 2, 1, nullptr, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"spheres, SRC_COLOR / ONE_MINUS_SRC_ALPHA", 3, 0, nullptr, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"front faces culled", 1, 1, frontCulled, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"clockwise front faces", 1, 0, clockwise, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"specular and emission", 1, 1, shiny, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"lines 1 px", 1, 1, nullptr, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kLines, 1.0f)}; }, 4, 26, 600},
    {"lines 4 px", 1, 0, nullptr, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kLines, 4.0f)}; }, 4, 52, 2500},
    {"points 1 px", 1, 1, nullptr, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kPoints, 1.0f)}; }, 4, 0, 13},
    {"points 5 px", 1, 1, nullptr, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kPoints, 5.0f)}; }, 4, 0, 300},
    // In front of the GL quad they show; behind it they are hidden, and where
    // they were drawn first the quad's depth still wins.
    {"depth against GL's drawing", 0, 1, opaque, quadBefore, quadAfter,
     [](const Eye& e, const GLuint*) {
         return Draws{square(e, -6.0f, -2.0f, 6.0f, 0.0f, 2.0f, {40, 220, 90, 255}),
                      square(e, -6.0f, 2.0f, 6.0f, 4.0f, -2.0f, {240, 240, 60, 255})};
     }, 4, 10, 3000},
    {"texture, nearest", 1, 1, opaque, nullptr, nullptr,
     [](const Eye& e, const GLuint* t) {
         Draws d = {square(e, -6.0f, -6.0f, 6.0f, 6.0f, 0.0f, {255, 255, 255, 255}, 0.21f)};
         d[0].texture = static_cast<int32_t>(t[0]);
         return d;
     }, 6, 30, 10000},
    // Some 2.5 texels a pixel: between the first and second halved levels.
    {"texture, linear mipmap linear", 1, 1, opaque, nullptr, nullptr,
     [](const Eye& e, const GLuint* t) {
         Draws d = {square(e, -6.0f, -6.0f, 6.0f, 6.0f, 0.0f, {230, 230, 230, 255}, 1.7f)};
         d[0].texture = static_cast<int32_t>(t[1]);
         return d;
     }, 8, 60, 10000},
    {"the right half of the window as a viewport", 1, 1, rightEye, nullptr, nullptr, threeSpheres, 4, 40, 3000},
};

// ## soft-1: each case drawn by the rasteriser looks as GL draws it, within a
//    few colour levels but for a few edge pixels
TEST_F(SoftRasterTest, DrawsAsGLDoes) {
    const GLuint textures[2] = {checkerTexture(GL_NEAREST, GL_NEAREST),
                                checkerTexture(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR)};
    for (const Case& c : kCases) {
        data->alpha_mode = c.alpha_mode;
        data->shade_mode = c.shade_mode;
        std::vector<NPubyteRGBA> frame[3];  // before, GL, rasteriser
        for (int k = 0; k < 3; k++) {
            glPushAttrib(GL_ALL_ATTRIB_BITS);  // each case's settings go with it
            const Eye e = scenePass();
            if (c.state) c.state();
            if (c.before) c.before(e);
            const Draws draws = c.make(e, textures);
            if (k == 1) drawGL(draws);
            if (k == 2) {
                EXPECT_TRUE(drawSoft(draws)) << c.name;
            }
            if (c.after) c.after(e);
            frame[k] = npTestReadFrame();
            glPopAttrib();
        }
        const int changed = countFar(frame[0], frame[1], 0);
        const int far = countFar(frame[1], frame[2], c.tolerance);
        EXPECT_GE(changed, c.changed) << c.name;
        EXPECT_LE(far, c.budget) << c.name << ": " << far << " of " << changed << " pixels differ";
    }
    glDeleteTextures(2, textures);
}

// Window coordinates as eye space: an orthographic view of the whole window,
// nothing but the given blending.
void pixelView(GLenum src, GLenum dst) {
    glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kNPtestGLSize, 0.0, kNPtestGLSize, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(src, dst);
}

NPsoftVertex at(float x, float y, NPubyteRGBA c) {
    NPsoftVertex v = NPsoftVertex::Value();
    v.p[0] = x;
    v.p[1] = y;
    v.n[2] = 1.0f;
    v.c[0] = c.r; v.c[1] = c.g; v.c[2] = c.b; v.c[3] = c.a;
    return v;
}

// ## soft-2: triangles sharing edges cover each pixel once, also where corners
//    and edges fall exactly on pixel centres and pixel edges (added up, every
//    pixel of a one-layer mesh has the colour once)
TEST_F(SoftRasterTest, SharedEdgesCoverEachPixelOnce) {
    pixelView(GL_ONE, GL_ONE);
    const NPubyteRGBA c = {40, 40, 40, 255};
    Draw grid = {NPsoftPrim::kTriangles, 0, 0.0f, {}, {}};
    // A 12 x 12 grid of 8-pixel cells from (20, 20) to (116, 116): the inner
    // corners on pixel centres, pixel edges and in between; each cell split
    // along alternating diagonals.
    const int n = 12;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) {
            const bool inner = i > 0 && j > 0 && i < n && j < n;
            const float off[3] = {0.0f, 0.5f, 0.25f};
            grid.v.push_back(at(20.0f + 8.0f * i + (inner ? off[(i + j) % 3] : 0.0f),
                                20.0f + 8.0f * j + (inner ? off[(i * j) % 3] : 0.0f), c));
        }
    auto id = [&](int i, int j) { return static_cast<uint32_t>(j * (n + 1) + i); };
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            if ((i + j) % 2) grid.idx.insert(grid.idx.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            else grid.idx.insert(grid.idx.end(), {id(i, j), id(i + 1, j), id(i, j + 1), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    // A fan of 16 around a pixel centre, with spokes along the rows and columns.
    Draw fan = {NPsoftPrim::kTriangles, 0, 0.0f, {at(180.5f, 180.5f, c)}, {}};
    for (int k = 0; k < 16; k++) {
        const float a = 6.2831853f * static_cast<float>(k) / 16.0f;
        fan.v.push_back(at(180.5f + std::round(40.0f * std::cos(a)), 180.5f + std::round(40.0f * std::sin(a)), c));
        fan.idx.insert(fan.idx.end(), {0u, static_cast<uint32_t>(1 + k), static_cast<uint32_t>(1 + (k + 1) % 16)});
    }
    ASSERT_TRUE(drawSoft({grid, fan}));
    int once = 0, other = 0;
    for (const NPubyteRGBA& p : npTestReadFrame()) {
        once += p.r == 40 ? 1 : 0;
        other += (p.r != 0 && p.r != 40) ? 1 : 0;
    }
    EXPECT_EQ(other, 0) << "pixels covered twice or partly";
    // The grid covers its 96 x 96 pixels; the fan a 16-gon about 40 across.
    EXPECT_GT(once, 96 * 96 + 4500);
    EXPECT_LT(once, 96 * 96 + 5100);
    int grid_px = 0;
    for (int y = 0; y < kNPtestGLSize; y++)
        for (int x = 0; x < 130; x++) grid_px += npTestReadPixel(x, y).r == 40 ? 1 : 0;
    EXPECT_EQ(grid_px, 96 * 96);
}

// Everything npSoftCompose may touch, as numbers.
std::vector<double> glStateNow() {
    std::vector<double> s;
    auto ints = [&](GLenum e, int n) {
        GLint v[16] = {};
        glGetIntegerv(e, v);
        s.insert(s.end(), v, v + n);
    };
    auto floats = [&](GLenum e, int n) {
        GLfloat v[16] = {};
        glGetFloatv(e, v);
        s.insert(s.end(), v, v + n);
    };
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DITHER, GL_FOG,
                       GL_ALPHA_TEST, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_SCISSOR_TEST})
        s.push_back(glIsEnabled(cap));
    ints(GL_VIEWPORT, 4);
    floats(GL_PROJECTION_MATRIX, 16);
    floats(GL_MODELVIEW_MATRIX, 16);
    for (GLenum e : {GL_MATRIX_MODE, GL_BLEND_SRC, GL_BLEND_DST, GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK, GL_READ_BUFFER,
                     GL_DRAW_BUFFER, GL_TEXTURE_BINDING_2D, GL_SHADE_MODEL, GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH,
                     GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES, GL_UNPACK_ALIGNMENT,
                     GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_MAP_COLOR})
        ints(e, 1);
    ints(GL_COLOR_WRITEMASK, 4);
    for (GLenum e : {GL_ZOOM_X, GL_ZOOM_Y, GL_RED_SCALE, GL_DEPTH_SCALE, GL_DEPTH_BIAS, GL_LINE_WIDTH, GL_POINT_SIZE})
        floats(e, 1);
    floats(GL_CURRENT_RASTER_POSITION, 4);
    floats(GL_CURRENT_COLOR, 4);
    return s;
}

// ## soft-3: a compose leaves the GL state as it found it, odd pixel store and
//    transfer settings included, and raises no GL error
TEST_F(SoftRasterTest, LeavesTheGLStateAsFound) {
    const Eye e = scenePass();
    const std::vector<NPubyteRGBA> base = npTestReadFrame();
    GLuint tex = npTestSolidTexture(10, 200, 30);
    // The odd settings go with the test: the window is shared.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glBindTexture(GL_TEXTURE_2D, tex);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR);
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 7);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
    glPixelZoom(2.0f, 3.0f);  // would stretch the write back
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    glRasterPos2f(0.1f, 0.2f);
    glColor4ub(1, 2, 3, 4);
    glMatrixMode(GL_PROJECTION);
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::vector<double> before = glStateNow();
    Draws d = threeSpheres(e, nullptr);
    d.push_back(star(e, NPsoftPrim::kLines, 3.0f));
    d[0].texture = static_cast<int32_t>(tex);
    ASSERT_TRUE(drawSoft(d));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(glStateNow(), before);
    glPopClientAttrib();
    glPopAttrib();
    glMatrixMode(GL_MODELVIEW);
    // It drew, unstretched: the spheres' middle changed, the corners did not.
    const std::vector<NPubyteRGBA> after = npTestReadFrame();
    EXPECT_GT(countFar(base, after, 8), 6000);
    EXPECT_EQ(channelGap(base[0], after[0]), 0);
    EXPECT_EQ(channelGap(base.back(), after.back()), 0);
    glDeleteTextures(1, &tex);
}

// ## soft-4: bad input draws nothing and reads or writes nothing out of place:
//    indices past the end, NaN and infinite positions, vertices behind the eye,
//    huge coordinates and widths, a texture name that is no texture (drawn
//    untextured); what is sound in the same pass still draws
TEST_F(SoftRasterTest, BadInputDrawsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Eye e = scenePass();
    const Draw good = square(e, -2.0f, -2.0f, 2.0f, 2.0f, 0.0f, {200, 200, 200, 255});
    ASSERT_TRUE(drawSoft({good}));
    const std::vector<NPubyteRGBA> alone = npTestReadFrame();

    e = scenePass();
    Draws bad;
    auto tri = [&](float x, float y, float z) {
        Draw d = square(e, -3.0f, -3.0f, 3.0f, 3.0f, 1.0f, {255, 0, 0, 255});
        d.v[0].p[0] = x;  // the corner both halves share
        d.v[0].p[1] = y;
        d.v[0].p[2] = z;
        return d;
    };
    for (float x : {nan, inf, -inf, 1e30f, -1e9f, 1e7f}) bad.push_back(tri(x, 0.0f, -30.0f));
    bad.push_back(tri(0.0f, nan, -30.0f));
    bad.push_back(tri(0.0f, 0.0f, inf));
    bad.push_back(tri(0.0f, 0.0f, 5.0f));   // behind the eye: w < 0
    bad.push_back(tri(0.0f, 0.0f, 0.0f));   // at it: w = 0
    Draw past = square(e, -3.0f, -3.0f, 3.0f, 3.0f, 1.0f, {255, 0, 0, 255});
    past.idx = {0, 1, 4, 0, 2, 0xffffffffu, 3, 2};  // and a primitive cut short
    bad.push_back(past);
    Draw lines = star(e, NPsoftPrim::kLines, 2.0f);
    lines.idx = {0, 400, 77777, 1};
    bad.push_back(lines);
    Draw wide = star(e, NPsoftPrim::kLines, 1e9f);  // clamped, not a billion pixels
    wide.v[0].p[2] = nan;
    wide.idx = {0, 1};
    bad.push_back(wide);
    Draw points = star(e, NPsoftPrim::kPoints, nan);
    points.idx = {13, 14, 99};
    bad.push_back(points);
    Draw textured = square(e, -2.0f, -2.0f, 2.0f, 2.0f, 0.0f, {200, 200, 200, 255});
    textured.texture = 987654;  // no such texture: as the square without one
    const GLuint tex = npTestSolidTexture(0, 255, 0);
    Draw odd_tex = square(e, -3.0f, -3.0f, 3.0f, 3.0f, 1.0f, {255, 0, 0, 255});
    odd_tex.texture = static_cast<int32_t>(tex);
    odd_tex.v[0].t[0] = nan;
    bad.push_back(odd_tex);
    odd_tex.v[0].t[0] = 0.0f;
    odd_tex.v[0].t[1] = inf;
    bad.push_back(odd_tex);
    bad.push_back(textured);
    ASSERT_TRUE(drawSoft(bad));
    const std::vector<NPubyteRGBA> with_bad = npTestReadFrame();
    EXPECT_EQ(countFar(alone, with_bad, 0), 0);
    glDeleteTextures(1, &tex);

    // A wide line of absurd width is held to a sane one.
    e = scenePass();
    Draw huge = star(e, NPsoftPrim::kLines, 1e9f);
    ASSERT_TRUE(drawSoft({huge}));
    EXPECT_LT(countFar(alone, npTestReadFrame(), 0), kNPtestGLSize * kNPtestGLSize);
}

// ## soft-5: begin refuses in mode 2, and where the state is one it does not draw
//    as GL; mode 0 follows the renderer's name; appended vectors come back
//    empty, with the capacity of an earlier pass's
TEST_F(SoftRasterTest, BeginsOnlyWhereItDrawsAsGL) {
    struct Refusal {
        const char* what;
        void (*set)();
    };
    static const Refusal kRefused[] = {
        {"fog", [] { glEnable(GL_FOG); }},
        {"alpha test", [] { glEnable(GL_ALPHA_TEST); }},
        {"stencil test", [] { glEnable(GL_STENCIL_TEST); }},
        {"depth func GREATER", [] { glDepthFunc(GL_GREATER); }},
        {"blend factor SRC_ALPHA_SATURATE", [] { glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE); }},
        {"polygon offset", [] { glEnable(GL_POLYGON_OFFSET_FILL); }},
        {"polygons as lines", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"a spotlight", [] { glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 30.0f); }},
        {"two-sided lighting", [] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE); }},
    };
    for (const Refusal& r : kRefused) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        scenePass();
        r.set();
        EXPECT_FALSE(npSoftBegin()) << r.what;
        EXPECT_FALSE(npSoftActive()) << r.what;
        glPopAttrib();
    }
    scenePass();
    npSoftSetMode(2);
    EXPECT_EQ(npSoftMode(), 2);
    EXPECT_FALSE(npSoftBegin());
    npSoftSetMode(0);
    std::string renderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    for (char& ch : renderer) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool software = renderer.find("llvmpipe") != std::string::npos ||
                          renderer.find("softpipe") != std::string::npos ||
                          renderer.find("swrast") != std::string::npos ||
                          renderer.find("software") != std::string::npos;
    EXPECT_EQ(npSoftBegin(), software);
    npSoftCancel();

    npSoftSetMode(1);
    const Eye e = scenePass();
    const std::vector<NPubyteRGBA> cleared = npTestReadFrame();
    ASSERT_TRUE(npSoftBegin());
    Draw d = sphere(e, 0.0f, 0.0f, 0.0f, 5.0f, {255, 255, 255, 255});
    const size_t nv = d.v.size();
    npSoftAppend(d.prim, 0, 0.0f, d.v.data(), nv, d.idx.data(), d.idx.size());
    EXPECT_EQ(npSoftVertices(), nv);
    npSoftCancel();  // dropped: nothing drawn
    EXPECT_FALSE(npSoftActive());
    EXPECT_EQ(countFar(cleared, npTestReadFrame(), 0), 0);
    ASSERT_TRUE(npSoftBegin());
    EXPECT_EQ(npSoftVertices(), 0u);
    // Indices counted from a base, as a part of a larger array is handed on;
    // one below the base names no vertex and skips its triangle.
    Draw again = sphere(e, 0.0f, 0.0f, 0.0f, 5.0f, {255, 255, 255, 255});
    std::vector<uint32_t> idx = again.idx;
    for (uint32_t& i : idx) i += 1000;
    idx.insert(idx.end(), {0, 999, 1000});
    npSoftAppend(NPsoftPrim::kTriangles, 0, 0.0f, again.v.data(), again.v.size(), idx.data(), idx.size(), 1000);
    npSoftCompose();
    EXPECT_GT(countFar(cleared, npTestReadFrame(), 8), 3000);
    const NPsoftStats stats = npSoftLastStats();
    EXPECT_EQ(stats.vertices, static_cast<int64_t>(nv));
    EXPECT_GT(stats.primitives, 50);
    EXPECT_GT(stats.fragments, 3000);
}

}  // namespace
