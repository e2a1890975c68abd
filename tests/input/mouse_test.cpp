// SPDX-License-Identifier: MIT
// Mouse arithmetic: the ten-frame average, the orbit and its glide, camera steering
// and dragging of the selection.
#include "commands/mouse_motion.h"

#include <cmath>

#include "core/node_store.h"
#include "commands/update.h"
#include "support/context.h"

namespace {

class MouseMathTest : public ContextTest {
protected:
    NPnode* camera() { return data->root_nodes[1]; }
};

// ## mouse-1: the motion is averaged over ten frames and fades after a drag
TEST_F(MouseMathTest, TenFrameAverage) {
    // accumulated x and y per frame, the averages expected after it.
    static const struct { const char* tn; float ax, ay, dx, dy; } kFrames[] = {
        {"mouse-1.1", 100, -50, 10, -5}, {"mouse-1.2", 0, 0, 10, -5},  {"mouse-1.3", 0, 0, 10, -5},
        {"mouse-1.4", 0, 0, 10, -5},     {"mouse-1.5", 0, 0, 10, -5},  {"mouse-1.6", 0, 0, 10, -5},
        {"mouse-1.7", 0, 0, 10, -5},     {"mouse-1.8", 0, 0, 10, -5},  {"mouse-1.9", 0, 0, 10, -5},
        {"mouse-1.10", 30, 0, 13, -5},   {"mouse-1.11", 0, 0, 3, 0},   {"mouse-1.12", 7, 20, 3.7f, 2},
        {"mouse-1.13", 0, 0, 3.7f, 2},
    };
    for (const auto& f : kFrames) {
        data->mouse_accum_x = f.ax;
        data->mouse_accum_y = f.ay;
        npMouseAverage(data);
        EXPECT_FLOAT_EQ(data->mouse_dx, f.dx) << f.tn;
        EXPECT_FLOAT_EQ(data->mouse_dy, f.dy) << f.tn;
        EXPECT_EQ(data->mouse_accum_x, 0.0f) << f.tn;
        EXPECT_EQ(data->mouse_accum_y, 0.0f) << f.tn;
    }
}

// ## mouse-2: in fly mode the horizontal accumulator is kept, the vertical cleared
TEST_F(MouseMathTest, FlyKeepsHorizontalAccumulator) {
    data->mouse_mode = 2;
    data->mouse_accum_x = 30;
    data->mouse_accum_y = 40;
    for (int frame = 1; frame <= 12; frame++) {
        npMouseAverage(data);
        EXPECT_FLOAT_EQ(data->mouse_dx, 3.0f * (frame < 10 ? frame : 10)) << frame;
        EXPECT_FLOAT_EQ(data->mouse_dy, frame <= 10 ? 4.0f : 0.0f) << frame;
        EXPECT_EQ(data->mouse_accum_x, 30.0f);
        EXPECT_EQ(data->mouse_accum_y, 0.0f);
    }
}

// ## mouse-3: the orbit radius follows vertical motion in mode 4 only
TEST_F(MouseMathTest, OrbitRadius) {
    npNodeNew(nullptr, data, kNPnodePin);
    static const struct { const char* tn; int32_t mode; float dy, radius; } kCases[] = {
        {"mouse-3.1", 4, 100, 15}, {"mouse-3.2", 4, -100, 5}, {"mouse-3.3", 5, 100, 10},
        {"mouse-3.4", 7, 100, 10}, {"mouse-3.5", 4, 0, 10},
    };
    for (const auto& c : kCases) {
        camera()->proximity.x = 10;
        data->mouse_mode = c.mode;
        data->mouse_dy = c.dy;
        npCameraOrbit(data, camera());
        EXPECT_EQ(camera()->proximity.x, c.radius) << c.tn;
    }
}

// ## mouse-4: a new target makes the camera glide 5 % per frame onto its orbit,
// stopping within 0.1; then it follows the target exactly
TEST_F(MouseMathTest, OrbitGlide) {
    NPnode* pin = npNodeNew(nullptr, data, kNPnodePin);   // target (0, 0, 5)
    NPnode* cam = camera();
    cam->rotate = {90, 0, 0};            // level, heading +y: behind the target on -y
    cam->translate = {-27, -25, 9};
    cam->proximity.x = 10;
    data->orbit_gliding = 1;
    npCameraOrbit(data, cam);
    EXPECT_FLOAT_EQ(cam->translate.x, -25.65f);          // mouse-4.1
    EXPECT_FLOAT_EQ(cam->translate.y, -24.25f);
    EXPECT_FLOAT_EQ(cam->translate.z, 8.8f);
    EXPECT_EQ(data->orbit_target.z, 5.0f);

    int frames = 1;
    while (data->orbit_gliding && frames < 1000) {      // mouse-4.2
        const float dx = cam->translate.x, dy = cam->translate.y + 10.0f, dz = cam->translate.z - 5.0f;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        npCameraOrbit(data, cam);
        frames++;
        EXPECT_EQ(data->orbit_gliding == 0, distance < 0.1f) << "frame " << frames;
    }
    EXPECT_GT(frames, 100);
    EXPECT_LT(frames, 1000);
    EXPECT_NEAR(cam->translate.x, 0.0f, 1e-5);          // on the orbit at once
    EXPECT_FLOAT_EQ(cam->translate.y, -10.0f);
    EXPECT_FLOAT_EQ(cam->translate.z, 5.0f);

    pin->translate = {4, 0, 1};                          // mouse-4.3: the target moves
    npCameraOrbit(data, cam);
    EXPECT_EQ(data->orbit_target.z, 6.0f);
    EXPECT_NEAR(cam->translate.x, 4.0f, 1e-5);
    EXPECT_FLOAT_EQ(cam->translate.z, 6.0f);

    cam->rotate = {180, 0, 0};                           // mouse-4.4: looking up from below
    npCameraOrbit(data, cam);
    EXPECT_NEAR(cam->translate.y, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(cam->translate.z, -4.0f);

    data->mouse_mode = 2;                                // mouse-4.5: no orbit while flying
    data->selected_node = pin;
    data->root_index = 3;
    cam->translate = {1, 2, 3};
    capture([&] { npUpdateNodes(data); });
    EXPECT_EQ(cam->translate.y, 2.0f);
}

// ## mouse-5: the camera steers by mode: fly, heading, orbit
TEST_F(MouseMathTest, CameraSteering) {
    static const struct { const char* tn; int32_t mode; float tilt, heading, speed; bool moves; } kCases[] = {
        {"mouse-5.1", 2, 90, 0.15f, 0.1f, true}, {"mouse-5.2", 4, 90, 20, 0, false},
        {"mouse-5.3", 5, 100, 20, 0, false},     {"mouse-5.4", 0, 90, 0, 0, false},
        {"mouse-5.5", 6, 90, 0, 0, false},       {"mouse-5.6", 7, 90, 0, 0, false},
    };
    NPnode* cam = camera();
    for (const auto& c : kCases) {
        cam->rotate = {90, 0, 0};
        cam->translate = {0, 0, 0};
        data->fly_speed = 0;
        data->mouse_mode = c.mode;
        data->mouse_dx = 100;
        data->mouse_dy = -50;
        npCameraMouse(cam, data);
        EXPECT_FLOAT_EQ(cam->rotate.x, c.tilt) << c.tn;
        EXPECT_FLOAT_EQ(cam->rotate.y, c.heading) << c.tn;
        EXPECT_FLOAT_EQ(data->fly_speed, c.speed) << c.tn;
        if (c.moves) {
            const float h = c.heading / 57.29578f;
            EXPECT_FLOAT_EQ(cam->translate.x, std::sin(h) * 0.1f) << c.tn;
            EXPECT_FLOAT_EQ(cam->translate.y, std::cos(h) * 0.1f) << c.tn;
        } else {
            EXPECT_EQ(cam->translate.y, 0.0f) << c.tn;
        }
    }
    data->mouse_mode = 2;                // the fly speed builds up frame by frame
    data->fly_speed = 0;
    data->mouse_dx = 0;
    npCameraMouse(cam, data);
    npCameraMouse(cam, data);
    EXPECT_FLOAT_EQ(data->fly_speed, 0.2f);
    data->mouse_dy = 100;                // pointer down slows and then backs up
    npCameraMouse(cam, data);
    EXPECT_FLOAT_EQ(data->fly_speed, 0.0f);
    npCameraMouse(cam, data);
    EXPECT_FLOAT_EQ(data->fly_speed, -0.2f);
}

// ## mouse-6: dragging roots over the ground plane and children on their parent
TEST_F(MouseMathTest, MoveSelected) {
    NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* on_pin = npNodeNew(root, data, kNPnodePin);   // the root is a pin (topo 0, geometry 16)
    NPnode* torus = npNodeNew(nullptr, data, kNPnodePin);
    torus->topo = kNPtopoTorus;
    NPnode* on_torus = npNodeNew(torus, data, kNPnodePin);
    NPnode* cam = camera();
    cam->proximity.x = 10;

    enum Who { kRoot, kOnPin, kOnTorus };
    static const struct {
        const char* tn; Who who; int32_t mode; float heading, mdx, mdy; uint8_t ax, ay, az;
        NPfloatXYZ translate, scale; float ratio;
    } kCases[] = {
        {"mouse-6.1", kRoot, 7, 0, 100, 50, 1, 1, 1, {1.2f, -1.1f, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.2", kRoot, 6, 0, 100, 50, 1, 1, 1, {1.2f, 0, -1.1f}, {1, 1, 1}, 0.1f},
        {"mouse-6.3", kRoot, 7, 90, 100, 50, 1, 1, 1, {-1.1f, -1.2f, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.4", kRoot, 0, 0, 100, 50, 1, 1, 1, {1.2f, -1.1f, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.5", kOnPin, 7, 0, 100, -50, 1, 1, 1, {180, 0, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.6", kOnPin, 7, 0, 0, 50, 1, 1, 1, {159, 0, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.7", kOnPin, 6, 0, 100, 50, 0, 0, 1, {170, 0, 0}, {1, 1, 0.75f}, 0.2f},
        {"mouse-6.8", kOnPin, 6, 0, -2000, 0, 1, 1, 1, {170, 0, 0}, {1, 1, 1}, 0.01f},
        {"mouse-6.9", kOnTorus, 7, 0, 100, 50, 1, 1, 1, {230, -55, 0}, {1, 1, 1}, 0.1f},
        {"mouse-6.10", kOnTorus, 6, 0, 1000, -50, 1, 0, 1, {170, 0, 0}, {1.25f, 1, 1.25f}, 1.0f},
        {"mouse-6.11", kOnTorus, 0, 0, 100, 50, 1, 1, 1, {170, 0, 0}, {0.75f, 0.75f, 0.75f}, 0.2f},
    };
    for (const auto& c : kCases) {
        NPnode* n = c.who == kRoot ? root : c.who == kOnPin ? on_pin : on_torus;
        n->translate = {c.who == kRoot ? 0.0f : 170.0f, 0, 0};
        n->scale = {1, 1, 1};
        n->ratio = 0.1f;
        cam->rotate.y = c.heading;
        data->mouse_mode = c.mode;
        data->mouse_dx = c.mdx;
        data->mouse_dy = c.mdy;
        data->axis_x = c.ax;
        data->axis_y = c.ay;
        data->axis_z = c.az;
        EXPECT_EQ(capture([&] { npMoveSelected(n, data); }), "") << c.tn;
        EXPECT_NEAR(n->translate.x, c.translate.x, 1e-4) << c.tn;
        EXPECT_NEAR(n->translate.y, c.translate.y, 1e-4) << c.tn;
        EXPECT_NEAR(n->translate.z, c.translate.z, 1e-4) << c.tn;
        EXPECT_FLOAT_EQ(n->scale.x, c.scale.x) << c.tn;
        EXPECT_FLOAT_EQ(n->scale.y, c.scale.y) << c.tn;
        EXPECT_FLOAT_EQ(n->scale.z, c.scale.z) << c.tn;
        EXPECT_FLOAT_EQ(n->ratio, c.ratio) << c.tn;
    }
}

// ## mouse-7: a child without a parent is reported; without motion nothing changes
TEST_F(MouseMathTest, MoveSelectedEdges) {
    NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* child = npNodeNew(root, data, kNPnodePin);
    camera()->proximity.x = 10;
    data->mouse_mode = 7;
    data->mouse_dy = 5;
    NPnode* parent = child->parent;
    child->parent = nullptr;
    EXPECT_EQ(capture([&] { npMoveSelected(child, data); }),
              "err 2458 - id: 9 parent node is NULL\n");                     // mouse-7.1
    child->parent = parent;
    child->branch_level = -1;                                                // mouse-7.2
    EXPECT_EQ(capture([&] { npMoveSelected(child, data); }), "");
    EXPECT_EQ(child->translate.x, 0.0f);
    child->branch_level = 1;

    // mouse-7.3: a selected node that is not being dragged keeps its loaded values,
    // even those the drag would clamp.
    data->mouse_dx = data->mouse_dy = 0;
    child->ratio = 2.0f;
    child->translate.x = 400;
    for (int32_t mode : {0, 6, 7}) {
        data->mouse_mode = mode;
        npMoveSelected(child, data);
        EXPECT_EQ(child->ratio, 2.0f) << mode;
        EXPECT_EQ(child->translate.x, 400.0f) << mode;
    }
}

}  // namespace
