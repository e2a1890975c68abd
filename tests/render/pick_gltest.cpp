// SPDX-License-Identifier: MIT
// The pick pass of a real scene on a hidden window: id colours where glyphs and
// markers are, black elsewhere, and clicks through the real pick frame.
#include "support/gl_window.h"

#include <GL/glu.h>

#include <cmath>

#include <string>
#include <vector>

#include "app/callbacks.h"
#include "commands/command.h"
#include "core/node_store.h"
#include "display/pick_frame.h"
#include "display/window.h"
#include "commands/mouse_motion.h"
#include "input/mouse_glut.h"
#include "render/pick.h"

namespace {

struct Point { int x, y; };  // window pixel, y from the bottom (GL row)

class PickGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        npMouseHistoryReset(data);
        // The projection of the camera root and window_height, as a resize sets them.
        capture([&] { npReshape(kNPtestGLSize, kNPtestGLSize); });
    }
    // No orbit, no glide and no drag: the next frames keep the view still.
    void still() {
        if (data->selected_camera) data->selected_camera->proximity.x = 0.0f;
        data->orbit_gliding = 0;
        data->mouse_mode = 0;
    }
    std::vector<NPubyteRGBA> frame(bool pick) {
        still();
        data->pick_pass = pick ? 1 : 0;
        capture([&] { npSetView(data); });
        data->pick_pass = 0;
        return npTestReadFrame();
    }
    static int32_t idAt(const std::vector<NPubyteRGBA>& f, Point p) {
        const NPubyteRGBA& c = f[static_cast<size_t>(p.y) * kNPtestGLSize + p.x];
        return npPickDecode(c.r, c.g, c.b);
    }
    // Where a world point lands in the view the next frame draws.
    Point project(NPfloatXYZ w) {
        frame(false);
        GLdouble mv[16], pr[16], x, y, z;
        GLint vp[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, mv);
        glGetDoublev(GL_PROJECTION_MATRIX, pr);
        glGetIntegerv(GL_VIEWPORT, vp);
        gluProject(w.x, w.y, w.z, mv, pr, vp, &x, &y, &z);
        return Point{static_cast<int>(x), static_cast<int>(y)};
    }
    static bool inside(Point p) {
        return p.x >= 2 && p.y >= 2 && p.x < kNPtestGLSize - 2 && p.y < kNPtestGLSize - 2;
    }
    // The ball of a pin root (and the centre of any other root shape): 5 units up.
    Point ballOf(const NPnode* root) {
        return project({root->translate.x, root->translate.y, root->translate.z + 5.0f * root->scale.z});
    }
    // A press and a release of `button` at GL pixel p through the real pick frame.
    // Returns the console text; OUT: the pick_id and mode the press left.
    std::string click(int button, Point p, int32_t* pickId = nullptr, int32_t* mode = nullptr) {
        still();
        const int gx = p.x, gy = data->window_height - 1 - p.y;  // GLUT rows grow downward
        std::string out = capture([&] {
            npMouseButtonEvent(data, button, kNPmouseDown, gx, gy, npPickFrame);
            if (pickId) *pickId = data->pick_id;
            if (mode) *mode = data->mouse_mode;
            npMouseButtonEvent(data, button, kNPmouseUp, gx, gy, npPickFrame);
        });
        return out;
    }
    // Moves a root so its ball sits about 40 units ahead of the camera, `side`
    // units to the camera's right, whatever view the scene starts in.
    void placeInView(NPnode* root, float side) {
        frame(false);  // the camera update has set the viewing direction
        const NPnode* cam = data->selected_camera;
        NPfloatXYZ d = {cam->rotate_vec.x, cam->rotate_vec.y, cam->rotate_vec.z};
        const float len = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        d = {d.x / len, d.y / len, d.z / len};
        NPfloatXYZ right = {d.y, -d.x, 0.0f};  // dir x up(0, 0, 1)
        const float rl = sqrtf(right.x * right.x + right.y * right.y);
        right = {right.x / rl, right.y / rl, 0.0f};
        root->translate = {cam->translate.x + 40.0f * d.x + side * right.x,
                           cam->translate.y + 40.0f * d.y + side * right.y,
                           cam->translate.z + 40.0f * d.z - 5.0f * root->scale.z};
        frame(false);  // the node update may hold a root to its ground; let it
    }
    NPnode* newRoot() {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(nullptr, data, kNPnodePin); });
        return n;
    }
};

// ## pickgl-1: the pick pass draws each pin in its id colour on black
TEST_F(PickGLTest, PinCentreDecodesToPin) {
    data->background_color = {1.0f, 1.0f, 1.0f, 1.0f};  // the pick pass ignores it
    NPnode* a = newRoot();
    NPnode* b = newRoot();
    ASSERT_TRUE(a && b);
    placeInView(a, -6.0f);
    placeInView(b, 6.0f);
    const Point pa = ballOf(a), pb = ballOf(b);
    ASSERT_TRUE(inside(pa) && inside(pb)) << "both pins are in view";

    std::vector<NPubyteRGBA> f = frame(true);
    EXPECT_EQ(idAt(f, pa), a->id) << "pickgl-1.1";
    EXPECT_EQ(idAt(f, pb), b->id) << "pickgl-1.2";
    for (Point corner : {Point{0, 0}, Point{kNPtestGLSize - 1, kNPtestGLSize - 1}}) {
        const NPubyteRGBA& c = f[static_cast<size_t>(corner.y) * kNPtestGLSize + corner.x];
        EXPECT_EQ(c.r + c.g + c.b, 0) << "pickgl-1.3: background is black";
    }
    // Every drawn pixel decodes to a node of the scene: no lighting, blending or
    // texture bends an id colour into another id.
    for (size_t i = 0; i < f.size(); i++) {
        const int32_t id = npPickDecode(f[i].r, f[i].g, f[i].b);
        if (id == 0) continue;
        ASSERT_TRUE(id == a->id || id == b->id) << "pickgl-1.4: pixel " << i << " decodes to " << id;
    }
}

// ## pickgl-2: a click on a marker picks the node the marker belongs to
TEST_F(PickGLTest, ClickOnMarkerPicksItsNode) {
    NPnode* root = newRoot();
    NPnode* child = nullptr;
    capture([&] { child = npNodeNew(root, data, kNPnodePin); });
    ASSERT_TRUE(root && child);
    placeInView(root, 0.0f);
    const int32_t rootIndex = data->root_index;

    // Markers are what the current-root outline and the child's ring add.
    data->root_index = 1;
    std::vector<NPubyteRGBA> bare = frame(true);
    data->root_index = rootIndex;
    child->selected = 1;
    std::vector<NPubyteRGBA> marked = frame(true);

    int outline = 0, ring = 0;
    Point onOutline{-1, -1};
    for (int y = 0; y < kNPtestGLSize; y++) {
        for (int x = 0; x < kNPtestGLSize; x++) {
            const Point p{x, y};
            if (idAt(bare, p) == idAt(marked, p)) continue;
            const int32_t id = idAt(marked, p);
            ASSERT_TRUE(id == root->id || id == child->id) << "pickgl-2.1: marker pixel decodes to " << id;
            if (id == child->id) ring++;
            if (id == root->id && idAt(bare, p) == 0) outline++, onOutline = p;
        }
    }
    EXPECT_GT(outline, 0) << "pickgl-2.1: the outline shows on black";
    EXPECT_GT(ring, 0) << "pickgl-2.2: the selection ring shows";
    ASSERT_GE(onOutline.x, 0);

    // A click on the outline alone (outside the glyph) picks the root.
    int32_t pickId = 0, mode = 0;
    std::string out = click(kNPmouseLeft, onOutline, &pickId, &mode);
    EXPECT_EQ(pickId, root->id) << "pickgl-2.3";
    EXPECT_EQ(mode, 7) << "pickgl-2.3";
    EXPECT_EQ(out, "id: " + std::to_string(root->id) + " \n") << "pickgl-2.3";
    EXPECT_EQ(data->selected_node, root) << "pickgl-2.3";
}

// ## pickgl-3: a click on a grid line picks nothing and works on the camera
TEST_F(PickGLTest, ClickOnGridLinePicksNothing) {
    NPnode* grid = data->root_nodes[2];
    grid->texture_id = 0;  // lines only, so a lit pixel is a line
    capture([&] { npCommand(kNPcmdGrid, data); });
    ASSERT_EQ(data->selected_node, grid);
    data->background_color = {0.0f, 0.0f, 0.0f, 1.0f};

    std::vector<NPubyteRGBA> shown = frame(false);
    Point line{-1, -1};
    for (int i = 0; i < kNPtestGLSize * kNPtestGLSize && line.x < 0; i++) {
        const NPubyteRGBA& c = shown[i];
        if (c.r + c.g + c.b > 60) line = Point{i % kNPtestGLSize, i / kNPtestGLSize};
    }
    ASSERT_GE(line.x, 0) << "the grid is in view";
    EXPECT_EQ(idAt(frame(true), line), 0) << "pickgl-3.1: no grid in the pick pass";

    int32_t pickId = -1, mode = -1;
    std::string out = click(kNPmouseLeft, line, &pickId, &mode);
    EXPECT_EQ(pickId, 0) << "pickgl-3.2";
    EXPECT_EQ(mode, 5) << "pickgl-3.2: an orbit drag";
    EXPECT_EQ(out, "camera id: " + std::to_string(data->selected_camera->id) + "\n") << "pickgl-3.2";
    EXPECT_EQ(data->selected_node, grid) << "pickgl-3.3: the release gives the grid back";
    EXPECT_EQ(data->root_index, 2) << "pickgl-3.3";
}

// ## pickgl-4: left clicks make the node the only mark, right clicks toggle it
TEST_F(PickGLTest, LeftAndRightClickRules) {
    NPnode* a = newRoot();
    NPnode* b = newRoot();
    ASSERT_TRUE(a && b);
    placeInView(a, -6.0f);
    placeInView(b, 6.0f);
    const Point pa = ballOf(a), pb = ballOf(b);
    ASSERT_TRUE(inside(pa) && inside(pb));

    a->selected = 1;
    click(kNPmouseLeft, pb);
    EXPECT_EQ(b->selected, 1) << "pickgl-4.1";
    EXPECT_EQ(a->selected, 0) << "pickgl-4.1: the other mark is cleared";
    EXPECT_EQ(data->selected_node, b) << "pickgl-4.1";

    click(kNPmouseRight, ballOf(a));
    EXPECT_EQ(a->selected, 1) << "pickgl-4.2: a right click adds to the group";
    EXPECT_EQ(b->selected, 1) << "pickgl-4.2";
    EXPECT_EQ(data->selected_node, a) << "pickgl-4.2";

    std::string out = click(kNPmouseRight, ballOf(a));
    EXPECT_EQ(a->selected, 0) << "pickgl-4.3: a second right click takes it out";
    EXPECT_EQ(data->selected_node, a) << "pickgl-4.3: and it is still current";
    EXPECT_EQ(out, "id: " + std::to_string(a->id) + " \n") << "pickgl-4.3";

    // A left click on a marked node keeps the group.
    click(kNPmouseLeft, ballOf(b));
    EXPECT_EQ(b->selected, 1) << "pickgl-4.4";
    EXPECT_EQ(data->selected_node, b) << "pickgl-4.4";
}

// ## pickgl-5: a type-3 square is drawn in the pick pass but never reads as a node
TEST_F(PickGLTest, Type3SquarePicksNothing) {
    NPnode* sq = nullptr;
    capture([&] { sq = npNodeNew(nullptr, data, kNPnodeType3); });
    ASSERT_NE(sq, nullptr);
    sq->translate = {0.0f, 0.0f, 0.0f};
    sq->rotate = {180.0f, 0.0f, 0.0f};  // face up, towards the camera
    sq->scale = {0.05f, 0.05f, 0.05f};
    sq->color = {2, 200, 9, 255};       // as raw bytes this would read as id 182281
    data->root_nodes[2]->hide = 1;
    data->root_nodes[2]->texture_id = 0;
    data->background_color = {0.0f, 0.0f, 0.0f, 1.0f};

    const Point p = project(sq->translate);
    ASSERT_TRUE(inside(p));
    std::vector<NPubyteRGBA> shown = frame(false);
    const NPubyteRGBA& c = shown[static_cast<size_t>(p.y) * kNPtestGLSize + p.x];
    ASSERT_GT(c.r + c.g + c.b, 0) << "the square is drawn there";

    EXPECT_EQ(idAt(frame(true), p), 0) << "pickgl-5.1";
    int32_t pickId = -1;
    click(kNPmouseLeft, p, &pickId);
    EXPECT_EQ(pickId, 0) << "pickgl-5.2";
}

// ## pickgl-6: the GLUT callback picks what is shown, whatever the display path left behind
TEST_F(PickGLTest, CallbackPicksUnderAnyDisplayPath) {
    NPnode* pin = newRoot();
    ASSERT_NE(pin, nullptr);
    placeInView(pin, 0.0f);
    const Point p = ballOf(pin);
    ASSERT_TRUE(inside(p));
    const int gx = p.x, gy = kNPtestGLSize - 1 - p.y;

    static const struct { const char* tn; int window_height; bool red_masked; } kCases[] = {
        // the stereo path's reshape records no window size
        {"pickgl-6.1", 0, false},
        // the anaglyph right eye leaves red writes off, over a red frame
        {"pickgl-6.2", kNPtestGLSize, true},
    };
    for (const auto& c : kCases) {
        data->background_color = {1.0f, 0.0f, 0.0f, 1.0f};
        frame(false);
        still();
        data->window_height = c.window_height;
        if (c.red_masked) glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
        data->normalize_mode = 1;  // one pass without rescaling, for the next shown frame
        int32_t pickId = -1;
        capture([&] {
            npAppMouseButton(kNPmouseLeft, kNPmouseDown, gx, gy);
            pickId = data->pick_id;
            npAppMouseButton(kNPmouseLeft, kNPmouseUp, gx, gy);
        });
        GLboolean mask[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        EXPECT_EQ(pickId, pin->id) << c.tn;
        EXPECT_EQ(mask[0], c.red_masked ? GL_FALSE : GL_TRUE) << c.tn << ": the mask is given back";
        EXPECT_EQ(data->normalize_mode, 1) << c.tn << ": the pick frame, never shown, takes no one-pass mode";
        EXPECT_EQ(data->pick_pass, 0) << c.tn;
        data->normalize_mode = 2;
    }
}

}  // namespace
