// SPDX-License-Identifier: MIT
// The node store: ids, the id table, root and child lists, placement of new pins
// and grids, deletion with selection repair, and the initial scene.
#include "core/node_store.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/load_report.h"
#include "core/node_pool.h"
#include "core/field_map.h"
#include "core/tree_walk.h"
#include "platform/thread.h"

// Ids are issued in order, one node each. The counter starts again when a
// context's node tables are set up, and when a scene has been replaced whole: a
// long session would otherwise run out of ids with few nodes in memory.

int32_t npNodeNextId(const NPdata* data) { return data->core.last_id + 1; }

void npNodeIdsSetLast(NPdata* data, int32_t last_id) {
    if (last_id >= 0 && last_id <= kNPnodeIdMax) data->core.last_id = last_id;
}

void npNodeIdsRestart(NPdata* data) {
    int32_t id = data->core.last_id < kNPnodeMax ? data->core.last_id : kNPnodeMax - 1;
    while (id > 0 && !data->node_by_id[id]) id--;
    data->core.last_id = id;
}

// ---- tables

template <typename T>
static T* newTable(size_t count) { return (T*)calloc(count, sizeof(T)); }

bool npInitNodeTables(NPdata* data) {
    memset(data->field_maps, 0, sizeof data->field_maps);
    data->type_map = data->field_maps[1] = kNPtypeMap;
    data->node_map = data->field_maps[2] = kNPnodeMap;
    data->camera_map = data->field_maps[5] = kNPcameraMap;
    data->grid_map = data->field_maps[6] = kNPgridMap;
    data->pin_map = data->field_maps[7] = kNPpinMap;

    data->selected_node = data->selected_camera = nullptr;
    data->selected_grid = data->selected_pin = nullptr;
    data->pin_root_index = 0;
    data->node_count = data->root_count = data->root_index = 0;
    data->select_all = data->orphan_count = data->load_line_count = 0;

    data->root_nodes = newTable<NPnode*>(kNPnodeRootMax);
    data->draw_order = newTable<NPnode*>(kNPnodeRootMax);
    data->node_by_id = newTable<NPnode*>(kNPnodeMax);
    data->load_id_map = newTable<NPnode*>(kNPnodeMax);
    data->orphan_parent_ids = newTable<int32_t>(kNPnodeMax);
    data->orphan_ids = newTable<int32_t>(kNPnodeMax);
    data->core.last_id = 0;
    if (!data->root_nodes || !data->draw_order || !data->node_by_id || !data->load_id_map ||
        !data->orphan_parent_ids || !data->orphan_ids) {
        npPrintf("err 4492 - malloc failed, cannot allocate node tables\n");
        return false;
    }
    return true;
}

// ---- creation

// Brings a placement angle into -180..180, however far outside it starts.
static float wrapInto180(float v) {
    while (v > 180.0f) v -= 360.0f;
    while (v < -180.0f) v += 360.0f;
    return v;
}

// Root pins fill rows of 24, 15 degrees apart; n is root_count after linking.
static void placeRootPin(NPnode* node, int32_t n) {
    int32_t x = (n - 4) * -15;
    int32_t y = 0;
    if (n <= 171) y = ((n - 4) / 24) * 15;
    else if (n <= 315) y = 90 - ((n - 4) / 24) * 15;
    node->translate.x = wrapInto180((float)x);
    node->translate.y = wrapInto180((float)y);
}

// Child pins ring their parent 15 degrees apart; n is the parent's child_count
// after linking.
static void placeChildPin(NPnode* node, const NPnode* parent) {
    int32_t n = parent->child_count;
    if (parent->topo == kNPtopoDefault || parent->topo == kNPtopoTorus || parent->topo == kNPtopoPin) {
        node->topo = kNPtopoTorus;
        node->geometry = kNPgeoTorus;
    } else {
        node->topo = kNPtopoPin;
    }
    int32_t x = (n - 1) * -15;
    int32_t y = ((n - 1) / 24) * 15;
    if (n > 145 && n <= kNPnodeChildMax) {
        x += 15;
        y = 75 - ((n - 2) / 24) * 15;
    }
    node->translate.x = wrapInto180((float)x);
    node->translate.y = wrapInto180((float)y);
}

// A grid below a grid turns to the faces of a cube by the parent's child count.
static void orientChildGrid(NPnode* node, int32_t count) {
    static const struct { float rx, ry, rz, tx, ty, tz; } kFaces[9] = {
        {0, 0, 0, 0, 0, 0},
        {90, 90, 180, 0, 0, 0},   {90, 0, 180, 0, 0, 0},
        {90, 90, 180, 90, 0, 0},  {90, 90, 180, -90, 0, 0},
        {90, 0, 180, 0, 90, 0},   {90, 0, 180, 0, -90, 0},
        {0, 0, 0, 0, 0, 90},      {0, 0, 0, 0, 0, -90},
    };
    if (count < 1 || count > 8) return;
    const auto& f = kFaces[count];
    node->rotate.x += f.rx;
    node->rotate.y += f.ry;
    node->rotate.z += f.rz;
    node->translate.x += f.tx;
    node->translate.y += f.ty;
    node->translate.z += f.tz;
}

static bool initType(NPnode* node, int32_t type) {
    switch (type) {
    case kNPnodeCamera: return npInitNodeCamera(node);
    case kNPnodeType2: return npInitNodeType2(node);
    case kNPnodeType3: return npInitNodeType3(node);
    case kNPnodeType4: return npInitNodeType4(node);
    case kNPnodePin: return npInitNodePin(node);
    case kNPnodeGrid: return npInitNodeGrid(node);
    default: return true;
    }
}

// Whether the store can take one more node under `parent` (a root when NULL):
// the node, child, root and id limits, each refused with its numbered message
// and a line for the load's report.
static bool roomForNode(NPdata* data, const NPnode* parent) {
    if (data->node_count >= kNPnodeMax) {
        npLoadReportFull(data);
        if (npLoadReportCount(data, "err", 4487)) {
            npPrintf("err 4487 - kNPnodeMax hit, max new nodes hit limit\n");
            npLoadReportLine(data, "%s nodes exist, no more can be made; the line is not loaded",
                             npGroupedNumber(kNPnodeMax).c_str());
        }
        return false;
    }
    if (parent && parent->child_count >= kNPnodeChildMax) {
        if (npLoadReportCount(data, "err", 4488)) {
            npPrintf("err 4488 - kNPnodeChildMax hit, cannot create child node\n");
            npLoadReportLine(data, "the parent has %d children already; the line is not loaded", kNPnodeChildMax);
        }
        return false;
    }
    if (!parent && data->root_count >= kNPnodeRootMax) {
        npLoadReportFull(data, kNPloadFullRoots);
        if (npLoadReportCount(data, "err", 4489)) {
            npPrintf("err 4489 - kNPnodeRootMax - max root nodes hit limit\n");
            npLoadReportLine(data, "the scene has %s roots, no more can be made; the line is not loaded",
                             npGroupedNumber(kNPnodeRootMax).c_str());
        }
        return false;
    }
    // Every id has been issued: refuse rather than hand out an id twice.
    if (data->core.last_id >= kNPnodeIdMax) {
        npLoadReportFull(data, kNPloadFullIds);
        if (npLoadReportCount(data, "err", 4289)) {
            npPrintf("err 4289 - node ID exceeds size of kNPnodeMax\n");
            npLoadReportLine(data, "every node id (1 to %s) has been given out; the line is not loaded",
                             npGroupedNumber(kNPnodeIdMax).c_str());
        }
        return false;
    }
    return true;
}

// A node of `type` with the next id, its defaults and its type's sub-record,
// not yet linked anywhere. NULL (with the message) when memory runs out.
static NPnode* makeNode(NPdata* data, int32_t type) {
    NPnode* node = npNodePoolAlloc();
    if (!node) {
        npPrintf("err 4491 - malloc failed, cannot create node\n");
        return nullptr;
    }
    node->id = data->core.last_id + 1;
    npNodeInit(node);
    node->type = type;
    // The sub-record comes before linking, so a failed allocation leaves nothing
    // half-linked: the type's message, no node, nothing changed.
    if (!initType(node, type)) {
        npNodePoolFree(node);
        return nullptr;
    }
    return node;
}

// Links the new node as the last root (then the selected pin) or the last
// child of `parent`. False, with the node freed, when the parent's child
// table cannot grow.
static bool linkNode(NPdata* data, NPnode* parent, NPnode* node) {
    if (!parent) npNoteRootsChange(data);
    else if (parent != data->root_nodes[0]) npNoteNodeChange(data, parent);
    if (!parent) {
        int32_t index = data->root_count;
        data->root_nodes[index] = node;
        data->root_index = data->pin_root_index = index;
        data->selected_pin = data->selected_node = node;
        data->root_count++;
        return true;
    }
    node->parent = parent;
    node->branch_level = parent->branch_level + 1;
    // Children of the world root are held but never listed (file orphans).
    if (parent != data->root_nodes[0]) {
        if (!npNodeChildRoom(parent)) {
            free(node->data);
            npNodePoolFree(node);
            npPrintf("err 4491 - malloc failed, cannot create node\n");
            return false;
        }
        parent->children[parent->child_count] = node;
        parent->child_index = parent->child_count;
        parent->child_count++;
    }
    return true;
}

// What a node of each type gets once linked: a camera or grid becomes the
// selected one, a pin takes its place on its parent's topology (or among the
// roots), a child grid its orientation.
static void placeByType(NPdata* data, NPnode* parent, NPnode* node, int32_t type) {
    switch (type) {
    case kNPnodeCamera:
        data->selected_camera = data->selected_node = node;
        break;
    case kNPnodePin:
        if (parent) placeChildPin(node, parent);
        else placeRootPin(node, data->root_count);
        break;
    case kNPnodeGrid:
        if (parent) orientChildGrid(node, parent->child_count);
        data->selected_grid = data->selected_node = node;
        break;
    default:
        break;
    }
}

NPnode* npNodeNew(NPnode* parent, NPdata* data, int32_t type) {
    if (!roomForNode(data, parent)) return nullptr;
    NPnode* node = makeNode(data, type);
    if (!node || !linkNode(data, parent, node)) return nullptr;
    data->node_count++;
    data->core.last_id = node->id;
    placeByType(data, parent, node, type);
    data->node_by_id[node->id] = node;
    if (node->id > data->core.node_id_high) data->core.node_id_high = node->id;
    return node;
}

// ---- many at once

// Every sub-record starts with its node's id: a record copied from the
// prototype takes its own node's id there.
static_assert(offsetof(NPcamera, id) == 0 && offsetof(NPpin, id) == 0 && offsetof(NPgrid, id) == 0 &&
              offsetof(NPtype2, id) == 0 && offsetof(NPtype3, id) == 0 && offsetof(NPtype4, id) == 0,
              "a sub-record begins with its id");

namespace {
// What the workers fill: records the main thread took from the pool, each a
// copy of one prototype made as makeNode would, with its own sub-record and a
// child table for the children the call will give it. A worker writes only
// its range of these records and of `failed`; nothing here is linked yet.
struct ManyJob {
    const NPnode* proto;
    size_t record_bytes;
    std::vector<NPnode*>* nodes;
    const std::vector<int32_t>* children;
    std::vector<uint8_t>* failed;
    int32_t parts;
};

void fillPart(void* arg, int32_t part) {
    const ManyJob& job = *static_cast<const ManyJob*>(arg);
    const size_t n = job.nodes->size();
    const size_t from = n * (size_t)part / (size_t)job.parts, to = n * (size_t)(part + 1) / (size_t)job.parts;
    for (size_t k = from; k < to; k++) {
        NPnode* node = (*job.nodes)[k];
        memcpy((void*)node, (const void*)job.proto, sizeof *node);
        node->data = nullptr;
        if (job.record_bytes) {
            void* rec = malloc(job.record_bytes);
            if (!rec) {
                (*job.failed)[k] = 1;
                continue;
            }
            memcpy(rec, job.proto->data, job.record_bytes);
            node->data = rec;
        }
        // The table the one-at-a-time growth would end with, made in one go.
        const int32_t children = std::min((*job.children)[k], kNPnodeChildMax);
        if (children > 0 && !npNodeChildReserve(node, children)) (*job.failed)[k] = 1;
    }
}

// The capacity npNodeChildRoom's growth ends with for the node's children.
int32_t grownCapacity(int32_t children) {
    if (children <= 0) return 0;
    int32_t capacity = 4;
    while (capacity < children) capacity *= 2;
    return std::min(capacity, kNPnodeChildMax);
}

void fitChildTable(NPnode* node) {
    const int32_t want = grownCapacity(node->child_count);
    if (want >= node->child_capacity) return;
    if (want == 0) {
        npNodeChildTableFree(node);
        return;
    }
    if (NPnode** table = (NPnode**)realloc(node->children, (size_t)want * sizeof *table)) {
        node->children = table;
        node->child_capacity = want;
    }
}

// Gives back prepared records that were never linked.
void dropUnlinked(std::vector<NPnode*>& nodes, size_t from) {
    for (size_t k = from; k < nodes.size(); k++) {
        if (!nodes[k]) continue;
        free(nodes[k]->data);
        npNodeChildTableFree(nodes[k]);
        npNodePoolFree(nodes[k]);
        nodes[k] = nullptr;
    }
}
}  // namespace

int32_t npNodeNewMany(NPdata* data, int32_t type, int32_t count, const int32_t* parent_of,
                      bool (*made)(void* arg, NPnode* node, int32_t k), void* arg, int32_t threads) {
    if (count <= 0) return 0;
    // The prototype: what makeNode gives every node of the type but its id.
    NPnode proto;
    proto.id = 0;
    npNodeInit(&proto);
    proto.type = type;
    if (!initType(&proto, type)) return 0;
    const size_t record_bytes = proto.data ? npNodeDataBytes(type) : 0;

    std::vector<int32_t> children((size_t)count, 0);
    for (int32_t k = 0; k < count; k++)
        if (parent_of[k] >= 0 && parent_of[k] < k) children[(size_t)parent_of[k]]++;
    // No more records than the store could take: the rest would be refused.
    const int64_t room = std::max<int64_t>(0, (int64_t)kNPnodeMax - data->node_count);
    std::vector<NPnode*> nodes;
    nodes.reserve((size_t)std::min<int64_t>(count, room));
    for (int64_t k = 0; k < count && k < room; k++) {
        NPnode* node = npNodePoolAlloc();
        if (!node) break;
        nodes.push_back(node);
    }
    std::vector<uint8_t> failed(nodes.size(), 0);
    ManyJob job{&proto, record_bytes, &nodes, &children, &failed, 1};
    if (threads != 1 && nodes.size() >= 4096)
        job.parts = (int32_t)std::min<size_t>(nodes.size() / 2048, 4 * (size_t)npThreadParallelWidth());
    npThreadParallel(job.parts, fillPart, &job);
    free(proto.data);

    int32_t done = 0;
    for (; done < count; done++) {
        const int32_t up = parent_of[done];
        NPnode* parent = up >= 0 && up < done ? nodes[(size_t)up] : nullptr;
        if (up >= done || !roomForNode(data, parent)) break;
        if ((size_t)done >= nodes.size() || failed[(size_t)done]) {
            npPrintf("err 4491 - malloc failed, cannot create node\n");
            break;
        }
        NPnode* node = nodes[(size_t)done];
        node->id = data->core.last_id + 1;
        if (node->data) *(int32_t*)node->data = node->id;
        NPnode** own_children = node->children;
        if (!linkNode(data, parent, node)) {
            free(own_children);  // linkNode gave the record and its sub-record back
            nodes[(size_t)done] = nullptr;
            break;
        }
        data->node_count++;
        data->core.last_id = node->id;
        placeByType(data, parent, node, type);
        data->node_by_id[node->id] = node;
        if (node->id > data->core.node_id_high) data->core.node_id_high = node->id;
        if (made && !made(arg, node, done)) {
            done++;
            break;
        }
    }
    dropUnlinked(nodes, (size_t)done);
    // Stopped early: the tables made for children that never came shrink to
    // what growing one child at a time would have left.
    if (done < count)
        for (int32_t k = 0; k < done; k++) fitChildTable(nodes[(size_t)k]);
    return done;
}

// ---- child tables

// Doubling from a few entries: most parents hold a handful of children, and a
// full table of 266 is reached in seven steps.
bool npNodeChildReserve(NPnode* node, int32_t count) {
    if (count <= node->child_capacity) return true;
    if (count > kNPnodeChildMax) return false;
    int32_t capacity = node->child_capacity < 4 ? 4 : node->child_capacity;
    while (capacity < count) capacity *= 2;
    if (capacity > kNPnodeChildMax) capacity = kNPnodeChildMax;
    NPnode** table = (NPnode**)realloc(node->children, (size_t)capacity * sizeof *table);
    if (!table) return false;
    for (int32_t i = node->child_capacity; i < capacity; i++) table[i] = nullptr;
    node->children = table;
    node->child_capacity = capacity;
    return true;
}

bool npNodeChildRoom(NPnode* node) {
    if (node->child_count < node->child_capacity) return true;
    if (node->child_count >= kNPnodeChildMax) return false;
    return npNodeChildReserve(node, node->child_count + 1);
}

void npNodeChildTableFree(NPnode* node) {
    free(node->children);
    node->children = nullptr;
    node->child_capacity = 0;
}

// ---- deletion

// Removes entry `node` from a packed list; returns false when it is not there.
static bool unlinkFrom(NPnode** list, int32_t* count, NPnode* node) {
    for (int32_t i = 0; i < *count; i++) {
        if (list[i] != node) continue;
        memmove(&list[i], &list[i + 1], (size_t)(*count - i - 1) * sizeof *list);
        list[--*count] = nullptr;
        return true;
    }
    return false;
}

static bool isFixedRoot(const NPdata* data, const NPnode* node) {
    return data->root_count >= 3 &&
           (node == data->root_nodes[0] || node == data->root_nodes[1] || node == data->root_nodes[2]);
}

// No selection field may outlive the node it points to.
static void releaseSelection(NPdata* data, const NPnode* node) {
    NPnode* camera_root = data->root_nodes[1];
    if (data->selected_camera == node) data->selected_camera = camera_root;
    if (data->selected_grid == node) data->selected_grid = data->root_nodes[2];
    if (data->selected_pin == node) data->selected_pin = nullptr;
    if (data->selected_node == node) {
        data->root_index = 1;
        data->selected_node = data->selected_camera;
    }
}

// Unlinks one node whose subtree is already gone (or kept, when only detaching),
// moves the selection, reports it and, with `free_node`, frees it.
static void deleteOne(bool free_node, NPnode* node, NPdata* data) {
    if (node->branch_level > 0) {
        NPnode* parent = node->parent;
        npNoteNodeChange(data, parent);
        if (!parent) {
            npPrintf("err 3464 - id: %d branchLevel: %d parent is NULL\n", node->id, node->branch_level);
        } else {
            if (unlinkFrom(parent->children, &parent->child_count, node) &&
                parent->child_index >= parent->child_count && parent->child_count > 0)
                parent->child_index = parent->child_count - 1;
            // child_index comes from files too: read it only inside the list.
            int32_t ci = parent->child_index;
            NPnode* current = (ci >= 0 && ci < parent->child_count) ? parent->children[ci] : nullptr;
            data->selected_node = current ? current : parent;
            if (node->type == kNPnodePin) data->selected_pin = data->selected_node;
            else if (node->type == kNPnodeGrid) data->selected_grid = data->selected_node;
            else if (node->type == kNPnodeCamera) data->selected_camera = data->selected_node;
        }
    } else {
        npNoteRootsChange(data);
        if (unlinkFrom(data->root_nodes, &data->root_count, node) &&
            data->root_index >= data->root_count)
            data->root_index = data->root_count - 1;
        if (node->type == kNPnodePin && data->root_count <= 3) {
            data->pin_root_index = 0;
            data->selected_pin = nullptr;
            data->root_index = 1;
            data->selected_node = data->selected_camera = data->root_nodes[1];
        } else {
            data->pin_root_index = data->root_index;
            data->selected_pin = data->selected_node = data->root_nodes[data->root_index];
        }
    }
    // The line names the selection as the unlinking left it (unchanged when the
    // parent link was lost); only then are fields naming the freed node released.
    npPrintf("Delete id: %d   Select id: %d\n", node->id,
             data->selected_node ? data->selected_node->id : 0);

    if (free_node) {
        npNoteNodeFree(data, node);
        releaseSelection(data, node);
        data->node_count--;
        if (node->id > 0 && node->id < kNPnodeMax && data->node_by_id[node->id] == node)
            data->node_by_id[node->id] = nullptr;
        free(node->data);
        npNodeChildTableFree(node);
        npNodePoolFree(node);
    }
}

static bool refuseFixedRoot(const NPdata* data, const NPnode* node) {
    if (!isFixedRoot(data, node)) return false;
    npPrintf("Root id: %d Locked - Delete Disabled\n", node->id);
    return true;
}

// Tree walks keep their own stack (core/tree_walk.h): a file can hold a chain of
// nodes far deeper than the call stack could follow.
void npNodeDelete(bool free_node, NPnode* node, NPdata* data) {
    if (!node || refuseFixedRoot(data, node)) return;
    if (!free_node) {
        deleteOne(false, node, data);
        return;
    }
    // Each node after its subtree, the last child first, as a recursion would.
    NPtreeWalk walk;
    walk.start(node, kNPtreeLastToFirst);
    auto admit = [data](NPnode* child) { return !refuseFixedRoot(data, child); };
    for (NPnode* done = walk.nextPost(admit); done; done = walk.nextPost(admit))
        deleteOne(true, done, data);
}

void npSetBranchLevels(NPnode* node) {
    // Parents before children, so each level follows from the one just set.
    NPtreeWalk walk;
    walk.start(node);
    for (NPnode* n = walk.nextPre(); n; n = walk.nextPre())
        n->branch_level = n->parent ? n->parent->branch_level + 1 : 0;
}

// ---- initial scene

// The initial scene ends with the camera root as the active camera and its
// tree's step back at the first child, which is what the camera key gives from
// each point of the build (past the last preset camera the step wraps to the
// root; from the grid root it returns to the active camera), with the line that
// key prints. The scene is built before any command can run, so this is set here
// rather than dispatched.
static void selectCameraRoot(NPdata* data) {
    NPnode* camera_root = data->root_nodes[1];
    camera_root->child_index = 0;
    data->root_index = 1;
    data->selected_node = data->selected_camera = camera_root;
    npPrintf("camera id: %d\n", camera_root->id);
}

bool npInitScene(NPdata* data, bool select_camera) {
    if (!npInitNodeTables(data)) return false;

    if (!npNodeNew(nullptr, data, kNPnodeWorld)) return false;

    NPnode* camera_root = npNodeNew(nullptr, data, kNPnodeCamera);
    if (!camera_root) return false;
    npInitNodeCamera(camera_root);
    camera_root->translate = {-27.0f, -25.0f, 9.0f};
    camera_root->rotate = {75.0f, 30.0f, 0.0f};

    for (int32_t preset = 0; preset < 4; preset++) {
        NPnode* camera = npNodeNew(camera_root, data, kNPnodeCamera);
        if (!camera) return false;
        npCameraPreset(camera, preset);
    }
    if (select_camera) selectCameraRoot(data);

    NPnode* grid_root = npNodeNew(nullptr, data, kNPnodeGrid);
    if (!grid_root) return false;
    grid_root->texture_id = 1;
    if (select_camera) selectCameraRoot(data);
    return true;
}
