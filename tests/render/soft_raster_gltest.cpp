// The CPU rasteriser against GL itself: the same primitives drawn from the same
// arrays by glDrawElements (as the batch draws them) and by npSoftCompose over
// the same frame come out alike; the GL state is left as found; bad input
// draws nothing and harms nothing.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <limits>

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
    NPsoftVertex v = {};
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
            NPsoftVertex v = {};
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

// Appends copies (the rasteriser takes the vectors' contents) and composes.
bool drawSoft(const Draws& draws) {
    if (!npSoftBegin()) return false;
    for (const Draw& d : draws) {
        std::vector<NPsoftVertex> v = d.v;
        std::vector<uint32_t> idx = d.idx;
        npSoftAppend(d.prim, d.texture, d.width, &v, &idx);
        if (!v.empty() || !idx.empty()) return false;
    }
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
    Draws (*make)(const Eye&, const GLuint* textures);
    int tolerance;  // colour levels a pixel may differ by
    int budget;     // pixels that may differ by more (edge pixels)
    int changed;    // pixels GL's drawing must change, so the case shows something
};

void opaque() { glDisable(GL_BLEND); }
void frontCulled() { glCullFace(GL_FRONT); }
void clockwise() { glFrontFace(GL_CW); }
void rightEye() {
    glViewport(kNPtestGLSize / 2, 0, kNPtestGLSize / 2, kNPtestGLSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, 0.5, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

// A GL quad across the left half at world z = 0, the batch's shapes in front
// of and behind it.
void quadAtZero(const Eye& e) {
    glPushMatrix();
    glLoadMatrixf(e.m);
    glColor4ub(200, 60, 60, 255);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-9.0f, -9.0f, 0.0f);
    glVertex3f(0.5f, -9.0f, 0.0f);
    glVertex3f(0.5f, 9.0f, 0.0f);
    glVertex3f(-9.0f, 9.0f, 0.0f);
    glEnd();
    glPopMatrix();
}

Draws threeSpheres(const Eye& e, const GLuint*) {
    return {sphere(e, -3.0f, 1.0f, 0.0f, 4.5f, {230, 120, 40, 150}),
            sphere(e, 3.0f, -1.0f, 2.0f, 4.0f, {60, 200, 120, 120}),
            sphere(e, 1.0f, 4.0f, -3.0f, 3.0f, {90, 90, 250, 200}, 8, 10)};
}

const Case kCases[] = {
    // A closed mesh blended see-through: a doubled or missing seam would show.
    {"smooth lit spheres, SRC_ALPHA / ONE_MINUS_SRC_ALPHA", 1, 1, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"flat lit spheres, opaque", 1, 0, opaque, nullptr, threeSpheres, 4, 40, 6000},
    {"spheres, SRC_ALPHA / DST_COLOR", 2, 1, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"spheres, SRC_COLOR / ONE_MINUS_SRC_ALPHA", 3, 0, nullptr, nullptr, threeSpheres, 4, 40, 6000},
    {"front faces culled", 1, 1, frontCulled, nullptr, threeSpheres, 4, 40, 6000},
    {"clockwise front faces", 1, 0, clockwise, nullptr, threeSpheres, 4, 40, 6000},
    {"lines 1 px", 1, 1, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kLines, 1.0f)}; }, 4, 26, 600},
    {"lines 4 px", 1, 0, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kLines, 4.0f)}; }, 4, 52, 2500},
    {"points 1 px", 1, 1, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kPoints, 1.0f)}; }, 4, 0, 13},
    {"points 5 px", 1, 1, nullptr, nullptr,
     [](const Eye& e, const GLuint*) { return Draws{star(e, NPsoftPrim::kPoints, 5.0f)}; }, 4, 0, 300},
    // In front of the GL quad they show; behind it they are hidden, and where
    // they were drawn first the quad's depth still wins.
    {"depth against GL's drawing", 0, 1, opaque, quadAtZero,
     [](const Eye& e, const GLuint*) {
         return Draws{square(e, -6.0f, -2.0f, 6.0f, 0.0f, 2.0f, {40, 220, 90, 255}),
                      square(e, -6.0f, 2.0f, 6.0f, 4.0f, -2.0f, {240, 240, 60, 255})};
     }, 4, 10, 3000},
    {"texture, nearest", 1, 1, opaque, nullptr,
     [](const Eye& e, const GLuint* t) {
         Draws d = {square(e, -6.0f, -6.0f, 6.0f, 6.0f, 0.0f, {255, 255, 255, 255}, 0.21f)};
         d[0].texture = static_cast<int32_t>(t[0]);
         return d;
     }, 6, 30, 10000},
    // Some 2.5 texels a pixel: between the first and second halved levels.
    {"texture, linear mipmap linear", 1, 1, opaque, nullptr,
     [](const Eye& e, const GLuint* t) {
         Draws d = {square(e, -6.0f, -6.0f, 6.0f, 6.0f, 0.0f, {230, 230, 230, 255}, 1.7f)};
         d[0].texture = static_cast<int32_t>(t[1]);
         return d;
     }, 8, 60, 10000},
    {"the right half of the window as a viewport", 1, 1, rightEye, nullptr, threeSpheres, 4, 40, 3000},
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
            const Eye e = scenePass();
            if (c.state) c.state();
            if (c.before) c.before(e);
            const Draws draws = c.make(e, textures);
            if (k == 1) drawGL(draws);
            if (k == 2) {
                ASSERT_TRUE(drawSoft(draws)) << c.name;
            }
            frame[k] = npTestReadFrame();
        }
        const int changed = countFar(frame[0], frame[1], 0);
        const int far = countFar(frame[1], frame[2], c.tolerance);
        EXPECT_GE(changed, c.changed) << c.name;
        EXPECT_LE(far, c.budget) << c.name << ": " << far << " of " << changed << " pixels differ";
        if (getenv("SOFT_DEBUG")) for (size_t i = 0; i < frame[1].size(); i++) if (channelGap(frame[1][i], frame[2][i]) > c.tolerance) printf("  %zu,%zu gl %d %d %d soft %d %d %d\n", i % 256, i / 256, frame[1][i].r, frame[1][i].g, frame[1][i].b, frame[2][i].r, frame[2][i].g, frame[2][i].b);
        printf("%-55s changed %6d, off by more than %d: %4d, largest %d\n", c.name, changed, c.tolerance, far,
               [&] { int m = 0; for (size_t i = 0; i < frame[1].size(); i++) m = std::max(m, channelGap(frame[1][i], frame[2][i])); return m; }());
    }
    glDeleteTextures(2, textures);
}

}  // namespace
