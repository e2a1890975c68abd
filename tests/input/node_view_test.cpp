// SPDX-License-Identifier: MIT
// The inspector's edits against the keys: the same command, the same result, one
// step of the history each; and the outline's labels and path.
#include "commands/node_view.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstring>
#include <string>

#include "commands/undo.h"
#include "core/node_store.h"
#include "import/records.h"
#include "input/keyboard.h"
#include "support/context.h"
#include "support/records.h"

namespace {

// Two contexts holding the same small scene: a marked and an unmarked tower.
class NodeViewTest : public ::testing::Test {
protected:
    NPdata* keys = nullptr;     // edited with the keys
    NPdata* panel = nullptr;    // edited with the inspector
    void SetUp() override {
        for (NPdata** d : {&keys, &panel}) {
            *d = npTestNewData();
            ASSERT_NE(*d, nullptr);
            ASSERT_TRUE(npUndoInstall(*d));
            for (int t = 0; t < 2; t++) {
                NPnode* root = npNodeNew(nullptr, *d, kNPnodePin);
                npNodeNew(root, *d, kNPnodePin);
            }
            (*d)->selected_node = (*d)->root_nodes[4];
            (*d)->root_index = 4;
            (*d)->texture_count = 3;   // textures to step through without a GL context
        }
    }
    void TearDown() override {
        npTestFreeData(keys);
        npTestFreeData(panel);
    }
    // The scene fields of every node (the record past its child table) alike.
    static bool sameNodes(NPdata* a, NPdata* b, std::string* which) {
        const size_t from = offsetof(NPnode, child_index);
        for (int32_t id = 1; id <= a->core.node_id_high; id++) {
            const NPnode* x = a->node_by_id[id];
            const NPnode* y = b->node_by_id[id];
            if (!x || !y) { if (x != y) { *which = "presence of id " + std::to_string(id); return false; } continue; }
            if (memcmp((const char*)x + from, (const char*)y + from, sizeof(NPnode) - from) != 0) {
                *which = "id " + std::to_string(id);
                return false;
            }
        }
        return true;
    }
};

// Each stepped property against its key, plain and with Shift, on an unmarked
// selection and on a marked one (where the key acts on every marked node).
TEST_F(NodeViewTest, EditEqualsTheKeyAndUndoesAsOneStep) {
    const struct { int32_t property, direction; unsigned char key; int32_t modifiers; } cases[] = {
        {kNPnodeViewColour, 1, '=', 0},        {kNPnodeViewColour, -1, '-', 0},
        {kNPnodeViewOpacity, -1, '9', 0},      {kNPnodeViewOpacity, 1, '0', 0},   // from opaque: down first
        {kNPnodeViewGeometry, 1, 'o', 0},      {kNPnodeViewGeometry, -1, 'O', GLUT_ACTIVE_SHIFT},
        {kNPnodeViewTexture, 1, 't', 0},       {kNPnodeViewTexture, -1, 'T', GLUT_ACTIVE_SHIFT},
        {kNPnodeViewTopology, 1, 'j', 0},      {kNPnodeViewTopology, -1, 'J', GLUT_ACTIVE_SHIFT},
        {kNPnodeViewFreeze, 1, 'f', 0},        {kNPnodeViewHide, 1, 'h', 0},
    };
    for (int marked = 0; marked < 2; marked++) {
        for (NPdata* d : {keys, panel}) {
            d->root_nodes[3]->selected = d->root_nodes[4]->selected = marked;
            d->root_nodes[3]->children[0]->selected = marked;
        }
        for (const auto& c : cases) {
            const std::string tag = std::string("key ") + (char)c.key + (marked ? " marked" : "");
            const int32_t steps = npUndoStats(panel).steps;
            npTestCapture([&] { npKeyEvent(keys, c.modifiers, c.key, kNPkeyDown); });
            npTestCapture([&] { npKeyEvent(keys, 0, c.key, kNPkeyUp); });
            // A panel is clicked with whatever is held: Shift must not leak in.
            panel->shift_down = 1;
            npTestCapture([&] { npNodeViewStep(panel, c.property, c.direction); });
            panel->shift_down = 0;
            std::string which;
            EXPECT_TRUE(sameNodes(keys, panel, &which)) << tag << ": " << which;
            EXPECT_EQ(npUndoStats(panel).steps, steps + 1) << tag;
        }
    }
    // Undone step by step, the inspector's scene comes back as the keys' does.
    for (int i = 0; i < 24; i++) {
        npTestCapture([&] { npUndo(keys); npUndo(panel); });
        std::string which;
        ASSERT_TRUE(sameNodes(keys, panel, &which)) << "after " << i + 1 << " undos: " << which;
    }
}

TEST_F(NodeViewTest, TypedValuesAreOneStepAndRefuseNonNumbers) {
    NPnode* node = panel->selected_node;
    const NPfloatXYZ before = node->translate;
    EXPECT_TRUE(npNodeViewSet(panel, kNPnodeViewPosition, {4.0f, -2.5f, 1.0f}));
    EXPECT_TRUE(npNodeViewSet(panel, kNPnodeViewScale, {2.0f, 2.0f, 3.0f}));
    EXPECT_EQ(npNodeViewGet(node, kNPnodeViewPosition).y, -2.5f);
    EXPECT_FALSE(npNodeViewSet(panel, kNPnodeViewRotation, {NAN, 0.0f, 0.0f}));
    EXPECT_FALSE(npNodeViewSet(panel, kNPnodeViewScale, {INFINITY, 1.0f, 1.0f}));
    EXPECT_EQ(node->rotate.x, 0.0f);
    EXPECT_EQ(npTestCapture([&] { npUndo(panel); }), "Undo: edit of id " + std::to_string(node->id) + "\n");
    EXPECT_EQ(node->scale.z, 1.0f);
    EXPECT_EQ(node->translate.x, 4.0f) << "one step each";
    npTestCapture([&] { npUndo(panel); });
    EXPECT_EQ(node->translate.x, before.x);
    EXPECT_EQ(node->translate.y, before.y);
}

TEST_F(NodeViewTest, OutlineLabelsAndPath) {
    NPnode* root = panel->root_nodes[3];
    NPnode* child = root->children[0];
    NPnode* leaf = npNodeNew(child, panel, kNPnodePin);
    npTestGiveRecord(panel, child, 5, "Zürich");
    EXPECT_EQ(npOutlineLabel(panel, panel->root_nodes[1]), "cameras");
    EXPECT_EQ(npOutlineLabel(panel, root), "pin " + std::to_string(root->id));
    EXPECT_EQ(npOutlineLabel(panel, child), "Zürich");
    const auto path = npOutlinePath(leaf);
    ASSERT_EQ(path.size(), 3u);
    EXPECT_EQ(path[0], root);
    EXPECT_EQ(path[2], leaf);
    EXPECT_TRUE(npOutlinePath(nullptr).empty());

    // Rows: the roots, and below an opened node its children, depth first.
    auto shown = [&](const std::unordered_set<int32_t>& open) {
        std::vector<NPoutlineRow> rows;
        npOutlineRows(panel, open, &rows);
        std::string s;
        for (const NPoutlineRow& r : rows) s += std::to_string(r.depth) + ":" + npOutlineLabel(panel, r.node) + " ";
        return s;
    };
    const std::string roots = "0:world 0:cameras 0:grids 0:pin " + std::to_string(root->id) + " 0:pin " +
                              std::to_string(panel->root_nodes[4]->id) + " ";
    EXPECT_EQ(shown({}), roots);
    EXPECT_EQ(shown({leaf->id, child->id}), roots) << "below a closed root nothing is walked";
    std::unordered_set<int32_t> open;
    for (const NPnode* n : path) open.insert(n->id);
    EXPECT_EQ(shown(open), "0:world 0:cameras 0:grids 0:pin " + std::to_string(root->id) + " 1:Zürich 2:pin " +
                               std::to_string(leaf->id) + " 0:pin " + std::to_string(panel->root_nodes[4]->id) + " ");
}

}  // namespace
