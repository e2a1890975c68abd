// SPDX-License-Identifier: MIT
// File ids to nodes during a load: finding or creating the node a line describes,
// recording it under its file id, and re-parenting the nodes that came before
// their parent (the orphans) after the last line.
#ifndef VEXA_IO_ID_MAP_H
#define VEXA_IO_ID_MAP_H

#include "core/data.h"

// Returns the node for a fully scanned line: a reused fixed root or preset camera,
// or a new node below the parent the id map names (the world root when none);
// NULL when the line's root type is unknown or the store refuses a new node.
NPnode* npCSVNodeForLine(NPdata* data, int32_t branch_level, int32_t file_id, int32_t type,
                         int32_t parent_file_id, int32_t version);
// Records the node under its file id and, when it hangs below the world root, in
// the orphan lists.
void npMapSortAdd(NPdata* data, int32_t file_id, int32_t parent_file_id, NPnode* node);
// Attaches every orphan to its parent in the order recorded, or reports why not.
void npAttachOrphans(NPdata* data);

#endif
