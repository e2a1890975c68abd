// SPDX-License-Identifier: MIT
// The batch that draws far glyphs from shared vertex arrays: each coarse shape
// looks like the coarse list it was read from, ids come through the pick pass
// untouched, textures and sketches stand where the glyph stands, and the GL
// state is left as it was found.
#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "core/node_store.h"
#include "render/glyph.h"
#include "render/glyph_batch.h"
#include "render/view.h"

namespace {

class GlyphBatchTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        data->root_nodes[2]->hide = 1;
        data->root_nodes[2]->texture_id = 0;
    }
    // The scene pass's state (lights, blending, culling) under a view from +z
    // and a little to the side, so that shading differences show.
    void litView() {
        npTestView({6.0f, -8.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        data->pick_pass = 0;
        npGLFrameState(data);
        npGLShading(data);
    }
    static NPxform glyphAt(float turn) {
        NPxform x;
        glGetFloatv(GL_MODELVIEW_MATRIX, x.m);
        x.rotate(turn, 1.0f, 0.3f, 0.0f);
        x.scale(2.0f, 2.0f, 2.0f);
        return x;
    }
};

// ## batch-1: every coarse shape, drawn from the batch, covers the pixels its
//    coarse list covers, in about the same colours (the teapot, thinned from the
//    full shape, a little less closely)
TEST_F(GlyphBatchTest, ShapesLookLikeTheirLists) {
    ASSERT_TRUE(npGlyphMeshesReady());
    int32_t bases[kNPglyphListLevels];
    npGlyphListBasesGet(bases);
    const NPubyteRGBA colour = {200, 140, 60, 255};
    // Level 0: the full shapes, which glyphs of middle size are drawn from by
    // the CPU rasteriser.
    for (int level = 0; level <= 2; level++) {
        for (int32_t g = 0; g < kNPgeoCount; g++) {
            const bool teapot = g == kNPgeoTeapot || g == kNPgeoTeapotWire;
            const bool wire = (g % 2 == 0 && g != kNPgeoPin) || g == kNPgeoPinWire;
            litView();
            NPxform x = glyphAt(25.0f);
            glLoadMatrixf(x.m);
            glColor4ub(colour.r, colour.g, colour.b, colour.a);
            glCallList(static_cast<GLuint>((teapot || level == 0 ? bases[0] : bases[level]) + g));
            std::vector<NPubyteRGBA> list = npTestReadFrame();
            litView();
            ASSERT_TRUE(npBatchShape(data, g, level, 0.1f, x, colour, 0, 1.0f)) << g;
            npBatchFlush(data, false);
            std::vector<NPubyteRGBA> batch = npTestReadFrame();
            const int a = npTestLit(list), b = npTestLit(batch);
            ASSERT_GT(a, wire ? 150 : 500) << "batch-1.0 geometry " << g << " level " << level;
            if (g == kNPgeoTeapotWire && (level == 1 || level == 2)) {
                // Thinned from the full shape's dense lines: fewer of them, elsewhere.
                EXPECT_GT(b, a / 4) << "batch-1.1 geometry " << g << " level " << level;
                continue;
            }
            // Silhouettes: the same area within a few percent; colours: few
            // pixels far apart (shading follows per-corner normals of our own).
            const double cover = teapot && level > 0 ? 0.12 : wire ? 0.06 : 0.03;
            EXPECT_NEAR(b, a, a * cover) << "batch-1.1 geometry " << g << " level " << level;
            EXPECT_LE(npTestDiffering(list, batch, 48), a * (teapot || wire ? 0.35 : 0.12))
                << "batch-1.2 geometry " << g << " level " << level;
        }
    }
}

// ## batch-7: the teapot is taken apart into GLUT's own patches: drawn from them
//    with fewer segments, it strays from the true shape less the more segments
//    it has, covers what its list covers, and its full count is the list's shape
TEST_F(GlyphBatchTest, TeapotFromItsPatches) {
    ASSERT_TRUE(npGlyphMeshesReady());
    const int32_t solid_full = npGlyphTeapotSides(true), wire_full = npGlyphTeapotSides(false);
    ASSERT_GE(solid_full, 4) << "batch-7.0 the patches were found";
    ASSERT_GE(wire_full, 4) << "batch-7.0";
    for (int32_t sides = 2; sides <= wire_full; sides++)
        EXPECT_LT(npGlyphTeapotError(sides), npGlyphTeapotError(sides - 1)) << "batch-7.1 " << sides;
    int32_t t0, l0, tf, lf;
    npGlyphMeshSize(kNPgeoTeapot, 0, &t0, &l0);
    npGlyphTeapotSize(solid_full, &tf, &lf);
    EXPECT_EQ(tf, t0) << "batch-7.2 the full solid is the list's";
    npGlyphMeshSize(kNPgeoTeapotWire, 0, &t0, &l0);
    npGlyphTeapotSize(wire_full, &tf, &lf);
    EXPECT_EQ(lf, l0) << "batch-7.2 the full wire is the list's";

    int32_t bases[kNPglyphListLevels];
    npGlyphListBasesGet(bases);
    const NPubyteRGBA colour = {200, 140, 60, 255};
    for (bool solid : {true, false}) {
        const int32_t g = solid ? kNPgeoTeapot : kNPgeoTeapotWire;
        litView();
        NPxform x = glyphAt(25.0f);
        glLoadMatrixf(x.m);
        glColor4ub(colour.r, colour.g, colour.b, colour.a);
        glCallList(static_cast<GLuint>(bases[0] + g));
        const std::vector<NPubyteRGBA> list = npTestReadFrame();
        const int lit = npTestLit(list);
        for (int32_t sides = 3; sides < (solid ? solid_full : wire_full); sides++) {
            litView();
            ASSERT_TRUE(npBatchTeapot(data, solid, sides, x, colour, 0, 1.0f)) << sides;
            npBatchFlush(data, false);
            const std::vector<NPubyteRGBA> ours = npTestReadFrame();
            const int differing = npTestDiffering(list, ours, 48);
            if (solid) {
                // The silhouette within a few percent; its shading from exact
                // normals, as GLUT's own.
                EXPECT_NEAR(npTestLit(ours), lit, lit * 0.03) << "batch-7.3 solid, sides " << sides;
                EXPECT_LE(differing, lit * 0.08) << "batch-7.4 solid, sides " << sides;
            } else {
                // Fewer lines, not elsewhere: each one lies within two pixels of
                // the list's lines.
                EXPECT_GT(npTestLit(ours), lit * sides / (wire_full + 1) / 2) << "batch-7.3 wire, sides " << sides;
                int astray = 0;
                const int n = kNPtestGLSize;
                for (int y = 0; y < n; y++)
                    for (int x = 0; x < n; x++) {
                        const NPubyteRGBA& c = ours[static_cast<size_t>(y) * n + x];
                        if (!(c.r | c.g | c.b)) continue;
                        bool near = false;
                        for (int dy = -2; dy <= 2 && !near; dy++)
                            for (int dx = -2; dx <= 2 && !near; dx++) {
                                const int u = x + dx, v = y + dy;
                                if (u < 0 || v < 0 || u >= n || v >= n) continue;
                                const NPubyteRGBA& d = list[static_cast<size_t>(v) * n + u];
                                near = (d.r | d.g | d.b) != 0;
                            }
                        astray += near ? 0 : 1;
                    }
                EXPECT_LE(astray, npTestLit(ours) / 100) << "batch-7.4 wire, sides " << sides;
            }
        }
    }
}

// ## batch-5: the sphere each geometry is culled and sized by holds its shape,
//    (up to the read-back's rounding) and not by much more (a loose sphere draws
//    a glyph finer than it needs)
TEST_F(GlyphBatchTest, BoundsHoldTheShapes) {
    for (int32_t g = 0; g < kNPgeoCount; g++) {
        float zc = 0.0f, r = 0.0f;
        npGlyphSphere(g, 0.1f, &zc, &r);
        for (int level = 0; level <= 2; level++) {
            const float reach = npGlyphMeshReach(g, level, zc);
            EXPECT_LE(reach, r * 1.001f) << "batch-5.1 geometry " << g << " level " << level;
            EXPECT_GE(reach, r * 0.85f) << "batch-5.2 geometry " << g << " level " << level;
        }
    }
}

// ## batch-6: more glyphs than the batch holds at once are all drawn (it is
//    drawn as it fills): a 200 x 200 grid of tiny cubes, one per pixel
TEST_F(GlyphBatchTest, FullBatchIsDrawnAsItFills) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, kNPtestGLSize, 0.0, kNPtestGLSize, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    data->pick_pass = 1;
    npGLFrameState(data);
    npGLShading(data);
    npBatchBegin(data, true);
    for (int32_t i = 0; i < 200 * 200; i++) {
        NPxform x;
        x.identity();
        x.translate(28.5f + static_cast<float>(i % 200), 28.5f + static_cast<float>(i / 200), 0.0f);
        x.scale(0.6f, 0.6f, 0.6f);
        ASSERT_TRUE(npBatchShape(data, kNPgeoCube, 1, 0.0f, x, npPickColor(i + 1), 0, 1.0f));
    }
    npBatchFlush(data, true);
    data->pick_pass = 0;
    std::set<int32_t> seen;
    for (const NPubyteRGBA& c : npTestReadFrame()) seen.insert(npPickDecode(c.r, c.g, c.b));
    EXPECT_TRUE(seen.count(1) && seen.count(200 * 200)) << "batch-6.1 the first and the last";
    EXPECT_GT(static_cast<int>(seen.size()), 200 * 200 * 9 / 10) << "batch-6.2";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "batch-6.3";
}

// ## batch-2: in the pick pass the batch writes only id colours: every pixel of
//    a far, dense scene decodes to a node of the scene, and many do
TEST_F(GlyphBatchTest, PickPassKeepsIds) {
    std::set<int32_t> ids;
    capture([&] {
        for (int32_t r = 0; r < 30; r++) {
            NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
            ASSERT_NE(root, nullptr);
            root->geometry = r % kNPgeoCount;
            root->translate = {static_cast<float>(r % 6) * 14.0f - 35.0f, static_cast<float>(r / 6) * 14.0f - 28.0f, 0.0f};
            ids.insert(root->id);
            for (int32_t c = 0; c < 12; c++) {
                NPnode* child = npNodeNew(root, data, kNPnodePin);
                ASSERT_NE(child, nullptr);
                child->geometry = (r + c) % kNPgeoCount;
                ids.insert(child->id);
            }
        }
    });
    data->root_index = 1;
    npTestView({0.0f, -60.0f, 260.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    *npDrawStats(data) = NPdrawStats{};
    npTestScenePass(data, true);
    const NPdrawStats& st = *npDrawStats(data);
    EXPECT_GT(st.glyphs[1] + st.glyphs[2] + st.glyphs[3], 300) << "batch-2.0: the scene is drawn from the batch";
    std::set<int32_t> seen;
    int strangers = 0;
    for (const NPubyteRGBA& c : npTestReadFrame()) {
        const int32_t id = npPickDecode(c.r, c.g, c.b);
        if (id == 0) continue;
        if (ids.count(id)) seen.insert(id);
        else strangers++;
    }
    EXPECT_EQ(strangers, 0) << "batch-2.1: no lit, blended or textured colour";
    EXPECT_GT(static_cast<int>(seen.size()), 100) << "batch-2.2";
}

// ## batch-3: a batched textured glyph shows its texture (none in the pick pass),
//    and the batch leaves GL as it found it
TEST_F(GlyphBatchTest, TextureAndStateLeftAsFound) {
    const GLuint green = npTestSolidTexture(0, 255, 0);
    litView();
    NPxform x = glyphAt(0.0f);
    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    ASSERT_TRUE(npBatchShape(data, kNPgeoCube, 1, 0.0f, x, {255, 255, 255, 255}, static_cast<int32_t>(green), 1.0f));
    npBatchFlush(data, false);
    NPubyteRGBA c = npTestReadPixel(kNPtestGLSize / 2, kNPtestGLSize / 2);
    EXPECT_GT(c.g, 60) << "batch-3.1";
    EXPECT_LT(c.r, 30) << "batch-3.1";
    EXPECT_LT(c.b, 30) << "batch-3.1";

    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; i++) EXPECT_EQ(before[i], after[i]) << "batch-3.2 matrix " << i;
    for (GLenum cap : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_TEXTURE_2D})
        EXPECT_FALSE(glIsEnabled(cap)) << "batch-3.3 " << cap;
    GLfloat width = 0.0f, size = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(width, 1.0f) << "batch-3.4";
    EXPECT_EQ(size, 1.0f) << "batch-3.4";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "batch-3.5";

    // The pick pass: the id colour, untextured.
    npTestView({6.0f, -8.0f, 30.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    data->pick_pass = 1;
    npGLFrameState(data);
    npGLShading(data);
    const NPubyteRGBA id = npPickColor(4321);
    ASSERT_TRUE(npBatchShape(data, kNPgeoCube, 1, 0.0f, x, id, static_cast<int32_t>(green), 1.0f));
    npBatchFlush(data, true);
    data->pick_pass = 0;
    EXPECT_EQ(npTestPickAt(kNPtestGLSize / 2, kNPtestGLSize / 2), 4321) << "batch-3.6";
    glDeleteTextures(1, &green);
}

// ## batch-4: sketches stand where their glyph stands: a far pin is picked at its
//    head and along its cone, a far ring on its ring and not in its middle
TEST_F(GlyphBatchTest, SketchesStandWhereTheGlyphStands) {
    NPnode* pin = nullptr;
    NPnode* ring = nullptr;
    capture([&] {
        pin = npNodeNew(nullptr, data, kNPnodePin);
        ring = npNodeNew(pin, data, kNPnodePin);
    });
    ASSERT_NE(ring, nullptr);
    data->root_index = 1;
    data->selected_node = data->selected_camera;
    data->selected_pin = nullptr;
    pin->translate = {0.0f, 0.0f, 0.0f};
    pin->scale = {3.0f, 3.0f, 3.0f};    // tip at the origin, head 15 up
    ring->scale = {1.0f, 1.0f, 1.0f};   // on the pin's top: a ring of radius 4.5
    ring->translate = {0.0f, 0.0f, 0.0f};
    // From the side and above, far enough for both to be sketches.
    npTestView({0.0f, -300.0f, 100.0f}, {0.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 1.0f});
    *npDrawStats(data) = NPdrawStats{};
    npTestScenePass(data, true);
    EXPECT_EQ(npDrawStats(data)->glyphs[2], 2) << "batch-4.0: both drawn as sketches";
    // Lines and thin triangles may fall a pixel aside: the id within one pixel.
    auto pickNear = [&](NPfloatXYZ p) {
        int x = 0, y = 0;
        EXPECT_TRUE(npTestProject(p, &x, &y));
        std::set<int32_t> found;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) found.insert(npTestPickAt(x + dx, y + dy));
        return found;
    };
    EXPECT_EQ(pickNear({0.0f, 0.0f, 9.0f}).count(pin->id), 1u) << "batch-4.1 cone";
    EXPECT_EQ(pickNear({4.5f, 0.0f, 15.0f}).count(ring->id), 1u) << "batch-4.2 ring";
    EXPECT_EQ(pickNear({-4.5f, 0.0f, 15.0f}).count(ring->id), 1u) << "batch-4.2 ring";
    std::set<int32_t> above = pickNear({0.0f, 0.0f, 30.0f});
    EXPECT_TRUE(above.size() == 1 && above.count(0)) << "batch-4.3 above everything";
}

}  // namespace
