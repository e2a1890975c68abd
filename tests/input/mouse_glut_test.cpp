// SPDX-License-Identifier: MIT
// Mouse buttons without a window: the mode table, the pick on a press and the
// release rules, driven as sequences of button events with the picked node given.
#include "support/context.h"

#include <cstring>
#include <string>
#include <vector>

#include "commands/command.h"
#include "core/node_store.h"
#include "input/mouse_glut.h"

namespace {

// What the pick of a press sees under the pointer.
enum Role : int32_t { kNoPick = -1, kBg = 0, kRootA, kChildA, kRootB, kChildB, kRoleCount };

// The pick frame of the test: the id under the pointer given by the sequence
// instead of read back from a drawn frame; the press applies the real selection
// rules to it.
struct PickProbe {
    int32_t answer = 0;
    int calls = 0;
    int last_x = 0, last_y = 0, pick_pass_seen = 0;
};
PickProbe g_probe;

int32_t probePick(NPdata* data, int x, int y) {
    g_probe.calls++;
    g_probe.last_x = x;
    g_probe.last_y = y;
    g_probe.pick_pass_seen = data->pick_pass;
    return g_probe.answer;
}

// Two pin roots with a child each; pin root B is current, as after creating it.
class MouseTest : public ContextTest {
protected:
    NPnode* nodes[kRoleCount] = {};
    void SetUp() override {
        ContextTest::SetUp();
        capture([&] {
            nodes[kRootA] = npNodeNew(nullptr, data, kNPnodePin);
            nodes[kChildA] = npNodeNew(nodes[kRootA], data, kNPnodePin);
            nodes[kRootB] = npNodeNew(nullptr, data, kNPnodePin);
            nodes[kChildB] = npNodeNew(nodes[kRootB], data, kNPnodePin);
        });
        for (int r = kRootA; r < kRoleCount; r++) ASSERT_NE(nodes[r], nullptr);
        data->window_height = 480;
        g_probe = PickProbe{};
    }
    // A fresh context and scene for the next case of a table.
    void reset() { TearDown(); SetUp(); }
    int32_t idOf(int32_t role) { return role > kBg ? nodes[role]->id : 0; }

    // One event; checks whether it picked. Returns its console text.
    std::string event(int button, int state, int32_t role, const char* tn) {
        const int callsBefore = g_probe.calls;
        g_probe.answer = idOf(role);
        std::string out = capture([&] { npMouseButtonEvent(data, button, state, 100, 30, probePick); });
        EXPECT_EQ(g_probe.calls - callsBefore, role == kNoPick ? 0 : 1) << tn << ": pick count";
        return out;
    }
    // Expected console text: {cam} the active camera's id, {B} pin root B's,
    // {a} child A's.
    std::string expand(std::string s) {
        const struct { const char* token; int32_t id; } kTokens[] = {
            {"{cam}", data->selected_camera ? data->selected_camera->id : -1},
            {"{B}", idOf(kRootB)},
            {"{a}", idOf(kChildA)},
        };
        for (const auto& t : kTokens)
            for (size_t at; (at = s.find(t.token)) != std::string::npos;)
                s.replace(at, strlen(t.token), std::to_string(t.id));
        return s;
    }
};

constexpr int L = kNPmouseLeft, R = kNPmouseRight, M = kNPmouseMiddle;
constexpr int D = kNPmouseDown, U = kNPmouseUp;

struct Ev { int button, state; int32_t pick; int mode; };

// ## mouse_glut-1: the mode follows the buttons held and whether the press picked a node
TEST_F(MouseTest, ModeTable) {
    static const struct { const char* tn; Ev ev[4]; int count; } kCases[] = {
        {"mouse_glut-1.1", {{L, D, kBg, 5}, {L, U, kNoPick, 0}}, 2},
        {"mouse_glut-1.2", {{R, D, kBg, 2}, {R, U, kNoPick, 0}}, 2},
        // the second button of a pair never picks
        {"mouse_glut-1.3", {{L, D, kBg, 5}, {R, D, kNoPick, 4}, {R, U, kNoPick, 5}, {L, U, kNoPick, 0}}, 4},
        {"mouse_glut-1.4", {{R, D, kBg, 2}, {L, D, kNoPick, 4}, {L, U, kNoPick, 2}, {R, U, kNoPick, 0}}, 4},
        {"mouse_glut-1.5", {{L, D, kChildA, 7}, {L, U, kNoPick, 0}}, 2},
        {"mouse_glut-1.6", {{R, D, kChildB, 6}, {R, U, kNoPick, 0}}, 2},
        // a picked drag stays a drag of the selection with both buttons; the
        // first release ends the pick
        {"mouse_glut-1.7", {{L, D, kRootA, 7}, {R, D, kNoPick, 7}, {R, U, kNoPick, 5}, {L, U, kNoPick, 0}}, 4},
        {"mouse_glut-1.8", {{R, D, kRootA, 6}, {L, D, kNoPick, 7}, {L, U, kNoPick, 2}, {R, U, kNoPick, 0}}, 4},
        // the middle button picks but holds no flag, so it leaves the mode at 0
        {"mouse_glut-1.9", {{M, D, kChildA, 0}, {M, U, kNoPick, 0}}, 2},
        // wheel notches arrive as buttons 3 and 4 (5 and 6 sideways): no pick, no mode
        {"mouse_glut-1.10", {{3, D, kNoPick, 0}, {3, U, kNoPick, 0}}, 2},
        {"mouse_glut-1.12", {{L, D, kBg, 5}, {4, D, kNoPick, 5}, {4, U, kNoPick, 5}, {L, U, kNoPick, 0}}, 4},
        {"mouse_glut-1.13", {{5, D, kNoPick, 0}, {6, U, kNoPick, 0}}, 2},
        // a state that is neither down nor up changes no button and picks nothing
        {"mouse_glut-1.11", {{L, D, kBg, 5}, {L, 7, kNoPick, 5}, {L, U, kNoPick, 0}}, 3},
    };
    for (const auto& c : kCases) {
        for (int i = 0; i < c.count; i++) {
            const Ev& e = c.ev[i];
            std::string step = std::string(c.tn) + " step " + std::to_string(i + 1);
            event(e.button, e.state, e.pick, step.c_str());
            EXPECT_EQ(data->mouse_mode, e.mode) << step;
        }
        EXPECT_EQ(data->mouse_left_down, 0) << c.tn;
        EXPECT_EQ(data->mouse_right_down, 0) << c.tn;
        EXPECT_EQ(data->pick_id, 0) << c.tn;
        reset();
    }
}

// ## mouse_glut-2: a press on empty space drives the camera; the release hands the selection back
TEST_F(MouseTest, ReleaseRules) {
    enum Start { kPinCurrent, kCameraCurrent, kGridCurrent };
    static const struct {
        const char* tn;
        Start start;
        Ev ev[4];
        int count;
        const char* console;
        int32_t root_index;   // after the sequence
        int32_t selected;     // role of selected_node after, or -1: the active camera, -2: the grid root
    } kCases[] = {
        {"mouse_glut-2.1", kPinCurrent, {{L, D, kBg, 5}, {L, U, kNoPick, 0}}, 2,
         "camera id: {cam}\npin id: {B}\n", 4, kRootB},
        {"mouse_glut-2.2", kPinCurrent, {{R, D, kBg, 2}, {R, U, kNoPick, 0}}, 2,
         "camera id: {cam}\npin id: {B}\n", 4, kRootB},
        // the selection comes back only once both buttons are up
        {"mouse_glut-2.3", kPinCurrent, {{L, D, kBg, 5}, {R, D, kNoPick, 4}, {L, U, kNoPick, 2}, {R, U, kNoPick, 0}}, 4,
         "camera id: {cam}\npin id: {B}\n", 4, kRootB},
        {"mouse_glut-2.4", kPinCurrent, {{M, D, kBg, 0}, {M, U, kNoPick, 0}}, 2,
         "camera id: {cam}\npin id: {B}\n", 4, kRootB},
        // with the camera current there is nothing to hand back
        {"mouse_glut-2.5", kCameraCurrent, {{L, D, kBg, 5}, {L, U, kNoPick, 0}}, 2, "", 1, -1},
        {"mouse_glut-2.6", kGridCurrent, {{L, D, kBg, 5}, {L, U, kNoPick, 0}}, 2,
         "camera id: {cam}\n", 2, -2},
        // a click on a node keeps it current after the release
        {"mouse_glut-2.7", kPinCurrent, {{L, D, kChildA, 7}, {L, U, kNoPick, 0}}, 2, "id: {a} \n", 3, kChildA},
        {"mouse_glut-2.8", kCameraCurrent, {{L, D, kChildA, 7}, {L, U, kNoPick, 0}}, 2,
         "pin id: {B}\nid: {a} \n", 3, kChildA},
    };
    for (const auto& c : kCases) {
        capture([&] {
            if (c.start == kCameraCurrent) npCommand(kNPcmdCamera, data);
            if (c.start == kGridCurrent) npCommand(kNPcmdGrid, data);
        });
        std::string out;
        for (int i = 0; i < c.count; i++) {
            const Ev& e = c.ev[i];
            std::string step = std::string(c.tn) + " step " + std::to_string(i + 1);
            out += event(e.button, e.state, e.pick, step.c_str());
            EXPECT_EQ(data->mouse_mode, e.mode) << step;
        }
        EXPECT_EQ(out, expand(c.console)) << c.tn;
        EXPECT_EQ(data->root_index, c.root_index) << c.tn;
        NPnode* want = c.selected == -1 ? data->selected_camera
                     : c.selected == -2 ? data->root_nodes[2] : nodes[c.selected];
        EXPECT_EQ(data->selected_node, want) << c.tn;
        reset();
    }
}

// ## mouse_glut-3: a fly ends the orbit; an orbit drag keeps it
TEST_F(MouseTest, FlyReleaseDropsOrbitRadius) {
    NPnode* camera = data->selected_camera;
    ASSERT_NE(camera, nullptr);
    event(R, D, kBg, "mouse_glut-3.1");
    EXPECT_GT(camera->proximity.x, 0.0f) << "mouse_glut-3.1: the press takes the pin as target";
    event(R, U, kNoPick, "mouse_glut-3.1");
    EXPECT_EQ(camera->proximity.x, 0.0f) << "mouse_glut-3.1";

    event(L, D, kBg, "mouse_glut-3.2");
    const float radius = camera->proximity.x;
    EXPECT_GT(radius, 0.0f) << "mouse_glut-3.2: a new target sets the radius again";
    event(L, U, kNoPick, "mouse_glut-3.2");
    EXPECT_EQ(camera->proximity.x, radius) << "mouse_glut-3.2";
}

// ## mouse_glut-4: a press picks at the GL row under the pointer inside the pick pass
TEST_F(MouseTest, PressPicksAtGlRow) {
    data->fly_speed = 3.0f;
    data->mouse_dx = 4.0f;
    data->mouse_dy = 5.0f;
    event(L, D, kBg, "mouse_glut-4.1");
    EXPECT_EQ(g_probe.last_x, 100) << "mouse_glut-4.1";
    EXPECT_EQ(g_probe.last_y, 480 - 1 - 30) << "mouse_glut-4.1";
    EXPECT_EQ(g_probe.pick_pass_seen, 1) << "mouse_glut-4.1";
    EXPECT_EQ(data->pick_pass, 0) << "mouse_glut-4.1";
    EXPECT_EQ(data->pick_root_index, 4) << "mouse_glut-4.1: the root current before the press";
    EXPECT_EQ(data->fly_speed, 0.0f) << "mouse_glut-4.2";
    EXPECT_EQ(data->mouse_dx, 0.0f) << "mouse_glut-4.2";
    EXPECT_EQ(data->mouse_dy, 0.0f) << "mouse_glut-4.2";
    EXPECT_EQ(data->mouse_x, 100) << "mouse_glut-4.2";
    EXPECT_EQ(data->mouse_y, 30) << "mouse_glut-4.2";
}

// ## mouse_glut-5: a pick takes the picked pin's root as the orbit target
TEST_F(MouseTest, PickTargetsPickedRoot) {
    NPnode* rootA = nodes[kRootA];
    data->orbit_gliding = 0;
    event(L, D, kChildA, "mouse_glut-5.1");
    EXPECT_EQ(data->pin_root_index, 3) << "mouse_glut-5.1";
    EXPECT_EQ(data->orbit_target.x, rootA->translate.x) << "mouse_glut-5.1";
    EXPECT_EQ(data->orbit_target.y, rootA->translate.y) << "mouse_glut-5.1";
    EXPECT_EQ(data->orbit_target.z, rootA->translate.z + 5.0f * rootA->scale.z) << "mouse_glut-5.1";
    EXPECT_EQ(data->orbit_gliding, 1) << "mouse_glut-5.1";
}

// ## mouse_glut-6: motion accumulates the pointer's way since the last frame
TEST_F(MouseTest, MotionAccumulates) {
    event(L, D, kBg, "mouse_glut-6.1");
    npMouseMotionEvent(data, 110, 25);
    npMouseMotionEvent(data, 130, 45);
    EXPECT_EQ(data->mouse_accum_x, 30.0f) << "mouse_glut-6.1";
    EXPECT_EQ(data->mouse_accum_y, 15.0f) << "mouse_glut-6.1";
    EXPECT_EQ(data->mouse_x, 130) << "mouse_glut-6.1";
    EXPECT_EQ(data->mouse_y, 45) << "mouse_glut-6.1";
}

}  // namespace

namespace {

// ## mouse_glut-7: the wheel zooms by a tenth of the distance per notch, towards
// the orbited pin or along the view, and never picks or selects
TEST_F(MouseTest, WheelZooms) {
    static const struct {
        const char* what;
        float radius;          // the active camera's orbit radius (0: not orbiting)
        int mode;              // mouse_mode during the notches
        std::vector<int> buttons;
        float want_radius;     // after the notches
        float want_distance;   // from the orbit target, when not orbiting
    } kCases[] = {
        {"in while orbiting", 20.0f, 0, {3}, 18.0f, 0},
        {"in twice", 20.0f, 0, {3, 3}, 16.2f, 0},
        {"in then out comes back", 20.0f, 0, {3, 4}, 20.0f, 0},
        {"far away, the same share", 2000.0f, 0, {4}, 2000.0f / 0.9f, 0},
        {"while orbiting with the left button down", 20.0f, 5, {3}, 18.0f, 0},
        {"not orbiting: along the view", 0.0f, 0, {3}, 0.0f, 45.0f},
        {"not orbiting, out", 0.0f, 0, {4}, 0.0f, 50.0f / 0.9f},
        {"flying: along the view", 20.0f, 2, {3}, 20.0f, 45.0f},
        {"sideways wheel does nothing", 20.0f, 0, {5, 6}, 20.0f, 0},
    };
    for (const auto& c : kCases) {
        NPnode* camera = data->selected_camera;
        ASSERT_NE(camera, nullptr);
        // The camera 50 from the target, looking straight at it (tilt 90 is level,
        // heading 0 looks along +y).
        data->orbit_target = {0.0f, 0.0f, 0.0f};
        camera->translate = {0.0f, -50.0f, 0.0f};
        camera->rotate = {90.0f, 0.0f, 0.0f};
        camera->proximity.x = c.radius;
        data->mouse_mode = c.mode;
        NPnode* selected = data->selected_node;
        const int32_t root_index = data->root_index;
        for (int b : c.buttons) {
            event(b, D, kNoPick, c.what);
            event(b, U, kNoPick, c.what);
        }
        EXPECT_NEAR(camera->proximity.x, c.want_radius, c.want_radius * 1e-5f) << c.what;
        if (c.want_distance > 0) {
            EXPECT_NEAR(camera->translate.y, -c.want_distance, 1e-3f) << c.what;
            EXPECT_NEAR(camera->translate.x, 0.0f, 1e-3f) << c.what;
            EXPECT_NEAR(camera->translate.z, 0.0f, 1e-3f) << c.what;
        } else {
            EXPECT_FLOAT_EQ(camera->translate.y, -50.0f) << c.what << ": the orbit update moves it";
        }
        EXPECT_EQ(data->selected_node, selected) << c.what;
        EXPECT_EQ(data->root_index, root_index) << c.what;
        EXPECT_EQ(data->mouse_mode, c.mode) << c.what;
        reset();
    }
}

}  // namespace
