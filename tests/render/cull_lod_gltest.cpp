// SPDX-License-Identifier: MIT
// The savings of the draw pass against the frame drawn in full: culling and levels
// of detail change nothing up close and little far away, the narrow pick reads
// what the full pick reads; and the drawing faults that were mended: the teapot's
// front faces, the ground under see-through glyphs.
#include <GL/gl.h>

#include <cstdlib>

#include "core/node_store.h"
#include "render/draw_order.h"
#include "render/glyph.h"
#include "render/pin_grid.h"
#include "render/soft_raster.h"
#include "render/view.h"

namespace {

class CullLodTest : public GLTest {
protected:
    // Rows of root pins with a ring of children each, every geometry in turn.
    void denseScene(int32_t roots, int32_t children) {
        capture([&] {
            for (int32_t r = 0; r < roots; r++) {
                NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
                ASSERT_NE(root, nullptr);
                root->geometry = r % kNPgeoCount;
                root->color = {static_cast<uint8_t>(40 + r * 7 % 200), 120, 200, 255};
                for (int32_t c = 0; c < children; c++) {
                    NPnode* child = npNodeNew(root, data, kNPnodePin);
                    ASSERT_NE(child, nullptr);
                    child->geometry = (r + c) % kNPgeoCount;
                }
            }
        });
        data->root_nodes[2]->hide = 1;
        data->root_nodes[2]->texture_id = 0;
    }
    std::vector<NPubyteRGBA> pass(bool full, bool pick = false) {
        data->render.draw_full = full ? 1 : 0;
        npTestScenePass(data, pick);
        data->render.draw_full = 0;
        return npTestReadFrame();
    }
};

// ## cull-1: up close, where every glyph is drawn at full detail, the culled frame
// equals the full frame pixel for pixel, and roots behind the eye or beside the
// view are not drawn at all; from far away (glyphs coarse or single points) the
// frames differ in few pixels; the pick pass alike
TEST_F(CullLodTest, FramesMatchTheFullFrame) {
    denseScene(40, 6);
    // One row in front of the eye, one behind it; big enough to be drawn whole.
    for (int32_t i = 0; i < 40; i++) {
        NPnode* root = data->root_nodes[3 + i];
        root->translate = {static_cast<float>(i % 20) * 40.0f, i < 20 ? 0.0f : -400.0f, 0.0f};
        root->scale = {20.0f, 20.0f, 20.0f};
    }
    static const struct { const char* tn; NPfloatXYZ eye, centre, up; int max_differing; bool near; } kCases[] = {
        {"cull-1.1", {40.0f, -100.0f, 70.0f}, {40.0f, 0.0f, 50.0f}, {0.0f, 0.0f, 1.0f}, 0, true},
        {"cull-1.2", {400.0f, -200.0f, 1900.0f}, {400.0f, -200.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
         kNPtestGLSize * kNPtestGLSize / 50, false},
    };
    for (const auto& c : kCases) {
        npTestView(c.eye, c.centre, c.up);
        if (!c.near)
            for (int32_t i = 0; i < 40; i++) data->root_nodes[3 + i]->scale = {1.0f, 1.0f, 1.0f};
        for (bool pick : {false, true}) {
            std::vector<NPubyteRGBA> full = pass(true, pick);
            *npDrawStats(data) = NPdrawStats{};
            std::vector<NPubyteRGBA> fast = pass(false, pick);
            const NPdrawStats& st = *npDrawStats(data);
            EXPECT_LE(npTestDiffering(full, fast), c.max_differing) << c.tn << (pick ? " pick" : "");
            if (c.near) {
                EXPECT_GT(st.roots_culled, 20) << c.tn;
                EXPECT_GT(st.glyphs[0], 0) << c.tn;
                EXPECT_EQ(st.glyphs[1] + st.glyphs[2] + st.glyphs[3], 0) << c.tn;
            } else {
                EXPECT_GT(st.glyphs[3], 0) << c.tn;
            }
        }
    }
}

// ## cull-5: inside a tree in view, glyphs outside the view are skipped one by
// one (their children still drawn), and the frame equals the full frame pixel
// for pixel, in the pick pass too
TEST_F(CullLodTest, GlyphsOutsideTheViewSkipped) {
    denseScene(1, 48);  // a ring of 48 children around one root
    NPnode* root = data->root_nodes[3];
    root->translate = {0.0f, 0.0f, 0.0f};
    root->scale = {20.0f, 20.0f, 20.0f};
    // Close to one side of the ring: most of it lies beside or behind the eye.
    npTestView({0.0f, -60.0f, 100.0f}, {0.0f, -30.0f, 100.0f}, {0.0f, 0.0f, 1.0f});
    for (bool pick : {false, true}) {
        std::vector<NPubyteRGBA> full = pass(true, pick);
        *npDrawStats(data) = NPdrawStats{};
        std::vector<NPubyteRGBA> fast = pass(false, pick);
        int lit = 0;
        for (const NPubyteRGBA& c : fast) lit += (c.r | c.g | c.b) ? 1 : 0;
        EXPECT_GT(lit, 500) << "cull-5.0: something of the tree in view" << (pick ? " pick" : "");
        EXPECT_EQ(npTestDiffering(full, fast), 0) << "cull-5.1" << (pick ? " pick" : "");
        EXPECT_GT(npDrawStats(data)->glyphs_culled, 10) << "cull-5.2" << (pick ? " pick" : "");
        EXPECT_EQ(npDrawStats(data)->roots_culled, 0) << "cull-5.3: the root itself is in view";
    }
}

// ## cull-6: the trees of a pass walked on all cores at once draw what walking
// and drawing them one root after another on one thread draws, pixel for
// pixel: see-through glyphs over each other in the same order, the markers of
// the current root and pin and of marked nodes, coarse glyphs, the pick pass
TEST_F(CullLodTest, TreesWalkedOnAllCoresDrawAsOneByOne) {
    denseScene(72, 5);  // enough roots for the walk to be shared out in parts
    for (int32_t i = 0; i < 72; i++) {
        NPnode* root = data->root_nodes[3 + i];
        root->translate = {static_cast<float>(i % 9) * 14.0f - 56.0f, static_cast<float>(i / 9) * 14.0f - 49.0f, 0.0f};
        root->scale = {2.0f, 2.0f, 2.0f};
        for (int32_t c = 0; c < root->child_count; c++) {
            NPnode* child = root->children[c];
            child->color = {static_cast<uint8_t>(60 + 20 * c), static_cast<uint8_t>(i * 3), 90,
                            static_cast<uint8_t>(i % 2 ? 140 : 255)};
            child->selected = (i + c) % 11 == 0;
        }
    }
    data->root_index = 3 + 40;
    data->selected_pin = data->root_nodes[3 + 41]->children[2];
    data->root_nodes[3 + 7]->selected = 1;
    // Low over the rows: trees stand before each other, near ones whole, far ones coarse.
    npTestView({0.0f, -130.0f, 45.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f});
    auto oneByOne = [&](bool pick) {
        data->pick_pass = pick ? 1 : 0;
        npGLFrameState(data);
        npGLShading(data);
        npSortRoots(data);
        npGlyphLodBegin(data);
        NPnode* current = data->root_nodes[data->root_index];
        for (int32_t i = 3; i < data->root_count; i++) {
            NPnode* root = data->draw_order[i];
            if (root && !root->hide && root->type == kNPnodePin) npDrawPin(root, root == current, data);
        }
        npGlyphPointsFlush(data, pick);
        data->pick_pass = 0;
        return npTestReadFrame();
    };
    npSoftSetMode(2);  // GL draws both: the order of every call shows
    for (bool full : {true, false})
        for (bool pick : {false, true}) {
            const char* what = full ? (pick ? "full, pick" : "full") : (pick ? "levels, pick" : "levels");
            *npDrawStats(data) = NPdrawStats{};
            const std::vector<NPubyteRGBA> walked = pass(full, pick);
            if (!full && !pick) {
                EXPECT_GT(npDrawStats(data)->glyphs[1] + npDrawStats(data)->glyphs[2], 20) << "cull-6.0";
            }
            data->render.draw_full = full ? 1 : 0;
            const std::vector<NPubyteRGBA> alone = oneByOne(pick);
            data->render.draw_full = 0;
            EXPECT_GT(npTestLit(walked), kNPtestGLSize * kNPtestGLSize / 10) << "cull-6.1 " << what;
            EXPECT_EQ(npTestDiffering(walked, alone), 0) << "cull-6.2 " << what;
        }
    npSoftSetMode(0);
}

// ## cull-2: the narrow pick (a few pixels, a small frustum) reads the same id as
// the full pick pass at random points of a dense scene
TEST_F(CullLodTest, NarrowPickAgreesWithFullPick) {
    denseScene(96, 8);
    for (int32_t i = 0; i < 96; i++) data->root_nodes[3 + i]->scale = {3.0f, 3.0f, 3.0f};
    npTestView({0.0f, -40.0f, 60.0f}, {0.0f, 30.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    std::vector<NPubyteRGBA> full = pass(false, true);  // the whole frame, same levels of detail
    srand(20261223u);
    int hits = 0;
    for (int i = 0; i < 80; i++) {
        int x = rand() % kNPtestGLSize, y = rand() % kNPtestGLSize;
        const NPubyteRGBA& want = full[static_cast<size_t>(y) * kNPtestGLSize + x];
        npPickNarrowBegin(data, x, y);
        npTestScenePass(data, true);
        npPickNarrowEnd(data);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "cull-2.1";
        int32_t got = npTestPickAt(x, y);
        EXPECT_EQ(got, npPickDecode(want.r, want.g, want.b)) << "cull-2.2 at " << x << "," << y;
        hits += got != 0 ? 1 : 0;
    }
    EXPECT_GT(hits, 10) << "cull-2.3: the points fall on glyphs often enough to mean something";
}

// ## cull-3: the solid teapot shows its outside with back faces culled: the frame
// equals the one drawn without culling
TEST_F(CullLodTest, TeapotFrontFaces) {
    denseScene(1, 0);
    NPnode* pot = data->root_nodes[3];
    pot->geometry = kNPgeoTeapot;
    pot->translate = {0.0f, 0.0f, 0.0f};
    npTestView({0.0f, -25.0f, 12.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f});
    std::vector<NPubyteRGBA> culled = pass(true);
    npGLFrameState(data);
    npGLShading(data);
    glDisable(GL_CULL_FACE);
    npDrawScene(data);
    std::vector<NPubyteRGBA> unculled = npTestReadFrame();
    int lit = 0;
    for (const NPubyteRGBA& c : unculled) lit += (c.r | c.g | c.b) ? 1 : 0;
    ASSERT_GT(lit, 1000);
    EXPECT_LE(npTestDiffering(culled, unculled), lit / 100) << "cull-3.1";
}

// ## cull-4: a see-through glyph over the textured ground blends with the ground,
// not with the clear colour
TEST_F(CullLodTest, SeeThroughGlyphShowsTheGround) {
    denseScene(1, 0);
    NPnode* ground = data->root_nodes[2];
    ground->hide = 1;  // lines off; the texture plane stays
    ground->texture_id = static_cast<int32_t>(npTestSolidTexture(0, 255, 0));
    NPnode* glass = data->root_nodes[3];
    glass->geometry = kNPgeoCube;
    glass->translate = {0.0f, 0.0f, 0.0f};
    glass->scale = {3.0f, 3.0f, 3.0f};
    glass->color = {255, 0, 0, 128};
    data->alpha_mode = 1;
    data->root_index = 1;  // not the current root: no marker over it
    npTestView({0.0f, 0.0f, 60.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    pass(false);
    NPubyteRGBA c = npTestReadPixel(kNPtestGLSize / 2 + 8, kNPtestGLSize / 2 + 3);
    NPubyteRGBA g = npTestReadPixel(5, 5);
    EXPECT_GT(g.g, 200) << "cull-4.0: the ground beside it " << (int)g.r << " " << (int)g.g << " " << (int)g.b;
    EXPECT_GT(c.r, 40) << "cull-4.1: the glyph's own colour";
    EXPECT_GT(c.g, 60) << "cull-4.2: the ground through it";
    GLuint name = static_cast<GLuint>(ground->texture_id);
    glDeleteTextures(1, &name);
}

}  // namespace
