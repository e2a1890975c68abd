// SPDX-License-Identifier: MIT
// Selection and creation commands.
#include "commands/command.h"
#include "core/node_store.h"
#include "support/context.h"

#include <vector>

namespace {

class SelectTest : public ContextTest {
protected:
    std::string run(int32_t code, int shift = 0) {
        data->shift_down = shift;
        std::string out = capture([&] { npCommand(code, data); });
        data->shift_down = 0;
        return out;
    }
    NPnode* root(int i) { return data->root_nodes[i]; }
};

// ## select-1: creation from each kind of current node
TEST_F(SelectTest, NewFromInitialScene) {
    EXPECT_EQ(run(kNPcmdNew), "New pin id: 8   branchLevel: 0\n");
    EXPECT_EQ(data->root_count, 4);
    EXPECT_EQ(data->selected_node, root(3));
    ASSERT_EQ(root(3)->child_count, 1);
    EXPECT_EQ(root(3)->children[0]->id, 9);
    // a root with children: another root with a child
    EXPECT_EQ(run(kNPcmdNew), "New pin id: 10   branchLevel: 0\n");
    EXPECT_EQ(root(4)->child_count, 1);
    // Shift: a child of the current root instead
    EXPECT_EQ(run(kNPcmdNew, 1), "New pin id: 12   branchLevel: 1\n");
    EXPECT_EQ(root(4)->child_count, 2);
    EXPECT_EQ(data->selected_node, root(4));
    // a child pin: one more child below it
    data->selected_node = root(4)->children[0];
    EXPECT_EQ(run(kNPcmdNew), "New pin id: 13   branchLevel: 2\n");
    EXPECT_EQ(data->selected_node, root(4)->children[0]);
    // The orbit target follows the current pin root.
    EXPECT_EQ(data->orbit_target.z, 5.0f);
    EXPECT_EQ(data->orbit_gliding, 1);
}

TEST_F(SelectTest, NewCameraAndGrid) {
    run(kNPcmdNew);  // a pin root exists: the camera rule no longer makes the first pin
    NPnode* cam = root(1)->children[1];
    data->root_index = 1;
    data->selected_node = data->selected_camera = cam;
    EXPECT_EQ(run(kNPcmdNew), "New camera id: 10   branchLevel: 1\n");
    EXPECT_EQ(root(1)->child_count, 5);
    EXPECT_EQ(data->selected_camera->id, 10);
    EXPECT_EQ(run(kNPcmdNew, 1), "New camera id: 11   branchLevel: 2\n");
    EXPECT_EQ(data->node_by_id[11]->parent->id, 10);
    data->root_index = 2;
    data->selected_node = root(2);
    EXPECT_EQ(run(kNPcmdNew), "New grid id: 12   branchLevel: 1\n");
    EXPECT_EQ(data->selected_grid->id, 12);
}

TEST_F(SelectTest, NewOnOtherTypeReportsOnlyTheIdLine) {
    // select-1.3: a current node of no creatable type makes nothing and has no type word
    data->root_index = 0;
    data->selected_node = root(0);
    EXPECT_EQ(run(kNPcmdNew), "id: 1   branchLevel: 0\n");
    EXPECT_EQ(data->node_count, 7);
    EXPECT_EQ(data->selected_node, root(0));
}

// ## select-2: stepping through pin roots and children
TEST_F(SelectTest, NextPin) {
    EXPECT_EQ(run(kNPcmdNextPin), "");  // no pin root: the camera stays
    EXPECT_EQ(data->root_index, 1);
    run(kNPcmdNew);   // root 3 (8) + 9
    run(kNPcmdNew);   // root 4 (10) + 11
    run(kNPcmdNew);   // root 5 (12) + 13
    run(kNPcmdCamera);
    EXPECT_EQ(data->root_index, 1);
    static const struct { int tn, shift; const char* out; int root_index; } kSteps[] = {
        {1, 0, "pin id: 12\n", 5},  // back to the last pin, no move
        {2, 0, "pin id: 8\n", 3},   // past the last root wraps to 3
        {3, 0, "pin id: 10\n", 4},
        {4, 1, "pin id: 8\n", 3},
        {5, 1, "pin id: 12\n", 5},  // below 3 wraps to the last root
    };
    for (const auto& s : kSteps) {
        EXPECT_EQ(run(kNPcmdNextPin, s.shift), s.out) << "select-2." << s.tn;
        EXPECT_EQ(data->root_index, s.root_index) << "select-2." << s.tn;
        EXPECT_EQ(data->pin_root_index, s.root_index) << "select-2." << s.tn;
    }
    // among children: siblings only, wrapping
    run(kNPcmdNew, 1);  // 14 under root 5
    data->selected_node = root(5)->children[1];
    root(5)->child_index = 1;
    EXPECT_EQ(run(kNPcmdNextPin), "pin id: 13\n");
    EXPECT_EQ(run(kNPcmdNextPin), "pin id: 14\n");
    EXPECT_EQ(run(kNPcmdNextPin, 1), "pin id: 13\n");
    EXPECT_EQ(data->selected_pin->id, 13);
    data->selected_node->record_id = 77;
    EXPECT_EQ(run(kNPcmdNextPin), "pin id: 14\n");
    EXPECT_EQ(run(kNPcmdNextPin), "pin id: 13   recordID: 77\n");
}

// ## select-3: down to the current child and up to the parent
TEST_F(SelectTest, Child) {
    run(kNPcmdNew);
    EXPECT_EQ(run(kNPcmdChild), "pin id: 9   branchLevel: 1\n");
    EXPECT_EQ(data->selected_pin->id, 9);
    EXPECT_EQ(run(kNPcmdChild), "pin id: 9   branchLevel: 1\n");  // no children: unchanged
    EXPECT_EQ(run(kNPcmdChild, 1), "pin id: 8   branchLevel: 0\n");
    EXPECT_EQ(run(kNPcmdChild, 1), "pin id: 8   branchLevel: 0\n");  // a root stays
    root(3)->record_id = 5;
    EXPECT_EQ(run(kNPcmdChild, 1), "pin id: 8   branchLevel: 0   recordID: 5\n");
    // camera tree: the current child of the camera root
    run(kNPcmdCamera);
    run(kNPcmdCamera);
    EXPECT_EQ(data->selected_camera->id, 3);
}

// ## select-4: grids: the last grid, then root, children in order, root again
TEST_F(SelectTest, GridCycle) {
    data->root_index = 2;
    data->selected_node = root(2);
    capture([&] {
        npNodeNew(root(2), data, kNPnodeGrid);   // 8
        npNodeNew(root(2), data, kNPnodeGrid);   // 9
    });
    run(kNPcmdCamera);
    EXPECT_EQ(run(kNPcmdGrid), "grid id: 9\n");  // the last grid created
    EXPECT_EQ(run(kNPcmdGrid), "grid id: 7\n");
    EXPECT_EQ(run(kNPcmdGrid), "grid id: 8\n");
    EXPECT_EQ(run(kNPcmdGrid), "grid id: 9\n");
    EXPECT_EQ(run(kNPcmdGrid), "grid id: 7\n");
    EXPECT_EQ(data->selected_grid->id, 7);
}

// ## select-5: cameras: stepping, resetting with and without "Reset "
TEST_F(SelectTest, CameraCycleAndReset) {
    EXPECT_EQ(run(kNPcmdCamera), "camera id: 3\n");
    EXPECT_EQ(run(kNPcmdCamera), "camera id: 4\n");
    NPnode* cam = data->selected_node;
    cam->translate = {1, 2, 3};
    EXPECT_EQ(run(kNPcmdCamera, 1), "Reset camera id: 4\n");
    EXPECT_EQ(cam->translate.z, 571.75f);  // preset of the parent's child_index, 1
    EXPECT_EQ(run(kNPcmdCamera), "camera id: 5\n");
    EXPECT_EQ(run(kNPcmdCamera), "camera id: 6\n");
    EXPECT_EQ(run(kNPcmdCamera), "camera id: 2\n");
    // with a pin current, Shift+C resets the active camera and keeps the pin
    run(kNPcmdNew);
    NPnode* pin = data->selected_node;
    root(1)->translate = {0, 0, 0};
    EXPECT_EQ(run(kNPcmdCamera, 1), "camera id: 2\n");
    EXPECT_EQ(root(1)->translate.x, -27.0f);
    EXPECT_EQ(data->selected_node, pin);
}

// ## select-6: marking: Space, select all twice, select none, axes
TEST_F(SelectTest, Marking) {
    run(kNPcmdToggleSelect);
    EXPECT_EQ(root(1)->selected, 0);  // the camera is never marked by Space
    run(kNPcmdNew);
    run(kNPcmdNew);
    run(kNPcmdCamera);
    run(kNPcmdSelectAll);  // moves to the last pin first, then marks every pin node
    EXPECT_EQ(data->root_index, 4);
    for (int i = 3; i < 5; i++) {
        EXPECT_EQ(root(i)->selected, 1);
        EXPECT_EQ(root(i)->children[0]->selected, 1);
    }
    EXPECT_EQ(root(1)->selected, 0);
    EXPECT_EQ(data->selected_node, root(4));
    run(kNPcmdSelectAll);
    EXPECT_EQ(root(3)->selected, 0);
    EXPECT_EQ(root(4)->children[0]->selected, 0);
    run(kNPcmdToggleSelect);
    EXPECT_EQ(root(4)->selected, 1);
    run(kNPcmdSelectNone);
    EXPECT_EQ(root(4)->selected, 0);
    EXPECT_EQ(data->select_all, 0);

    std::string out;
    for (int i = 0; i < 5; i++) out += run(kNPcmdAxes);
    EXPECT_EQ(out, "axes: XY\naxes: X\naxes: Y\naxes: Z\naxes: XYZ\n");
    data->axis_x = 0;
    data->axis_y = 0;
    data->axis_z = 0;
    EXPECT_EQ(run(kNPcmdAxes), "");
}

// ## select-6.1: a scene of many trees (read on several threads first): marking
// changes exactly the nodes whose mark differs, deep ones and odd values too
TEST_F(SelectTest, MarkingManyTrees) {
    std::vector<NPnode*> leaves;
    for (int r = 0; r < 400; r++) {
        NPnode* pin = npNodeNew(nullptr, data, kNPnodePin);
        ASSERT_NE(pin, nullptr);
        NPnode* child = npNodeNew(pin, data, kNPnodePin);
        leaves.push_back(npNodeNew(child, data, kNPnodePin));
    }
    leaves[7]->selected = 1;
    leaves[399]->selected = 7;  // a file may leave any value here
    data->root_nodes[250]->selected = 1;
    run(kNPcmdSelectNone);
    auto count = [&](int32_t value) {
        int n = 0;
        for (int i = 3; i < data->root_count; i++)
            for (NPnode* a = data->root_nodes[i]; a; a = a->child_count ? a->children[0] : nullptr)
                n += a->selected == value;
        return n;
    };
    EXPECT_EQ(count(0), 1200);
    leaves[20]->selected = 1;
    leaves[21]->selected = 3;
    run(kNPcmdSelectAll);
    EXPECT_EQ(count(1), 1200);
    run(kNPcmdSelectAll);
    EXPECT_EQ(count(0), 1200);
}

// ## select-7: delete through the command refuses fixed roots, refreshes the target
TEST_F(SelectTest, Delete) {
    EXPECT_EQ(run(kNPcmdDelete), "Root id: 2 Locked - Delete Disabled\n");
    run(kNPcmdNew);
    EXPECT_EQ(run(kNPcmdDelete), "Delete id: 9   Select id: 8\nDelete id: 8   Select id: 2\n");
    EXPECT_EQ(data->node_count, 7);
    EXPECT_EQ(data->selected_node, root(1));
    // codes that reach the handler and do nothing
    for (int32_t code : {4247, 4249, 4254}) EXPECT_EQ(run(code), "");
}

}  // namespace
