// SPDX-License-Identifier: MIT
// The node animation update: rates, limits, angle rules, topology wrapping, cube
// face crossing, post-order and freeze, grids and cameras.
#include "commands/update.h"

#include <pthread.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/node_store.h"
#include "platform/thread.h"
#include "support/context.h"

namespace {

class UpdateTest : public ContextTest {
protected:
    NPnode* pin = nullptr;
    void SetUp() override {
        ContextTest::SetUp();
        pin = npNodeNew(nullptr, data, kNPnodePin);   // root 3 at the origin
        ASSERT_NE(pin, nullptr);
        // Keep the camera out of the way: the selection stays on the pin tree.
    }
    std::string update() { return capture([&] { npUpdateNodes(data); }); }
    NPnode* newChild(NPnode* parent) { return npNodeNew(parent, data, kNPnodePin); }
};

// ## update-1: orientation rules: tilt clamped, heading and roll wrapped once
TEST_F(UpdateTest, OrientationRules) {
    static const struct { const char* tn; float from, rate, to; int axis; } kCases[] = {
        {"update-1.1", 179.5f, 1.0f, 180.0f, 0},  {"update-1.2", 0.5f, -1.0f, 0.0f, 0},
        {"update-1.3", 90.0f, 1.0f, 91.0f, 0},    {"update-1.4", 359.5f, 1.0f, 0.5f, 1},
        {"update-1.5", 0.5f, -1.0f, 359.5f, 1},   {"update-1.6", 360.0f, 0.0f, 360.0f, 1},
        {"update-1.7", 179.5f, 1.0f, -179.5f, 2}, {"update-1.8", -179.5f, -1.0f, 179.5f, 2},
        {"update-1.9", 180.0f, 0.0f, 180.0f, 2},  {"update-1.10", 900.0f, 0.0f, 540.0f, 1},
    };
    for (const auto& c : kCases) {
        float* angle = c.axis == 0 ? &pin->rotate.x : c.axis == 1 ? &pin->rotate.y : &pin->rotate.z;
        float* rate = c.axis == 0 ? &pin->rotate_rate.x : c.axis == 1 ? &pin->rotate_rate.y : &pin->rotate_rate.z;
        *angle = c.from;
        *rate = c.rate;
        EXPECT_EQ(update(), "") << c.tn;
        EXPECT_EQ(*angle, c.to) << c.tn;
        *angle = 0.0f;
        *rate = 0.0f;
    }
    pin->rotate = {179.5f, 0, 0};   // and it stays at the clamp
    pin->rotate_rate = {1, 0, 0};
    update();
    update();
    EXPECT_EQ(pin->rotate.x, 180.0f);
}

// ## update-2: rates, scale growth and position limits (lower first, upper wins)
TEST_F(UpdateTest, RatesAndLimits) {
    pin->translate_rate = {0.5f, -0.25f, -1.0f};
    pin->translate.z = 2.5f;
    pin->scale_rate = {0.1f, 0.0f, -0.5f};
    for (int i = 0; i < 4; i++) update();
    EXPECT_EQ(pin->translate.x, 2.0f);
    EXPECT_EQ(pin->translate.y, -1.0f);
    EXPECT_EQ(pin->translate.z, 0.0f);               // update-2.1: the default z floor
    EXPECT_EQ(pin->scale.z, 0.0625f);                // update-2.2: multiplied per update
    EXPECT_FLOAT_EQ(pin->scale.x, 1.4641f);

    static const struct { const char* tn; uint8_t lo, hi; float lo_v, hi_v, from, to; } kCases[] = {
        {"update-2.3", 1, 0, -2.0f, 0.0f, -5.0f, -2.0f},
        {"update-2.4", 0, 1, 0.0f, 3.0f, 5.0f, 3.0f},
        {"update-2.5", 1, 1, 5.0f, 3.0f, 4.0f, 3.0f},    // crossed: the upper bound wins
        {"update-2.6", 1, 1, 5.0f, 3.0f, 0.0f, 3.0f},
        {"update-2.7", 0, 0, 5.0f, 3.0f, -9.0f, -9.0f},
        {"update-2.8", 1, 1, -1.0f, 1.0f, 0.5f, 0.5f},
    };
    pin->translate_rate = {0, 0, 0};
    pin->scale_rate = {0, 0, 0};
    for (const auto& c : kCases) {
        pin->trigger_lo = {c.lo, c.lo, 0};
        pin->trigger_hi = {c.hi, 0, 0};
        pin->limit_lo = {c.lo_v, c.lo_v, 0};
        pin->limit_hi = {c.hi_v, c.hi_v, 0};
        pin->translate = {c.from, c.from, 0};
        update();
        EXPECT_EQ(pin->translate.x, c.to) << c.tn;
        EXPECT_EQ(pin->translate.y, c.lo && c.from < c.lo_v ? c.lo_v : c.from) << c.tn << " y";
    }
}

// ## update-3: surface angles wrap on sphere, torus and pin parents, not on others
TEST_F(UpdateTest, TopologyWrap) {
    static const struct { const char* tn; int32_t parent_topo, own_topo; float from, rate, to; } kCases[] = {
        {"update-3.1", kNPtopoTorus, kNPtopoTorus, 179.0f, 2.0f, -179.0f},
        {"update-3.2", kNPtopoDefault, kNPtopoPin, 179.0f, 2.0f, 181.0f},   // a pin's height grows
        {"update-3.3", kNPtopoPin, kNPtopoPin, 179.0f, 2.0f, -179.0f},
        {"update-3.4", kNPtopoSphere, kNPtopoSphere, -179.0f, -2.0f, 179.0f},
        {"update-3.5", kNPtopoDefault, kNPtopoDefault, 179.0f, 2.0f, -179.0f},
        {"update-3.6", kNPtopoSphere, kNPtopoCube, 179.0f, 2.0f, 181.0f},
        {"update-3.7", kNPtopoTorus, kNPtopoTorus, 539.0f, 2.0f, 181.0f},   // wraps once only
    };
    NPnode* child = newChild(pin);
    for (const auto& c : kCases) {
        pin->topo = c.parent_topo;
        child->topo = c.own_topo;
        child->translate = {c.from, c.from, 0};
        child->translate_rate = {c.rate, c.rate, 0};
        EXPECT_EQ(update(), "") << c.tn;
        EXPECT_EQ(child->translate.x, c.to) << c.tn;
        EXPECT_EQ(child->translate.y, c.to) << c.tn;
    }
}

// ## update-4: a child on a cube walks onto the neighbouring face
TEST_F(UpdateTest, CubeFaceCrossing) {
    // facet before, the edge crossed (x+, x-, y+, y-), facet after.
    static const struct { const char* tn; int32_t before; char edge; int32_t after; } kCases[] = {
        {"update-4.1", 1, 'X', 3},  {"update-4.2", 1, 'x', 4},  {"update-4.3", 2, 'X', 4},
        {"update-4.4", 2, 'x', 3},  {"update-4.5", 3, 'X', 2},  {"update-4.6", 3, 'x', 1},
        {"update-4.7", 4, 'X', 1},  {"update-4.8", 4, 'x', 2},  {"update-4.9", 5, 'X', 1},
        {"update-4.10", 5, 'x', 2}, {"update-4.11", 6, 'X', 2}, {"update-4.12", 6, 'x', 1},
        {"update-4.13", 0, 'X', 3}, {"update-4.14", 0, 'x', 4}, {"update-4.15", 9, 'X', 3},
        {"update-4.16", 5, 'Y', 3}, {"update-4.17", 4, 'Y', 5}, {"update-4.18", 6, 'Y', 3},
        {"update-4.19", 5, 'y', 4}, {"update-4.20", 1, 'y', 6}, {"update-4.21", 0, 'Y', 5},
        {"update-4.22", -1, 'y', 6},
    };
    NPnode* child = newChild(pin);
    pin->topo = kNPtopoCube;
    for (const auto& c : kCases) {
        child->facet = c.before;
        const bool on_x = c.edge == 'X' || c.edge == 'x';
        const float sign = (c.edge == 'X' || c.edge == 'Y') ? 1.0f : -1.0f;
        child->translate = {on_x ? 179.0f * sign : 0.0f, on_x ? 0.0f : 179.0f * sign, 0};
        child->translate_rate = {on_x ? 2.0f * sign : 0.0f, on_x ? 0.0f : 2.0f * sign, 0};
        EXPECT_EQ(update(), "id: 9   facet: " + std::to_string(c.after) + "\n") << c.tn;
        EXPECT_EQ(child->facet, c.after) << c.tn;
        EXPECT_EQ(on_x ? child->translate.x : child->translate.y, -179.0f * sign) << c.tn;
    }
    // Both edges in one update: x first, then y with the facet it gave.
    child->facet = 1;                                                  // update-4.23
    child->translate = {179, 179, 0};
    child->translate_rate = {2, 2, 0};
    EXPECT_EQ(update(), "id: 9   facet: 3\nid: 9   facet: 5\n");
    child->translate_rate = {0, 0, 0};                                 // update-4.24: inside, silent
    child->translate = {170, -170, 0};
    EXPECT_EQ(update(), "");
    EXPECT_EQ(child->facet, 5);
}

// ## update-5: subtrees go before their parent; a frozen node stops only itself
TEST_F(UpdateTest, PostOrderAndFreeze) {
    NPnode* child = newChild(pin);     // id 9
    NPnode* grandchild = newChild(child);   // id 10
    NPnode* sibling = newChild(pin);   // id 11
    pin->topo = child->topo = kNPtopoCube;
    for (NPnode* n : {child, grandchild, sibling}) {
        n->facet = 1;
        n->translate = {179, 0, 0};
        n->translate_rate = {2, 0, 0};
    }
    EXPECT_EQ(update(), "id: 10   facet: 3\nid: 9   facet: 3\nid: 11   facet: 3\n");  // update-5.1

    pin->freeze = 1;                   // update-5.2: a frozen root, moving children
    pin->translate_rate = {1, 1, 1};
    child->translate = {0, 0, 0};
    child->translate_rate = {1, 0, 0};
    update();
    EXPECT_EQ(pin->translate.x, 0.0f);
    EXPECT_EQ(child->translate.x, 1.0f);
    child->freeze = 1;                 // update-5.3: a frozen child, moving grandchild
    grandchild->translate = {0, 0, 0};
    grandchild->translate_rate = {0, 3, 0};
    update();
    EXPECT_EQ(child->translate.x, 1.0f);
    EXPECT_EQ(grandchild->translate.y, 3.0f);

    NPnode* world = data->root_nodes[0];   // update-5.4: the world root is never updated
    world->translate_rate = {1, 1, 1};
    update();
    EXPECT_EQ(world->translate.x, 0.0f);
}

// ## update-6: the grid root only grows; other grids move like nodes
TEST_F(UpdateTest, Grids) {
    NPnode* grid_root = data->root_nodes[2];
    grid_root->scale_rate = {0.5f, 0, 0};
    grid_root->translate_rate = {1, 1, 1};
    grid_root->rotate_rate = {1, 1, 1};
    NPnode* grid = npNodeNew(grid_root, data, kNPnodeGrid);
    grid->translate_rate = {0, 0, -4};
    grid->scale_rate = {0.5f, 0, 0};
    data->selected_node = pin;
    data->root_index = 3;
    update();
    EXPECT_EQ(grid_root->scale.x, 1.5f);
    EXPECT_EQ(grid_root->translate.x, 0.0f);
    EXPECT_EQ(grid_root->rotate.x, 0.0f);
    EXPECT_EQ(grid->scale.x, 1.5f);
    EXPECT_EQ(grid->translate.z, -4.0f);   // grids have no z floor
}

// ## update-7: cameras move in their heading frame and keep their viewing direction
TEST_F(UpdateTest, Camera) {
    NPnode* cam = data->root_nodes[1];
    ASSERT_EQ(cam->proximity.x, 0.0f);   // not orbiting
    data->selected_node = pin;
    data->root_index = 3;
    cam->rotate = {90, 90, 0};
    cam->translate = {0, 0, 0};
    cam->translate_rate = {0, 1, 0};
    update();
    EXPECT_NEAR(cam->translate.x, 1.0f, 1e-6);                         // update-7.1
    EXPECT_NEAR(cam->translate.y, 0.0f, 1e-6);
    EXPECT_NEAR(cam->rotate_vec.x, 1.0f, 1e-6);
    EXPECT_NEAR(cam->rotate_vec.z, 0.0f, 1e-6);

    static const struct { const char* tn; float tilt, heading, vx, vy, vz; } kViews[] = {
        {"update-7.2", 0, 0, 0, 0, -1},   {"update-7.3", 90, 0, 0, 1, 0},
        {"update-7.4", 180, 0, 0, 0, 1},  {"update-7.5", 90, 270, -1, 0, 0},
        {"update-7.6", 45, 180, 0, -0.70710677f, -0.70710677f},
    };
    cam->translate_rate = {0, 0, 0};
    for (const auto& c : kViews) {
        cam->rotate = {c.tilt, c.heading, 12.0f};
        update();
        EXPECT_NEAR(cam->rotate_vec.x, c.vx, 1e-6) << c.tn;
        EXPECT_NEAR(cam->rotate_vec.y, c.vy, 1e-6) << c.tn;
        EXPECT_NEAR(cam->rotate_vec.z, c.vz, 1e-6) << c.tn;
        EXPECT_EQ(cam->rotate_vec.s, 12.0f) << c.tn;
    }

    cam->rotate = {90, 0, 0};                                          // update-7.7
    cam->translate = {0, 0, 5};
    cam->translate_rate = {2, 0, -4};     // sideways to +x, down at half speed
    cam->scale_rate = {0.1f, 0, 0};
    cam->rotate_rate = {100, 0, 0};
    cam->trigger_lo = {1, 1, 1};          // x and y limits do not hold a camera
    cam->limit_lo = {10, 10, 4};
    update();
    EXPECT_EQ(cam->translate.x, 2.0f);
    EXPECT_EQ(cam->translate.y, 0.0f);
    EXPECT_EQ(cam->translate.z, 4.0f);
    EXPECT_EQ(cam->translate_vec.z, -2.0f);
    EXPECT_FLOAT_EQ(cam->scale.x, 1.1f);  // added, not multiplied
    update();
    EXPECT_FLOAT_EQ(cam->scale.x, 1.2f);
    EXPECT_EQ(cam->rotate.x, 180.0f);     // clamped at once
}

// ## update-9: channels play into every visited node before its rates apply
TEST_F(UpdateTest, ChannelsBeforeRates) {
    NPnode* child = newChild(pin);
    for (int32_t k = 1; k <= 3; k++) data->channel_data[k * kNPchannelSampleMax] = 10.0f * k;
    data->frame_counter = 0;
    for (NPnode* n : {pin, child}) {
        n->channel.x = 1;
        n->translate_rate = {1, 0, 0};
    }
    update();
    EXPECT_EQ(pin->translate.x, 11.0f);       // update-9.1: a root
    EXPECT_EQ(pin->translate.z, 30.0f);
    EXPECT_EQ(child->translate.x, 11.0f);     // update-9.2: a child
    EXPECT_EQ(child->translate.y, 20.0f);
    child->freeze = 1;                        // update-9.3: frozen, neither plays nor moves
    child->translate = {0, 0, 0};
    update();
    EXPECT_EQ(child->translate.x, 0.0f);
    EXPECT_EQ(pin->translate.x, 11.0f);
}

// ## update-8: a very deep chain of nodes is updated without exhausting the stack
static void* updateOnSmallStack(void* arg) {
    npUpdateNodes((NPdata*)arg);
    return nullptr;
}

TEST_F(UpdateTest, DeepChain) {
    NPnode* tail = pin;
    for (int i = 0; i < 20000 && tail; i++) tail = newChild(tail);
    ASSERT_NE(tail, nullptr);
    tail->translate_rate = {0, 0, 1};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);   // far less than 20000 nested calls need
    pthread_t thread;
    npConsoleCaptureBegin();
    ASSERT_EQ(pthread_create(&thread, &attr, updateOnSmallStack, data), 0);
    pthread_join(thread, nullptr);
    npConsoleCaptureEnd();
    pthread_attr_destroy(&attr);
    EXPECT_EQ(tail->translate.z, 1.0f);
}


// A scene large enough for the update to run on the worker threads ends each
// frame as the update on one thread does, byte for byte, and prints the same
// lines in the same order: plain trees on many roots, children of cubes walking
// over their faces (they print), a dragged selection, frozen nodes and channels.
TEST(UpdatePool, EndsAsOneThreadDoes) {
    if (npThreadParallelWidth() < 2) GTEST_SKIP() << "one core: there is no pool to compare";
    NPdata* data = npTestNewData();
    ASSERT_NE(data, nullptr);
    uint32_t seed = 7;
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xffff; };
    for (int r = 0; r < 48; r++) {
        NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
        ASSERT_NE(root, nullptr);
        root->translate_rate = {0.01f * static_cast<float>(r % 5), 0.0f, 0.0f};
        if (r % 6 == 0) root->topo = kNPtopoCube;
        NPnode* parent = root;
        for (int k = 0; k < 220; k++) {
            NPnode* n = npNodeNew(k % 3 == 0 ? root : parent, data, kNPnodePin);
            ASSERT_NE(n, nullptr);
            n->translate = {170.0f + static_cast<float>(next() % 20), static_cast<float>(next() % 360) - 180.0f, 1.0f};
            n->translate_rate = {static_cast<float>(next() % 700) / 100.0f, -static_cast<float>(next() % 300) / 100.0f,
                                 0.0f};
            n->rotate_rate = {0.5f, 3.0f, -7.0f};
            n->scale_rate = {0.001f, 0.0f, 0.0f};
            n->freeze = next() % 17 == 0 ? 1 : 0;
            n->channel = {0, next() % 4 == 0 ? 1 : 0, 0};
            if (k % 10 == 9) parent = n;
        }
    }
    ASSERT_GE(data->node_count, 8192);
    // A selected child dragged by the mouse, on a pin root that is current.
    NPnode* dragged = data->root_nodes[data->root_count - 5]->children[0];
    data->selected_node = dragged;
    dragged->selected = 1;
    data->root_index = data->root_count - 5;
    data->mouse_dx = 4.0f;
    data->mouse_dy = -2.0f;
    data->io.channel_data_dirty = 1;
    for (int s = 0; s < 64; s++) data->channel_data[static_cast<size_t>(1) * kNPchannelSampleMax + s] = 0.5f + s;

    const int32_t ids = data->core.node_id_high + 1;
    std::vector<NPnode> start(static_cast<size_t>(ids)), pooled(start.size());
    for (int32_t id = 1; id < ids; id++)
        if (data->node_by_id[id]) start[id] = *data->node_by_id[id];
    auto run = [&](void (*update)(NPdata*)) {
        for (int32_t id = 1; id < ids; id++)
            if (data->node_by_id[id]) *data->node_by_id[id] = start[id];
        data->frame_counter = 0;
        return npTestCapture([&] {
            for (int frame = 0; frame < 40; frame++, data->frame_counter++) update(data);
        });
    };
    const std::string pooled_out = run(npUpdateNodes);
    for (int32_t id = 1; id < ids; id++)
        if (data->node_by_id[id]) pooled[id] = *data->node_by_id[id];
    const std::string serial_out = run(npUpdateNodesSerial);
    EXPECT_NE(serial_out.find("facet"), std::string::npos);  // the cube children did print
    EXPECT_EQ(pooled_out, serial_out);
    int differ = 0;
    for (int32_t id = 1; id < ids; id++)
        if (data->node_by_id[id] && memcmp(&pooled[id], data->node_by_id[id], sizeof(NPnode)) != 0) differ++;
    EXPECT_EQ(differ, 0);
    EXPECT_NE(pooled[dragged->id].translate.x, start[dragged->id].translate.x);
    npTestFreeData(data);
}

}  // namespace
