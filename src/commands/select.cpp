// SPDX-License-Identifier: MIT
// Selection and creation commands: create and delete nodes, step through pins,
// children, grids and cameras, mark nodes, cycle the axes, the numbered slots.
#include "commands/select.h"

#include <algorithm>
#include <cstdlib>

#include "commands/command.h"
#include "commands/undo.h"
#include "core/console.h"
#include "platform/memory.h"
#include "core/node_store.h"
#include "core/tree_walk.h"
#include "platform/thread.h"
#include "commands/mouse_motion.h"
#include "commands/file.h"
#include "io/file.h"

static const char* typeWord(const NPnode* node) {
    switch (node->type) {
    case kNPnodeCamera: return "camera ";
    case kNPnodeGrid: return "grid ";
    case kNPnodePin: return "pin ";
    default: return "";
    }
}

static NPnode* cameraRoot(NPdata* data) { return data->root_nodes[1]; }
static NPnode* gridRoot(NPdata* data) { return data->root_nodes[2]; }

// ---- creation

// A new pin root with one child pin; returns the root (NULL when refused).
static NPnode* newPinTree(NPdata* data) {
    NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
    if (!root) return nullptr;
    if (!npNodeNew(root, data, kNPnodePin)) return nullptr;
    return root;
}

static void commandNew(NPdata* data) {
    NPnode* reported = nullptr;
    NPnode* current = data->selected_node;
    if (data->root_index == 1 && data->root_count <= 3) {
        reported = newPinTree(data);
    } else if (current->type == kNPnodeCamera || current->type == kNPnodeGrid) {
        NPnode* parent = (current->branch_level == 1 && !data->shift_down) ? current->parent : current;
        reported = npNodeNew(parent, data, current->type);
    } else if (current->type == kNPnodePin) {
        if (current->branch_level == 0 && current->child_count > 0 && !data->shift_down)
            reported = newPinTree(data);
        else
            reported = npNodeNew(current, data, kNPnodePin);
    } else {
        reported = current;
    }
    if (!reported) return;  // a store limit was hit and reported
    npCameraTarget(data);
    // Only a created camera, grid or pin is announced as new; any other current
    // node is reported by its id line alone.
    if (*typeWord(reported)) npPrintf("New %s", typeWord(reported));
    npPrintf("id: %d   branchLevel: %d\n", reported->id, reported->branch_level);
}

// ---- stepping

static void printPin(const NPnode* node) {
    if (node->record_id != 0) npPrintf("pin id: %d   recordID: %d\n", node->id, node->record_id);
    else npPrintf("pin id: %d\n", node->id);
}

static void commandNextPin(NPdata* data) {
    if (data->root_count <= 3) {
        data->selected_node = data->selected_camera;
        data->root_index = 1;
        return;
    }
    NPnode* node = data->selected_node;
    if (data->root_index < 3) {
        data->root_index = data->pin_root_index;
        data->selected_node = data->selected_pin;
    } else if (node->branch_level < 1) {
        int32_t index = data->root_index + (data->shift_down ? -1 : 1);
        if (index >= data->root_count) index = 3;
        if (index < 3) index = data->root_count - 1;
        data->root_index = data->pin_root_index = index;
        data->selected_node = data->selected_pin = data->root_nodes[index];
        npCameraTarget(data);
    } else if (NPnode* parent = node->parent; parent && parent->child_count > 0) {
        // child_index may come from a file: step in 64 bits and land inside the list.
        int64_t index = (int64_t)parent->child_index + (data->shift_down ? -1 : 1);
        if (index >= parent->child_count) index = 0;
        if (index < 0) index = parent->child_count - 1;
        parent->child_index = (int32_t)index;
        if (parent->children[index]) data->selected_node = data->selected_pin = parent->children[index];
    }
    // Returning to the last pin finds none when it was deleted: fall back to the camera.
    if (!data->selected_node) {
        data->root_index = 1;
        data->selected_node = data->selected_camera ? data->selected_camera : cameraRoot(data);
        return;
    }
    printPin(data->selected_node);
}

static void rememberByTree(NPdata* data) {
    if (data->root_index >= 3) data->selected_pin = data->selected_node;
    else if (data->root_index == 1) data->selected_camera = data->selected_node;
    else if (data->root_index == 2) data->selected_grid = data->selected_node;
}

static void commandChild(NPdata* data) {
    NPnode* node = data->selected_node;
    if (!data->shift_down) {
        if (node->child_index >= 0 && node->child_index < node->child_count &&
            node->children[node->child_index])
            data->selected_node = node->children[node->child_index];
    } else if (node->branch_level > 0) {
        if (node->parent) data->selected_node = node->parent;
        else npPrintf("err 3582 - child node has NULL parent\n");
    }
    rememberByTree(data);
    node = data->selected_node;
    npPrintf("%s", typeWord(node));
    if (node->record_id != 0)
        npPrintf("id: %d   branchLevel: %d   recordID: %d\n", node->id, node->branch_level, node->record_id);
    else
        npPrintf("id: %d   branchLevel: %d\n", node->id, node->branch_level);
}

// The next node in a parent's child list, wrapping to the tree's root after the last.
static NPnode* stepSibling(NPnode* node, NPnode* root) {
    NPnode* parent = node->parent;
    // child_index may come from a file: step in 64 bits and read only inside the list.
    int64_t index = (int64_t)parent->child_index + 1;
    if (index < 0 || index >= parent->child_count) {
        parent->child_index = 0;
        return root;
    }
    parent->child_index = (int32_t)index;
    return parent->children[index] ? parent->children[index] : root;
}

// The first child of a tree's root, which becomes the root's current child.
static NPnode* firstChild(NPnode* root) {
    if (root->child_count > 0 && root->children[0]) {
        root->child_index = 0;
        return root->children[0];
    }
    return root;
}

// One step through a camera or grid tree: root, its children in order, root
// again. A node outside the tree (no parent, not the root) returns to the root
// with the tree's own message.
static NPnode* stepTree(NPnode* node, NPnode* root, const char* lost_format) {
    if (node == root) return firstChild(root);
    if (node->parent) return stepSibling(node, root);
    npPrintf(lost_format, root->id);
    return root;
}

static void commandGrid(NPdata* data) {
    NPnode* root = gridRoot(data);
    NPnode* result;
    if (data->root_index == 2) {
        result = stepTree(data->selected_node, root, "Selecting Root Grid id: %d\n");
    } else {
        result = data->selected_grid ? data->selected_grid : root;
        data->root_index = 2;
    }
    data->selected_node = data->selected_grid = result;
    npPrintf("grid id: %d\n", result->id);
}

static void resetCamera(NPdata* data, NPnode* camera) {
    npUndoTouch(data, camera);
    if (camera->parent) {
        npCameraPreset(camera, camera->parent->child_index);
    } else {
        npInitNodeCamera(camera);
        camera->translate = {-27.0f, -25.0f, 9.0f};
        camera->rotate = {75.0f, 30.0f, 0.0f};
    }
}

static void commandCamera(NPdata* data) {
    NPnode* root = cameraRoot(data);
    if (data->root_index == 1) {
        NPnode* node = data->selected_node;
        if (data->shift_down) {
            resetCamera(data, node);
            npPrintf("Reset ");
            npPrintf("camera id: %d\n", node->id);
            return;
        }
        NPnode* result = stepTree(node, root, "Aux Root Camera Selected id: %d\n");
        data->selected_node = data->selected_camera = result;
        npPrintf("camera id: %d\n", result->id);
        return;
    }
    NPnode* camera = data->selected_camera ? data->selected_camera : root;
    if (data->shift_down) {
        resetCamera(data, camera);
        npPrintf("camera id: %d\n", camera->id);
        return;
    }
    data->root_index = 1;
    data->selected_node = data->selected_camera = camera;
    npPrintf("camera id: %d\n", camera->id);
}

// ---- marking

namespace {
// Which pin trees hold a node whose mark differs from the one wanted: the trees
// are read on all cores (they only read their nodes), one flag a tree.
struct MarkScan {
    NPnode* const* roots;
    int32_t count, parts;
    uint8_t want;
    uint8_t* differs;
};
void markScanPart(void* arg, int32_t part) {
    const MarkScan* job = static_cast<const MarkScan*>(arg);
    const int32_t from = static_cast<int32_t>(static_cast<int64_t>(job->count) * part / job->parts);
    const int32_t to = static_cast<int32_t>(static_cast<int64_t>(job->count) * (part + 1) / job->parts);
    NPtreeWalkOf<const NPnode> walk;
    for (int32_t i = from; i < to; i++) {
        uint8_t differs = 0;
        walk.start(job->roots[i]);
        for (const NPnode* n = walk.nextPre(); n && !differs; n = walk.nextPre()) differs = n->selected != job->want;
        job->differs[i] = differs;
    }
}
}  // namespace

// Marks or unmarks every pin. A node whose mark is already the one wanted is left
// alone (its command would change nothing), so only the trees holding a change
// are walked on the main thread, in the same order as ever; a click on an
// unmarked glyph of a large scene, which clears every mark, then costs a
// parallel read of the nodes.
static void markAll(NPdata* data, int32_t code) {
    data->selected_pin = data->selected_node;
    const int32_t count = data->root_count - 3;
    uint8_t* differs = count >= 256 ? static_cast<uint8_t*>(malloc(static_cast<size_t>(count))) : nullptr;
    if (differs) {
        MarkScan job = {data->root_nodes + 3, count, 1, code == kNPcmdSelectOn ? uint8_t(1) : uint8_t(0), differs};
        job.parts = std::min(count / 64, npThreadParallelWidth() * 4);
        if (job.parts < 1) job.parts = 1;
        npThreadParallel(job.parts, markScanPart, &job);
    }
    for (int32_t i = 3; i < data->root_count; i++)
        if (!differs || differs[i - 3]) npTreeCommand(code, data->root_nodes[i], data);
    free(differs);
    data->selected_node = data->selected_pin;
}

static void commandSelectAll(NPdata* data) {
    if (data->root_index < 3) npCommand(kNPcmdNextPin, data);
    int32_t code;
    if (data->select_all == 1) {
        data->select_all = 0;
        code = kNPcmdSelectOff;
    } else {
        data->select_all = 1;
        code = kNPcmdSelectOn;
    }
    markAll(data, code);
}

static void commandSelectNone(NPdata* data) {
    if (data->root_index < 3) npCommand(kNPcmdNextPin, data);
    data->select_all = 0;
    markAll(data, kNPcmdSelectOff);
}

// ---- axes and slots

static void commandAxes(NPdata* data) {
    static const struct { uint8_t from[3], to[3]; const char* text; } kCycle[] = {
        {{1, 1, 1}, {1, 1, 0}, "axes: XY\n"},
        {{1, 1, 0}, {1, 0, 0}, "axes: X\n"},
        {{1, 0, 0}, {0, 1, 0}, "axes: Y\n"},
        {{0, 1, 0}, {0, 0, 1}, "axes: Z\n"},
        {{0, 0, 1}, {1, 1, 1}, "axes: XYZ\n"},
    };
    for (const auto& step : kCycle) {
        if (data->axis_x != step.from[0] || data->axis_y != step.from[1] || data->axis_z != step.from[2])
            continue;
        data->axis_x = step.to[0];
        data->axis_y = step.to[1];
        data->axis_z = step.to[2];
        npPrintf("%s", step.text);
        return;
    }
}

static void commandSlot(NPdata* data, const char* name) {
    if (!data->shift_down) {
        npFileLoad(name, data);
        return;
    }
    char* buffer = npTextBufferNew(kNPtextBufferSize);
    if (!buffer) {
        npPrintf("4214 error - malloc failed, cannot write file\n");
        return;
    }
    npFileSave(data, name, buffer);
}

// ---- the handler

void npSelectCommand(int32_t code, NPdata* data) {
    if (!data->selected_node) return;
    switch (code) {
    case kNPcmdNew: commandNew(data); break;
    case kNPcmdDelete:
        npNodeDelete(true, data->selected_node, data);
        npCameraTarget(data);
        break;
    case kNPcmdNextPin: commandNextPin(data); break;
    case kNPcmdChild: commandChild(data); break;
    case kNPcmdGrid: commandGrid(data); break;
    case kNPcmdCamera: commandCamera(data); break;
    case kNPcmdToggleSelect:
        // Only 1 marks a node; a file may leave any value (1 - INT_MIN would overflow).
        if (data->root_index >= 3) npUndoTouch(data, data->selected_node);
        if (data->root_index >= 3)
            data->selected_node->selected = data->selected_node->selected == 1 ? 0 : 1;
        break;
    case kNPcmdSelectAll: commandSelectAll(data); break;
    case kNPcmdSelectNone: commandSelectNone(data); break;
    // Only a mark that changes is noted for undo: clearing the marks of a large
    // scene (every click on an unmarked glyph does) then costs the history
    // nothing for the nodes that had none.
    case kNPcmdSelectOn:
        if (data->selected_node->selected != 1) {
            npUndoTouch(data, data->selected_node);
            data->selected_node->selected = 1;
        }
        break;
    case kNPcmdSelectOff:
        if (data->selected_node->selected != 0) {
            npUndoTouch(data, data->selected_node);
            data->selected_node->selected = 0;
        }
        break;
    case kNPcmdSlot1: commandSlot(data, "VEXA0001.CSV"); break;
    case kNPcmdSlot2: commandSlot(data, "VEXA0002.CSV"); break;
    case kNPcmdSlot3: commandSlot(data, "VEXA0003.CSV"); break;
    case kNPcmdAxes: commandAxes(data); break;
    default: break;  // 4247, 4249 and 4254 have no effect
    }
}

// ---- making a node current

void npSelectNode(NPdata* data, NPnode* node) {
    if (!node) return;
    NPnode* root = node;
    // Bounded walk: the tree is at most as deep as there are nodes.
    for (int32_t steps = 0; root->parent && steps < kNPnodeMax; ++steps) root = root->parent;

    int32_t a = 0;
    for (int32_t i = 0; i < data->root_count; ++i) {
        if (data->root_nodes[i] == root) { a = i; break; }
    }

    if (a >= 3) {
        data->pin_root_index = a;
        data->selected_pin = node;
    } else if (a == 2) {
        data->selected_grid = node;
    } else if (a == 1) {
        data->selected_camera = node;
    }
    data->root_index = a;
    data->selected_node = node;
}

void npPickSelect(NPdata* data, int32_t id) {
    if (id < 0 || id > kNPnodeIdMax) id = 0;
    data->pick_id = id;
    if (id == 0) return;
    NPnode* node = data->node_by_id[id];
    if (!node) return;  // deleted since it was drawn: nothing is selected

    npUndoGestureTouch(data, node);  // a click's marking is part of its gesture
    if (data->mouse_right_down) {
        node->selected = node->selected == 1 ? 0 : 1;  // files may leave any value here
    } else if (!node->selected) {
        npCommand(kNPcmdSelectNone, data);
        node->selected = 1;
    }
    npSelectNode(data, node);

    if (node->record_id != 0)
        npPrintf("recordID: %d \n", node->record_id);
    else
        npPrintf("id: %d \n", node->id);
}

void npSelectAndFly(NPdata* data, NPnode* node) {
    if (!node) return;
    if (!node->selected) {
        npUndoBegin(data, kNPcmdSelectNone);
        npCommand(kNPcmdSelectNone, data);
        npUndoTouch(data, node);
        node->selected = 1;
        npUndoEnd(data);
    }
    npSelectNode(data, node);
    if (node->record_id != 0) npPrintf("recordID: %d \n", node->record_id);
    else npPrintf("id: %d \n", node->id);
    npCameraTarget(data);
}
