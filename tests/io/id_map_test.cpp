// SPDX-License-Identifier: MIT
// File ids to nodes: reused roots and preset cameras, orphans and their
// attachment, and every failure of the id map.
#include <climits>

#include "core/node_check.h"
#include "core/node_store.h"
#include "io/id_map.h"
#include "io/io_support.h"
#include "support/context.h"

namespace {

using Cols = std::vector<std::pair<int, std::string>>;

// A node line with id, type, parent id and branch level.
std::string line(int id, int type, int parent, int level, Cols more = {}) {
    more.insert(more.begin(), {{1, std::to_string(id)}, {2, std::to_string(type)},
                               {5, std::to_string(parent)}, {6, std::to_string(level)}});
    return npTestNodeLine(more);
}

class IdMapTest : public ContextTest {
protected:
    std::string load(const std::string& body) { return npTestLoadText(data, npTestHeader() + body); }
    NPnode* root(int i) { return data->root_nodes[i]; }
    // Nodes reachable from the roots (the world root's unlisted children are not).
    int32_t reachable() {
        int32_t count = 0;
        std::vector<NPnode*> stack(data->root_nodes, data->root_nodes + data->root_count);
        while (!stack.empty()) {
            NPnode* n = stack.back();
            stack.pop_back();
            count++;
            for (int i = 0; i < n->child_count; i++) {
                EXPECT_EQ(n->children[i]->parent, n);
                EXPECT_EQ(n->children[i]->branch_level, n->branch_level + 1);
                stack.push_back(n->children[i]);
            }
            EXPECT_LE(count, data->node_count) << "a loop in the tree";
            if (count > data->node_count) break;
        }
        return count;
    }
};

// ## id_map-1: a file written in tree order reuses the fixed roots and presets
TEST_F(IdMapTest, FixedRootsAndPresetCameras) {
    std::string body = line(1, 0, 0, 0, {{55, "4"}}) + line(2, 1, 0, 0, {{55, "5"}}) +
                       line(3, 1, 2, 1, {{55, "6"}}) + line(6, 1, 2, 1, {{55, "7"}}) +
                       line(9, 1, 2, 1, {{55, "8"}}) + line(7, 6, 0, 0, {{55, "9"}});
    std::string out = load(body);
    EXPECT_EQ(data->root_count, 3);                                 // id_map-1.1
    EXPECT_EQ(root(0)->color_index, 4);
    EXPECT_EQ(root(1)->color_index, 5);
    EXPECT_EQ(root(2)->color_index, 9);
    EXPECT_EQ(root(1)->children[0]->color_index, 6);                // id_map-1.2: file id 3
    EXPECT_EQ(root(1)->children[3]->color_index, 7);                // file id 6
    ASSERT_EQ(root(1)->child_count, 5);                             // id_map-1.3: a fifth camera
    EXPECT_EQ(root(1)->children[4]->color_index, 8);
    EXPECT_EQ(out.find("orphanID"), std::string::npos);            // id_map-1.4: no orphans
    EXPECT_EQ(data->node_count, 8);
}

// ## id_map-2: a child before its parent is attached after the last line, in file order
TEST_F(IdMapTest, OrphansAttachInFileOrder) {
    std::string body = line(70, 5, 80, 1, {{55, "1"}}) + line(71, 5, 80, 1, {{55, "2"}}) +
                       line(80, 5, 0, 0) + line(81, 5, 80, 1, {{55, "3"}});
    std::string out = load(body);
    size_t first = out.find("orphanID: 70   parentID: 80\n");      // id_map-2.1
    EXPECT_NE(first, std::string::npos);
    EXPECT_GT(out.find("orphanID: 71   parentID: 80\n"), first);
    EXPECT_NE(out.find("orphan id: 70 attached to parent id: 80\n"
                       "orphan id: 71 attached to parent id: 80\n"), std::string::npos);
    NPnode* p = data->root_nodes[data->root_count - 1];
    ASSERT_EQ(p->child_count, 3);                                   // id_map-2.2
    EXPECT_EQ(p->children[0]->color_index, 3);                      // the one it had
    EXPECT_EQ(p->children[1]->color_index, 1);                      // then the orphans
    EXPECT_EQ(p->children[2]->color_index, 2);
    EXPECT_EQ(p->child_index, 0);                                   // not moved by attaching
    EXPECT_EQ(p->children[2]->branch_level, 1);
    EXPECT_EQ(reachable(), data->node_count);
}

// ## id_map-5: a long chain listed child first ends as one chain with every level right
TEST_F(IdMapTest, ReverseChain) {
    const int n = 3000;
    std::string body;
    for (int i = n; i >= 2; i--) body += line(100 + i, 5, 100 + i - 1, 1);
    body += line(101, 5, 0, 0);
    std::string out = load(body);
    EXPECT_NE(out.find("orphan id: 102 attached to parent id: 101\n"), std::string::npos);
    NPnode* node = data->root_nodes[data->root_count - 1];
    for (int level = 0; level < n; level++) {
        ASSERT_EQ(node->branch_level, level);
        if (level < n - 1) {
            ASSERT_EQ(node->child_count, 1) << level;
            node = node->children[0];
        }
    }
    EXPECT_EQ(node->child_count, 0);
    EXPECT_EQ(reachable(), data->node_count);
}

// ## id_map-3: what the map refuses, reports and what survives
TEST_F(IdMapTest, Failures) {
    int32_t before = data->node_count;
    std::string out = load(line(10, 5, 300000, 1));                 // id_map-3.1
    EXPECT_NE(out.find("err 4834 - id: 300000 out of range, npMapSortAdd()\n"
                       "line 2: parent id 300000 is outside 1 to 262,143; the node is put below the world root\n"
                       "orphanID: 10   parentID: 300000\n"), std::string::npos);
    EXPECT_NE(out.find("err 4835 - node or nodeParent is NULL\n"), std::string::npos);
    EXPECT_EQ(data->node_count, before + 1);                        // held below the world root
    EXPECT_EQ(reachable(), data->node_count - 1);

    out = load(line(300000, 5, 0, 0));                              // id_map-3.2
    EXPECT_NE(out.find("err 4833 - id: 300000 out of range, npMapSortAdd()\n"), std::string::npos);
    out = load(line(-5, 5, 0, 0) + line(6, 5, -5, 1));              // id_map-3.3: negative ids
    EXPECT_NE(out.find("err 4833 - id: -5 out of range, npMapSortAdd()\n"), std::string::npos);
    EXPECT_NE(out.find("err 4834 - id: -5 out of range, npMapSortAdd()\n"), std::string::npos);

    out = load(line(12, 3, 0, 0));                                  // id_map-3.4
    EXPECT_NE(out.find("err 4840 - id: 12 type: 3 unknown\n"), std::string::npos);

    // id_map-3.5: a node naming the world root as parent is deleted with its subtree.
    before = data->node_count;
    out = load(line(1, 0, 0, 0) + line(20, 5, 1, 1) + line(21, 5, 20, 2));
    EXPECT_NE(out.find("err 4838 - orphan id: 20   missing parent id: 1\n"), std::string::npos);
    EXPECT_EQ(data->node_count, before);
    EXPECT_EQ(data->load_id_map[20], nullptr);
    EXPECT_EQ(data->load_id_map[21], nullptr);

    // id_map-3.6: the same file id twice: warned, later children find the second.
    out = load(line(30, 5, 0, 0, {{55, "1"}}) + line(30, 5, 0, 0, {{55, "2"}}) + line(31, 5, 30, 1));
    EXPECT_NE(out.find("warning 4834 - id: 30 previously used in table, overwriting\n"),
              std::string::npos);
    NPnode* second = data->root_nodes[data->root_count - 1];
    EXPECT_EQ(second->color_index, 2);
    EXPECT_EQ(second->child_count, 1);
    EXPECT_EQ(data->root_nodes[data->root_count - 2]->child_count, 0);
    EXPECT_EQ(reachable(), data->node_count - 2);                   // the two held orphans

    // id_map-3.7: an older file's pin line takes its parent's first child, so one node
    // can sit under two file ids (11 and 12); deleting it clears both entries and an
    // orphan naming either finds no parent.
    out = npTestLoadText(data, "\n" + npTestHeader() + line(1, 0, 0, 0) + line(10, 5, 1, 1) +
                                   line(20, 5, 11, 2) + line(11, 5, 10, 2) + line(12, 5, 10, 1));
    EXPECT_NE(out.find("err 4838 - orphan id: 10   missing parent id: 1\n"
                       "err 4835 - node or nodeParent is NULL\n"), std::string::npos);
    EXPECT_EQ(out.find("orphan id: 20 attached"), std::string::npos);
    EXPECT_EQ(data->load_id_map[11], nullptr);
    EXPECT_EQ(data->load_id_map[12], nullptr);
    EXPECT_EQ(data->load_id_map[20]->parent, data->root_nodes[0]);
}

// ## id_map-4: a file whose parent ids loop never makes a loop in the tree
TEST_F(IdMapTest, ParentCyclesAreRefused) {
    std::string out = load(line(40, 5, 40, 1) +                     // its own parent
                           line(41, 5, 42, 1) + line(42, 5, 41, 2) + // each other's
                           line(43, 5, 0, 0));
    EXPECT_NE(out.find("err 4837 - orphan id: 40   parent id: 40 is its own descendant\n"),
              std::string::npos);                                   // id_map-4.1
    EXPECT_NE(out.find("err 4837 - orphan id: 41   parent id: 42 is its own descendant\n"),
              std::string::npos);                                   // id_map-4.2
    EXPECT_EQ(reachable(), data->node_count - 3);  // 40, and 41 with its child 42, stay held
}

}  // namespace

namespace {

// ## id_map-edges: file ids at the ends of the 32-bit range on camera, pin and grid
//    lines: refused with "err 4833", no arithmetic on them overflows (run under
//    the undefined-behaviour sanitizer), the nodes made are sound
TEST_F(IdMapTest, FileIdsAtTheIntegerEdges) {
    const int kIds[] = {INT_MIN, INT_MIN + 1, INT_MIN + 3, -2, -1, kNPnodeIdMax + 1, INT_MAX - 3,
                        INT_MAX - 1, INT_MAX};
    struct Kind { const char* tn; int type; int parent; int level; } kKinds[] = {
        {"camera", kNPnodeCamera, 2, 1}, {"pin root", kNPnodePin, 0, 0},
        {"child pin", kNPnodePin, 0, 1}, {"grid", kNPnodeGrid, 7, 1}, {"grid root", kNPnodeGrid, 0, 0},
    };
    for (const Kind& k : kKinds) {
        for (int id : kIds) {
            for (int parent : {k.parent, INT_MIN, INT_MAX}) {
                SCOPED_TRACE(std::string(k.tn) + " id " + std::to_string(id) + " parent " +
                             std::to_string(parent));
                int32_t cameras = root(1)->child_count;
                std::string out = load(line(id, k.type, parent, k.level));
                EXPECT_NE(out.find("err 4833 - id: " + std::to_string(id) + " out of range"),
                          std::string::npos) << out;
                // A camera line with a negative id never takes a preset camera's place.
                if (k.type == kNPnodeCamera) {
                    EXPECT_GE(root(1)->child_count, cameras);
                }
                std::string why;
                EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;
            }
        }
    }
}

}  // namespace
