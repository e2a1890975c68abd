// SPDX-License-Identifier: MIT
// The store check on what lies outside the trees: the nodes held below the world
// root and their subtrees, the world root's empty list, nodes listed nowhere.
#include "core/node_check.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class NodeCheckTest : public ContextTest {
protected:
    std::string why() {
        std::string text;
        return npNodeCheckInvariants(data, &text) ? "" : text;
    }
};

// ## node_check-1: held subtrees keep the tree rules; no node is listed nowhere
TEST_F(NodeCheckTest, HeldNodesAndUnlistedNodes) {
    NPnode* world = data->root_nodes[0];
    NPnode *held = nullptr, *below = nullptr, *pin = nullptr;
    capture([&] {
        held = npNodeNew(world, data, kNPnodePin);    // as a load holds an orphan
        below = npNodeNew(held, data, kNPnodePin);
        pin = npNodeNew(nullptr, data, kNPnodePin);
    });
    ASSERT_EQ(why(), "");

    below->parent = pin;                                                           // node_check-1.1
    EXPECT_EQ(why(), "child id " + std::to_string(below->id) + " does not name parent id " +
                         std::to_string(held->id));
    below->parent = held;

    held->branch_level = 3;                                                        // node_check-1.2
    EXPECT_EQ(why(), "held node id " + std::to_string(held->id) + " has branch level 3");
    held->branch_level = 1;

    ASSERT_TRUE(npNodeChildRoom(world));  // the world root has no table of its own
    world->children[0] = held;                                                     // node_check-1.3
    world->child_count = 1;
    EXPECT_EQ(why(), "the world root lists 1 children");
    world->children[0] = nullptr;
    world->child_count = 0;

    held->child_count = 0;                                                         // node_check-1.4
    held->children[0] = nullptr;
    EXPECT_EQ(why(), "node id " + std::to_string(below->id) +
                         " is neither listed nor held below the world root");
    held->children[0] = below;
    held->child_count = 1;
    EXPECT_EQ(why(), "");
}

}  // namespace
