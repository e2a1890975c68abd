// Node memory: records from blocks, each freeable on its own, reused, and blocks
// given back with their last record.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "core/node_pool.h"
#include "core/node_store.h"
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
