// SPDX-License-Identifier: MIT
// The overview: every tower in view, a glide like a click's, and back again.
#include "commands/overview.h"

#include <cmath>

#include "commands/mouse_motion.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class OverviewTest : public ContextTest {
protected:
    NPnode* pin(float x, float y, float z = 0.0f, float s = 1.0f) {
        NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
        n->translate = {x, y, z};
        n->scale = {s, s, s};
        return n;
    }
    NPnode* camera() { return data->selected_camera; }
    // Frames of the glide until it ends (or a bound that shows it never would).
    int glideToEnd() {
        int frames = 0;
        while (npOverviewGlide(data, camera()) && frames < 10000) frames++;
        return frames;
    }
    void toggle() { capture([&] { npOverviewToggle(data); }); }
};

// Whether a point lies inside the camera's view: the angle from the view
// direction to it within half the 35-degree view.
bool inView(const NPcameraView& v, NPfloatXYZ p) {
    const float a = (90.0f - v.rotate.x) / kNPradToDeg, h = v.rotate.y / kNPradToDeg;
    const float dir[3] = {std::sin(h) * std::cos(a), std::cos(h) * std::cos(a), -std::sin(a)};
    const float to[3] = {p.x - v.translate.x, p.y - v.translate.y, p.z - v.translate.z};
    const float len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const float cosine = (dir[0] * to[0] + dir[1] * to[1] + dir[2] * to[2]) / len;
    return cosine >= std::cos(17.5f / kNPradToDeg);
}

// The view found for a box sees all of its corners, whatever the heading and
// however the towers are spread.
TEST_F(OverviewTest, ViewHoldsEveryCorner) {
    const struct { NPbounds box; float heading; float aspect; } cases[] = {
        {{{-1, -1, 0}, {1, 1, 5}}, 0.0f, 1.0f},
        {{{-500, -20, 0}, {500, 20, 5}}, 0.0f, 1.6f},     // a long row, seen end on
        {{{-500, -20, 0}, {500, 20, 5}}, 90.0f, 1.6f},    // and side on
        {{{200, 300, -10}, {260, 900, 400}}, 215.0f, 0.5f},  // far off, tall, narrow window
    };
    for (const auto& c : cases) {
        NPcameraView v = npOverviewView(c.box, c.heading, 45.0f, c.aspect);
        for (int i = 0; i < 8; i++) {
            NPfloatXYZ p = {(i & 1) ? c.box.hi.x : c.box.lo.x, (i & 2) ? c.box.hi.y : c.box.lo.y,
                            (i & 4) ? c.box.hi.z : c.box.lo.z};
            EXPECT_TRUE(inView(v, p)) << "heading " << c.heading << " corner " << i;
        }
        EXPECT_EQ(v.rotate.y, c.heading) << "the overview keeps the heading";
    }
}

TEST_F(OverviewTest, BoundsCoverEveryVisibleRoot) {
    NPbounds b;
    ASSERT_TRUE(npSceneBounds(data, &b)) << "the initial scene has its grid";
    pin(-30, 4);
    pin(50, -70, 0, 2);
    NPnode* hidden = pin(9000, 9000);
    hidden->hide = 1;
    ASSERT_TRUE(npSceneBounds(data, &b));
    EXPECT_LE(b.lo.x, -30.0f);
    EXPECT_GE(b.hi.x, 50.0f);
    EXPECT_LE(b.lo.y, -70.0f);
    EXPECT_GE(b.hi.z, 10.0f) << "the taller tower's top";
    EXPECT_LT(b.hi.x, 1000.0f) << "a hidden root is not looked for";
}

// F4 glides there a share per frame, F4 again glides back to exactly the view it left.
TEST_F(OverviewTest, GlidesThereAndBack) {
    pin(-100, 0);
    pin(100, 200);
    NPnode* cam = camera();
    cam->translate = {3, -4, 2};
    cam->rotate = {80, 350, 0};
    cam->proximity.x = 12.0f;
    const NPcameraView before = {cam->translate, cam->rotate, cam->proximity.x};

    toggle();
    ASSERT_EQ(data->commands.overview.on, 1);
    const NPcameraView goal = data->commands.overview.goal;
    ASSERT_TRUE(npOverviewGlide(data, cam));
    EXPECT_NEAR(cam->translate.x, before.translate.x + 0.05f * (goal.translate.x - before.translate.x), 1e-3);
    EXPECT_NE(cam->translate.x, goal.translate.x) << "a glide, not a jump";
    EXPECT_GT(glideToEnd(), 20);
    EXPECT_EQ(cam->translate.x, goal.translate.x);
    EXPECT_EQ(cam->translate.z, goal.translate.z);
    EXPECT_EQ(cam->rotate.x, 45.0f);
    EXPECT_EQ(cam->proximity.x, 0.0f) << "no orbit pulls it back to the tower";

    toggle();
    EXPECT_EQ(data->commands.overview.on, 0);
    glideToEnd();
    EXPECT_EQ(cam->translate.x, before.translate.x);
    EXPECT_EQ(cam->translate.y, before.translate.y);
    EXPECT_EQ(cam->rotate.y, before.rotate.y);
    EXPECT_EQ(cam->proximity.x, 12.0f) << "its orbit resumes";
    EXPECT_FALSE(npOverviewGlide(data, cam));
}

// A heading across the wrap turns the short way.
TEST_F(OverviewTest, HeadingTurnsTheShortWay) {
    pin(0, 0);
    camera()->rotate = {90, 350, 0};
    toggle();
    data->commands.overview.goal.rotate.y = 10.0f;
    npOverviewGlide(data, camera());
    EXPECT_GT(camera()->rotate.y, 350.0f);
}

// A click's new target, or a drag of the camera, takes over from the glide.
TEST_F(OverviewTest, ClickOrDragEndsTheGlide) {
    NPnode* p = pin(40, 40);
    toggle();
    data->selected_node = camera();
    data->mouse_mode = 5;
    EXPECT_FALSE(npOverviewGlide(data, camera()));
    data->mouse_mode = 0;
    toggle();   // back
    EXPECT_TRUE(npOverviewGlide(data, camera()));
    data->pin_root_index = data->root_count - 1;
    ASSERT_EQ(data->root_nodes[data->pin_root_index], p);
    npCameraTarget(data);
    EXPECT_FALSE(npOverviewGlide(data, camera()));
    EXPECT_EQ(data->commands.overview.on, 0);
}

}  // namespace
