// Node memory: node records carved from 2 MiB blocks, each block aligned to its
// size with its own free list and count of records in use.
// A load of 200,000 nodes asks for half a gigabyte of records. One heap allocation
// each costs a page fault every 4 KiB and the heap's bookkeeping on every record;
// blocks the system may back with one huge page each take a few hundred faults,
// and a record is a pointer bump or a free-list pop.
// Dependencies: mmap, madvise (huge pages are advice; without them blocks work
// the same on small pages).
// NOTE: one thread only, as the node store itself.
// NOTE: builds with AddressSanitizer take every record from the heap instead, so
// the sanitizer keeps seeing each node's bounds and any use after its deletion.
#include "core/node_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define VEXA_NODE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_NODE_HEAP 1
#endif
#endif

//------------------------------------------------------------------------------
// Blocks
//------------------------------------------------------------------------------

namespace {
int64_t s_in_use = 0;  // records handed out and not yet given back
}  // namespace

#ifndef VEXA_NODE_HEAP
namespace {
constexpr size_t kBlockBytes = size_t(2) << 20;  // one huge page on x86-64
constexpr size_t kSlotBytes = (sizeof(NPnode) + 15) & ~size_t(15);

struct FreeSlot {
    FreeSlot* next;
};

// The header at the start of every block; the slots follow it.
struct Block {
    Block* prev;                             // on the list of blocks with room
    Block* next;
    FreeSlot* free_list;                     // slots given back, reused first
    int32_t used;                            // records in use
    int32_t carved;                          // slots handed out from the start so far
    bool listed;                             // on the list of blocks with room
};

constexpr size_t kHeaderBytes = (sizeof(Block) + 63) & ~size_t(63);
constexpr int32_t kSlots = (int32_t)((kBlockBytes - kHeaderBytes) / kSlotBytes);
static_assert(kSlots >= 64, "a block holds a useful number of node records");

Block* s_room = nullptr;   // blocks with at least one free slot, last touched first
Block* s_spare = nullptr;  // one empty block kept, so a node made and deleted in turn never maps
// Start addresses of the mapped blocks, sorted: a record whose block is not among
// them came from the heap and goes back there. A block is mapped only while it
// holds a record (or is the spare), so the table fills only past two full node
// stores; then records come from the heap.
constexpr int32_t kBlockTableMax = 1 << 19;
uintptr_t s_blocks[kBlockTableMax];
int32_t s_block_count = 0;

Block* blockOf(const void* record) {
    return (Block*)((uintptr_t)record & ~(uintptr_t)(kBlockBytes - 1));
}

bool isBlock(const Block* b) {
    return std::binary_search(s_blocks, s_blocks + s_block_count, (uintptr_t)b);
}

// Maps a zero-filled block aligned to its size: twice the size is mapped and the
// unaligned ends go back.
Block* mapBlock() {
    if (s_block_count == kBlockTableMax) return nullptr;
    void* raw = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    uintptr_t start = (uintptr_t)raw;
    uintptr_t aligned = (start + kBlockBytes - 1) & ~(uintptr_t)(kBlockBytes - 1);
    uintptr_t end = start + 2 * kBlockBytes;
    if (aligned > start) munmap(raw, aligned - start);
    if (end > aligned + kBlockBytes) munmap((void*)(aligned + kBlockBytes), end - aligned - kBlockBytes);
    madvise((void*)aligned, kBlockBytes, MADV_HUGEPAGE);  // advice: ignored where unsupported
    uintptr_t* at = std::upper_bound(s_blocks, s_blocks + s_block_count, aligned);
    memmove(at + 1, at, (size_t)(s_blocks + s_block_count - at) * sizeof *at);
    *at = aligned;
    s_block_count++;
    return (Block*)aligned;  // fresh pages are zero: the header starts cleared
}

void listAdd(Block* b) {
    b->prev = nullptr;
    b->next = s_room;
    if (s_room) s_room->prev = b;
    s_room = b;
    b->listed = true;
}

void listRemove(Block* b) {
    if (b->prev) b->prev->next = b->next;
    else s_room = b->next;
    if (b->next) b->next->prev = b->prev;
    b->prev = b->next = nullptr;
    b->listed = false;
}
}  // namespace
#endif

//------------------------------------------------------------------------------
// Public
//------------------------------------------------------------------------------

NPnode* npNodePoolAlloc() {
#ifdef VEXA_NODE_HEAP
    NPnode* record = (NPnode*)malloc(sizeof(NPnode));
    if (record) s_in_use++;
    return record;
#else
    Block* b = s_room;
    if (!b) {
        b = mapBlock();
        // The block table is full: a heap record, which the counts leave out.
        if (!b) return (NPnode*)malloc(sizeof(NPnode));
        listAdd(b);
    }
    if (b == s_spare) s_spare = nullptr;
    void* slot;
    if (b->free_list) {
        slot = b->free_list;
        b->free_list = b->free_list->next;
    } else {
        slot = (char*)b + kHeaderBytes + (size_t)b->carved++ * kSlotBytes;
    }
    b->used++;
    if (!b->free_list && b->carved == kSlots) listRemove(b);
    s_in_use++;
    return (NPnode*)slot;
#endif
}

void npNodePoolFree(NPnode* node) {
    if (!node) return;
#ifdef VEXA_NODE_HEAP
    s_in_use--;
    free(node);
#else
    Block* b = blockOf(node);
    if (!isBlock(b)) {
        free(node);  // a heap record: the table was full when it was made
        return;
    }
    s_in_use--;
    FreeSlot* slot = (FreeSlot*)node;
    slot->next = b->free_list;
    b->free_list = slot;
    b->used--;
    if (!b->listed) listAdd(b);
    if (b->used > 0) return;
    if (!s_spare) {
        s_spare = b;
        return;
    }
    listRemove(b);
    munmap(b, kBlockBytes);
    uintptr_t* at = std::lower_bound(s_blocks, s_blocks + s_block_count, (uintptr_t)b);
    memmove(at, at + 1, (size_t)(s_blocks + s_block_count - at - 1) * sizeof *at);
    s_block_count--;
#endif
}

NPnodePoolStats npNodePoolStats() {
#ifdef VEXA_NODE_HEAP
    return {s_in_use, 0, 0};
#else
    return {s_in_use, s_block_count, (int64_t)kBlockBytes};
#endif
}
