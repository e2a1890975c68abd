// SPDX-License-Identifier: MIT
// Node store: initial scene, placement, limits, deletion and ids.
#include <cstring>

#include "commands/command.h"
#include "core/node_check.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class NodeStoreTest : public ContextTest {};

NPnode* root(NPdata* data, int i) { return data->root_nodes[i]; }

// ## node-1: the initial scene has the exact shape and selection start-up leaves
TEST_F(NodeStoreTest, InitialScene) {
    EXPECT_EQ(data->root_count, 3);
    EXPECT_EQ(data->node_count, 7);
    EXPECT_EQ(data->root_index, 1);
    EXPECT_EQ(data->pin_root_index, 2);
    EXPECT_EQ(npNodeNextId(data), 8);
    NPnode* world = root(data, 0);
    NPnode* cameras = root(data, 1);
    NPnode* grids = root(data, 2);
    EXPECT_EQ(world->id, 1);
    EXPECT_EQ(world->type, kNPnodeWorld);
    EXPECT_EQ(world->data, nullptr);
    EXPECT_EQ(cameras->id, 2);
    EXPECT_EQ(grids->id, 7);
    EXPECT_EQ(grids->texture_id, 1);
    EXPECT_EQ(data->selected_node, cameras);
    EXPECT_EQ(data->selected_camera, cameras);
    EXPECT_EQ(data->selected_grid, grids);
    EXPECT_EQ(data->selected_pin, grids);
    ASSERT_EQ(cameras->child_count, 4);
    EXPECT_EQ(cameras->child_index, 0);
    static const float kPresetZ[4] = {9.0f, 571.75f, 7.0f, 7.0f};
    for (int i = 0; i < 4; i++) {
        NPnode* cam = cameras->children[i];
        EXPECT_EQ(cam->id, 3 + i) << "node-1." << i;
        EXPECT_EQ(cam->translate.z, kPresetZ[i]) << "node-1." << i;
        EXPECT_EQ(cam->trigger_lo.z, 0) << "node-1." << i;
        EXPECT_EQ(cam->branch_level, 1);
    }
    for (int id = 1; id <= 7; id++) EXPECT_EQ(data->node_by_id[id]->id, id);
    EXPECT_EQ(data->node_by_id[8], nullptr);
}

TEST(NodeStoreStartup, PrintsTwoCameraLines) {
    npConsoleCaptureBegin();
    NPdata* data = npDataNew();
    std::string out = npConsoleCaptureEnd();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(out, "Starting...\ncamera id: 2\ncamera id: 2\n");
    npDataFree(data);
}

// ## node-2: generic and type defaults
TEST_F(NodeStoreTest, Defaults) {
    NPnode* pin = npNodeNew(nullptr, data, kNPnodePin);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->geometry, kNPgeoPin);
    EXPECT_EQ(pin->size, 420);
    EXPECT_EQ(pin->ratio, 0.1f);
    EXPECT_EQ(pin->trigger_lo.z, 1);
    EXPECT_EQ(pin->color.r, 50);
    EXPECT_EQ(pin->color.a, 255);
    EXPECT_EQ(pin->interval.y, 1);
    EXPECT_EQ(pin->segments.x, 16);
    EXPECT_EQ(pin->rotate_vec.z, 1.0f);
    NPpin* rec = (NPpin*)pin->data;
    EXPECT_EQ(rec->id, pin->id);
    EXPECT_EQ(rec->type, 5);
    EXPECT_EQ(rec->size, 76);
    EXPECT_EQ(rec->slices, 7);
    EXPECT_EQ(rec->stacks, 16);

    NPgrid* grid = (NPgrid*)root(data, 2)->data;
    EXPECT_EQ(grid->size, 28);
    EXPECT_EQ(grid->segments.x, 30.0f);
    EXPECT_EQ(root(data, 2)->color.b, 255);
    EXPECT_EQ(root(data, 2)->color.a, 150);
    EXPECT_EQ(root(data, 2)->color_index, 3);
    EXPECT_EQ(root(data, 2)->segments.x, 12);
    EXPECT_EQ(root(data, 2)->trigger_lo.z, 0);

    NPcamera* cam = (NPcamera*)root(data, 1)->data;
    EXPECT_EQ(cam->size, 68);
    EXPECT_EQ(cam->fov, 35.0f);
    EXPECT_EQ(cam->aspect_ratio, 16.0f / 9.0f);
    EXPECT_EQ(cam->clip_far, 2000.0f);

    NPnode* t2 = npNodeNew(root(data, 0), data, kNPnodeType2);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(((NPtype2*)t2->data)->size, 96);
    EXPECT_EQ(((NPtype2*)t2->data)->values[9], 1.0f);
    NPnode* t3 = npNodeNew(root(data, 0), data, kNPnodeType3);
    EXPECT_EQ(((NPtype3*)t3->data)->size, 36);
    NPnode* t4 = npNodeNew(root(data, 0), data, kNPnodeType4);
    EXPECT_EQ(((NPtype4*)t4->data)->size, 28);
    // Children of the world root are held but never listed.
    EXPECT_EQ(root(data, 0)->child_count, 0);
    EXPECT_EQ(t4->parent, root(data, 0));
    EXPECT_EQ(t4->branch_level, 1);
}

// ## node-3: camera presets, the fallback tilt of 15
TEST_F(NodeStoreTest, CameraPresets) {
    static const struct { int tn, preset; float tx, ty, tz, rx, ry; } kCases[] = {
        {1, 0, -27, -25, 9, 75, 30}, {2, 1, -0.5f, 0, 571.75f, 0, 0}, {3, 2, 0, -90, 7, 90, 0},
        {4, 3, 85, 0, 7, 90, -90},   {5, 4, -27, -25, 9, 75, 15},     {6, -1, -27, -25, 9, 75, 15},
    };
    NPnode* cam = root(data, 1)->children[0];
    for (const auto& c : kCases) {
        npCameraPreset(cam, c.preset);
        EXPECT_EQ(cam->translate.x, c.tx) << "node-3." << c.tn;
        EXPECT_EQ(cam->translate.y, c.ty) << "node-3." << c.tn;
        EXPECT_EQ(cam->translate.z, c.tz) << "node-3." << c.tn;
        EXPECT_EQ(cam->rotate.x, c.rx) << "node-3." << c.tn;
        EXPECT_EQ(cam->rotate.y, c.ry) << "node-3." << c.tn;
    }
}

// ## node-4: root pins fill rows of 24 with their wrapping rules
TEST_F(NodeStoreTest, RootPinPlacement) {
    static const struct { int tn, nth; float x, y; } kCases[] = {
        {1, 1, 0, 0}, {2, 2, -15, 0}, {3, 13, -180, 0}, {4, 14, 165, 0},
        {5, 25, 0, 15}, {6, 168, 15, 90}, {7, 169, 0, -15}, {8, 312, 15, -90}, {9, 313, 0, 0},
    };
    npConsoleMute(true);
    std::vector<NPnode*> pins;
    for (int i = 0; i < 313; i++) pins.push_back(npNodeNew(nullptr, data, kNPnodePin));
    npConsoleMute(false);
    for (const auto& c : kCases) {
        NPnode* pin = pins[c.nth - 1];
        EXPECT_EQ(pin->translate.x, c.x) << "node-4." << c.tn;
        EXPECT_EQ(pin->translate.y, c.y) << "node-4." << c.tn;
    }
}

// ## node-5: child pins ring their parent; topology follows the parent's
TEST_F(NodeStoreTest, ChildPinPlacement) {
    NPnode* parent = npNodeNew(nullptr, data, kNPnodePin);
    std::vector<NPnode*> kids;
    for (int i = 0; i < 266; i++) kids.push_back(npNodeNew(parent, data, kNPnodePin));
    static const struct { int tn, nth; float x, y; } kCases[] = {
        {1, 1, 0, 0}, {2, 2, -15, 0}, {3, 25, 0, 15}, {4, 145, 0, 90},
        {5, 146, 0, -15}, {6, 147, -15, -15}, {7, 266, 0, -90},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(kids[c.nth - 1]->translate.x, c.x) << "node-5." << c.tn;
        EXPECT_EQ(kids[c.nth - 1]->translate.y, c.y) << "node-5." << c.tn;
    }
    EXPECT_EQ(kids[0]->topo, kNPtopoTorus);
    EXPECT_EQ(kids[0]->geometry, kNPgeoTorus);
    EXPECT_EQ(parent->child_index, 265);

    parent->topo = kNPtopoCube;
    NPnode* other = npNodeNew(nullptr, data, kNPnodePin);
    other->topo = kNPtopoCube;
    NPnode* onCube = npNodeNew(other, data, kNPnodePin);
    EXPECT_EQ(onCube->topo, kNPtopoPin);
    EXPECT_EQ(onCube->geometry, kNPgeoPin);

    // ## node-6: the 267th child is refused and the parent is unchanged
    std::string out = capture([&] { EXPECT_EQ(npNodeNew(parent, data, kNPnodePin), nullptr); });
    EXPECT_EQ(out, "err 4488 - kNPnodeChildMax hit, cannot create child node\n");
    EXPECT_EQ(parent->child_count, 266);
}

// ## node-14: a leaf carries no child table; the table comes with the first child,
// grows to exactly the limit, keeps its entries packed, and goes with the node
TEST_F(NodeStoreTest, ChildTableOnDemand) {
    NPnode* parent = npNodeNew(nullptr, data, kNPnodePin);
    EXPECT_EQ(parent->children, nullptr);
    EXPECT_EQ(parent->child_capacity, 0);
    std::vector<NPnode*> kids;
    capture([&] {
        for (int i = 0; i < 266; i++) {
            kids.push_back(npNodeNew(parent, data, kNPnodePin));
            ASSERT_NE(parent->children, nullptr);
            ASSERT_GE(parent->child_capacity, parent->child_count) << "node-14.1 child " << i;
            ASSERT_LE(parent->child_capacity, kNPnodeChildMax);
            ASSERT_EQ(parent->children[i], kids.back());
        }
    });
    EXPECT_EQ(parent->child_capacity, kNPnodeChildMax);                      // node-14.2
    for (NPnode* kid : kids) EXPECT_EQ(kid->children, nullptr);

    // Deleting from the middle packs the table and clears the freed entry.
    capture([&] { npNodeDelete(true, kids[10], data); });
    EXPECT_EQ(parent->child_count, 265);
    EXPECT_EQ(parent->children[10], kids[11]);                               // node-14.3
    EXPECT_EQ(parent->children[265], nullptr);
    std::string why;
    EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;

    // A grandchild gives a child its own small table; the subtree goes with its
    // root (the sanitizer build reports a table left behind as a leak).
    NPnode* grandchild = nullptr;
    capture([&] { grandchild = npNodeNew(kids[0], data, kNPnodePin); });
    EXPECT_EQ(kids[0]->child_count, 1);
    EXPECT_LT(kids[0]->child_capacity, 16);                                  // node-14.4
    EXPECT_EQ(kids[0]->children[0], grandchild);
    int32_t before = data->node_count;
    capture([&] { npNodeDelete(true, parent, data); });
    EXPECT_EQ(data->node_count, before - 267);  // the parent, 265 children, the grandchild
    EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;
}

// ## node-7: grids below a grid turn by the parent's child count
TEST_F(NodeStoreTest, GridOrientation) {
    static const struct { int tn; float rx, ry, rz, tx, ty, tz; } kCases[] = {
        {1, 90, 90, 180, 0, 0, 0}, {2, 90, 0, 180, 0, 0, 0},  {3, 90, 90, 180, 90, 0, 0},
        {4, 90, 90, 180, -90, 0, 0}, {5, 90, 0, 180, 0, 90, 0}, {6, 90, 0, 180, 0, -90, 0},
        {7, 0, 0, 0, 0, 0, 90},     {8, 0, 0, 0, 0, 0, -90},  {9, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        NPnode* g = npNodeNew(root(data, 2), data, kNPnodeGrid);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->rotate.x, c.rx) << "node-7." << c.tn;
        EXPECT_EQ(g->rotate.y, c.ry) << "node-7." << c.tn;
        EXPECT_EQ(g->rotate.z, c.rz) << "node-7." << c.tn;
        EXPECT_EQ(g->translate.x, c.tx) << "node-7." << c.tn;
        EXPECT_EQ(g->translate.y, c.ty) << "node-7." << c.tn;
        EXPECT_EQ(g->translate.z, c.tz) << "node-7." << c.tn;
        EXPECT_EQ(data->selected_grid, g);
    }
}

// ## node-8: the root limit
TEST_F(NodeStoreTest, RootLimit) {
    npConsoleMute(true);
    while (data->root_count < kNPnodeRootMax) ASSERT_NE(npNodeNew(nullptr, data, kNPnodeType4), nullptr);
    npConsoleMute(false);
    int32_t count = data->node_count;
    std::string out = capture([&] { EXPECT_EQ(npNodeNew(nullptr, data, kNPnodePin), nullptr); });
    EXPECT_EQ(out, "err 4489 - kNPnodeRootMax - max root nodes hit limit\n");
    EXPECT_EQ(data->node_count, count);
    EXPECT_EQ(data->root_count, kNPnodeRootMax);
}

// ## node-9: every id is issued once; past the last one creation is refused
TEST_F(NodeStoreTest, IdsNeverReused) {
    NPnode* a = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* b = npNodeNew(a, data, kNPnodePin);
    EXPECT_EQ(a->id, 8);
    EXPECT_EQ(b->id, 9);
    npConsoleMute(true);
    npNodeDelete(true, b, data);
    npConsoleMute(false);
    NPnode* c = npNodeNew(a, data, kNPnodePin);
    EXPECT_EQ(c->id, 10);
    EXPECT_EQ(data->node_by_id[9], nullptr);

    // Children of the world root are never listed, so the id space can be spent
    // quickly; delete as we go to stay below the node limit.
    NPnode* world = root(data, 0);
    npConsoleMute(true);
    while (npNodeNextId(data) <= kNPnodeIdMax) {
        NPnode* n = npNodeNew(world, data, kNPnodeWorld);
        ASSERT_NE(n, nullptr);
        npNodeDelete(true, n, data);
    }
    npConsoleMute(false);
    std::string out = capture([&] { EXPECT_EQ(npNodeNew(nullptr, data, kNPnodePin), nullptr); });
    EXPECT_EQ(out, "err 4289 - node ID exceeds size of kNPnodeMax\n");
}

// ## node-10: deletion order, messages and the selection left behind
TEST_F(NodeStoreTest, DeleteSubtreeDeepestLastFirst) {
    NPnode* r = npNodeNew(nullptr, data, kNPnodePin);   // 8
    NPnode* a = npNodeNew(r, data, kNPnodePin);         // 9
    NPnode* b = npNodeNew(r, data, kNPnodePin);         // 10
    npNodeNew(a, data, kNPnodePin);                     // 11
    int32_t before = data->node_count;
    std::string out = capture([&] { npNodeDelete(true, r, data); });
    EXPECT_EQ(out,
              "Delete id: 10   Select id: 9\n"
              "Delete id: 11   Select id: 9\n"
              "Delete id: 9   Select id: 8\n"
              "Delete id: 8   Select id: 2\n");
    EXPECT_EQ(data->node_count, before - 4);
    // The only pin root is gone: the camera root is current.
    EXPECT_EQ(data->root_count, 3);
    EXPECT_EQ(data->root_index, 1);
    EXPECT_EQ(data->pin_root_index, 0);
    EXPECT_EQ(data->selected_pin, nullptr);
    EXPECT_EQ(data->selected_node, root(data, 1));
    EXPECT_EQ(data->selected_camera, root(data, 1));
    (void)b;
}

TEST_F(NodeStoreTest, DeleteChildAndRootMovesSelection) {
    NPnode* r1 = npNodeNew(nullptr, data, kNPnodePin);  // 8, root 3
    NPnode* c1 = npNodeNew(r1, data, kNPnodePin);       // 9
    NPnode* c2 = npNodeNew(r1, data, kNPnodePin);       // 10
    NPnode* r2 = npNodeNew(nullptr, data, kNPnodePin);  // 11, root 4
    (void)c1;
    // a child: the parent's current child (clamped after removal) becomes current
    std::string out = capture([&] { npNodeDelete(true, c2, data); });
    EXPECT_EQ(out, "Delete id: 10   Select id: 9\n");
    EXPECT_EQ(r1->child_count, 1);
    EXPECT_EQ(r1->child_index, 0);
    EXPECT_EQ(r1->children[1], nullptr);
    EXPECT_EQ(data->selected_pin, r1->children[0]);
    // a root: the root at the (clamped) root index becomes current
    data->root_index = 4;
    out = capture([&] { npNodeDelete(true, r2, data); });
    EXPECT_EQ(out, "Delete id: 11   Select id: 8\n");
    EXPECT_EQ(data->root_index, 3);
    EXPECT_EQ(data->pin_root_index, 3);
    EXPECT_EQ(data->selected_node, r1);
    // fixed roots are locked
    for (int i = 0; i < 3; i++) {
        int id = root(data, i)->id;
        out = capture([&] { npNodeDelete(true, root(data, i), data); });
        EXPECT_EQ(out, "Root id: " + std::to_string(id) + " Locked - Delete Disabled\n");
    }
    EXPECT_EQ(data->root_count, 4);
}

// ## node-11: detaching keeps the node whole for re-attachment
TEST_F(NodeStoreTest, DetachKeepsNode) {
    NPnode* r = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* c = npNodeNew(r, data, kNPnodePin);
    NPnode* g = npNodeNew(c, data, kNPnodePin);
    int32_t count = data->node_count;
    capture([&] { npNodeDelete(false, c, data); });
    EXPECT_EQ(r->child_count, 0);
    EXPECT_EQ(c->parent, r);
    EXPECT_EQ(c->children[0], g);
    EXPECT_EQ(data->node_by_id[c->id], c);
    EXPECT_EQ(data->node_count, count);
    // and npSetBranchLevels follows new parent links
    c->parent = nullptr;
    npSetBranchLevels(c);
    EXPECT_EQ(c->branch_level, 0);
    EXPECT_EQ(g->branch_level, 1);
    c->parent = r;
    r->children[r->child_count++] = c;
    npSetBranchLevels(c);
    EXPECT_EQ(g->branch_level, 2);
}

// ## node-12: a child whose parent link is lost is still freed, selection intact
TEST_F(NodeStoreTest, DeleteOrphanedChildReports) {
    NPnode* r = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* c = npNodeNew(r, data, kNPnodePin);
    r->child_count = 0;
    r->children[0] = nullptr;
    c->parent = nullptr;
    std::string out = capture([&] { npNodeDelete(true, c, data); });
    EXPECT_EQ(out, "err 3464 - id: 9 branchLevel: 1 parent is NULL\nDelete id: 9   Select id: 8\n");
    EXPECT_EQ(data->node_by_id[9], nullptr);
}

TEST_F(NodeStoreTest, DeleteOrphanedCurrentChildNamesUnchangedSelection) {
    // node-12.2: the lost child is itself current: the line names it, then the
    // selection falls back to the camera root rather than the freed node
    NPnode* r = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* c = npNodeNew(r, data, kNPnodePin);
    r->child_count = 0;
    r->children[0] = nullptr;
    c->parent = nullptr;
    data->selected_node = c;
    std::string out = capture([&] { npNodeDelete(true, c, data); });
    EXPECT_EQ(out, "err 3464 - id: 9 branchLevel: 1 parent is NULL\nDelete id: 9   Select id: 9\n");
    EXPECT_EQ(data->selected_node, data->root_nodes[1]);
    EXPECT_EQ(data->root_index, 1);
}

}  // namespace

#include "core/node_check.h"

namespace {

// ## node-13: the store stays consistent through creation and deletion, and the
// check notices a broken link
TEST_F(NodeStoreTest, InvariantsHoldAndCatchFaults) {
    std::string why;
    EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;
    capture([&] {
        for (int i = 0; i < 5; i++) npCommand(kNPcmdNew, data);
        npCommand(kNPcmdNew, data);
        npCommand(kNPcmdDelete, data);
        npNodeNew(data->root_nodes[0], data, kNPnodePin);  // an orphan held below the world root
    });
    EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;
    NPnode* child = data->root_nodes[3]->children[0];
    child->branch_level = 7;
    EXPECT_FALSE(npNodeCheckInvariants(data, &why));
    EXPECT_EQ(why, "child id 9 has branch level 7");
    child->branch_level = 1;
    data->node_count++;
    EXPECT_FALSE(npNodeCheckInvariants(data, &why));
    data->node_count--;
}

}  // namespace
