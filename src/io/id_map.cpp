// SPDX-License-Identifier: MIT
// File ids to nodes during a load, and the orphan pass after the last line.
#include "io/id_map.h"

#include <cstdlib>
#include <new>
#include <unordered_map>

#include "core/console.h"
#include "core/load_report.h"
#include "core/node_store.h"
#include "core/tree_walk.h"

// The file id each node was recorded under in the current load, by in-memory id,
// so that clearing the entries of a deleted subtree costs its size, not the whole
// table. An entry counts only while load_id_map still points back at the node.
// Both tables live in the context (load_file_ids, load_file_ids_more), made on
// the first record and freed with the context's nodes.
// The further file ids of a node recorded more than once (an older file's pin line
// takes its parent's first child, which another line may have taken already), as
// (in-memory id, file id) pairs; emptied at the first record of each load.
struct NPidMapExtra {
    std::unordered_multimap<int32_t, int32_t> ids;
};

static void freeFileIds(NPdata* data) {
    free(data->io.load_file_ids);
    delete data->io.load_file_ids_more;
    data->io.load_file_ids = nullptr;
    data->io.load_file_ids_more = nullptr;
    data->hooks.load_file_ids_free = nullptr;
}

// Makes the two tables of the context on first use; false when memory is short.
static bool haveFileIds(NPdata* data) {
    if (!data->io.load_file_ids) data->io.load_file_ids = (int32_t*)calloc(kNPnodeMax, sizeof(int32_t));
    if (!data->io.load_file_ids_more) data->io.load_file_ids_more = new (std::nothrow) NPidMapExtra;
    data->hooks.load_file_ids_free = freeFileIds;
    return data->io.load_file_ids && data->io.load_file_ids_more;
}

static bool inRange(int32_t file_id) { return file_id >= 0 && file_id <= kNPnodeIdMax; }

static NPnode* worldRoot(NPdata* data) { return data->root_nodes[0]; }

// -----------------------------------------------------------------------------
// Resolution

static NPnode* rootForLine(NPdata* data, int32_t file_id, int32_t type, int32_t version) {
    switch (type) {
    case kNPnodeWorld:
        return file_id == 1 ? worldRoot(data) : npNodeNew(nullptr, data, kNPnodeWorld);
    case kNPnodeCamera:
        return data->root_nodes[1];
    case kNPnodePin: {
        NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
        // Older files hold the first child of every pin root implicitly.
        if (root && version == 1) npNodeNew(root, data, kNPnodePin);
        return root;
    }
    case kNPnodeGrid:
        return data->root_nodes[2];
    default:
        if (npLoadReportCount(data, "err", 4840)) {
            npPrintf("err 4840 - id: %d type: %d unknown\n", file_id, type);
            // Types 2 to 4 are node types, only not ones a root line may have.
            if (type >= 0 && type <= kNPnodeGrid)
                npLoadReportLine(data, "type %d is not a root type (a root line, branch level 0, is of "
                                 "type 0 world, 1 camera, 5 pin or 6 grid); the line is not loaded", type);
            else
                npLoadReportLine(data, "type %d is no node type (0 to 6); the line is not loaded", type);
        }
        return nullptr;
    }
}

static NPnode* parentForLine(NPdata* data, int32_t parent_file_id) {
    // Negative ids are as far outside the table as ids above it.
    if (!inRange(parent_file_id)) {
        if (npLoadReportCount(data, "err", 4834)) {
            npPrintf("err 4834 - id: %d out of range, npMapSortAdd()\n", parent_file_id);
            npLoadReportLine(data, "parent id %d is outside 1 to %s; the node is put below the world root",
                             parent_file_id, npGroupedNumber(kNPnodeIdMax).c_str());
        }
        return worldRoot(data);
    }
    NPnode* parent = data->load_id_map[parent_file_id];
    return parent ? parent : worldRoot(data);
}

NPnode* npCSVNodeForLine(NPdata* data, int32_t branch_level, int32_t file_id, int32_t type,
                         int32_t parent_file_id, int32_t version) {
    NPnode* node = nullptr;
    if (branch_level <= 0) {
        node = rootForLine(data, file_id, type, version);
    } else {
        NPnode* parent = parentForLine(data, parent_file_id);
        // A node goes below its parent, but for three cases on level 1: a camera
        // takes the preset camera of its id, a version-1 pin its parent's first
        // child, a version-1 grid goes below the grid root.
        const bool level1 = branch_level == 1;
        if (level1 && type == kNPnodeCamera) {
            NPnode* camera_root = data->root_nodes[1];
            // In 64 bits: a file id near INT_MIN must not overflow on the way.
            int64_t preset = (int64_t)file_id - 3;
            if (preset >= 0 && preset <= 3 && preset < camera_root->child_count &&
                camera_root->children[preset])
                node = camera_root->children[preset];
            else
                node = npNodeNew(camera_root, data, kNPnodeCamera);
        } else if (level1 && type == kNPnodePin && version == 1 && parent->child_count > 0 &&
                   parent->children[0]) {
            node = parent->children[0];
        } else if (level1 && type == kNPnodeGrid && version == 1) {
            node = npNodeNew(data->root_nodes[2], data, kNPnodeGrid);
        } else {
            node = npNodeNew(parent, data, type);
        }
    }
    if (!node) return nullptr;
    npMapSortAdd(data, file_id, parent_file_id, node);
    return node;
}

// -----------------------------------------------------------------------------
// Recording

void npMapSortAdd(NPdata* data, int32_t file_id, int32_t parent_file_id, NPnode* node) {
    if (!inRange(file_id)) {
        if (npLoadReportCount(data, "err", 4833)) {
            npPrintf("err 4833 - id: %d out of range, npMapSortAdd()\n", file_id);
            npLoadReportLine(data, "id %d is outside 1 to %s; the node is loaded, but no line can name it as its parent",
                             file_id, npGroupedNumber(kNPnodeIdMax).c_str());
        }
        return;
    }
    if (data->load_id_map[file_id] && npLoadReportCount(data, "warning", 4834)) {
        npPrintf("warning 4834 - id: %d previously used in table, overwriting\n", file_id);
        npLoadReportLine(data, "id %d was used by an earlier line; the lines after this one that name it as their parent mean this node",
                         file_id);
    }
    data->load_id_map[file_id] = node;
    const bool tables = haveFileIds(data);
    if (tables && data->load_line_count == 0) data->io.load_file_ids_more->ids.clear();
    if (tables && node->id > 0 && node->id < kNPnodeMax) {
        int32_t earlier = data->io.load_file_ids[node->id];
        if (earlier != file_id && inRange(earlier) && data->load_id_map[earlier] == node)
            data->io.load_file_ids_more->ids.emplace(node->id, earlier);
        data->io.load_file_ids[node->id] = file_id;
    }

    if (node->parent != worldRoot(data)) return;
    if (data->orphan_count < kNPorphanMax) {
        data->orphan_ids[data->orphan_count] = file_id;
        data->orphan_parent_ids[data->orphan_count] = parent_file_id;
        data->orphan_count++;
        npPrintf("orphanID: %d   parentID: %d\n", file_id, parent_file_id);
    } else if (npLoadReportCount(data, "err", 4835)) {
        npPrintf("err 4835 - kNPorphanMax node limit exceeded\n");
        npLoadReportLine(data, "more nodes wait for their parent than a load can hold; this one stays below the world root");
    }
}

// -----------------------------------------------------------------------------
// Re-parenting

// Empties the id-map entries of a subtree about to be deleted, so that no later
// orphan or line finds a freed node.
static void forgetSubtree(NPdata* data, NPnode* root) {
    if (!data->io.load_file_ids || !data->io.load_file_ids_more) return;
    NPtreeWalk walk;
    walk.start(root);
    for (NPnode* node = walk.nextPre(); node; node = walk.nextPre()) {
        if (node->id <= 0 || node->id >= kNPnodeMax) continue;
        int32_t file_id = data->io.load_file_ids[node->id];
        if (inRange(file_id) && data->load_id_map[file_id] == node)
            data->load_id_map[file_id] = nullptr;
        auto [more, more_end] = data->io.load_file_ids_more->ids.equal_range(node->id);
        for (; more != more_end; ++more)
            if (data->load_id_map[more->second] == node) data->load_id_map[more->second] = nullptr;
    }
}

// True when `parent` lies in the subtree of `orphan` (a file naming a node its own
// ancestor). Walks up from the parent and through the orphan's subtree in turns
// and stops at the shorter, so a load of many orphans stays near linear.
static bool isInSubtree(NPdata* data, NPnode* parent, NPnode* orphan) {
    NPnode* world = worldRoot(data);
    NPnode* up = parent;
    NPtreeWalk down;
    down.start(orphan);
    for (;;) {
        if (up == orphan) return true;
        if (!up || up == world) return false;
        up = up->parent;
        NPnode* n = down.nextPre();
        if (!n) return false;
        if (n == parent) return true;
    }
}

// Every node's level from its parent's, roots and held orphans downward.
// NOTE: the held nodes are found in the id table, not through the orphan list:
// a later line that reuses an orphan's file id takes its id-map entry, and an
// orphan attached inside that held subtree would keep a stale level.
static void setAllBranchLevels(NPdata* data) {
    NPnode* world = worldRoot(data);
    NPtreeWalk walk;
    auto walkFrom = [&walk](NPnode* top) {
        walk.start(top);
        for (NPnode* n = walk.nextPre(); n; n = walk.nextPre())
            n->branch_level = n->parent ? n->parent->branch_level + 1 : 0;
    };
    for (int32_t i = 0; i < data->root_count; i++)
        if (data->root_nodes[i]) walkFrom(data->root_nodes[i]);
    for (int32_t id = 1; id < kNPnodeMax; id++) {
        NPnode* held = data->node_by_id[id];
        if (held && held->parent == world) walkFrom(held);
    }
}

void npAttachOrphans(NPdata* data) {
    NPnode* world = worldRoot(data);
    int32_t attached = 0;
    for (int32_t i = 0; i < data->orphan_count; i++) {
        int32_t file_id = data->orphan_ids[i];
        int32_t parent_file_id = data->orphan_parent_ids[i];
        NPnode* orphan = inRange(file_id) ? data->load_id_map[file_id] : nullptr;
        NPnode* parent = inRange(parent_file_id) ? data->load_id_map[parent_file_id] : nullptr;

        if (parent == world && (!orphan || orphan->parent == world)) {
            if (orphan) {
                forgetSubtree(data, orphan);
                npNodeDelete(true, orphan, data);
            }
            if (npLoadReportCount(data, "err", 4838))
                npPrintf("err 4838 - orphan id: %d   missing parent id: %d\n", file_id,
                         parent_file_id);
            continue;
        }
        // A later line that reused the file id took the entry; the node it names
        // now is not the one waiting below the world root.
        if (!orphan || !parent || orphan->parent != world) {
            if (npLoadReportCount(data, "err", 4835)) npPrintf("err 4835 - node or nodeParent is NULL\n");
            continue;
        }
        if (parent->child_count >= kNPnodeChildMax) {
            if (npLoadReportCount(data, "err", 4836))
                npPrintf("err 4836 - kNPnodeChildMax, cannot add to parent\n");
            continue;
        }
        // A parent inside the orphan's own subtree would close a loop that no tree
        // walk ever leaves; the orphan stays below the world root instead.
        if (isInSubtree(data, parent, orphan)) {
            if (npLoadReportCount(data, "err", 4837))
                npPrintf("err 4837 - orphan id: %d   parent id: %d is its own descendant\n",
                         file_id, parent_file_id);
            continue;
        }
        if (!npNodeChildRoom(parent)) {
            npPrintf("orphan id: %d stays below the world root: out of memory\n", file_id);
            continue;
        }
        npNoteNodeChange(data, orphan);
        npNoteNodeChange(data, parent);
        orphan->parent = parent;
        parent->children[parent->child_count++] = orphan;
        attached++;
        npPrintf("orphan id: %d attached to parent id: %d\n", file_id, parent_file_id);
    }
    // Branch levels are set once for the whole scene after the pass: setting them
    // per orphan costs the orphan's subtree each time, which a file listing a
    // long chain child first turns quadratic.
    if (attached > 0) setAllBranchLevels(data);
}
