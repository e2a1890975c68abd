// SPDX-License-Identifier: MIT
// Node memory: node records carved from 2 MiB blocks, each block aligned to its
// size with its own free list and count of records in use.
// A load of 200,000 nodes asks for half a gigabyte of records. One heap allocation
// each costs the heap's bookkeeping on every record; from a block a record is a
// pointer bump or a free-list pop.
// A large load hands the pool blocks its worker threads have mapped and faulted
// in while the loading thread was still busy with the lines before: the kernel
// zeroing fresh memory is the dearest part of a record.
// Dependencies: the platform's aligned mappings (small pages, or huge ones asked
// for with node_pages = huge; without them blocks work the same on small pages).
// NOTE: one thread only, as the node store itself.
// NOTE: under AddressSanitizer every slot not handed out is poisoned, so the
// sanitizer still catches a read past a node or a use after its deletion while
// the pool code itself runs as in the release build.
#include "core/node_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEXA_NODE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXA_NODE_POISON 1
#endif
#endif
#ifdef VEXA_NODE_POISON
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
// The leak checker does not look inside mappings: a block is a root region, or
// the sub-records only its nodes point at would count as leaked.
#define POOL_ROOT(p, n) __lsan_register_root_region(p, n)
#define POOL_UNROOT(p, n) __lsan_unregister_root_region(p, n)
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#define POOL_ROOT(p, n) ((void)(p), (void)(n))
#define POOL_UNROOT(p, n) ((void)(p), (void)(n))
#endif

//------------------------------------------------------------------------------
// Blocks
//------------------------------------------------------------------------------

// The pool is process-wide, as the memory it maps is: every context's nodes
// come from it. It is the main thread's alone (core/node_pool.h), so nothing
// here is locked; s_huge_pages is set once at start-up and may be read anywhere.
namespace {
// Small pages unless asked: where a virtual machine's host takes freed memory
// back, a fresh 2 MiB page costs several times what 512 small ones do (2.0
// against 0.3 ms per MB, measured), and a load is mostly fresh node memory;
// frames walk the nodes no slower for it.
bool s_huge_pages = false;
int64_t s_in_use = 0;      // records handed out and not yet given back
int64_t s_free_slots = 0;  // slots of the mapped blocks not handed out
}  // namespace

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
// Empty blocks adopted, taken into use in the order they came once the blocks
// with room are full.
constexpr int32_t kAheadMax = 64;
Block* s_ahead[kAheadMax];
int32_t s_ahead_first = 0;
int32_t s_ahead_count = 0;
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

// Enters a zero-filled block aligned to its size in the table; its slots start
// poisoned. NULL when the table is full.
Block* registerBlock(void* raw) {
    if (s_block_count == kBlockTableMax) return nullptr;
    const uintptr_t aligned = (uintptr_t)raw;
    POOL_POISON((char*)raw + kHeaderBytes, kBlockBytes - kHeaderBytes);
    POOL_ROOT(raw, kBlockBytes);
    uintptr_t* at = std::upper_bound(s_blocks, s_blocks + s_block_count, aligned);
    memmove(at + 1, at, (size_t)(s_blocks + s_block_count - at) * sizeof *at);
    *at = aligned;
    s_block_count++;
    s_free_slots += kSlots;
    return (Block*)aligned;  // fresh pages are zero: the header starts cleared
}

Block* mapBlock() {
    if (s_block_count == kBlockTableMax) return nullptr;
    void* raw = npMemoryMapAligned(kBlockBytes, s_huge_pages);
    if (!raw) return nullptr;
    return registerBlock(raw);
}

// Gives an empty block back to the system.
void unmapBlock(Block* b) {
    POOL_UNPOISON(b, kBlockBytes);  // the next mapping here starts with clean shadow
    POOL_UNROOT(b, kBlockBytes);
    npMemoryUnmap(b, kBlockBytes);
    uintptr_t* at = std::lower_bound(s_blocks, s_blocks + s_block_count, (uintptr_t)b);
    memmove(at, at + 1, (size_t)(s_blocks + s_block_count - at - 1) * sizeof *at);
    s_block_count--;
    s_free_slots -= kSlots;
}

Block* takeAhead() {
    if (s_ahead_count == 0) return nullptr;
    Block* b = s_ahead[s_ahead_first];
    s_ahead_first = (s_ahead_first + 1) % kAheadMax;
    s_ahead_count--;
    return b;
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

//------------------------------------------------------------------------------
// Public
//------------------------------------------------------------------------------

NPnode* npNodePoolAlloc() {
    Block* b = s_room;
    if (!b) {
        b = takeAhead();
        if (!b) b = mapBlock();
        // The block table is full: a heap record, which the counts leave out.
        if (!b) return (NPnode*)malloc(sizeof(NPnode));
        listAdd(b);
    }
    if (b == s_spare) s_spare = nullptr;
    void* slot;
    if (b->free_list) {
        slot = b->free_list;
        POOL_UNPOISON(slot, kSlotBytes);
        b->free_list = b->free_list->next;
    } else {
        slot = (char*)b + kHeaderBytes + (size_t)b->carved++ * kSlotBytes;
        POOL_UNPOISON(slot, kSlotBytes);
    }
    b->used++;
    if (!b->free_list && b->carved == kSlots) listRemove(b);
    s_in_use++;
    s_free_slots--;
    return (NPnode*)slot;
}

void npNodePoolFree(NPnode* node) {
    if (!node) return;
    Block* b = blockOf(node);
    if (!isBlock(b)) {
        free(node);  // a heap record: the table was full when it was made
        return;
    }
    s_in_use--;
    s_free_slots++;
    FreeSlot* slot = (FreeSlot*)node;
    slot->next = b->free_list;
    b->free_list = slot;
    POOL_POISON(slot, kSlotBytes);
    b->used--;
    if (!b->listed) listAdd(b);
    if (b->used > 0) return;
    if (!s_spare) {
        s_spare = b;
        return;
    }
    listRemove(b);
    unmapBlock(b);
}

size_t npNodePoolBlockBytes() { return kBlockBytes; }

void npNodePoolSetHugePages(bool huge) { s_huge_pages = huge; }

bool npNodePoolHugePages() { return s_huge_pages; }

int32_t npNodePoolBlocksShort(int32_t records) {
    if (records <= s_free_slots) return 0;
    return (int32_t)(((int64_t)records - s_free_slots + kSlots - 1) / kSlots);
}

bool npNodePoolAdopt(void* block) {
    if (!block || ((uintptr_t)block & (kBlockBytes - 1)) || s_ahead_count == kAheadMax) return false;
    Block* b = registerBlock(block);
    if (!b) return false;
    s_ahead[(s_ahead_first + s_ahead_count) % kAheadMax] = b;
    s_ahead_count++;
    return true;
}

void npNodePoolTrim() {
    while (Block* b = takeAhead()) {
        if (!s_spare) {
            listAdd(b);
            s_spare = b;
        } else {
            unmapBlock(b);
        }
    }
}

NPnodePoolStats npNodePoolStats() {
    return {s_in_use, s_block_count, s_free_slots, (int64_t)kBlockBytes};
}
