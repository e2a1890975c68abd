// SPDX-License-Identifier: MIT
// The node store: ids, the id table, the root and child lists, placement of new
// pins and grids, deletion with selection repair, and the initial scene. Main
// thread only, like the node pool beneath it.
#ifndef VEXA_CORE_NODE_STORE_H
#define VEXA_CORE_NODE_STORE_H

#include "core/data.h"

// Sets up the field-map registry, clears the selection and counters and allocates
// the six node tables. Returns false (after a message) when a table cannot be had.
[[nodiscard]] bool npInitNodeTables(NPdata* data);

// Creates a node of `type` below `parent` (NULL: a new root) with its defaults,
// its place and the next id. Returns NULL after the limit's message when a store
// limit is hit, every id has been issued, or memory cannot be had.
NPnode* npNodeNew(NPnode* parent, NPdata* data, int32_t type);

// Makes `count` nodes of `type` at once, as that many npNodeNew calls in order
// would: the same ids, links, places, history notes and messages. Node k goes
// below node parent_of[k] of the same call (an index below k), or is a new
// root when parent_of[k] is -1. The records are taken from the pool here and
// filled with their defaults (sub-record and child table included, sized by
// the children the call gives each node) on the worker threads; the linking
// stays on this thread. After node k is linked and placed, made(arg, node, k)
// sets what the caller wants before any later node is made (a child's place
// reads its parent's topology); returning false stops the call there.
// `threads` 1 does all on this thread. Returns the nodes made: fewer than
// `count` when made() stopped or the store refused a node (with its message).
int32_t npNodeNewMany(NPdata* data, int32_t type, int32_t count, const int32_t* parent_of,
                      bool (*made)(void* arg, NPnode* node, int32_t k), void* arg, int32_t threads);

// With `free_node` set, deletes the node and its subtree (deepest last child first,
// one "Delete id" line each); with it clear, only unlinks the node from its parent
// or the root list and leaves it intact for re-attachment. The three fixed roots
// are refused.
void npNodeDelete(bool free_node, NPnode* node, NPdata* data);

// Makes room in the node's child table for one more child, allocating or growing
// it (never past kNPnodeChildMax). Returns false when child_count is at the limit
// or the memory cannot be had; the table is then unchanged. Prints nothing.
[[nodiscard]] bool npNodeChildRoom(NPnode* node);
// Makes the node's child table hold at least `count` entries (at most
// kNPnodeChildMax), new entries NULL. False when the memory cannot be had or
// `count` is past the limit; the table is then unchanged.
[[nodiscard]] bool npNodeChildReserve(NPnode* node, int32_t count);
// Frees the node's child table (the children themselves are not touched).
void npNodeChildTableFree(NPnode* node);

// Recomputes branch_level of the node and its subtree from the parent links.
void npSetBranchLevels(NPnode* node);

// Node tables plus the initial scene: world root, camera root with four preset
// cameras, grid root. With `select_camera` it ends with the camera root
// selected, as the viewer starts; without, it is left as the nodes were made
// (the last root made current, the camera tree's step at its last preset
// camera), the scene a program that only writes it out has always written.
[[nodiscard]] bool npInitScene(NPdata* data, bool select_camera = true);

// The id the next created node will get (tests and invariant checks).
int32_t npNodeNextId(const NPdata* data);

// Puts the counter at `last_id` (0 to kNPnodeIdMax, else nothing changes): the
// history's undo and redo bring a step's ids back and keep the counter past them.
void npNodeIdsSetLast(NPdata* data, int32_t last_id);

// Lets the ids start again just above the highest id a node holds now. Only for
// a scene that has just been replaced whole (a new scene, a file opened in its
// place), when nothing else names the ids above: the history, which does, brings
// its own ids back and raises the counter past them.
void npNodeIdsRestart(NPdata* data);

#endif
