// SPDX-License-Identifier: MIT
// The selection rules of a click on a node read back by a pick, without a window.
#include "commands/select.h"

#include "commands/command.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

// Two pin roots with a child each, built as the create command would.
class PickTest : public ContextTest {
protected:
    NPnode *rootA = nullptr, *childA = nullptr, *rootB = nullptr, *childB = nullptr;
    void SetUp() override {
        ContextTest::SetUp();
        capture([&] {
            rootA = npNodeNew(nullptr, data, kNPnodePin);
            childA = npNodeNew(rootA, data, kNPnodePin);
            rootB = npNodeNew(nullptr, data, kNPnodePin);
            childB = npNodeNew(rootB, data, kNPnodePin);
        });
        ASSERT_TRUE(rootA && childA && rootB && childB);
    }
};

// ## pick-3: npSelectNode makes a node current and files it by the root it is under
TEST_F(PickTest, SelectNodeUpdatesFieldsByRoot) {
    NPnode* cameraRoot = data->root_nodes[1];
    NPnode* gridRoot = data->root_nodes[2];
    NPnode* grandchild = nullptr;
    NPnode* gridChild = nullptr;
    NPnode* orphan = nullptr;
    capture([&] {
        grandchild = npNodeNew(childA, data, kNPnodePin);
        gridChild = npNodeNew(gridRoot, data, kNPnodeGrid);
        orphan = npNodeNew(data->root_nodes[0], data, kNPnodePin);  // held by the world root
    });
    ASSERT_TRUE(grandchild && gridChild && orphan);

    struct Want { NPnode* pin; NPnode* grid; NPnode* camera; int32_t pin_root; };
    const struct { const char* tn; NPnode* node; int32_t root_index; } kCases[] = {
        {"pick-3.1", grandchild, 3},
        {"pick-3.2", rootB, 4},
        {"pick-3.3", gridChild, 2},
        {"pick-3.4", cameraRoot->children[2], 1},
        {"pick-3.5", orphan, 0},
    };
    for (const auto& c : kCases) {
        // Known starting selection, so fields that must stay can be checked.
        data->selected_pin = childB;
        data->pin_root_index = 4;
        data->selected_grid = gridRoot;
        data->selected_camera = cameraRoot;
        Want want{childB, gridRoot, cameraRoot, 4};
        if (c.root_index >= 3) want.pin = c.node, want.pin_root = c.root_index;
        if (c.root_index == 2) want.grid = c.node;
        if (c.root_index == 1) want.camera = c.node;

        npSelectNode(data, c.node);
        EXPECT_EQ(data->selected_node, c.node) << c.tn;
        EXPECT_EQ(data->root_index, c.root_index) << c.tn;
        EXPECT_EQ(data->selected_pin, want.pin) << c.tn;
        EXPECT_EQ(data->pin_root_index, want.pin_root) << c.tn;
        EXPECT_EQ(data->selected_grid, want.grid) << c.tn;
        EXPECT_EQ(data->selected_camera, want.camera) << c.tn;
    }

    NPnode* before = data->selected_node;
    npSelectNode(data, nullptr);
    EXPECT_EQ(data->selected_node, before) << "pick-3.6";
}

// ## pick-4: a left click on an unmarked node makes it the only marked node
TEST_F(PickTest, LeftClickOnUnmarkedNodeClearsOtherMarks) {
    rootA->selected = 1;
    childB->selected = 1;
    std::string out = capture([&] { npPickSelect(data, childA->id); });
    EXPECT_EQ(out, "id: " + std::to_string(childA->id) + " \n") << "pick-4.1";
    EXPECT_EQ(data->pick_id, childA->id) << "pick-4.1";
    EXPECT_EQ(childA->selected, 1) << "pick-4.1";
    EXPECT_EQ(rootA->selected, 0) << "pick-4.1";
    EXPECT_EQ(childB->selected, 0) << "pick-4.1";
    EXPECT_EQ(data->selected_node, childA) << "pick-4.1";
    EXPECT_EQ(data->selected_pin, childA) << "pick-4.1";
    EXPECT_EQ(data->root_index, 3) << "pick-4.1";

    // A left click on a marked node keeps the group and makes it current.
    rootB->selected = 1;
    capture([&] { npPickSelect(data, rootB->id); });
    EXPECT_EQ(childA->selected, 1) << "pick-4.2";
    EXPECT_EQ(rootB->selected, 1) << "pick-4.2";
    EXPECT_EQ(data->selected_node, rootB) << "pick-4.2";
    EXPECT_EQ(data->root_index, 4) << "pick-4.2";
}

// ## pick-5: a right click toggles the mark and always makes the node current
TEST_F(PickTest, RightClickTogglesMark) {
    data->mouse_right_down = 1;
    rootA->selected = 1;
    capture([&] { npPickSelect(data, childB->id); });
    EXPECT_EQ(childB->selected, 1) << "pick-5.1";
    EXPECT_EQ(rootA->selected, 1) << "pick-5.1";  // the group grows

    capture([&] { npPickSelect(data, childB->id); });
    EXPECT_EQ(childB->selected, 0) << "pick-5.2";
    EXPECT_EQ(data->selected_node, childB) << "pick-5.2";
    EXPECT_EQ(data->pick_id, childB->id) << "pick-5.2";
}

// ## pick-6: ids that name no node select nothing
TEST_F(PickTest, IdsWithoutNodeSelectNothing) {
    NPnode* gone = nullptr;
    capture([&] { gone = npNodeNew(rootA, data, kNPnodePin); });
    ASSERT_NE(gone, nullptr);
    const int32_t goneId = gone->id;
    capture([&] { npNodeDelete(true, gone, data); });
    const struct { const char* tn; int32_t id; int32_t pick_id; } kCases[] = {
        {"pick-6.1", 0, 0},            // background
        {"pick-6.2", goneId, goneId},  // deleted since it was drawn
        {"pick-6.3", 262144, 0},       // past the id table
        {"pick-6.4", -7, 0},
    };
    for (const auto& c : kCases) {
        NPnode* before = data->selected_node;
        std::string out = capture([&] { npPickSelect(data, c.id); });
        EXPECT_EQ(out, "") << c.tn;
        EXPECT_EQ(data->pick_id, c.pick_id) << c.tn;
        EXPECT_EQ(data->selected_node, before) << c.tn;
    }
}

// ## pick-7: the console line names the record id when the node has one
TEST_F(PickTest, ConsoleLineNamesRecordId) {
    childA->record_id = 4711;
    EXPECT_EQ(capture([&] { npPickSelect(data, childA->id); }), "recordID: 4711 \n") << "pick-7.1";
    EXPECT_EQ(capture([&] { npPickSelect(data, childB->id); }),
              "id: " + std::to_string(childB->id) + " \n") << "pick-7.2";
}

}  // namespace
