// SPDX-License-Identifier: MIT
#include <cmath>
#include <limits>

#include "core/node_store.h"
#include "render/draw_order.h"
#include "support/context.h"

// Gives the tests a way to add a root pin at a chosen position. The context already holds three
// fixed roots, so the first pin added lands at index 3.
class DrawOrderTest : public ContextTest {
protected:
    NPnode* root(float x, float y, float z) {
        NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
        EXPECT_NE(n, nullptr);
        n->translate = {x, y, z};
        return n;
    }
};

// ## draw_order-1: roots are sorted farthest first behind three empty entries
TEST_F(DrawOrderTest, FarthestFirst) {
    capture([&] {
        // With the camera at the origin and each root on one axis, the distances are simply 10, 30
        // and 20. The creation order near, far, mid differs from the expected order far, mid,
        // near, so an unsorted list would fail.
        data->selected_camera->translate = {0.0f, 0.0f, 0.0f};
        NPnode* near = root(10.0f, 0.0f, 0.0f);
        NPnode* far = root(0.0f, 30.0f, 0.0f);
        NPnode* mid = root(0.0f, 0.0f, 20.0f);
        near->hide = 1;  // hidden roots are still sorted
        ASSERT_EQ(data->root_count, 6);
        npSortRoots(data);
        for (int i = 0; i < 3; i++) EXPECT_EQ(data->draw_order[i], nullptr) << "draw_order-1.1";
        EXPECT_EQ(data->draw_order[3], far) << "draw_order-1.2";
        EXPECT_EQ(data->draw_order[4], mid) << "draw_order-1.2";
        EXPECT_EQ(data->draw_order[5], near) << "draw_order-1.2";
        EXPECT_FLOAT_EQ(far->camera_distance, 30.0f) << "draw_order-1.3";
        EXPECT_FLOAT_EQ(mid->camera_distance, 20.0f) << "draw_order-1.3";
    });
}

// ## draw_order-2: only the fixed roots leaves three NULL entries; children keep
//    their parent's place
TEST_F(DrawOrderTest, FixedRootsAndChildren) {
    // Sorting before any pin is added covers the case with nothing to order.
    npSortRoots(data);
    EXPECT_EQ(data->root_count, 3) << "draw_order-2.1";
    for (int i = 0; i < 3; i++) EXPECT_EQ(data->draw_order[i], nullptr) << "draw_order-2.1";

    capture([&] {
        data->selected_camera->translate = {0.0f, 0.0f, 0.0f};
        NPnode* far = root(50.0f, 0.0f, 0.0f);
        // If the child were sorted as a root, the count would be 6 instead of 5.
        NPnode* child = npNodeNew(far, data, kNPnodePin);
        ASSERT_NE(child, nullptr);
        NPnode* near = root(5.0f, 0.0f, 0.0f);
        npSortRoots(data);
        EXPECT_EQ(data->draw_order[3], far) << "draw_order-2.2";
        EXPECT_EQ(data->draw_order[4], near) << "draw_order-2.2";
        EXPECT_EQ(data->root_count, 5) << "draw_order-2.2";
    });
}

// ## draw_order-3: the comparison: NULL first, farther first, and a distance that is
//    not a number counts as farthest, consistently in both argument orders
TEST(DrawOrderCompare, Table) {
    NPnode a = {}, b = {};
    NPnode* pa = &a;
    NPnode* pb = &b;
    NPnode* none = nullptr;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The column ab is the expected result for a against b; the swapped call must give its
    // negation, and 0 stays 0.
    static const struct { const char* tn; float da, db; int ab; } kCases[] = {
        {"draw_order-3.1", 30.0f, 10.0f, -1},
        {"draw_order-3.2", 10.0f, 30.0f, 1},
        {"draw_order-3.3", 20.0f, 20.0f, 0},
        {"draw_order-3.4", nan, 10.0f, -1},
        {"draw_order-3.5", 10.0f, nan, 1},
        {"draw_order-3.6", nan, nan, 0},
    };
    for (const auto& c : kCases) {
        a.camera_distance = c.da;
        b.camera_distance = c.db;
        // The comparison takes the addresses of the array entries, as qsort passes them, hence
        // pointers to node pointers.
        EXPECT_EQ(npCompareDistance(&pa, &pb), c.ab) << c.tn;
        EXPECT_EQ(npCompareDistance(&pb, &pa), -c.ab) << c.tn;
    }
    // Two empty entries must compare equal, since three of them share the front of the draw order.
    EXPECT_EQ(npCompareDistance(&none, &none), 0) << "draw_order-3.7";
    EXPECT_EQ(npCompareDistance(&none, &pa), -1) << "draw_order-3.7";
    EXPECT_EQ(npCompareDistance(&pa, &none), 1) << "draw_order-3.7";
}
