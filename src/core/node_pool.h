// Node memory: where the node store gets its node records from. Records come out
// of large blocks instead of one heap allocation each; every record stays
// individually freeable, and a block goes back to the system with its last record.
#ifndef VEXA_CORE_NODE_POOL_H
#define VEXA_CORE_NODE_POOL_H

#include <cstdint>

#include "core/node.h"

// Returns memory for one node record (contents undefined, as from malloc), or
// NULL when no memory can be had.
NPnode* npNodePoolAlloc();
// Gives a record from npNodePoolAlloc back (NULL: nothing); a record malloc'd
// elsewhere goes back to the heap. Its sub-record is the caller's to free.
void npNodePoolFree(NPnode* node);

// What the pool holds now (tests and benchmarks).
struct NPnodePoolStats {
    int64_t records_in_use;                  // allocated and not yet freed (heap ones aside)
    int64_t blocks;                          // blocks mapped, the spare included
    int64_t block_bytes;                     // size of one block (0: heap records)
};
NPnodePoolStats npNodePoolStats();

#endif
