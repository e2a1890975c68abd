// SPDX-License-Identifier: MIT
// The scene pass on our own rasteriser: from afar it looks like GL's drawing of
// the same levels, the near field is GL's to the pixel, and see-through glyphs
// GL draws near the eye still show the rasterised ones behind them.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/node_store.h"
#include "render/array_trim.h"
#include "render/glyph.h"
#include "render/glyph_batch.h"
#include "render/soft_raster.h"
#include "render/view.h"

namespace {

class SoftSceneTest : public GLTest {
protected:
    void TearDown() override {
        npSoftSetMode(2);
        GLTest::TearDown();
    }
    // Rows of root pins with a ring of children each, every geometry in turn,
    // some see-through.
    void denseScene(int32_t roots, int32_t children, uint8_t alpha) {
        capture([&] {
            for (int32_t r = 0; r < roots; r++) {
                NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
                ASSERT_NE(root, nullptr);
                root->geometry = r % kNPgeoCount;
                root->color = {static_cast<uint8_t>(40 + r * 7 % 200), 120, 200, 255};
                root->translate = {static_cast<float>(r % 10) * 12.0f - 54.0f, static_cast<float>(r / 10) * 12.0f, 0.0f};
                for (int32_t c = 0; c < children; c++) {
                    NPnode* child = npNodeNew(root, data, kNPnodePin);
                    ASSERT_NE(child, nullptr);
                    child->geometry = (r + c) % kNPgeoCount;
                    child->color = {static_cast<uint8_t>(200 - c * 9 % 150), static_cast<uint8_t>(60 + r % 150), 90,
                                    c % 3 == 0 ? alpha : static_cast<uint8_t>(255)};
                }
            }
        });
        data->root_nodes[2]->hide = 1;
        data->root_nodes[2]->texture_id = 0;
    }
    std::vector<NPubyteRGBA> pass(int32_t mode) {
        npSoftSetMode(mode);
        npTestScenePass(data, false);
        return npTestReadFrame();
    }
    // A root cube of this colour at `at`, `scale` times its size.
    NPnode* cube(NPubyteRGBA color, NPfloatXYZ at, float scale) {
        NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
        if (!n) return nullptr;
        n->geometry = kNPgeoCube;
        n->color = color;
        n->translate = at;
        n->scale = {scale, scale, scale};
        return n;
    }
    // Blending on, the grid hidden, the eye on the z axis at 23 looking down it
    // (roots are sorted from the camera, so it stands there too); then the
    // frame drawn by GL alone and by the rasteriser, the counts of the second.
    void seeThroughFrames(std::vector<NPubyteRGBA>* gl, std::vector<NPubyteRGBA>* ours) {
        data->root_nodes[2]->hide = 1;
        data->root_nodes[2]->texture_id = 0;
        data->alpha_mode = 1;
        data->root_index = 1;
        npTestView({0.0f, 0.0f, 23.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        data->selected_camera->translate = {0.0f, 0.0f, 23.0f};
        *gl = pass(2);
        *npDrawStats(data) = NPdrawStats{};
        *ours = pass(1);
    }
};

// ## soft-1: from afar (coarse shapes, sketches and points, see-through ones
//    among them) the rasterised frame covers the pixels GL's drawing of the same
//    levels covers, in about the same colours; at middle distance, where glyphs
//    are drawn whole from their full shapes, alike
TEST_F(SoftSceneTest, FarFramesLookLikeGLs) {
    denseScene(30, 8, 140);
    static const struct { const char* tn; NPfloatXYZ eye; int percent; } kCases[] = {
        {"soft-1.1", {0.0f, -60.0f, 100.0f}, 3},  // coarse, sketches, points
        // Whole glyphs 40-160 px round. The see-through teapots' patches overlap
        // and fight for depth, which GL and ours settle in other pixels, and
        // the solid ones have fewer segments than their lists (within 2 px of
        // the surface); the wire ones have all their lists' lines.
        {"soft-1.2", {0.0f, -14.0f, 16.0f}, 4},
    };
    for (const auto& c : kCases) {
        npTestView(c.eye, {0.0f, 12.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        std::vector<NPubyteRGBA> gl = pass(2);
        *npDrawStats(data) = NPdrawStats{};
        std::vector<NPubyteRGBA> ours = pass(1);
        const NPsoftStats st = npSoftLastStats();
        EXPECT_GT(st.primitives, 100) << c.tn << ": the rasteriser drew";
        EXPECT_GT(npTestLit(gl), 2000) << c.tn << ": enough of the scene in view to mean something";
        EXPECT_LE(npTestDiffering(gl, ours, 24), npTestLit(gl) * c.percent / 100) << c.tn;
        if (c.tn[7] == '2') {
            EXPECT_GE(npDrawStats(data)->glyphs_soft, 3) << c.tn;
        }
    }
}

// ## soft-2: up close every glyph is the near field: the frame with the
//    rasteriser on equals GL's to the pixel, and nothing went to it
TEST_F(SoftSceneTest, NearFieldIsGLs) {
    denseScene(3, 0, 140);
    for (int32_t i = 0; i < 3; i++) {
        NPnode* root = data->root_nodes[3 + i];
        root->translate = {static_cast<float>(i) * 40.0f, 0.0f, 0.0f};
        root->scale = {20.0f, 20.0f, 20.0f};
        root->color.a = i == 1 ? 140 : 255;
    }
    // The glyphs stand 100 up on their pins, 45 from the eye: 180 pixels round.
    npTestView({40.0f, -45.0f, 100.0f}, {40.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 1.0f});
    data->selected_camera->translate = {40.0f, -45.0f, 100.0f};
    std::vector<NPubyteRGBA> gl = pass(2);
    *npDrawStats(data) = NPdrawStats{};
    std::vector<NPubyteRGBA> ours = pass(1);
    EXPECT_GT(npTestLit(gl), 5000);
    EXPECT_EQ(npDrawStats(data)->glyphs_soft, 0);
    EXPECT_EQ(npTestDiffering(gl, ours, 0), 0);
}

// ## soft-3: a see-through glyph GL draws near the eye, in front of a small
//    glyph the rasteriser draws, shows it through itself (it waits for the
//    rasteriser), as in GL's own far-to-near drawing
TEST_F(SoftSceneTest, SeeThroughNearGlyphShowsWhatLiesBehind) {
    capture([&] {
        ASSERT_NE(cube({255, 0, 0, 128}, {0.0f, 0.0f, 0.0f}, 3.0f), nullptr);  // the glass
        ASSERT_NE(cube({0, 0, 255, 255}, {0.0f, 0.0f, -100.0f}, 4.0f), nullptr);  // far behind it
    });
    // A root's glyph stands on its pin, 5 x its scale up: the glass at z 15,
    // 8 from the eye (its sphere some 190 pixels round: the near field).
    std::vector<NPubyteRGBA> gl, ours;
    seeThroughFrames(&gl, &ours);
    const NPubyteRGBA centre = ours[static_cast<size_t>(kNPtestGLSize / 2) * kNPtestGLSize + kNPtestGLSize / 2];
    EXPECT_GT(npDrawStats(data)->glyphs[1] + npDrawStats(data)->glyphs[2] + npDrawStats(data)->glyphs[3] +
                  npDrawStats(data)->glyphs_soft, 0) << "soft-3.0: the far glyph went to the rasteriser";
    EXPECT_EQ(npDrawStats(data)->glyphs[0], 1) << "soft-3.0: the glass is the near field";
    EXPECT_EQ(npDrawStats(data)->glyphs_soft, 0) << "soft-3.0: drawn by GL";
    EXPECT_GT(centre.r, 40) << "soft-3.1: the near glyph's own colour";
    EXPECT_GT(centre.b, 30) << "soft-3.2: the far glyph through it";
    EXPECT_LE(npTestDiffering(gl, ours, 24), 200) << "soft-3.3";
}

// A see-through glyph GL draws after the rasteriser is hidden behind a glyph
// the rasteriser drew in front of it, as in GL's own drawing: the pass's depth
// is there for it (written back because a glyph waits to be drawn after it).
TEST_F(SoftSceneTest, SeeThroughNearGlyphBehindARasterisedOneIsHidden) {
    capture([&] {
        // Far first, then the glass (it waits, as the batch holds the far
        // cube), then a small cube between the glass and the eye.
        ASSERT_NE(cube({0, 0, 255, 255}, {8.0f, 8.0f, -100.0f}, 2.0f), nullptr);
        ASSERT_NE(cube({255, 0, 0, 128}, {0.0f, 0.0f, 0.0f}, 3.0f), nullptr);
        ASSERT_NE(cube({0, 255, 0, 255}, {0.0f, 0.0f, 18.0f}, 0.2f), nullptr);  // its glyph at 19, 4 from the eye
    });
    std::vector<NPubyteRGBA> gl, ours;
    seeThroughFrames(&gl, &ours);
    EXPECT_EQ(npDrawStats(data)->glyphs[0] - npDrawStats(data)->glyphs_soft, 1) << "GL drew the glass alone";
    const size_t at = static_cast<size_t>(kNPtestGLSize / 2) * kNPtestGLSize + kNPtestGLSize / 2;
    EXPECT_GT(gl[at].g, 60) << "GL: the front cube at the centre";
    EXPECT_LE(std::abs(static_cast<int>(ours[at].r) - static_cast<int>(gl[at].r)), 8)
        << "ours: the glass is not drawn over the front cube";
    EXPECT_LE(npTestDiffering(gl, ours, 24), 200);
}

// ## soft-4: a teapot's segments change with its size, but not back and forth:
//    moved away until it loses some, then a little nearer again, it keeps the
//    fewer; only well nearer does it get them back
TEST_F(SoftSceneTest, TeapotSegmentsHoldTheirCount) {
    NPnode* pot = nullptr;
    capture([&] {
        pot = npNodeNew(nullptr, data, kNPnodePin);
        ASSERT_NE(pot, nullptr);
        pot->geometry = kNPgeoTeapot;
        pot->color = {200, 160, 90, 255};
    });
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    data->root_index = 1;
    // The glyph stands at z 5 on its pin.
    auto primitivesAt = [&](float distance) {
        npTestView({0.0f, -distance, 5.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f});
        data->selected_camera->translate = {0.0f, -distance, 5.0f};
        pass(1);
        return npSoftLastStats().vertices;  // the shape handed over, whatever is culled
    };
    float d = 20.0f;
    const int64_t near = primitivesAt(d);
    ASSERT_GT(near, 100) << "soft-4.0: the rasteriser drew it";
    int64_t was = near, now = near;
    while (d < 400.0f && (now = primitivesAt(d * 1.01f)) == was) d *= 1.01f;
    ASSERT_LT(now, was) << "soft-4.1: farther, fewer";
    d *= 1.01f;
    EXPECT_EQ(primitivesAt(d / 1.05f), now) << "soft-4.2: a little nearer, the same";
    EXPECT_EQ(primitivesAt(d), now) << "soft-4.2";
    EXPECT_GT(primitivesAt(d / 1.4f), now) << "soft-4.3: well nearer, more";
}

// ## soft-5: frame after frame of one scene, the camera going round it and the
//    passes taking turns (the rasteriser's, GL's, the pick pass), the memory
//    the batch holds comes to a steady size: later rounds hold no more than
//    the first did, and nothing is given back between their frames to be
//    taken again by the next (a pass drawing fewer primitives or a smaller
//    rectangle than the last frees nothing); a view that needs far less for
//    long gives most of it back
TEST_F(SoftSceneTest, HeldMemoryComesToASteadySize) {
    denseScene(40, 24, 140);
    constexpr int kSteps = 24;  // one round of the camera
    auto frame = [&](int step, float distance) {
        const float a = 6.2831853f * static_cast<float>(step % kSteps) / kSteps;
        const NPfloatXYZ eye = {distance * std::cos(a), 24.0f + distance * std::sin(a), distance * 0.8f};
        npTestView(eye, {0.0f, 24.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        data->selected_camera->translate = eye;
        const int turn = step % 5;
        npSoftSetMode(turn == 3 ? 2 : 1);
        npTestScenePass(data, turn == 4);
        return npBatchHeldBytes(data);
    };
    size_t first = 0, later = 0, falls = 0, last = 0;
    for (int step = 0; step < 10 * kSteps; step++) {
        // Nearer and farther by turns: passes of more and fewer primitives.
        const size_t held = frame(step, step % 2 ? 70.0f : 110.0f);
        (step < 2 * kSteps ? first : later) = std::max(step < 2 * kSteps ? first : later, held);
        if (step >= 2 * kSteps && held < last) falls++;
        last = held;
    }
    EXPECT_GT(npSoftLastStats().primitives, 1000) << "soft-5.0: the rasteriser drew the scene";
    EXPECT_LE(later, first + first / 20) << "soft-5.1: held after two rounds " << first << ", at most " << later;
    EXPECT_EQ(falls, 0u) << "soft-5.3: frames after the first rounds that gave memory back";
    size_t afar = 0;
    // Long enough for two trims: what the first keeps of the near view, the
    // second gives back. The rasteriser's passes alone (its arrays count its
    // own passes), the camera still going round.
    for (int step = 0; step < 2 * kNpTrimPasses + kSteps; step++) afar = frame(5 * step, 400.0f);
    EXPECT_LT(afar, later / 2) << "soft-5.2: from afar";
}

// ## soft-6: a mixed scene where every other glyph is see-through looks like
//    GL alone's drawing of it: from afar and nearer, where the rasteriser
//    draws whole shapes (wire teapots with all their lines), at most 3%
//    of the lit pixels differ by more than a fifth, as the see-through glyphs
//    are drawn in their turn
TEST_F(SoftSceneTest, SeeThroughMixLooksLikeGLs) {
    denseScene(30, 8, 110);
    for (int32_t id = 1; id < kNPnodeMax; id++) {
        NPnode* n = data->node_by_id[id];
        if (n && n->type == kNPnodePin && id % 2 == 0) n->color.a = 120;
    }
    static const struct { const char* tn; NPfloatXYZ eye; int percent; } kCases[] = {
        {"soft-6.1", {0.0f, -60.0f, 100.0f}, 3},
        {"soft-6.2", {0.0f, -40.0f, 50.0f}, 3},
        {"soft-6.3", {0.0f, -30.0f, 30.0f}, 3},
        {"soft-6.4", {0.0f, -14.0f, 16.0f}, 3},
        {"soft-6.5", {-20.0f, -8.0f, 12.0f}, 3},
    };
    for (const auto& c : kCases) {
        npTestView(c.eye, {0.0f, 12.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        data->selected_camera->translate = c.eye;
        const std::vector<NPubyteRGBA> gl = pass(2);
        const std::vector<NPubyteRGBA> ours = pass(1);
        EXPECT_GT(npSoftLastStats().primitives, 1000) << c.tn << ": the rasteriser drew";
        EXPECT_GT(npTestLit(gl), 2000) << c.tn;
        EXPECT_LE(npTestDiffering(gl, ours, 51), npTestLit(gl) * c.percent / 100) << c.tn;
    }
}

}  // namespace
