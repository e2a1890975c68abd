// SPDX-License-Identifier: MIT
// Node memory: records from blocks, each freeable on its own, reused, and blocks
// given back with their last record.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/node_pool.h"
#include "core/node_store.h"
#include "platform/memory.h"
#include "support/context.h"

namespace {

class NodePoolTest : public ContextTest {};

// Records as many as fill a few blocks (or 2,000 from the heap).
int32_t manyRecords() {
    NPnodePoolStats s = npNodePoolStats();
    if (s.block_bytes == 0) return 2000;
    return (int32_t)(3 * s.block_bytes / (int64_t)sizeof(NPnode)) + 7;
}

// ## pool-1: every record is a whole node of its own, freeable one by one
TEST_F(NodePoolTest, RecordsAreDistinctAndWhole) {
    const int64_t before = npNodePoolStats().records_in_use;
    const int32_t n = manyRecords();
    std::vector<NPnode*> records;
    for (int32_t i = 0; i < n; i++) {
        NPnode* r = npNodePoolAlloc();
        ASSERT_NE(r, nullptr) << "pool-1.1 record " << i;
        memset(r, (unsigned char)(i * 7 + 1), sizeof *r);
        records.push_back(r);
    }
    EXPECT_EQ(npNodePoolStats().records_in_use, before + n) << "pool-1.2";
    // Every byte of every record still holds its own pattern: no two overlap.
    for (int32_t i = 0; i < n; i++) {
        const unsigned char* bytes = (const unsigned char*)records[(size_t)i];
        unsigned char want = (unsigned char)(i * 7 + 1);
        size_t bad = 0;
        while (bad < sizeof(NPnode) && bytes[bad] == want) bad++;
        ASSERT_EQ(bad, sizeof(NPnode)) << "pool-1.3 record " << i;
    }
    // Every other record back, then as many again: the freed ones are reused.
    std::set<NPnode*> freed;
    for (int32_t i = 0; i < n; i += 2) {
        npNodePoolFree(records[(size_t)i]);
        freed.insert(records[(size_t)i]);
    }
    EXPECT_EQ(npNodePoolStats().records_in_use, before + n / 2) << "pool-1.4";
    if (npNodePoolStats().block_bytes != 0) {
        for (size_t k = 0; k < freed.size(); k++) {
            NPnode* r = npNodePoolAlloc();
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(freed.count(r), 1u) << "pool-1.5 a freed slot comes back first";
            records[2 * k] = r;
        }
        for (NPnode* r : records) npNodePoolFree(r);
    } else {
        for (int32_t i = 1; i < n; i += 2) npNodePoolFree(records[(size_t)i]);
    }
    EXPECT_EQ(npNodePoolStats().records_in_use, before) << "pool-1.6";
}

// ## pool-2: blocks go back to the system with their last record; heap records
// handed in go back to the heap
TEST_F(NodePoolTest, BlocksAreReturned) {
    NPnodePoolStats start = npNodePoolStats();
    if (start.block_bytes == 0) GTEST_SKIP() << "records come from the heap in this build";
    std::vector<NPnode*> records;
    for (int32_t i = 0; i < manyRecords(); i++) records.push_back(npNodePoolAlloc());
    EXPECT_GE(npNodePoolStats().blocks, start.blocks + 3) << "pool-2.1";
    for (NPnode* r : records) npNodePoolFree(r);
    // At most one empty block stays as the spare.
    EXPECT_LE(npNodePoolStats().blocks, start.blocks + 1) << "pool-2.2";

    NPnode* heap = (NPnode*)malloc(sizeof(NPnode));
    ASSERT_NE(heap, nullptr);
    NPnodePoolStats mid = npNodePoolStats();
    npNodePoolFree(heap);
    EXPECT_EQ(npNodePoolStats().blocks, mid.blocks) << "pool-2.3";
    EXPECT_EQ(npNodePoolStats().records_in_use, mid.records_in_use) << "pool-2.4";
}

// ## pool-3: a whole scene made and freed gives every record back
TEST(NodePoolScene, ContextFreeReturnsEveryRecord) {
    const int64_t before = npNodePoolStats().records_in_use;
    NPdata* data = npTestNewData();
    ASSERT_NE(data, nullptr);
    npConsoleCaptureBegin();
    for (int r = 0; r < 30; r++) {
        NPnode* root = npNodeNew(nullptr, data, kNPnodePin);
        ASSERT_NE(root, nullptr);
        for (int c = 0; c < 99; c++) ASSERT_NE(npNodeNew(root, data, kNPnodePin), nullptr);
    }
    // Part of it deleted on the way, as the delete command does.
    npNodeDelete(true, data->root_nodes[5], data);
    npConsoleCaptureEnd();
    EXPECT_EQ(npNodePoolStats().records_in_use, before + data->node_count) << "pool-3.1";
    npTestFreeData(data);
    EXPECT_EQ(npNodePoolStats().records_in_use, before) << "pool-3.2";
}

// ## pool-5: blocks made elsewhere and adopted: they close the shortfall, their
// records come before any block is mapped, and the unused ones go back
TEST(NodePoolAdopt, AdoptedBlocksAreUsedThenTrimmed) {
    const size_t block_bytes = npNodePoolBlockBytes();
    NPnodePoolStats start = npNodePoolStats();
    const int32_t records = (int32_t)(start.free_slots + 2 * (int64_t)block_bytes / (int64_t)sizeof(NPnode));
    const int32_t short_by = npNodePoolBlocksShort(records);
    EXPECT_GE(short_by, 2) << "pool-5.1";
    EXPECT_EQ(npNodePoolBlocksShort((int32_t)start.free_slots), 0) << "pool-5.1";
    // Two blocks more than are short: the last two stay empty.
    std::vector<void*> made;
    for (int32_t i = 0; i < short_by + 2; i++) {
        made.push_back(npMemoryMapAlignedNow(block_bytes, npNodePoolHugePages()));
        ASSERT_NE(made.back(), nullptr);
        ASSERT_TRUE(npNodePoolAdopt(made.back()));
    }
    EXPECT_EQ(npNodePoolBlocksShort(records), 0) << "pool-5.2";
    EXPECT_EQ(npNodePoolStats().blocks, start.blocks + short_by + 2) << "pool-5.2";
    char misaligned[64];
    EXPECT_FALSE(npNodePoolAdopt(misaligned + 8)) << "pool-5.3";

    std::vector<NPnode*> records_made;
    for (int32_t i = 0; i < records; i++) records_made.push_back(npNodePoolAlloc());
    EXPECT_EQ(npNodePoolStats().blocks, start.blocks + short_by + 2) << "pool-5.4 nothing mapped";
    // The adopted blocks are filled in the order they came.
    size_t in_first = 0;
    for (NPnode* r : records_made)
        in_first += (uintptr_t)r - (uintptr_t)made[0] < block_bytes;
    EXPECT_GT(in_first, 0u) << "pool-5.4";
    size_t in_last_two = 0;
    for (NPnode* r : records_made)
        for (size_t k = made.size() - 2; k < made.size(); k++)
            in_last_two += (uintptr_t)r - (uintptr_t)made[k] < block_bytes;
    EXPECT_EQ(in_last_two, 0u) << "pool-5.4";

    // One of the two empty ones may stay as the spare.
    npNodePoolTrim();
    EXPECT_LE(npNodePoolStats().blocks, start.blocks + short_by + 1) << "pool-5.5";
    for (NPnode* r : records_made) npNodePoolFree(r);
    EXPECT_LE(npNodePoolStats().blocks, start.blocks + 1) << "pool-5.6";
    EXPECT_EQ(npNodePoolStats().records_in_use, start.records_in_use) << "pool-5.6";
}

#if defined(__SANITIZE_ADDRESS__)
// ## pool-4: under AddressSanitizer a record given back is poisoned, so a use after
// deletion is caught in the pool as it would be on the heap; one handed out again
// is whole
TEST(NodePoolPoisonDeathTest, FreedRecordIsPoisoned) {
    NPnode* node = npNodePoolAlloc();
    ASSERT_NE(node, nullptr);
    memset(node, 0, sizeof *node);  // the whole record is usable
    npNodePoolFree(node);
    EXPECT_DEATH({ volatile int32_t id = node->id; (void)id; }, "use-after-poison");
    NPnode* again = npNodePoolAlloc();
    memset(again, 0, sizeof *again);
    npNodePoolFree(again);
}
#endif

}  // namespace
