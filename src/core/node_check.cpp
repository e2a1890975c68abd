// SPDX-License-Identifier: MIT
// Consistency check of the node store.
#include "core/node_check.h"

#include <cstring>
#include <cstdio>
#include <vector>

#include "core/tree_walk.h"

namespace {

struct Checker {
    const NPdata* data;
    std::vector<uint8_t>& seen;  // by id
    int32_t ids = kNPnodeMax;    // id table entries that can hold a node
    int32_t reached = 0;
    std::string why;

    bool fail(const char* fmt, int a, int b = 0, int c = 0) {
        char text[160];
        snprintf(text, sizeof text, fmt, a, b, c);
        why = text;
        return false;
    }

    bool isLive(const NPnode* node) const {
        return node && node->id > 0 && node->id < kNPnodeMax && data->node_by_id[node->id] == node;
    }

    // Trees from files may be deep: the walker keeps its own stack. Each node's
    // entries are checked before the walk descends through them.
    bool walk(const NPnode* root) {
        NPtreeWalkOf<const NPnode> nodes;
        nodes.start(root, kNPtreeLastToFirst);
        for (const NPnode* node = nodes.nextPre(); node; node = nodes.nextPre()) {
            if (!isLive(node)) return fail("node id %d reached from the tree is not in the id table", node->id);
            if (seen[node->id]) return fail("node id %d is listed twice", node->id);
            seen[node->id] = 1;
            reached++;
            if (node->child_count < 0 || node->child_count > kNPnodeChildMax)
                return fail("node id %d has child_count %d", node->id, node->child_count);
            if (node->child_capacity < node->child_count || node->child_capacity > kNPnodeChildMax ||
                (node->child_capacity > 0) != (node->children != nullptr))
                return fail("node id %d has child table of %d entries for %d children", node->id,
                            node->child_capacity, node->child_count);
            for (int32_t i = 0; i < node->child_capacity; i++) {
                const NPnode* child = node->children[i];
                if (i >= node->child_count) {
                    if (child) return fail("node id %d has a child entry at %d past its count", node->id, i);
                    continue;
                }
                if (!child) return fail("node id %d has an empty child entry at %d", node->id, i);
                if (child->parent != node) return fail("child id %d does not name parent id %d", child->id, node->id);
                if (child->branch_level != node->branch_level + 1)
                    return fail("child id %d has branch level %d", child->id, child->branch_level);
            }
        }
        if (nodes.failed()) return fail("no memory to walk the tree below node id %d", root->id);
        return true;
    }

    bool run() {
        if (data->root_count < 3 || data->root_count > kNPnodeRootMax)
            return fail("root_count is %d", data->root_count);
        int32_t in_table = 0;
        for (int32_t id = 0; id < ids; id++) {
            const NPnode* node = data->node_by_id[id];
            if (!node) continue;
            if (id == 0) return fail("id table entry 0 holds node id %d", node->id);
            if (node->id != id) return fail("id table entry %d holds node id %d", id, node->id);
            in_table++;
        }
        if (in_table != data->node_count)
            return fail("node_count is %d but the id table holds %d", data->node_count, in_table);
        for (int32_t i = 0; i < kNPnodeRootMax; i++) {
            const NPnode* root = data->root_nodes[i];
            if (i >= data->root_count) {
                if (root) return fail("root entry %d past root_count holds id %d", i, root->id);
                continue;
            }
            if (!root) return fail("root entry %d is empty", i);
            if (root->parent) return fail("root id %d has a parent", root->id);
            if (root->branch_level != 0) return fail("root id %d has branch level %d", root->id, root->branch_level);
            if (!walk(root)) return false;
        }
        // The fixed roots keep their kinds, and the world root lists no children:
        // the nodes below it are held, not listed.
        const NPnode* world = data->root_nodes[0];
        if (world->type != kNPnodeWorld || data->root_nodes[1]->type != kNPnodeCamera ||
            data->root_nodes[2]->type != kNPnodeGrid)
            return fail("the fixed roots have types %d and %d", data->root_nodes[1]->type,
                        data->root_nodes[2]->type);
        if (world->child_count != 0) return fail("the world root lists %d children", world->child_count);
        // Nodes held below the world root carry their subtrees by the same rules.
        for (int32_t id = 1; id < ids; id++) {
            const NPnode* node = data->node_by_id[id];
            if (node && !seen[id] && node->parent == world) {
                if (node->branch_level != 1)
                    return fail("held node id %d has branch level %d", id, node->branch_level);
                if (!walk(node)) return false;
            }
        }
        // Every node is listed in a tree or a held subtree: one that names a parent
        // without being in its list would be missed by every walk.
        for (int32_t id = 1; id < ids; id++) {
            const NPnode* node = data->node_by_id[id];
            if (node && !seen[id]) return fail("node id %d is neither listed nor held below the world root", id);
        }
        if (data->root_index < 0 || data->root_index >= data->root_count)
            return fail("root_index %d outside 0..%d", data->root_index, data->root_count - 1);
        if (data->pin_root_index < 0 || data->pin_root_index >= data->root_count)
            return fail("pin_root_index %d outside 0..%d", data->pin_root_index, data->root_count - 1);
        const NPnode* selections[] = {data->selected_node, data->selected_camera, data->selected_grid,
                                      data->selected_pin};
        for (int i = 0; i < 4; i++) {
            if (selections[i] && !isLive(selections[i]))
                return fail("selection field %d points at a node that no longer exists (id %d)", i,
                            selections[i]->id);
        }
        if (!data->selected_node) return fail("no current node", 0);
        return true;
    }
};

}  // namespace

bool npNodeCheckInvariants(const NPdata* data, std::string* why) {
    // The table is written in one place only, which keeps the highest id it
    // ever held: entries past it are empty, and a check (run after every fuzz
    // event) need not walk all 262,144. The marks are kept between checks, each
    // thread its own, so checks on two threads never share them.
    static thread_local std::vector<uint8_t> seen((size_t)kNPnodeMax, 0);
    const int32_t high = data->core.node_id_high;
    int32_t ids = high >= 0 && high < kNPnodeMax ? high + 1 : kNPnodeMax;
    memset(seen.data(), 0, (size_t)ids);
    Checker checker{data, seen, ids, 0, {}};
    bool ok = checker.run();
    if (!ok && why) *why = checker.why;
    return ok;
}
