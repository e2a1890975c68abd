// SPDX-License-Identifier: MIT
// Nodes made many at once against the same nodes made one at a time: the same
// ids, fields, sub-records, links, selection and messages, and nothing left
// behind when the call stops or the store refuses a node.
#include <cstring>
#include <string>
#include <vector>

#include "core/node_pool.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class NodeStoreManyTest : public ContextTest {};

// What the caller sets after each node is placed; a child's place reads the
// topology its parent was given here.
bool setAfter(void* arg, NPnode* node, int32_t k) {
    const int32_t stop_after = *static_cast<const int32_t*>(arg);
    node->record_id = 1000 + k;
    if (!node->parent) node->topo = k % 3 == 0 ? kNPtopoTorus : kNPtopoDefault;
    node->scale = {1.0f + (float)(k % 5), 1.0f, 1.0f};
    return k != stop_after;
}

// The same nodes through npNodeNew; returns how many were made.
int32_t oneByOne(NPdata* data, int32_t type, const std::vector<int32_t>& parent_of, int32_t stop_after) {
    std::vector<NPnode*> made;
    for (int32_t k = 0; k < (int32_t)parent_of.size(); k++) {
        NPnode* node = npNodeNew(parent_of[(size_t)k] >= 0 ? made[(size_t)parent_of[(size_t)k]] : nullptr, data, type);
        if (!node) break;
        made.push_back(node);
        if (!setAfter(&stop_after, node, k)) break;
    }
    return (int32_t)made.size();
}

// A node's record with its pointers put by the ids they lead to.
std::string recordOf(const NPnode* n) {
    NPnode copy;
    memcpy((void*)&copy, (const void*)n, sizeof copy);
    copy.data = nullptr;
    copy.parent = nullptr;
    copy.children = nullptr;
    std::string s((const char*)&copy, sizeof copy);
    s += "|parent " + std::to_string(n->parent ? n->parent->id : 0) + "|children";
    for (int32_t i = 0; i < n->child_count; i++) s += " " + std::to_string(n->children[i]->id);
    for (int32_t i = n->child_count; i < n->child_capacity; i++) s += n->children[i] ? " !" : " .";
    if (n->data) s += "|" + std::string((const char*)n->data, npNodeDataBytes(n->type));
    return s;
}

void expectSameScene(const NPdata* a, const NPdata* b, const std::string& what) {
    ASSERT_EQ(a->node_count, b->node_count) << what;
    ASSERT_EQ(a->root_count, b->root_count) << what;
    EXPECT_EQ(npNodeNextId(a), npNodeNextId(b)) << what;
    EXPECT_EQ(a->core.node_id_high, b->core.node_id_high) << what;
    auto idOf = [](const NPnode* n) { return n ? n->id : -1; };
    EXPECT_EQ(idOf(a->selected_node), idOf(b->selected_node)) << what;
    EXPECT_EQ(idOf(a->selected_pin), idOf(b->selected_pin)) << what;
    EXPECT_EQ(idOf(a->selected_grid), idOf(b->selected_grid)) << what;
    EXPECT_EQ(a->root_index, b->root_index) << what;
    for (int32_t id = 1; id <= a->core.node_id_high; id++) {
        const NPnode* x = a->node_by_id[id];
        const NPnode* y = b->node_by_id[id];
        ASSERT_EQ(x == nullptr, y == nullptr) << what << " id " << id;
        if (x) {
            ASSERT_EQ(recordOf(x), recordOf(y)) << what << " id " << id;
        }
    }
}

// ## store-many-1: many at once is npNodeNew in a loop, on workers or not,
// whole, stopped by the caller, or refused by a limit
TEST_F(NodeStoreManyTest, SameAsOneAtATime) {
    // Roots, then children eight to a parent (the child tables grow twice),
    // enough nodes for the work to go to the worker threads.
    std::vector<int32_t> tree(6000);
    for (int32_t k = 0; k < 6000; k++) tree[(size_t)k] = k < 40 ? -1 : k / 8;
    // One parent past its child limit: the store refuses the node beyond it.
    std::vector<int32_t> crowded(kNPnodeChildMax + 20, 0);
    crowded[0] = -1;
    struct Case {
        const char* name;
        int32_t type;
        const std::vector<int32_t>* parent_of;
        int32_t threads, stop_after, want_made;
    } cases[] = {
        {"pins on the workers", kNPnodePin, &tree, 0, -1, 6000},
        {"pins on this thread", kNPnodePin, &tree, 1, -1, 6000},
        {"grids", kNPnodeGrid, &tree, 0, -1, 6000},
        {"stopped by the caller", kNPnodePin, &tree, 0, 4321, 4322},
        {"refused past the child limit", kNPnodePin, &crowded, 0, -1, kNPnodeChildMax + 1},
    };
    for (const Case& c : cases) {
        NPdata* one = npTestNewData();
        ASSERT_NE(one, nullptr);
        const int64_t in_use = npNodePoolStats().records_in_use;
        int32_t made_one = 0, made_many = 0;
        const std::string said_one = capture([&] { made_one = oneByOne(one, c.type, *c.parent_of, c.stop_after); });
        int32_t stop = c.stop_after;
        const std::string said_many = capture([&] {
            made_many = npNodeNewMany(data, c.type, (int32_t)c.parent_of->size(), c.parent_of->data(), setAfter, &stop, c.threads);
        });
        EXPECT_EQ(made_one, c.want_made) << c.name;
        EXPECT_EQ(made_many, c.want_made) << c.name;
        EXPECT_EQ(said_many, said_one) << c.name;
        // Records prepared for nodes never made went back to the pool.
        EXPECT_EQ(npNodePoolStats().records_in_use, in_use + 2 * (int64_t)c.want_made) << c.name;
        expectSameScene(one, data, c.name);
        npTestFreeData(one);
        npTestFreeData(data);
        data = npTestNewData();
        ASSERT_NE(data, nullptr);
    }
}

}  // namespace
