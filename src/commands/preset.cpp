// SPDX-License-Identifier: MIT
// Preset scenes: ready-made pin trees added to the scene. Nodes come only from the
// node store (which places them and gives them their defaults); the presets then
// set a few fields and finish with dispatcher commands, as a user would.
// DEPENDENCIES: the node store, the dispatcher (select-all, colour, next pin, camera).
// A store limit hit while building stops the building; the closing commands still run.
#include "commands/preset.h"

#include "commands/command.h"
#include "core/node_store.h"

//------------------------------------------------------------------------------
// The sample tree
//------------------------------------------------------------------------------

// The nine pins of the sample tree; any may be NULL once a limit was hit.
struct SampleTree {
    NPnode* r;
    NPnode* a;
    NPnode* b[4];
    NPnode* c[2];
    NPnode* d;
};

// Creates a pin under parent (NULL: a new root) with its colour index; returns NULL
// when the parent is missing or the store refuses.
static NPnode* newPin(NPnode* parent, NPdata* data, int32_t color_index, bool root = false) {
    if (!parent && !root) return nullptr;
    NPnode* node = npNodeNew(parent, data, kNPnodePin);
    if (node) node->color_index = color_index;
    return node;
}

// Builds R; A under R; B1..B4 under A; C1, C2 under B4; D under C2. Returns false
// when the store refused a node (building stops there).
static bool buildSampleTree(NPdata* data, SampleTree* t) {
    *t = {};
    static const int32_t kBColors[4] = {1, 14, 1, 2};
    if (!(t->r = newPin(nullptr, data, 0, true))) return false;
    if (!(t->a = newPin(t->r, data, 14))) return false;
    for (int32_t i = 0; i < 4; i++)
        if (!(t->b[i] = newPin(t->a, data, kBColors[i]))) return false;
    if (!(t->c[0] = newPin(t->b[3], data, 1))) return false;
    if (!(t->c[1] = newPin(t->b[3], data, 3))) return false;
    return (t->d = newPin(t->c[1], data, 4)) != nullptr;
}

//------------------------------------------------------------------------------
// Closing steps
//------------------------------------------------------------------------------

// Marks every pin, steps every colour index up and down again (which sets each
// pin's colour from the palette) and unmarks every pin. select_all starts at 0 so
// that the pass marks first whatever the last select-all left: otherwise a pass
// after a 4 key would unmark, colour only the current pin and leave all marked.
static void colorPass(NPdata* data) {
    data->select_all = 0;
    npCommand(kNPcmdSelectAll, data);
    npCommand(kNPcmdColorNext, data);
    npCommand(kNPcmdColorPrev, data);
    npCommand(kNPcmdSelectAll, data);
}

// The last root becomes the current pin root. Nothing changes when no pin root
// exists (the store refused the first root of an empty scene).
static void selectLastRoot(NPdata* data) {
    const int32_t last = data->root_count - 1;
    if (last < 3) return;
    data->root_index = data->pin_root_index = last;
    data->selected_node = data->selected_pin = data->root_nodes[last];
}

//------------------------------------------------------------------------------
// Presets
//------------------------------------------------------------------------------

// One decorated tree of twelve pins.
static void preset1(NPdata* data) {
    NPnode* r = newPin(nullptr, data, 0, true);
    if (r) {
        r->rotate.z = 1.7f;
        r->scale = {1.5f, 1.5f, 1.5f};
        r->translate.x = r->translate.x - 3.0f;
        r->translate.y = r->translate.y - 22.0f;
    }
    NPnode* a = newPin(r, data, 14);
    NPnode* b1 = newPin(a, data, 0);
    NPnode* b2 = b1 ? newPin(a, data, 0) : nullptr;
    NPnode* b3 = b2 ? newPin(a, data, 1) : nullptr;
    NPnode* c1 = newPin(b3, data, 14);
    NPnode* c2 = c1 ? newPin(b3, data, 4) : nullptr;
    // The chain below C2: tilt and colour of each link.
    static const struct { float tilt; int32_t color_index; } kChain[5] = {
        {-0.7f, 3}, {0.7f, 3}, {0.7f, 4}, {0.7f, 2}, {1.5f, 1},
    };
    NPnode* parent = c2;
    for (const auto& link : kChain) {
        parent = newPin(parent, data, link.color_index);
        if (!parent) break;
        parent->rotate.x = link.tilt;
    }
    colorPass(data);
    selectLastRoot(data);
    npCommand(kNPcmdCamera, data);
}

// One tree of the array, its root moved to (x, y) and raised by z. Returns false
// when the store refused a node.
static bool arrayTree(NPdata* data, float x, float y, float z) {
    SampleTree t;
    bool built = buildSampleTree(data, &t);
    if (t.r) {
        t.r->translate.x = x;
        t.r->translate.y = y;
        t.r->translate.z = t.r->translate.z + z;
    }
    selectLastRoot(data);
    return built;
}

// A 6 x 6 array of sample trees, 15 apart, around the base position. No colour pass.
static void preset2(NPdata* data, NPfloatXYZ base) {
    bool built = true;
    for (int32_t i = -3; i <= 2 && built; i++)
        for (int32_t j = -3; j <= 2 && built; j++)
            built = arrayTree(data, base.x + (float)(15 * i), base.y + (float)(15 * j), base.z);
    npCommand(kNPcmdCamera, data);
}

// Five turning sample trees in a row.
static void preset3(NPdata* data) {
    SampleTree t;
    for (int32_t tree = 1; tree <= 5; tree++) {
        bool built = buildSampleTree(data, &t);
        switch (tree) {
        case 1: if (t.r) t.r->rotate_rate.z = 0.001f; break;
        case 2: if (t.r) t.r->rotate_rate.z = -0.001f; break;
        case 3:
            if (t.a) t.a->color_index = 0;
            if (t.b[3]) t.b[3]->rotate_rate.x = 0.001f;
            if (t.c[1]) t.c[1]->rotate_rate.x = 0.005f;
            break;
        case 4:
            if (t.r) t.r->rotate_rate.z = 0.005f;
            if (t.c[0]) t.c[0]->color_index = 2;
            break;
        default: if (t.r) t.r->rotate_rate.z = 0.001f; break;
        }
        if (!built) break;
    }
    colorPass(data);
    selectLastRoot(data);
    for (int32_t step = 0; step < 4; step++) npCommand(kNPcmdNextPin, data);
    npCommand(kNPcmdCamera, data);
}

// One sample tree.
static void preset4(NPdata* data) {
    SampleTree t;
    buildSampleTree(data, &t);
    colorPass(data);
    selectLastRoot(data);
    npCommand(kNPcmdCamera, data);
}

void npPresetCommand(int32_t code, NPdata* data) {
    // Only the array uses the base: the current root's position, or the origin with
    // Alt held or root 3 current.
    NPfloatXYZ base = {0.0f, 0.0f, 0.0f};
    NPnode* current = data->root_nodes[data->root_index];
    if (data->alt_down != 1 && data->root_index != 3 && current) base = current->translate;

    switch (code) {
    case kNPcmdPreset1: preset1(data); break;
    case kNPcmdPreset2: preset2(data, base); break;
    case kNPcmdPreset3: preset3(data); break;
    case kNPcmdPreset4: preset4(data); break;
    case kNPcmdPreset5:
    case kNPcmdPreset6:
    case kNPcmdPreset7:
    case kNPcmdPreset8: npCommand(kNPcmdCamera, data); break;
    default: break;
    }
}
