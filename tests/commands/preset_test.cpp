// SPDX-License-Identifier: MIT
// Preset scenes: trees built through the node store, the colour pass, the final
// selection and the closing camera command.
#include "commands/preset.h"

#include "commands/command.h"
#include "commands/property.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

// Each test drives the presets through run and then reads the store directly. The initial scene
// holds roots 0 to 2 (world, camera, grid) and seven nodes, so in a fresh scene the first pin root
// is index 3 and the first new node has id 8.
class PresetTest : public ContextTest {
protected:
    // Goes through the command dispatcher, so the closing commands run as well as the building.
    // The result is the console text, which tests may ignore.
    std::string run(int32_t code) { return capture([&] { npCommand(code, data); }); }
    NPnode* root(int i) { return data->root_nodes[i]; }

    // Every pin below root index `from` has the palette colour of its index and no mark.
    void expectPaletteColours(int32_t from, const char* tn) {
        // Callers pass 3 to skip the world, camera and grid roots, which are not pins. Pin roots
        // that existed before the preset are checked too.
        for (int32_t i = from; i < data->root_count; i++) expectTree(root(i), tn);
    }
    // Walks the tree depth first, a leaf's zero child_count ending the recursion. The expected
    // colour comes from the palette function itself, so this proves that colour and index agree,
    // not that the index is the right one.
    void expectTree(const NPnode* n, const char* tn) {
        NPubyteRGBA want = {};
        // npPaletteColor takes the index by pointer, so it gets a copy and the const node stays
        // untouched.
        int32_t index = n->color_index;
        npPaletteColor(&index, &want);
        EXPECT_EQ(n->color.r, want.r) << tn << " id " << n->id;
        EXPECT_EQ(n->color.g, want.g) << tn << " id " << n->id;
        EXPECT_EQ(n->color.b, want.b) << tn << " id " << n->id;
        EXPECT_EQ(n->selected, 0) << tn << " id " << n->id;
        for (int32_t c = 0; c < n->child_count; c++) expectTree(n->children[c], tn);
    }
    // The sample tree below r: shape and colour indices (R 0, A 14, B 1 14 1 2, C 1 3, D 4).
    void expectSampleTree(const NPnode* r, int32_t a_index, int32_t c1_index, const char* tn) {
        ASSERT_EQ(r->child_count, 1) << tn;
        const NPnode* a = r->children[0];
        ASSERT_EQ(a->child_count, 4) << tn;
        const NPnode* b4 = a->children[3];
        ASSERT_EQ(b4->child_count, 2) << tn;
        ASSERT_EQ(b4->children[1]->child_count, 1) << tn;
        const NPnode* d = b4->children[1]->children[0];
        EXPECT_EQ(d->child_count, 0) << tn;
        // Order of both arrays: R, A, B1 to B4, C1, C2, D.
        const int32_t got[9] = {r->color_index, a->color_index, a->children[0]->color_index,
                                a->children[1]->color_index, a->children[2]->color_index,
                                b4->color_index, b4->children[0]->color_index,
                                b4->children[1]->color_index, d->color_index};
        const int32_t want[9] = {0, a_index, 1, 14, 1, 2, c1_index, 3, 4};
        for (int k = 0; k < 9; k++) EXPECT_EQ(got[k], want[k]) << tn << " pin " << k;
        for (int k = 0; k < 3; k++) EXPECT_EQ(a->children[k]->child_count, 0) << tn;
    }
    // Index, current node and camera selection must all name root 1. The pin selection is separate
    // state, which tests check through pin_root_index.
    void expectCameraCurrent(const char* tn) {
        EXPECT_EQ(data->root_index, 1) << tn;
        EXPECT_EQ(data->selected_node, root(1)) << tn;
        EXPECT_EQ(data->selected_camera, root(1)) << tn;
    }
};

// ## preset-1: five turning trees; after the four steps the fourth root is the
// orbit target and the camera is current
TEST_F(PresetTest, FiveTurningTrees) {
    std::string out = run(kNPcmdPreset3);
    ASSERT_EQ(data->root_count, 8);
    // Five trees of nine pins each, on top of the initial seven nodes.
    EXPECT_EQ(data->node_count, 7 + 45);
    // Ids are handed out in building order, so each root's id is nine above the one before: 8, 17,
    // 26, 35, 44.
    static const struct { int32_t id; float roll_rate; int32_t a_index, c1_index; } kTrees[5] = {
        {8, 0.001f, 14, 1}, {17, -0.001f, 14, 1}, {26, 0.0f, 0, 1}, {35, 0.005f, 14, 2}, {44, 0.001f, 14, 1},
    };
    for (int t = 0; t < 5; t++) {
        const NPnode* r = root(3 + t);
        std::string tn = "preset-1." + std::to_string(t + 1);
        EXPECT_EQ(r->id, kTrees[t].id) << tn;
        EXPECT_EQ(r->rotate_rate.z, kTrees[t].roll_rate) << tn;
        expectSampleTree(r, kTrees[t].a_index, kTrees[t].c1_index, tn.c_str());
    }
    const NPnode* b4 = root(5)->children[0]->children[3];   // tree 3 turns two of its pins
    EXPECT_EQ(b4->rotate_rate.x, 0.001f);
    EXPECT_EQ(b4->children[1]->rotate_rate.x, 0.005f);
    // The same pin in the second tree stays still, so the extra turning belongs to the third tree
    // alone.
    EXPECT_EQ(root(4)->children[0]->children[3]->rotate_rate.x, 0.0f);

    expectPaletteColours(3, "preset-1.6");
    EXPECT_EQ(data->select_all, 0);
    // The fifth tree, root 7, is built last, yet the four steps end on root 6: they visit ids 8,
    // 17, 26 and 35, which are roots 3 to 6.
    EXPECT_EQ(data->pin_root_index, 6);                          // preset-1.7
    EXPECT_EQ(data->selected_pin, root(6));
    EXPECT_EQ(data->orbit_target.x, -45.0f);
    EXPECT_EQ(data->orbit_target.z, 5.0f);
    expectCameraCurrent("preset-1.8");
    const std::string tail = "pin id: 8\npin id: 17\npin id: 26\npin id: 35\ncamera id: 2\n";
    // The sizes are unsigned, so without this check a short output would wrap the subtraction
    // below and make substr throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // Every pin prints its colour line twice in the colour pass.
    size_t lines = 0;
    for (size_t p = out.find("color index:"); p != std::string::npos; p = out.find("color index:", p + 1)) lines++;
    // 45 pins, two lines each.
    EXPECT_EQ(lines, 90u);
}

// ## preset-2: one decorated tree of twelve pins
TEST_F(PresetTest, DecoratedTree) {
    run(kNPcmdPreset1);
    ASSERT_EQ(data->root_count, 4);
    // R, A, three B pins, two children of the third B, then a chain of five.
    EXPECT_EQ(data->node_count, 7 + 12);
    const NPnode* r = root(3);
    EXPECT_EQ(r->translate.x, -3.0f);
    EXPECT_EQ(r->translate.y, -22.0f);
    EXPECT_EQ(r->rotate.z, 1.7f);
    EXPECT_EQ(r->scale.x, 1.5f);
    EXPECT_EQ(r->scale.z, 1.5f);
    ASSERT_EQ(r->child_count, 1);
    const NPnode* a = r->children[0];
    EXPECT_EQ(a->color_index, 14);
    ASSERT_EQ(a->child_count, 3);
    EXPECT_EQ(a->children[0]->color_index, 0);
    EXPECT_EQ(a->children[1]->color_index, 0);
    const NPnode* b3 = a->children[2];
    EXPECT_EQ(b3->color_index, 1);
    ASSERT_EQ(b3->child_count, 2);
    EXPECT_EQ(b3->children[0]->color_index, 14);
    const NPnode* link = b3->children[1];
    EXPECT_EQ(link->color_index, 4);
    static const struct { float tilt; int32_t index; } kChain[5] = {
        {-0.7f, 3}, {0.7f, 3}, {0.7f, 4}, {0.7f, 2}, {1.5f, 1},
    };
    // Each pass moves link one pin down before checking it, so after the loop it is the chain's
    // last pin, which must be a leaf.
    for (int k = 0; k < 5; k++) {
        ASSERT_EQ(link->child_count, 1) << "chain " << k;
        link = link->children[0];
        EXPECT_EQ(link->rotate.x, kChain[k].tilt) << "preset-2." << k + 1;
        EXPECT_EQ(link->color_index, kChain[k].index) << "preset-2." << k + 1;
    }
    EXPECT_EQ(link->child_count, 0);
    expectPaletteColours(3, "preset-2.6");
    EXPECT_EQ(data->pin_root_index, 3);
    expectCameraCurrent("preset-2.7");
}

// ## preset-3: the 6 x 6 array is laid out around the base position
TEST_F(PresetTest, ArrayAroundBase) {
    enum Current { kRoot4, kCamera, kAltRoot4, kRoot3 };
    // Only the first two cases expect a base away from the origin. With root 3 current the base is
    // the origin, although that root stands at -60, 70, 3.
    static const struct { const char* tn; Current current; float bx, by, bz; } kCases[] = {
        {"preset-3.1", kRoot4, 100, 50, 2},
        {"preset-3.2", kCamera, -27, -25, 9},
        {"preset-3.3", kAltRoot4, 0, 0, 0},
        {"preset-3.4", kRoot3, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        // Every case needs a fresh scene, since the counts and root indices below assume that only
        // the two pins made here precede the array.
        npTestFreeData(data);
        data = npTestNewData();
        NPnode* r3 = npNodeNew(nullptr, data, kNPnodePin);
        NPnode* r4 = npNodeNew(nullptr, data, kNPnodePin);
        r3->translate = {-60, 70, 3};
        r4->translate = {100, 50, 2};
        // kRoot4 and kAltRoot4 set no selection: they rely on the creation of r4 having left it
        // current.
        if (c.current == kCamera) {
            data->root_index = 1;
            data->selected_node = root(1);
        } else if (c.current == kRoot3) {
            data->root_index = 3;
            data->selected_node = r3;
        }
        data->alt_down = c.current == kAltRoot4 ? 1 : 0;
        run(kNPcmdPreset2);
        ASSERT_EQ(data->root_count, 5 + 36) << c.tn;
        EXPECT_EQ(data->node_count, 9 + 324) << c.tn;
        for (int32_t k = 0; k < 36; k++) {
            const NPnode* r = root(5 + k);
            // Both offsets run from -3 to 2, with y changing fastest. For k = 20 in the first case
            // i is 0 and j is -1, so the tree stands at x 100, y 35.
            const int32_t i = -3 + k / 6, j = -3 + k % 6;
            EXPECT_EQ(r->translate.x, c.bx + 15 * i) << c.tn << " tree " << k;
            EXPECT_EQ(r->translate.y, c.by + 15 * j) << c.tn << " tree " << k;
            EXPECT_EQ(r->translate.z, c.bz) << c.tn << " tree " << k;
        }
        expectSampleTree(root(40), 14, 1, c.tn);
        // No colour pass: the indices are set but the colours are the defaults.
        const NPnode* a = root(40)->children[0];
        // A has index 14, whose palette red is 152 as preset-4 checks; a red of 50 therefore shows
        // that no colours were applied.
        EXPECT_EQ(a->color.r, 50) << c.tn;
        EXPECT_EQ(a->color.g, 101) << c.tn;
        EXPECT_EQ(data->pin_root_index, 40) << c.tn;
        EXPECT_EQ(data->selected_pin, root(40)) << c.tn;
        expectCameraCurrent(c.tn);
    }
}

// ## preset-4: the single tree, and the presets that build nothing
TEST_F(PresetTest, SingleTreeAndEmptyPresets) {
    run(kNPcmdPreset4);
    ASSERT_EQ(data->root_count, 4);
    EXPECT_EQ(data->node_count, 7 + 9);
    expectSampleTree(root(3), 14, 1, "preset-4.1");
    expectPaletteColours(3, "preset-4.2");
    EXPECT_EQ(root(3)->children[0]->color.r, 152);    // index 14
    expectCameraCurrent("preset-4.3");

    for (int32_t code : {kNPcmdPreset5, kNPcmdPreset6, kNPcmdPreset7, kNPcmdPreset8}) {
        // A pin is made current before each run, so the camera check cannot pass on the selection
        // left by the previous command.
        data->root_index = 3;
        data->selected_node = root(3)->children[0];
        EXPECT_EQ(run(code), "camera id: 2\n") << code;
        EXPECT_EQ(data->node_count, 16) << code;
        expectCameraCurrent("preset-4.4");
    }
}

// ## preset-5: a store limit stops the building; the closing commands still run
TEST_F(PresetTest, LimitStopsBuilding) {
    // Only the counter is moved, leaving room for exactly five more nodes; the sixth pin of the
    // nine, B4, meets the limit.
    data->node_count = kNPnodeMax - 5;
    std::string out = run(kNPcmdPreset4);
    ASSERT_EQ(data->root_count, 4);
    EXPECT_EQ(data->node_count, kNPnodeMax);
    const NPnode* a = root(3)->children[0];
    EXPECT_EQ(a->child_count, 3);                       // R, A, B1..B3: five pins
    size_t first = out.find("err 4487 - kNPnodeMax hit, max new nodes hit limit\n");
    // Must hold before the next search: npos + 1 wraps to 0 and would search from the start again.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("err 4487", first + 1), std::string::npos) << "building stopped at once";
    expectPaletteColours(3, "preset-5.1");
    EXPECT_EQ(data->pin_root_index, 3);
    expectCameraCurrent("preset-5.2");
}

// ## preset-6: the colour pass colours and unmarks every pin, whatever was marked
// before and whichever way the last select-all went
TEST_F(PresetTest, ColourPassAfterMarks) {
    NPnode* old = npNodeNew(nullptr, data, kNPnodePin);
    old->color_index = 7;
    run(kNPcmdSelectAll);                               // marks every pin, select_all 1
    ASSERT_EQ(old->selected, 1);
    run(kNPcmdPreset4);
    // Index 3 is the older pin and index 4 the new tree, so the pass is checked on both.
    expectPaletteColours(3, "preset-6.1");
    EXPECT_EQ(old->color.g, 255);                       // index 7: 0, 255, 255
    EXPECT_EQ(old->color.b, 255);
    EXPECT_EQ(data->select_all, 0);
}

}  // namespace
