// SPDX-License-Identifier: MIT
// Node memory: where the node store gets its node records from. Records come out
// of large blocks instead of one heap allocation each; every record stays
// individually freeable, and a block goes back to the system with its last record.
// Main thread only, unlocked: workers may map blocks ahead and ask the block size
// and the page kind, but only the main thread adopts, hands out and frees.
#ifndef VEXA_CORE_NODE_POOL_H
#define VEXA_CORE_NODE_POOL_H

#include <cstddef>
#include <cstdint>

#include "core/node.h"

// Returns memory for one node record (contents undefined, as from malloc), or
// NULL when no memory can be had.
NPnode* npNodePoolAlloc();
// Gives a record from npNodePoolAlloc back (NULL: nothing); a record malloc'd
// elsewhere goes back to the heap. Its sub-record is the caller's to free.
void npNodePoolFree(NPnode* node);

// Blocks made ahead of their use. A large load has its worker threads map blocks
// and fault their pages in (npMemoryMapAlignedNow), and hands them to the pool
// before the nodes that fill them are made: the loading thread then takes no
// page faults for its node records.
// The size of one block (what npMemoryMapAlignedNow is asked for).
size_t npNodePoolBlockBytes();
// Whether blocks made from now on ask for huge pages (setting node_pages; small
// pages by default). Blocks made elsewhere for the pool follow npNodePoolHugePages.
void npNodePoolSetHugePages(bool huge);
bool npNodePoolHugePages();
// The blocks to add so that `records` more records come without a block mapped
// on the way (0 when the free slots suffice).
int32_t npNodePoolBlocksShort(int32_t records);
// Takes an empty block of npNodePoolBlockBytes() bytes from npMemoryMapAligned
// or npMemoryMapAlignedNow (huge pages asked for as npNodePoolHugePages says);
// its records are handed out after those of the blocks that have room, blocks
// adopted earlier first. False (the block is the caller's still) when the pool
// can take no more blocks.
bool npNodePoolAdopt(void* block);
// Gives back the adopted blocks still empty, but for one spare.
void npNodePoolTrim();

// What the pool holds now (tests and benchmarks).
struct NPnodePoolStats {
    int64_t records_in_use;                  // allocated and not yet freed (heap ones aside)
    int64_t blocks;                          // blocks mapped, the spare and adopted included
    int64_t free_slots;                      // records the mapped blocks can still hand out
    int64_t block_bytes;                     // size of one block (0: heap records)
};
NPnodePoolStats npNodePoolStats();

#endif
