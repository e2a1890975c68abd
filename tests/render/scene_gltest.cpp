// SPDX-License-Identifier: MIT
#include <GL/gl.h>

#include <cstdlib>

#include "commands/command.h"
#include "core/node_store.h"
#include "render/view.h"

// Looks straight down on the origin from `height`, +y up on screen.
static void topView(float height) {
    npTestView({0.0f, 0.0f, height}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
}

static bool isRed(const NPubyteRGBA& c) { return c.r > 40 && c.g * 3 < c.r && c.b * 3 < c.r; }
static bool isYellow(const NPubyteRGBA& c) {
    return c.r > 40 && c.g > 40 && std::abs(c.r - c.g) * 4 < c.r && c.b * 3 < c.r;
}
static bool isBlue(const NPubyteRGBA& c) { return c.b > 40 && c.r * 3 < c.b && c.g * 3 < c.b; }
static bool isBlack(const NPubyteRGBA& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

class ScenePassTest : public GLTest {
protected:
    NPnode* pin() {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(nullptr, data, kNPnodePin); });
        EXPECT_NE(n, nullptr);
        n->translate = {0.0f, 0.0f, 0.0f};
        n->geometry = kNPgeoCube;
        return n;
    }
};

// ## scene-1: the clear colour follows the background command; the pick pass
//    clears to black whatever it is
TEST_F(ScenePassTest, ClearFollowsBackground) {
    topView(100.0f);
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;

    npTestScenePass(data, false);
    EXPECT_EQ(npTestCountPixels(isBlack), kNPtestGLSize * kNPtestGLSize) << "scene-1.1";

    capture([&] { npCommand(kNPcmdBackground, data); });
    ASSERT_EQ(data->background_white, 1);
    data->background_color.a = 0.0f;  // alpha has no effect on the clear
    npTestScenePass(data, false);
    NPubyteRGBA c = npTestReadPixel(7, 9);
    EXPECT_EQ(c.r, 255) << "scene-1.2";
    EXPECT_EQ(c.g, 255) << "scene-1.2";
    EXPECT_EQ(c.b, 255) << "scene-1.2";

    npTestScenePass(data, true);
    EXPECT_EQ(npTestCountPixels(isBlack), kNPtestGLSize * kNPtestGLSize) << "scene-1.3";
}

// ## scene-2: the blend function follows alpha_mode; the pick pass never blends or lights
TEST_F(ScenePassTest, BlendingByAlphaMode) {
    static const struct { const char* tn; int32_t mode; bool blend; GLint src, dst; } kCases[] = {
        {"scene-2.1", 0, false, 0, 0},
        {"scene-2.2", 1, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"scene-2.3", 2, true, GL_SRC_ALPHA, GL_DST_COLOR},
        {"scene-2.4", 3, true, GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA},
        {"scene-2.5", 9, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const auto& c : kCases) {
        data->alpha_mode = c.mode;
        data->pick_pass = 0;
        npGLFrameState(data);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blend) << c.tn;
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << c.tn;
        if (c.blend) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            EXPECT_EQ(src, c.src) << c.tn;
            EXPECT_EQ(dst, c.dst) << c.tn;
        }
        data->pick_pass = 1;
        npGLFrameState(data);
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.tn << " pick";
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << c.tn << " pick";
    }
    data->pick_pass = 0;
}

// ## scene-3: normalize mode 1 gives one pass without rescaling, then reads 2;
//    shade mode 1 is smooth, anything else flat
TEST_F(ScenePassTest, NormalizeAndShading) {
    data->normalize_mode = 1;
    npGLShading(data);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE)) << "scene-3.1";
    EXPECT_EQ(data->normalize_mode, 2) << "scene-3.1";
    npGLShading(data);
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE)) << "scene-3.2";
    data->normalize_mode = 0;
    npGLShading(data);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE)) << "scene-3.3";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "scene-3.3";

    GLint model = 0;
    data->shade_mode = 1;
    npGLShading(data);
    glGetIntegerv(GL_SHADE_MODEL, &model);
    EXPECT_EQ(model, GL_SMOOTH) << "scene-3.4";
    data->shade_mode = 5;
    npGLShading(data);
    glGetIntegerv(GL_SHADE_MODEL, &model);
    EXPECT_EQ(model, GL_FLAT) << "scene-3.5";
}

// ## scene-4: with only the fixed roots the grid root's lines are drawn; a hidden
//    grid root still shows its texture plane but no lines
TEST_F(ScenePassTest, GridRootLinesAndHiddenPlane) {
    NPnode* grid = data->root_nodes[2];
    grid->texture_id = 0;
    topView(500.0f);
    npTestScenePass(data, false);
    EXPECT_GT(npTestCountPixels(isBlue), 200) << "scene-4.1";

    const GLuint red = npTestSolidTexture(255, 0, 0);
    grid->texture_id = static_cast<int32_t>(red);
    grid->hide = 1;
    npTestScenePass(data, false);
    EXPECT_TRUE(isRed(npTestReadPixel(kNPtestGLSize / 2, kNPtestGLSize / 2))) << "scene-4.2";
    EXPECT_EQ(npTestCountPixels(isBlue), 0) << "scene-4.2";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "scene-4.3";
    glDeleteTextures(1, &red);
}

// ## scene-5: a hidden pin root is not drawn, nor any node of its tree; cameras
//    are never drawn
TEST_F(ScenePassTest, HiddenPinRootAndTree) {
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    NPnode* root = pin();
    NPnode* child = nullptr;
    capture([&] { child = npNodeNew(root, data, kNPnodePin); });
    ASSERT_NE(child, nullptr);
    data->root_index = 1;  // no current-root outline
    topView(40.0f);

    npTestScenePass(data, true);
    EXPECT_GT(npTestCountPixels([&](const NPubyteRGBA& c) {
                  return npPickDecode(c.r, c.g, c.b) == child->id; }), 0) << "scene-5.1";

    root->hide = 1;
    npTestScenePass(data, true);
    EXPECT_EQ(npTestCountPixels(isBlack), kNPtestGLSize * kNPtestGLSize) << "scene-5.2";

    // The camera root and its cameras stand in the scene but draw nothing.
    for (int i = 0; i < data->root_nodes[1]->child_count; i++)
        data->root_nodes[1]->children[i]->translate = {0.0f, 0.0f, 0.0f};
    npTestScenePass(data, true);
    EXPECT_EQ(npTestCountPixels(isBlack), kNPtestGLSize * kNPtestGLSize) << "scene-5.3";
}

// ## scene-6: the current-root outline is red, yellow when the root is also marked;
//    a marked root that is not current gets the yellow outline too
TEST_F(ScenePassTest, RootOutlineColours) {
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    NPnode* root = pin();
    root->hide = 0;
    root->geometry = kNPgeoSphere;  // no red or yellow of its own
    root->color = {50, 101, 101, 255};
    npTestView({0.0f, -30.0f, 6.0f}, {0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 1.0f});

    static const struct { const char* tn; bool current; int32_t selected; bool red, yellow; } kCases[] = {
        {"scene-6.1", true, 0, true, false},
        {"scene-6.2", true, 1, false, true},
        {"scene-6.3", false, 1, false, true},
        {"scene-6.4", false, 0, false, false},
    };
    for (const auto& c : kCases) {
        data->root_index = c.current ? data->root_count - 1 : 1;
        root->selected = c.selected;
        npTestScenePass(data, false);
        EXPECT_EQ(npTestCountPixels(isRed) > 20, c.red) << c.tn;
        EXPECT_EQ(npTestCountPixels(isYellow) > 20, c.yellow) << c.tn;
    }
}
